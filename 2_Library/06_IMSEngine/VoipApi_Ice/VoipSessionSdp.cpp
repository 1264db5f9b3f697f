// Offer and answer of a call through its negotiator, and the ICE lines its SDP carries.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/VSdpLogText.h"
#include "SipApi/IInviteSessionFactory.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

// Makes and takes the SDP of a call: CreateOffer and CreateAnswer have _sdpNegotiator fill a
// description, wrap it as a SIP body and keep it in _localSdp, while the Receive methods feed the
// peer's answer to it and update _remoteSdp. A negotiator state of 1 is required before an answer
// is taken. Result 0 (changed) or 1 (unchanged) goes through ReportNegotiation to the media
// listeners; other results are failures. The stored descriptions feed the next offer, with its
// origin version and its media lines. VP_CallType in _param carries the call type from an answer
// to later offers.
const char kAnswerFail[] =
    "ERROR : [VoipSession::CreateAnswer] Fail m_sdpNegotiator->CreateAnswer, AudioOnly\n";
const char kIcePrefix[] = "a=kice";
// GetIceAttributes stops after taking this many lines, which bounds the loop on a peer's SDP.
const int kMaxIceLines = 51;

// Port 0 marks a rejected line. The line's own connection goes before the one of the session
// level, which applies to lines without their own; with no valid address from either the line does
// not count. Direction attributes are not looked at.
bool MediaActive(ISdp* sdp, ISdpMedia* media) {
  if (media == nullptr || media->GetPort() == 0) return false;
  ISdpConnection* connection = media->GetConnection();
  if (connection == nullptr) connection = sdp->GetConnection();
  if (connection == nullptr || connection->GetAddress() == nullptr) return false;
  return connection->GetAddress()->IsValidIP();
}

bool HasInactive(ISdpMedia* media) { return media->FindAttribute("inactive", 0) >= 0; }

// The media of a call type (1 audio, 2 video, 4 both) as bits (1 audio, 2 video), and back.
int KindsOf(int type) { return (type & 0x0F) == 4 ? 3 : (type & 0x0F) == 2 ? 2 : (type & 0x0F) == 1 ? 1 : 0; }
// Audio and video have the same number in both forms; audio with video is 3 as bits and 4 as a
// type. 0 stays 0.
int TypeOf(int kinds) { return kinds == 3 ? 4 : kinds; }

}  // namespace

// Sets the origin version of a new description to one above that of _localSdp, so it has to run
// before _localSdp is replaced. A false result is normal for the first description; CreateOffer
// and CreateAnswer log it and go on.
bool VoipSession::IncreaseSdpOriginVersion(ISdp* sdp) {
  if (sdp == nullptr) {
    VOIP_LOG(ERR, "pSdp == NULL");
    return false;
  }
  if (!_localSdp) {
    // The first offer or answer of the call: there is no earlier version to count on from.
    VOIP_LOG(DBG, "LocalSDP == NULL");
    return false;
  }
  ISdpOrigin* origin = sdp->GetOrigin();
  ISdpOrigin* current = _localSdp->GetOrigin();
  if (origin == nullptr || current == nullptr) {
    VOIP_LOG(ERR, "pOrigin or pCurrentOrigin is NULL");
    return false;
  }
  origin->SetVersion(current->GetVersion() + 1);
  return true;
}

// Replaces the negotiator by a fresh one for the given call type. The old one is destroyed first,
// so after a failure there is none at all and _sdpNegotiator is null.
bool VoipSession::ReCreateSdpNetogiator(int callType) {
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  // Media that went secure in this call stay so with the new negotiator.
  unsigned int secured = 0;
  if (_sdpNegotiator) {
    // Has to be read before the destroy call below, since it is kept in the old negotiator.
    secured = _sdpNegotiator->GetSecuredKinds();
    nego->SDPNegotiatorDestroy(_sdpNegotiator);
    _sdpNegotiator = nullptr;
  }
  // The media settings are applied before a negotiator is created, the same order as in
  // CreateOffer and ReceiveEarlyMedia.
  VoipManager::Get()->ApplyMediaInfo(callType);
  _sdpNegotiator = nego->SDPNegotiatorCreate();
  if (_sdpNegotiator) _sdpNegotiator->SetSecuredKinds(secured);
  return _sdpNegotiator != nullptr;
}

