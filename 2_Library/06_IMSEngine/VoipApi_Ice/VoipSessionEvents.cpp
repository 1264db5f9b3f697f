// What the INVITE dialog usage reports to a call: responses to its INVITE and re-INVITE,
// CANCEL, ACK, BYE and the end of the dialog, turned into status callbacks.
#include "BaseApi/IBaseApi.h"
#include "SipApi/IInviteSession.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

void NoListener() { VOIP_LOG(WARN, "IVoipStatusListener is NULL"); }

}  // namespace

bool VoipSession::QueueRetry(IInviteSession* session, const char* method) {
  int retry = kRetryRefresh;
  if (_holdRequestState != 0) {
    retry = kRetryHoldOrResume;
  } else if (_callTypeChangeState == 1 && VString(method).CompareNoCase("INVITE") == 0) {
    retry = kRetryCallType;
  }
  if (!_pendingSender.AddPendingRequest(session, method, _role == 1, _holdRequestState == 1)) {
    return false;
  }
  _retryRequest = retry;
  _holdRequestState = 0;
  return true;
}

// The failure rule: a pending hold or resume, an own call type change, or the initial INVITE.
void VoipSession::ReportFailure(IVoipStatusListener* listener, int kind, unsigned long code,
                                int reInvite) {
  if (listener == nullptr) {
    NoListener();
    return;
  }
  if (_holdRequestState == 1 || _holdRequestState == 2) {
    int holdKind = _holdRequestState == 1 ? 1 : 3;
    _holdRequestState = 0;
    listener->OnHoldEvent(this, holdKind, code, _statusUserData);
  } else if (reInvite == 1 && _callTypeChangeState == 1) {
    _callTypeChangeState = 0;
    ReCreateSdpNetogiator(GetCallType());
    listener->OnCallTypeChangingError(this, code, _statusUserData);
  } else if (reInvite == 0) {
    if (kind == 0) {
      listener->OnDeny(this, static_cast<int>(code), _statusUserData);
    } else {
      listener->OnError(this, kind, code, _statusUserData);
    }
  }
}

