#include "VoipEngineProviderSession.h"

#include <new>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"

namespace {
constexpr int kValidityCheckMs = 10000;
}

VoipEngineProviderSession::VoipEngineProviderSession()
    : m_audioUsable(0),
      m_videoUsable(0),
      m_callState(0),
      m_callId(0),
      m_callType(0),
      m_callEvent(0),
      m_pendingCallType(0),
      m_role(0),
      m_conferenceView(),
      m_recipients(nullptr) {
  BuildViews();
}

VoipEngineProviderSession::VoipEngineProviderSession(const VoipEngineProviderSession& other)
    : VoipEngineProviderSession() {
  CopyFrom(other);
}

VoipEngineProviderSession& VoipEngineProviderSession::operator=(
    const VoipEngineProviderSession& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

VoipEngineProviderSession::~VoipEngineProviderSession() {
  delete[] m_recipients;
  delete[] m_conferenceView.participants;
}

// A copy builds its own views over its own texts and never shares the other's.
void VoipEngineProviderSession::CopyFrom(const VoipEngineProviderSession& other) {
  m_session = other.m_session;
  m_validityTimer = other.m_validityTimer;
  m_audioUsable = other.m_audioUsable;
  m_videoUsable = other.m_videoUsable;
  m_callState = other.m_callState;
  m_callId = other.m_callId;
  m_callType = other.m_callType;
  m_callEvent = other.m_callEvent;
  m_pendingCallType = other.m_pendingCallType;
  m_mediaFormat = other.m_mediaFormat;
  m_caller = other.m_caller;
  m_callee = other.m_callee;
  m_role = other.m_role;
  m_conference = other.m_conference;
  m_remoteIce = other.m_remoteIce;
  m_localIce = other.m_localIce;
  m_recvRecipients = other.m_recvRecipients;
  m_recipientEntries = other.m_recipientEntries;
  BuildViews();
  BuildRecipients();
}

// The flat entries point at this record's own texts.
void VoipEngineProviderSession::BuildRecipients() {
  delete[] m_recipients;
  m_recipients = nullptr;
  if (m_recipientEntries.Empty()) return;
  m_recipients = new (std::nothrow) TS_RECIPIENT_INFO[m_recipientEntries.Size()]();
  if (m_recipients == nullptr) return;
  for (uint32_t i = 0; i < m_recipientEntries.Size(); ++i) {
    m_recipients[i].uri = m_recipientEntries[i].uri.GetConstData();
    m_recipients[i].kind = m_recipientEntries[i].kind;
    m_recipients[i].flag = m_recipientEntries[i].flag;
  }
}

void VoipEngineProviderSession::SetRecvRecipientInfo(IResourceLists* list) {
  m_recvRecipients = nullptr;
  m_recipientEntries.Clear();
  if (list != nullptr && list->Size() > 0) {
    m_recvRecipients = list;
    for (int i = 0; i < list->Size(); ++i) {
      Recipient entry;
      VString copyControl;
      bool anonymize = false;
      list->Get(entry.uri, copyControl, anonymize, i);
      entry.kind = copyControl.CompareNoCase("cc") == 0 ? 1
                   : copyControl.CompareNoCase("bcc") == 0 ? 2 : 0;
      entry.flag = anonymize ? 1 : 0;
      m_recipientEntries.PushBack(entry);
    }
  }
  BuildRecipients();
}

int VoipEngineProviderSession::GetRecvRecipientInfoCount() const {
  return m_recvRecipients ? m_recvRecipients->Size() : 0;
}

const TS_RECIPIENT_INFO* VoipEngineProviderSession::GetRecvRecipientInfo(int index) const {
  if (m_recipients == nullptr || index < 0 ||
      static_cast<uint32_t>(index) >= m_recipientEntries.Size()) {
    return nullptr;
  }
  return &m_recipients[index];
}

// The view points at this record's own copy of the conference information.
void VoipEngineProviderSession::BuildViews() {
  delete[] m_conferenceView.participants;
  m_conferenceView.participants = nullptr;
  m_conferenceView.version = m_conference.version;
  m_conferenceView.state = m_conference.state.GetConstData();
  m_conferenceView.entity = m_conference.entity.GetConstData();
  m_conferenceView.xmlText = m_conference.xmlText.GetConstData();
  m_conferenceView.participantCount = 0;
  uint32_t count = m_conference.participants.Size();
  if (count == 0) return;
  m_conferenceView.participants = new (std::nothrow) TS_CALL_CONFERENCE_PARTICIPANT[count]();
  if (m_conferenceView.participants == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    const _VoipConfParticipantInfo& p = m_conference.participants[i];
    m_conferenceView.participants[i].display = p.display.GetConstData();
    m_conferenceView.participants[i].entity = p.entity.GetConstData();
    m_conferenceView.participants[i].status = p.status.GetConstData();
  }
  m_conferenceView.participantCount = static_cast<int>(count);
}

int VoipEngineProviderSession::SetConferenceInfo(const _VoipConferenceInfo& info) {
  m_conference = info;
  BuildViews();
  return 0;
}

int VoipEngineProviderSession::SetCallType(int type) {
  if (type != 0 && type != 1 && type != 2 && type != 4) {
    VE_LOG(ERR, "Not allowed call type(error code :%d)", VOIP_ENGINE_BAD_CALL_TYPE);
    return VOIP_ENGINE_BAD_CALL_TYPE;
  }
  m_callType = type;
  return 0;
}

int VoipEngineProviderSession::SetCallState(int state) {
  m_callState = state;
  if (state != ve::kStateClosed) return 0;
  if (!m_validityTimer) {
    VE_LOG(DBG, "[%d] Create session validity check timer.", m_callId);
    if (!IBaseApi::GetBaseFactory()->CreateTimer(&m_validityTimer)) return 0;
  }
  VE_LOG(DBG, "[%d] Set session validity check timer.", m_callId);
  IVTimerManager* timers = IBaseApi::GetBaseFactory()->GetTimerManager();
  if (m_validityTimer->IsSet()) timers->KillTimer(m_validityTimer.Get());
  timers->SetTimer(m_validityTimer.Get(), kValidityCheckMs, VoipEngineProvider::Get(), false);
  return 0;
}

void VoipEngineProviderSession::SetMediaFormat(const SDP_MEDIA_FORMAT* format) {
  if (format != nullptr) m_mediaFormat = *format;
}

void VoipEngineProviderSession::SetRemoteCandidateInfo(VString text) {
  m_remoteIce = text;
  VE_LOG(DBG, "SetRemoteCandidateInfo() desc len: %d", m_remoteIce.GetLength());
}

void VoipEngineProviderSession::SetLocalCandidateInfo(VString text) {
  m_localIce = text;
  VE_LOG(DBG, "SetLocalCandidateInfo() desc len: %d", m_localIce.GetLength());
}

VString VoipEngineProviderSession::GetRemoteCandidateInfo() const {
  VE_LOG(DBG, "GetRemoteCandidateInfo() desc len: %d", m_remoteIce.GetLength());
  return m_remoteIce;
}

VString VoipEngineProviderSession::GetLocalCandidateInfo() const {
  VE_LOG(DBG, "GetLocalCandidateInfo() desc len: %d", m_localIce.GetLength());
  return m_localIce;
}