// Puts the negotiator set aside in _previousNegotiator back in force and destroys the current one.
// With none set aside the current one stays, and the result tells whether there is one.
bool VoipSession::RecoverPreviousSdpNegotiator() {
  if (_previousNegotiator == nullptr) return _sdpNegotiator != nullptr;
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  if (_sdpNegotiator) nego->SDPNegotiatorDestroy(_sdpNegotiator);
  _sdpNegotiator = _previousNegotiator;
  // Ownership has moved to _sdpNegotiator; a second pointer left here would lead to the same
  // negotiator being destroyed twice.
  _previousNegotiator = nullptr;
  return _sdpNegotiator != nullptr;
}

// An offer within a call may not have fewer m= lines than the exchange before (RFC 3264 8). Lines
// missing at the end are added at port 0: if audio and video were agreed and the new offer has
// audio alone, a disabled video line follows it.
void VoipSession::KeepEveryLine(ISdp* offer) {
  // The peer's side of the exchange in force: an offer of ours it refused (488) is not in it.
  if (_remoteSdp.IsNull() || offer == nullptr) return;
  ISdpMediaCollection* agreed = _remoteSdp->GetMediaCollection();
  ISdpMediaCollection* ours = _localSdp.IsNull() ? nullptr : _localSdp->GetMediaCollection();
  ISdpMediaCollection* now = offer->GetMediaCollection();
  // Nothing to add when the offer already has as many lines; a longer offer adds new media and is
  // left as it is.
  if (agreed == nullptr || now == nullptr || now->GetMediaCount() >= agreed->GetMediaCount()) return;
  // Only the lines past the end are missing; any other change of kind is not ours to mend.
  for (unsigned i = 0; i < now->GetMediaCount(); ++i) {
    // Lines are matched by position, so padding makes sense just when the kinds of the existing
    // lines agree in the same order.
    if (strcmp(now->GetMedia(i)->GetMediaType(), agreed->GetMedia(i)->GetMediaType()) != 0) return;
  }
  // The start index is read once, before the lines are added; the end is the agreed count, which
  // does not grow with the offer.
  for (unsigned i = now->GetMediaCount(); i < agreed->GetMediaCount(); ++i) {
    ISdpMedia* old = agreed->GetMedia(i);
    // Our own formats for it where our last description has the line.
    if (ours != nullptr && i < ours->GetMediaCount() &&
        strcmp(ours->GetMedia(i)->GetMediaType(), old->GetMediaType()) == 0) {
      old = ours->GetMedia(i);
    }
    VRefPtr<ISdpMedia> line;
    if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(old->GetMediaType(), old->GetTransport(), &line)) {
      VOIP_LOG(ERR, "CreateSdpMedia Fail");
      return;
    }
    // Port 0 turns the stream off while its place is kept. The formats are still copied, because
    // an m= line needs at least one.
    line->SetPort(0);
    for (unsigned f = 0; f < old->GetFmtCount(); ++f) line->AddFmt(old->GetFmt(f));
    now->AddMedia(line.Get());
  }
}

