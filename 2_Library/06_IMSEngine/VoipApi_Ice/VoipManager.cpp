#include "VoipManager.h"

#include <limits.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRepeatedLine.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IRefererFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "VoipFactory.h"
#include "VoipLog.h"
#include "VoipSession.h"
#include "VoipUtil.h"

VoipManager::VoipManager()
    : _started(false),
      _defaultExpireTime(360),
      _sessionListenerId(0),
      _sessionListenerData(nullptr),
      _filterActive(false),
      _extra_media_infos{nullptr, 0} {
  // Made before this manager so that they outlive it: the calls its registry still holds at
  // unload give their negotiator and dialog usage back to them.
  ISDPNegoFactory::GetSingleton();
  IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  ISdpFactory::GetSdpFactory();
}

VoipManager::~VoipManager() {
  _started = false;
  _sessionListenerData = nullptr;
  for (uint32_t i = 0; i < _mediaInfos.Size(); ++i) {
    if (_mediaInfos[i].codec_index) QH_MemFreeD(_mediaInfos[i].codec_index, __FILE__, __LINE__);
    _mediaInfos[i].codec_index = nullptr;
  }
  if (_extra_media_infos.codec_index_h263) {
    QH_MemFreeD(_extra_media_infos.codec_index_h263, __FILE__, __LINE__);
  }
  _extra_media_infos.codec_index_h263 = nullptr;
}

VoipManager* VoipManager::Get() {
  return static_cast<VoipManager*>(IVoipFactory::GetVoipFactory()->GetVoipManager());
}

bool VoipManager::Start() {
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  if (stack == nullptr || !stack->IsStarted()) {
    VOIP_LOG(ERR, "SipStack is not started");
    return false;
  }
  IInviteSessionManager* invites =
      IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager();
  if (!invites->IsStarted()) {
    VOIP_LOG(DBG, "InviteSessionManager is not started");
    invites->Start(true);
  }
  invites->RemoveListener(static_cast<IInviteSessionListener*>(this));
  invites->AddListener(static_cast<IInviteSessionListener*>(this), nullptr);
  IRefererManager* referers = IRefererFactory::GetRefererFactory()->GetRefererManager();
  if (!referers->IsStarted()) {
    VOIP_LOG(DBG, "RefererManager is not started");
    referers->Start();
  }
  referers->RemoveRefererListener(static_cast<IRefererListener*>(this));
  referers->AddRefererListener(static_cast<IRefererListener*>(this));
  CheckRingSettings();
  _started = true;
  return true;
}

void VoipManager::Stop() {
  if (_started) {
    IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->RemoveListener(
        static_cast<IInviteSessionListener*>(this));
    IRefererFactory::GetRefererFactory()->GetRefererManager()->Stop();
  }
  _started = false;
  _sessionListenerId = 0;
  _sessionListenerData = nullptr;
}

bool VoipManager::IsStarted() { return _started; }

void VoipManager::SetDefalutExpireTime(unsigned int seconds) { _defaultExpireTime = seconds; }

unsigned int VoipManager::GetDefalutExpireTime() { return _defaultExpireTime; }

void VoipManager::SetVoipSessionListener(IVoipSessionListener* listener, void* userData) {
  if (listener == nullptr) {
    _sessionListenerId = 0;
    _sessionListenerData = nullptr;
    return;
  }
  _sessionListenerId = listener->GetID();
  _sessionListenerData = userData;
}

void VoipManager::SetAcceptContactFilter(VString filter) {
  if (filter.IsEmpty()) return;
  _filterActive = true;
  _acceptContactFilter = filter;
}

void VoipManager::SetVoipMediaFeatureParam(VString param) { _mediaFeatureParam = param; }

VString VoipManager::GetVoipMediaFeatureParam() { return _mediaFeatureParam; }

