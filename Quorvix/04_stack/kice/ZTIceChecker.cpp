#include "ZTIceChecker.h"

#include <stdio.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTIceConnection.h"
#include "ZTIcePort.h"
#include "ZTKiceDescFormatter.h"
#include "ZTLogger.h"
#include "ZTNetUtil.h"
#include "ZTTimer.h"

namespace {

const char* typeName(zt_candidate_type type) {
  switch (type) {
    case ZT_CAND_HOST: return "HOST";
    case ZT_CAND_SRFLX: return "SRFLX";
    case ZT_CAND_RELAY: return "RELAY";
    case ZT_CAND_PEER: return "PEER";
    default: return "NONE";
  }
}

const char* stateName(zt_s32 state) {
  switch (state) {
    case ZT_PAIR_WAITING: return "WAITING";
    case ZT_PAIR_IN_PROGRESS: return "IN_PROGRESS";
    case ZT_PAIR_SUCCEEDED: return "SUCCEEDED";
    case ZT_PAIR_FAILED: return "FAILED";
    default: return "NONE";
  }
}

bool isRelayed(const ZTCandidatePair* pair) {
  return (pair->m_local_candidate && pair->m_local_candidate->m_type == ZT_CAND_RELAY) ||
         (pair->m_remote_candidate && pair->m_remote_candidate->m_type == ZT_CAND_RELAY);
}

// RFC 8445 5.1.2.2 recommended type preferences.
zt_u32 typePreference(zt_candidate_type type) {
  switch (type) {
    case ZT_CAND_HOST: return 126;
    case ZT_CAND_PEER: return 110;
    case ZT_CAND_SRFLX: return 100;
    default: return 0;
  }
}

// RFC 8445 5.1.2.1, with the highest local preference and component 1.
zt_u64 candidatePriority(zt_candidate_type type) {
  return (static_cast<zt_u64>(typePreference(type)) << 24) + (65535u << 8) + 255u;
}

bool sameEndpoint(const ZTCandidate* c, const ZTString& address, zt_u16 port) {
  return c && c->m_port_number == port && ZTNetUtil::getSingleton().compareIpAddress(c->m_address, address);
}

void freeList(ZTLinkedList*& list, bool pairs) {
  if (!list) return;
  while (!list->isEmpty()) {
    void* item = list->removeHead();
    if (pairs)
      delete static_cast<ZTCandidatePair*>(item);
    else
      delete static_cast<ZTCandidate*>(item);
  }
  delete list;
  list = nullptr;
}

}  // namespace

ZTIceChecker::ZTIceChecker()
    : m_driver(nullptr),
      m_check_timer(nullptr),
      m_relay_delay(0),
      m_relay_timer(nullptr),
      m_nomination_timer(nullptr),
      m_nomination_waiting(false),
      m_local_candidates(nullptr),
      m_remote_candidates(nullptr),
      m_check_list(nullptr),
      m_connection(nullptr),
      m_formatter(nullptr),
      m_parser(nullptr),
      m_role(-1),
      m_relay_allowed(false),
      m_started(false),
      m_completed(false),
      m_end_candidate(false),
      m_gather_done(false) {}

ZTIceChecker::~ZTIceChecker() { destroy(); }

zt_bool ZTIceChecker::create(ZTIceConnection* connection, ZTEventDriver* driver, ZTString localUfrag,
                             ZTKiceDescFormatter* formatter, ZTKiceDescParser* parser) {
  const struct {
    const char* name;
    const void* value;
  } parts[] = {{"connection", connection}, {"ed", driver}, {"formatter", formatter}, {"parser", parser}};
  for (const auto& p : parts) {
    if (!p.value) {
      ZTBadPtr(p.name, p.value, __FILE__, __LINE__, __func__);
      return false;
    }
  }
  if (m_driver) {
    ZT_LOGW("( KICE)already init");
    return false;
  }
  m_local_candidates = new ZTLinkedList(16, false);
  m_remote_candidates = new ZTLinkedList(16, false);
  m_check_list = new ZTLinkedList(16, false);
  m_check_timer = new ZTTimer();
  m_relay_timer = new ZTTimer();
  m_nomination_timer = new ZTTimer();
  if (!m_local_candidates || !m_remote_candidates || !m_check_list || !m_check_timer || !m_relay_timer ||
      !m_nomination_timer) {
    ZTAllocFail();
    destroy();
    return false;
  }
  m_connection = connection;
  m_driver = driver;
  m_local_ufrag = localUfrag;
  m_formatter = formatter;
  m_parser = parser;
  m_completed = false;
  return true;
}