// Builds an offer and makes it the local description. A callType of 0 takes the type from
// VP_CallType, or audio when that is not set. On failure _localSdp keeps the previous description,
// though a negotiator created here remains.
bool VoipSession::CreateOffer(ISipContents** body, bool increaseVersion, int audioOffer,
                              int videoOffer, int callType) {
  if (_sdpNegotiator == nullptr) {
    VoipManager::Get()->ApplyMediaInfo(GetCallType());
    _sdpNegotiator = ISDPNegoFactory::GetSingleton()->SDPNegotiatorCreate();
    if (_sdpNegotiator == nullptr) {
      VOIP_LOG(ERR, "SDPNegotiatorCreate Fail");
      return false;
    }
  }
  if (!_param) {
    VOIP_LOG(ERR, "Param is NULL");
    return false;
  }
  VRefPtr<ISdp> sdp;
  if (!VoipUtil::CreateSDP(&sdp)) return false;
  int type = callType;
  if (type == 0) {
    type = 1;
    _param->GetValue("VP_CallType", type);
  }
  OfferType audio = static_cast<OfferType>(audioOffer);
  OfferType video = static_cast<OfferType>(videoOffer);
  // The low four bits select the media, so 0x14 counts as 4, audio and video. For a single kind
  // the other one is offered as OFFER_NONE, whatever the caller passed for it.
  switch (type & 0x0F) {
    case 1:
      if (_sdpNegotiator->CreateOffer(sdp.Get(), audio, OFFER_NONE, true) != 0) {
        VOIP_LOG(ERR, "CreateOffer Fail (Audio)");
        return false;
      }
      break;
    case 2:
      if (_sdpNegotiator->CreateOffer(sdp.Get(), OFFER_NONE, video, true) != 0) {
        VOIP_LOG(ERR, "CreateOffer Fail (Video)");
        return false;
      }
      break;
    case 4:
      if (_sdpNegotiator->CreateOffer(sdp.Get(), audio, video, true) != 0) {
        VOIP_LOG(ERR, "CreateOffer Fail (Audio & Video)");
        return false;
      }
      break;
    default:
      VOIP_LOG(ERR, "Invalid Media Type");
      return false;
  }
  // Padding and version both read the previous _localSdp, and both change the description, so they
  // come before the encoding and before the new one is stored.
  KeepEveryLine(sdp.Get());
  if (increaseVersion && !IncreaseSdpOriginVersion(sdp.Get())) {
    VOIP_LOG(DBG, "Fail to increase SDP origin version");
  }
  if (_candidateAttribute) AddCandidateAttribute(sdp.Get());
  if (!WrapSdp(sdp.Get(), body, "Offer Encode Fail")) return false;
  // Stored last, so that a failed encoding does not replace the description in force.
  _localSdp = sdp;
  return true;
}

// Answers the offer that _sdpNegotiator already holds; unlike CreateOffer it creates no negotiator
// and fails without one. A callType of 0 stands for the current call type.
bool VoipSession::CreateAnswer(ISipContents** body, int callType) {
  if (_sdpNegotiator == nullptr) return false;
  VRefPtr<ISdp> sdp;
  if (!VoipUtil::CreateSDP(&sdp)) return false;
  int type = callType != 0 ? callType : GetCallType();
  bool audio = false, video = false;
  switch (type & 0x0F) {
    case 1:
      audio = true;
      break;
    case 2:
      video = true;
      break;
    case 4:
      audio = video = true;
      break;
    default:
      break;
  }
  SDP_MEDIA_FORMAT format;
  int result = _sdpNegotiator->CreateAnswer(sdp.Get(), format, audio, video);
  // The version goes up for result 0 alone: an answer reported as unchanged (1) is not a new
  // version of the description.
  if (result == 0 && !IncreaseSdpOriginVersion(sdp.Get())) {
    VOIP_LOG(DBG, "Fail to increase SDP origin version");
  }
  // The listeners are told at this point, while _localSdp still holds the previous description.
  if (!ReportNegotiation(result, format, false)) {
    VOIP_LOG(DBG, "%s", kAnswerFail);
    return false;
  }
  if (!WrapSdp(sdp.Get(), body, "Encode Fail")) return false;
  _localSdp = sdp;
  return true;
}

