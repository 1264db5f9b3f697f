#include "ZTIcePortBase.h"

#include <string.h>

#include "ZTCheck.h"
#include "ZTEventDriver.h"
#include "ZTIceChecker.h"
#include "ZTIceConnection.h"
#include "ZTLogger.h"
#include "ZTNetUtil.h"
#include "ZTPlatform.h"

namespace {

zt_u32 ptr32(const void* p) { return static_cast<zt_u32>(reinterpret_cast<uintptr_t>(p)); }

// Runs a received dummy on the connection's driver thread and wakes the receiving thread that
// waits for it. Stateless: a message still queued after its port went away touches only its
// argument, which the driver holds.
class DummyForwarder : public ZTEventDriverMsgListener {
 public:
  void onSendMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*, void*) override {}
  void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) override {
    if (message != ZT_ICE_MSG_DUMMY || !arg) return;
    ZTHandleDummyData* dummy = static_cast<ZTHandleDummyData*>(arg);
    if (!dummy->m_cancelled.load() && dummy->m_checker)
      dummy->m_checker->onSendMessage(driver, ZT_ICE_MSG_DUMMY, dummy, nullptr);
    dummy->m_done.store(true);
    dummy->m_done_event.set();
  }
};

DummyForwarder g_dummy_forwarder;

zt_u32 sockAddrLength(const sockaddr* a) {
  if (a->sa_family == AF_INET) return sizeof(sockaddr_in);
  if (a->sa_family == AF_INET6) return sizeof(sockaddr_in6);
  return 0;
}

// Same family, address and port.
bool sameSockAddr(const sockaddr* a, const sockaddr* b) {
  if (a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET) {
    const sockaddr_in* x = reinterpret_cast<const sockaddr_in*>(a);
    const sockaddr_in* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_addr.s_addr == y->sin_addr.s_addr && x->sin_port == y->sin_port;
  }
  if (a->sa_family == AF_INET6) {
    const sockaddr_in6* x = reinterpret_cast<const sockaddr_in6*>(a);
    const sockaddr_in6* y = reinterpret_cast<const sockaddr_in6*>(b);
    return memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0 && x->sin6_port == y->sin6_port;
  }
  return false;
}

}  // namespace

ZTIcePortBase::ZTIcePortBase()
    : m_local_port(0),
      m_scope_id(0),
      m_server_port(0),
      m_category(0),
      m_role(-1),
      m_state(ZT_PORT_NONE),
      m_agent(nullptr),
      m_driver(nullptr),
      m_transceiver(nullptr),
      m_connection(nullptr),
      m_checker(nullptr),
      m_request_list(nullptr),
      m_keepalive_interval(0),
      m_keepalive_timeout(0),
      m_send_buffer_size(0),
      m_recv_buffer_size(0),
      m_reliable_socket(nullptr),
      m_dummy_in_flight(nullptr),
      m_closing(false),
      m_selection_timer(nullptr),
      m_selection_port(0),
      m_selection_sent_at(0),
      m_selection_wait(0),
      m_selection_confirmed(false),
      m_strangers(0),
      m_checked_count(0),
      m_early_count(0),
      m_early_used(0),
      m_early_dropped(0) {
  memset(&m_reliable_peer, 0, sizeof m_reliable_peer);
  m_reliable_lock.init(true);
  m_dummy_lock.init(false);
  m_early_lock.init(false);
}

ZTIcePortBase::~ZTIcePortBase() {}

