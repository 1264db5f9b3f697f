#include "RetransmissionQueue.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VNew.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipID.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipMethod.h"
#include "QH_Time.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "SipLog.h"
#include "SipStackManager.h"
#include "SipTransportListeners.h"
#include "SipUtil.h"

namespace {

uint64_t Now() { return static_cast<uint64_t>(QH_TmGetMilisec()); }

IVTimerManager* Timers() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }

VRefPtr<ISipID> IdOf(ISipPacket* packet) {
  VRefPtr<ISipID> id;
  if (packet) packet->get_SipID(&id);
  return id;
}

// The status of a response packet; 0 for a request.
int ResponseStatus(ISipPacket* packet) {
  VRefPtr<ISipMessage> message;
  VRefPtr<IKorvaneResponse> response;
  if (!packet->get_SipMessage(&message) || message.IsNull() ||
      !message->get_Response(&response) || response.IsNull()) {
    return 0;
  }
  return response->get_StatusCode();
}

bool IsProvisionalResponse(ISipPacket* packet) {
  int status = ResponseStatus(packet);
  return status != 0 && status < 200;
}

// A PRACK acknowledges the one reliable provisional response its RAck names (RFC 3262 3).
bool AcknowledgedBy(ISipPacket* packet, const VString& rack) {
  VRefPtr<ISipMessage> message;
  VRefPtr<IKorvaneResponse> response;
  if (!packet->get_SipMessage(&message) || message.IsNull() || !message->get_Response(&response) ||
      response.IsNull()) {
    return false;
  }
  uint32_t rseq = 0;
  ISipMethod* answered = response->get_SipMethod();
  return SipUtil::ReadRSeq(message->GetHeader(ISipHeader::RSEQ), &rseq) && answered &&
         answered->c_str() &&
         SipUtil::Acknowledges(rack, rseq, response->get_CSeqNumber(), VString(answered->c_str()));
}

}  // namespace

RetransmissionQueue::RetransmissionQueue()
    : _layer(static_cast<TransportLayer>(0)),
      _listenerId(0),
      _nextSeq(0),
      _passCount(0),
      _inPass(false),
      _resource("RetransmissionQueue") {}

RetransmissionQueue::~RetransmissionQueue() {
  while (_list.Head()) RemoveNode(_list.Head());
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
}

int RetransmissionQueue::PreCreate() {
  if (!IBaseApi::GetBaseFactory()->CreateTimer(&_timer) || _timer.IsNull()) {
    SIP_LOG(ERR, "CreateTimer Fail");
    return 0;
  }
  return 1;
}

void RetransmissionQueue::SetRetransmitListener(IRetransmissionListener* listener) {
  _listenerId = ListenerId(listener);
}

IRetransmissionListener* RetransmissionQueue::GetListener() {
  return FindListener<IRetransmissionListener>(_listenerId);
}

void RetransmissionQueue::FireRetransmit(ISipPacket* packet) {
  IRetransmissionListener* listener = GetListener();
  if (listener) listener->OnRetransmit(packet);
}

void RetransmissionQueue::FireTimeout(ISipID* sipId, ISipMessage* message, bool isRequest) {
  SIP_LOG(VERBOSE, "FireTimeout() called.");
  IRetransmissionListener* listener = GetListener();
  if (listener) listener->OnTimeout(sipId, message, isRequest);
}

void RetransmissionQueue::FireSendError(ISipID* sipId, ISipMessage* message, bool isRequest) {
  SIP_LOG(DBG, "FireSendError() called.");
  IRetransmissionListener* listener = GetListener();
  if (listener) listener->OnSendError(sipId, message, isRequest);
}

void RetransmissionQueue::RetransmissionInit() {
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  while (_list.Head()) RemoveNode(_list.Head());
}

