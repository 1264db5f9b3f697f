// Refresh timers, the paced refresh of every identity, retries of a failed initial REGISTER
// or refresh, and the 423 and time-out answers.
#include <limits.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipTimeoutSetter.h"

#define REG_LOG_ALL(call, ...) V_LOG(call, "RegisterApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

IVTimerManager* Timers() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }

// Below the first value the period is replaced by half the grant. The second is the lower bound
// applied near the end, so even a grant of 0 s waits 500 ms.
const uint64_t kShortestRefreshMs = 1000;
const uint64_t kFloorRefreshMs = 500;

// The grant's own rule: half of a grant under half an hour, else ten minutes before its end.
uint64_t GrantRulePeriod(unsigned int expires) {
  // 600 s gives 300 s, 1800 s gives 1200 s and 3600 s gives 3000 s. Grants that reach the
  // subtraction are at least 1800 s, so it cannot wrap.
  if (expires <= 1799) return static_cast<uint64_t>(expires / 2) * 1000u;
  return static_cast<uint64_t>(expires) * 1000u - 600000u;
}

// The refresh period in ms; computed wide so that long expiries do not wrap, and kept to
// what a timer can take.
int RefreshPeriod(const VRegConfig& config, unsigned int expires) {
  const uint64_t grant = static_cast<uint64_t>(expires) * 1000u;
  uint64_t period;
  // A fixed interval in seconds goes before the ratio. A negative one turns into a huge unsigned
  // number: -1 becomes 4294967295 s, which no grant exceeds, so the grant's own rule replaces it
  // below.
  if (config.refreshInterval != 0) {
    period = static_cast<uint64_t>(static_cast<uint32_t>(config.refreshInterval)) * 1000u;
  } else if (config.refreshRatio > 0) {
    // The ratio is a percentage: 80 with a grant of 3600 s gives 2880000 ms.
    period = static_cast<uint64_t>(config.refreshRatio) * expires * 1000u / 100u;
  } else {
    period = GrantRulePeriod(expires);
  }
  // A configured period that reaches the end of the grant would let the binding lapse while
  // we still count as registered (RFC 3261 10.2.4): the grant's own rule then.
  if (period >= grant) period = GrantRulePeriod(expires);
  // A grant too short for the configured rule (1 s halves to 0 ms) would refresh back to
  // back: such a grant refreshes at half its length.
  if (period < kShortestRefreshMs) period = grant / 2u;
  // The refresh leaves early enough for all its re-sends over UDP (Timer F, 64*T1) to end
  // before the grant does; a grant too short for that refreshes at half its length.
  uint64_t resends = SipTimeoutSetter::Get()->GetTime(ISipTimeoutSetter::TIMER_F);
  // With re-sends taking 32000 ms, a grant of 3600 s allows 3568000 ms at the latest. A grant of
  // 60 s would leave 28000 ms, less than half, so 30000 ms applies.
  uint64_t latest = grant > resends ? grant - resends : 0;
  if (latest < grant / 2u) latest = grant / 2u;
  if (period > latest) period = latest;
  if (period < kFloorRefreshMs) period = kFloorRefreshMs;
  return period > INT_MAX ? INT_MAX : static_cast<int>(period);
}

}  // namespace

// Returns the period in ms, 0 for an unknown identity and -1 when the timer cannot be created or
// set. The period is at least 500, so the three cases cannot be confused.
int RegisterManager::SetRefreshTimer(const char* puid, unsigned int expires) {
  REG_LOG(DBG, "SetRefreshTimer (publicUri:%s, expiration:%d, interval:%d, ratio:%d)",
          puid ? puid : "", static_cast<int>(expires), _regConfig.refreshInterval,
          _regConfig.refreshRatio);
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return 0;
  }
  int period = RefreshPeriod(_regConfig, expires);
  // The timer is created once per set and then reused; OnTimer finds the set again by this
  // pointer.
  if (set->refreshTimer.IsNull() &&
      (!IBaseApi::GetBaseFactory()->CreateTimer(&set->refreshTimer) ||
       set->refreshTimer.IsNull())) {
    REG_LOG(ERR, "SetTimer() fail, interval:%d", static_cast<int>(expires));
    return -1;
  }
  if (!Timers()->SetTimer(set->refreshTimer.Get(), period, static_cast<IVTimerListener*>(this),
                          false)) {
    REG_LOG(ERR, "SetTimer() fail, interval:%d", static_cast<int>(expires));
    return -1;
  }
  REG_LOG(INFO, "Set Refresh interval:%d ms", period);
  return period;
}