bool ZTIcePortBase::create(zt_connection_role role, ZTString localAddress, zt_u16, zt_u32 scopeId,
                           zt_candidate_type category, ZTString serverAddress, zt_u16 serverPort, ZTString serverUser,
                           ZTString serverPassword, ZTEventDriver* driver, ZTIceConnection* connection,
                           ZTIceChecker* checker, ZTString localUfrag, ZTString localPassword,
                           zt_u32 keepaliveInterval, zt_u32 keepaliveTimeout, zt_u32 sendBufferSize,
                           zt_u32 recvBufferSize) {
  if (m_driver) {
    ZT_LOGW("( KICE)%s already created", name());
    return false;
  }
  ZTEventDriver* ed_function = driver;
  ZTIceConnection* ice_connection = connection;
  ZTIceChecker* ice_checker = checker;
  if (ZT_IS_BAD_PTR(ed_function) || ZT_IS_BAD_PTR(ice_connection) || ZT_IS_BAD_PTR(ice_checker)) return false;
  if (role != ZT_ROLE_CONTROLLING && role != ZT_ROLE_CONTROLLED) {
    ZT_LOGW("( KICE)invalid role %d", role);
    return false;
  }
  if (category < 0 || category > maxCategory()) {
    ZT_LOGW("( KICE)invalid gathering category %d", category);
    return false;
  }
  if (localAddress.getLength() == 0) {
    ZT_LOGW("( KICE)local address is empty");
    return false;
  }
  m_local_address = localAddress;
  m_scope_id = scopeId;
  m_server_address = serverAddress;
  m_server_port = serverPort;
  if (!checkServer()) return false;
  m_server_user = serverUser;
  m_server_password = serverPassword;
  m_local_ufrag = localUfrag;
  m_local_password = localPassword;
  if (keepaliveInterval <= DEFAULT_STUN_RTO) {
    ZT_LOGW("( KICE)keepalive_interval(%u) must be greater than DEFAULT_STUN_RTO(%u)", keepaliveInterval,
            DEFAULT_STUN_RTO);
    return false;
  }
  if (keepaliveTimeout <= DEFAULT_STUN_RTO) {
    if (agentType() == ZT_STURN_IMPL_STUN)
      ZT_LOGW("( KICE)keepalive_timeout(%u) must be greater than DEFAULT_STUN_RTO(%u)", keepaliveTimeout,
              DEFAULT_STUN_RTO);
    else
      ZT_LOGW("( KICE)keepalive_timeout(%u) must be greater than %u", keepaliveTimeout, DEFAULT_STUN_RTO);
    return false;
  }
  m_keepalive_interval = keepaliveInterval;
  m_keepalive_timeout = keepaliveTimeout;
  m_send_buffer_size = sendBufferSize;
  m_recv_buffer_size = recvBufferSize;
  m_agent = new ZTSturnAgent(agentType());
  m_transceiver = new ZTStunDatagramTransceiver();
  m_request_list = new ZTLinkedList(16, false);
  m_selection_timer = new ZTTimer();
  if (!m_agent || !m_transceiver || !m_request_list || !m_selection_timer) {
    ZTAllocFail();
    if (m_agent) m_agent->decrease();
    if (m_transceiver) m_transceiver->decrease();
    delete m_request_list;
    delete m_selection_timer;
    m_agent = nullptr;
    m_transceiver = nullptr;
    m_request_list = nullptr;
    m_selection_timer = nullptr;
    return false;
  }
  m_driver = driver;
  m_connection = connection;
  m_checker = checker;
  m_role = role;
  m_category = category;
  ZT_LOGD("( KICE)%s(0x%x) created on %s", name(), ptr32(this), m_local_address.getString());
  return true;
}

void ZTIcePortBase::destroy() {
  cancelDummyHandover();
  if (m_selection_timer) {
    m_selection_timer->reset();
    delete m_selection_timer;
    m_selection_timer = nullptr;
  }
  if (m_transceiver) {
    m_transceiver->stop();
    m_transceiver->removeStunMessageListener(m_agent);
    m_transceiver->removeStunRawDataListener(m_agent);
    m_transceiver->decrease();
    m_transceiver = nullptr;
  }
  if (m_agent) {
    m_agent->stop();
    // Packets the receiving thread queued for the agent before it ended must not reach it
    // once it is gone.
    if (m_driver) m_driver->dropMessagesFor(m_agent);
    m_agent->decrease();
    m_agent = nullptr;
  }
  if (m_request_list) {
    while (!m_request_list->isEmpty()) delete static_cast<ReqeustPairItem*>(m_request_list->removeHead());
    delete m_request_list;
    m_request_list = nullptr;
  }
  clearEarly();
  ZTScopedMutex guard(&m_reliable_lock);
  deleteReliableSocketLocked();
}

bool ZTIcePortBase::setRole(zt_connection_role role) {
  if (role != ZT_ROLE_CONTROLLING && role != ZT_ROLE_CONTROLLED) {
    ZT_LOGW("( KICE)invalid role %d", role);
    return false;
  }
  m_role = role;
  return true;
}

bool ZTIcePortBase::setRemotefrag(ZTString ufrag, ZTString password) {
  if (!isCreated() || ufrag.getLength() == 0 || password.getLength() == 0) {
    ZT_LOGW("( KICE)setRemotefrag refused");
    return false;
  }
  m_remote_ufrag = ufrag;
  m_remote_password = password;
  return true;
}

bool ZTIcePortBase::setState(zt_port_state state) {
  if (!isCreated() || state < ZT_PORT_GATHERING || state > ZT_PORT_CONNECTED) {
    ZT_LOGW("( KICE)invalid state %d", state);
    return false;
  }
  m_state.store(state);
  ZT_LOGD("( KICE)%s(0x%x) state %d", name(), ptr32(this), state);
  if (state == ZT_PORT_CONNECTED) {
    ZTScopedMutex guard(&m_reliable_lock);
    if (m_reliable_socket && !startReliableTransmission()) return false;
  }
  return true;
}

