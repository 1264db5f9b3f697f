// Requests the peer sends inside a call's dialog (REFER, NOTIFY, UPDATE, the rest for the
// application) and the responses to the requests the call sent there; the DTMF INFO.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/SipCapabilities.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

// Method numbers as GetMethod() returns them and CreateInDialogRequest takes them. They must agree
// with the numbering of the SIP layer.
const int kMethodBye = 1;
const int kMethodInfo = 4;
const int kMethodNotify = 7;
const int kMethodOptions = 8;
const int kMethodRefer = 12;
const int kMethodUpdate = 15;
// The highest 32-bit value, so no SIP status can equal it. It stands in the place where
// OnHoldEvent otherwise gets a response code, and so tells a hold by the peer from an answer to
// ours.
const unsigned long kPeerEvent = 4294967295UL;


// The status code of a sipfrag's status line (RFC 3420, RFC 3515 2.4.5); 0 when there is none.
int SipfragStatus(const VString& text) {
  // For "SIP/2.0 200 OK" the search gives 0 and the number is read from offset 8, at "200 OK".
  // ToInt has to stop at the blank after the three digits.
  int at = text.Find("SIP/2.0 ");
  if (at < 0) return 0;
  return text.Mid(at + 8).ToInt();
}

// An Event value (RFC 6665): its event type (compared byte by byte by the caller), and the
// value of its "id" parameter when it has one. Blanks around ";" and "=" are allowed;
// parameter names have no case.
void ReadEvent(const VString& value, VString& type, VString& id, bool& hasId) {
  // Splits the value at each ";": "refer; id=102" gives type "refer", hasId true and id "102".
  // Without an id parameter hasId is false and id is left as the caller passed it.
  hasId = false;
  int semi = value.Find(";");
  type = semi < 0 ? value : value.Left(semi);
  type.TrimLeft();
  type.TrimRight();
  while (semi >= 0) {
    int next = value.Find(";", semi + 1);
    VString param = next < 0 ? value.Mid(semi + 1) : value.Mid(semi + 1, next - semi - 1);
    // Moved on before the name is looked at, so that the "continue" below goes to the next
    // parameter. After the last one next is negative, which ends the loop.
    semi = next;
    int eq = param.Find("=");
    VString name = eq < 0 ? param : param.Left(eq);
    name.TrimLeft();
    name.TrimRight();
    if (name.CompareNoCase("id") != 0) continue;
    // An "id" without "=" counts as present but empty. It then differs from the number of any
    // answered REFER.
    id = eq < 0 ? VString() : param.Mid(eq + 1);
    id.TrimLeft();
    id.TrimRight();
    hasId = true;
    return;
  }
}

}  // namespace

void VoipSession::OnErrorRequest(IInviteSession*, int, int, void*) {
  VOIP_LOG(DBG, "OnErrorRequest");
}

