// TLS over one inner base socket, offered as an IVSocket. The inner socket opens, binds,
// connects, accepts and reports readiness; OpenSSL reads and writes its descriptor. The
// handshake runs on the inner socket's events, and the upper listener sees connect (client)
// and write once it is complete, then the read and write events of the connection.
#ifndef TLSAPI_TLSSOCKET_H
#define TLSAPI_TLSSOCKET_H

#include <stdint.h>

#include <openssl/ssl.h>

#include "BaseApi/IVSocket.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"

class TlsSocket : public IVSocket, public IVSocketListener {
 public:
  // Roles and handshake states.
  enum : int32_t { ROLE_NONE = 0, ROLE_SERVER = 1, ROLE_CLIENT = 2 };
  enum : int32_t { HANDSHAKE_NONE = 0, HANDSHAKE_RUNNING = 1, HANDSHAKE_DONE = 2 };
  // Read events an unfinished handshake may take before the socket gives up.
  static constexpr uint32_t kWatchdogLimit = 10;
  // Time an unfinished handshake may take, on the QH_TmGetMilisec clock: a peer that
  // connects and then sends nothing gives no read event at all.
  static constexpr int32_t kHandshakeTimeoutMs = 10000;

  TlsSocket();
  ~TlsSocket() override;
  TlsSocket(const TlsSocket&) = delete;
  TlsSocket& operator=(const TlsSocket&) = delete;

  // Makes the inner socket and listens to it; false when it cannot be made.
  bool PreCreate();

  // Settings, used from the next handshake set-up on.
  void SetCertPath(VString path) { _certFile = path; }
  void SetKeyPath(VString path) { _keyFile = path; }
  void SetCAPath(VString path) { _caFile = path; }
  void SetRootCertPath(VString path) { _rootCertFile = path; }
  void SetKeyPassword(VString password) { _keyPassword = password; }
  void SetCipcherType(int type) { _cipherType = type; }
  // The name (or IP address text) the server's certificate must carry; empty: the address
  // connected to.
  void SetPeerName(VString name) { _peerName = name; }
  // A TLS protocol version number, 0x0303 (1.2) or above.
  void SetMinVersion(int version) { _minVersion = version; }

  const VString& GetCertPath() const { return _certFile; }
  const VString& GetKeyPath() const { return _keyFile; }
  const VString& GetCAPath() const { return _caFile; }
  const VString& GetRootCertPath() const { return _rootCertFile; }
  int GetCipherType() const { return _cipherType; }
  const VString& GetPeerName() const { return _peerName; }
  int GetMinVersion() const { return _minVersion; }
  int GetRole() const { return _role; }
  int GetHandshakeState() const { return _handshakeState; }

  // IVSocket
  int GetState() const override;
  bool IsSecure() const override { return true; }
  int GetInetVersion() const override;
  int GetSocket() const override;
  int Socket(int family, int type, int protocol, long eventMask) override;
  int Bind(const sockaddr* sa, int sa_len) override;
  int Connect(const sockaddr* sa, int sa_len) override;
  int Listen(int backlog) override;
  int Accept(IVSocket* socket, sockaddr* sa, int* sa_len) override;
  int Send(const void* data, int data_len, int* sent_len) override;
  int Receive(void* buffer, int buffer_len, int* received_len) override;
  int ShutDown(int how) override;
  int SendTo(const void* data, int data_len, int* sent_len, const sockaddr* sa,
             int sa_len) override;
  int ReceiveFrom(void* buffer, int buffer_len, int* received_len, sockaddr* sa,
                  int* sa_len) override;
  int Close() override;
  int GetSockName(sockaddr* sa, int* sa_len) const override;
  int GetPeerName(sockaddr* sa, int* sa_len) const override;
  long GetEventMask() const override;
  void SetEventMask(long mask) override;
  void SetListener(IVSocketListener* listener) override;

  // IVSocketListener: events of the inner socket.
  int OnSocketEvent(IVSocket* socket, int event, int error) override;

  // The file of the settings the library refused.
  enum SettingsFile : int32_t {
    SETTINGS_OK = 0,
    SETTINGS_CONTEXT,  // no context could be made
    SETTINGS_ROOT,
    SETTINGS_CA,
    SETTINGS_CERT,
    SETTINGS_KEY,
  };
  // Loads this socket's certificate, key (with its password) and trusted CAs into a server
  // context as an accepted connection would, and drops it, so that settings that cannot work
  // are found before any connection; the library's reason in *reason.
  SettingsFile CheckSettings(VString* reason);

  // OpenSSL's key password callback; userData is the TlsSocket whose password is used.
  static int _sslCallBack(char* buffer, int size, int rwflag, void* userData);

 private:
  // Client set-up and SSL_connect; false (socket closed) on failure.
  bool StartConnectProcess();
  // Server set-up on an accepted socket with the listening socket's settings, and
  // SSL_accept; 0, or -1 (socket closed) on failure.
  int StartAcceptProcess(TlsSocket* listening);
  // Context and connection of either side (steps shared by both set-ups); false after
  // logging when one fails. settings is this socket or the listening one.
  bool SetUpContext(bool server, TlsSocket* settings);
  // The trust, certificate and key steps of the set-up on ctx; which file failed, after
  // logging, with the library's reason in *reason.
  static SettingsFile LoadSettings(SSL_CTX* ctx, bool server, TlsSocket* settings,
                                   VString* reason);
  bool SetUpPeerCheck();
  // One SSL_do_handshake; false on a handshake error.
  bool HandShake();
  void FireOnSocketEventInHandShakedState();
  // 1 pass the inner event up, 0 swallow it, -1 report an error.
  int OnRead();
  int OnWrite();
  void FireUpper(int event, int error);
  // Notes an SSL_get_error result; after a fatal one no close alert may be sent.
  void NoteSslError(int sslError);
  void ArmHandshakeTimer();
  void StopHandshakeTimer();
  void OnHandshakeTimeout();
  // Marks the handshake complete and stops its timer.
  void HandshakeDone();
  // An accepted connection that failed before it carried a byte of data (refused, or no
  // handshake in time): a stranger may make us repeat it at will, so it is counted with the
  // refused handshakes, the line a warning a while, with the reason in full (the count line
  // when the period ends names the last reason).
  void SayRefused(const VString& line, const VString& reason);
  bool IsAcceptedWithoutData() const { return _role == ROLE_SERVER && !_carriedData; }
  // The library's reason of a failed call (err is SSL_get_error's), the certificate check's
  // own with it when that failed; read before the queue is cleared.
  VString FailureReason(int err) const;

  // The handshake timer's listener (the socket itself already is a socket listener).
  class HandshakeTimer : public IVTimerListener {
   public:
    explicit HandshakeTimer(TlsSocket* owner) : m_owner(owner) {}
    int OnTimer(IVTimer*) override {
      m_owner->OnHandshakeTimeout();
      return 0;
    }

   private:
    TlsSocket* m_owner;
  };

  VRefPtr<IVSocket> _socket;
  uint64_t _listener;
  SSL_CTX* _sslCtx;
  SSL* _ssl;
  int32_t _role;
  int32_t _handshakeState;
  uint32_t _watchdog;
  VString _certFile;
  VString _keyFile;
  VString _caFile;
  VString _rootCertFile;
  VString _keyPassword;
  int32_t _cipherType;
  VString _peerName;
  int32_t _minVersion;
  bool _sslFatal;
  bool _carriedData;
  VRefPtr<IVTimer> _handshakeTimer;
  HandshakeTimer _handshakeTimerListener;
};

#endif