// Repeats the set's last request as a refresh. Refuses while a response is pending, so a set has
// no two requests under way from here.
bool RegisterManager::Refresh(const char* puid) {
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return false;
  }
  if (set->waitingResponse) {
    REG_LOG(ERR, "waiting for response");
    return false;
  }
  // A paused refresh counts as success though nothing is sent, so the caller reports no error.
  // ResumeRefresh sends one at once to make up for it.
  if (set->_refreshingPause) {
    REG_LOG(DBG, "Refresh() paused!");
    return true;
  }
  // Both are taken beforehand, so neither depends on the set staying as it was during DoRequest.
  VString identity = set->puid;
  VRefPtr<ISipRequest> previous = set->lastRequest;
  if (!DoRequest(RT_REFRESH, *set, previous.Get(), nullptr)) {
    REG_LOG(ERR, "DoRequest(RT_REFRESH) fail");
    return false;
  }
  FireOnRefreshing(identity);
  return true;
}

// Only the flag changes: the refresh timer runs on, and Refresh() does nothing when it fires.
void RegisterManager::PauseRefresh(const char* puid) {
  REG_LOG(DBG, "pause refresh");
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return;
  }
  set->_refreshingPause = true;
}

bool RegisterManager::ResumeRefresh(const char* puid) {
  REG_LOG(DBG, "resume refresh");
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return false;
  }
  // Cleared before the call, or Refresh() would see the pause and return true without sending.
  set->_refreshingPause = false;
  VString identity = set->puid;
  if (!Refresh(identity.GetConstData())) {
    REG_LOG(DBG, "Refresh() fail");
    FireOnRefreshError(identity, 0, RE_REQUEST_FAILED, nullptr);
    return false;
  }
  return true;
}

// The timer is stopped but the object stays in the set, so SetRefreshTimer can arm it again.
bool RegisterManager::StopRefresh(const char* puid) {
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return false;
  }
  if (set->refreshTimer.IsNull()) {
    REG_LOG(ERR, "refreshTimer is NULL");
    return false;
  }
  if (!Timers()->KillTimer(set->refreshTimer.Get())) {
    REG_LOG(ERR, "KillTimer() fail");
    return false;
  }
  return true;
}

// An unknown identity also gives false, the same answer as one that is not paused.
bool RegisterManager::IsRefreshPaused(const char* puid) {
  RegistrationSet* set = FindRegistrationSet(puid);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid ? puid : "");
    return false;
  }
  return set->_refreshingPause;
}

// Sends the first refresh here; OnTimer sends the others one at a time as _refreshAllTimer fires.
// _refreshAllIndex names the set that is next.
bool RegisterManager::RefreshAll() {
  if (_registrationSets.Size() == 0) {
    REG_LOG(INFO, "There is no Registration.");
    return false;
  }
  _refreshAllActive = true;
  _refreshAllIndex = 0;
  // The index stays 0, so the walk takes up this set when _refreshAllTimer next fires.
  if (_registrationSets[0].waitingResponse) return true;
  VString first = _registrationSets[0].puid;
  if (!Refresh(first.GetConstData())) {
    V_LOG(ERR, "RegisterApi", 1, 0x20000u, "Fail to Refresh!");
    _refreshAllActive = false;
    return false;
  }
  _refreshAllIndex = 1;
  return true;
}