// Deals with REFER, NOTIFY and UPDATE itself, each branch ending in a return. Any other method is
// offered to the request listener first, and a default response follows when the listener did not
// answer.
void VoipSession::OnReceiveRequest(IInviteSession* session, ISipRequest* request, void* data) {
  if (session == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "session");
    return;
  }
  if (request == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "request");
    return;
  }
  // Holds a reference until the method returns. The listeners and HangUp called on the way may
  // drop others, and members are still used after those calls.
  VRefPtr<IVoipSession> self(this);
  int method = request->GetMethod();
  if (method == kMethodRefer) {
    VString referTo = request->GetValue("Refer-To");
    VString referredBy = request->GetValue("Referred-By");
    // A call nobody has answered yet takes no transfer: the peer of an early dialog would
    // have this side dial its target as the user (RFC 3515 5, refused as unauthorised).
    int status = _session ? _session->GetSessionStatus() : ISS_Initial;
    if (status != ISS_Accepted && status != ISS_Confirmed) {
      VOIP_LOG(INFO, "REFER in a call not answered yet refused with 403");
      if (!session->SendResponse(request, 403, static_cast<const char*>(nullptr), nullptr,
                                 nullptr)) {
        VOIP_LOG(ERR, "SendResponse fail (REFER)");
      }
      return;
    }
    // Counted before the answer is chosen, so a REFER refused with 400 for want of a target counts
    // too. One refused with 403 above does not.
    ++_receivedRefers;
    // RFC 3515 2.4.1: without a target there is nothing to accept.
    unsigned long answer = referTo.IsEmpty() ? 400 : 202;
    if (!_session || !_session->SendResponse(request, answer, static_cast<const char*>(nullptr),
                                              nullptr, nullptr)) {
      VOIP_LOG(ERR, "SendResponse fail (REFER)");
      return;
    }
    if (referTo.IsEmpty()) {
      VOIP_LOG(ERR, "QSIP_HEADER_Refer_To is empty!!");
      return;
    }
    // RFC 3515 2.4.6: the NOTIFYs of each REFER after the first in a dialog name it by its
    // CSeq number.
    if (_receivedRefers > 1) {
      // A second REFER with "CSeq: 103 REFER" gives "refer;id=103". The first one leaves
      // _referEvent as it is.
      _referEvent = VString::Format("refer;id=%d", request->GetValue("CSeq").ToInt());
    }
    // Cleared first, so that when CreateParam fails no target of an earlier REFER stays behind.
    _referParam = nullptr;
    VRefPtr<IVParam> param;
    if (!IBaseApi::GetBaseFactory()->CreateParam(&param)) {
      VOIP_LOG(ERR, "CreateVoipParam Fail");
      return;
    }
    param->SetValue("Refer-To", referTo.GetConstData());
    _referParam = param;
    // Referred-By is optional (RFC 3892 3): an accepted REFER is carried out all the same.
    if (referredBy.IsEmpty()) {
      VOIP_LOG(INFO, "QSIP_HEADER_Referred_By is empty!!");
    } else {
      param->SetValue("Referred-By", referredBy.GetConstData());
    }
    // The order matters. The 202 has gone out, the first NOTIFY opens the report at once as RFC
    // 3515 2.4.4 asks, and only then is the target called. SendReplaceInvite takes no argument, so
    // _referParam has to be filled by now.
    SendReferNotify(100, "Trying");
    SendReplaceInvite();
    return;
  }
  if (method == kMethodNotify) {
    ReceiveNotify(request);
    return;
  }
  if (method == kMethodUpdate) {
    // A hold or resume of ours is still waiting for its response. Taking the peer's offer now
    // would mix two offers in one negotiator, so the peer is told to try again later.
    if (_holdRequestState == 1 || _holdRequestState == 2) {
      VOIP_LOG(DBG,
               "Already progressing UPDATE/INVITE method, So, reject receive UPDATE to 491 "
               "Request Pending.");
      if (!session->SendResponse(request, 491, static_cast<const char*>(nullptr), nullptr,
                                 nullptr)) {
        VOIP_LOG(ERR, "SendResponse fail (UPDATE)");
      }
      return;
    }
    VRefPtr<ISipHeaders> headers;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
      VOIP_LOG(ERR, "CreateSipHeaders Fail");
      return;
    }
    // CheckSessionTimer sees the request before SetSessionExpires fills the headers of the 200.
    // Both run before the body is judged, so an UPDATE whose offer is refused has passed through
    // the timer check as well.
    CheckSessionTimer(request);
    SetSessionExpires(headers.Get(), false);
    SetPreconditionTag(headers.Get());
    VRefPtr<ISipContents> answer;
    bool hold = false;
    // When it refuses the offer, ReceiveUpdate has already sent the error response. Another
    // response here would be a second final answer to the same request.
    if (!ReceiveUpdate(request, &answer, &hold)) {
      VOIP_LOG(ERR, "Fail to ProcessUpdateSdp");
      return;
    }
    if (!_session->SendResponse(request, 200, headers.Get(), answer.Get())) {
      VOIP_LOG(ERR, "SendResponse fail (UPDATE)");
    }
    if (_connectionState == 1) ProcessRefresh();
    IVoipStatusListener* listener = StatusListener();
    if (hold) {
      VOIP_LOG(INFO, "Received UPDATE is HOLD request");
      // Only a change is reported: a second hold while the call is held gives no event. Kind 4 is
      // a hold by the peer and 5 its resume, while 0 to 3 report on our own requests.
      if (!_isCallHeldOn) {
        _isCallHeldOn = true;
        if (listener) listener->OnHoldEvent(this, 4, kPeerEvent, _statusUserData);
      }
    } else {
      VOIP_LOG(INFO, "Session is resumed by receving UPDATE");
      if (_isCallHeldOn) {
        _isCallHeldOn = false;
        if (listener) listener->OnHoldEvent(this, 5, kPeerEvent, _statusUserData);
      }
    }
    return;
  }
  if (method == kMethodBye) VOIP_LOG(DBG, "BYE");
  bool answered = false;
  IVoipRequestListener* listener = VoipUtil::Resolve<IVoipRequestListener>(_requestListenerId);
  if (listener) {
    // The listener returns true when it has sent the response itself. On false, or without a
    // listener, the code below answers, so a listener that returns true without answering leaves
    // the peer waiting.
    answered = listener->OnReceiveRequest(this, request, data);
  } else {
    VOIP_LOG(WARN, "IVoipRequestListener is NULL");
  }
  if (!answered && method == kMethodOptions) {
    // RFC 3261 11.2, 12.2.2: inside a call as outside one, what we accept.
    VRefPtr<ISipHeaders> headers;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
      VOIP_LOG(ERR, "CreateSipHeaders Fail");
    } else {
      headers->AddHeader("Allow", sip_capabilities::kAllow);
      headers->AddHeader("Accept", sip_capabilities::kAccept);
      headers->AddHeader("Supported", sip_capabilities::kSupported);
      // If this 200 cannot be sent, answered stays false and the 488 below is tried. The same
      // happens when no headers could be made.
      answered = _session->SendResponse(request, 200, headers.Get(), nullptr);
    }
  }
  if (!answered) {
    VOIP_LOG(WARN, "No response was sent for this request.. send default response 488");
    if (!_session->SendResponse(request, 488, static_cast<const char*>(nullptr), nullptr,
                                nullptr)) {
      VOIP_LOG(ERR, "SendResponse fail");
    }
  }
}