bool ZTIcePortBase::mappedAddress(ZTSturnMessage* response, ZTString& address, zt_u16* port) {
  ZTSturnAttribute* attribute = nullptr;
  if (!response || !response->getAttribute(ZT_STUN_ATTR_XOR_MAPPED_ADDRESS, &attribute, 0) ||
      !attribute->getAddress(address, port, nullptr)) {
    ZT_LOGW("( KICE)response without XOR-MAPPED-ADDRESS");
    return false;
  }
  return true;
}

bool ZTIcePortBase::hasIntegrity(ZTSturnMessage* message) {
  return message && message->getAttributeCount(ZT_STUN_ATTR_MESSAGE_INTEGRITY) > 0;
}

bool ZTIcePortBase::sendCheck(ZTCandidatePair* pair, bool useCandidate) {
  if (!isCreated() || !pair || !pair->m_remote_candidate) {
    ZT_LOGW("( KICE)sendCheck refused");
    return false;
  }
  ZTString username = m_remote_ufrag;
  username += ":";
  username += m_local_ufrag;
  ZTRefPtr<ZTSturnMessage> request;
  zt_sturn_agent_return rc = m_agent->sendICECheck(
      request, pair->m_remote_candidate->m_address, pair->m_remote_candidate->m_port_number, 0,
      m_role == ZT_ROLE_CONTROLLING, useCandidate, username, m_remote_password, ZT_STUN_CRED_SHORT_TERM,
      kCheckTimeoutMs, kCheckRtoMs, false);
  if (rc < 0) {
    ZT_LOGW("( KICE)check to %s:%d not sent (%d)", pair->m_remote_candidate->m_address.getString(),
            pair->m_remote_candidate->m_port_number, rc);
    return false;
  }
  ReqeustPairItem* item = new ReqeustPairItem();
  if (!item) {
    ZTAllocFail();
    return false;
  }
  item->m_request = request.get();
  item->m_pair = pair;
  if (!m_request_list->addTail(item)) {
    ZTAllocFail();
    delete item;
    return false;
  }
  return true;
}

ZTCandidatePair* ZTIcePortBase::findResponsePair(ZTSturnMessage* request) {
  if (!isCreated() || !m_request_list) return nullptr;
  zt_pos pos = m_request_list->getHeadPos();
  while (pos) {
    ReqeustPairItem* item = static_cast<ReqeustPairItem*>(m_request_list->getNext(pos));
    if (item && item->m_request == request) return item->m_pair;
  }
  ZT_LOGW("( KICE)no pair for the response");
  return nullptr;
}

bool ZTIcePortBase::sendResponse(ZTIcePort* port, ZTSturnMessage* request, bool error) {
  if (!isCreated() || port != this || !request) {
    ZT_LOGW("( KICE)sendResponse refused");
    return false;
  }
  ZTRefPtr<ZTSturnMessage> response;
  bool built = error ? ZTSturnAgent::createErrorResponse(request, 600, "ALREADY_FAIL", response)
                     : ZTSturnAgent::createSuccessResponse(request, response);
  if (!built) {
    ZT_LOGW("( KICE)response not built");
    return false;
  }
  if (!m_agent->sendResponse(response.get(), true)) {
    ZT_LOGW("( KICE)response not sent");
    return false;
  }
  return true;
}

void ZTIcePortBase::setReliablePeer(const ZTString& address, zt_u16 port) {
  sockaddr_in a4;
  sockaddr_in6 a6;
  memset(&a4, 0, sizeof a4);
  memset(&a6, 0, sizeof a6);
  zt_s32 family = ZTNetUtil::getSingleton().stringAndUshortToSockAddr(address, port, a4, a6);
  m_reliable_peer.af = family == AF_INET || family == AF_INET6 ? family : -1;
  if (family == AF_INET) m_reliable_peer.addr4 = a4;
  if (family == AF_INET6) m_reliable_peer.addr6 = a6;
}

bool ZTIcePortBase::sendDummy(ZTCandidatePair* pair) {
  if (!isCreated() || !pair || m_role == ZT_ROLE_CONTROLLED || !pair->m_local_candidate ||
      !pair->m_remote_candidate || m_local_ufrag.getLength() == 0) {
    ZT_LOGW("( KICE)sendDummy refused");
    return false;
  }
  const ZTCandidate* remote = pair->m_remote_candidate;
  if (!sendRemoteUfrag(remote->m_address, remote->m_port_number)) return false;
  // The receiving thread reads the selected peer once the port is connected.
  if (m_state.load() != ZT_PORT_CONNECTED) setReliablePeer(remote->m_address, remote->m_port_number);
  // One datagram can be lost: it goes again until the peer's traffic confirms it.
  m_selection_address = remote->m_address;
  m_selection_port = remote->m_port_number;
  m_selection_sent_at = ZT_time_gettick();
  m_selection_wait = kSelectionRetryMs;
  m_selection_confirmed.store(false);
  m_selection_timer->reset();
  if (!m_selection_timer->set(m_selection_wait, this, m_driver)) ZT_LOGW("( KICE)selection timer not armed");
  return true;
}

