// Hold and resume by re-INVITE or UPDATE, the classification of a peer's re-offer, and the
// change of a call between audio and video in both directions.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSockAddr.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

// Fills the code argument of OnHoldEvent when the peer's re-INVITE, and not a response to our own
// request, changed the hold. It lies far above the range of SIP status codes, so a listener can
// tell the two apart.
const unsigned long kPeerEvent = 4294967295UL;

// A null line counts as one without the attribute, so callers may pass a kind that the SDP does
// not have.
bool Has(ISdpMedia* media, const char* attribute) {
  return media && media->FindAttribute(attribute, 0) >= 0;
}

bool DecodeSdp(const VString& text, VRefPtr<ISdp>& sdp) {
  return VoipUtil::DecodeSdp(text, sdp, "CreateSdp Fail", "SDP Decode fail");
}

// The last live audio and video lines (the last line of a kind when none of it is live).
bool LastLines(ISdp* sdp, ISdpMedia*& audio, ISdpMedia*& video) {
  // Both are cleared first, so a kind without a line comes back null. A true result says only that
  // the SDP has some media line; callers still have to check both pointers.
  audio = video = nullptr;
  ISdpMediaCollection* all = sdp->GetMediaCollection();
  if (all == nullptr || all->GetMediaCount() == 0) {
    VOIP_LOG(ERR, "No media information in this SDP");
    return false;
  }
  // A disabled line (port 0) is passed over for a live one of its kind: a secure offer keeps its
  // clear alternative in place disabled (RFC 3264 section 8), which holds nothing.
  auto take = [](ISdpMedia*& kept, ISdpMedia* line) {
    // With audio lines on ports 5004 and 0 the first is kept; with 0 and 5004, or 5004 and 5006,
    // the later one replaces it.
    if (kept == nullptr || line->GetPort() != 0 || kept->GetPort() == 0) kept = line;
  };
  for (unsigned i = 0; i < all->GetMediaCount(); ++i) {
    ISdpMedia* each = all->GetMedia(i);
    VString kind(each->GetMediaType());
    if (kind.CompareNoCase("audio") == 0) take(audio, each);
    if (kind.CompareNoCase("video") == 0) take(video, each);
  }
  return true;
}

// -1: no usable connection (logged); 1: the line is held by its address, port or direction.
int LineHeld(ISdp* sdp, ISdpMedia* media) {
  ISdpConnection* connection = media->GetConnection();
  if (connection == nullptr) {
    VOIP_LOG(DBG, "No audio connection, Use main connection line");
    connection = sdp->GetConnection();
  }
  if (connection == nullptr) {
    VOIP_LOG(ERR, "No audio connection");
    return -1;
  }
  IVSockAddr* address = connection->GetAddress();
  if (address == nullptr) {
    VOIP_LOG(ERR, "Connection Address is NULL");
    return -1;
  }
  // Address and port give a first verdict and the line's own direction then overrides it. Port 0
  // with sendrecv or no direction stays held, port 0 with recvonly becomes 0, and port 5004 with
  // sendonly becomes 1.
  int held = (!address->IsValidIP() || media->GetPort() == 0) ? 1 : 0;
  if (Has(media, "sendonly") || Has(media, "inactive")) {
    held = 1;
  } else if (Has(media, "recvonly")) {
    held = 0;
  }
  return held;
}

// The session-level connection to the unspecified address of the main local family.
bool UseAnyAddress(ISdp* sdp) {
  VRefPtr<ISdpConnection> connection;
  if (!ISdpFactory::GetSdpFactory()->CreateSdpConnection(&connection)) return false;
  // Without a main local address the family falls back to IPv4, which gives 0.0.0.0.
  V_LocalIP* main = IBaseApi::GetBaseFactory()->GetLocalAddrManager()->GetMainLocalIP();
  int family = main ? main->version : 4;
  VRefPtr<IVSockAddr> address;
  if (!IBaseApi::GetBaseFactory()->CreateSockAddr(&address, family)) {
    VOIP_LOG(ERR, "ERROR Create Socket Addr");
    return false;
  }
  address->SetAddress(family == 6 ? "::" : "0.0.0.0");
  connection->SetAddress(address.Get());
  sdp->SetConnection(connection.Get());
  return true;
}

