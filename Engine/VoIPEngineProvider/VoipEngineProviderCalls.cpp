// Answer-side commands, hang-up and the getters of a call (the dial-up is in its own file).
#include "BaseApi/IBaseApi.h"
#include "BaseApi/VSdpLogText.h"
#include "SipApi/ISubscriberFactory.h"
#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"

namespace {
const char kCallWaiting[] = "<urn:alert:service:call-waiting>";
const char kEmpty[] = "";
}  // namespace

// Readiness, lookup, call object present, and this side was called.
int VoipEngineProvider::AnswerSideChecks(int callId, const char* name, int* index) {
  VE_LOG(INFO, "%s, call id: %d", name, callId);
  VE_CHECK_STARTED();
  int code = FindSessionIndex(callId, index);
  if (code != 0) return code;
  VoipEngineProviderSession* record = SessionAt(*index);
  if (record == nullptr) {
    VE_LOG(ERR, "Invalid index");
    return VOIP_ENGINE_INVALID_CALL;
  }
  if (record->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL");
    return VOIP_ENGINE_BAD_SESSION;
  }
  if (record->GetSession()->GetRole() == 1) {
    VE_LOG(ERR, "Only callee can answer");
    return VOIP_ENGINE_NOT_ALLOWED;
  }
  return 0;
}

bool VoipEngineProvider::IsCallWaiting() {
  if (m_sessions.Size() <= 1) return false;
  for (uint32_t i = 0; i < m_sessions.Size(); ++i) {
    if (m_sessions[i].GetCallState() == ve::kStateConnected) return true;
  }
  return false;
}

int VoipEngineProvider::Answer(int callId) {
  int index = -1;
  int code = AnswerSideChecks(callId, __func__, &index);
  if (code != 0) return code;
  VoipEngineProviderSession& record = m_sessions[static_cast<uint32_t>(index)];
  VRefPtr<IVParam> param;
  if (!IBaseApi::GetBaseFactory()->CreateParam(&param)) {
    VE_LOG(ERR, "CreateParam fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  VString ice = record.GetLocalCandidateInfo();
  if (ice.IsEmpty()) {
    // A call without ICE (every IMS call) has none: nothing is wrong.
    V_LOG(DBG, "VoipEngine", 512, 1, "Ice Descriptions must be set!");
  } else {
    param->SetValue("IceLocalCandidateInfo", ice.GetConstData());
  }
  VString tags = FeatureTagText();
  if (!tags.IsEmpty()) param->SetValue("ContactParam", tags.GetConstData());
  if (!record.GetSession()->Answer(param.Get())) {
    VE_LOG(ERR, "Answer fail");
    return VOIP_ENGINE_ANSWER_FAIL;
  }
  return 0;
}

// The common end of a successful Deny or HangUp.
int VoipEngineProvider::AfterDenyOrHangUp(int index, bool isNoCallback, bool remove) {
  VoipEngineProviderSession& record = m_sessions[static_cast<uint32_t>(index)];
  record.SetCallState(ve::kStateDisconnected);
  record.SetCaller(m_lastIncomingNumber.GetConstData());
  record.SetCallType(record.GetSession()->GetCallType());
  record.SetCallEvent(0);
  if (!remove && (record.m_audioUsable || record.m_videoUsable)) {
    record.m_audioUsable = 0;
    record.m_videoUsable = 0;
    FireOnMediaEvent(record.GetCallID(), record.GetCallType(), 0, 0, 1);
  }
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "m_pVoipListener", VOIP_ENGINE_NO_LISTENER);
    return VOIP_ENGINE_NO_LISTENER;
  }
  int callId = record.GetCallID();
  if (!isNoCallback) {
    m_pVoipListener->OnVoipEvent(callId, record.GetCallType(), ve::kStateDisconnected, 0,
                                 m_responseCode);
  }
  if (remove) {
    // The listener may have changed the table: remove the denied record by its identifier.
    int at = -1;
    if (FindSessionIndex(callId, &at) == 0) m_sessions.RemoveAt(static_cast<uint32_t>(at));
  }
  return 0;
}

int VoipEngineProvider::Deny(int callId, int code, const char* reason, bool isNoCallback) {
  int index = -1;
  int checked = AnswerSideChecks(callId, __func__, &index);
  if (checked != 0) return checked;
  VoipEngineProviderSession& record = m_sessions[static_cast<uint32_t>(index)];
  if (!record.GetSession()->Deny(code, VString(reason ? reason : ""))) {
    VE_LOG(ERR, "Fail to Deny");
    return VOIP_ENGINE_SEND_FAIL;
  }
  return AfterDenyOrHangUp(index, isNoCallback, true);
}

