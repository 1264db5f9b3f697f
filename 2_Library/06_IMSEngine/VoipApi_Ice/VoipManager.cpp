#include "VoipManager.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VNew.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/IRefererFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "VoipFactory.h"
#include "VoipLog.h"

VoipManager::VoipManager()
    : _started(false),
      _defaultExpireTime(360),
      _sessionListenerId(0),
      _sessionListenerData(nullptr),
      _filterActive(false),
      _extra_media_infos{nullptr, 0} {}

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

int VoipManager::OnSessionIncoming(IInviteSession*, ISipRequest*, void*) {
  // Incoming calls are not admitted yet: the usage manager answers 480.
  VOIP_LOG(INFO, "OnSessionIncoming");
  return -1;
}

bool VoipManager::OnReceiveRefer(IReferer*, ISipHeaders*, ISipContents*) { return true; }

void VoipManager::RegisterSession(IVoipSession* session) {
  if (session == nullptr || FindSession(session) >= 0) return;
  _sessions.PushBack(VRefPtr<IVoipSession>(session));
  VOIP_LOG(DBG, "Register Session: 0x%x, total=%d", QH_PtrWord(session),
           static_cast<int>(_sessions.Size()));
}

void VoipManager::DeregisterSession(IVoipSession* session) {
  int index = FindSession(session);
  if (index < 0) return;
  _sessions.RemoveAt(static_cast<uint32_t>(index));
  VOIP_LOG(DBG, "Deregister Session: 0x%x, total=%d", QH_PtrWord(session),
           static_cast<int>(_sessions.Size()));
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
  // Finishing a replacement belongs to the admission of Replaces INVITEs.
  LogNullSession(session, "session", "OnConnected");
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
void VoipManager::OnInfoResponse(IVoipSession* session, int, void*) {
  LogNullSession(session, "session", "OnInfoResponse");
}
void VoipManager::OnSessionRedirected(IVoipSession* session, unsigned long, void*) {
  LogNullSession(session, "session", "OnSessionRedirected");
}
void VoipManager::OnSessionReplaced(IVoipSession* oldSession, IVoipSession*, ISipHeaders*) {
  LogNullSession(oldSession, "oldSession", "OnSessionReplaced");
}
void VoipManager::OnMediaNegotiated(IVoipSession* session, SDP_MEDIA_FORMAT, bool, bool, void*) {
  LogNullSession(session, "session", "OnMediaNegotiated");
}
