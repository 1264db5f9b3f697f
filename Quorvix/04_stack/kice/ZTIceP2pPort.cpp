#include "ZTIceP2pPort.h"

#include "ZTIceConnection.h"
#include "ZTLogger.h"
#include "ZTTimer.h"

ZTIceP2pPort::ZTIceP2pPort() : m_srflx_refresh_timer(nullptr) {}

ZTIceP2pPort::~ZTIceP2pPort() {}

bool ZTIceP2pPort::gather() {
  if (!isCreated()) {
    ZT_LOGW("( KICE)gather on a port not created");
    return false;
  }
  if (!m_transceiver->addStunMessageListener(m_agent, m_driver, ZT_STUN_LISTENER_STUN) ||
      !m_transceiver->addStunRawDataListener(m_agent, ZT_STUN_LISTENER_STUN)) {
    ZT_LOGW("( KICE)listeners not added");
    return false;
  }
  if (!startTransceiver()) {
    ZT_LOGW("( KICE)transceiver on %s not started", m_local_address.getString());
    return false;
  }
  ZTString bound;
  zt_u16 boundPort = 0;
  if (!m_transceiver->getLocalAddressInfo(bound, &boundPort)) {
    ZT_LOGW("( KICE)socket not bound");
    if (m_category & ZT_CAND_HOST)
      m_connection->handleGatherState(this, ZT_CAND_HOST, m_local_address, m_local_address, m_local_port,
                                      ZT_GATHER_HOST_FAIL, ZT_GCODE_NO_LOCAL_ADDRESS);
    return false;
  }
  if (m_category & ZT_CAND_HOST) {
    m_local_address = bound;
    m_local_port = boundPort;
    m_connection->handleGatherState(this, ZT_CAND_HOST, m_local_address, m_local_address, m_local_port,
                                    ZT_GATHER_HOST_READY, ZT_GCODE_NONE);
  }
  if (m_agent->setCredentialInfo(m_server_user, m_server_password, ZT_STUN_CRED_SHORT_TERM) != ZT_STURN_OK ||
      !m_agent->setEntirePeerShortTermCredInfo(m_local_password)) {
    ZT_LOGW("( KICE)agent credentials refused");
    return false;
  }
  m_agent->checkFingerPrintOfRecvMsg(true);
  if (m_agent->start(m_transceiver, this, this, nullptr) != ZT_STURN_OK) {
    ZT_LOGW("( KICE)agent not started");
    return false;
  }
  if (m_category & ZT_CAND_SRFLX) {
    if (m_agent->setServerAddr(m_server_address, m_server_port) != ZT_STURN_OK) {
      ZT_LOGW("( KICE)STUN server %s:%d refused", m_server_address.getString(), m_server_port);
      return false;
    }
    if (m_agent->sendBinding(kCheckTimeoutMs, kCheckRtoMs) != ZT_STURN_OK) {
      ZT_LOGW("( KICE)Binding to %s:%d not sent", m_server_address.getString(), m_server_port);
      m_connection->handleGatherState(this, ZT_CAND_SRFLX, m_local_address, m_local_address, m_local_port,
                                      ZT_GATHER_SRFLX_FAIL, ZT_GCODE_NONE);
    }
  }
  return true;
}

void ZTIceP2pPort::parking() {
  if (m_srflx_refresh_timer) m_srflx_refresh_timer->reset();
  stopTransport(false);
}

void ZTIceP2pPort::destroy() {
  delete m_srflx_refresh_timer;
  m_srflx_refresh_timer = nullptr;
  ZTIcePortBase::destroy();
}

bool ZTIceP2pPort::isBinding(ZTSturnMessage* message, const char* what) {
  if (!message || message->getMethod() != ZT_STUN_METHOD_BINDING) {
    ZT_LOGW("( KICE)%s of method %d dropped", what, message ? message->getMethod() : -1);
    return false;
  }
  return true;
}

void ZTIceP2pPort::gatherFailed(zt_gather_code code) {
  if (m_state.load() == ZT_PORT_CONNECTED) {
    ZT_LOGW("( KICE)STUN server outcome in connected state dropped");
    return;
  }
  if (m_connection)
    m_connection->handleGatherState(this, ZT_CAND_SRFLX, m_local_address, ZTString(), 0, ZT_GATHER_SRFLX_FAIL, code);
}

void ZTIceP2pPort::onReceiveRequest(ZTSturnAgent*, ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) {
  if (!isBinding(request, "request")) return;
  checkRequest(request, srcIp, srcPort);
}

void ZTIceP2pPort::onReceiveSuccessResponse(ZTSturnAgent*, ZTSturnMessage* response, ZTSturnMessage* request,
                                            ZTString srcIp, zt_u16 srcPort) {
  if (!isBinding(request, "success response")) return;
  if (hasIntegrity(request)) {
    checkOutcome(response, request, true, false, srcIp, srcPort);
    return;
  }
  if (m_state.load() == ZT_PORT_CONNECTED) {
    ZT_LOGW("( KICE)STUN server response in connected state dropped");
    return;
  }
  ZTString mapped;
  zt_u16 mappedPort = 0;
  if (!mappedAddress(response, mapped, &mappedPort)) return;
  if (m_connection)
    m_connection->handleGatherState(this, ZT_CAND_SRFLX, m_local_address, mapped, mappedPort, ZT_GATHER_SRFLX_READY,
                                    ZT_GCODE_NONE);
}

void ZTIceP2pPort::onReceiveErrorResponse(ZTSturnAgent*, zt_u16 code, ZTString reason, ZTSturnMessage* response,
                                          ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) {
  if (!isBinding(request, "error response")) return;
  ZT_LOGD("( KICE)error response %u %s", code, reason.getString());
  if (hasIntegrity(request)) {
    checkOutcome(response, request, false, false, srcIp, srcPort);
    return;
  }
  gatherFailed(ZT_GCODE_ERROR_RESPONSE);
}

void ZTIceP2pPort::onTimeoutRequest(ZTSturnAgent*, ZTSturnMessage* request, ZTString dstIp, zt_u16 dstPort) {
  if (!isBinding(request, "time-out")) return;
  if (hasIntegrity(request)) {
    checkOutcome(nullptr, request, false, true, dstIp, dstPort);
    return;
  }
  gatherFailed(ZT_GCODE_TIMEOUT);
}

void ZTIceP2pPort::onTimer(ZTTimer* timer) {
  if (timer != m_srflx_refresh_timer) {
    ZTIcePortBase::onTimer(timer);
    return;
  }
  if (!m_agent) return;
  if (m_agent->sendBinding(kCheckTimeoutMs, kCheckRtoMs) != ZT_STURN_OK) ZT_LOGW("( KICE)refresh Binding not sent");
  if (!m_srflx_refresh_timer->set(15000, this, m_driver)) ZT_LOGW("( KICE)refresh timer not armed");
}
