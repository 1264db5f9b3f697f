// The ICE port of one local interface address: its host candidate, its server-reflexive
// candidate from a STUN server, and the checks, selection datagram, data and keep-alive of a
// direct path. Created by the ICE connection; threads as in ZTIcePort.h.
#ifndef ZT_ICE_P2P_PORT_H
#define ZT_ICE_P2P_PORT_H

#include "ZTIcePortBase.h"

class ZTIceP2pPort : public ZTIcePortBase {
 public:
  ZTIceP2pPort();
  ~ZTIceP2pPort() override;

  bool gather() override;
  void parking() override;
  void destroy() override;

  void onReceiveRequest(ZTSturnAgent* agent, ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) override;
  void onReceiveSuccessResponse(ZTSturnAgent* agent, ZTSturnMessage* response, ZTSturnMessage* request,
                                ZTString srcIp, zt_u16 srcPort) override;
  void onReceiveErrorResponse(ZTSturnAgent* agent, zt_u16 code, ZTString reason, ZTSturnMessage* response,
                              ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) override;
  void onTimeoutRequest(ZTSturnAgent* agent, ZTSturnMessage* request, ZTString dstIp, zt_u16 dstPort) override;
  // The server-reflexive refresh (nothing arms its timer yet), else the base's timers.
  void onTimer(ZTTimer* timer) override;

 protected:
  zt_candidate_type maxCategory() const override { return ZT_CAND_HOST | ZT_CAND_SRFLX; }
  zt_sturn_impl_type agentType() const override { return ZT_STURN_IMPL_STUN; }
  const char* name() const override { return "P2pPort"; }

 private:
  // A Binding whose request carries MESSAGE-INTEGRITY is a check; other methods are dropped.
  bool isBinding(ZTSturnMessage* message, const char* what);
  void gatherFailed(zt_gather_code code);

  ZTTimer* m_srflx_refresh_timer;
};

#endif