void VoipSession::OnReceivedInviteResponse(IInviteSession* session, int kind,
                                           ISipResponse* response, void*) {
  if (response == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "response");
    return;
  }
  if (session != _session.Get()) {
    VOIP_LOG(DBG, "Not My Session");
    return;
  }
  VRefPtr<IVoipSession> self(this);
  IVoipStatusListener* listener = StatusListener();
  unsigned long code = response->GetResponseCode();
  if (code == 408 && response->GetHeaders() == nullptr) code = 0;

  switch (code) {
    case 301:
    case 302:
    case 401:
    case 407:
    case 420:
    case 422: {
      VOIP_LOG(DBG, "Resend INVITE count: %d", static_cast<int>(_resendCount));
      if (_resendCount >= kInviteResends) {
        // The re-tries are spent: this response is the request's final failure. The INVITE
        // usage waits for a re-send that will not come, so the call ends here.
        ReportFailure(listener, 2, code, kind);
        if (kind == 0) OnClosed(session, 5, code, nullptr, response, nullptr);
        return;
      }
      ++_resendCount;
      if (!_session->ReSendInvite(response, nullptr)) {
        VOIP_LOG(ERR, "ReSendInvite Fail");
        if (listener) {
          if (_holdRequestState == 1 || _holdRequestState == 2) {
            int holdKind = _holdRequestState == 1 ? 1 : 3;
            _holdRequestState = 0;
            listener->OnHoldEvent(this, holdKind, code, _statusUserData);
          } else if (_callTypeChangeState == 1) {
            _callTypeChangeState = 0;
            ReCreateSdpNetogiator(GetCallType());
            listener->OnCallTypeChangingError(this, code, _statusUserData);
          } else if (kind == 1) {
            // RFC 3261 14.1: a refused re-INVITE (a refresh among them) leaves the session as
            // it was; a session timer that then runs out ends the call with BYE (RFC 4028 10).
            VOIP_LOG(INFO, "re-INVITE refused (%d), not sent again: the call goes on",
                     static_cast<int>(code));
          } else if (kind == 0) {
            // Not sent again (a 422 without a usable Min-SE among others): this response is
            // the INVITE's final failure, reported with its code, and the call ends.
            ReportFailure(listener, 2, code, kind);
            OnClosed(session, 5, code, nullptr, response, nullptr);
            return;
          } else {
            listener->OnError(this, 6, 0, _statusUserData);
          }
        } else {
          NoListener();
        }
      }
      if (listener && (code == 301 || code == 302)) {
        ISipHeaders* headers = response->GetHeaders();
        VString contact = headers ? headers->GetValue("Contact", 0) : VString();
        if (headers == nullptr) {
          VOIP_LOG_MASK(ERR, 1, 131072, "Response header is NULL");
        } else if (contact.IsEmpty()) {
          VOIP_LOG_MASK(ERR, 1, 131072, "Contact header is empty");
        } else {
          _calleeUri = contact;
          _callee = VoipUtil::GetUserPart(contact);
          listener->OnSessionRedirected(this, code, _statusUserData);
        }
      }
      return;
    }
    case 380:
      if (listener && _alternativeService != 0) {
        // Reported at once and only once: the failure rule below would repeat it.
        listener->OnError(this, 2, 380, _statusUserData);
        return;
      }
      // The client transaction has acknowledged the 380 already (RFC 3261 17.1.1.3), so a
      // failed ACK of ours must not keep the failure from being reported below.
      if (!_session->Ack(static_cast<const char*>(nullptr), nullptr, nullptr)) {
        VOIP_LOG(ERR, "Send Ack is fail");
      }
      break;
    case 491:
      VOIP_LOG(DBG, "491 Request pending");
      // 491 answers a re-INVITE only (RFC 3261 14.2); for the initial INVITE it is a failure.
      if (kind == 1 && QueueRetry(session, "INVITE")) return;
      break;
    case 180:
    case 183: {
      ISipContents* body = response->GetContents();
      if (CheckSdp(response) || (code == 183 && body && body->GetContentLength() > 0)) {
        ReceiveEarlyMedia(response);
        if (body) _earlyResponseBody = body->GetContent();
        code = 183;
      } else {
        ReceiveEmptyAnswer(response);
        code = 180;
      }
      VoipUtil::GetCalleeInfo(response->GetHeaders(), false, _callee, _calleeUri);
      break;
    }
    case 200: {
      CheckSessionTimer(response);
      ISipContents* body = response->GetContents();
      if (body && body->GetContentLength() > 0) _finalResponseBody = body->GetContent();
      VRefPtr<ISipContents> ackBody;
      const bool offered = _sdpNegotiator != nullptr && _sdpNegotiator->GetNegoState() == 1;
      bool accepted = ReceiveAccept(response, &ackBody, kind);
      if (!accepted) {
        VOIP_LOG(ERR, "ReceiveAccept Fail");
        if (listener) {
          listener->OnError(this, 3, 0, _statusUserData);
        } else {
          NoListener();
        }
      }
      if (!_session->Ack(static_cast<const char*>(nullptr), nullptr, ackBody.Get())) {
        VOIP_LOG(ERR, "Ack Fail");
        if (listener) {
          listener->OnError(this, 4, 0, _statusUserData);
        } else {
          NoListener();
        }
        return;
      }
      if (!accepted && kind == 1 && offered) {
        // The answer to our re-offer was refused, the peer's media follow it: the 2xx is not
        // kept, the session ends (RFC 3261 13.2.2.4).
        _holdRequestState = 0;
        _callTypeChangeState = 0;
        if (!_session->Bye(static_cast<const char*>(nullptr), nullptr)) VOIP_LOG(ERR, "Bye Fail");
        return;
      }
      ProcessRefresh();
      if (_holdRequestState != 0) {
        VOIP_LOG(DBG, "Process Hold On/Off");
        int holdKind = _holdRequestState == 1 ? 0 : 2;
        _holdRequestState = 0;
        if (listener) {
          listener->OnHoldEvent(this, holdKind, 200, _statusUserData);
        } else {
          NoListener();
        }
        return;
      }
      if (kind == 1 && _callTypeChangeState == 1) {
        _callTypeChangeState = 0;
        VOIP_LOG(DBG, "Process Call Type Change");
        if (listener) {
          // The type the answer gave (a rejected stream is not in it), not the one asked for.
          int type = _requestedCallType;
          if (_param) _param->GetValue("VP_CallType", type);
          listener->OnCallTypeChanged(this, type, _statusUserData);
          _requestedCallType = 0;
        }
        return;
      }
      if (kind == 0) {
        _connectionState = 1;
        if (!accepted) {
          _session->Bye(static_cast<const char*>(nullptr), nullptr);
          return;
        }
        if (_param) {
          VString svcInfo = response->GetValue("P-UE-SVC-Info");
          _param->SetValue("ResponseSvcInfo", svcInfo.GetConstData());
        }
        _remoteHeaders = response->GetHeaders();
        VoipUtil::GetCallerInfo(_remoteHeaders.Get(), false, _caller, _callerUri);
        VoipUtil::GetCalleeInfo(_remoteHeaders.Get(), false, _callee, _calleeUri);
      }
      break;
    }
    case 403:
      if (_param) _param->SetValue("ResponseReason", response->GetValue("Reason").GetConstData());
      break;
    case 504: {
      ISipContents* body = response->GetContents();
      if (body && body->GetContentLength() > 0 && _param) {
        _param->SetValue("ResponseBody",
                         VoipUtil::GetContent(body, "application/sdp").GetConstData());
      }
      break;
    }
    default:
      break;
  }

  VString contact = response->GetValue("Contact");
  if (!contact.IsEmpty()) {
    if (VoipUtil::HasFocusParameter(contact)) {
      VOIP_LOG(INFO,
               "Contact header of received response has [isfocus] parameter. It's Conference "
               "Session.");
      _conference = true;
    } else {
      _conference = false;
    }
  }

  if (listener == nullptr) {
    NoListener();
    return;
  }
  if (code == 100 || code == 180 || code == 181 || code == 183) {
    if (kind == 0) {
      listener->OnProvisionalResponse(this, static_cast<int>(code), _statusUserData,
                                      _earlyResponseBody);
    }
  } else if (code == 200) {
    if (kind == 0) listener->OnConnected(this, _statusUserData);
    if (IsConferenceCall()) StartConferenceSubscription();
  } else if (code == 480 || code == 486) {
    ReportFailure(listener, 0, code, kind);
  } else if (code >= 300 || code == 0) {
    VOIP_LOG(DBG, "On Receive INVITE Response (%d)", static_cast<int>(code));
    ISipContents* body = response->GetContents();
    if (body && body->GetContentLength() > 0) _finalResponseBody = body->GetContent();
    ReportFailure(listener, 2, code, kind);
    // A re-INVITE (a refresh among them) answered 408 or 481, or timed out, ends the dialog
    // with BYE (RFC 3261 12.2.1.2, RFC 4028 10).
    if (kind == 1 && (code == 408 || code == 481 || code == 0) &&
        _session->GetSessionStatus() == ISS_Confirmed) {
      HangUp(false);
      listener->OnError(this, code == 481 ? 2 : 5, code == 481 ? 481 : 408, _statusUserData);
    }
  }
}