bool ZTIcePortBase::sendRemoteUfrag(const ZTString& address, zt_u16 port) {
  zt_sturn_agent_return rc = m_agent->sendData(reinterpret_cast<const unsigned char*>(m_remote_ufrag.getString()),
                                               m_remote_ufrag.getLength(), address, port);
  if (rc < 0) {
    ZT_LOGW("( KICE)dummy to %s:%d not sent (%d)", address.getString(), port, rc);
    return false;
  }
  return true;
}

void ZTIcePortBase::onTimer(ZTTimer* timer) {
  if (timer != m_selection_timer || m_selection_confirmed.load()) return;
  // Only the connected port of the selected pair keeps at it.
  if (m_state.load() != ZT_PORT_CONNECTED) return;
  if (ZT_time_gettick() - m_selection_sent_at >= kSelectionWindowMs) {
    ZT_LOGW("( KICE)selection to %s:%d not confirmed by the peer", m_selection_address.getString(), m_selection_port);
    return;
  }
  ZT_LOGI("( KICE)selection sent again to %s:%d", m_selection_address.getString(), m_selection_port);
  sendRemoteUfrag(m_selection_address, m_selection_port);
  m_selection_wait = m_selection_wait * 2 > kSelectionRetryCapMs ? kSelectionRetryCapMs : m_selection_wait * 2;
  if (!m_selection_timer->set(m_selection_wait, this, m_driver)) ZT_LOGW("( KICE)selection timer not armed");
}

bool ZTIcePortBase::sendData(ZTString address, zt_u16 port, const unsigned char* data, zt_u32 length) {
  if (!isCreated()) {
    ZT_LOGW("( KICE)sendData on a port not created");
    return false;
  }
  {
    ZTScopedMutex guard(&m_reliable_lock);
    if (m_reliable_socket) {
      zt_s32 rc = m_reliable_socket->send(data, length);
      if (rc >= 0) return true;
      if (rc == -8)
        ZT_LOGD("( KICE)reliable send would block");
      else
        ZT_LOGW("( KICE)reliable send fail (%d)", rc);
      return false;
    }
  }
  zt_sturn_agent_return rc = m_agent->sendData(data, length, address, port);
  if (rc < 0) {
    if (agentType() == ZT_STURN_IMPL_TURN)
      ZT_LOGW("( KICE)relayed data to %s:%d not sent (%d)", address.getString(), port, rc);
    else
      ZT_LOGW("( KICE)data to %s:%d not sent (%d)", address.getString(), port, rc);
    return false;
  }
  return true;
}

bool ZTIcePortBase::sendKeepAlive(ZTString address, zt_u16 port, bool fixedInterval) {
  if (agentType() == ZT_STURN_IMPL_TURN) ZT_LOGD("( KICE)keep-alive to %s:%d", address.getString(), port);
  if (!isCreated() || m_state.load() != ZT_PORT_CONNECTED) {
    ZT_LOGW("( KICE)keep-alive refused (state %d)", m_state.load());
    return false;
  }
  ZTString username = m_remote_ufrag;
  username += ":";
  username += m_local_ufrag;
  ZTRefPtr<ZTSturnMessage> request;
  zt_sturn_agent_return rc =
      m_agent->sendICECheck(request, address, port, 0, m_role == ZT_ROLE_CONTROLLING, false, username,
                            m_remote_password, ZT_STUN_CRED_SHORT_TERM, m_keepalive_timeout, kCheckRtoMs, fixedInterval);
  if (rc < 0) {
    ZT_LOGW("( KICE)keep-alive to %s:%d not sent (%d)", address.getString(), port, rc);
    return false;
  }
  return true;
}

void ZTIcePortBase::getLocalAddress(ZTString& address, zt_u16* port) {
  address = m_local_address;
  if (port) *port = m_local_port;
}

bool ZTIcePortBase::setSendBufferSize(zt_u32 size) {
  if (!m_transceiver) {
    ZT_LOGW("( KICE)no transceiver");
    return false;
  }
  return m_transceiver->setSocketSendBufferSize(size);
}

bool ZTIcePortBase::setRecvBufferSize(zt_u32 size) {
  if (!m_transceiver) {
    ZT_LOGW("( KICE)no transceiver");
    return false;
  }
  return m_transceiver->setSocketRecvBufferSize(size);
}

zt_u32 ZTIcePortBase::getSendBufferSize() {
  if (!m_transceiver) {
    ZT_LOGW("( KICE)no transceiver");
    return 0;
  }
  return m_transceiver->getSocketSendBufferSize();
}

