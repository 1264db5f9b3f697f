// The listener interfaces by which the pieces of the SIP transport report to one another and
// to their neighbours. Holders keep a listener's identifier only and look it up at every event
// (FindListener), so a listener never keeps its caller alive and a gone one is skipped. Stack
// thread only.
#ifndef SIPAPI_SIPTRANSPORTLISTENERS_H
#define SIPAPI_SIPTRANSPORTLISTENERS_H

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "IRetransmissionListener.h"
#include "SipApi/ISipTcpListeners.h"

class IKorvaneRequest;
class IKorvaneResponse;
class ISipID;
class ISipPacket;
class ISipPacketList;
class IVSockAddr;
class TcpChannel;

// The listener of identifier id as L, or null when the identifier is 0, gone, or of another
// kind.
template <class L>
L* FindListener(uint64_t id) {
  if (id == 0) return nullptr;
  return dynamic_cast<L*>(IBaseApi::GetBaseFactory()->GetListenerManager()->Get(id));
}

inline uint64_t ListenerId(const VListener* listener) { return listener ? listener->GetID() : 0; }

// What a transceiver reports to the transceiver manager; transport is 0 TCP, 1 TLS, 2 UDP.
class ITransceiverListener : public VListener {
 public:
  virtual void OnInputRequest(int transport, ISipID* id, int method, IKorvaneRequest* request) = 0;
  virtual void OnInputResponse(ISipID* id, int status, IKorvaneResponse* response) = 0;
  virtual void OnTimeoutRequest(ISipID* id, IKorvaneRequest* request) = 0;
  virtual void OnTimeoutReliableResponse(ISipID* id, IKorvaneResponse* response) = 0;
  virtual void OnSendErrRequest(ISipID* id, IKorvaneRequest* request) = 0;
  virtual void OnSendErrReliableResponse(ISipID* id, IKorvaneResponse* response) = 0;
  // The reporting transceiver stopped what id stops (rack: a PRACK's RAck); the manager
  // repeats it on the others.
  virtual void OnStopRetransmission(int from, ISipID* id, const VString& rack) = 0;
};

// Raw, non-SIP datagrams answered on the SIP socket; true when the datagram was its own.
class ISipRawPacketListener : public VListener {
 public:
  virtual bool OnReceiveRawPacket(int transport, unsigned char* bytes, unsigned int length,
                                  IVSockAddr* from) = 0;
};

// The single CRLF that answers a keep-alive ping.
class ICrlfReceiveListener : public VListener {
 public:
  virtual void OnReceiveCrlf() = 0;
};

// Connection events of one TCP transceiver's channels.
class ITcpChannelListener : public VListener {
 public:
  virtual void OnConnectionTimeout(ISipPacket* packet) = 0;
  virtual void OnSendError(TcpChannel* channel, ISipPacket* packet, ISipPacketList* packets) = 0;
  virtual void OnMessage(TcpChannel* channel, VString header, VString body,
                         IVSockAddr* source) = 0;
};

// A channel closed its socket; reason 0 when the channel decided, else the socket's code.
class ITcpChannelCloseListener : public VListener {
 public:
  virtual void OnChannelClosed(TcpChannel* channel, int reason) = 0;
};

#endif