void ZTIceChecker::destroy() {
  if (m_driver) stopCheck();
  freeList(m_check_list, true);
  freeList(m_local_candidates, false);
  freeList(m_remote_candidates, false);
  delete m_check_timer;
  delete m_relay_timer;
  delete m_nomination_timer;
  m_check_timer = nullptr;
  m_relay_timer = nullptr;
  m_nomination_timer = nullptr;
  m_connection = nullptr;
  m_driver = nullptr;
}

zt_bool ZTIceChecker::setRole(zt_connection_role role) {
  if (role != ZT_ROLE_CONTROLLING && role != ZT_ROLE_CONTROLLED) {
    ZT_LOGW("( KICE)invalid role");
    return false;
  }
  m_role = role;
  return true;
}

zt_bool ZTIceChecker::startCheck(zt_connection_role role, zt_u32 relayDelayMs) {
  if (!m_driver) {
    ZT_LOGW("( KICE)not init");
    return false;
  }
  if (role != ZT_ROLE_CONTROLLING && role != ZT_ROLE_CONTROLLED) {
    ZT_LOGW("( KICE)invalid role");
    return false;
  }
  m_role = role;
  m_relay_delay = relayDelayMs;
  if (!m_check_timer->set(kTickMs, this, nullptr)) {
    ZT_LOGW("( KICE)check timer set fail");
    return false;
  }
  return true;
}

void ZTIceChecker::stopCheck() {
  if (!m_driver) {
    ZT_LOGI("( KICE)not init");
    return;
  }
  m_check_timer->reset();
  m_relay_timer->reset();
  m_nomination_timer->reset();
  m_nomination_waiting = false;
}

bool ZTIceChecker::checkCandidateValues(zt_candidate_type type, zt_transport_type transport,
                                        const ZTString& address, zt_u16 portNumber) {
  if (transport < 0 || transport > 2) {
    ZT_LOGW("( KICE)invalid transport type");
    return false;
  }
  if (type < ZT_CAND_HOST || type > ZT_CAND_PEER) {
    ZT_LOGW("( KICE)invalid candidate type");
    return false;
  }
  if (address.getLength() == 0) {
    ZT_LOGW("( KICE)connection ip is empty");
    return false;
  }
  if (portNumber <= 1024) {
    ZT_LOGW("( KICE)invalid connection port");
    return false;
  }
  return true;
}

ZTCandidate* ZTIceChecker::findCandidate(ZTLinkedList* list, const ZTString& address, zt_u16 portNumber) {
  if (!list) return nullptr;
  zt_pos pos = list->getHeadPos();
  while (pos) {
    ZTCandidate* c = static_cast<ZTCandidate*>(list->getNext(pos));
    if (sameEndpoint(c, address, portNumber)) return c;
  }
  return nullptr;
}

ZTCandidate* ZTIceChecker::findCandidate(ZTLinkedList* list, ZTIcePort* port) {
  if (!list) return nullptr;
  zt_pos pos = list->getHeadPos();
  while (pos) {
    ZTCandidate* c = static_cast<ZTCandidate*>(list->getNext(pos));
    if (c->m_port == port) return c;
  }
  return nullptr;
}

ZTCandidatePair* ZTIceChecker::findPair(ZTIcePort* port, const ZTString& address, zt_u16 portNumber) {
  if (!m_check_list) return nullptr;
  zt_pos pos = m_check_list->getHeadPos();
  while (pos) {
    ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
    if (p->m_local_candidate && p->m_local_candidate->m_port == port &&
        sameEndpoint(p->m_remote_candidate, address, portNumber))
      return p;
  }
  return nullptr;
}

ZTCandidatePair* ZTIceChecker::findPair(const ZTString& localAddress, zt_u16 localPort, const ZTString& remoteAddress,
                                        zt_u16 remotePort) {
  if (!m_check_list) return nullptr;
  zt_pos pos = m_check_list->getHeadPos();
  while (pos) {
    ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
    if (sameEndpoint(p->m_local_candidate, localAddress, localPort) &&
        sameEndpoint(p->m_remote_candidate, remoteAddress, remotePort))
      return p;
  }
  return nullptr;
}