// Off unless the configuration exists, has the key and holds exactly 1. Otherwise a hold is
// expressed by the direction attributes alone.
bool HoldWithAnyAddress() {
  int value = 0;
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  return config && config->GetValue("VoIP", "HoldWithAnyAddr", value) && value == 1;
}

// The parameter comes without its leading semicolon, which is added here.
VString StackContactWith(const VString& param) { return VoipUtil::StackContact() + ";" + param; }

}  // namespace

// Combines our wish with the hold the peer has already placed (_isCallHeldOn). Holding gives
// sendonly, or inactive if the peer holds too; resuming gives sendrecv, or recvonly while the peer
// still holds, because our resume does not lift the peer's hold.
int VoipSession::GetHoldOfferType(bool on) {
  if (on) return _isCallHeldOn ? OFFER_INACTIVE : OFFER_SENDONLY;
  return _isCallHeldOn ? OFFER_RECVONLY : OFFER_SENDRECV;
}

// Builds the SDP for both hold and resume; the direction passed in is the only difference.
// _localSdp is replaced at the very end, so a failed build leaves the previous local description
// in place.
bool VoipSession::CreateHoldOffer(ISipContents** out, int audioType, int videoType) {
  if (!_param) {
    VOIP_LOG(ERR, "Param is NULL");
    return false;
  }
  VOIP_LOG(DBG, "CreateSDP");
  VRefPtr<ISdp> sdp;
  if (!VoipUtil::CreateSDP(&sdp)) return false;
  if (_sdpNegotiator == nullptr) {
    VoipManager::Get()->ApplyMediaInfo(GetCallType());
    _sdpNegotiator = ISDPNegoFactory::GetSingleton()->SDPNegotiatorCreate();
    if (_sdpNegotiator == nullptr) return false;
  }
  int audio = OFFER_NONE, video = OFFER_NONE;
  // Only the low four bits select the media: 1 is audio, 2 video and 4 both, so 0x14 counts as 4.
  // A medium the call does not use stays at OFFER_NONE.
  switch (GetCallType() & 0x0F) {
    case 1:
      audio = audioType;
      break;
    case 2:
      video = videoType;
      break;
    case 4:
      audio = audioType;
      video = videoType;
      break;
    default:
      break;
  }
  if (_sdpNegotiator->CreateOffer(sdp.Get(), static_cast<OfferType>(audio),
                                  static_cast<OfferType>(video), true) != 0) {
    VOIP_LOG(ERR, "CreateOffer Fail (Audio)");
    return false;
  }
  // RFC 3264 section 8 lets a re-offer drop no m= line and wants a higher o= version when the
  // description changes. Both adjustments must come before WrapSdp encodes the text.
  KeepEveryLine(sdp.Get());
  if (!IncreaseSdpOriginVersion(sdp.Get())) VOIP_LOG(DBG, "Fail to increase SDP origin version");
  ISdpMedia* a = nullptr;
  ISdpMedia* v = nullptr;
  if (!LastLines(sdp.Get(), a, v)) return false;
  if (a == nullptr && v == nullptr) {
    VOIP_LOG(ERR, "No audio media information in this SDP");
    return false;
  }
  if (HoldWithAnyAddress()) {
    VOIP_LOG(DBG, "Create Hold Offer SDP");
    if (!UseAnyAddress(sdp.Get())) return false;
  }
  VOIP_LOG(DBG, "Encode Body");
  if (!WrapSdp(sdp.Get(), out, "Offer Encode Fail")) return false;
  _localSdp = sdp;
  return true;
}