void VoipSession::OnReceivedPrack(IInviteSession*, int, ISipRequest*, void*) {
  VOIP_LOG(DBG, "OnReceivedPrack");
}

void VoipSession::OnReceivedPrackResponse(IInviteSession*, int, ISipResponse*, void*) {
  VOIP_LOG(DBG, "OnReceivedPrackResponse");
}

void VoipSession::OnReceivedCancel(IInviteSession*, int kind, ISipRequest*, void*) {
  VRefPtr<IVoipSession> self(this);
  // The cancelled call is over whether or not anyone listens.
  if (kind == 0) {
    _connectionState = 0;
    VoipManager::Get()->DeregisterSession(this);
  }
  IVoipStatusListener* listener = StatusListener();
  if (listener == nullptr) {
    NoListener();
    return;
  }
  if (kind == 0) {
    listener->OnCanceled(this, _statusUserData);
  } else if (_callTypeChangeState == 2) {
    // RFC 3261 9.2: only the re-INVITE ends; the call it belongs to stays up and registered.
    _callTypeChangeState = 0;
    ReCreateSdpNetogiator(GetCallType());
    listener->OnCallTypeChangingCanceled(this, _statusUserData);
  }
}

void VoipSession::OnReceivedAck(IInviteSession*, int kind, ISipRequest* ack, void*) {
  if (ack == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "ack");
    return;
  }
  VRefPtr<IVoipSession> self(this);
  ISipContents* body = ack->GetContents();
  if (body && body->GetContentLength() > 0 && !ReceiveAnswer(body, kind)) {
    VOIP_LOG(ERR, "RecvAnswer Fail");
  }
  IVoipStatusListener* listener = StatusListener();
  if (!_remoteSdp) {
    VOIP_LOG(WARN, "Answer SDP is NULL or receive Invalid codec! HangUp this session");
    HangUp(false);
    if (listener) {
      listener->OnError(this, 3, 0, _statusUserData);
    } else {
      NoListener();
    }
    return;
  }
  ProcessRefresh();
  if (_conference) StartConferenceSubscription();
  if (_connectionState == 2 && kind == 0) {
    _connectionState = 1;
    if (listener) {
      listener->OnConnected(this, _statusUserData);
    } else {
      NoListener();
    }
  } else if (_callTypeChangeState == 3 && kind == 1) {
    _callTypeChangeState = 0;
    if (_param) _param->SetValue("VP_CallType", _offeredCallType);
    if (listener) {
      listener->OnCallTypeChanged(this, _offeredCallType, _statusUserData);
      _offeredCallType = 0;
    }
  }
}