bool ZTIceChecker::checkLocal(ZTIcePort* port, zt_candidate_type type, zt_transport_type transport,
                              const ZTString& address, zt_u16 portNumber, bool* redundant) {
  if (!m_driver) {
    ZT_LOGW("( KICE)not init");
    return false;
  }
  if (findCandidate(m_local_candidates, address, portNumber)) {
    ZT_LOGD("( KICE)find redundant candidate");
    *redundant = true;
    return true;
  }
  if (!port) {
    ZT_LOGW("( KICE)local candidate port is NULL");
    return false;
  }
  return checkCandidateValues(type, transport, address, portNumber);
}

zt_bool ZTIceChecker::addLocalCandidate(ZTIcePort* port, zt_candidate_type type, zt_transport_type transport,
                                        ZTString address, zt_u16 portNumber) {
  bool redundant = false;
  if (!checkLocal(port, type, transport, address, portNumber, &redundant)) return false;
  if (redundant) return true;
  ZTCandidate* c = new ZTCandidate();
  if (!c) {
    ZTAllocFail();
    return false;
  }
  c->m_port = port;
  c->m_transport_type = transport;
  c->m_type = type;
  c->m_address = address;
  c->m_port_number = portNumber;
  if (!m_local_candidates->addTail(c)) {
    ZTAllocFail();
    delete c;
    return false;
  }
  if (type == ZT_CAND_PEER) return true;
  if (!m_formatter->addCandidate(transport, address, portNumber, type / 2)) {
    ZT_LOGW("( KICE)candidate add to formatter fail");
    return false;
  }
  return true;
}

zt_bool ZTIceChecker::updateLocalCandidate(ZTIcePort* port, zt_candidate_type type, zt_transport_type transport,
                                           ZTString address, zt_u16 portNumber) {
  bool redundant = false;
  if (!checkLocal(port, type, transport, address, portNumber, &redundant)) return false;
  if (redundant) return true;
  ZTCandidate* found = nullptr;
  zt_pos pos = m_local_candidates->getHeadPos();
  while (pos && !found) {
    ZTCandidate* c = static_cast<ZTCandidate*>(m_local_candidates->getNext(pos));
    if (c->m_port && c->m_type == type) found = c;
  }
  if (!found) {
    ZT_LOGW("(KICE)not found updated local candidate");
    return false;
  }
  found->m_address = address;
  found->m_port_number = portNumber;
  if (!m_formatter->updataCandidate(transport, address, portNumber, type / 2)) {
    ZT_LOGW("( KICE)candidate update to formatter fail");
    return false;
  }
  return true;
}

zt_bool ZTIceChecker::addRemoteCandidate(zt_candidate_type type, zt_transport_type transport, ZTString address,
                                         zt_u16 portNumber, bool update, bool end) {
  if (!m_driver) {
    ZT_LOGW("( KICE)not init");
    return false;
  }
  if (!checkCandidateValues(type, transport, address, portNumber)) return false;
  ZTCandidate* found = findCandidate(m_remote_candidates, address, portNumber);
  if (found) {
    if (update) {
      found->m_type = type;
    } else {
      ZT_LOGD("( KICE)find redundant candidate");
    }
    return true;
  }
  ZTCandidate* c = new ZTCandidate();
  if (!c) {
    ZTAllocFail();
    return false;
  }
  c->m_transport_type = transport;
  c->m_type = type;
  c->m_address = address;
  c->m_port_number = portNumber;
  if (!m_remote_candidates->addTail(c)) {
    ZT_LOGW("( KICE)add fail");
    delete c;
    return false;
  }
  if (end) m_end_candidate = true;
  return true;
}

void ZTIceChecker::insertPair(ZTCandidatePair* pair) {
  zt_pos pos = isRelayed(pair) ? m_check_list->addTail(pair) : m_check_list->addHead(pair);
  if (!pos) {
    ZTAllocFail();
    delete pair;
  }
}

