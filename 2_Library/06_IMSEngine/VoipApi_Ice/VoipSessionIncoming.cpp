// An incoming call: reading its INVITE, deflection, provisional responses and the answer.
#include <climits>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRepeatedLine.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/INameAddress.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

// A stream counts unless it is missing or marked "inactive"; one that is only sent or only
// received still counts. FindAttribute gives a negative index when the attribute is absent.
bool Active(ISdp* sdp, bool audio) {
  VRefPtr<ISdpMedia> media;
  bool found = audio ? VoipUtil::FindAudioMedia(sdp, &media) : VoipUtil::FindVideoMedia(sdp, &media);
  return found && media->FindAttribute("inactive", 0) < 0;
}

}  // namespace

// Sets _receivedRecipients only after a full decode. ProcessInvite clears the field beforehand, so
// a failure here means a call without a list and does not refuse it.
void VoipSession::ReadRecipientList(const VString& xml) {
  IResourceLists* made = nullptr;
  if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateResourceLists(&made) ||
      made == nullptr) {
    VOIP_LOG(ERR, "CreateResourceLists fail");
    return;
  }
  VRefPtr<IResourceLists> list(made, true);
  // A list that is not a resource-lists document is dropped, not half kept.
  if (!list->Decode(xml.GetConstData())) {
    VOIP_LOG(ERR, "Fail to decode the received resource list");
    return;
  }
  _receivedRecipients = list;
}