// Answers the offer that OnReceivedReInvite has just given to the negotiator with RecvOffer. No
// negotiator is created here, unlike in CreateHoldOffer, since a new one would have no offer to
// answer.
bool VoipSession::CreateHoldAnswer(ISipContents** out) {
  VRefPtr<ISdp> sdp;
  if (!VoipUtil::CreateSDP(&sdp)) return false;
  if (_sdpNegotiator == nullptr) return false;
  int type = GetCallType() & 0x0F;
  bool audio = type == 1 || type == 4;
  bool video = type == 2 || type == 4;
  SDP_MEDIA_FORMAT format;
  int result = _sdpNegotiator->CreateAnswer(sdp.Get(), format, audio, video);
  if (result == 0 && !IncreaseSdpOriginVersion(sdp.Get())) {
    VOIP_LOG(DBG, "Fail to increase SDP origin version");
  }
  // The result is handed over even when it is an error, and the return value here decides whether
  // the answer goes on. The origin version above is raised only for a result of 0.
  if (!ReportNegotiation(result, format, false)) {
    VOIP_LOG(DBG, "ERROR : [VoipSession::CreateAnswer] Fail m_sdpNegotiator->CreateAnswer\n");
    return false;
  }
  if (HoldWithAnyAddress() && !UseAnyAddress(sdp.Get())) return false;
  if (!WrapSdp(sdp.Get(), out, "Encode Fail")) return false;
  _localSdp = sdp;
  return true;
}

// False means "not held" but also "not readable" or "no audio or video line". OnReceivedReInvite
// therefore decodes the offer and refuses a bad one before it asks.
bool VoipSession::IsHoldOnOff(VString text, bool) {
  VRefPtr<ISdp> sdp;
  if (!DecodeSdp(text, sdp)) return false;
  ISdpMedia* audio = nullptr;
  ISdpMedia* video = nullptr;
  if (!LastLines(sdp.Get(), audio, video)) return false;
  if (audio == nullptr && video == nullptr) {
    VOIP_LOG(ERR, "No audio/video media information in this SDP");
    return false;
  }
  int held = 0;
  if (audio) {
    held = LineHeld(sdp.Get(), audio);
    if (held < 0) return false;
  }
  if (video) {
    int v = LineHeld(sdp.Get(), video);
    if (v < 0) return false;
    // With both kinds present the video line's verdict is the one kept, yet an audio line without
    // a usable connection has already ended the check.
    held = v;
    if (audio && ((Has(audio, "sendrecv") && Has(video, "inactive")) ||
                  (Has(audio, "inactive") && Has(video, "sendrecv")))) {
      held = 0;  // one active medium: a call type change
    }
  }
  // The session-level direction is consulted only when the lines showed no hold: a line without a
  // direction under a session-level sendonly ends up held.
  if (held == 0) {
    if (sdp->FindAttribute("sendonly") >= 0 || sdp->FindAttribute("inactive") >= 0) {
      held = 1;
    } else if (sdp->FindAttribute("recvonly") >= 0) {
      held = 0;
    }
  }
  return held == 1;
}

// Needs both an audio and a video line, and reads the type from their directions. callType is
// written only when true is returned, so the caller's preset value survives otherwise.
bool VoipSession::IsCallTypeChange(VString text, int& callType) {
  VRefPtr<ISdp> sdp;
  if (!DecodeSdp(text, sdp)) return false;
  ISdpMedia* audio = nullptr;
  ISdpMedia* video = nullptr;
  if (!LastLines(sdp.Get(), audio, video)) return false;
  if (audio == nullptr || video == nullptr) {
    VOIP_LOG(DBG, "No audio/video media information in this SDP");
    return false;
  }
  // Audio/video of sendrecv/sendrecv gives 4, sendrecv/inactive 1 and inactive/sendrecv 2. A plain
  // hold with sendonly on both lines matches nothing, stays at -1 and is left to IsHoldOnOff.
  int type = -1;
  if (Has(audio, "sendrecv")) {
    if (Has(video, "sendrecv")) {
      type = 4;
    } else if (Has(video, "inactive")) {
      type = 1;
    } else {
      type = 0;
    }
  } else if (Has(audio, "inactive") && Has(video, "sendrecv")) {
    type = 2;
  }
  if (type < 0) {
    VOIP_LOG(ERR, "No audio/video media information in this SDP");
    return false;
  }
  int current = GetCallType();
  if (type == current) return false;
  VOIP_LOG(INFO, "Call type of Re-INVITE is different( %d ) with current( %d )", type, current);
  callType = type;
  return true;
}