zt_bool ZTIceChecker::createCandidatePairs() {
  if (!m_driver) {
    ZT_LOGW("( KICE)not init");
    return false;
  }
  if (m_local_candidates->isEmpty()) {
    ZT_LOGW("( KICE)local candidate list is empty");
    return false;
  }
  if (m_remote_candidates->isEmpty()) {
    ZT_LOGW("( KICE)remote candidate list is empty");
    return false;
  }
  ZTNetUtil& net = ZTNetUtil::getSingleton();
  zt_pos lpos = m_local_candidates->getHeadPos();
  while (lpos) {
    ZTCandidate* local = static_cast<ZTCandidate*>(m_local_candidates->getNext(lpos));
    if (!local) {
      ZT_LOGW("( KICE)candidate get fail");
      return false;
    }
    if (local->m_type == ZT_CAND_SRFLX) continue;
    const bool localLinkLocal = net.isLinkLocalAddress(local->m_address, 0);
    if (localLinkLocal) ZT_LOGD("Local IP [%s] is Link-Local", local->m_address.getString());
    zt_pos rpos = m_remote_candidates->getHeadPos();
    while (rpos) {
      ZTCandidate* remote = static_cast<ZTCandidate*>(m_remote_candidates->getNext(rpos));
      if (!remote) {
        ZT_LOGW("( KICE)candidate get fail");
        return false;
      }
      if (net.detectInetVersion(local->m_address) != net.detectInetVersion(remote->m_address)) {
        ZT_LOGD("IP Versions of local(%s) and remote(%s) are different", local->m_address.getString(),
                remote->m_address.getString());
        continue;
      }
      if (findPair(local->m_address, local->m_port_number, remote->m_address, remote->m_port_number)) continue;
      if (localLinkLocal != net.isLinkLocalAddress(remote->m_address, 0)) continue;
      ZTCandidatePair* pair = new ZTCandidatePair();
      if (!pair) {
        ZTAllocFail();
        return false;
      }
      pair->m_local_candidate = local;
      pair->m_remote_candidate = remote;
      pair->m_state = ZT_PAIR_WAITING;
      insertPair(pair);
      if (local->m_type == ZT_CAND_RELAY && local->m_port) {
        if (local->m_port->createPermission(remote->m_address, remote->m_port_number))
          pair->m_permission = 1;
        else
          ZT_LOGW("( KICE)create permission fail");
      }
    }
  }
  return true;
}

void ZTIceChecker::onTimer(ZTTimer* timer) {
  if (timer == m_relay_timer) {
    m_relay_allowed = true;
    return;
  }
  if (timer == m_nomination_timer) {
    m_nomination_waiting = false;
    nominateBest(true);
    return;
  }
  if (timer != m_check_timer) return;
  check();
  if (!m_check_timer->set(kTickMs, this, nullptr)) ZT_LOGW("( KICE)timer set fail");
}

void ZTIceChecker::check() {
  if (!m_started) {
    m_started = true;
    if (m_relay_delay == 0) {
      m_relay_allowed = true;
    } else if (!m_relay_timer->set(m_relay_delay, this, nullptr)) {
      ZT_LOGW("( KICE)relay delay timer set fail");
      return;
    }
  }
  const bool skipRelayed = !m_relay_allowed;
  for (;;) {
    ZTCandidatePair* pair = getNextCheckPair(skipRelayed);
    if (!pair) return;
    sendCheck(pair);
    if (pair->m_state == ZT_PAIR_FAILED) return;
  }
}

ZTCandidatePair* ZTIceChecker::getNextCheckPair(bool skipRelayed) {
  zt_pos pos = m_check_list ? m_check_list->getHeadPos() : nullptr;
  while (pos) {
    ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
    if (p->m_state != ZT_PAIR_WAITING) continue;
    if (skipRelayed && isRelayed(p)) continue;
    return p;
  }
  return nullptr;
}

void ZTIceChecker::sendCheck(ZTCandidatePair* pair) {
  ZTIcePort* port = pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
  if (port && port->sendCheck(pair, m_role == ZT_ROLE_CONTROLLING)) {
    pair->m_state = ZT_PAIR_IN_PROGRESS;
  } else {
    pair->m_state = ZT_PAIR_FAILED;
    ZT_LOGW("( KICE)send check fail");
  }
  printTitled("( KICE)SENDCHECKING PROC AFTER ", '>');
}