zt_u32 ZTIcePortBase::getRecvBufferSize() {
  if (!m_transceiver) {
    ZT_LOGW("( KICE)no transceiver");
    return 0;
  }
  return m_transceiver->getSocketRecvBufferSize();
}

void ZTIcePortBase::checkOutcome(ZTSturnMessage* response, ZTSturnMessage* request, bool success, bool timeout,
                                 ZTString srcIp, zt_u16 srcPort) {
  if (m_state.load() == ZT_PORT_CONNECTED) {
    if (success) {
      ZT_LOGD("( KICE)keep-alive succeeded");
    } else if (m_connection) {
      ZT_LOGW("( KICE)keep-alive %s", timeout ? "timed out" : "got an error response");
      m_connection->handleKeepaliveError(timeout ? ZT_CONN_ERR_KEEPALIVE_TIMEOUT : ZT_CONN_ERR_KEEPALIVE_ERROR);
    }
    return;
  }
  ZTCandidatePair* pair = findResponsePair(request);
  if (!pair) return;
  if (!success) {
    if (m_checker) m_checker->handleCheckingResponse(pair, ZTString(), 0, ZTString(), 0, false);
    return;
  }
  ZTString mapped;
  zt_u16 mappedPort = 0;
  if (!mappedAddress(response, mapped, &mappedPort)) return;
  if (m_checker) m_checker->handleCheckingResponse(pair, mapped, mappedPort, srcIp, srcPort, true);
}

void ZTIcePortBase::checkRequest(ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort) {
  if (!hasIntegrity(request)) {
    ZT_LOGW("( KICE)request from %s:%d without MESSAGE-INTEGRITY dropped", srcIp.getString(), srcPort);
    return;
  }
  if (m_state.load() == ZT_PORT_CONNECTED) {
    if (!sendResponse(this, request, false)) ZT_LOGW("( KICE)keep-alive response fail");
    return;
  }
  // The agent has checked its MESSAGE-INTEGRITY: the source knows our password.
  if (m_role == ZT_ROLE_CONTROLLED) rememberCheckedPeer(srcIp, srcPort);
  if (m_checker) m_checker->handleCheckingReqeust(this, request, srcIp, srcPort);
}

void ZTIcePortBase::handoverDummy(ZTHandleDummyData* dummy) {
  if (!dummy->m_done_event.init()) {
    ZT_LOGW("( KICE)dummy event fail");
    return;
  }
  dummy->m_checker = m_checker;
  {
    ZTScopedMutex guard(&m_dummy_lock);
    if (m_closing) return;
    m_dummy_in_flight = dummy;
  }
  if (!m_driver->postMessage(&g_dummy_forwarder, ZT_ICE_MSG_DUMMY, dummy)) {
    ZT_LOGW("( KICE)dummy not handed to the checker");
  } else {
    while (!dummy->m_done.load() && !dummy->m_cancelled.load() && m_driver->getThreadId() >= 0)
      dummy->m_done_event.wait(100);
  }
  ZTScopedMutex guard(&m_dummy_lock);
  m_dummy_in_flight = nullptr;
}

void ZTIcePortBase::cancelDummyHandover() {
  ZTScopedMutex guard(&m_dummy_lock);
  m_closing = true;
  if (m_dummy_in_flight) {
    m_dummy_in_flight->m_cancelled.store(true);
    m_dummy_in_flight->m_done_event.set();
  }
}

bool ZTIcePortBase::fromSelectedPeer(const sockaddr* source) const {
  if (m_reliable_peer.af == AF_INET) return sameSockAddr(source, reinterpret_cast<const sockaddr*>(&m_reliable_peer.addr4));
  if (m_reliable_peer.af == AF_INET6)
    return sameSockAddr(source, reinterpret_cast<const sockaddr*>(&m_reliable_peer.addr6));
  return false;
}

bool ZTIcePortBase::isLocalUfrag(const unsigned char* data, zt_u32 length) const {
  return length == m_local_ufrag.getLength() && memcmp(data, m_local_ufrag.getString(), length) == 0;
}

void ZTIcePortBase::dropStranger(const sockaddr* source) {
  const zt_u32 n = ++m_strangers;
  // A flood gets a line now and then, not one per datagram.
  if (n != 1 && n % 1000 != 0) return;
  ZTString address;
  zt_u16 port = 0;
  ZTNetUtil::getSingleton().sockAddrToStringAndUshort(source, address, &port);
  ZT_LOGW("( KICE)datagram from %s:%d, not the selected peer, dropped (%u so far)", address.getString(), port, n);
}

