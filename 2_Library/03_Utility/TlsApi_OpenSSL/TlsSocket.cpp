#include "TlsSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRepeatedLine.h"
#include "QH_Types.h"
#include "TlsLog.h"

namespace {

// Anyone may connect to our TLS port and send what is no hello we take, or refuse our
// certificate, as often as it likes: the accepted connections that fail before they carry
// data cost a warning a while, and their count when the period ends.
VRepeatedLine& RefusedHandshakes() {
  static VRepeatedLine* const line = [] {
    VRepeatedLine* made = new VRepeatedLine("Handshakes of accepted TLS connections refused",
                                            "TlsApi", 1, TLS_SUBMASK);
    made->SetWarning(true);
    return made;
  }();
  return *line;
}

const char kTls12Ciphers[] =
    "ECDHE+AESGCM:ECDHE+CHACHA20:DHE+AESGCM:DHE+CHACHA20:!aNULL:!PSK:!SRP";

const void* Self(const TlsSocket* s) { return static_cast<const void*>(s); }

// Text of the first queued library error, never null.
const char* FirstErrorReason() {
  const char* reason = ERR_reason_error_string(ERR_peek_error());
  return reason ? reason : "";
}

bool IsWant(int sslError) {
  return sslError == SSL_ERROR_WANT_READ || sslError == SSL_ERROR_WANT_WRITE;
}

// OpenSSL's socket BIO writes with write(), which raises SIGPIPE when the peer has reset the
// connection and so ends the process. This method is that BIO with send(MSG_NOSIGNAL) for
// writing, as every other socket of the IMS side writes.
int WriteNoSignal(BIO* bio, const char* data, int length) {
  int fd = -1;
  BIO_get_fd(bio, &fd);
  errno = 0;
  ssize_t n = send(fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  BIO_clear_retry_flags(bio);
  int ret = static_cast<int>(n);
  if (ret <= 0 && BIO_sock_should_retry(ret)) BIO_set_retry_write(bio);
  return ret;
}

BIO_METHOD* MakeSocketMethod() {
  const BIO_METHOD* base = BIO_s_socket();
  BIO_METHOD* method = BIO_meth_new(
      BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "socket, no SIGPIPE");
  if (!method) return nullptr;
  BIO_meth_set_write(method, WriteNoSignal);
  BIO_meth_set_read(method, BIO_meth_get_read(base));
  BIO_meth_set_puts(method, BIO_meth_get_puts(base));
  BIO_meth_set_ctrl(method, BIO_meth_get_ctrl(base));
  BIO_meth_set_create(method, BIO_meth_get_create(base));
  BIO_meth_set_destroy(method, BIO_meth_get_destroy(base));
  return method;
}

// Made once, kept for the life of the process like the library's own methods.
const BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = MakeSocketMethod();
  return method;
}

void InfoCallback(const SSL* ssl, int where, int ret) {
  const char* side = "undefined";
  if (where & SSL_ST_CONNECT) {
    side = "SSL_connect";
  } else if (where & SSL_ST_ACCEPT) {
    side = "SSL_accept";
  }
  TLS_LOG(VERBOSE, "[TLS Nego] [%s]\n", side);
  if (where & SSL_CB_LOOP) {
    TLS_LOG(VERBOSE, "[TLS Nego] [%s], SSL_state_string_long(s) = [%s]\n", side,
            SSL_state_string_long(ssl));
  } else if (where & SSL_CB_ALERT) {
    TLS_LOG(VERBOSE,
            "[TLS Nego] [%s], SSL_alert_type_string_long(ret) = [%s], "
            "SSL_alert_desc_string_long(ret) = [%s]\n",
            (where & SSL_CB_READ) ? "read" : "write", SSL_alert_type_string_long(ret),
            SSL_alert_desc_string_long(ret));
  } else if (where & SSL_CB_EXIT) {
    if (ret <= 0) {
      TLS_LOG(VERBOSE, "[TLS Nego] [%s], SSL_state_string_long(s) = [%s]\n", side,
              SSL_state_string_long(ssl));
    }
  } else {
    TLS_LOG(VERBOSE, "[TLS Nego] Unkonwn");
  }
}

// The address text as 4 or 16 bytes when it is a numeric IPv4 or IPv6 address (brackets
// allowed around IPv6); 0 for a host name.
int ParseIp(const char* text, unsigned char out[16]) {
  if (inet_pton(AF_INET, text, out) == 1) return 4;
  char bare[64];
  size_t length = strlen(text);
  if (length >= 2 && text[0] == '[' && text[length - 1] == ']' && length - 2 < sizeof bare) {
    memcpy(bare, text + 1, length - 2);
    bare[length - 2] = '\0';
    text = bare;
  }
  if (inet_pton(AF_INET6, text, out) == 1) return 16;
  return 0;
}

}  // namespace