// Chooses the status for a NOTIFY without sending it: 489 for another event package, 200 for one
// that belongs to a REFER of ours, 481 otherwise. For a conference REFER the event type alone
// decides, since _transferRefers is not consulted.
unsigned long VoipSession::NotifyAnswer(ISipRequest* notify, bool conference) {
  VString type, id;
  bool hasId = false;
  ReadEvent(notify->GetValue("Event"), type, id, hasId);
  // 489 Bad Event (RFC 6665): an event package this call has no subscription of.
  if (!type.Equals("refer")) return 489;
  if (conference) return 200;
  // RFC 3515 2.4.6: the id, when there is one, is the CSeq number of the REFER it reports on;
  // a REFER not answered yet may have any.
  for (uint32_t i = 0; i < _transferRefers.Size(); ++i) {
    // With one REFER answered under CSeq 102, "refer;id=102" and a plain "refer" both give 200,
    // while "refer;id=103" gives 481. A cseq of 0 marks a REFER whose response has not come;
    // OnReceiveResponse fills it in.
    uint32_t cseq = _transferRefers[i].cseq;
    if (!hasId || cseq == 0 || id.Equals(VString::Format("%u", static_cast<unsigned>(cseq)))) {
      return 200;
    }
  }
  // RFC 6665 4.1.3: no subscription of ours.
  return 481;
}