// The intervals are in seconds. The retry positions are not reset here; ArmRetry brings one that
// no longer fits the new list back into range.
void RegisterManager::SetRegisterRetryTimes(Vector<int> intervals, Vector<int> noRetryCodes) {
  VString times;
  for (uint32_t i = 0; i < intervals.Size(); ++i) times += VString::Format("%d ", intervals[i]);
  REG_LOG_ALL(INFO, "%s, times count=%d, except count=%d, times=%s", "SetRegisterRetryTimes",
              static_cast<int>(intervals.Size()), static_cast<int>(noRetryCodes.Size()),
              times.GetConstData());
  _retryIntervals = intervals;
  _noRetryCodes = noRetryCodes;
}

// Returns the seconds of the first Retry-After header, or -1 without one. Trailing text is
// ignored, so "120 (busy)" gives 120; a value that does not start with a digit gives 0.
int RegisterManager::GetRetryAfterValue(ISipHeaders* headers) {
  if (!headers) return -1;
  for (int i = 0; i < headers->GetHeaderCount(); ++i) {
    unsigned int at = static_cast<unsigned int>(i);
    if (headers->GetHeader(at).CompareNoCase("Retry-After") != 0) continue;
    VString value = headers->GetValue(at);
    const char* p = value.GetConstData();
    while (*p == ' ' || *p == '\t') ++p;
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      n = n * 10 + (*p - '0');
      if (n > INT_MAX) n = INT_MAX;
    }
    return static_cast<int>(n);
  }
  return -1;
}

void RegisterManager::SetRegisterRetryTimer(int statusCode, ISipHeaders* headers) {
  ArmRetry(statusCode, headers, _retryIndex, _retryTimer);
}

// Shared by the default registration, with _retryIndex and _retryTimer, and by the added
// identities, each with its own pair. Returns false when no retry was scheduled.
bool RegisterManager::ArmRetry(int statusCode, ISipHeaders* headers, int32_t& index,
                               VRefPtr<IVTimer>& timer) {
  int value = GetRetryAfterValue(headers);
  // The server's own delay goes before both the list of codes not to retry and the configured
  // intervals, and puts the position back to the start.
  if (value >= 1) {
    REG_LOG_ALL(INFO, "%s, Retry-After received=%d", "SetRegisterRetryTimer", value);
    index = 0;
  } else {
    REG_LOG_ALL(DBG, "%s, retryTimes Size=%d", "SetRegisterRetryTimer",
                static_cast<int>(_retryIntervals.Size()));
    for (uint32_t i = 0; i < _noRetryCodes.Size(); ++i) {
      if (_noRetryCodes[i] == statusCode) {
        REG_LOG_ALL(DBG, "%s, Response code (%d) is ignore. Return", "SetRegisterRetryTimer",
                    statusCode);
        return false;
      }
    }
    if (_retryIntervals.Size() == 0) return false;
    // The list may have become shorter since the index was set: position 4 with two intervals
    // becomes 1, the last.
    if (index < 0 || static_cast<uint32_t>(index) >= _retryIntervals.Size()) {
      index = static_cast<int32_t>(_retryIntervals.Size()) - 1;
    }
    value = _retryIntervals[static_cast<uint32_t>(index)];
    REG_LOG_ALL(INFO, "%s, currentRetryPosition=%d, retryTime=%d", "SetRegisterRetryTimer",
                index, value);
  }
  if (timer.IsNull()) {
    if (!IBaseApi::GetBaseFactory()->CreateTimer(&timer) || timer.IsNull()) return false;
  } else if (timer->IsSet()) {
    // A retry still pending is cancelled, so the newest failure alone decides when the next
    // attempt is made.
    Timers()->KillTimer(timer.Get());
  }
  // Widened before multiplying, because 3000000 s is already more milliseconds than an int holds;
  // such a delay is cut to INT_MAX.
  int64_t ms = static_cast<int64_t>(value) * 1000;
  return Timers()->SetTimer(timer.Get(), ms > INT_MAX ? INT_MAX : static_cast<int>(ms),
                            static_cast<IVTimerListener*>(this), false);
}