// Reads the INVITE into members and a parameter set, then takes or refuses the call. 0 means
// taken; 302, 488, 500 or 503 is the status with which it was refused here; -1 is a failure for
// which this method sends no response.
int VoipSession::ProcessInvite(IInviteSession* session, ISipRequest* invite) {
  if (session == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "session", -1);
    return -1;
  }
  if (invite == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "invite", -1);
    return -1;
  }
  _role = 2;
  _session = session;
  _remoteFrom = invite->GetValue("From");
  ISipHeaders* headers = invite->GetHeaders();
  VoipUtil::GetCallerInfo(headers, true, _caller, _callerUri);
  VoipUtil::GetCalleeInfo(headers, true, _callee, _calleeUri);
  VRefPtr<IVParam> param;
  if (!IBaseApi::GetBaseFactory()->CreateParam(&param)) {
    VOIP_LOG(ERR, "CreateVoipParam Fail");
    return -1;
  }
  CheckSessionTimer(invite);
  _remoteHeaders = headers;
  VRefPtr<ISdp> sdp;
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(&sdp)) {
    VOIP_LOG(ERR, "CreateSdp Fail");
    return -1;
  }
  VString text = VoipUtil::GetContent(invite->GetContents(), "application/sdp");
  if (text.IsEmpty()) {
    param->SetValue("VP_NOSDP", 1);
    // A null _remoteSdp is what later makes Answer put an offer of our own into the 200.
    _remoteSdp = nullptr;
  } else {
    param->SetValue("VP_NOSDP", sdp->Decode(text) ? 0 : 1);
    _remoteSdp = sdp;
  }
  VString ice;
  if (GetIceAttributes(text, ice)) {
    VOIP_LOG(DBG, "Ice Attributes parsing OK!");
    param->SetValue("IceRemoteCandidateInfo", ice.GetConstData());
  }
  _receivedRecipients = nullptr;
  if (invite->GetContents()) {
    VString list = VoipUtil::GetContent(invite->GetContents(), "application/resource-lists+xml");
    if (!list.IsEmpty()) ReadRecipientList(list);
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  int type = 0;
  VString acceptContact = invite->GetValue("Accept-Contact");
  if (config && !acceptContact.IsEmpty()) {
    // The filters are tried in this order and the first match wins: audio gives 1, video 2, both
    // together 4. A match here goes before what the SDP says.
    const char* keys[] = {"AcceptContactFilterAudio", "AcceptContactFilterVideo",
                          "AcceptContactFilterAV"};
    const int types[] = {1, 2, 4};
    for (int i = 0; i < 3 && type == 0; ++i) {
      VString filter;
      config->GetValue("VoIP", keys[i], filter);
      if (!filter.IsEmpty() && VoipUtil::CheckAcceptContactFilter(acceptContact, filter)) {
        type = types[i];
      }
    }
  }
  if (type == 0 && !text.IsEmpty()) {
    if (Active(sdp.Get(), true)) type = 1;
    // Audio has set type to 1 or left it 0. Active video turns 1 into 4 and 0 into 2; with both
    // streams inactive type stays 0 and the next step decides.
    if (Active(sdp.Get(), false)) type = type == 1 ? 4 : 2;
  }
  // Neither the filters nor the SDP gave a type, as in an INVITE without SDP. Our own media
  // settings decide: audio goes before video, and 4 replaces either.
  if (type == 0) {
    VoipManager* manager = VoipManager::Get();
    if (manager->GetMediaInfo(1)) {
      type = 1;
    } else if (manager->GetMediaInfo(2)) {
      type = 2;
    }
    if (manager->GetMediaInfo(4)) type = 4;
  }
  VString contact = invite->GetValue("Contact");
  _conference = VoipUtil::HasFocusParameter(contact);
  param->SetValue("VP_CallType", type);
  if (type == 2) {
    param->SetValue("AudioOfferType", 4);
    param->SetValue("VideoOfferType", 0);
  } else if (type == 4) {
    param->SetValue("AudioOfferType", 0);
    param->SetValue("VideoOfferType", 0);
  } else if (type == 1) {
    param->SetValue("AudioOfferType", 0);
    param->SetValue("VideoOfferType", 4);
  }
  param->SetValue("Accept", invite->GetValue("Accept").GetConstData());
  param->SetValue("ContactParam", contact.GetConstData());
  param->SetValue("AcceptContact", acceptContact.GetConstData());
  param->SetValue("PPreferredService", invite->GetValue("P-Preferred-Identity").GetConstData());
  param->SetValue("Subject", invite->GetValue("Subject").GetConstData());
  if (config == nullptr) {
    VOIP_LOG(ERR, "Fail to get config");
    return -1;
  }
  VString deflection;
  config->GetValue("VoIP", "UseCommunicationDeflection", deflection);
  // A configured target sends the call away before a negotiator is made, so a deflected call takes
  // no media ports. The target is parsed first, so that a malformed one gives 500 and not a 302
  // with a bad Contact.
  if (!deflection.IsEmpty()) {
    VRefPtr<INameAddress> address;
    if (!ISipFactory::GetSipFactory()->CreateNameAddress(&address) ||
        !address->Parse(INameAddress::CONTEXT_DIALOG, deflection)) {
      VOIP_LOG(ERR, "Wrong moved uri %s", deflection.GetConstData());
      if (!_session->Unavailable(500, nullptr, nullptr, nullptr)) VOIP_LOG(ERR, "Unavailable Fail");
      return 500;
    }
    // The angle brackets keep parameters of the URI inside it; without them they would be read as
    // parameters of the Contact header (RFC 3261 20).
    VString moved = VString("<") + deflection + ">";
    VOIP_LOG(DBG, "302 moved uri %s", moved.GetConstData());
    if (!_session->Unavailable(302, "Contact", moved.GetConstData(), nullptr)) {
      VOIP_LOG(ERR, "Unavailable Fail");
    }
    return 302;
  }
  VString allow = invite->GetValue("Allow");
  if (!allow.IsEmpty()) {
    VOIP_LOG(DBG, "Add Allow %s", allow.GetConstData());
    bool invites = allow.Find("INVITE") >= 0;
    bool updates = allow.Find("UPDATE") >= 0;
    // Only a peer that lists just one of the two methods changes _refreshMethod. With both or
    // neither in Allow, it keeps its value.
    if (invites && !updates) {
      VOIP_LOG(DBG, "update method is INVITE");
      _refreshMethod = 1;
    } else if (updates && !invites) {
      VOIP_LOG(DBG, "update method is UPDATE");
      _refreshMethod = 2;
    }
  }
  if (_sdpNegotiator == nullptr) {
    // Must come before the negotiator is created: the create call takes no argument, so it cannot
    // be told the call type.
    VoipManager::Get()->ApplyMediaInfo(type);
    _sdpNegotiator = ISDPNegoFactory::GetSingleton()->SDPNegotiatorCreate();
  }
  if (!text.IsEmpty()) {
    if (_sdpNegotiator == nullptr) {
      // No port or socket of ours to answer with: our shortage, not a fault of the offer
      // (RFC 3261 21.5.4), worth another try later.
      VOIP_LOG(ERR, "no media ports for the call: refused with 503");
      if (!_session->Unavailable(503, "Retry-After", "5", nullptr)) VOIP_LOG(ERR, "Unavailable Fail");
      return 503;
    }
    if (_sdpNegotiator->RecvOffer(sdp.Get()) != 0) {
      // Anyone may send us offers we cannot take: one line a while, not an error each.
      static VRepeatedLine* const refused = new VRepeatedLine(
          "Offers of incoming calls refused with 488", "VoipApi", 512, 1);
      VString unsaid;
      if (refused->Take(&unsaid)) {
        VOIP_LOG(INFO, "RecvOffer Fail: the offer is refused with 488%s", unsaid.GetConstData());
      }
      if (!_session->Unavailable(488, nullptr, nullptr, nullptr)) VOIP_LOG(ERR, "Unavailable Fail");
      return 488;
    }
  }
  // Stored only now that nothing can refuse the call any more. The listeners follow for the same
  // reason: a refused call does not register this object for callbacks.
  _param = param;
  _session->SetInviteSessionStateListener(static_cast<IInviteSessionStateListener*>(this),
                                          nullptr);
  _session->SetInDialogRequestListener(static_cast<IInDialogRequestListener*>(this), nullptr);
  return 0;
}