// Answers the NOTIFY first and then acts on the status line in its body. A conference REFER gets
// the request handed on; for a transfer, a 2xx ends this call and the listener is told the status.
void VoipSession::ReceiveNotify(ISipRequest* request) {
  // The focus reports how its invitation goes (RFC 4579 5.5): no transfer, nothing ends.
  bool conference = _referForConference && _conferenceRefer;
  unsigned long answer = NotifyAnswer(request, conference);
  ISipContents* body = request->GetContents();
  VString text;
  if (body == nullptr) {
    VOIP_LOG(DBG, "contents is null");
  } else {
    text = VoipUtil::GetContent(body, "message/sipfrag");
    if (text.IsEmpty()) VOIP_LOG(DBG, "content length is 0");
  }
  // Every NOTIFY is answered, so that the peer does not repeat it until its Timer F; only one
  // that reports on our REFER tells how the transfer goes.
  if (answer != 200 || text.IsEmpty()) {
    VOIP_LOG(DBG, "NOTIFY answered %d", static_cast<int>(answer));
    if (!_session->SendResponse(request, answer, static_cast<const char*>(nullptr), nullptr,
                                nullptr)) {
      VOIP_LOG(ERR, "SendResponse fail (NOTIFY)");
    }
    return;
  }
  if (_session->SendResponse(request, 200, static_cast<const char*>(nullptr), nullptr,
                             nullptr)) {
    if (!conference) _transferNotify = request;
  } else {
    VOIP_LOG(ERR, "SendResponse fail (NOTIFY)");
  }
  // 0 when the body has no status line. A transfer listener is then still called, with 0, and
  // nothing is hung up.
  int status = SipfragStatus(text);
  if (conference) {
    VOIP_LOG(DBG, "NOTIFY of the conference REFER (%d)", status);
    _conferenceRefer->OnReceiveNotify(request);
    return;
  }
  // The target has answered, so this call is no longer needed. A 1xx such as 100 leaves it up, and
  // so does a failure such as 486, which lets the user go on talking to the peer.
  if (status >= 200 && status < 300) {
    if (!HangUp(false)) VOIP_LOG(ERR, "Bye Fail");
  }
  IVoipTransferResultListener* listener = VoipUtil::Resolve<IVoipTransferResultListener>(_transferListenerId);
  if (listener) listener->OnReceiveTransferStatus(this, static_cast<unsigned long>(status));
}

