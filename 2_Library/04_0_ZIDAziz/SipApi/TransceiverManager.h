// The transport layer of one SIP stack: one UDP and two TCP transceivers (plain and TLS) on one
// local port, the three local Via templates, the next hop and transport of every request, the
// way back of every response, loop and scheme checks with the automatic 482 and 100, raw
// keep-alive sends, and every received message handed to the stack's listener. Made by
// SipFactory::CreateTransceiverManager when the stack starts; stack thread only.
#ifndef SIPAPI_TRANSCEIVERMANAGER_H
#define SIPAPI_TRANSCEIVERMANAGER_H

#include <stdint.h>
#include <sys/socket.h>

#include "BaseApi/IRef.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "KorvaneApi/ISipVia.h"
#include "SipTransportListeners.h"

class IKorvaneRequest;
class IVConfig;
class IKorvaneResponse;
class ISipMethod;
class ITransceiverManagerListener;
class ISipTcpConnectListener;
class ISipTcpCloseListener;
class TcpTransceiver;
class UdpTransceiver;

// The handle of the transport the stack gives out (the STUN keep-alive uses it).
class ISipTransceiverManager {
 public:
  virtual int ReStart(IVSockAddr* local, bool autoRebind, unsigned rebindLimit) = 0;
  virtual int SendRawPacket(int type, unsigned char* data, unsigned length,
                            IVSockAddr* destination, ISipRawPacketListener* listener) = 0;

 protected:
  ~ISipTransceiverManager() = default;
};

class TransceiverManager : public IRef, public ITransceiverListener, public ISipTransceiverManager {
 public:
  static const uint32_t kScratchSize = 65536;

  TransceiverManager();
  ~TransceiverManager() override;
  TransceiverManager(const TransceiverManager&) = delete;
  TransceiverManager& operator=(const TransceiverManager&) = delete;

  int Start(IVSockAddr* local, bool autoRebind, unsigned rebindLimit);
  int ReStart(IVSockAddr* local, bool autoRebind, unsigned rebindLimit) override;
  void Stop();
  int RetransmissionInit();
  void SetTransceiverManagerListener(ITransceiverManagerListener* listener);
  uint32_t GetSipMtu() const { return _mtu; }
  void SetViaRport(bool on) { _rport = on; }
  void SetAutoSendTrying(bool on) { _autoSendTrying = on; }
  void SetUseViaKeepParameter(bool on) { _keep = on; }
  void EnableTls();
  int SendRawPacket(int type, unsigned char* data, unsigned length, IVSockAddr* destination,
                    ISipRawPacketListener* listener) override;
  bool SendRawPacket(const sockaddr* dest, int destLength, unsigned char* bytes, int length,
                     ICrlfReceiveListener* listener);
  bool SendRawPacket(int socketType, const sockaddr* dest, int destLength, unsigned char* bytes,
                     int length, ICrlfReceiveListener* listener);
  virtual int SetSockOpt(int socketType, int name, const void* value, int length, int level);
  bool SetTcpConnectListener(ISipTcpConnectListener* l);
  bool AddTcpConnectListener(ISipTcpConnectListener* l);
  bool RemoveTcpConnectListener(ISipTcpConnectListener* l);
  bool SetTcpCloseListener(ISipTcpCloseListener* l);
  bool AddTcpCloseListener(ISipTcpCloseListener* l);
  bool RemoveTcpCloseListener(ISipTcpCloseListener* l);
  bool SetTcpChannelReusingType(int type);
  bool ChangeViaSentByFieldToPublicAddr(VString address, unsigned port);
  UdpTransceiver* GetUdpTransceiver() { return _udp.Get(); }
  // The TLS transceiver when TLS is on, the plain TCP one otherwise.
  TcpTransceiver* GetTcpTransceiver();
  TcpTransceiver* GetPlainTcpTransceiver() { return _tcp.Get(); }
  TcpTransceiver* GetTlsTransceiver() { return _tlsTransceiver.Get(); }
  int GetStartError() const { return _startError; }
  ISipVia* GetViaTemplate(int transport);

  bool SendRequest(ISipMethod* method, IKorvaneRequest* request);
  bool SendResponse(IKorvaneResponse* response);
  // Drops the record of a received request over UDP, so that its retransmission is handled
  // anew (its transaction is gone).
  void ForgetRequest(IKorvaneRequest* request);
  // 2 UDP or 0 TCP by the encoded size against the MTU; -1 when it cannot be measured.
  int CheckTransportType(IKorvaneRequest* request);

  void OnInputRequest(int transport, ISipID* id, int method, IKorvaneRequest* request) override;
  void OnInputResponse(ISipID* id, int status, IKorvaneResponse* response) override;
  void OnTimeoutRequest(ISipID* id, IKorvaneRequest* request) override;
  void OnTimeoutReliableResponse(ISipID* id, IKorvaneResponse* response) override;
  void OnSendErrRequest(ISipID* id, IKorvaneRequest* request) override;
  void OnSendErrReliableResponse(ISipID* id, IKorvaneResponse* response) override;
  void OnStopRetransmission(int from, ISipID* id, const VString& rack) override;

 private:
  bool Init(IVSockAddr* local);
  int SocketBinder(IVSockAddr* local, bool autoRebind, unsigned rebindLimit);
  void InitTransceivers();
  void DoResponse(int code, IKorvaneRequest* request);
  // stateless: sent once, neither retransmitted nor kept to answer a retransmission with.
  bool Send(IKorvaneResponse* response, bool stateless);
  static bool HasToTag(IKorvaneRequest* request);
  // A final answer of no transaction (RFC 3261 8.2.7), with a To tag of ours when the request
  // had none: sent once, kept nowhere, the request forgotten so a retransmission is answered
  // anew. 503 gets Retry-After.
  void RefuseStateless(int transport, ISipID* id, IKorvaneRequest* request, int code);
  ITransceiverManagerListener* Listener();
  bool TlsAvailable();
  // The TLS rows of section SIP into the TLS settings store, for the TLS listener and the TLS
  // connections; says once when the listener has no certificate and key. Checked first: false
  // (after a line naming the row) when a row cannot work.
  bool LoadTlsSettings(IVConfig* config);
  bool CheckTlsSettings(const VString& cert, const VString& key, const VString& ca,
                        const VString& password);
  void DropTlsSettings();

  VRefPtr<IVSockAddr> _local;
  VRefPtr<UdpTransceiver> _udp;
  VRefPtr<TcpTransceiver> _tcp;
  uint32_t _mtu;
  uint64_t _listenerId;
  bool _rport;
  bool _autoSendTrying;
  bool _keep;
  VRefPtr<ISipVia> _udpVia;
  VRefPtr<ISipVia> _tcpVia;
  bool _useTls;
  VRefPtr<TcpTransceiver> _tlsTransceiver;
  VRefPtr<ISipVia> _tlsVia;
  int _startError;
  // The settings record made from the rows at start, or -1.
  int32_t _tlsSettings;
  VResource _resource;
};

#endif