void ZTIcePortBase::onReceiveData(ZTSturnAgent*, const unsigned char* data, zt_u32 length, zt_s32 family,
                                  sockaddr* source) {
  if (!data || !source) return;
  if (m_state.load() == ZT_PORT_CONNECTED) {
    // Only the selected pair's remote address (for a relayed pair the peer's address the
    // server relays from) may reach the application.
    if (!fromSelectedPeer(source)) {
      dropStranger(source);
      return;
    }
    m_selection_confirmed.store(true);
    if (isLocalUfrag(data, length)) {
      // Selection traffic, never data: the controlled side answers a repeated selection (its
      // first answer may have been lost), the controlling side has its answer.
      if (m_role == ZT_ROLE_CONTROLLED) {
        ZTString address;
        zt_u16 port = 0;
        if (ZTNetUtil::getSingleton().sockAddrToStringAndUshort(source, address, &port)) sendRemoteUfrag(address, port);
      }
      return;
    }
    deliverData(data, length, family, source);
    return;
  }
  if (m_role != ZT_ROLE_CONTROLLED) return;
  if (!isLocalUfrag(data, length)) {
    if (!keepEarly(data, length, source)) ZT_LOGW("( KICE)datagram of %u bytes before connection dropped", length);
    return;
  }
  ZTString address;
  zt_u16 port = 0;
  if (!ZTNetUtil::getSingleton().sockAddrToStringAndUshort(source, address, &port)) {
    ZT_LOGW("( KICE)dummy source not converted");
    return;
  }
  setReliablePeer(address, port);
  ZTHandleDummyData* dummy =
      new ZTHandleDummyData(this, address, port, ZTString(reinterpret_cast<const char*>(data), length));
  if (!dummy) {
    ZTAllocFail();
    return;
  }
  handoverDummy(dummy);
  dummy->decrease();
  // Accepted: the answer tells the controlling side that its selection arrived.
  if (m_state.load() == ZT_PORT_CONNECTED) {
    sendRemoteUfrag(address, port);
    deliverEarly();
  }
}

