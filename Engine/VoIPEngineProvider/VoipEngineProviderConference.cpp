// Recipient list and conference state of a call by call identifier, and the conference
// callbacks of the call engine.
#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"

namespace {

// Common checks of the three queries: the record and its call object.
VoipEngineProviderSession* QueryRecord(VoipEngineProvider* provider, int callId, int* code) {
  int index = -1;
  *code = provider->FindSessionIndex(callId, &index);
  if (*code != 0) return nullptr;
  VoipEngineProviderSession* record = provider->SessionAt(index);
  if (record == nullptr || record->GetSession() == nullptr) {
    VE_LOG(ERR, "VoipSession is NULL!");
    *code = VOIP_ENGINE_FAIL;
    return nullptr;
  }
  return record;
}

}  // namespace

int VoipEngineProvider::GetRecipientInfoCount(int callId, int* count) {
  int code = 0;
  VoipEngineProviderSession* record = QueryRecord(this, callId, &code);
  if (record == nullptr) return code;
  *count = record->GetRecvRecipientInfoCount();
  return 0;
}

int VoipEngineProvider::GetRecipientInfo(int callId, const TS_RECIPIENT_INFO** info, int index) {
  int code = 0;
  VoipEngineProviderSession* record = QueryRecord(this, callId, &code);
  if (record == nullptr) return code;
  *info = record->GetRecvRecipientInfo(index);
  return *info != nullptr ? 0 : VOIP_ENGINE_FAIL;
}

int VoipEngineProvider::GetConferenceInfo(int callId, const TS_CALL_CONFERENCE_INFO** info) {
  int code = 0;
  VoipEngineProviderSession* record = QueryRecord(this, callId, &code);
  if (record == nullptr) return code;
  *info = record->GetConferenceInfo();
  return 0;
}

void VoipEngineProvider::OnAddParticipantSuccess(IVoipSession* session) {
  VE_LOG(DBG, "%s", __func__);
  EventSession(session, __func__, true);
}

void VoipEngineProvider::OnAddParticipantFailed(IVoipSession* session, unsigned long) {
  VE_LOG(DBG, "%s", __func__);
  EventSession(session, __func__, true);
}

void VoipEngineProvider::OnConferenceStarted(IVoipSession* session) {
  VE_LOG(DBG, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, true);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(14);
  Report(*record, 200);
}

void VoipEngineProvider::OnConferenceStartFailed(IVoipSession* session, unsigned long code) {
  VE_LOG(DBG, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, true);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(15);
  Report(*record, static_cast<int>(code));
}

void VoipEngineProvider::OnReceiveConferenceInfo(IVoipSession* session,
                                                 const _VoipConferenceInfo& info) {
  VE_LOG(DBG, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, true);
  if (record == nullptr) return;
  record->SetConferenceInfo(info);
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(16);
  Report(*record, m_responseCode);
}