bool ZTIceChecker::isAllPairFailed() {
  zt_pos pos = m_check_list ? m_check_list->getHeadPos() : nullptr;
  while (pos) {
    ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
    if (p->m_state == ZT_PAIR_WAITING || p->m_state == ZT_PAIR_IN_PROGRESS || p->m_state == ZT_PAIR_SUCCEEDED)
      return false;
  }
  ZT_LOGD("( KICE)all pair is fail");
  return true;
}

void ZTIceChecker::handleCheckingReqeust(ZTIcePort* port, ZTSturnMessage* request, ZTString address,
                                         zt_u16 portNumber) {
  ZT_LOGD("( KICE)check request on port 0x%x from %s:%d",
          static_cast<zt_u32>(reinterpret_cast<uintptr_t>(port)), address.getString(), portNumber);
  if (m_check_list && !m_check_list->isEmpty() && isAllPairFailed() && port) {
    if (!port->sendResponse(port, request, true)) {
      ZT_LOGW("( KICE)response send fail");
      return;
    }
  }
  if (m_completed) {
    ZT_LOGD("( KICE) check already completed");
    return;
  }
  if (!port) {
    ZT_LOGW("( KICE)port is NULL");
    return;
  }
  if (!request) {
    ZT_LOGW("( KICE)request is NULL");
    return;
  }
  if (!m_driver) {
    ZT_LOGW("( KICE)not init");
    return;
  }
  ZTCandidatePair* pair = findPair(port, address, portNumber);
  if (pair) {
    if (pair->m_request_received) {
      ZT_LOGD("( KICE)already receive reqeust pair");
      return;
    }
    if (!port->sendResponse(port, request, false)) {
      ZT_LOGW("( KICE)response send fail");
      return;
    }
    pair->m_request_received = 1;
    if (pair->m_state == ZT_PAIR_FAILED) pair->m_state = ZT_PAIR_WAITING;
  } else {
    if (!addRemoteCandidate(ZT_CAND_PEER, 0, address, portNumber, false, false)) {
      ZT_LOGW("( KICE)remote peer candidate add fail");
      return;
    }
    ZTCandidate* local = findCandidate(m_local_candidates, port);
    if (!local) {
      ZT_LOGW("( KICE)local candidate find fail");
      return;
    }
    ZTCandidate* remote = findCandidate(m_remote_candidates, address, portNumber);
    if (!remote) {
      ZT_LOGW("( KICE)remote candidate find fail");
      return;
    }
    pair = new ZTCandidatePair();
    if (!pair) {
      ZTAllocFail();
      return;
    }
    pair->m_local_candidate = local;
    pair->m_remote_candidate = remote;
    pair->m_state = ZT_PAIR_WAITING;
    pair->m_request_received = 1;
    zt_pos pos = local->m_type == ZT_CAND_RELAY ? m_check_list->addTail(pair) : m_check_list->addHead(pair);
    if (!pos) {
      ZTAllocFail();
      delete pair;
      return;
    }
    if (!port->sendResponse(port, request, false)) {
      ZT_LOGW("( KICE)response send fail");
      void* removed = nullptr;
      m_check_list->removeAt(pos, removed);
      delete pair;
      return;
    }
  }
  printTitled("( KICE)HANDLE REQUEST PROC AFTER ", '>');
}