int VoipEngineProvider::HangUp(int callId, bool isNoCallback) {
  VE_LOG(INFO, "%s, call id: %d, isNoCallback: %d", __func__, callId, isNoCallback ? 1 : 0);
  VE_CHECK_STARTED();
  int index = -1;
  int code = FindSessionIndex(callId, &index);
  if (code != 0) return code;
  VoipEngineProviderSession* record = SessionAt(index);
  if (record == nullptr) {
    VE_LOG(ERR, "Invalid index");
    return VOIP_ENGINE_INVALID_CALL;
  }
  if (record->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL");
    return VOIP_ENGINE_BAD_SESSION;
  }
  if (!record->GetSession()->HangUp(isNoCallback)) {
    VE_LOG(ERR, "Fail to HangUp");
    return VOIP_ENGINE_SEND_FAIL;
  }
  return AfterDenyOrHangUp(index, isNoCallback, false);
}

int VoipEngineProvider::Ringing(int callId) {
  int index = -1;
  int code = AnswerSideChecks(callId, __func__, &index);
  if (code != 0) return code;
  VString alert(IsCallWaiting() ? kCallWaiting : kEmpty);
  if (!m_sessions[static_cast<uint32_t>(index)].GetSession()->Provision(180, alert)) {
    VE_LOG(ERR, "Provision(180) fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  return 0;
}

int VoipEngineProvider::SessionProgress(int callId, const char* text) {
  VE_LOG(INFO, "%s, call id: %d, candidate: %s ", __func__, callId,
         WithoutSdpSecrets(VString(text ? text : "")).GetConstData());
  int index = -1;
  int code = AnswerSideChecks(callId, __func__, &index);
  if (code != 0) return code;
  IVoipSession* call = m_sessions[static_cast<uint32_t>(index)].GetSession();
  bool sent;
  if (IsCallWaiting()) {
    sent = call->Provision(183, VString(kCallWaiting));
  } else if (text != nullptr && text[0] != '\0') {
    VRefPtr<ISipContents> body;
    if (!ISubscriberFactory::GetSubscriberFactory()->CreateSipContents(&body)) {
      VE_LOG(ERR, "CreateSipContents Fail");
      return VOIP_ENGINE_FAIL;
    }
    body->SetContentType("text", "plain");
    body->SetContent(text);
    sent = call->Provision(183, body.Get());
  } else {
    sent = call->Provision(183, VString());
  }
  if (!sent) {
    VE_LOG(ERR, "Provision(183) fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  return 0;
}

// A party text of a started provider's record: null when not started, empty for an unknown id.
const char* VoipEngineProvider::PartyText(int callId, const char* name, bool caller) {
  VE_LOG(INFO, "%s, call_id: %d", name, callId);
  if (CheckVoipStarted() != 0) {
    VE_LOG(ERR, "Voip is not ready (not init or already started");
    return nullptr;
  }
  int index = -1;
  if (FindSessionIndex(callId, &index) != 0) {
    VE_LOG(ERR, "Invalid call_id(%d)", callId);
    return kEmpty;
  }
  const VoipEngineProviderSession& record = m_sessions[static_cast<uint32_t>(index)];
  return (caller ? record.GetCaller() : record.GetCallee()).GetConstData();
}

const char* VoipEngineProvider::GetCaller(int callId) { return PartyText(callId, __func__, true); }

const char* VoipEngineProvider::GetCallee(int callId) {
  return PartyText(callId, __func__, false);
}

const char* VoipEngineProvider::GetRemoteContact(int callId) {
  VE_LOG(INFO, "%s, call_id: %d", __func__, callId);
  int index = -1;
  if (FindSessionIndex(callId, &index) != 0) return kEmpty;
  const VoipEngineProviderSession& record = m_sessions[static_cast<uint32_t>(index)];
  VE_LOG(DBG, "call role: %d", record.GetRole());
  if (record.GetRole() == 1) return record.GetCallee().GetConstData();
  if (record.GetRole() == 2) return record.GetCaller().GetConstData();
  return kEmpty;
}

const char* VoipEngineProvider::GetResponseContent(int callId) {
  int index = -1;
  if (FindSessionIndex(callId, &index) != 0) return nullptr;
  IVoipSession* call = m_sessions[static_cast<uint32_t>(index)].GetSession();
  if (call == nullptr) return nullptr;
  m_responseContent = call->GetResponseContent();
  return m_responseContent.GetConstData();
}

int VoipEngineProvider::SetIceLocalDescriptions(int callId, const char* text) {
  VE_LOG(DBG, "%s, callID: %d", __func__, callId);
  int index = -1;
  // A description for no call would be lost while the caller believes it set.
  int found = FindSessionIndex(callId, &index);
  if (found != 0) return found;
  VString desc(text ? text : "");
  m_sessions[static_cast<uint32_t>(index)].SetLocalCandidateInfo(desc);
  return desc.IsEmpty() ? VOIP_ENGINE_FAIL : 0;
}

const char* VoipEngineProvider::GetIceRemoteDescriptions(int callId) {
  VE_LOG(DBG, "GetIceRemoteDescriptions() callID: %d", callId);
  int index = -1;
  if (FindSessionIndex(callId, &index) != 0) return kEmpty;
  return m_sessions[static_cast<uint32_t>(index)].RemoteCandidateText().GetConstData();
}
