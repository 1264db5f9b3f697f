// One local transport address of an ICE connection: a UDP socket with a STUN/TURN agent on it.
// The connection creates and destroys its ports on its event-driver thread; the checker drives
// their checks there; data arrives on the port's own receiving thread and is sent from the
// application's and the media engine's threads.
#ifndef ZT_ICE_PORT_H
#define ZT_ICE_PORT_H

#include <atomic>

#include "ZTCandidate.h"
#include "ZTEvent.h"
#include "ZTEventDriverArg.h"
#include "ZTIceTypes.h"
#include "ZTObject.h"
#include "ZTRefPtr.h"
#include "ZTRelUdpListener.h"
#include "ZTString.h"
#include "ZTSturnMessage.h"

class ZTEventDriver;
class ZTIceChecker;
class ZTIceConnection;

class ZTIcePort : public ZTObject, public ZTRelUdpListener, public ZTRelUdpExtTransmitter {
 public:
  ~ZTIcePort() override {}

  virtual bool create(zt_connection_role role, ZTString localAddress, zt_u16 localPort, zt_u32 scopeId,
                      zt_candidate_type category, ZTString serverAddress, zt_u16 serverPort, ZTString serverUser,
                      ZTString serverPassword, ZTEventDriver* driver, ZTIceConnection* connection,
                      ZTIceChecker* checker, ZTString localUfrag, ZTString localPassword, zt_u32 keepaliveInterval,
                      zt_u32 keepaliveTimeout, zt_u32 sendBufferSize, zt_u32 recvBufferSize) = 0;
  virtual void parking() = 0;
  virtual void destroy() = 0;
  virtual bool gather() = 0;
  virtual bool setRole(zt_connection_role role) = 0;
  virtual bool setRemotefrag(ZTString ufrag, ZTString password) = 0;
  virtual bool setState(zt_port_state state) = 0;
  virtual bool sendCheck(ZTCandidatePair* pair, bool useCandidate) = 0;
  virtual bool sendResponse(ZTIcePort* port, ZTSturnMessage* request, bool error) = 0;
  virtual bool sendDummy(ZTCandidatePair* pair) = 0;
  virtual bool sendData(ZTString address, zt_u16 port, const unsigned char* data, zt_u32 length) = 0;
  virtual bool sendKeepAlive(ZTString address, zt_u16 port, bool fixedInterval) = 0;
  virtual void getLocalAddress(ZTString& address, zt_u16* port) = 0;
  virtual zt_u32 getSendBufferSize() = 0;
  virtual zt_u32 getRecvBufferSize() = 0;
  virtual bool enableReliability(zt_u16 peerMaxSegmentSize, zt_u16 peerMaxOutstandingSegs, zt_u16 maxSegmentSize,
                                 zt_u16 maxOutstandingSegs, zt_u8 retransmissionCount, zt_u8 cumulativeAckSeqDelta,
                                 zt_u16 retransmissionTimeout, zt_u16 cumulativeAckTimeout) = 0;
  virtual bool disableReliability() = 0;
  virtual ZTCandidatePair* findResponsePair(ZTSturnMessage* request) = 0;
  // Relayed ports only; a port without a relay refuses.
  virtual bool createPermission(ZTString, zt_u16) { return false; }
  virtual void createChannel(ZTString, zt_u16) {}
};

// One connectivity check a port sent, and the pair it checks.
class ReqeustPairItem : public ZTObject {
 public:
  ZTRefPtr<ZTSturnMessage> m_request;
  ZTCandidatePair* m_pair = nullptr;
};

// A received selection datagram on its way to the checker (message 8000).
class ZTHandleDummyData : public ZTEventDriverArg {
 public:
  ZTHandleDummyData(ZTIcePort* port, const ZTString& address, zt_u16 sourcePort, const ZTString& content)
      : m_port(port), m_address(address), m_source_port(sourcePort), m_content(content) {}

  ZTIcePort* m_port;
  ZTString m_address;
  zt_u16 m_source_port;
  ZTString m_content;

  // The hand-over: the receiving thread waits until the driver ran the checker or the port
  // cancelled the wait because it is stopping.
  ZTEvent m_done_event;
  std::atomic<bool> m_done{false};
  std::atomic<bool> m_cancelled{false};
  ZTIceChecker* m_checker = nullptr;
};

#endif