void VoipManager::AddVoipSessionListener(IVoipSessionListener* listener, void* userData) {
  if (listener == nullptr) {
    V_LOG_BAD_PARAM_VALUE("VoipApi", 512, 1, "listener != NULL", listener);
    return;
  }
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _sessionListeners.Size(); ++i) {
    if (_sessionListeners[i].id == id) {
      VOIP_LOG(DBG, "Listener already exist");
      _sessionListeners[i].userData = userData;
      return;
    }
  }
  _sessionListeners.PushBack(SessionListener{id, userData});
}

void VoipManager::RemoveVoipSessionListener(IVoipSessionListener* listener) {
  if (listener == nullptr) {
    V_LOG_BAD_PARAM_VALUE("VoipApi", 512, 1, "listener != NULL", listener);
    return;
  }
  uint64_t id = listener->GetID();
  for (uint32_t i = 0; i < _sessionListeners.Size(); ++i) {
    if (_sessionListeners[i].id == id) {
      _sessionListeners.RemoveAt(i);
      return;
    }
  }
}

namespace {

// One Replaces parameter (RFC 3891 6.1): name and value, blanks around each dropped.
bool ReplacesParam(VString token, const char* name, VString& value) {
  int eq = token.Find("=");
  if (eq < 0) return false;
  VString key = token.Left(eq);
  key.TrimLeft();
  key.TrimRight();
  if (key.CompareNoCase(name) != 0) return false;
  value = token.Mid(eq + 1);
  value.TrimLeft();
  value.TrimRight();
  return true;
}

// RFC 3891 3: a dialog is replaced only on behalf of its remote party: the INVITE comes from
// that party, or names it in Referred-By (RFC 3892), or comes from the target that party sent
// us to with a REFER in that dialog.
bool MayReplace(VoipSession* old, ISipRequest* invite) {
  VString remote = old->GetRole() == 1 ? old->GetCalleeUri() : old->GetCallerUri();
  VString name, from;
  VoipUtil::GetCallerInfo(invite->GetHeaders(), true, name, from);
  if (VoipUtil::SameAddress(from, remote)) return true;
  if (VoipUtil::SameAddress(invite->GetValue("Referred-By"), remote)) return true;
  VString referTo;
  IVParam* refer = old->GetReferParam();
  return refer && refer->GetValue("Refer-To", referTo) && VoipUtil::SameAddress(from, referTo);
}

// Strangers may send INVITEs without end: one line a while, not one each.
void LogBusy(const char* why) {
  static VRepeatedLine* const busy =
      new VRepeatedLine("Incoming calls refused with 486", "VoipApi", 512, 1);
  VString unsaid;
  if (busy->Take(&unsaid)) {
    VOIP_LOG(INFO, "The INVITE is refused with 486: %s%s", why, unsaid.GetConstData());
  }
}

// A row of VoIP that holds a whole number of at least 0: its value, or fallback for an absent
// row; false (fallback given) for a negative number, text or one beyond an int.
bool RingSetting(IVConfig* config, const char* row, int fallback, int* value) {
  *value = fallback;
  VString text;
  if (!config || !config->GetValue("VoIP", row, text)) return true;
  text.TrimLeft();
  text.TrimRight();
  const char* digits = text.GetConstData();
  if (!digits || !*digits) return false;
  long long number = 0;
  for (const char* c = digits; *c; ++c) {
    if (*c < '0' || *c > '9') return false;
    number = number * 10 + (*c - '0');
    if (number > INT_MAX) return false;
  }
  *value = static_cast<int>(number);
  return true;
}

}  // namespace

void VoipManager::CheckRingSettings() {
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  int value = 0;
  if (!RingSetting(config, "IncomingCallRingTime", kRingSeconds, &value)) {
    VOIP_LOG(WARN, "VoIP/IncomingCallRingTime is no whole number of seconds: %d used",
             kRingSeconds);
  }
  if (!RingSetting(config, "IncomingCallsRinging", kRingingCalls, &value)) {
    VOIP_LOG(WARN, "VoIP/IncomingCallsRinging is no whole number of calls: %d used",
             kRingingCalls);
  }
}

// An incoming call is declined (480) while no one listens for calls.
bool VoipManager::TakesNewSessions() { return VoipListener() != nullptr; }

