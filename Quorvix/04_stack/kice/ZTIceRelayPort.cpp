#include "ZTIceRelayPort.h"

#include "ZTIceConnection.h"
#include "ZTLogger.h"

ZTIceRelayPort::ZTIceRelayPort() : m_use_dont_fragment(0), m_use_even_port(0) {}

ZTIceRelayPort::~ZTIceRelayPort() { destroy(); }

bool ZTIceRelayPort::checkServer() {
  if (m_server_address.getLength() == 0 || m_server_port <= 1024) {
    ZT_LOGW("( KICE)invalid server info %s:%d", m_server_address.getString(), m_server_port);
    return false;
  }
  return true;
}

void ZTIceRelayPort::setUseOptionalAttr(bool dontFragment, bool evenPort) {
  m_use_dont_fragment = dontFragment ? 1 : 0;
  m_use_even_port = evenPort ? 1 : 0;
}

bool ZTIceRelayPort::gather() {
  ZT_LOGD("( KICE)relay gathering starts");
  if (!isCreated()) {
    ZT_LOGW("( KICE)gather on a port not created");
    return false;
  }
  if (!m_transceiver->addStunMessageListener(m_agent, m_driver, ZT_STUN_LISTENER_TURN) ||
      !m_transceiver->addStunRawDataListener(m_agent, ZT_STUN_LISTENER_TURN)) {
    ZT_LOGW("( KICE)listeners not added");
    return false;
  }
  if (!startTransceiver()) {
    ZT_LOGW("( KICE)transceiver on %s not started", m_local_address.getString());
    return false;
  }
  if (!(m_category & ZT_CAND_RELAY)) return true;
  if (m_agent->setServerAddr(m_server_address, m_server_port) != ZT_STURN_OK ||
      m_agent->setCredentialInfo(m_server_user, m_server_password, ZT_STUN_CRED_LONG_TERM) != ZT_STURN_OK ||
      m_agent->setCredentialInfo(m_server_user, m_server_password, ZT_STUN_CRED_SHORT_TERM) != ZT_STURN_OK ||
      !m_agent->setEntirePeerShortTermCredInfo(m_local_password)) {
    ZT_LOGW("( KICE)TURN server or credentials refused");
    return false;
  }
  m_agent->checkFingerPrintOfRecvMsg(true);
  if (m_agent->start(m_transceiver, this, this, this) != ZT_STURN_OK) {
    ZT_LOGW("( KICE)agent not started");
    return false;
  }
  ZTTurnAllocateOptions options;
  options.dontFragment = m_use_dont_fragment;
  options.evenPort = m_use_even_port;
  options.reservationToken = nullptr;
  if (m_agent->allocate(kAllocateTimeoutMs, &options, kAllocateLifetimeS) != ZT_STURN_OK) {
    ZT_LOGW("( KICE)Allocate not sent");
    m_connection->handleGatherState(this, ZT_CAND_RELAY, m_local_address, m_local_address, m_local_port,
                                    ZT_GATHER_RELAY_FAIL, ZT_GCODE_NONE);
  }
  return true;
}

void ZTIceRelayPort::parking() { stopTransport(true); }

bool ZTIceRelayPort::createPermission(ZTString peerAddress, zt_u16 peerPort) {
  if (!isCreated()) {
    ZT_LOGW("( KICE)createPermission on a port not created");
    return false;
  }
  zt_sturn_agent_return rc = m_agent->createPermission(kCheckTimeoutMs, peerAddress, peerPort);
  // A permission covers every port of its address (RFC 8656 9): a second candidate on an
  // address that has one, or is being given one, needs nothing more.
  if (rc == ZT_STURN_ALREADY) return true;
  if (rc < 0) {
    ZT_LOGW("( KICE)permission for %s:%d not asked (%d)", peerAddress.getString(), peerPort, rc);
    permissionFailed();
    return false;
  }
  return true;
}

void ZTIceRelayPort::createChannel(ZTString peerAddress, zt_u16 peerPort) {
  if (!isCreated()) {
    ZT_LOGW("( KICE)createChannel on a port not created");
    return;
  }
  zt_sturn_agent_return rc = m_agent->createChannel(kCheckTimeoutMs, peerAddress, peerPort);
  if (rc < 0) ZT_LOGW("( KICE)channel for %s:%d not asked (%d)", peerAddress.getString(), peerPort, rc);
}

void ZTIceRelayPort::onReceiveRequest(ZTSturnAgent*, ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) {
  checkRequest(request, srcIp, srcPort);
}

void ZTIceRelayPort::onReceiveSuccessResponse(ZTSturnAgent*, ZTSturnMessage* response, ZTSturnMessage* request,
                                              ZTString srcIp, zt_u16 srcPort) {
  if (!request || request->getMethod() != ZT_STUN_METHOD_BINDING) {
    ZT_LOGD("( KICE)success response of method %d ignored", request ? request->getMethod() : -1);
    return;
  }
  if (!hasIntegrity(request)) {
    if (m_state.load() != ZT_PORT_CONNECTED)
      ZT_LOGD("( KICE)recv allocate's success response. this message ignored");
    else
      ZT_LOGW("( KICE)Binding response without integrity in connected state dropped");
    return;
  }
  checkOutcome(response, request, true, false, srcIp, srcPort);
}