void ZTIceChecker::handleCheckingResponse(ZTCandidatePair* pair, ZTString mapped, zt_u16 mappedPort,
                                          ZTString source, zt_u16 sourcePort, bool success) {
  ZT_LOGD("( KICE)check response mapped %s:%d from %s:%d success %d", mapped.getString(), mappedPort,
          source.getString(), sourcePort, success ? 1 : 0);
  if (m_completed) {
    ZT_LOGD("( KICE) check already completed");
    return;
  }
  if (!pair || !m_driver) {
    ZT_LOGW("( KICE)pair is NULL");
    return;
  }
  if (m_role == ZT_ROLE_CONTROLLING) {
    if (!success) {
      pair->m_state = ZT_PAIR_FAILED;
      ZT_LOGD("( KICE)pair state set fail");
    } else {
      pair->m_state = ZT_PAIR_SUCCEEDED;
    }
    // A failure may leave a valid pair held back for it as the best one left.
    nominateBest(false);
  } else if (m_role == ZT_ROLE_CONTROLLED) {
    if (success) {
      ZTCandidatePair* found = findPair(mapped, mappedPort, source, sourcePort);
      if (found) {
        found->m_state = ZT_PAIR_SUCCEEDED;
      } else {
        ZTIcePort* port = pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
        if (!addLocalCandidate(port, ZT_CAND_PEER, 0, mapped, mappedPort)) {
          ZT_LOGW("( KICE)local candidate add fail");
          return;
        }
        ZTCandidate* local = findCandidate(m_local_candidates, mapped, mappedPort);
        if (!local) {
          ZT_LOGW("( KICE)local candidate find fail");
          return;
        }
        ZTCandidate* remote = findCandidate(m_remote_candidates, source, sourcePort);
        if (!remote) {
          ZT_LOGW("( KICE)remote candidate find fail");
          return;
        }
        ZTCandidatePair* added = new ZTCandidatePair();
        if (!added) {
          ZTAllocFail();
          return;
        }
        added->m_local_candidate = local;
        added->m_remote_candidate = remote;
        added->m_state = ZT_PAIR_SUCCEEDED;
        if (!m_check_list->addTail(added)) {
          ZTAllocFail();
          delete added;
          return;
        }
      }
    } else {
      pair->m_state = ZT_PAIR_FAILED;
      if (isAllPairFailed()) {
        m_completed = true;
        m_connection->handleConnectionFailed();
      }
    }
  } else {
    ZT_LOGW("( KICE)invalid role");
    return;
  }
  printTitled("( KICE)HANDLE RESPONSE PROC AFTER ", '>');
}

zt_u64 ZTIceChecker::pairPriority(zt_candidate_type controlling, zt_candidate_type controlled) {
  const zt_u64 g = candidatePriority(controlling), d = candidatePriority(controlled);
  const zt_u64 low = g < d ? g : d, high = g < d ? d : g;
  return (low << 32) + 2 * high + (g > d ? 1 : 0);
}

zt_u64 ZTIceChecker::priorityOf(const ZTCandidatePair* pair) const {
  const zt_candidate_type local = pair->m_local_candidate ? pair->m_local_candidate->m_type : 0;
  const zt_candidate_type remote = pair->m_remote_candidate ? pair->m_remote_candidate->m_type : 0;
  return m_role == ZT_ROLE_CONTROLLED ? pairPriority(remote, local) : pairPriority(local, remote);
}

void ZTIceChecker::nominateBest(bool timedOut) {
  if (m_completed || !m_check_list) return;
  // The valid pair of highest priority, the earlier one in the list among equals.
  ZTCandidatePair* best = nullptr;
  zt_u64 bestPriority = 0;
  zt_pos pos = m_check_list->getHeadPos();
  while (pos) {
    ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
    if (p->m_state != ZT_PAIR_SUCCEEDED) continue;
    const zt_u64 priority = priorityOf(p);
    if (!best || priority > bestPriority) {
      best = p;
      bestPriority = priority;
    }
  }
  if (!best) return;
  if (!timedOut) {
    bool betterPending = false;
    pos = m_check_list->getHeadPos();
    while (pos && !betterPending) {
      ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
      betterPending = (p->m_state == ZT_PAIR_WAITING || p->m_state == ZT_PAIR_IN_PROGRESS) && priorityOf(p) > bestPriority;
    }
    if (betterPending) {
      if (!m_nomination_waiting) {
        m_nomination_waiting = true;
        ZT_LOGI("( KICE)%s-%s pair valid, a better one still checked: nomination held up to %u ms",
                typeName(best->m_local_candidate ? best->m_local_candidate->m_type : 0),
                typeName(best->m_remote_candidate ? best->m_remote_candidate->m_type : 0), kNominationWaitMs);
        if (!m_nomination_timer->set(kNominationWaitMs, this, nullptr)) {
          ZT_LOGW("( KICE)nomination timer set fail");
          m_nomination_waiting = false;
          nominate(best);
        }
      }
      return;
    }
  }
  m_nomination_timer->reset();
  m_nomination_waiting = false;
  nominate(best);
}