IVoipSessionListener* VoipManager::VoipListener() {
  if (_sessionListenerId == 0) return nullptr;
  return dynamic_cast<IVoipSessionListener*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_sessionListenerId));
}

int VoipManager::OnSessionIncoming(IInviteSession* session, ISipRequest* invite, void*) {
  if (session == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "session", 1);
    return 1;
  }
  if (invite == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "invite", 1);
    return 1;
  }
  VString audio, video, both;
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config) {
    config->GetValue("VoIP", "AcceptContactFilterAudio", audio);
    config->GetValue("VoIP", "AcceptContactFilterVideo", video);
    config->GetValue("VoIP", "AcceptContactFilterAV", both);
  }
  // Each INVITE is judged on its own header against the filters in force now: one without
  // an Accept-Contact header states no preference and passes.
  VString acceptContact = invite->GetValue("Accept-Contact");
  bool filtered = false;
  bool match = false;
  if (!acceptContact.IsEmpty()) {
    filtered = _filterActive;
    const VString* filters[] = {&audio, &video, &both};
    for (const VString* filter : filters) {
      if (match || filter->IsEmpty()) continue;
      filtered = true;
      match = VoipUtil::CheckAcceptContactFilter(acceptContact, *filter);
    }
  }
  if (filtered && !match) return 1;
  IVoipSessionListener* listener = VoipListener();
  if (listener == nullptr) {
    VOIP_LOG(WARN, "IVoipSessionListener is NULL");
    return 1;
  }
  // Bad values were said at start; their defaults hold.
  int ringTime = kRingSeconds, ringing = kRingingCalls;
  RingSetting(config, "IncomingCallRingTime", kRingSeconds, &ringTime);
  RingSetting(config, "IncomingCallsRinging", kRingingCalls, &ringing);
  // Strangers' calls and the user's own network's ring under bounds apart: strangers holding
  // theirs never keep the proxy's calls out.
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();
  const bool own = stack && stack->IsOwnNetwork(invite->GetHostAddress(), invite->GetHostPort());
  if (ringing > 0 && RingingCalls(own) >= ringing) {
    // Before a call is made: a refused INVITE holds no media ports and no call.
    LogBusy("as many calls ring as may");
    if (!session->Unavailable(486, nullptr, nullptr, nullptr)) VOIP_LOG(ERR, "Unavailable Fail");
    return 0;
  }
  VRefPtr<IVoipSession> call;
  int result = CreateByIncomming(session, invite, &call);
  if (result == -1) {
    VOIP_LOG(DBG, "CreateByIncomming return V_E_FAIL");
    return 1;
  }
  if (result >= 300) {
    listener->OnVoipSessionAutoRejected(call.Get(), invite, result);
    return 0;
  }
  if (result != 0) {
    VOIP_LOG(DBG, "CreateByIncoming returns %d", result);
    return 0;
  }
  // A call that rings may not take the last media ports: the user's own call needs them.
  if (!PortsLeftForACall()) {
    LogBusy("no media ports would be left for another call");
    call->Deny(486, "");
    return 0;
  }
  session->Provision(100, static_cast<const char*>(nullptr), nullptr, nullptr);
  if (invite->GetHeaders() == nullptr) {
    VOIP_LOG_MASK(ERR, 1, 0x20000, "GetHeaders Fail");
    return 1;
  }
  RegisterSession(call.Get());
  static_cast<VoipSession*>(call.Get())->SetFromOwnNetwork(own);
  static_cast<VoipSession*>(call.Get())->StartRingLimit(ringTime);
  VString replaces = invite->GetValue("Replaces");
  if (replaces.IsEmpty()) {
    listener->OnVoipSessionIncoming(call.Get(), invite, _sessionListenerData);
    return 0;
  }
  // RFC 3891 3: callid *(SEMI replaces-param); parameters in any order, blanks allowed.
  Vector<VString> tokens;
  int from = 0;
  for (;;) {
    int semi = replaces.Find(";", from);
    tokens.PushBack(semi < 0 ? replaces.Mid(from) : replaces.Mid(from, semi - from));
    if (semi < 0) break;
    from = semi + 1;
  }
  if (tokens.Size() < 3) {
    VOIP_LOG(ERR, "Received Replaces header of the INVITE is malformed!");
    session->Unavailable(400, nullptr, nullptr, nullptr);
    return 0;
  }
  VString callId = tokens[0];
  callId.TrimLeft();
  callId.TrimRight();
  VString toTag, fromTag;
  for (uint32_t i = 1; i < tokens.Size(); ++i) {
    if (!ReplacesParam(tokens[i], "to-tag", toTag)) ReplacesParam(tokens[i], "from-tag", fromTag);
  }
  IVoipSession* replaced = FindSession(callId, toTag, fromTag);
  if (replaced == nullptr) {
    VOIP_LOG(INFO, "Matched Dialog is NOT exist! INVITE will be rejected by 481!");
    call->Deny(481, "");
    return 0;
  }
  if (!MayReplace(static_cast<VoipSession*>(replaced), invite)) {
    VOIP_LOG(INFO, "Replaces INVITE of no party of the dialog, rejected by 403");
    call->Deny(403, "");
    return 0;
  }
  _replacedSession = replaced;
  call->SetStatusListener(static_cast<IVoipStatusListener*>(this), nullptr);
  call->AddVoipNegotiationListener(static_cast<IVoipNegotiationListener*>(this));
  VRefPtr<IVParam> param;
  IBaseApi::GetBaseFactory()->CreateParam(&param);
  if (param && !_mediaFeatureParam.IsEmpty()) {
    param->SetValue("ContactParam", _mediaFeatureParam.GetConstData());
  }
  if (!call->Answer(param.Get())) VOIP_LOG(ERR, "Fail to Accept the Replaces INVITE!");
  return 0;
}