TlsSocket::TlsSocket()
    : _listener(0),
      _sslCtx(nullptr),
      _ssl(nullptr),
      _role(ROLE_NONE),
      _handshakeState(HANDSHAKE_NONE),
      _watchdog(0),
      _cipherType(0),
      _minVersion(TLS1_2_VERSION),
      _sslFatal(false),
      _carriedData(false),
      _handshakeTimerListener(this) {}

TlsSocket::~TlsSocket() {
  Close();
  _socket.SafeRelease();
}

bool TlsSocket::PreCreate() {
  if (!IBaseApi::GetBaseFactory()->CreateSocket(&_socket) || _socket.IsNull()) {
    TLS_LOG(ERR, "%p, CreateSocket() fail", Self(this));
    return false;
  }
  _socket->SetListener(this);
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_handshakeTimer) || _handshakeTimer.IsNull()) {
    TLS_LOG(ERR, "%p, CreateTimer() fail", Self(this));
    return false;
  }
  return true;
}

void TlsSocket::ArmHandshakeTimer() {
  if (_handshakeTimer.IsNull()) return;
  IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(
      _handshakeTimer.Get(), kHandshakeTimeoutMs, &_handshakeTimerListener, false);
}

void TlsSocket::StopHandshakeTimer() {
  if (_handshakeTimer.IsNull()) return;
  IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_handshakeTimer.Get());
}

void TlsSocket::HandshakeDone() {
  _handshakeState = HANDSHAKE_DONE;
  StopHandshakeTimer();
}

void TlsSocket::OnHandshakeTimeout() {
  if (_handshakeState == HANDSHAKE_DONE || !_ssl) return;
  // The upper listener may let go of this socket while it is told.
  VRefPtr<IVSocket> hold(this);
  if (_role == ROLE_SERVER) {
    SayRefused(VString::Format("TLS handshake time-out (%d ms) of an accepted connection", kHandshakeTimeoutMs),
               "no handshake in time");
  } else {
    TLS_LOG(ERR, "TLS handshake time-out (%d ms)", kHandshakeTimeoutMs);
  }
  Close();
  FireUpper(V_SOCKET_EVENT_ERROR, -1);
}

int TlsSocket::GetState() const {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "%p, _socket.IsNull()", Self(this));
    return V_SOCKET_CLOSED;
  }
  return _socket->GetState();
}

int TlsSocket::GetInetVersion() const {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->GetInetVersion();
}

int TlsSocket::GetSocket() const {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->GetSocket();
}

int TlsSocket::Socket(int family, int type, int protocol, long eventMask) {
  if (type != SOCK_STREAM) {
    TLS_LOG(ERR, "TLS socket only supports stream connection");
    return -1;
  }
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->Socket(family, type, protocol, eventMask);
}

int TlsSocket::Bind(const sockaddr* sa, int sa_len) {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->Bind(sa, sa_len);
}

int TlsSocket::Connect(const sockaddr* sa, int sa_len) {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  if (_sslCtx || _ssl) {
    TLS_LOG(ERR, "%p, TlsSocket::Connect(), return V_E_INUSE, _sslCtx = %p, _ssl = %p",
            Self(this), static_cast<const void*>(_sslCtx), static_cast<const void*>(_ssl));
    return V_E_INUSE;
  }
  return _socket->Connect(sa, sa_len);
}