// Works out the call type from the lines that the answer accepted and writes it to VP_CallType,
// where CreateOffer and ReArmOffer pick it up. When no audio or video line is active, the present
// type is the starting value.
void VoipSession::DeriveCallType(ISdp* answer) {
  int type = GetCallType();
  ISdpMediaCollection* all = answer->GetMediaCollection();
  if (all == nullptr || all->GetMediaCount() == 0) {
    VOIP_LOG(DBG, "No media information in this SDP");
  } else {
    // A kind is in the call when any of its lines is taken: a secure offer's clear alternative
    // is answered at port 0 beside the secure line.
    bool a = false;
    bool v = false;
    for (unsigned i = 0; i < all->GetMediaCount(); ++i) {
      ISdpMedia* each = all->GetMedia(i);
      VString kind(each->GetMediaType());
      // Combined with "or" so that a later rejected line of the same kind does not undo an
      // accepted one: audio at port 4000 followed by audio at port 0 still gives audio, provided
      // the first has a valid address.
      if (kind.CompareNoCase("audio") == 0) a = a || MediaActive(answer, each);
      if (kind.CompareNoCase("video") == 0) v = v || MediaActive(answer, each);
    }
    if (a && v) {
      type = 4;
    } else if (a) {
      type = 1;
    } else if (v) {
      type = 2;
    }
  }
  // Our own change of call type: the media asked for that the answer kept (a stream it rejected
  // is gone, RFC 3264 6; one offered inactive is not asked for); none of them, what it kept.
  if (_callTypeChangeState == 1) {
    // Asked for 4 (bits 3) and answered with audio alone (bits 1), 3 & 1 leaves 1, audio. Asked
    // for 2 and answered with both, 2 & 3 leaves 2, video. Asked for 1 and answered with video,
    // nothing is left and the answer's type 2 stands.
    const int kept = KindsOf(_requestedCallType) & KindsOf(type);
    if (kept != 0) type = TypeOf(kept);
  }
  if (_param) _param->SetValue("VP_CallType", type);
}

// Takes the peer's answer to our outstanding offer. A missing body, negotiator or offer, or SDP
// that does not decode, returns false before anything of the session is changed.
bool VoipSession::ReceiveAnswer(ISipContents* body, int) {
  if (body == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "contents", 0);
    return false;
  }
  if (_sdpNegotiator == nullptr) {
    VOIP_LOG(ERR, "_sdpNegotiator is NULL");
    return false;
  }
  int state = _sdpNegotiator->GetNegoState();
  if (state != 1) {
    VOIP_LOG(ERR, "Now in not negotiation state (%d)", state);
    return false;
  }
  VString text = VoipUtil::GetContent(body, "application/sdp");
  VRefPtr<ISdp> sdp;
  if (!VoipUtil::DecodeSdp(text, sdp, "CreateSdp Fail", "SDP Decode Fail")) return false;
  VString ice;
  // The peer's ICE lines are put into the parameters before the negotiator reports, so a listener
  // told of the media can already find them there.
  if (GetIceAttributes(text, ice)) {
    VOIP_LOG(DBG, "Ice Attributes parsing OK!");
    if (_param) {
      _param->SetValue("IceRemoteCandidateInfo", ice.GetConstData());
    } else {
      VOIP_LOG(WARN, "_param is NULL");
    }
  }
  SDP_MEDIA_FORMAT format;
  int result = _sdpNegotiator->RecvAnswer(sdp.Get(), format, true);
  // 0 is a changed and 1 an unchanged result. With any other the answer is dropped and _remoteSdp
  // stays as it was.
  if (result != 0 && result != 1) {
    VOIP_LOG(ERR, "RecvAnswer Fail");
    return false;
  }
  // The negotiated call type is written before the listeners are told.
  if (result == 0 && _holdRequestState == 0) DeriveCallType(sdp.Get());
  ReportNegotiation(result, format, true);
  // Replaced after the listeners were told, so during their call it still holds the earlier
  // description. KeepEveryLine counts the lines of a later offer against it.
  _remoteSdp = sdp;
  return true;
}

