// The call engine's callbacks turned into record changes and call events, the incoming call's
// record and its remote party, and requests received inside a call.
#include "BaseApi/IBaseApi.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipUri.h"
#include "VoipEngineLog.h"
#include "VoipEngineProvider.h"

namespace {

VString IceRemoteText(IVoipSession* call) {
  VString text;
  IVParam* param = call->GetParam();
  if (param != nullptr) param->GetValue("IceRemoteCandidateInfo", text);
  return text;
}

}  // namespace

VoipEngineProviderSession* VoipEngineProvider::EventSession(IVoipSession* session,
                                                            const char* name, bool transfer) {
  if (session == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, "session");
    return nullptr;
  }
  int index = GetEngineSession(session);
  if (index < 0) {
    if (transfer) {
      VE_LOG(ERR, "eSession is NULL");
    } else {
      VE_LOG(INFO, "%s Valid session count is 0 (current=%d)", name, -1);
    }
    return nullptr;
  }
  return SessionAt(index);
}

bool VoipEngineProvider::Report(const VoipEngineProviderSession& record, int respCode) {
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, "m_pVoipListener");
    return false;
  }
  m_pVoipListener->OnVoipEvent(record.GetCallID(), record.GetCallType(), record.GetCallState(),
                               record.GetCallEvent(), respCode);
  return true;
}

void VoipEngineProvider::StopMedia(VoipEngineProviderSession& record) {
  if (!record.m_audioUsable && !record.m_videoUsable) return;
  record.m_audioUsable = 0;
  record.m_videoUsable = 0;
  m_pVoipListener->OnMediaEvent(record.GetCallID(), record.GetCallType(), 0, 0, 1);
}

void VoipEngineProvider::RemoveSession(IVoipSession* session) {
  int index = GetEngineSession(session);
  if (index >= 0) m_sessions.RemoveAt(static_cast<uint32_t>(index));
}

void VoipEngineProvider::AttachListeners(IVoipSession* session, bool conference) {
  session->SetStatusListener(static_cast<IVoipStatusListener*>(this), nullptr);
  session->AddVoipNegotiationListener(static_cast<IVoipNegotiationListener*>(this));
  session->SetRequestListener(static_cast<IVoipRequestListener*>(this));
  if (conference) {
    session->SetConferenceInfoListener(static_cast<IVoipConferenceInfoListener*>(this));
  }
}

void VoipEngineProvider::GetUserInfo(VString text, VString& user, VString& displayName) {
  if (text.IsEmpty()) return;
  IKorvaneFactory* factory = IKorvaneFactory::GetKorvaneFactory();
  VRefPtr<ISipParser> parser;
  VRefPtr<ISipNameAddress> address;
  if (!factory->CreateSipParser(&parser) || !factory->CreateSipNameAddress(&address)) return;
  parser->put_Buffer(text.GetData(), static_cast<unsigned>(text.GetLength()), true);
  if (!address->Parse(2, parser.Get())) return;
  displayName = address->GetName();
  ISipUri* uri = address->GetUri();
  user = uri ? uri->get_User() : VString();
}

VString VoipEngineProvider::GetRemoteNumber(ISipHeaders* headers, int role) {
  if (headers == nullptr) return VString();
  VString asserted = headers->GetValue("P-Asserted-Identity", 0);
  VString peer = headers->GetValue(role == 2 ? "From" : "To", 0);
  VString privacy = headers->GetValue("Privacy", 0);
  if (!privacy.IsEmpty() && privacy.Find("id") >= 0) asserted.Empty();
  VString assertedUser, assertedName, peerUser, peerName;
  GetUserInfo(asserted, assertedUser, assertedName);
  GetUserInfo(peer, peerUser, peerName);
  if (!assertedName.IsEmpty()) return assertedName;
  if (!assertedUser.IsEmpty()) return assertedUser;
  if (!peerName.IsEmpty()) return peerName;
  return peerUser;
}

int VoipEngineProvider::CreateIncomingSession(IVoipSession* session) {
  VoipEngineProviderSession record;
  ++m_callIdCounter;
  record.SetCallID(m_callIdCounter);
  record.SetSession(session);
  m_sessions.PushBack(record);
  VE_LOG(DBG, "Engine Session Added, Count = %d ", static_cast<int>(m_sessions.Size()));
  return static_cast<int>(m_sessions.Size()) - 1;
}