int TlsSocket::Listen(int backlog) {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->Listen(backlog);
}

int TlsSocket::Accept(IVSocket* socket, sockaddr* sa, int* sa_len) {
  TLS_CHECK_NAMED(socket != nullptr, socket, -1);
  TlsSocket* accepted = socket->IsSecure() ? dynamic_cast<TlsSocket*>(socket) : nullptr;
  if (!accepted) {
    TLS_LOG(ERR, "socket is not TLS socket");
    return -1;
  }
  if (_socket.IsNull() || accepted->_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  int ret = _socket->Accept(accepted->_socket.Get(), sa, sa_len);
  if (ret != 0) {
    TLS_LOG(ERR, "Accept fail");
    return ret;
  }
  return accepted->StartAcceptProcess(this);
}

int TlsSocket::Send(const void* data, int data_len, int* sent_len) {
  TLS_CHECK_NAMED(data != nullptr, data, -1);
  TLS_CHECK_NAMED(sent_len != nullptr, sent_len, -1);
  TLS_CHECK(data_len > 0, data_len, -1);
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  if (_handshakeState != HANDSHAKE_DONE || !_ssl) {
    TLS_LOG(DBG, "Not yet done handshake");
    return V_E_WOULDBLOCK;
  }
  ERR_clear_error();
  int ret = SSL_write(_ssl, data, data_len);
  if (ret > 0) {
    *sent_len = ret;
    return 0;
  }
  int err = SSL_get_error(_ssl, ret);
  if (IsWant(err)) return V_E_WOULDBLOCK;
  NoteSslError(err);
  TLS_LOG(ERR, "%p, SSL_write fail, err = %d, reason = %s", Self(this), err, FirstErrorReason());
  return -1;
}

int TlsSocket::Receive(void* buffer, int buffer_len, int* received_len) {
  TLS_CHECK_NAMED(buffer != nullptr, buffer, -1);
  TLS_CHECK_NAMED(received_len != nullptr, received_len, -1);
  TLS_CHECK(buffer_len > 0, buffer_len, -1);
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  if (_handshakeState != HANDSHAKE_DONE || !_ssl) {
    TLS_LOG(DBG, "Not yet done handshake");
    return V_E_WOULDBLOCK;
  }
  ERR_clear_error();
  int ret = SSL_read(_ssl, buffer, buffer_len);
  if (ret > 0) {
    *received_len = ret;
    _carriedData = true;
    return 0;
  }
  int err = SSL_get_error(_ssl, ret);
  if (IsWant(err)) return V_E_WOULDBLOCK;
  NoteSslError(err);
  // Under TLS 1.3 a client that refuses our certificate may say so after our side's last
  // flight: its alert comes here.
  if (_sslFatal && IsAcceptedWithoutData()) {
    VString reason = FailureReason(err);
    SayRefused(VString::Format("TLS connection error, err = %d, reason = %s", err, reason.GetConstData()),
               reason);
  } else {
    TLS_LOG(DBG, "%p, SSL_read end, err = %d, reason = %s", Self(this), err, FirstErrorReason());
  }
  return -1;
}

int TlsSocket::ShutDown(int how) {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->ShutDown(how);
}

int TlsSocket::SendTo(const void*, int, int*, const sockaddr*, int) {
  TLS_LOG(ERR, "TLS socket does not support SendTo()");
  return -1;
}

int TlsSocket::ReceiveFrom(void*, int, int*, sockaddr*, int*) {
  TLS_LOG(ERR, "TLS socket does not support ReceiveFrom()");
  return -1;
}

int TlsSocket::Close() {
  StopHandshakeTimer();
  if (_ssl) {
    // A close alert only on an established connection that has not failed: the library
    // forbids it after a fatal error.
    if (!_sslFatal && SSL_is_init_finished(_ssl)) {
      ERR_clear_error();
      SSL_shutdown(_ssl);
    }
    SSL_free(_ssl);
    _ssl = nullptr;
  }
  if (_sslCtx) {
    SSL_CTX_free(_sslCtx);
    _sslCtx = nullptr;
  }
  ERR_clear_error();
  _role = ROLE_NONE;
  _handshakeState = HANDSHAKE_NONE;
  _watchdog = 0;
  _sslFatal = false;
  _carriedData = false;
  if (_socket.IsNull()) return 0;
  return _socket->Close();
}

int TlsSocket::GetSockName(sockaddr* sa, int* sa_len) const {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->GetSockName(sa, sa_len);
}

int TlsSocket::GetPeerName(sockaddr* sa, int* sa_len) const {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->GetPeerName(sa, sa_len);
}

long TlsSocket::GetEventMask() const {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return -1;
  }
  return _socket->GetEventMask();
}