// True for an incoming call without a final response. Answer sets _connectionState to 2, which
// makes this false whatever status the session still shows.
bool VoipSession::IsRinging() {
  if (_role != 2 || _connectionState != 0 || !_session) return false;
  int status = _session->GetSessionStatus();
  return status == ISS_Initial || status == ISS_Proceeding || status == ISS_Early;
}

void VoipSession::StartRingLimit(int seconds) {
  // Zero or less means that no limit is set by this call.
  if (seconds <= 0) return;
  // A timer counts int milliseconds: a longer limit is the longest one it takes.
  const int ms = seconds > INT_MAX / 1000 ? INT_MAX / 1000 * 1000 : seconds * 1000;
  IBaseApi* base = IBaseApi::GetBaseFactory();
  _ringLimit = nullptr;
  if (!base->CreateTimer(&_ringLimit) ||
      !base->GetTimerManager()->SetTimer(_ringLimit.Get(), ms, this, false)) {
    // Not fatal: the call goes on ringing without a limit.
    VOIP_LOG(ERR, "Fail to set the ring time limit");
    _ringLimit = nullptr;
  }
}

// May be called with no timer running, as Answer does for a call without a limit.
void VoipSession::StopRingLimit() {
  if (!_ringLimit) return;
  IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(_ringLimit.Get());
  _ringLimit = nullptr;
}

// Refuses the call if it is still ringing and returns true. False means that it was answered or
// ended before the timer was handled, and nothing but the timer is touched.
bool VoipSession::RingLimitReached() {
  StopRingLimit();
  if (!IsRinging()) return false;
  // DeregisterSession may drop the manager's reference, and the listener is called after it with
  // this object.
  VRefPtr<IVoipSession> self(this);
  VOIP_LOG(INFO, "Incoming call not answered in time: refused with 480");
  // RFC 3261 21.4.18: the callee was reached but did not answer.
  if (!_session->Unavailable(480, nullptr, nullptr, nullptr)) VOIP_LOG(ERR, "Unavailable Fail");
  _connectionState = 0;
  ReleaseNegotiators();
  VoipManager::Get()->DeregisterSession(this);
  if (IVoipStatusListener* listener = StatusListener()) {
    listener->OnCanceled(this, _statusUserData);
  } else {
    VOIP_LOG(WARN, "IVoipStatusListener is NULL");
  }
  return true;
}