uint64_t RetransmissionQueue::DueTime(const QueNode* node) const {
  if (_layer == TRANSPORT_LAYER_UDP) {
    uint64_t retransmit = node->lastSent + node->interval;
    return retransmit < node->deadline ? retransmit : node->deadline;
  }
  return node->deadline;
}

void RetransmissionQueue::Reschedule(QueNode* node) {
  _due.erase(node->dueAt);
  node->dueAt = _due.emplace(DueTime(node), node);
}

void RetransmissionQueue::StartRetransmission(ISipPacket* packet, PacketType type) {
  SIP_CHECK_VALUE(packet != nullptr, "packet != NULL", packet, );
  SIP_LOG(VERBOSE, "%s %d", "StartRetransmission", static_cast<int>(type));
  uint64_t now = Now();
  ISipTimeoutSetter* timers = SipFactory::Get()->GetSipTimeoutSetter();
  uint32_t interval = 0;
  uint32_t cap = timers->GetTime(ISipTimeoutSetter::TIMER_T2);
  uint64_t timeout = 0;
  bool perMethod = false;
  if (type != RELIABLE_RESPONSE) {
    VRefPtr<ISipID> id = IdOf(packet);
    int method = ISipMethod::METHOD_UNKNOWN;
    unsigned t1 = 0, t2 = 0, limit = 0;
    if (!id.IsNull() && id->get_Method(&method) &&
        timers->GetMethodTimers(method, t1, t2, limit) == 1) {
      interval = t1;
      cap = t2;
      timeout = limit;
      perMethod = true;
    }
  }
  if (!perMethod) {
    switch (type) {
      case INVITE_REQUEST:
        interval = timers->GetTime(ISipTimeoutSetter::TIMER_A);
        timeout = timers->GetTime(ISipTimeoutSetter::TIMER_B);
        break;
      case RELIABLE_RESPONSE:
        interval = timers->GetTime(ISipTimeoutSetter::TIMER_G);
        timeout = timers->GetTime(ISipTimeoutSetter::TIMER_H);
        break;
      case NON_INVITE_REQUEST:
        interval = timers->GetTime(ISipTimeoutSetter::TIMER_E);
        timeout = timers->GetTime(ISipTimeoutSetter::TIMER_F);
        break;
      default:
        SIP_LOG(ERR, "Unknown packet type");
        return;
    }
  }
  QueNode* node = V_NEW(QueNode);
  if (!node) {
    SIP_LOG(ERR, "Alloc Fail");
    // Not queued means never retransmitted nor timed out: tell the transceiver now.
    VRefPtr<ISipID> id = IdOf(packet);
    VRefPtr<ISipMessage> message;
    if (!id.IsNull() && packet->get_SipMessage(&message) && !message.IsNull()) {
      FireSendError(id.Get(), message.Get(), type != RELIABLE_RESPONSE);
    }
    return;
  }
  node->packet = packet;
  node->type = type;
  node->interval = interval;
  node->cap = cap;
  node->lastSent = now;
  node->deadline = now + timeout;
  node->transCount = 2;
  node->provisional = type == RELIABLE_RESPONSE && IsProvisionalResponse(packet);
  node->seq = ++_nextSeq;
  node->pass = 0;
  if (type == RELIABLE_RESPONSE && !node->provisional) {
    // A final response ends its INVITE's reliable provisional ones: none goes after it
    // (RFC 3261 17.2.1), and no PRACK will come for it.
    VRefPtr<ISipID> id = IdOf(packet);
    QueNode* earlier = nullptr;
    while (!id.IsNull() &&
           (earlier = _list.Find(SipPacketCallKey(packet), [&id](QueNode* n) {
              VRefPtr<ISipID> theirs = IdOf(n->packet.Get());
              return n->provisional && !theirs.IsNull() && theirs->IsIsomorphic(id.Get());
            })) != nullptr) {
      RemoveNode(earlier);
    }
  }
  _list.Append(node, SipPacketCallKey(packet));
  node->dueAt = _due.emplace(DueTime(node), node);
  _byPacket.emplace(packet, node);
  TimerSetter(now);
}