// Takes the offer of an UPDATE and makes the answer for its 200. True means that the caller sends
// the 200 with *answer; false after the body has been read means that an error response has been
// sent here.
bool VoipSession::ReceiveUpdate(ISipRequest* request, ISipContents** answer, bool* hold) {
  if (request == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pRequest", 0);
    return false;
  }
  if (answer == nullptr || hold == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "ppContents", 0);
    return false;
  }
  if (_sdpNegotiator == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "_sdpNegotiator", 0);
    return false;
  }
  if (!_param) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "_param.Get()", 0);
    return false;
  }
  *hold = false;
  ISipContents* body = request->GetContents();
  // No body means no offer, so there is nothing to negotiate: *answer stays null and the 200 goes
  // out without SDP.
  if (body == nullptr || body->GetContentLength() == 0) return true;
  // Answers and returns false in one step, so each "return refuse(...)" sends a single final
  // response. 400 is for SDP that cannot be read, 488 for an offer not taken, and 480 for a
  // failure on our side.
  auto refuse = [&](unsigned long code, const char* text) {
    VOIP_LOG(ERR, "%s", text);
    _session->SendResponse(request, code, static_cast<const char*>(nullptr), nullptr, nullptr);
    return false;
  };
  VString text = VoipUtil::GetContent(body, "application/sdp");
  VRefPtr<ISdp> sdp;
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(&sdp)) return refuse(480, "Fail to CreateSdp");
  if (!sdp->Decode(text)) return refuse(400, "Fail to Decode");
  if (_sdpNegotiator->RecvOffer(sdp.Get()) != 0) return refuse(488, "Fail to RecvOffer");
  // Replaced only after RecvOffer took the offer, so a refused one leaves the earlier remote SDP
  // in place.
  _remoteSdp = sdp;
  if (_connectionState != 1) {
    // Until the call is connected, new media from the peer are reported as progress: the listener
    // gets 183 although they came in an UPDATE.
    IVoipStatusListener* listener = StatusListener();
    if (listener) listener->OnProvisionalResponse(this, 183, _statusUserData, VString());
  }
  *hold = IsHoldOnOff(text, true);
  // Runs after RecvOffer, because the answer must match the offer just taken. A hold offer gets an
  // answer of its own kind.
  if (*hold) {
    if (!CreateHoldAnswer(answer)) return refuse(480, "Fail to CreateHoldAnswer");
  } else if (!CreateAnswer(answer, 0)) {
    return refuse(480, "Fail to CreateAnswer");
  }
  if (_connectionState != 1) {
    VRefPtr<ISipContents> dropped;
    if (!CreateOffer(&dropped, true, OFFER_SENDRECV, OFFER_SENDRECV, 0)) {
      return refuse(480, "Fail to CreateOffer");
    }
  }
  return true;
}