// Handles the SDP of a 2xx. With a description of either side on record the body is the answer and
// goes to ReceiveAnswer; ackBody is left untouched.
bool VoipSession::ReceiveAccept(ISipResponse* response, ISipContents** ackBody, int kind) {
  if (response == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "response", 0);
    return false;
  }
  if (_sdpNegotiator == nullptr) {
    VOIP_LOG(ERR, "_sdpNegotiator is NULL");
    return false;
  }
  int state = _sdpNegotiator->GetNegoState();
  // False here also covers a 2xx whose answer has been dealt with already, so that the same
  // exchange is not negotiated twice.
  if (state != 1) {
    VOIP_LOG(DBG, "Now in not negotiation state (%d)", state);
    return false;
  }
  ISipContents* body = response->GetContents();
  if (body == nullptr || body->GetContentLength() == 0) {
    VOIP_LOG(ERR, "No SDP body in the response");
    return false;
  }
  if (!response->GetValue("Session-Expires").IsEmpty()) {
    VOIP_LOG_MASK(DBG, 1, 0xFFFFFFFFu, "session expire is included");
  }
  VOIP_LOG_MASK(DBG, 1, 0xFFFFFFFFu, "# _localSdp.IsNull(): %d, _remoteSdp.IsNull(): %d",
                _localSdp ? 0 : 1, _remoteSdp ? 0 : 1);
  if (_localSdp || _remoteSdp) {
    if (!ReceiveAnswer(body, kind)) {
      VOIP_LOG(ERR, "RecvAnswer Fail");
      return false;
    }
    return true;
  }
  // An offer in a 2xx: no dial-up of this engine sends an INVITE without one while having a
  // negotiator, so it is refused rather than half answered.
  (void)ackBody;
  VOIP_LOG(ERR, "RecvOffer Fail");
  return false;
}

// Gives the negotiator our stored offer again after early media, so that the answer in the final
// response can still be taken. The caller has to make sure that _sdpNegotiator exists;
// ReceiveEarlyMedia checks it on entry.
bool VoipSession::ReArmOffer() {
  int type = 1;
  if (_param) _param->GetValue("VP_CallType", type);
  if (!_localSdp) return false;
  // The same choice of media as in CreateOffer, but filled into the existing _localSdp: no new
  // description, version or body comes out of it.
  switch (type & 0x0F) {
    case 1:
      if (_sdpNegotiator->CreateOffer(_localSdp.Get(), OFFER_SENDRECV, OFFER_NONE, false) != 0) {
        VOIP_LOG(ERR, "CreateOffer Fail (Audio)");
        return false;
      }
      return true;
    case 2:
      if (_sdpNegotiator->CreateOffer(_localSdp.Get(), OFFER_NONE, OFFER_SENDRECV, false) != 0) {
        VOIP_LOG(ERR, "CreateOffer Fail (Video)");
        return false;
      }
      return true;
    case 4:
      if (_sdpNegotiator->CreateOffer(_localSdp.Get(), OFFER_SENDRECV, OFFER_SENDRECV, false) !=
          0) {
        VOIP_LOG(ERR, "CreateOffer Fail (Audio & Video)");
        return false;
      }
      return true;
    default:
      VOIP_LOG(ERR, "Invalid Media Type");
      return false;
  }
}

