// The ICE port that gathers a relayed candidate on a TURN server and carries checks, the
// selection datagram, keep-alive, data and reliable segments through it, with permissions and
// a channel per peer. Created by the ICE connection beside the interface's P2P port; threads as
// in ZTIcePort.h.
#ifndef ZT_ICE_RELAY_PORT_H
#define ZT_ICE_RELAY_PORT_H

#include "ZTIcePortBase.h"

class ZTIceRelayPort : public ZTIcePortBase, public ZTSturnTurnClientListener {
 public:
  static const zt_u32 kAllocateTimeoutMs = 39500;
  static const zt_u32 kAllocateLifetimeS = 600;

  ZTIceRelayPort();
  ~ZTIceRelayPort() override;

  bool gather() override;
  void parking() override;
  void setUseOptionalAttr(bool dontFragment, bool evenPort);
  bool createPermission(ZTString peerAddress, zt_u16 peerPort) override;
  void createChannel(ZTString peerAddress, zt_u16 peerPort) override;

  void onReceiveRequest(ZTSturnAgent* agent, ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) override;
  void onReceiveSuccessResponse(ZTSturnAgent* agent, ZTSturnMessage* response, ZTSturnMessage* request,
                                ZTString srcIp, zt_u16 srcPort) override;
  void onReceiveErrorResponse(ZTSturnAgent* agent, zt_u16 code, ZTString reason, ZTSturnMessage* response,
                              ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) override;
  void onTimeoutRequest(ZTSturnAgent* agent, ZTSturnMessage* request, ZTString dstIp, zt_u16 dstPort) override;

  void onAllocated(ZTSturnAgent* agent, ZTString localIp, zt_u16 localPort, ZTString mappedIp, zt_u16 mappedPort,
                   ZTString relayedIp, zt_u16 relayedPort, unsigned char* token) override;
  void onAllocateError(ZTSturnAgent* agent, zt_u16 code, ZTString reason) override;
  void onAllocateTimeout(ZTSturnAgent* agent) override;
  void onPermissionCreateError(ZTSturnAgent* agent, zt_u16 code, ZTString reason, ZTString peerIp,
                               zt_u16 peerPort) override;
  void onPermissionCreateTimeout(ZTSturnAgent* agent, ZTString peerIp, zt_u16 peerPort) override;
  void onChannelCreateError(ZTSturnAgent* agent, zt_u16 code, ZTString reason, ZTString peerIp,
                            zt_u16 peerPort) override;
  void onChannelCreateTimeout(ZTSturnAgent* agent, ZTString peerIp, zt_u16 peerPort) override;
  void onRefreshError(ZTSturnAgent* agent, zt_u16 method, zt_u16 code, ZTString reason, ZTString ip,
                      zt_u16 port) override;
  void onRefreshTimeout(ZTSturnAgent* agent, zt_u16 method, ZTString ip, zt_u16 port) override;

 protected:
  zt_candidate_type maxCategory() const override { return 5; }
  zt_sturn_impl_type agentType() const override { return ZT_STURN_IMPL_TURN; }
  bool checkServer() override;
  const char* name() const override { return "RelayPort"; }

 private:
  void allocationFailed(zt_gather_code code);
  void permissionFailed();

  zt_u8 m_use_dont_fragment;
  zt_u8 m_use_even_port;
};

#endif