// Sorts a response by the request it belongs to, comparing pointers: UPDATE first, then the DTMF
// and hook flash INFO, the transfer REFERs, and last the requests the application sent. Re-sends
// come before all of these, so a handler sees only a final outcome.
void VoipSession::OnReceiveResponse(IInviteSession* session, ISipRequest* request,
                                    ISipResponse* response, void* data) {
  if (request == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "request");
    return;
  }
  if (response == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "response");
    return;
  }
  if (session != _session.Get()) {
    VOIP_LOG(DBG, "Not My Session");
    return;
  }
  VRefPtr<IVoipSession> self(this);
  uint32_t code = response->GetResponseCode();
  // Code 0 goes on as a final failure without a status: success is false for it, and
  // ReceiveUpdateResponse hangs up on it.
  if (code < 200 && code != 0) return;  // provisional: the final response decides
  IVoipStatusListener* status = StatusListener();
  switch (code) {
    case 301:
    case 302:
    case 401:
    case 407:
    case 420:
    case 422:
      // These codes can be met by a changed request: a new target (301, 302), credentials (401,
      // 407), an extension left out (420) or a longer session interval (422). ResendRequest is
      // given the response for that reason.
      if (!MayResendRequest(request)) {
        VOIP_LOG(INFO, "Re-sends of the request are spent: %d fails it", static_cast<int>(code));
        break;
      }
      VOIP_LOG(DBG, "Resend Request");
      // On success the method returns with the count kept, since the re-sent request can be
      // challenged again.
      if (_session->ResendRequest(request, response,
                                  static_cast<IInDialogResponseListener*>(this), data)) {
        return;
      }
      // Not sent again: this answer is the request's last, reported as any other failure.
      VOIP_LOG(ERR, "ReSendRequest Fail");
      break;
    default:
      break;
  }
  // The response is final for this request. Its entry goes, or the list would keep a reference to
  // the request.
  ForgetResends(request);
  if (request->GetMethod() == kMethodUpdate) {
    if (code == 491) {
      VOIP_LOG(DBG, "491 Request pending");
      // Once a retry is queued, ReceiveUpdateResponse is skipped, so a pending hold or resume is
      // neither cleared nor reported as failed by this 491.
      if (QueueRetry(session, "UPDATE")) return;
    }
    ReceiveUpdateResponse(request, response);
    return;
  }
  bool success = code >= 200 && code < 300;
  if (_dtmfRequest && request == _dtmfRequest.Get()) {
    // Cleared before the callback. A listener that sends the next digit from OnInfoResponse sets
    // _dtmfRequest anew, and clearing it afterwards would lose that request.
    _dtmfRequest = nullptr;
    if (status) {
      status->OnInfoResponse(this, success ? 0 : 1, static_cast<int>(code), _statusUserData);
    }
    return;
  }
  if (_hookFlashRequest && request == _hookFlashRequest.Get()) {
    _hookFlashRequest = nullptr;
    if (status) {
      // The kinds follow those of DTMF: 0 and 1 are success and failure of a digit, 2 and 3 those
      // of a hook flash.
      status->OnInfoResponse(this, success ? 2 : 3, static_cast<int>(code), _statusUserData);
    }
    return;
  }
  if (_transferNotify && request == _transferNotify.Get()) {
    VOIP_LOG(DBG, "Response of the transfer NOTIFY (%d)", static_cast<int>(code));
  }
  bool blind = _blindTransferRequest && request == _blindTransferRequest.Get();
  bool consultative = _transferRequest && request == _transferRequest.Get();
  if (blind || consultative) {
    // Its NOTIFYs name it by this number (RFC 3515 2.4.6); a refused REFER makes no
    // subscription (RFC 3515 2.4), so nothing reports on it any more.
    for (uint32_t i = 0; i < _transferRefers.Size(); ++i) {
      if (_transferRefers[i].request.Get() != request) continue;
      if (success) {
        // "CSeq: 102 REFER" in the response stores 102, which NotifyAnswer then compares with the
        // id of the NOTIFYs.
        _transferRefers[i].cseq = static_cast<uint32_t>(response->GetValue("CSeq").ToInt());
      } else {
        _transferRefers.RemoveAt(i);
      }
      break;
    }
    if (consultative) _transferRequest = nullptr;
    // A blind transfer accepted with 202 ends this call at once, without waiting for the NOTIFYs
    // and without a call to the transfer listener. Other final codes go to the listener below.
    if (blind && code == 202) {
      HangUp(false);
      return;
    }
    IVoipTransferResultListener* listener = VoipUtil::Resolve<IVoipTransferResultListener>(_transferListenerId);
    if (listener == nullptr) {
      VOIP_LOG(ERR, "Transfer listener is NULL, %d", static_cast<int>(code));
    } else if (success) {
      listener->OnCallTransferSuccess(this);
    } else {
      listener->OnCallTransferError(this, code);
    }
    return;
  }
  VOIP_LOG(DBG, "Receive in-dialog response!");
  for (uint32_t i = 0; i < _sentRequests.Size(); ++i) {
    if (_sentRequests[i].request.Get() != request) continue;
    IVoipResponseListener* listener = VoipUtil::Resolve<IVoipResponseListener>(_sentRequests[i].listenerId);
    if (listener == nullptr) {
      VOIP_LOG(WARN, "Can't find VoipResponseListener..");
      return;
    }
    // Removed before the callback, because the listener may send another request and so change the
    // list. The loop is left right after, so the shifted indexes do no harm.
    _sentRequests.RemoveAt(i);
    listener->OnReceiveResponse(this, request, response, data);
    return;
  }
  VOIP_LOG(WARN, "No Request Node was registered!");
}

// Counts the re-sends of each request, so that a peer repeating its challenge cannot keep us
// sending for ever. If kInviteResends were 3, the first three calls would return true with counts
// 1, 2 and 3; the fourth would drop the entry and return false.
bool VoipSession::MayResendRequest(ISipRequest* request) {
  for (uint32_t i = 0; i < _requestResends.Size(); ++i) {
    if (_requestResends[i].request.Get() != request) continue;
    if (_requestResends[i].count >= kInviteResends) {
      _requestResends.RemoveAt(i);
      return false;
    }
    ++_requestResends[i].count;
    return true;
  }
  // The entry keeps a reference to the request. Its address therefore cannot pass to a new request
  // while the entry is compared by pointer.
  _requestResends.PushBack(ResendNode{VRefPtr<ISipRequest>(request), 1});
  return true;
}