// Sends the request and returns; the outcome arrives later through OnHoldEvent. A false return
// leaves _holdRequestState at 0, so another attempt is not blocked.
bool VoipSession::Hold(int on, VString method, int offerType) {
  VOIP_LOG(DBG, "Hold %d", on);
  VString target;
  if (!CanModify(target)) return false;
  VRefPtr<ISipContents> body;
  if (on) {
    VOIP_LOG(DBG, "Hold On");
    // offerType serves only as a guard here. The direction that is sent comes from
    // GetHoldOfferType, which knows whether the peer holds as well.
    if (offerType == 0) {
      VOIP_LOG(ERR, "Can't hold with offer type SendRecv!");
      return false;
    }
    // With _noOffer set the body stays null and the request goes out without SDP.
    if (_noOffer == 0) {
      int type = GetHoldOfferType(true);
      if (!CreateHoldOffer(&body, type, type)) {
        VOIP_LOG(ERR, "CreateOffer Fail");
        return false;
      }
      _pendingBody = body;
    }
  } else {
    VOIP_LOG(DBG, "Hold Off");
    if (_noOffer == 0) {
      int type = GetHoldOfferType(false);
      if (!CreateHoldOffer(&body, type, type)) {
        VOIP_LOG(ERR, "CreateOffer Fail");
        return false;
      }
    }
  }
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  SetPreconditionTag(headers.Get());
  SetSessionExpires(headers.Get(), true);
  if (!SendModification(method, target, headers.Get(), body.Get(),
                        on ? _holdRequest : _resumeRequest)) {
    return false;
  }
  // Set only after the request went out, since a pending state makes CanModify refuse further
  // changes. OnReceivedInviteResponse turns 1 into event 0 on a 200 and event 1 on failure, and 2
  // into events 2 and 3.
  _holdRequestState = on ? 1 : 2;
  return true;
}

