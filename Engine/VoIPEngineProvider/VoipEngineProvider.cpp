#include "VoipEngineProvider.h"

#include "BaseApi/IBaseApi.h"
#include "CdEngine/TsCdEngineApi.h"
#include "VoipEngineLog.h"

namespace {

const char kMmtelTagName[] = "+g.3gpp.icsi-ref";
const char kMmtelTagValue[] = "urn:urn-7:3gpp-service.ims.icsi.mmtel";

IVoipManager* Manager() {
  IVoipFactory* factory = IVoipFactory::GetVoipFactory();
  return factory ? factory->GetVoipManager() : nullptr;
}

VString MmtelTag() { return VString(kMmtelTagName) + "=\"" + kMmtelTagValue + "\""; }

}  // namespace

VoipEngineProviderFactory::VoipEngineProviderFactory() = default;
VoipEngineProviderFactory::~VoipEngineProviderFactory() = default;

TsVoipEngineApi* TsVoipEngineFactory::GetVoipEngineApi() { return VoipEngineProvider::Get(); }

VoipEngineProvider* VoipEngineProvider::Get() {
  static VoipEngineProvider provider;
  return &provider;
}

VoipEngineProvider::VoipEngineProvider()
    : m_pVoipListener(nullptr),
      m_initialised(false),
      m_engineState(0),
      m_callIdCounter(0),
      m_responseCode(-1) {
  Reset();
}

VoipEngineProvider::~VoipEngineProvider() = default;

void VoipEngineProvider::AddProvideAcceptConact(int, VString&) {}

void VoipEngineProvider::Reset() {
  m_pVoipListener = nullptr;
  m_initialised = false;
  m_callIdCounter = 0;
  m_responseCode = -1;
  m_lastIncomingNumber.Empty();
  m_sessions.Clear();
}

int VoipEngineProvider::CheckVoipStarted() {
  if (!m_initialised) return VOIP_ENGINE_NOT_INIT;
  if (m_engineState != 1) return VOIP_ENGINE_NOT_STARTED;
  return 0;
}

int VoipEngineProvider::FindSessionIndex(int callId, int* index) {
  VE_LOG(DBG, "%s, callID: %d", __func__, callId);
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallID() == callId) {
      VE_LOG(DBG, "Session Validity");
      if (index) *index = static_cast<int>(i);
      return 0;
    }
  }
  VE_LOG(ERR, "Session Invalidity");
  return VOIP_ENGINE_INVALID_CALL;
}

VoipEngineProviderSession* VoipEngineProvider::Lookup(int callId, int* code) {
  int index = -1;
  *code = FindSessionIndex(callId, &index);
  return *code == 0 ? SessionAt(index) : nullptr;
}

int VoipEngineProvider::GetPendingCallType(int callId) const {
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallID() == callId) return m_sessions[i].GetPendingCallType();
  }
  return 0;
}

int VoipEngineProvider::GetEngineSession(IVoipSession* session) {
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetSession() == session) return static_cast<int>(i);
  }
  return -1;
}

int VoipEngineProvider::Init() {
  VE_LOG(INFO, "%s", __func__);
  m_initialised = true;
  m_engineState = 0;
  return 0;
}

int VoipEngineProvider::AddVoipEngineListener(TsVoipEngineListener* listener) {
  VE_LOG(INFO, "%s", __func__);
  if (listener == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "listener", VOIP_ENGINE_FAIL);
    return VOIP_ENGINE_FAIL;
  }
  m_pVoipListener = listener;
  return 0;
}

void VoipEngineProvider::RemoveVoipEngineListener(TsVoipEngineListener*) {
  VE_LOG(INFO, "%s", __func__);
  m_pVoipListener = nullptr;
}

// The own tags merged into one Contact parameter text by the capability engine.
VString VoipEngineProvider::FeatureTagText() {
  VString out;
  TsCdEngineApi* cd = TsCdEngineFactory::GetCdEngineApi();
  if (cd != nullptr) cd->ReStoreCapaGlobalFormat(m_featureTags, out);
  return out;
}

void VoipEngineProvider::RegisterFeatureTag() {
  Vector<VString> tags;
  tags.PushBack(MmtelTag());
  TsCdEngineApi* cd = TsCdEngineFactory::GetCdEngineApi();
  if (cd != nullptr) cd->AddCapabilities(tags);
}

void VoipEngineProvider::WithdrawFeatureTag() {
  Vector<VString> tags;
  tags.PushBack(MmtelTag());
  TsCdEngineApi* cd = TsCdEngineFactory::GetCdEngineApi();
  if (cd != nullptr) cd->RemoveCapabilities(tags);
}

int VoipEngineProvider::Start() {
  VE_LOG(INFO, "%s, engine state: %d", __func__, m_engineState);
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "m_pVoipListener", VOIP_ENGINE_NO_LISTENER);
    return VOIP_ENGINE_NO_LISTENER;
  }
  IVoipManager* manager = Manager();
  if (manager == nullptr) {
    VE_LOG(ERR, "pManager == NULL");
    return VOIP_ENGINE_FAIL;
  }
  manager->SetVoipSessionListener(static_cast<IVoipSessionListener*>(this), nullptr);
  if (!manager->Start()) {
    VE_LOG(ERR, "VoipManager start fail");
    return VOIP_ENGINE_NOT_STARTED;
  }
  m_engineState = 1;
  RegisterFeatureTag();
  m_featureTags.Clear();
  m_featureTags.PushBack(MmtelTag());
  manager->SetVoipMediaFeatureParam(FeatureTagText());
  return 0;
}