void VoipSession::ForgetResends(ISipRequest* request) {
  for (uint32_t i = 0; i < _requestResends.Size(); ++i) {
    if (_requestResends[i].request.Get() != request) continue;
    _requestResends.RemoveAt(i);
    return;
  }
}

// Handles the final response to an UPDATE of ours. A 200 renews the session timer and completes
// the offer, if one is open; 3xx and above, or 0, fails a hold or resume. Any other 2xx changes
// nothing.
bool VoipSession::ReceiveUpdateResponse(ISipRequest* request, ISipResponse* response) {
  uint32_t code = response->GetResponseCode();
  IVoipStatusListener* listener = StatusListener();
  if (code == 200) {
    CheckSessionTimer(response);
    ProcessRefresh();
    if (_sdpNegotiator == nullptr) {
      VOIP_LOG(ERR, "_sdpNegotiator is NULL");
      return false;
    }
    int state = _sdpNegotiator->GetNegoState();
    // No offer of ours is waiting for an answer, so the 200 serves only the session timer, which
    // has been dealt with above.
    if (state != 1) {
      VOIP_LOG(DBG, "Now in not negotiation state (%d)", state);
      return false;
    }
    bool negotiated = false;
    ISipContents* body = response->GetContents();
    if (body == nullptr || body->GetContentLength() == 0) {
      VOIP_LOG(WARN, "Sent UPDATE contains offer, but 200 OK doesn't have answer!");
    } else {
      VRefPtr<ISdp> sdp;
      if (VoipUtil::DecodeSdp(VoipUtil::GetContent(body, "application/sdp"), sdp,
                              "CreateSdp Fail", "SDP Decode Fail")) {
        SDP_MEDIA_FORMAT format;
        int result = _sdpNegotiator->RecvAnswer(sdp.Get(), format, true);
        // Both 0 and 1 count as an accepted answer; FireOnMediaNegotiated is told which of the two
        // it was.
        if (result == 0 || result == 1) {
          negotiated = true;
          _remoteSdp = sdp;
          FireOnMediaNegotiated(format, result == 0, false);
        } else {
          VOIP_LOG(ERR, "Media negotiation failed!");
        }
      }
    }
    // Only an answer that is there but could not be used ends the call. A 200 without a body keeps
    // the call, and a hold or resume is then reported as failed below.
    if (!negotiated && body != nullptr && body->GetContentLength() > 0) {
      // The answer to our offer refused, while the peer's media follow what it answered: the
      // session ends with BYE, as on a refused answer to a re-INVITE (RFC 3261 13.2.2.4).
      TakeHoldRequest(request);
      // TakeHoldRequest resets the state only when the request was a hold or a resume. This line
      // covers any other UPDATE, or later UPDATEs of the peer could go on getting 491.
      _holdRequestState = 0;
      if (listener) {
        listener->OnError(this, 3, 0, _statusUserData);
      } else {
        VOIP_LOG(WARN, "IVoipStatusListener is NULL");
      }
      if (!_session->Bye(static_cast<const char*>(nullptr), nullptr)) VOIP_LOG(ERR, "Bye Fail");
      return true;
    }
    int which = TakeHoldRequest(request);
    if (which != 0) {
      if (listener == nullptr) {
        VOIP_LOG(WARN, "IVoipStatusListener is NULL");
        return false;
      }
      VOIP_LOG(DBG, which == 1 ? "Received 200 response is for HOLD UPDATE."
                               : "Received 200 response is for RESUME UPDATE.");
      // Hold gives 0 or 1, resume 2 or 3, the higher one being failure. A resume answered by a 200
      // without SDP has which 2 and negotiated false, so the listener gets kind 3 with code 200.
      int kind = which == 1 ? (negotiated ? 0 : 1) : (negotiated ? 2 : 3);
      listener->OnHoldEvent(this, kind, 200, _statusUserData);
    }
    return true;
  }
  // A 3xx too: its re-sends are spent when it comes here.
  if (code >= 300 || code == 0) {
    int which = TakeHoldRequest(request);
    if (which != 0) {
      if (listener == nullptr) {
        VOIP_LOG(WARN, "IVoipStatusListener is NULL");
        return false;
      }
      VOIP_LOG(DBG, which == 1 ? "Received Error Response( %d ) for HOLD!"
                               : "Received Error Response( %d ) for RESUME!",
               static_cast<int>(code));
      listener->OnHoldEvent(this, which == 1 ? 1 : 3, code, _statusUserData);
    }
    _holdRequestState = 0;
    if (code == 481 || code == 408 || code == 0) {
      HangUp(false);
      if (listener && code == 481) listener->OnError(this, 2, 481, _statusUserData);
      if (listener && code == 408) listener->OnError(this, 5, 408, _statusUserData);
    }
  }
  return true;
}