void ZTIceRelayPort::onReceiveErrorResponse(ZTSturnAgent*, zt_u16 code, ZTString reason, ZTSturnMessage* response,
                                            ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) {
  if (!request || request->getMethod() != ZT_STUN_METHOD_BINDING) {
    ZT_LOGD("( KICE)error response %u %s of method %d ignored", code, reason.getString(),
            request ? request->getMethod() : -1);
    return;
  }
  if (!hasIntegrity(request)) {
    if (m_state.load() != ZT_PORT_CONNECTED)
      ZT_LOGD("( KICE)recv allocate's error response. this message ignored");
    else
      ZT_LOGW("( KICE)Binding error response without integrity in connected state dropped");
    return;
  }
  checkOutcome(response, request, false, false, srcIp, srcPort);
}

void ZTIceRelayPort::onTimeoutRequest(ZTSturnAgent*, ZTSturnMessage* request, ZTString dstIp, zt_u16 dstPort) {
  if (!hasIntegrity(request)) {
    ZT_LOGD("( KICE)request of method %d timed out", request ? request->getMethod() : -1);
    return;
  }
  checkOutcome(nullptr, request, false, true, dstIp, dstPort);
}

void ZTIceRelayPort::allocationFailed(zt_gather_code code) {
  if (m_connection)
    m_connection->handleGatherState(this, ZT_CAND_RELAY, m_local_address, ZTString(), 0, ZT_GATHER_RELAY_FAIL, code);
}

void ZTIceRelayPort::permissionFailed() {
  if (m_connection) m_connection->handleCreatePermissionFail();
}

void ZTIceRelayPort::onAllocated(ZTSturnAgent*, ZTString, zt_u16, ZTString mappedIp, zt_u16 mappedPort,
                                 ZTString relayedIp, zt_u16 relayedPort, unsigned char*) {
  ZT_LOGD("( KICE)allocated %s:%d (mapped %s:%d)", relayedIp.getString(), relayedPort, mappedIp.getString(),
          mappedPort);
  if (m_connection)
    m_connection->handleGatherState(this, ZT_CAND_RELAY, m_local_address, relayedIp, relayedPort,
                                    ZT_GATHER_RELAY_READY, ZT_GCODE_NONE);
}

void ZTIceRelayPort::onAllocateError(ZTSturnAgent*, zt_u16 code, ZTString reason) {
  ZT_LOGW("( KICE)Allocate refused %u %s", code, reason.getString());
  allocationFailed(code == 401 ? ZT_GCODE_ALLOC_401 : ZT_GCODE_ALLOC_REFUSED);
}

void ZTIceRelayPort::onAllocateTimeout(ZTSturnAgent*) {
  ZT_LOGW("( KICE)Allocate timed out");
  allocationFailed(ZT_GCODE_ALLOC_TIMEOUT);
}

void ZTIceRelayPort::onPermissionCreateError(ZTSturnAgent*, zt_u16 code, ZTString reason, ZTString peerIp,
                                             zt_u16 peerPort) {
  ZT_LOGW("( KICE)permission for %s:%d refused %u %s", peerIp.getString(), peerPort, code, reason.getString());
  permissionFailed();
}

void ZTIceRelayPort::onPermissionCreateTimeout(ZTSturnAgent*, ZTString peerIp, zt_u16 peerPort) {
  ZT_LOGW("( KICE)permission for %s:%d timed out", peerIp.getString(), peerPort);
  permissionFailed();
}

void ZTIceRelayPort::onChannelCreateError(ZTSturnAgent*, zt_u16 code, ZTString reason, ZTString peerIp,
                                          zt_u16 peerPort) {
  ZT_LOGW("( KICE)channel for %s:%d refused %u %s", peerIp.getString(), peerPort, code, reason.getString());
}

void ZTIceRelayPort::onChannelCreateTimeout(ZTSturnAgent*, ZTString peerIp, zt_u16 peerPort) {
  ZT_LOGW("( KICE)channel for %s:%d timed out", peerIp.getString(), peerPort);
}

void ZTIceRelayPort::onRefreshError(ZTSturnAgent*, zt_u16 method, zt_u16 code, ZTString reason, ZTString ip,
                                    zt_u16 port) {
  ZT_LOGW("( KICE)refresh of method %u for %s:%d refused %u %s", method, ip.getString(), port, code,
          reason.getString());
  if (m_connection) m_connection->handleAllocationRefreshFail();
}

void ZTIceRelayPort::onRefreshTimeout(ZTSturnAgent*, zt_u16 method, ZTString ip, zt_u16 port) {
  ZT_LOGW("( KICE)refresh of method %u for %s:%d timed out", method, ip.getString(), port);
  if (m_connection) m_connection->handleAllocationRefreshFail();
}