// The position returned holds only until _addedRetries next changes.
int RegisterManager::FindAddedRetry(const VString& puid) const {
  for (uint32_t i = 0; i < _addedRetries.Size(); ++i) {
    if (_addedRetries[i].puid.Compare(puid) == 0) return static_cast<int>(i);
  }
  return -1;
}

// There is one record per identity. A repeated failure finds the existing one and so goes on with
// its later intervals instead of starting over.
void RegisterManager::SetAddedRetryTimer(const VString& puid, int statusCode,
                                         ISipHeaders* headers) {
  int at = FindAddedRetry(puid);
  if (at < 0) {
    AddedRetry retry;
    retry.puid = puid;
    if (!_addedRetries.PushBack(retry)) return;
    at = static_cast<int>(_addedRetries.Size()) - 1;
  }
  AddedRetry& retry = _addedRetries[static_cast<uint32_t>(at)];
  // When no retry is scheduled the record goes too, along with a timer it may still have running.
  if (!ArmRetry(statusCode, headers, retry.index, retry.timer)) DropAddedRetry(puid);
}

// Returns true when the timer belonged to an added identity, which tells OnTimer to look no
// further. The record stays after a new attempt, so the next failure keeps its position.
bool RegisterManager::OnAddedRetryTimer(IVTimer* timer) {
  for (uint32_t i = 0; i < _addedRetries.Size(); ++i) {
    AddedRetry& retry = _addedRetries[i];
    if (retry.timer.Get() != timer) continue;
    if (retry.index < static_cast<int32_t>(_retryIntervals.Size()) - 1) ++retry.index;
    // Copied because the calls below may change the list that retry points into.
    VString puid = retry.puid;
    // Registered again meanwhile (by the application): nothing is left to retry.
    if (FindRegistrationSet(puid.GetConstData())) {
      DropAddedRetry(puid);
    } else if (AddRegister(puid.GetConstData()) != 0) {
      REG_LOG(ERR, "DoRequest() fail");
    }
    return true;
  }
  return false;
}

void RegisterManager::DropAddedRetry(const VString& puid) {
  int at = FindAddedRetry(puid);
  if (at < 0) return;
  IVTimer* timer = _addedRetries[static_cast<uint32_t>(at)].timer.Get();
  // The timer is stopped while the record still holds it; afterwards nothing here could reach it
  // to stop it.
  if (timer && timer->IsSet()) Timers()->KillTimer(timer);
  _addedRetries.RemoveAt(static_cast<uint32_t>(at));
}

void RegisterManager::DropAddedRetries() {
  for (uint32_t i = 0; i < _addedRetries.Size(); ++i) {
    IVTimer* timer = _addedRetries[i].timer.Get();
    if (timer && timer->IsSet()) Timers()->KillTimer(timer);
  }
  _addedRetries.Clear();
}