// Sends one key as an INFO with a dtmf-relay body. True means only that it was sent; the result
// comes through OnReceiveResponse as OnInfoResponse.
bool VoipSession::SendDtmfInfo(const char* digits) {
  VRefPtr<ISipHeaders> headers;
  IInviteSessionFactory* factory = IInviteSessionFactory::GetInviteSessionFactory();
  if (!factory->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "Fail to CreateSipHeaders");
    return false;
  }
  VString acceptContact;
  if (_param) _param->GetValue("AcceptContact", acceptContact);
  if (!acceptContact.IsEmpty()) headers->AddHeader("Accept-Contact", acceptContact);
  VRefPtr<ISipContents> body;
  if (!factory->CreateSipContents(&body)) {
    VOIP_LOG(ERR, "Fail to CreateSipContents");
    return false;
  }
  VString signal(digits);
  // "*" becomes 10 and "#" becomes 11, so "#" is sent as "Signal=11". The range check also stops
  // most longer strings: "1#" turns into 111 and is refused.
  signal.Replace("*", "10");
  signal.Replace("#", "11");
  int value = signal.ToInt();
  if (value < 0 || value > 11) {
    VOIP_LOG(ERR, "Wrong DTMF code (%s) inputed!, %s, %d", digits ? digits : "",
             signal.GetConstData(), value);
    return false;
  }
  body->SetContentType("application", "dtmf-relay");
  body->SetContent(VString("Signal=") + signal + "\r\nDuration=250\r\n");
  VRefPtr<ISipRequest> info;
  if (!factory->CreateInDialogRequest(kMethodInfo, &info)) {
    VOIP_LOG(ERR, "Fail to CreateInDialogRequest");
    return false;
  }
  info->SetHeaders(headers.Get());
  info->SetContents(body.Get());
  if (!_session || !_session->SendRequest(info.Get(), static_cast<IInDialogResponseListener*>(this),
                                          nullptr)) {
    VOIP_LOG(ERR, "Fail to Send DTMF INFO!");
    return false;
  }
  // Remembered only once sent, so a failed send leaves the earlier value. The field holds one
  // request, the latest.
  _dtmfRequest = info;
  return true;
}

// Tells whether the request was our hold (1), our resume (2) or neither (0), and forgets it. A
// second call for the same request gives 0, so its outcome is reported once.
int VoipSession::TakeHoldRequest(ISipRequest* request) {
  int which = 0;
  if (_holdRequest && request == _holdRequest.Get()) {
    _holdRequest = nullptr;
    which = 1;
  } else if (_resumeRequest && request == _resumeRequest.Get()) {
    _resumeRequest = nullptr;
    which = 2;
  }
  if (which != 0) _holdRequestState = 0;
  return which;
}