void RetransmissionQueue::RemoveNode(QueNode* node) {
  _list.Unlink(node);
  _due.erase(node->dueAt);
  auto range = _byPacket.equal_range(node->packet.Get());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == node) {
      _byPacket.erase(it);
      break;
    }
  }
  V_DELETE(node);
}

RetransmissionQueue::QueNode* RetransmissionQueue::FindPacket(ISipPacket* packet) const {
  QueNode* first = nullptr;
  auto range = _byPacket.equal_range(packet);
  for (auto it = range.first; it != range.second; ++it) {
    if (!first || it->second->seq < first->seq) first = it->second;
  }
  return first;
}

void RetransmissionQueue::SetNextInterval(QueNode* node) {
  uint64_t doubled = static_cast<uint64_t>(node->interval) * 2u;
  node->interval = node->cap < doubled ? node->cap : static_cast<uint32_t>(doubled);
}

void RetransmissionQueue::TimerSetter(uint64_t now) {
  if (_due.empty()) return;
  if (_layer != TRANSPORT_LAYER_UDP && _layer != TRANSPORT_LAYER_TCP) {
    SIP_LOG(ERR, "Invalid transport layer");
    return;
  }
  uint64_t target = _due.begin()->first;
  if (now == 0) now = Now();
  if (target < now && !_inPass) {
    OnTimer(_timer.Get());
    return;
  }
  uint64_t delay = target > now ? target - now : 0;
  // Inside a pass everything due within the tolerance was taken; what is left must not be
  // fired again by the same walk.
  if (_inPass && delay < kToleranceMs) delay = kToleranceMs;
  if (delay > INT32_MAX) delay = INT32_MAX;
  SIP_LOG(VERBOSE, "%s t=%d", "TimerSetter", static_cast<int>(delay));
  if (_timer.IsNull() ||
      !Timers()->SetTimer(_timer.Get(), static_cast<int>(delay), this, false)) {
    SIP_LOG(ERR, "SetDelayedTimer Fail");
    SipStackManager::Get()->FireStackError(6);
  }
}

int RetransmissionQueue::OnTimer(IVTimer*) {
  SIP_LOG(VERBOSE, "%s", "OnTimer");
  if (_due.empty()) return 0;
  uint64_t now = Now();
  // Callbacks may make the owner drop the queue.
  VRefPtr<RetransmissionQueue> hold(this);
  bool outer = !_inPass;
  _inPass = true;
  uint64_t pass = ++_passCount;
  while (!_due.empty()) {
    QueNode* node = _due.begin()->second;
    if (_due.begin()->first > now + kToleranceMs || node->pass == pass) break;
    node->pass = pass;
    if (node->deadline <= now + kToleranceMs) {
      VRefPtr<ISipPacket> packet = node->packet;
      bool isRequest = node->type != RELIABLE_RESPONSE;
      VRefPtr<ISipID> id = IdOf(packet.Get());
      VRefPtr<ISipMessage> message;
      packet->get_SipMessage(&message);
      RemoveNode(node);
      if (!id.IsNull() && !message.IsNull()) FireTimeout(id.Get(), message.Get(), isRequest);
      continue;
    }
    // Only a UDP node is due before its deadline.
    VRefPtr<ISipPacket> packet = node->packet;
    SetNextInterval(node);
    node->lastSent = now;
    Reschedule(node);
    FireRetransmit(packet.Get());
  }
  if (outer) _inPass = false;
  TimerSetter(now);
  return 0;
}