// All timers of this class report here and are told apart by pointer: refresh timers first, then
// added retries, the default retry and the paced refresh of all. An unknown timer is ignored.
int RegisterManager::OnTimer(IVTimer* timer) {
  REG_LOG(VERBOSE, "OnTimer()");
  // Needed before the comparisons: a set whose timer was not created yet holds null and would
  // match.
  if (!timer) return 0;
  RegistrationSet* set = nullptr;
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    if (_registrationSets[i].refreshTimer.Get() == timer) set = &_registrationSets[i];
  }
  if (set) {
    if (set->waitingResponse) {
      REG_LOG(ERR, "Already request sent and waiting for response, regType:%d(%s)",
              set->regType, GetRegTypeStr(set->regType));
      return 0;
    }
    VString identity = set->puid;
    if (!Refresh(identity.GetConstData())) {
      REG_LOG(ERR, "Refresh() fail");
      FireOnRefreshError(identity, 0, RE_REQUEST_FAILED, nullptr);
    }
    return 0;
  }
  if (OnAddedRetryTimer(timer)) return 0;
  if (timer == _retryTimer.Get()) {
    // The position moves when the timer fires and stops at the last entry: from the start,
    // intervals 30, 60, 120 give waits of 30, 60, 120, 120.
    if (_retryIndex < static_cast<int32_t>(_retryIntervals.Size()) - 1) ++_retryIndex;
    // Has to come before DoRequest, which is given the record at position 0.
    MakeDefaultRecord(false);
    if (!DoRequest(RT_REGISTER, _registrationSets[0], nullptr, nullptr)) {
      REG_LOG(ERR, "DoRequest() fail");
    }
    return 0;
  }
  if (timer == _refreshAllTimer.Get()) {
    // Keeps the fired timer alive until the return, although _refreshAllTimer is cleared below.
    VRefPtr<IVTimer> held = _refreshAllTimer;
    // The range is checked at each firing, since sets may have been removed since the last one;
    // past the end the walk is over.
    if (_refreshAllIndex >= 0 &&
        static_cast<uint32_t>(_refreshAllIndex) < _registrationSets.Size()) {
      RegistrationSet& next = _registrationSets[static_cast<uint32_t>(_refreshAllIndex)];
      if (!next.waitingResponse) {
        VString identity = next.puid;
        if (!Refresh(identity.GetConstData())) {
          V_LOG(ERR, "RegisterApi", 1, 0x20000u, "Fail to Refresh for PUID: %s !",
                identity.GetConstData());
        }
        // Moves on even when the refresh failed, so one identity cannot hold up the others. A set
        // still waiting for a response is not passed over; the next firing tries it again.
        ++_refreshAllIndex;
      }
    } else {
      REG_LOG(INFO, "No more puid to be refreshed.");
      _refreshAllActive = false;
    }
    _refreshAllTimer = nullptr;
  }
  return 0;
}

// The registrar found the requested expiry too short: the set's expiry is raised and the same type
// of request is sent again.
void RegisterManager::OnReceive423(ISipRequest* request, ISipResponse* response) {
  if (!request || !response) {
    REG_LOG(ERR, "<Bad Param> (%s)", !request ? "request" : "response");
    return;
  }
  VString minExpires = response->GetValue("Min-Expires");
  V_LOG_ASSERT_EXP(minExpires.IsEmpty() == false, "minExpires.IsEmpty() == false", "RegisterApi",
                   1, 0x10000u);
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet!");
    return;
  }
  uint64_t n = 0;
  for (const char* p = minExpires.GetConstData(); *p >= '0' && *p <= '9'; ++p) {
    n = n * 10u + static_cast<uint64_t>(*p - '0');
    if (n > UINT32_MAX) n = UINT32_MAX;
  }
  if (n != 0) {
    // The registrar's minimum becomes the set's expiry, so later requests can use it too.
    set->expires = static_cast<uint32_t>(n);
  } else {
    // Without a usable minimum the expiry grows by 900 s for each 423: 3600 becomes 4500, then
    // 5400.
    set->expires += 900;
  }
  VString identity = set->puid;
  DoRequest(set->regType, *set, request, response);
  FireOnRefreshing(identity);
}

void RegisterManager::OnTimeoutResponse(ISipRequest* request, ISipResponse* response) {
  if (!request || !response) {
    REG_LOG(ERR, "<Bad Param> (%s)", !request ? "request" : "response");
    return;
  }
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "OnTimeoutResponse() called, but RegistrationSet is not exist!");
    return;
  }
  REG_LOG(ERR, "OnTimeoutResponse() called, regType:%d(%s), request:%p", set->regType,
          GetRegTypeStr(set->regType), static_cast<void*>(request));
  // Cleared before the error is reported, or a refresh started from that report would be refused
  // as still waiting.
  set->waitingResponse = false;
  ISipHeaders* headers = response->GetHeaders();
  // A response with headers is taken as a real answer from the network; one without any stands for
  // a transaction that got none. Both are reported with status 408.
  RegError error = headers && headers->GetHeaderCount() > 0 ? RE_ERROR_RESPONSE : RE_TIMEOUT;
  FireError(set->puid, set->regType, 408, error, headers);
}