// Sorts a re-INVITE into four cases: no SDP (we offer in the 200), a clash with our own hold
// (491), a call type change (the listener decides), and the rest, which is answered at once as
// hold, resume or refresh.
void VoipSession::OnReceivedReInvite(IInviteSession* session, ISipRequest* request, void*) {
  if (session == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "sesssion");
    return;
  }
  if (request == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "invite");
    return;
  }
  // Keeps the call alive until the return, even if a listener drops its own reference during a
  // callback.
  VRefPtr<IVoipSession> self(this);
  // A 100 stops the peer from retransmitting the INVITE while the answer is prepared.
  session->Provision(100, static_cast<const char*>(nullptr), nullptr, nullptr);
  VString text = VoipUtil::GetContent(request->GetContents(), "application/sdp");
  // An INVITE without SDP asks us for the offer. It travels in the 200, and the peer's answer
  // comes in the ACK, where OnReceivedAck passes it to ReceiveAnswer.
  if (text.IsEmpty()) {
    VRefPtr<ISipContents> body;
    if (!CreateOffer(&body, true, OFFER_SENDRECV, OFFER_SENDRECV, 0)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      // RFC 3261 14.2: a re-INVITE that cannot be taken still gets a final response.
      session->Unavailable(488, nullptr, nullptr, nullptr);
      return;
    }
    if (!session->Accept(static_cast<const char*>(nullptr), nullptr, body.Get())) {
      VOIP_LOG(ERR, "Accept Fail");
    }
    return;
  }
  // Two crossing offers cannot both be answered, so the peer is told to try again later (RFC 3261
  // 14.2).
  if (_holdRequestState != 0) {
    VOIP_LOG(DBG, "Own hold or resume is pending: 491");
    if (!session->Unavailable(491, nullptr, nullptr, nullptr)) {
      VOIP_LOG(ERR, "Unavailable fail (INVITE)");
    }
    return;
  }
  VRefPtr<ISdp> offer;
  if (!DecodeSdp(text, offer)) {
    session->Unavailable(488, nullptr, nullptr, nullptr);
    return;
  }
  IVoipStatusListener* listener = StatusListener();
  int callType = GetCallType();
  if (IsCallTypeChange(text, callType)) {
    // Without a listener nobody could accept or deny the change, and the INVITE would stay without
    // a final response.
    if (listener == nullptr) {
      VOIP_LOG(WARN, "IVoipStatusListener is NULL. Reject this Re-INVITE with 480.");
      session->Unavailable(480, nullptr, nullptr, nullptr);
      return;
    }
    _offeredCallType = callType;
    // The negotiator must fit the offered type before it takes the offer; AnswerCallTypeChanging
    // later builds its answer from this same negotiator.
    ReCreateSdpNetogiator(callType);
    if (_sdpNegotiator == nullptr || _sdpNegotiator->RecvOffer(offer.Get()) != 0) {
      VOIP_LOG(ERR, "RecvOffer Fail");
      session->Unavailable(488, nullptr, nullptr, nullptr);
      return;
    }
    CheckSessionTimer(request);
    // Set before the callback, because the listener may answer or deny from inside it and both
    // methods refuse unless the state is 2. No final response is sent here; a CANCEL meanwhile
    // puts the state back to 0.
    _callTypeChangeState = 2;
    listener->OnCallTypeChangingIncoming(this, callType, _statusUserData);
    return;
  }
  if (_sdpNegotiator == nullptr || _sdpNegotiator->RecvOffer(offer.Get()) != 0) {
    VOIP_LOG(ERR, "RecvOffer Fail");
    session->Unavailable(488, nullptr, nullptr, nullptr);
    return;
  }
  bool held = IsHoldOnOff(text, true);
  VRefPtr<ISipContents> body;
  bool built = held ? CreateHoldAnswer(&body) : CreateAnswer(&body, 0);
  if (!built) {
    VOIP_LOG(ERR, held ? "CreateHoldAnswer Fail" : "CreateAnswer Fail");
    session->Unavailable(488, nullptr, nullptr, nullptr);
    return;
  }
  // Stored only once an answer exists, so an offer refused with 488 leaves the former remote
  // description in force.
  _remoteSdp = offer;
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    session->Unavailable(500, nullptr, nullptr, nullptr);
    return;
  }
  CheckSessionTimer(request);
  // False goes with a response, as in AnswerCallTypeChanging; Hold and ChangeCallType pass true
  // for their requests.
  SetSessionExpires(headers.Get(), false);
  SetPreconditionTag(headers.Get());
  if (!session->Accept(headers.Get(), body.Get())) VOIP_LOG(ERR, "Accept Fail");
  if (VoipUtil::HasFocusParameter(request->GetValue("Contact"))) _conference = true;
  if (listener == nullptr) {
    VOIP_LOG(WARN, "IVoipStatusListener is NULL");
    return;
  }
  // A session refresh repeats the present state, for example a second sendonly offer during a
  // hold, and must not be reported as a new event.
  if (held == _isCallHeldOn) {
    VOIP_LOG(INFO, "isHold(%d) is equals _isCallHeldOn(%d). Don't call back hold event.",
             held ? 1 : 0, _isCallHeldOn ? 1 : 0);
    return;
  }
  // GetHoldOfferType reads this for our next own offer. Event 4 tells the listener that the peer
  // holds, 5 that it resumed.
  _isCallHeldOn = held;
  listener->OnHoldEvent(this, held ? 4 : 5, kPeerEvent, _statusUserData);
}

