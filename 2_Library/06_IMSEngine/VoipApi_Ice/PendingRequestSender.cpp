#include "PendingRequestSender.h"

#include <stdlib.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "VoipLog.h"

PendingRequestSender::PendingRequestSender()
    : VResource("PendingRequestSender"), _retryCount(0), _retryLimit(1), _listenerId(0) {}

PendingRequestSender::~PendingRequestSender() {}

void PendingRequestSender::SetListener(IPendingRequestListener* listener) {
  _listenerId = listener ? listener->GetID() : 0;
}

int PendingRequestSender::CreatePendingInterval(bool isCaller) {
  long r = lrand48();
  // RFC 3261 14.1: the owner of the Call-ID waits 2.1 to 4 s, the other side 0 to 2 s.
  if (isCaller) return 2100 + static_cast<int>(r % 190) * 10;
  return static_cast<int>(r % 200) * 10;
}

bool PendingRequestSender::AddPendingRequest(IInviteSession* session, const char* method,
                                             bool isCaller, bool isHold) {
  if (_retryCount >= _retryLimit) {
    VOIP_LOG(DBG, "retry count is max, and count reset");
    _retryCount = 0;
    return false;
  }
  ++_retryCount;
  if (FindPendingInfo(session) >= 0) {
    VOIP_LOG(DBG, "Already being executed.");
    return false;
  }
  int interval = CreatePendingInterval(isCaller);
  PendingInfo info;
  info.session = session;
  info.method = method;
  info.isHold = isHold;
  IBaseApi* base = IBaseApi::GetBaseFactory();
  if (!base->CreateTimer(&info.timer) ||
      !base->GetTimerManager()->SetTimer(info.timer.Get(), interval, this, false)) {
    VOIP_LOG(ERR, "CreateTimer() fail");
    return false;
  }
  VOIP_LOG(DBG, "AddPendingRequest method=%s, interval=%dms, isHold=%d",
           method ? method : "", interval, isHold ? 1 : 0);
  _pending.PushBack(info);
  return true;
}

int PendingRequestSender::FindPendingInfo(IVTimer* timer) {
  for (uint32_t i = 0; i < _pending.Size(); ++i) {
    if (_pending[i].timer.Get() == timer) return static_cast<int>(i);
  }
  return -1;
}

int PendingRequestSender::FindPendingInfo(IInviteSession* session) {
  for (uint32_t i = 0; i < _pending.Size(); ++i) {
    if (_pending[i].session == session) return static_cast<int>(i);
  }
  return -1;
}

bool PendingRequestSender::RemovePendingRequest(IInviteSession* session) {
  int index = FindPendingInfo(session);
  if (index < 0) return false;
  VOIP_LOG(DBG, "remove index = %d", index);
  _pending.RemoveAt(static_cast<uint32_t>(index));
  return true;
}

void PendingRequestSender::Clear() {
  VOIP_LOG(DBG, "AddPendingRequest Clear all");
  _pending.Clear();
  _retryCount = 0;
}

int PendingRequestSender::OnTimer(IVTimer* timer) {
  int index = FindPendingInfo(timer);
  if (index < 0) return 0;
  IPendingRequestListener* listener = nullptr;
  if (_listenerId != 0) {
    listener = dynamic_cast<IPendingRequestListener*>(
        IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_listenerId));
  }
  if (listener == nullptr) return 0;
  VOIP_LOG(DBG, "retransmission received 491 request.");
  // Copied first: the listener may clear the list.
  PendingInfo info = _pending[static_cast<uint32_t>(index)];
  listener->OnExecutePendingRequest(info.method.GetConstData(), info.isHold ? 1 : 0);
  index = FindPendingInfo(timer);
  if (index >= 0) _pending.RemoveAt(static_cast<uint32_t>(index));
  return 0;
}