// Handles SDP in a provisional response in two ways. Plain SDP is the answer to our offer and goes
// to the main negotiator. A multipart body with an "early-session" part carries an offer of the
// peer, which a temporary negotiator answers in the PRACK. Both ways end in ReArmOffer, since the
// final answer is still to come.
void VoipSession::ReceiveEarlyMedia(ISipResponse* response) {
  if (response == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "response");
    return;
  }
  if (_sdpNegotiator == nullptr) {
    VOIP_LOG(ERR, "_sdpNegotiator is NULL");
    return;
  }
  int state = _sdpNegotiator->GetNegoState();
  if (state != 1) {
    VOIP_LOG(DBG, "Now in not negotiation state (%d)", state);
    return;
  }
  ISipContents* body = response->GetContents();
  if (body == nullptr || body->GetContentLength() == 0) {
    VOIP_LOG(ERR, "No SDP body in the response");
    return;
  }
  VString type, subtype;
  body->GetContentType(type, subtype);
  VString full = type + "/" + subtype;
  VString text;
  bool earlySession = false;
  if (full.CompareNoCase("multipart/mixed") == 0) {
    VOIP_LOG_MASK(DBG, 1, 0x20000, "Contents Type is multipart/mixed");
    VRefPtr<ISipMultipartContents> multi;
    if (IInviteSessionFactory::GetInviteSessionFactory()->CreateSipMultiContents(&multi)) {
      if (!multi->ConvertSipContents(body)) {
        VOIP_LOG_MASK(ERR, 1, 0x20000, "Error of Conversion from content to Multipart content");
      }
      for (int i = 0; i < multi->GetContentsCount(); ++i) {
        ISipContents* part = multi->GetContents(static_cast<unsigned>(i));
        if (part == nullptr) continue;
        VString t, s;
        part->GetContentType(t, s);
        VString partType = t + "/" + s;
        VOIP_LOG_MASK(DBG, 1, 0x20000, "ContentType: %s", partType.GetConstData());
        // Parts of other types are skipped, as is SDP with another disposition. The loop does not
        // stop at a match, so of several early-session parts the last one counts.
        if (partType.CompareNoCase("application/sdp") != 0) continue;
        VString disposition = part->GetContentDisposition();
        VOIP_LOG_MASK(DBG, 1, 0x20000, "ContentDisposition: %s", disposition.GetConstData());
        // The disposition may carry parameters (RFC 3261 20.11): only its type is compared.
        int semi = disposition.Find(";");
        // "early-session; handling=optional" is cut at the semicolon to "early-session"; without a
        // semicolon the whole text is compared.
        VString dispositionType = semi >= 0 ? disposition.Left(semi) : disposition;
        dispositionType.TrimLeft();
        dispositionType.TrimRight();
        if (dispositionType.CompareNoCase("early-session") == 0) {
          text = part->GetContent();
          earlySession = true;
        }
      }
    }
  } else {
    text = VoipUtil::GetContent(body, "application/sdp");
  }
  VRefPtr<ISdp> handled;
  if (!earlySession) {
    VRefPtr<ISdp> answer;
    if (!VoipUtil::DecodeSdp(text, answer, "CreateSdp Fail", "SDP Decode Fail")) return;
    SDP_MEDIA_FORMAT format;
    // The format is passed by reference, so the report sees what RecvAnswer filled in although
    // both stand in one call.
    if (!ReportNegotiation(_sdpNegotiator->RecvAnswer(answer.Get(), format, true), format, true)) {
      VOIP_LOG(ERR, "RecvAnswer Fail");
      return;
    }
    handled = answer;
  } else {
    // RFC 3959: an offer for early media, answered in the PRACK by a negotiator of its own.
    VRefPtr<ISdp> offer;
    if (!VoipUtil::DecodeSdp(text, offer, "CreateSdp Fail", "Offer decode Fail")) return;
    // Audio gives 1, video alone 2 and both 4, the numbers of a call type. A kind offered as
    // inactive is left out: active audio with inactive video stays 1.
    int earlyType = 0;
    VRefPtr<ISdpMedia> media;
    if (VoipUtil::FindAudioMedia(offer.Get(), &media) && !HasInactive(media.Get())) earlyType = 1;
    // Emptied before it serves as the output of the second search, so that the audio line does not
    // stay in it.
    media = nullptr;
    if (VoipUtil::FindVideoMedia(offer.Get(), &media) && !HasInactive(media.Get())) {
      earlyType = earlyType == 1 ? 4 : 2;
    }
    VoipManager::Get()->ApplyMediaInfo(earlyType);
    ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
    // A separate negotiator leaves the main one with the call's own offer, which the early session
    // does not answer.
    ISDPNegotiator* early = nego->SDPNegotiatorCreate();
    if (early == nullptr) return;
    bool done = false;
    // Runs once; each break leads to the destroy call below, so the temporary negotiator is freed
    // on failure as on success.
    do {
      if (early->RecvOffer(offer.Get()) != 0) {
        VOIP_LOG(ERR, "RecvOffer Fail");
        break;
      }
      VRefPtr<ISdp> answer;
      if (!VoipUtil::CreateSDP(&answer)) break;
      bool audio = earlyType == 1 || earlyType == 4;
      bool video = earlyType == 2 || earlyType == 4;
      SDP_MEDIA_FORMAT format;
      if (!ReportNegotiation(early->CreateAnswer(answer.Get(), format, audio, video), format,
                             false)) {
        VOIP_LOG(DBG, "%s", kAnswerFail);
        break;
      }
      VRefPtr<ISipContents> prackBody;
      if (!WrapSdp(answer.Get(), &prackBody, "SDP Encode Fail")) break;
      // The answer travels in the PRACK for the provisional response, so without a session it
      // cannot be sent and the early offer is given up.
      if (!_session || !_session->Prack("RAck", nullptr, prackBody.Get())) {
        VOIP_LOG_MASK(ERR, 1, 0x20000, "SendRequest(PRACK) Fail");
        break;
      }
      handled = answer;
      done = true;
    } while (false);
    nego->SDPNegotiatorDestroy(early);
    if (!done) return;
  }
  // _remoteSdp is set when the main offer could be put to the negotiator again; otherwise it keeps
  // its earlier value.
  if (ReArmOffer()) _remoteSdp = handled;
}