RetransmissionQueue::QueNode* RetransmissionQueue::FindEnded(ISipID* sipId, int method,
                                                             const VString& rack) const {
  uint32_t key = SipIdCallKey(sipId);
  // The packet of that very identity first: a failed send stops its own packet, whatever
  // its method.
  QueNode* own = _list.Find(key, [sipId](QueNode* n) {
    VRefPtr<ISipID> id = IdOf(n->packet.Get());
    return id.Get() == sipId;
  });
  if (own) return own;
  int type = -1;
  sipId->get_MessageType(&type);
  bool response = type == ISipMessage::RESPONSE;
  // Each stop ends a packet of its own transaction only (RFC 3261 17.1, 17.2, 13.3.1.4): a
  // response the request it answers; an ACK the final response it acknowledges; a PRACK the
  // reliable provisional response of its dialog that its RAck names (RFC 3262 3); a BYE ends
  // the dialog, and with it the dialog's 2xx still waiting for its ACK, never a refusal: that
  // one's transaction ends by its ACK or Timer H (17.2.1, 15.1.2). A CANCEL ends nothing: its
  // INVITE keeps its timers and a final response already sent is still re-sent (9.1, 9.2).
  return _list.Find(key, [sipId, method, response, &rack](QueNode* n) {
    VRefPtr<ISipID> id = IdOf(n->packet.Get());
    if (id.IsNull()) return false;
    bool request = n->type != RELIABLE_RESPONSE;
    if (response) return request && id->IsStoppedBy(sipId);
    if (request) return false;
    switch (method) {
      case ISipMethod::ACK:
        return !n->provisional && id->IsStoppedBy(sipId);
      case ISipMethod::PRACK:
        return n->provisional && id->IsSameCall(sipId) && AcknowledgedBy(n->packet.Get(), rack);
      case ISipMethod::BYE:
        return !n->provisional && ResponseStatus(n->packet.Get()) < 300 && id->IsSameCall(sipId);
      default:
        return false;
    }
  });
}

void RetransmissionQueue::StopRetransmission(ISipID* sipId, bool fireSendError,
                                             const VString& rack) {
  SIP_CHECK_VALUE(sipId != nullptr, "sipId != NULL", sipId, );
  if (_list.Count() == 0) return;
  int method = ISipMethod::METHOD_UNKNOWN;
  if (!sipId->get_Method(&method)) {
    SIP_LOG(ERR, "get_Method Fail");
    return;
  }
  SIP_LOG(DBG, "%s Method=%d", "StopRetransmission", method);
  QueNode* found = FindEnded(sipId, method, rack);
  if (found) {
    VRefPtr<ISipPacket> packet = found->packet;
    bool isRequest = found->type != RELIABLE_RESPONSE;
    VRefPtr<ISipID> id = IdOf(packet.Get());
    RemoveNode(found);
    if (fireSendError && id.Get() == sipId) {
      VRefPtr<ISipMessage> message;
      if (packet->get_SipMessage(&message) && !message.IsNull()) {
        FireSendError(sipId, message.Get(), isRequest);
      }
    }
  }
  TimerSetter(0);
}

void RetransmissionQueue::SetIntervalToT2(ISipID* sipId) {
  SIP_CHECK_VALUE(sipId != nullptr, "sipId != NULL", sipId, );
  // A provisional response raises the interval of the request it answers only.
  QueNode* found = _list.Find(SipIdCallKey(sipId), [sipId](QueNode* n) {
    VRefPtr<ISipID> id = IdOf(n->packet.Get());
    return n->type != RELIABLE_RESPONSE && !id.IsNull() && id->IsStoppedBy(sipId);
  });
  if (found) {
    found->interval = found->cap;
    Reschedule(found);
  }
  TimerSetter(0);
}

int RetransmissionQueue::GetTransCount(ISipPacket* packet) {
  SIP_CHECK_VALUE_RET(packet != nullptr, "packet != NULL", packet, 0);
  QueNode* node = FindPacket(packet);
  return node ? node->transCount : 1;
}

void RetransmissionQueue::AddTransCount(ISipPacket* packet) {
  SIP_CHECK_VALUE(packet != nullptr, "packet != NULL", packet, );
  QueNode* node = FindPacket(packet);
  if (node) ++node->transCount;
}