void ZTIcePortBase::deliverData(const unsigned char* data, zt_u32 length, zt_s32 family, sockaddr* source) {
  {
    ZTScopedMutex guard(&m_reliable_lock);
    if (m_reliable_socket) {
      if (family != AF_INET && family != AF_INET6) {
        ZT_LOGW("( KICE)reliable datagram of family %d dropped", family);
        return;
      }
      m_reliable_socket->rxData(data, length, source, family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
      return;
    }
  }
  if (m_connection) m_connection->fireReceiveData(data, length, family, source);
}

// ---- what the controlled side keeps before the selection

void ZTIcePortBase::rememberCheckedPeer(const ZTString& address, zt_u16 port) {
  sockaddr_in a4;
  sockaddr_in6 a6;
  memset(&a4, 0, sizeof a4);
  memset(&a6, 0, sizeof a6);
  const zt_s32 family = ZTNetUtil::getSingleton().stringAndUshortToSockAddr(address, port, a4, a6);
  const sockaddr* peer = family == AF_INET    ? reinterpret_cast<const sockaddr*>(&a4)
                         : family == AF_INET6 ? reinterpret_cast<const sockaddr*>(&a6)
                                              : nullptr;
  if (!peer) return;
  ZTScopedMutex guard(&m_early_lock);
  for (zt_u32 i = 0; i < m_checked_count; ++i)
    if (sameSockAddr(reinterpret_cast<const sockaddr*>(&m_checked_peers[i]), peer)) return;
  // The newest replaces the oldest when full: the peer's last checks name its current path.
  if (m_checked_count == kCheckedPeers) {
    memmove(&m_checked_peers[0], &m_checked_peers[1], sizeof m_checked_peers[0] * (kCheckedPeers - 1));
    --m_checked_count;
  }
  memset(&m_checked_peers[m_checked_count], 0, sizeof m_checked_peers[0]);
  memcpy(&m_checked_peers[m_checked_count], peer, sockAddrLength(peer));
  ++m_checked_count;
}

bool ZTIcePortBase::isCheckedPeer(const sockaddr* source) {
  for (zt_u32 i = 0; i < m_checked_count; ++i)
    if (sameSockAddr(reinterpret_cast<const sockaddr*>(&m_checked_peers[i]), source)) return true;
  return false;
}

bool ZTIcePortBase::keepEarly(const unsigned char* data, zt_u32 length, const sockaddr* source) {
  const zt_u32 sourceLength = sockAddrLength(source);
  if (sourceLength == 0 || length == 0) return false;
  ZTScopedMutex guard(&m_early_lock);
  if (!isCheckedPeer(source)) return false;
  if (m_early_count == kEarlyDatagrams || length > kEarlyBytes - m_early_used) {
    const zt_u32 n = ++m_early_dropped;
    if (n == 1 || n % 1000 == 0)
      ZT_LOGW("( KICE)datagram of %u bytes before the selection dropped: %u kept already (%u dropped so far)", length,
              m_early_count, n);
    return true;
  }
  if (!m_early_pool.get() && !m_early_pool.alloc(kEarlyBytes, false)) return false;
  EarlyDatagram& e = m_early[m_early_count++];
  memset(&e.source, 0, sizeof e.source);
  memcpy(&e.source, source, sourceLength);
  e.offset = m_early_used;
  e.length = length;
  memcpy(m_early_pool.get() + m_early_used, data, length);
  m_early_used += length;
  ZT_LOGD("( KICE)datagram of %u bytes before the selection kept", length);
  return true;
}

void ZTIcePortBase::deliverEarly() {
  // Taken out first: the application's callback runs without the lock. Only the receiving
  // thread delivers, and it is here, so nothing newer can pass these.
  EarlyDatagram early[kEarlyDatagrams];
  ZTBuffer pool;
  zt_u32 count = 0;
  {
    ZTScopedMutex guard(&m_early_lock);
    count = m_early_count;
    if (count) {
      memcpy(early, m_early, sizeof early[0] * count);
      m_early_pool.moveTo(&pool);
    }
    m_early_count = 0;
    m_early_used = 0;
    m_checked_count = 0;
    m_early_pool.release();
  }
  zt_u32 delivered = 0;
  for (zt_u32 i = 0; i < count; ++i) {
    sockaddr* source = reinterpret_cast<sockaddr*>(&early[i].source);
    if (!fromSelectedPeer(source)) continue;
    deliverData(pool.get() + early[i].offset, early[i].length, source->sa_family, source);
    ++delivered;
  }
  if (count) ZT_LOGI("( KICE)%u of %u datagrams kept before the selection delivered", delivered, count);
}

void ZTIcePortBase::clearEarly() {
  ZTScopedMutex guard(&m_early_lock);
  m_early_count = 0;
  m_early_used = 0;
  m_checked_count = 0;
  m_early_pool.release();
}

zt_u32 ZTIcePortBase::getEarlyCount() {
  ZTScopedMutex guard(&m_early_lock);
  return m_early_count;
}

// ---- reliable UDP over the port's path

void ZTIcePortBase::deleteReliableSocketLocked() {
  delete m_reliable_socket;
  m_reliable_socket = nullptr;
}

bool ZTIcePortBase::enableReliability(zt_u16 peerMaxSegmentSize, zt_u16 peerMaxOutstandingSegs,
                                      zt_u16 maxSegmentSize, zt_u16 maxOutstandingSegs, zt_u8 retransmissionCount,
                                      zt_u8 cumulativeAckSeqDelta, zt_u16 retransmissionTimeout,
                                      zt_u16 cumulativeAckTimeout) {
  ZTScopedMutex guard(&m_reliable_lock);
  if (m_reliable_socket) {
    ZT_LOGD("( KICE)reliability already enabled");
    return true;
  }
  if (peerMaxSegmentSize == 0 || peerMaxOutstandingSegs == 0) {
    ZT_LOGW("( KICE)invalid peer segment size %u or outstanding segments %u", peerMaxSegmentSize,
            peerMaxOutstandingSegs);
    return false;
  }
  m_reliable_socket = new ZTRelUdpSocket();
  if (!m_reliable_socket) {
    ZTAllocFail();
    return false;
  }
  struct Option {
    zt_rel_udp_socket_option option;
    const char* name;
    zt_u16 value;
    zt_u32 width;
  };
  const Option options[] = {
      {RUSO_MAX_SEGMENT_SIZE, "RUSO_MAX_SEGMENT_SIZE", maxSegmentSize, 2},
      {RUSO_MAX_OUTSTANDING_SEGS, "RUSO_MAX_OUTSTANDING_SEGS", maxOutstandingSegs, 2},
      {RUSO_RETRANSMISSION_COUNT, "RUSO_RETRANSMISSION_COUNT", retransmissionCount, 1},
      {RUSO_CUMULATIVE_ACK_SEQ_DELTA, "RUSO_CUMULATIVE_ACK_SEQ_DELTA", cumulativeAckSeqDelta, 1},
      {RUSO_RETRANSMISSION_TIMEOUT, "RUSO_RETRANSMISSION_TIMEOUT", retransmissionTimeout, 2},
      {RUSO_CUMULATIVE_ACK_TIMEOUT, "RUSO_CUMULATIVE_ACK_TIMEOUT", cumulativeAckTimeout, 2},
  };
  for (const Option& o : options) {
    if (o.value == 0) continue;
    zt_u8 narrow = static_cast<zt_u8>(o.value);
    zt_u16 wide = o.value;
    const void* value = o.width == 1 ? static_cast<const void*>(&narrow) : static_cast<const void*>(&wide);
    zt_ret rc = m_reliable_socket->setSockOpt(o.option, value, o.width);
    if (rc != 0) {
      ZT_LOGW("( KICE)%s refused (%d)", o.name, rc);
      deleteReliableSocketLocked();
      return false;
    }
  }
  m_reliable_peer.max_segment_size = peerMaxSegmentSize;
  m_reliable_peer.max_outstanding_segs = peerMaxOutstandingSegs;
  if ((m_reliable_peer.af == AF_INET || m_reliable_peer.af == AF_INET6) && !startReliableTransmission()) return false;
  ZT_LOGD("( KICE)reliability enabled");
  return true;
}

bool ZTIcePortBase::startReliableTransmission() {
  ZTScopedMutex guard(&m_reliable_lock);
  if (!m_reliable_socket) return false;
  if (m_reliable_peer.af == -1) {
    ZT_LOGW("( KICE)reliable peer address did not convert");
    deleteReliableSocketLocked();
    return false;
  }
  if (!m_reliable_socket->setExtTransmitter(this, m_reliable_peer, nullptr)) {
    ZT_LOGW("( KICE)reliable transmitter refused (family %d)", m_reliable_peer.af);
    deleteReliableSocketLocked();
    return false;
  }
  m_reliable_socket->setListener(this, nullptr);
  return true;
}

bool ZTIcePortBase::disableReliability() {
  ZTScopedMutex guard(&m_reliable_lock);
  if (!m_reliable_socket) {
    ZT_LOGD("( KICE)reliability was not enabled");
    return true;
  }
  m_reliable_socket->close();
  deleteReliableSocketLocked();
  ZT_LOGD("( KICE)reliability disabled");
  return true;
}

zt_s32 ZTIcePortBase::onTxData(ZTRelUdpSocket*, const zt_u8* segment, zt_u32 length, const sockaddr* destination,
                               socklen_t, void*) {
  ZTString address;
  zt_u16 port = 0;
  if (!destination || !m_agent ||
      !ZTNetUtil::getSingleton().sockAddrToStringAndUshort(destination, address, &port)) {
    ZT_LOGW("( KICE)segment destination not converted");
    return -1;
  }
  zt_sturn_agent_return rc = m_agent->sendData(segment, length, address, port);
  if (rc < 0) {
    ZT_LOGW("( KICE)segment to %s:%d not sent (%d)", address.getString(), port, rc);
    return -1;
  }
  return static_cast<zt_s32>(length);
}

void ZTIcePortBase::onRelUdpSocketEvent(ZTRelUdpSocket* socket, int events, void*) {
  if (!socket) return;
  if (events & RUSE_READ) {
    unsigned char buffer[4096];
    for (;;) {
      zt_s32 n = socket->recv(buffer, sizeof buffer, false);
      if (n <= 0) break;
      if (m_state.load() == ZT_PORT_CONNECTED && m_connection) {
        const sockaddr* peer = nullptr;
        socklen_t peerLength = 0;
        socket->getPeerName(&peer, &peerLength);
        zt_s32 family = peer ? peer->sa_family : 0;
        m_connection->fireReceiveData(buffer, static_cast<zt_u32>(n), family, const_cast<sockaddr*>(peer));
      }
    }
  }
  if (events & RUSE_CLOSED) {
    ZT_LOGW("( KICE)reliable socket closed");
    if (m_connection) m_connection->handleConnectionError(ZT_CONN_ERR_RELUDP_CLOSED);
  }
}

void ZTIcePortBase::stopTransport(bool deallocate) {
  cancelDummyHandover();
  if (m_selection_timer) m_selection_timer->reset();
  clearEarly();
  {
    ZTScopedMutex guard(&m_reliable_lock);
    if (m_reliable_socket) m_reliable_socket->close();
  }
  if (deallocate && m_agent && m_agent->getStatus() == ZT_STURN_STATUS_ALLOCATED) m_agent->deAllocate();
  // The receiving thread ends before the listener records it reads are removed.
  if (m_transceiver) {
    m_transceiver->stop();
    m_transceiver->removeStunMessageListener(m_agent);
    m_transceiver->removeStunRawDataListener(m_agent);
  }
  if (m_agent) m_agent->stop();
}

bool ZTIcePortBase::startTransceiver() {
  if (!m_transceiver->setLocalAddress(m_local_address, 0, m_scope_id)) return false;
  if (m_send_buffer_size && !m_transceiver->setSocketSendBufferSize(m_send_buffer_size)) return false;
  if (m_recv_buffer_size && !m_transceiver->setSocketRecvBufferSize(m_recv_buffer_size)) return false;
  return m_transceiver->start();
}