int VoipManager::CreateByIncomming(IInviteSession* session, ISipRequest* invite,
                                   IVoipSession** call) {
  VRefPtr<IVoipSession> made;
  if (!IVoipFactory::GetVoipFactory()->CreateVoipSession(&made)) {
    VOIP_LOG(ERR, "CreateVoipSession Fail");
    return -1;
  }
  int result = static_cast<VoipSession*>(made.Get())->ProcessInvite(session, invite);
  if (result != -1) *call = made.Detach();
  return result;
}

// The calls act on no REFER outside their dialogs: left untaken, it gets the stack's answer
// (481 for a To tag of no dialog here, RFC 3261 12.2.2) instead of none, and its transaction
// goes.
bool VoipManager::OnReceiveRefer(IReferer*, ISipHeaders*, ISipContents*) { return false; }

void VoipManager::RegisterSession(IVoipSession* session) {
  if (session == nullptr || FindSession(session) >= 0) return;
  _sessions.PushBack(VRefPtr<IVoipSession>(session));
  VOIP_LOG(DBG, "Register Session: 0x%x, total=%d", QH_PtrWord(session),
           static_cast<int>(_sessions.Size()));
}

void VoipManager::DeregisterSession(IVoipSession* session) {
  int index = FindSession(session);
  if (index < 0) return;
  static_cast<VoipSession*>(session)->StopRingLimit();
  _sessions.RemoveAt(static_cast<uint32_t>(index));
  VOIP_LOG(DBG, "Deregister Session: 0x%x, total=%d", QH_PtrWord(session),
           static_cast<int>(_sessions.Size()));
}

int VoipManager::RingingCalls(bool ownNetwork) {
  int count = 0;
  for (uint32_t i = 0; i < _sessions.Size(); ++i) {
    VoipSession* call = static_cast<VoipSession*>(_sessions[i].Get());
    if (call->IsRinging() && call->FromOwnNetwork() == ownNetwork) ++count;
  }
  return count;
}

bool VoipManager::PortsLeftForACall() {
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  ISDPNegotiator* probe = nego->SDPNegotiatorCreate();
  if (probe == nullptr) return false;
  nego->SDPNegotiatorDestroy(probe);
  return true;
}