void VoipEngineProvider::OnVoipSessionIncoming(IVoipSession* session, ISipRequest* invite,
                                               void*) {
  VE_LOG(INFO, "%s", __func__);
  if (session == nullptr || invite == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, session == nullptr ? "session" : "invite", 1);
    return;
  }
  m_lastIncomingNumber = GetRemoteNumber(invite->GetHeaders(), 2);
  AttachListeners(session, true);
  int index = CreateIncomingSession(session);
  VoipEngineProviderSession& record = m_sessions[static_cast<uint32_t>(index)];
  record.SetCaller(m_lastIncomingNumber.GetConstData());
  record.SetCallee(session->GetCallee().GetConstData());
  record.SetRole(2);
  record.SetCallState(ve::kStateIncoming);
  record.SetCallType(session->GetCallType());
  record.SetCallEvent(0);
  if (session->GetParam() != nullptr) record.SetRemoteCandidateInfo(IceRemoteText(session));
  IResourceLists* recipients = session->GetRecivedRecipientList();
  if (recipients != nullptr) {
    VE_LOG(INFO, "Recived INVITE has recipient-list xml. save it.");
    record.SetRecvRecipientInfo(recipients);
  }
  if (m_pVoipListener != nullptr) {
    m_pVoipListener->OnVoipEvent(record.GetCallID(), record.GetCallType(), ve::kStateIncoming, 0,
                                 m_responseCode);
  }
}

void VoipEngineProvider::OnVoipSessionAutoRejected(IVoipSession*, ISipRequest*, int) {
  VE_LOG(INFO, "%s OnVoipSessionAutoRejected() called.", __func__);
}

void VoipEngineProvider::OnInitialOfferCreated(int, IVoipSession*, ISdp*) {
  VE_LOG(INFO, "%s OnInitialOfferCreated() called.", __func__);
}

void VoipEngineProvider::OnRefreshed(IVoipSession*, void*) { VE_LOG(INFO, "%s", __func__); }

void VoipEngineProvider::OnInfoResponse(IVoipSession* session, int result, int code, void*) {
  VE_LOG(INFO, "%s", __func__);
  // Results 1 and 3: the DTMF or hook-flash INFO failed finally. The application hears it
  // (event 17) with the call's state and the final status, so a refusal reads apart from spent
  // challenges; the record keeps its event, which the in-call commands read.
  if (result != 1 && result != 3) return;
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr || m_pVoipListener == nullptr) return;
  m_pVoipListener->OnVoipEvent(record->GetCallID(), record->GetCallType(), record->GetCallState(),
                               ve::kEventInfoFailed, code);
}

void VoipEngineProvider::OnProvisionalResponse(IVoipSession* session, int code, void*,
                                               VString earlyBody) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetRemoteCandidateInfo(earlyBody);
  if (code == 100) {
    VE_LOG(DBG, "QSIP_RESP_TRYING");
    return;
  }
  if (code == 180 || code == 181) record->SetCallEvent(1);
  if (code == 183) record->SetCallEvent(2);
  record->SetCallState(ve::kStateAlerting);
  record->SetCallee(session->GetCallee().GetConstData());
  Report(*record, code);
}

void VoipEngineProvider::OnDeny(IVoipSession* session, int code, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateDisconnected);
  record->SetCallEvent(21);
  if (m_pVoipListener == nullptr) {
    Report(*record, code);
    return;
  }
  StopMedia(*record);
  Report(*record, code);
}

void VoipEngineProvider::OnCanceled(IVoipSession* session, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateCanceled);
  record->SetCallEvent(0);
  if (m_pVoipListener == nullptr) {
    Report(*record, m_responseCode);
    return;
  }
  StopMedia(*record);
  Report(*record, m_responseCode);
  RemoveSession(session);
}

void VoipEngineProvider::OnConnected(IVoipSession* session, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(0);
  record->SetCallee(session->GetCallee().GetConstData());
  if (record->GetRole() == 1 && session->GetParam() != nullptr) {
    record->SetRemoteCandidateInfo(IceRemoteText(session));
  }
  Report(*record, m_responseCode);
}

void VoipEngineProvider::OnDisconnected(IVoipSession* session, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, "m_pVoipListener");
    return;
  }
  if (record->m_audioUsable || record->m_videoUsable) {
    // Media of another call goes on while this side holds this one.
    if (record->GetCallEvent() == 3 && m_sessions.Size() > 1) {
      record->m_audioUsable = 0;
      record->m_videoUsable = 0;
    } else {
      StopMedia(*record);
    }
  }
  int state = record->GetCallState();
  if (state == ve::kStateDisconnected || state == ve::kStateCanceled ||
      state == ve::kStateClosed) {
    VE_LOG(DBG, "Session was already DISCONNECTED.");
    return;
  }
  record->SetCallState(ve::kStateDisconnected);
  record->SetCallEvent(0);
  Report(*record, m_responseCode);
}

void VoipEngineProvider::OnRefreshError(IVoipSession* session, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateDisconnected);
  record->SetCallEvent(19);
  if (m_pVoipListener != nullptr) StopMedia(*record);
  Report(*record, m_responseCode);
}

void VoipEngineProvider::OnHoldEvent(IVoipSession* session, int kind, unsigned long code, void*) {
  VE_LOG(INFO, "%s( type: %d )", __func__, kind);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  static const int kEvents[] = {3, 4, 5, 6, 7, 8};
  int event = kind >= 0 && kind <= 5 ? kEvents[kind] : 0;
  int resp = kind >= 0 && kind <= 3 ? static_cast<int>(code) : m_responseCode;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(event);
  Report(*record, resp);
}

