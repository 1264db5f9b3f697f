// SIP over TCP or TLS for one stack (the transceiver manager owns one of each): a socket set
// with the connections, a parser for every framed message, a retransmission queue of the TCP
// layer (time-outs only) and the histories. Reports new messages, time-outs and send errors to
// the manager through ITransceiverListener. Made by SipFactory::CreateTcpTransceiver; stack
// thread only.
#ifndef SIPAPI_TCPTRANSCEIVER_H
#define SIPAPI_TCPTRANSCEIVER_H

#include <stdint.h>
#include <sys/socket.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VRepeatedLine.h"
#include "BaseApi/VResource.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipVia.h"
#include "SipTransportListeners.h"

class IKorvaneRequest;
class IKorvaneResponse;
class ISipTcpConnectListener;
class ISipTcpCloseListener;
class IVSocket;
class RetransmissionQueue;
class SipInputHistory;
class SipOutputHistory;
class SocketSet;

class TcpTransceiver : public IRef, public ITcpChannelListener, public IRetransmissionListener {
 public:
  TcpTransceiver();
  ~TcpTransceiver() override;
  TcpTransceiver(const TcpTransceiver&) = delete;
  TcpTransceiver& operator=(const TcpTransceiver&) = delete;

  int Start(IVSockAddr* local, bool* bindError, bool tls);
  void Stop();
  int RetransmissionInit();
  void SetTransceiverListener(ITransceiverListener* listener) { _listenerId = ListenerId(listener); }
  void SetLocalVia(ISipVia* via) { _localVia = via; }
  IVSocket* GetSocket();
  int SetClientSocketOpt(int name, const void* value, int length, int level);
  bool SendRequest(ISipPacket* packet);
  bool SendResponse(ISipPacket* packet, bool reliable);
  int SendRawPacket(const sockaddr* dest, int destLength, unsigned char* bytes, int length,
                    ICrlfReceiveListener* listener);
  void StopRetransmission(ISipID* id, const VString& rack = VString());
  SipInputHistory* GetSipInputHistory() { return _inputHistory.Get(); }
  SipOutputHistory* GetSipOutputHistory() { return _outputHistory.Get(); }
  SocketSet* GetSocketSet() { return _socketSet.Get(); }
  bool IsTls() const { return _tls; }
  void SetTcpConnectListener(ISipTcpConnectListener* l);
  void AddTcpConnectListener(ISipTcpConnectListener* l);
  void RemoveTcpConnectListener(ISipTcpConnectListener* l);
  void SetTcpCloseListener(ISipTcpCloseListener* l);
  void AddTcpCloseListener(ISipTcpCloseListener* l);
  void RemoveTcpCloseListener(ISipTcpCloseListener* l);
  void SetTcpChannelReusingType(int type);

  void OnConnectionTimeout(ISipPacket* packet) override;
  void OnSendError(TcpChannel* channel, ISipPacket* packet, ISipPacketList* packets) override;
  void OnMessage(TcpChannel* channel, VString header, VString body, IVSockAddr* source) override;
  void OnRetransmit(ISipPacket* packet) override;
  void OnTimeout(ISipID* id, ISipMessage* message, bool isRequest) override;
  void OnSendError(ISipID* id, ISipMessage* message, bool isRequest) override;

 private:
  int Transport() const { return _tls ? 1 : 0; }
  ITransceiverListener* Listener();
  void StopAndTell(ISipID* id, const VString& rack = VString());
  void PumpMessage(IVSockAddr* source, ISipMessage* message);
  void FilterInputRequest(IKorvaneRequest* request);
  void FilterInputResponse(IKorvaneResponse* response);

  VRefPtr<ISipParser> _parser;
  VRefPtr<SocketSet> _socketSet;
  VRefPtr<RetransmissionQueue> _queue;
  VRefPtr<SipInputHistory> _inputHistory;
  VRefPtr<SipOutputHistory> _outputHistory;
  VRefPtr<ISipVia> _localVia;
  uint64_t _listenerId;
  bool _tls;
  VRepeatedLine _unparsedLine;  // framed messages the reader refused: a line a while
  VResource _resource;
};

#endif