// Completes the negotiation for a response without SDP, with the same demand for a pending offer
// as ReceiveAnswer.
bool VoipSession::ReceiveEmptyAnswer(ISipResponse* response) {
  if (response == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pResponse", 0);
    return false;
  }
  if (_sdpNegotiator == nullptr) {
    VOIP_LOG(ERR, "_sdpNegotiator is NULL");
    return false;
  }
  int state = _sdpNegotiator->GetNegoState();
  if (state != 1) {
    VOIP_LOG(DBG, "Now in not negotiation state (%d)", state);
    return false;
  }
  VRefPtr<ISdp> empty;
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(&empty)) {
    VOIP_LOG(ERR, "Fail to CreateSdp");
    return false;
  }
  // An empty description rather than null marks that the peer's side has been handled. It has no
  // media lines, so KeepEveryLine adds nothing on its account.
  _remoteSdp = empty;
  SDP_MEDIA_FORMAT format;
  int result = _sdpNegotiator->RecvEmptyAnswer(format);
  if (!ReportNegotiation(result, format, false)) {
    VOIP_LOG(ERR, "SDP Nego completed. error ret : %d", result);
    return false;
  }
  return true;
}

// Tests whether the response carries SDP that can be decoded. The result of the decoding is thrown
// away, and neither the negotiator nor the stored descriptions are touched.
bool VoipSession::CheckSdp(ISipResponse* response) {
  if (response == nullptr) {
    VOIP_LOG(ERR, "pResponse is NULL");
    return false;
  }
  ISipContents* body = response->GetContents();
  if (body == nullptr) {
    VOIP_LOG(DBG, "pContents is NULL");
    return false;
  }
  VRefPtr<ISdp> sdp;
  return VoipUtil::DecodeSdp(VoipUtil::GetContent(body, "application/sdp"), sdp,
                             "Fail to CreateSdp", "Fail to decode", true);
}

// Collects the lines that begin with kIcePrefix and appends them to "lines", each ended with CRLF.
// The caller should pass an empty string, because text already in it is kept and makes the result
// true.
bool VoipSession::GetIceAttributes(VString& sdp, VString& lines) {
  int from = 0;
  int count = 0;
  for (;;) {
    ++count;
    int at = sdp.Find(kIcePrefix, from);
    if (at < 0) break;
    // RFC 4566 5: a line may end in LF alone; the CR before it is not part of the line.
    int lf = sdp.Find("\n", at);
    int end = lf < 0 ? sdp.GetLength() : lf;
    int stop = end;
    // For "a=kice1\r\nm=audio" the LF is at 8 and the CR at 7, so stop becomes 7, "a=kice1" is
    // taken and the search goes on at 9.
    if (stop > at && sdp[stop - 1] == '\r') --stop;
    lines += sdp.Mid(at, stop - at);
    lines += "\r\n";
    // Without a closing LF the search starts at the end of the text, finds nothing more and the
    // loop ends.
    from = lf < 0 ? sdp.GetLength() : lf + 1;
    if (count == kMaxIceLines) {
      V_LOG(WARN, "VoipApi", 512, 512, "something wrong!!");
      break;
    }
  }
  // The log gets the text that WithoutSdpSecrets returns, as ICE lines can carry credentials; the
  // caller gets the full lines.
  VString shown = WithoutSdpSecrets(lines);
  VOIP_LOG(DBG, "ice len: %d, strings : %s", lines.GetLength(), shown.GetConstData());
  return !lines.IsEmpty();
}