void VoipEngineProvider::OnCallTypeChangingIncoming(IVoipSession* session, int callType, void*) {
  VE_LOG(INFO, "%s( type: %d )", __func__, callType);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallEvent(10);
  record->SetPendingCallType(callType);
  if (m_pVoipListener == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, "m_pVoipListener");
    return;
  }
  m_pVoipListener->OnVoipEvent(record->GetCallID(), callType, record->GetCallState(), 10,
                               m_responseCode);
}

void VoipEngineProvider::OnCallTypeChangingCanceled(IVoipSession* session, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallEvent(11);
  record->SetPendingCallType(0);
  Report(*record, m_responseCode);
}

void VoipEngineProvider::OnCallTypeChangingError(IVoipSession* session, unsigned long code,
                                                 void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallEvent(13);
  record->SetPendingCallType(0);
  Report(*record, static_cast<int>(code));
}

void VoipEngineProvider::OnCallTypeChanged(IVoipSession* session, int callType, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallEvent(12);
  record->SetCallType(callType);
  Report(*record, m_responseCode);
}

void VoipEngineProvider::OnError(IVoipSession* session, int kind, unsigned long code, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateDisconnected);
  if (m_pVoipListener != nullptr) {
    StopMedia(*record);
    static const int kEvents[] = {20, 21, 23, 20, 22, 20};
    if (kind >= 1 && kind <= 6) record->SetCallEvent(kEvents[kind - 1]);
  }
  Report(*record, static_cast<int>(code));
}

void VoipEngineProvider::OnClosed(IVoipSession* session, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateClosed);
  record->SetCallEvent(0);
  if (Report(*record, m_responseCode)) RemoveSession(session);
}

void VoipEngineProvider::OnSessionRedirected(IVoipSession* session, unsigned long code, void*) {
  VE_LOG(INFO, "%s", __func__);
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateRedirect);
  record->SetCallEvent(0);
  Report(*record, static_cast<int>(code));
}

void VoipEngineProvider::OnSessionReplaced(IVoipSession* oldSession, IVoipSession* newSession,
                                           ISipHeaders* headers) {
  VE_LOG(INFO, "%s (%p, %p)", __func__, static_cast<void*>(oldSession),
         static_cast<void*>(newSession));
  if (oldSession == nullptr || newSession == nullptr) {
    V_LOG_BAD_PARAM("VoipEngine", 512, 512, oldSession == nullptr ? "oldSession" : "newSession");
    return;
  }
  VoipEngineProviderSession* record = EventSession(oldSession, __func__, true);
  if (record == nullptr) return;
  oldSession->SetStatusListener(nullptr, nullptr);
  oldSession->RemoveNegotiationListener(static_cast<IVoipNegotiationListener*>(this));
  oldSession->SetRequestListener(nullptr);
  record->SetSession(newSession);
  AttachListeners(newSession, false);
  VString number = GetRemoteNumber(headers, newSession->GetRole());
  if (record->GetRole() == 1) {
    record->SetCallee(number.GetConstData());
  } else {
    record->SetCaller(number.GetConstData());
  }
  if (record->GetCallEvent() == 7) {
    record->SetCallState(ve::kStateConnected);
    record->SetCallEvent(8);
    if (!Report(*record, m_responseCode)) return;
    record = EventSession(newSession, __func__, true);
    if (record == nullptr) return;
  }
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(29);
  Report(*record, m_responseCode);
}

bool VoipEngineProvider::OnReceiveRequest(IVoipSession* session, ISipRequest* request, void*) {
  VE_LOG(DBG, "%s", __func__);
  if (session == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipEngine", 512, 512, "session", 0);
    return false;
  }
  VoipEngineProviderSession* record = EventSession(session, __func__, false);
  if (record == nullptr || request == nullptr) return false;
  int method = request->GetMethod();
  if (method == ISipMethod::INFO) {
    // An INFO without a body is reported with an empty text.
    ISipContents* body = request->GetContents();
    VString text = body ? body->GetContent() : VString();
    if (m_pVoipListener != nullptr) {
      m_pVoipListener->OnNotifyEvent(record->GetCallID(), 0, text.GetConstData());
    }
  } else if (method != ISipMethod::PRACK) {
    return false;
  }
  if (!session->SendResponse(request, 200, nullptr, nullptr, nullptr)) {
    VE_LOG(ERR, "SendResponse fail");
    return false;
  }
  return true;
}

void VoipEngineProvider::OnCallTransferSuccess(IVoipSession* session) {
  VoipEngineProviderSession* record = EventSession(session, __func__, true);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(25);
  Report(*record, m_responseCode);
}

void VoipEngineProvider::OnCallTransferError(IVoipSession* session, unsigned long code) {
  VoipEngineProviderSession* record = EventSession(session, __func__, true);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(26);
  Report(*record, static_cast<int>(code));
}

void VoipEngineProvider::OnReceiveTransferStatus(IVoipSession* session, unsigned long code) {
  VoipEngineProviderSession* record = EventSession(session, __func__, true);
  if (record == nullptr) return;
  record->SetCallState(ve::kStateConnected);
  record->SetCallEvent(28);
  Report(*record, static_cast<int>(code));
}