// Offers the new type by re-INVITE and returns before the peer has decided. The result comes as
// OnCallTypeChanged or OnCallTypeChangingError.
bool VoipSession::ChangeCallType(IVParam* param) {
  VOIP_LOG(DBG, "ChangeCallType");
  if (param == nullptr) {
    VOIP_LOG(ERR, "voipParam is NULL!!");
    return false;
  }
  int type = 0;
  param->GetValue("VP_CallType", type);
  VOIP_LOG(DBG, "Change call type to %d", type);
  VString target;
  if (!CanModify(target)) return false;
  int audio = OFFER_NONE, video = OFFER_NONE;
  switch (type) {
    case 2:
      audio = OFFER_INACTIVE;
      video = OFFER_SENDRECV;
      break;
    case 4:
      audio = video = OFFER_SENDRECV;
      break;
    case 1:
      audio = OFFER_SENDRECV;
      video = OFFER_INACTIVE;
      break;
    default:
      break;
  }
  // RFC 3264 8: a re-offer keeps every stream, so a change to one medium offers the other one
  // inactive; a negotiator without codecs for both offers the new medium alone.
  VRefPtr<ISipContents> body;
  bool offered = false;
  // For a single medium the negotiator is first built for type 4, so that both lines appear. A
  // change to 1 offers audio sendrecv and video inactive, the pattern that IsCallTypeChange reads
  // as 1.
  if (type == 1 || type == 2) {
    ReCreateSdpNetogiator(4);
    offered = CreateOffer(&body, true, audio, video, 4);
  }
  // Type 4 comes straight here; types 1 and 2 only when the offer with both lines could not be
  // made.
  if (!offered) {
    ReCreateSdpNetogiator(type);
    if (!CreateOffer(&body, true, audio, video, type)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      return false;
    }
  }
  _pendingBody = body;
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  SetPreconditionTag(headers.Get());
  SetSessionExpires(headers.Get(), true);
  VString contactParam;
  param->GetValue("ContactParam", contactParam);
  if (!contactParam.IsEmpty()) {
    VOIP_LOG(DBG, "Add Contact param");
    headers->AddHeader("Contact", StackContactWith(contactParam));
  }
  if (!StartInvite(target.GetConstData(), headers.Get(), body.Get())) {
    VOIP_LOG(ERR, "Invite Fail");
    // The call goes on unchanged, so its negotiator has to match the current type again.
    ReCreateSdpNetogiator(GetCallType());
    return false;
  }
  // The parameters are kept so that RetryCallTypeChange can send the same change again after a
  // 491. The requested type is what gets reported if the 200 leaves no type in _param.
  _callTypeChangeState = 1;
  _requestedCallType = type;
  _callTypeChangeParam = param;
  return true;
}

// Runs only while the change is still pending: QueueRetry leaves the state at 1 after a 491. The
// local reference keeps the parameters alive while ChangeCallType stores them anew.
void VoipSession::RetryCallTypeChange() {
  VRefPtr<IVParam> param = _callTypeChangeParam;
  if (_callTypeChangeState != 1 || !param) return;
  if (ChangeCallType(param.Get())) return;
  // The repeat could not be sent, so the change ends here and is reported with the 491 that made
  // it necessary. The state is cleared before the listener is called.
  _callTypeChangeState = 0;
  ReCreateSdpNetogiator(GetCallType());
  IVoipStatusListener* listener = StatusListener();
  if (listener == nullptr) {
    VOIP_LOG(WARN, "IVoipStatusListener is NULL");
    return;
  }
  listener->OnCallTypeChangingError(this, 491, _statusUserData);
}