void TlsSocket::SetEventMask(long mask) {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return;
  }
  _socket->SetEventMask(mask);
}

void TlsSocket::SetListener(IVSocketListener* listener) {
  if (_socket.IsNull()) {
    TLS_LOG(ERR, "_socket is NULL");
    return;
  }
  _listener = listener ? listener->GetID() : 0;
}

int TlsSocket::OnSocketEvent(IVSocket* socket, int event, int error) {
  if (_socket.IsNull() || socket != _socket.Get()) return 0;
  // The upper listener may let go of this socket while it is told.
  VRefPtr<IVSocket> hold(this);
  int result = 0;
  switch (event) {
    case V_SOCKET_EVENT_ERROR:
      if (IsAcceptedWithoutData()) {
        VString reason = VString::Format("socket error (%d)", error);
        SayRefused("TLS connection error, " + reason, reason);
      }
      FireUpper(V_SOCKET_EVENT_ERROR, error);
      return 0;
    case V_SOCKET_EVENT_READ:
      result = OnRead();
      break;
    case V_SOCKET_EVENT_WRITE:
      result = OnWrite();
      break;
    case V_SOCKET_EVENT_ACCEPT:
      FireUpper(V_SOCKET_EVENT_ACCEPT, error);
      return 0;
    case V_SOCKET_EVENT_CONNECT:
      _role = ROLE_CLIENT;
      return 0;
    default:
      TLS_LOG(DBG, "OnSocketEvent(event=%d, error=%d)", event, error);
      return 0;
  }
  if (result == 1) {
    FireUpper(event, error);
  } else if (result == -1) {
    FireUpper(V_SOCKET_EVENT_ERROR, -1);
  }
  return 0;
}

int TlsSocket::_sslCallBack(char* buffer, int size, int rwflag, void* userData) {
  if (!userData || !buffer || size <= 0) return 0;
  const TlsSocket* owner = static_cast<const TlsSocket*>(userData);
  int length = owner->_keyPassword.GetLength();
  if (length > size) length = size;
  memcpy(buffer, owner->_keyPassword.GetConstData(), static_cast<size_t>(length));
  return length;
}