bool VoipSession::Provision(int code, VString alertInfo) {
  // Codes above 183 are refused, and so is 181, which reports a forwarded call.
  if (code < 1 || code > 183 || code == 181) {
    VOIP_LOG(ERR, "Invalid Provision Code");
    return false;
  }
  if (!_session) return false;
  bool sent = alertInfo.IsEmpty()
                  ? _session->Provision(code, static_cast<const char*>(nullptr), nullptr, nullptr)
                  : _session->Provision(code, "Alert-Info", alertInfo.GetConstData(), nullptr);
  if (!sent) {
    VOIP_LOG(ERR, "Provision Fail");
    return false;
  }
  return true;
}

// Keeps to the same codes as the other overload, but carries a body in place of an Alert-Info
// header.
bool VoipSession::Provision(int code, ISipContents* body) {
  if (code < 1 || code > 183 || code == 181) {
    VOIP_LOG(ERR, "Invalid Provision Code");
    return false;
  }
  if (!_session || !_session->Provision(code, static_cast<const char*>(nullptr), nullptr, body)) {
    VOIP_LOG(ERR, "Provision Fail");
    return false;
  }
  return true;
}

// Builds the 200 for an incoming call: SDP first, then ICE lines and headers, then Accept. Members
// that mark the call as answered change only after Accept succeeded.
bool VoipSession::Answer(IVParam* param) {
  if (_role == 1) {
    VOIP_LOG(ERR, "Caller can not Answer");
    return false;
  }
  if (!_session) return false;
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  VRefPtr<ISipContents> body;
  // The INVITE had no SDP, so the 200 carries our offer and the peer's answer is due in the ACK
  // (RFC 3261 13.2.1). The low four bits of the call type choose the streams: 1 audio, 2 video, 4
  // both.
  if (!_remoteSdp) {
    int audio = OFFER_NONE, video = OFFER_NONE;
    switch (GetCallType() & 0x0F) {
      case 1:
        audio = OFFER_SENDRECV;
        break;
      case 2:
        video = OFFER_SENDRECV;
        break;
      case 4:
        audio = video = OFFER_SENDRECV;
        break;
      default:
        break;
    }
    if (!CreateOffer(&body, true, audio, video, 0)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      _session->Unavailable(415, nullptr, nullptr, nullptr);
      return false;
    }
  } else if (!CreateAnswer(&body, 0)) {
    VOIP_LOG(ERR, "CreateAnswer Fail");
    return false;
  }
  VString ice, contactParam;
  if (param) {
    param->GetValue("IceLocalCandidateInfo", ice);
    param->GetValue("ContactParam", contactParam);
  }
  if (!ice.IsEmpty()) {
    // The ICE lines go into the finished SDP text, so this has to follow CreateOffer or
    // CreateAnswer.
    VString text = body->GetContent();
    InsertIceAttributes(text, ice);
    body->SetContent(text);
  }
  if (!contactParam.IsEmpty()) {
    VOIP_LOG(DBG, "Add Contact param");
    headers->AddHeader("Contact", VoipUtil::StackContact() + ";" + contactParam);
  }
  SetSessionExpires(headers.Get(), false);
  headers->AddHeader("Allow", "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, NOTIFY, REFER");
  SetPreconditionTag(headers.Get());
  VString restriction;
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config && config->GetValue("VoIP", "UseTerminatingIdentificationRestriction", restriction) &&
      restriction.Equals("1")) {
    // "Privacy: id" asks the network to withhold the identity given in the next header from the
    // caller (RFC 3325).
    headers->AddHeader("Privacy", "id");
    headers->AddHeader("P-Preferred-Identity", VString("<") + _calleeUri + ">");
  }
  if (!_session->Accept(headers.Get(), body.Get())) {
    VOIP_LOG(ERR, "Accept Fail");
    return false;
  }
  // Stopped only after Accept succeeded. When an earlier step fails, the limit keeps running and
  // can still refuse a call nobody manages to answer.
  StopRingLimit();
  _connectionState = 2;
  return true;
}

void VoipSession::FireOnSessionReplaced(IVoipSession* newSession) {
  IVoipStatusListener* listener = StatusListener();
  if (listener == nullptr) {
    VOIP_LOG(WARN, "IVoipStatusListener is NULL");
    return;
  }
  // newSession may be null; the listener then gets null for the headers too.
  listener->OnSessionReplaced(this, newSession,
                              newSession ? newSession->GetRemoteHeaders() : nullptr);
}