void VoipSession::OnErrorAck(IInviteSession*, int, void*) {
  _connectionState = 3;
  IVoipStatusListener* listener = StatusListener();
  if (listener) {
    listener->OnError(this, 5, 0, _statusUserData);
  } else {
    NoListener();
  }
}

void VoipSession::OnReceivedBye(IInviteSession*, ISipRequest*, void*) {
  _connectionState = 0;
  IVoipStatusListener* listener = StatusListener();
  if (listener == nullptr) {
    NoListener();
    return;
  }
  VRefPtr<IVoipSession> self(this);
  if (_conference) _conferenceWatcher.StopConfInfoWatcher();
  // A transfer whose target was not dialled yet is dialled now; never a second time.
  if (_referParam && !_replacingSession) {
    VOIP_LOG(DBG, "Receive response for blind transfer request.(BYE)");
    SendReplaceInvite();
  }
  if (_replacementPending) {
    // The transferor need not wait for our NOTIFY (its own side of this SDK sends BYE on the
    // 202): the application's call goes on as the call to the target.
    VOIP_LOG(DBG, "Transferor left before the transfer target answered");
    _awaitingReplacement = true;
    return;
  }
  listener->OnDisconnected(this, _statusUserData);
}

void VoipSession::OnClosed(IInviteSession*, int, unsigned long, ISipRequest*, ISipResponse*,
                           void*) {
  VOIP_LOG(DBG, "OnClosed()");
  if (_sessionRefresher) _sessionRefresher->StopRefresh();
  StopSessionEnd();
  // The call is over: its media ports go back to the range now, not when the last reference
  // to the call goes.
  ReleaseNegotiators();
  // The call to the transfer target answers for this one now.
  if (_awaitingReplacement) return;
  VRefPtr<IVoipSession> self(this);
  if (IVoipStatusListener* listener = StatusListener()) {
    listener->OnClosed(this, _statusUserData);
  } else {
    NoListener();
  }
  VoipManager::Get()->DeregisterSession(this);
}

void VoipSession::ReportEnded() {
  VRefPtr<IVoipSession> self(this);
  if (IVoipStatusListener* listener = StatusListener()) {
    listener->OnDisconnected(this, _statusUserData);
    listener->OnClosed(this, _statusUserData);
  } else {
    NoListener();
  }
  VoipManager::Get()->DeregisterSession(this);
}