bool TlsSocket::SetUpContext(bool server, TlsSocket* settings) {
  _sslCtx = SSL_CTX_new(server ? TLS_server_method() : TLS_client_method());
  if (!_sslCtx) {
    TLS_LOG(ERR, "SSL_CTX_new() fail.");
    return false;
  }
  if (SSL_CTX_set_min_proto_version(_sslCtx, settings->_minVersion) != 1) {
    TLS_LOG(ERR, "SSL_CTX_set_min_proto_version fail (0x%x)",
            static_cast<unsigned>(settings->_minVersion));
    return false;
  }
  // TLS 1.2 only with forward secrecy and an AEAD cipher: static RSA key exchange and the CBC
  // suites with SHA-1 are neither offered nor accepted (RFC 9325 4.2). TLS 1.3's suites all
  // qualify and are left as the library has them.
  if (SSL_CTX_set_cipher_list(_sslCtx, kTls12Ciphers) != 1) {
    TLS_LOG(ERR, "%p, SSL_CTX_set_cipher_list fail (%s)", Self(this), FirstErrorReason());
    return false;
  }
  // Cipher type 9 turns on ephemeral Diffie-Hellman on the server side, with the library's
  // built-in published groups sized to the certificate's key; without it a server has no
  // group for the DHE suites of the list and uses ECDHE only.
  if (server && settings->_cipherType == 9 && SSL_CTX_set_dh_auto(_sslCtx, 1) != 1) {
    TLS_LOG(ERR, "%p, DH_generate_parameters() is NULL", Self(this));
  }
  SSL_CTX_set_info_callback(_sslCtx, InfoCallback);
  VString reason;
  if (LoadSettings(_sslCtx, server, settings, &reason) != SETTINGS_OK) return false;
  SSL_CTX_set_mode(_sslCtx, SSL_MODE_ENABLE_PARTIAL_WRITE |
                                SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_AUTO_RETRY);

  _ssl = SSL_new(_sslCtx);
  if (!_ssl) {
    TLS_LOG(ERR, server ? "_ssl is NULL" : "SSL_new fail");
    return false;
  }
  SSL_clear(_ssl);
  const BIO_METHOD* method = SocketMethod();
  BIO* bio = method ? BIO_new(method) : nullptr;
  if (!bio) {
    TLS_LOG(ERR, "SSL_set_fd fail, err = %d, reason = %s", SSL_get_error(_ssl, 0),
            FirstErrorReason());
    return false;
  }
  BIO_set_fd(bio, _socket->GetSocket(), BIO_NOCLOSE);
  SSL_set_bio(_ssl, bio, bio);
  return true;
}

TlsSocket::SettingsFile TlsSocket::LoadSettings(SSL_CTX* ctx, bool server, TlsSocket* settings,
                                                VString* reason) {
  // The reason is read before anything clears the library's queue.
  auto fail = [reason](SettingsFile file, const char* line, const char* cause = nullptr) {
    *reason = cause ? VString::Format("%s (%s)", cause, FirstErrorReason()) : VString(FirstErrorReason());
    TLS_LOG(ERR, "%s", line);
    ERR_clear_error();
    return file;
  };
  ERR_clear_error();
  if (!settings->_rootCertFile.IsEmpty() &&
      SSL_CTX_load_verify_locations(ctx, settings->_rootCertFile, nullptr) != 1) {
    return fail(SETTINGS_ROOT, server ? "Root Cert File SSL_CTX_load_verify_locations fail"
                                      : "Root CA Cert File Load fail");
  }
  if (SSL_CTX_set_default_verify_paths(ctx) != 1) {
    return fail(SETTINGS_ROOT, "Root Cert File default verify paths fail");
  }
  if (!settings->_caFile.IsEmpty() &&
      SSL_CTX_load_verify_locations(ctx, settings->_caFile, nullptr) != 1) {
    return fail(SETTINGS_CA, "CA Cert File Load fail");
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);

  if (!settings->_certFile.IsEmpty() &&
      SSL_CTX_use_certificate_file(ctx, settings->_certFile, SSL_FILETYPE_PEM) != 1) {
    return fail(SETTINGS_CERT, "Cert File Load fail");
  }
  if (!settings->_keyFile.IsEmpty()) {
    // A key file that also holds the certificate chain supplies it; one without is fine.
    SSL_CTX_use_certificate_chain_file(ctx, settings->_keyFile);
    ERR_clear_error();
    SSL_CTX_set_default_passwd_cb(ctx, _sslCallBack);
    SSL_CTX_set_default_passwd_cb_userdata(ctx, settings);
    const bool read = SSL_CTX_use_PrivateKey_file(ctx, settings->_keyFile, SSL_FILETYPE_PEM) == 1;
    // The password is needed only while the key is read.
    SSL_CTX_set_default_passwd_cb_userdata(ctx, nullptr);
    if (!read) {
      return fail(SETTINGS_KEY, server ? "Key File SSL_CTX_use_PrivateKey_file fail"
                                       : "Key File Load fail");
    }
    if (SSL_CTX_check_private_key(ctx) != 1) {
      return fail(SETTINGS_KEY, "Private key checking fail", "the key does not match the certificate");
    }
  }
  return SETTINGS_OK;
}