// Puts the lines ahead of the first m= line, which makes them session-level attributes. They have
// to end in a line break, as those of GetIceAttributes do, or the m= line would run on from the
// last of them.
void VoipSession::InsertIceAttributes(VString& body, VString& lines) {
  const VString rule('=', 50);
  V_LOG(VERBOSE, "VoipApi", 512, 512, "== [Before] body ==\n%s\n%s",
        WithoutSdpSecrets(body).GetConstData(), rule.GetConstData());
  int at = body.Find("m=");
  V_LOG(DBG, "VoipApi", 512, 512, "+ mLinePos: %d", at);
  if (at < 0) {
    // SDP without media has just the session level, so the end of the text is the right place.
    body += lines;
  } else {
    body.Insert(at, lines.GetConstData(), lines.GetLength());
  }
  V_LOG(VERBOSE, "VoipApi", 512, 512, "== [After] body ==\n%s\n%s",
        WithoutSdpSecrets(body).GetConstData(), rule.GetConstData());
}

// Adds one host candidate to every media line, from the address of the session-level connection
// and the line's own port. With no such address there is nothing to add, which is not an error:
// the result is true in all cases.
bool VoipSession::AddCandidateAttribute(ISdp* offer) {
  ISdpConnection* connection = offer ? offer->GetConnection() : nullptr;
  if (connection == nullptr || connection->GetAddress() == nullptr) return true;
  VString address = connection->GetAddress()->GetAddressString();
  ISdpMediaCollection* all = offer->GetMediaCollection();
  if (all == nullptr) return true;
  for (unsigned i = 0; i < all->GetMediaCount(); ++i) {
    ISdpMedia* media = all->GetMedia(i);
    VString value;
    // The fields are foundation, component, transport, priority, address, port and type. The
    // priority is the usual one of a host candidate: 126 * 2^24 + 65535 * 2^8 + 255 = 2130706431.
    value = VString::Format("1 1 UDP 2130706431 %s %d typ host", address.GetConstData(),
                 static_cast<int>(media->GetPort()));
    media->AddAttribute("candidate", value.GetConstData());
  }
  return true;
}

// Turns a negotiator result into the event for the listeners: 0 fires it as changed, 1 as
// unchanged. Any other result fires nothing and returns false, which callers treat as a failed
// negotiation.
bool VoipSession::ReportNegotiation(int result, const SDP_MEDIA_FORMAT& format, bool fromAnswer) {
  if (result == 0) {
    VOIP_LOG(DBG, "SDP Nego completed. MR_Ok. FireOnMediaNegotiated()");
  } else if (result == 1) {
    VOIP_LOG(DBG, "SDP Nego completed. MR_Ok_NotChanged. FireOnMediaNegotiated()");
  } else {
    return false;
  }
  FireOnMediaNegotiated(format, result == 0, fromAnswer);
  return true;
}

// Encodes a description into a SIP body. The sdp must not be null, and *out must be null or hold a
// reference that may be released. On failure *out is left as it was.
bool VoipSession::WrapSdp(ISdp* sdp, ISipContents** out, const char* encodeFail) {
  VString text;
  if (!sdp->Encode(text)) {
    VOIP_LOG(ERR, "%s", encodeFail);
    return false;
  }
  VRefPtr<ISipContents> body;
  if (!VoipUtil::CreateContent(&body)) return false;
  body->SetContentType("application", "sdp");
  body->SetContent(text);
  // The old body is released before the pointer is overwritten. Detach then hands the new
  // reference to the caller, who has to release it.
  if (*out) (*out)->Release();
  *out = body.Detach();
  return true;
}