int VoipEngineProvider::Stop() {
  VE_LOG(INFO, "%s, engine state: %d", __func__, m_engineState);
  int result = TerminateAllSession();
  if (result != 0) {
    VE_LOG(ERR, "Not stop(error code :%d)", result);
    return result;
  }
  IVoipManager* manager = Manager();
  if (manager != nullptr) {
    manager->SetVoipSessionListener(nullptr, nullptr);
    manager->Stop();
  }
  m_engineState = 2;
  WithdrawFeatureTag();
  m_featureTags.Clear();
  return 0;
}

int VoipEngineProvider::CreateSession(int callType, int* callId) {
  VE_LOG(INFO, "%s, call type: %d", __func__, callType);
  VE_CHECK_STARTED();
  IVoipManager* manager = Manager();
  if (manager == nullptr) {
    VE_LOG(ERR, "pManager == NULL");
    return VOIP_ENGINE_FAIL;
  }
  if (manager->GetMediaInfo(callType) == nullptr) {
    VE_LOG(ERR, "Not Defined media info of type %d", callType);
    return VOIP_ENGINE_BAD_CALL_TYPE;
  }
  VoipEngineProviderSession record;
  int typed = record.SetCallType(callType);
  if (typed != 0) return typed;
  record.SetCallID(m_callIdCounter + 1);
  if (!m_sessions.PushBack(record)) return VOIP_ENGINE_FAIL;
  ++m_callIdCounter;
  if (callId) *callId = m_callIdCounter;
  return 0;
}

int VoipEngineProvider::GetCallType(int callId, int* callType) {
  VE_LOG(INFO, "%s, callID: %d", __func__, callId);
  VE_CHECK_STARTED();
  if (callType == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "callType", VOIP_ENGINE_FAIL);
    return VOIP_ENGINE_FAIL;
  }
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallID() == callId) {
      VE_LOG(DBG, "call Type: %d", m_sessions[i].GetCallType());
      *callType = m_sessions[i].GetCallType();
      return 0;
    }
  }
  return VOIP_ENGINE_INVALID_CALL;
}

int VoipEngineProvider::GetCallState(int callId, int* callState) {
  VE_LOG(INFO, "%s, callID: %d", __func__, callId);
  VE_CHECK_STARTED();
  if (callState == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "callState", VOIP_ENGINE_FAIL);
    return VOIP_ENGINE_FAIL;
  }
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallID() == callId) {
      VE_LOG(DBG, "state : %d", m_sessions[i].GetCallState());
      *callState = m_sessions[i].GetCallState();
      return 0;
    }
  }
  VE_LOG(DBG, "Session Invalidity");
  return VOIP_ENGINE_INVALID_CALL;
}

int VoipEngineProvider::CheckSessionValidity(int callId) {
  VE_LOG(INFO, "%s, callID: %d", __func__, callId);
  VE_CHECK_STARTED();
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallID() == callId && m_sessions[i].GetCallState() != ve::kStateClosed) {
      VE_LOG(DBG, "Session is Valid");
      return 0;
    }
  }
  VE_LOG(DBG, "Session is Invalid");
  return VOIP_ENGINE_INVALID_CALL;
}

int VoipEngineProvider::GetEngineState() { return m_engineState; }

int VoipEngineProvider::GetValidSessionCount() {
  VE_LOG(INFO, "%s", __func__);
  VE_CHECK_STARTED();
  return static_cast<int>(m_sessions.Size());
}

int VoipEngineProvider::GetSessionCallID(int index) {
  VE_LOG(INFO, "%s, index: %d", __func__, index);
  if (!m_initialised) {
    VE_LOG(ERR, "Not init.");
    return VOIP_ENGINE_NOT_INIT;
  }
  if (m_engineState != 1) {
    VE_LOG(ERR, "Not Started!");
    return VOIP_ENGINE_NOT_STARTED;
  }
  int count = static_cast<int>(m_sessions.Size());
  if (index < 0 || index >= count) {
    VE_LOG(ERR, "Out of index! Session count: %d, input index: %d", count, index);
    return VOIP_ENGINE_FAIL;
  }
  return m_sessions[static_cast<uint32_t>(index)].GetCallID();
}

int VoipEngineProvider::TerminateAllSession() {
  VE_LOG(INFO, "%s", __func__);
  VE_CHECK_STARTED();
  // Snapshot the identifiers: every record present now is visited once, whatever the table does.
  Vector<int> ids;
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) ids.PushBack(m_sessions[i].GetCallID());
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    int index = -1;
    if (FindSessionIndex(ids[i], &index) != 0) continue;
    int state = m_sessions[static_cast<uint32_t>(index)].GetCallState();
    if (state == ve::kStateIncoming) {
      Deny(ids[i], 480, nullptr, true);
    } else if (state >= ve::kStateNone && state <= ve::kStateConnected) {
      HangUp(ids[i], true);
    } else {
      // A call that has ended stays in the table until its record is taken: nothing wrong.
      VE_LOG(DBG, "call_id: %d, Invalid state : %d", ids[i], state);
      continue;
    }
    if (FindSessionIndex(ids[i], &index) == 0) m_sessions.RemoveAt(static_cast<uint32_t>(index));
  }
  return 0;
}

int VoipEngineProvider::OnTimer(IVTimer* timer) {
  uint32_t i = 0;
  while (i < m_sessions.Size()) {
    VoipEngineProviderSession& record = m_sessions[i];
    VE_LOG(DBG, "[%d] state: %d", static_cast<int>(i), record.GetCallState());
    if (record.GetCallState() == ve::kStateClosed && record.GetValidityTimer() == timer) {
      VE_LOG(DBG, "VoipEngineSession(%d) is removed", record.GetCallID());
      m_sessions.RemoveAt(i);
      continue;
    }
    ++i;
  }
  return 0;
}
