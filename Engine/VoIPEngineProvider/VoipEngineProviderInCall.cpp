// Commands on a call that is set up: hold, resume, refresh, transfers, DTMF, participants and
// the call-type change.
#include "BaseApi/IBaseApi.h"
#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"

namespace {

// Method type to the method name; only UPDATE (1) and INVITE (2) are taken.
const char* MethodName(int type) {
  static const char* const kNames[] = {"", "UPDATE", "INVITE", "INFO", "PRACK"};
  return type >= 0 && type <= 4 ? kNames[type] : "";
}

}  // namespace

// Record present with a call object; *record is set on 0.
#define VE_RECORD_CHECKS(callId, record)                               \
  do {                                                                 \
    int code_ = 0;                                                     \
    record = Lookup(callId, &code_);                                   \
    if (code_ != 0) return code_;                                      \
    if (record == nullptr) {                                           \
      VE_LOG(ERR, "Invalid index");                                    \
      return VOIP_ENGINE_INVALID_CALL;                                 \
    }                                                                  \
    if (record->GetSession() == nullptr) {                             \
      VE_LOG(ERR, "VoipSession is NULL");                              \
      return VOIP_ENGINE_BAD_SESSION;                                  \
    }                                                                  \
  } while (0)

namespace {

int ConnectedWithMethod(VoipEngineProviderSession* record, int methodType) {
  if (record->GetCallState() != ve::kStateConnected) {
    VE_LOG(ERR, "Call is not connected!");
    return VOIP_ENGINE_FAIL;
  }
  if (methodType != 1 && methodType != 2) {
    VE_LOG(ERR, "Invalid SIP method type(%d). Use INVITE or UPDATE", methodType);
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

int ConnectedAndHeld(VoipEngineProviderSession* record, bool held) {
  if (record->GetCallState() != ve::kStateConnected) {
    VE_LOG(ERR, "Call is not connected!");
    return VOIP_ENGINE_FAIL;
  }
  if (held && record->GetCallEvent() != 3) {
    VE_LOG(ERR, "Call is not Held!");
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

}  // namespace

namespace {

int HoldOrResume(VoipEngineProviderSession* record, int hold, int methodType) {
  int code = ConnectedWithMethod(record, methodType);
  if (code != 0) return code;
  if (!record->GetSession()->Hold(hold, VString(MethodName(methodType)), 4)) {
    VE_LOG(ERR, "Fail to call voipSession->Hold()!");
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

}  // namespace

int VoipEngineProvider::Hold(int callId, int methodType) {
  VE_LOG(INFO, "%s, call id: %d, method type: %d ", __func__, callId, methodType);
  VE_CHECK_STARTED();
  VoipEngineProviderSession* record = nullptr;
  VE_RECORD_CHECKS(callId, record);
  return HoldOrResume(record, 1, methodType);
}

int VoipEngineProvider::Resume(int callId, int methodType) {
  VE_LOG(INFO, "%s, call id: %d, method type: %d ", __func__, callId, methodType);
  VE_CHECK_STARTED();
  VoipEngineProviderSession* record = nullptr;
  VE_RECORD_CHECKS(callId, record);
  return HoldOrResume(record, 0, methodType);
}

int VoipEngineProvider::SessionRefresh(int callId, int methodType) {
  VE_LOG(INFO, "%s, call id: %d, method type: %d ", __func__, callId, methodType);
  VE_CHECK_STARTED();
  VoipEngineProviderSession* record = nullptr;
  VE_RECORD_CHECKS(callId, record);
  int code = ConnectedWithMethod(record, methodType);
  if (code != 0) return code;
  if (!record->GetSession()->SessionRefresh(VString(MethodName(methodType)))) {
    VE_LOG(ERR, "Fail to call voipSession->SessionRefresh()!");
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

int VoipEngineProvider::ConsultativeTransfer(int callId, int targetCallId) {
  VE_LOG(INFO, "%s, call id: %d, target call id: %d ", __func__, callId, targetCallId);
  VE_CHECK_STARTED();
  int index = -1;
  int target = -1;
  int code = FindSessionIndex(callId, &index);
  if (code != 0) return code;
  code = FindSessionIndex(targetCallId, &target);
  if (code != 0) return code;
  VoipEngineProviderSession* record = SessionAt(index);
  VoipEngineProviderSession* other = SessionAt(target);
  if (record == nullptr || other == nullptr) {
    VE_LOG(ERR, "Invalid index");
    return VOIP_ENGINE_INVALID_CALL;
  }
  if (record->GetSession() == nullptr || other->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL");
    return VOIP_ENGINE_BAD_SESSION;
  }
  if (record->GetCallState() != ve::kStateConnected ||
      other->GetCallState() != ve::kStateConnected) {
    VE_LOG(ERR, "Call is not connected!");
    return VOIP_ENGINE_FAIL;
  }
  if (record->GetCallEvent() != 3 || other->GetCallEvent() != 3) {
    VE_LOG(ERR, "Call is not Held!");
    return VOIP_ENGINE_FAIL;
  }
  if (!record->GetSession()->ConsultativeTransfer(
          other->GetSession(), static_cast<IVoipTransferResultListener*>(this))) {
    VE_LOG(ERR, "Fail to call voipSession->ConsultativeTransfer()!");
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

int VoipEngineProvider::BlindTransfer(int callId, const char* targetUri) {
  VE_LOG(INFO, "%s, call id: %d, target: %s ", __func__, callId, targetUri ? targetUri : "");
  VE_CHECK_STARTED();
  VoipEngineProviderSession* record = nullptr;
  VE_RECORD_CHECKS(callId, record);
  int code = ConnectedAndHeld(record, true);
  if (code != 0) return code;
  if (!record->GetSession()->BlindTransfer(targetUri,
                                           static_cast<IVoipTransferResultListener*>(this))) {
    VE_LOG(ERR, "Fail to call voipSession->BlindTransfer()!");
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

int VoipEngineProvider::SendDtmfInfo(int callId, char digit) {
  VE_LOG(INFO, "%s, call id: %d , digit: %c, 0x%x", __func__, callId, digit,
         static_cast<unsigned>(static_cast<unsigned char>(digit)));
  VE_CHECK_STARTED();
  int code = 0;
  VoipEngineProviderSession* record = Lookup(callId, &code);
  if (code != 0) return code;
  if (record == nullptr || record->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL");
    return VOIP_ENGINE_BAD_SESSION;
  }
  char text[2] = {digit, '\0'};
  return record->GetSession()->SendDtmfInfo(text) ? 0 : VOIP_ENGINE_FAIL;
}

int VoipEngineProvider::AddParticipant(int callId, const char* participantUri) {
  VE_LOG(INFO, "%s, call id: %d, participant: %s ", __func__, callId,
         participantUri ? participantUri : "");
  VE_CHECK_STARTED();
  VoipEngineProviderSession* record = nullptr;
  VE_RECORD_CHECKS(callId, record);
  int code = ConnectedAndHeld(record, false);
  if (code != 0) return code;
  if (!record->GetSession()->AddParticipant(participantUri)) {
    VE_LOG(ERR, "Fail to call voipSession->AddParticipant()!");
    return VOIP_ENGINE_FAIL;
  }
  return 0;
}

int VoipEngineProvider::IsConferenceCall(int callId, int* flag) {
  VE_CHECK_STARTED();
  int code = 0;
  VoipEngineProviderSession* record = Lookup(callId, &code);
  if (code != 0) return code;
  if (record == nullptr || record->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL!");
    return VOIP_ENGINE_FAIL;
  }
  if (flag) *flag = record->GetSession()->IsConferenceCall() ? 1 : 0;
  return 0;
}

// The event of a call-type command, or the missing-listener result.
#define VE_TYPE_EVENT(record, event)                                                        \
  do {                                                                                      \
    (record)->SetCallEvent(event);                                                          \
    if (m_pVoipListener == nullptr) {                                                       \
      V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "m_pVoipListener", VOIP_ENGINE_NO_LISTENER); \
      return VOIP_ENGINE_NO_LISTENER;                                                       \
    }                                                                                       \
    m_pVoipListener->OnVoipEvent((record)->GetCallID(), (record)->GetCallType(),            \
                                 (record)->GetCallState(), event, m_responseCode);          \
    return 0;                                                                               \
  } while (0)

int VoipEngineProvider::ChangeCallType(int callId, int newCallType) {
  VE_LOG(INFO, "%s, call ID: %d ,call type: %d", __func__, callId, newCallType);
  VE_CHECK_STARTED();
  if (newCallType == 0) return VOIP_ENGINE_BAD_CALL_TYPE;
  int code = 0;
  VoipEngineProviderSession* record = Lookup(callId, &code);
  if (code != 0) return code;
  if (record == nullptr) {
    VE_LOG(ERR, "Invalid index");
    return VOIP_ENGINE_INVALID_CALL;
  }
  if (record->GetCallState() != ve::kStateConnected) {
    VE_LOG(ERR, "Call is not connected yet!");
    return VOIP_ENGINE_FAIL;
  }
  int conference = 0;
  code = IsConferenceCall(callId, &conference);
  if (code != 0) return code;
  if (conference) {
    VE_LOG(ERR, "Can't change call type in conference call!");
    return VOIP_ENGINE_FAIL;
  }
  record = Lookup(callId, &code);
  if (record == nullptr) return VOIP_ENGINE_INVALID_CALL;
  if (record->GetCallType() == newCallType) {
    VE_LOG(DBG, "new calltype and old calltype is same.");
    return VOIP_ENGINE_NOT_SUPPORTED;
  }
  if (record->GetSession()->IsCallHold()) {
    VE_LOG(ERR, "ChangeCallType is not support at hold state.");
    return VOIP_ENGINE_FAIL;
  }
  if (record->GetCallEvent() == 9) {
    VE_LOG(ERR, "There is already ongoing CallTypeChange tying. Cancel it first.");
    return VOIP_ENGINE_FAIL;
  }
  if (record->GetCallEvent() == 10) {
    VE_LOG(ERR, "There is incoming CallTypeChange request. Reject it first.");
    return VOIP_ENGINE_FAIL;
  }
  VRefPtr<IVParam> param;
  if (!IBaseApi::GetBaseFactory()->CreateParam(&param)) {
    VE_LOG(ERR, "CreateParam fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  param->SetValue("VP_CallType", newCallType);
  if (!record->GetSession()->ChangeCallType(param.Get())) {
    VE_LOG(ERR, "SendInvite fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  record->SetPendingCallType(newCallType);
  VE_TYPE_EVENT(record, 9);
}

// Readiness, lookup, connected, and the event a call-type answer needs.
int VoipEngineProvider::TypeChangeChecks(int callId, int needEvent, const char* eventText,
                                         VoipEngineProviderSession** out) {
  VE_CHECK_STARTED();
  int code = 0;
  VoipEngineProviderSession* record = Lookup(callId, &code);
  if (code != 0) return code;
  if (record == nullptr) {
    VE_LOG(ERR, "Invalid index");
    return VOIP_ENGINE_INVALID_CALL;
  }
  if (record->GetCallState() != ve::kStateConnected) {
    VE_LOG(ERR, "Call is not connected yet!");
    return VOIP_ENGINE_FAIL;
  }
  if (record->GetCallEvent() != needEvent) {
    VE_LOG(ERR, "%s", eventText);
    return VOIP_ENGINE_FAIL;
  }
  if (record->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL");
    return VOIP_ENGINE_BAD_SESSION;
  }
  *out = record;
  return 0;
}

int VoipEngineProvider::CancelCallTypeChanging(int callId) {
  VE_LOG(INFO, "%s, call id: %d", __func__, callId);
  VoipEngineProviderSession* record = nullptr;
  int code = TypeChangeChecks(callId, 9, "Call type changing is not trying.", &record);
  if (code != 0) return code;
  record->SetPendingCallType(0);
  if (!record->GetSession()->CancelCallTypeChanging()) {
    VE_LOG(ERR, "SendCancel fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  VE_TYPE_EVENT(record, 11);
}

int VoipEngineProvider::AnswerCallTypeChanging(int callId) {
  VE_LOG(INFO, "%s, call id: %d", __func__, callId);
  VoipEngineProviderSession* record = nullptr;
  int code = TypeChangeChecks(callId, 10, "There is no Call Type Change Request.", &record);
  if (code != 0) return code;
  if (!record->GetSession()->AnswerCallTypeChanging(nullptr)) {
    VE_LOG(ERR, "Send 200 OK fail");
    return VOIP_ENGINE_SEND_FAIL;
  }
  return 0;
}

int VoipEngineProvider::DenyCallTypeChanging(int callId, int code, const char* reason) {
  VE_LOG(INFO, "%s, call id: %d, code: %d, reason: %s", __func__, callId, code,
         reason ? reason : "");
  VoipEngineProviderSession* record = nullptr;
  int checked = TypeChangeChecks(callId, 10, "There is no Call Type Change Request.", &record);
  if (checked != 0) return checked;
  record->SetPendingCallType(0);
  if (!record->GetSession()->DenyCallTypeChanging(static_cast<unsigned long>(code), VString())) {
    VE_LOG(ERR, "Send %d response fail", code);
    return VOIP_ENGINE_SEND_FAIL;
  }
  VE_TYPE_EVENT(record, 13);
}