void ZTIceChecker::nominate(ZTCandidatePair* pair) {
  ZTIcePort* port = pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
  if (!port) {
    ZT_LOGW("( KICE)port is NULL");
    return;
  }
  if (!port->sendDummy(pair)) {
    ZT_LOGW("( KICE)send dummy fail");
    return;
  }
  pair->m_dummy_sent = 1;
  if (!m_connection->setConnectedPair(pair)) {
    ZT_LOGW("( KICE)set connected pair fail");
    m_connection->handleConnectionFailed();
    return;
  }
  if (!port->setState(ZT_PORT_CONNECTED)) {
    ZT_LOGW("( KICE)port state set fail");
    return;
  }
  m_completed = true;
  m_connection->handleConnectionEstablished();
}

void ZTIceChecker::handleDummyData(ZTIcePort* port, ZTString address, zt_u16 portNumber, ZTString text) {
  ZT_LOGD("( KICE)dummy from %s:%d: %s", address.getString(), portNumber, text.getString());
  if (m_completed || !m_driver) return;
  if (m_role != ZT_ROLE_CONTROLLED) {
    ZT_LOGW("( KICE)role conflict! my Role = %d", m_role);
    m_connection->handleConnectionFailed();
    return;
  }
  ZTCandidatePair* pair = findPair(port, address, portNumber);
  if (!pair) {
    ZT_LOGW("( KICE)not found matching pair");
    m_connection->handleConnectionFailed();
    return;
  }
  pair->m_dummy_received = 1;
  if (text.compare(m_local_ufrag) != 0) {
    ZT_LOGW("( KICE)dummy auth fail %s : %s", m_local_ufrag.getString(), text.getString());
    m_connection->handleConnectionFailed();
    return;
  }
  if (!m_connection->setConnectedPair(pair)) {
    ZT_LOGW("( KICE)(set connected pair fail");
    m_connection->handleConnectionFailed();
    return;
  }
  m_completed = true;
  m_connection->handleConnectionEstablished();
  if (!port->setState(ZT_PORT_CONNECTED)) {
    ZT_LOGW("( KICE)port state set fail");
    return;
  }
  printTitled("( KICE)RECV DUMMY PROC AFTER ", '+');
}

void ZTIceChecker::onSendMessage(ZTEventDriver*, zt_u32 message, ZTEventDriverArg* arg, void*) {
  if (message != ZT_ICE_MSG_DUMMY || !arg) return;
  ZTHandleDummyData* dummy = static_cast<ZTHandleDummyData*>(arg);
  handleDummyData(dummy->m_port, dummy->m_address, dummy->m_source_port, dummy->m_content);
}

void ZTIceChecker::printTitled(const char* title, char rule) {
  char line[160];
  memset(line, rule, 121);
  line[121] = 0;
  ZT_LOGD("%s%.97s", title, line);
  printCheckListState();
  ZT_LOGD("( KICE)%s", line);
}

void ZTIceChecker::printCheckListState() {
  const char* rule = "( KICE)=============================================================================";
  ZT_LOGD("%s", rule);
  ZT_LOGD("( KICE)============================= CHECK LIST ====================================");
  ZT_LOGD("%s", rule);
  zt_pos pos = m_check_list ? m_check_list->getHeadPos() : nullptr;
  while (pos) {
    ZTCandidatePair* p = static_cast<ZTCandidatePair*>(m_check_list->getNext(pos));
    if (!p->m_local_candidate) {
      ZT_LOGD("( KICE)m_local_candidate is NULL");
      return;
    }
    if (!p->m_remote_candidate) {
      ZT_LOGD("( KICE)m_remote_candidate is NULL");
      return;
    }
    char dummy[8];
    snprintf(dummy, sizeof dummy, "%s%s", p->m_dummy_sent ? "SD  " : "    ", p->m_dummy_received ? "RD" : "  ");
    char request[16];
    snprintf(request, sizeof request, "%s%s", p->m_request_received ? "recv REQ " : "         ",
             p->m_permission ? "Perm" : "");
    ZT_LOGD("( KICE) %-4s\t %-12s\t %-15s\t %-10s\t %s:%d\t  <======>   %-10s\t %s:%d\t", dummy, request,
            stateName(p->m_state), typeName(p->m_local_candidate->m_type), p->m_local_candidate->m_address.getString(),
            p->m_local_candidate->m_port_number, typeName(p->m_remote_candidate->m_type),
            p->m_remote_candidate->m_address.getString(), p->m_remote_candidate->m_port_number);
  }
  ZT_LOGD("%s", rule);
}