TlsSocket::SettingsFile TlsSocket::CheckSettings(VString* reason) {
  *reason = "";
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) {
    *reason = FirstErrorReason();
    ERR_clear_error();
    return SETTINGS_CONTEXT;
  }
  SettingsFile failed = LoadSettings(ctx, true, this, reason);
  SSL_CTX_free(ctx);
  return failed;
}

bool TlsSocket::SetUpPeerCheck() {
  SSL_set_hostflags(_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  unsigned char ip[16];
  if (!_peerName.IsEmpty()) {
    const char* name = _peerName;
    int ipLength = ParseIp(name, ip);
    if (ipLength != 0) {
      // An address is checked against the certificate's addresses and is never sent as SNI.
      if (X509_VERIFY_PARAM_set1_ip(SSL_get0_param(_ssl), ip, static_cast<size_t>(ipLength)) ==
          1) {
        return true;
      }
    } else if (SSL_set_tlsext_host_name(_ssl, name) == 1 && SSL_set1_host(_ssl, name) == 1) {
      return true;
    }
    TLS_LOG(ERR, "%p, peer name check set-up fail (%s)", Self(this), name);
    return false;
  }
  // No name given: the server must be the address connected to.
  sockaddr_storage peer;
  memset(&peer, 0, sizeof peer);
  int length = _socket->GetInetVersion() == 6 ? static_cast<int>(sizeof(sockaddr_in6))
                                              : static_cast<int>(sizeof(sockaddr_in));
  int ret = _socket->GetPeerName(reinterpret_cast<sockaddr*>(&peer), &length);
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  if (ret == 0 && peer.ss_family == AF_INET) {
    bytes = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr);
    size = 4;
  } else if (ret == 0 && peer.ss_family == AF_INET6) {
    bytes = reinterpret_cast<const unsigned char*>(
        &reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr);
    size = 16;
  }
  if (!bytes || X509_VERIFY_PARAM_set1_ip(SSL_get0_param(_ssl), bytes, size) != 1) {
    TLS_LOG(ERR, "%p, peer address check set-up fail (%d)", Self(this), ret);
    return false;
  }
  return true;
}

bool TlsSocket::StartConnectProcess() {
  if (!SetUpContext(false, this) || !SetUpPeerCheck()) {
    Close();
    return false;
  }
  ArmHandshakeTimer();
  ERR_clear_error();
  int ret = SSL_connect(_ssl);
  if (ret > 0) {
    HandshakeDone();
    TLS_LOG(INFO, "SSL_connect sucess! ret: %d", ret);
    FireOnSocketEventInHandShakedState();
    return true;
  }
  int err = SSL_get_error(_ssl, ret);
  if (IsWant(err)) {
    _handshakeState = HANDSHAKE_RUNNING;
    return true;
  }
  NoteSslError(err);
  TLS_LOG(ERR, "SSL_connect fail, err = %d, reason = %s", err, FirstErrorReason());
  Close();
  return false;
}

int TlsSocket::StartAcceptProcess(TlsSocket* listening) {
  if (!SetUpContext(true, listening)) {
    Close();
    return -1;
  }
  ArmHandshakeTimer();
  ERR_clear_error();
  int ret = SSL_accept(_ssl);
  if (ret <= 0) {
    int err = SSL_get_error(_ssl, ret);
    if (!IsWant(err)) {
      NoteSslError(err);
      VString reason = FailureReason(err);
      SayRefused(VString::Format("SSL_accept fail, err = %d, reason = %s", err, reason.GetConstData()),
                 reason);
      Close();
      return -1;
    }
  }
  _role = ROLE_SERVER;
  return 0;
}