int VoipManager::FindSession(IVoipSession* session) {
  for (uint32_t i = 0; i < _sessions.Size(); ++i) {
    if (_sessions[i].Get() == session) return static_cast<int>(i);
  }
  return -1;
}

IVoipSession* VoipManager::FindSession(VString callId, VString toTag, VString fromTag) {
  for (uint32_t i = 0; i < _sessions.Size(); ++i) {
    IVoipSession* each = _sessions[i].Get();
    if (each->GetCallID().Equals(callId) && each->GetLocalTag().Equals(toTag) &&
        each->GetRemoteTag().Equals(fromTag)) {
      return each;
    }
  }
  return nullptr;
}

void VoipManager::LogNullSession(IVoipSession* session, const char* name, const char* callback) {
  VOIP_LOG(INFO, "%s", callback);
  if (session == nullptr) V_LOG_BAD_PARAM("VoipApi", 512, 1, name);
}

void VoipManager::OnInitialOfferCreated(int, IVoipSession* session, ISdp*) {
  LogNullSession(session, "session", "OnInitialOfferCreated");
}
void VoipManager::OnProvisionalResponse(IVoipSession* session, int, void*, VString) {
  LogNullSession(session, "session", "OnProvisionalResponse");
}
void VoipManager::OnDeny(IVoipSession* session, int, void*) {
  LogNullSession(session, "session", "OnDeny");
}
void VoipManager::OnCanceled(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnCanceled");
}
void VoipManager::OnConnected(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnConnected");
  if (session == nullptr) return;
  VRefPtr<IVoipSession> keep(session);
  session->SetStatusListener(nullptr, nullptr);
  session->RemoveNegotiationListener(static_cast<IVoipNegotiationListener*>(this));
  session->SetRequestListener(nullptr);
  if (!_replacedSession) return;
  VRefPtr<IVoipSession> replaced = _replacedSession;
  _replacedSession = nullptr;
  static_cast<VoipSession*>(replaced.Get())->FireOnSessionReplaced(session);
  replaced->HangUp(false);
}
void VoipManager::OnDisconnected(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnDisconnected");
}
void VoipManager::OnRefreshed(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnRefreshed");
}
void VoipManager::OnRefreshError(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnRefreshError");
}
void VoipManager::OnHoldEvent(IVoipSession* session, int, unsigned long, void*) {
  LogNullSession(session, "session", "OnHoldEvent");
}
void VoipManager::OnCallTypeChangingIncoming(IVoipSession* session, int, void*) {
  LogNullSession(session, "session", "OnCallTypeChangingIncoming");
}
void VoipManager::OnCallTypeChangingCanceled(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnCallTypeChangingCanceled");
}
void VoipManager::OnCallTypeChangingError(IVoipSession* session, unsigned long, void*) {
  LogNullSession(session, "session", "OnCallTypeChangingError");
}
void VoipManager::OnCallTypeChanged(IVoipSession* session, int, void*) {
  LogNullSession(session, "session", "OnCallTypeChanged");
}
void VoipManager::OnError(IVoipSession* session, int, unsigned long, void*) {
  LogNullSession(session, "session", "OnError");
}
void VoipManager::OnClosed(IVoipSession* session, void*) {
  LogNullSession(session, "session", "OnClosed");
}
void VoipManager::OnInfoResponse(IVoipSession* session, int, int, void*) {
  LogNullSession(session, "session", "OnInfoResponse");
}
void VoipManager::OnSessionRedirected(IVoipSession* session, unsigned long, void*) {
  LogNullSession(session, "session", "OnSessionRedirected");
}
void VoipManager::OnSessionReplaced(IVoipSession* oldSession, IVoipSession*, ISipHeaders*) {
  LogNullSession(oldSession, "oldSession", "OnSessionReplaced");
}
void VoipManager::OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT format, bool changed,
                                    bool fromAnswer, void*) {
  LogNullSession(session, "session", "OnMediaNegotiated");
  if (session == nullptr || !_replacedSession) return;
  static_cast<VoipSession*>(_replacedSession.Get())->FireOnMediaNegotiated(format, changed, fromAnswer);
}