// Withdraws our own pending re-INVITE. If the CANCEL cannot be sent the state stays 1 and the
// response is still reported. After success it is 0, so ReportFailure passes over the 487 that
// ends the re-INVITE.
bool VoipSession::CancelCallTypeChanging() {
  VOIP_LOG(DBG, "CancelCallTypeChanging");
  if (_callTypeChangeState != 1) {
    VOIP_LOG(ERR, "No Re-INVITE has been sended!");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  if (!_session || !_session->Cancel(headers.Get())) {
    VOIP_LOG(ERR, "Fail to send CANCEL!!");
    return false;
  }
  ReCreateSdpNetogiator(GetCallType());
  _callTypeChangeState = 0;
  return true;
}

// Accepts the change announced by OnCallTypeChangingIncoming. If no answer can be built the state
// stays 2, so the application can still send a final response with DenyCallTypeChanging.
bool VoipSession::AnswerCallTypeChanging(IVParam* param) {
  VOIP_LOG(DBG, "AnswerCallTypeChanging");
  if (_callTypeChangeState != 2) {
    VOIP_LOG(ERR, "No Re-INVITE has been received!");
    return false;
  }
  VRefPtr<ISipContents> body;
  if (!CreateAnswer(&body, _offeredCallType)) {
    VOIP_LOG(ERR, "CreateAnswer Fail");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  VString contactParam;
  if (param) param->GetValue("ContactParam", contactParam);
  if (!contactParam.IsEmpty()) headers->AddHeader("Contact", StackContactWith(contactParam));
  SetSessionExpires(headers.Get(), false);
  SetPreconditionTag(headers.Get());
  if (!_session || !_session->Accept(headers.Get(), body.Get())) {
    VOIP_LOG(ERR, "Fail to send 200 OK!!");
    ReCreateSdpNetogiator(GetCallType());
    return false;
  }
  // The new type does not count yet: OnReceivedAck waits for state 3, then writes VP_CallType and
  // calls OnCallTypeChanged.
  _callTypeChangeState = 3;
  return true;
}

bool VoipSession::DenyCallTypeChanging(unsigned long code, VString reason) {
  VOIP_LOG(DBG, "DenyCallTypeChanging");
  if (_callTypeChangeState != 2) {
    VOIP_LOG(ERR, "No Re-INVITE has been received!");
    return false;
  }
  bool sent = false;
  if (_session) {
    if (reason.IsEmpty()) {
      sent = _session->Unavailable(code, nullptr, nullptr, nullptr);
    } else {
      // A reason of busy becomes Q.850 ;cause=21 ;text="busy" in the Reason header. The text is
      // inserted as it is, between the quotes.
      VString value = VString("Q.850 ;cause=21 ;text=\"") + reason + "\"";
      sent = _session->Unavailable(code, "Reason", value.GetConstData(), nullptr);
    }
  }
  if (!sent) {
    VOIP_LOG(ERR, "Fail to send %d response!", static_cast<int>(code));
    return false;
  }
  // Reached only after the refusal was sent; until then the offer stays open and another attempt
  // is possible.
  _callTypeChangeState = 0;
  ReCreateSdpNetogiator(GetCallType());
  return true;
}

// Each new INVITE starts with its full number of re-sends; OnReceivedInviteResponse counts them up
// to kInviteResends. _session is used unchecked, so callers go through CanModify first.
bool VoipSession::StartInvite(const char* target, ISipHeaders* headers, ISipContents* body) {
  _resendCount = 0;
  return _session->Invite(target, headers, body);
}

bool VoipSession::SendModification(const VString& method, const VString& target,
                                   ISipHeaders* headers, ISipContents* body,
                                   VRefPtr<ISipRequest>& update) {
  if (method.CompareNoCase("INVITE") == 0) {
    if (!StartInvite(target.GetConstData(), headers, body)) {
      VOIP_LOG(ERR, "Invite Fail");
      return false;
    }
  } else if (method.CompareNoCase("UPDATE") == 0) {
    VRefPtr<ISipRequest> request;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInDialogRequest(15, &request)) {
      VOIP_LOG(ERR, "UPDATE Fail");
      return false;
    }
    request->SetHeaders(headers);
    if (body) request->SetContents(body);
    // The response to an UPDATE returns through IInDialogResponseListener and not through
    // OnReceivedInviteResponse.
    if (!_session->SendRequest(request.Get(), static_cast<IInDialogResponseListener*>(this),
                               nullptr)) {
      VOIP_LOG(ERR, "UPDATE Fail");
      return false;
    }
    // Hands the sent UPDATE back to the caller, which is _holdRequest or _resumeRequest in Hold.
    // An INVITE leaves that reference untouched.
    update = request;
  }
  return true;
}

// Gate for Hold and ChangeCallType, called before they build an offer, so a refusal leaves the
// negotiator and _localSdp as they were. On success target holds what RequestTarget supplied.
bool VoipSession::CanModify(VString& target) {
  if (!_session) {
    VOIP_LOG(ERR, "session is null");
    return false;
  }
  // Cleared when the pending request succeeds or fails, and also by QueueRetry, so a queued repeat
  // is not stopped by its own earlier attempt.
  if (_holdRequestState != 0) {
    VOIP_LOG(WARN, "Previous HOLD or RESUME request is still in progress.");
    return false;
  }
  return RequestTarget(target);
}