bool TlsSocket::HandShake() {
  ERR_clear_error();
  int ret = SSL_do_handshake(_ssl);
  if (ret == 1 && SSL_is_init_finished(_ssl)) {
    HandshakeDone();
    return true;
  }
  int err = SSL_get_error(_ssl, ret);
  if (IsWant(err)) return true;
  NoteSslError(err);
  if (_role == ROLE_SERVER) {
    VString reason = FailureReason(err);
    SayRefused(VString::Format("TLS handshake error (%d) of an accepted connection, reason = %s", err,
                               reason.GetConstData()),
               reason);
    return false;
  }
  TLS_LOG(ERR, "TLS handshake error (%d)", err);
  long verify = SSL_get_verify_result(_ssl);
  if (verify != X509_V_OK) {
    TLS_LOG(ERR, "%p, peer certificate refused (%s)", Self(this),
            X509_verify_cert_error_string(verify));
  }
  return false;
}

void TlsSocket::FireOnSocketEventInHandShakedState() {
  if (!IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listener)) {
    TLS_LOG(WARN, "listener is NULL");
    return;
  }
  if (_role == ROLE_CLIENT) {
    FireUpper(V_SOCKET_EVENT_CONNECT, 0);
    // Closed from inside the connect event: nothing more for this connection.
    if (_handshakeState != HANDSHAKE_DONE) return;
  }
  FireUpper(V_SOCKET_EVENT_WRITE, 0);
}

int TlsSocket::OnRead() {
  if (_handshakeState == HANDSHAKE_DONE) return 1;
  if (_handshakeState == HANDSHAKE_RUNNING) {
    if (!HandShake()) {
      Close();
      return -1;
    }
    if (_handshakeState == HANDSHAKE_DONE) {
      _watchdog = 0;
      FireOnSocketEventInHandShakedState();
      return 0;
    }
  } else {
    TLS_LOG(DBG, "get read event, but the status is invalid");
  }
  if (++_watchdog >= kWatchdogLimit) {
    if (_role == ROLE_SERVER) {
      SayRefused(VString::Format("TLS handshake watchdog (%u) of an accepted connection", kWatchdogLimit),
                 "no handshake in time");
    } else {
      TLS_LOG(ERR, "TLS handshake watchdog (%u)", kWatchdogLimit);
    }
    Close();
    return -1;
  }
  return 0;
}

int TlsSocket::OnWrite() {
  if (_handshakeState == HANDSHAKE_DONE) return 1;
  if (_handshakeState == HANDSHAKE_RUNNING) return 0;
  if (_role == ROLE_CLIENT) return StartConnectProcess() ? 0 : -1;
  if (_role == ROLE_SERVER) {
    _handshakeState = HANDSHAKE_RUNNING;
    return 0;
  }
  return -1;
}

void TlsSocket::FireUpper(int event, int error) {
  VListener* found = IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listener);
  if (!found) {
    TLS_LOG(WARN, "listener is NULL");
    return;
  }
  static_cast<IVSocketListener*>(found)->OnSocketEvent(this, event, error);
}

VString TlsSocket::FailureReason(int err) const {
  VString reason = FirstErrorReason();
  if (reason.IsEmpty()) {
    // No library error: the connection itself ended (errno is the system's reason, if any).
    if (err != SSL_ERROR_SYSCALL) {
      reason = VString::Format("SSL error %d", err);
    } else {
      reason = errno != 0 ? strerror(errno) : "the connection ended";
    }
  }
  long verify = _ssl ? SSL_get_verify_result(_ssl) : X509_V_OK;
  if (verify != X509_V_OK) {
    reason += VString::Format(" (%s)", X509_verify_cert_error_string(verify));
  }
  return reason;
}

void TlsSocket::SayRefused(const VString& line, const VString& reason) {
  VRepeatedLine& refused = RefusedHandshakes();
  VString unsaid;
  bool said = refused.Take(&unsaid);
  refused.SetLast(reason);
  if (said) TLS_LOG(WARN, "%s%s", line.GetConstData(), unsaid.GetConstData());
}

void TlsSocket::NoteSslError(int sslError) {
  if (sslError == SSL_ERROR_SYSCALL || sslError == SSL_ERROR_SSL) _sslFatal = true;
}
