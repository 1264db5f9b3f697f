// Call transfer with REFER (RFC 3515) and Replaces (RFC 3891): the transferor's blind and
// consultative REFERs, and the transferee's NOTIFYs and its call to the transfer target.
#include "BaseApi/IBaseApi.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/QSipStackConfig.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

const int kMethodNotify = 7;
const int kMethodRefer = 12;

// Referred-By (RFC 3892): our public URI in angle brackets.
bool AddReferredBy(ISipHeaders* headers) {
  if (IBaseApi::GetBaseFactory()->GetConfig() == nullptr) {
    VOIP_LOG(ERR, "Fail to get config");
    return false;
  }
  QSipStackConfig* config = ISipFactory::GetSipFactory()->GetSipStackManager()->GetConfig();
  headers->AddHeader("Referred-By", VString("<") + (config ? config->publicUri : VString()) + ">");
  return true;
}

}  // namespace

bool VoipSession::BlindTransfer(const char* target, IVoipTransferResultListener* listener) {
  if (target == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "participant", 0);
    return false;
  }
  if (listener == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "listener", 0);
    return false;
  }
  if (_blindTransferRequest) {
    VOIP_LOG(ERR, "_blindTransferRequest is not NULL");
    return false;
  }
  _transferListenerId = listener->GetID();
  if (_transferListenerId == 0) return false;
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "Fail to CreateSipHeaders");
    return false;
  }
  VString text(target);
  if (text.IsEmpty()) {
    VOIP_LOG(ERR, "Empty participant, %s", target);
    return false;
  }
  int open = text.Find("<");
  int close = open >= 0 ? text.Find(">", open + 1) : -1;
  VString referTo = (open >= 0 && close > open + 1) ? text : VString("<") + text + ">";
  headers->AddHeader("Refer-To", referTo);
  if (!AddReferredBy(headers.Get())) return false;
  return SendRefer(headers.Get(), _blindTransferRequest);
}

bool VoipSession::ConsultativeTransfer(IVoipSession* target, IVoipTransferResultListener* listener) {
  if (target == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "transferTarget", 0);
    return false;
  }
  if (listener == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "listener", 0);
    return false;
  }
  if (_transferRequest) {
    VOIP_LOG(ERR, "_transferRequest is not NULL");
    return false;
  }
  _transferListenerId = listener->GetID();
  if (_transferListenerId == 0) return false;
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "Fail to CreateSipHeaders");
    return false;
  }
  VString callId = target->GetCallID();
  callId.Replace("@", "%40");
  VoipSession* other = static_cast<VoipSession*>(target);
  VString farEnd = target->GetRole() == 1 ? other->GetCalleeUri() : other->GetCallerUri();
  VString referTo = VString("<") + farEnd + "?Replaces=" + callId + "%3Bto-tag%3D" +
                    target->GetRemoteTag() + "%3Bfrom-tag%3D" + target->GetLocalTag() +
                    "&Require=replaces>";
  VOIP_LOG(DBG, "Refer-To: %s", referTo.GetConstData());
  headers->AddHeader("Refer-To", referTo);
  if (!AddReferredBy(headers.Get())) return false;
  headers->AddHeader("Supported", "timer");
  return SendRefer(headers.Get(), _transferRequest);
}

bool VoipSession::SendReferNotify(unsigned long status, VString reason) {
  VOIP_LOG(DBG, "%s( %d, %s )", "SendReferNotify", static_cast<int>(status),
           reason.GetConstData());
  if (!_session) return false;
  if (_awaitingReplacement) {
    VOIP_LOG(DBG, "The transferor's dialog has ended: no NOTIFY");
    return false;
  }
  VRefPtr<ISipRequest> notify;
  IInviteSessionFactory* factory = IInviteSessionFactory::GetInviteSessionFactory();
  if (!factory->CreateInDialogRequest(kMethodNotify, &notify)) {
    VOIP_LOG(ERR, "Fail to CreateInDialogRequest");
    return false;
  }
  VRefPtr<ISipHeaders> headers;
  if (!factory->CreateSipHeaders(&headers)) return false;
  headers->AddHeader("Subscription-State",
                     status < 200 ? "active;expires=3600" : "terminated;reason=noresource");
  headers->AddHeader("Event", _referEvent);
  VRefPtr<ISipContents> body;
  if (!VoipUtil::CreateContent(&body)) {
    VOIP_LOG(ERR, "Fail to Create SIP Contents!");
    return false;
  }
  body->SetContentType("message", "sipfrag");
  body->SetContent(VString("SIP/2.0 ") +
                   VString::Format("%d %s", static_cast<int>(status), reason.GetConstData()));
  notify->SetHeaders(headers.Get());
  notify->SetContents(body.Get());
  if (!_session->SendRequest(notify.Get(), static_cast<IInDialogResponseListener*>(this),
                             nullptr)) {
    VOIP_LOG(ERR, "Fail to send transfer NOTIFY request");
    return false;
  }
  _transferNotify = notify;
  VOIP_LOG(DBG, "send transfer NOTIFY request");
  return true;
}

bool VoipSession::SendReplaceInvite() {
  _replacingSession = nullptr;
  if (!IVoipFactory::GetVoipFactory()->CreateVoipSession(&_replacingSession)) {
    VOIP_LOG(ERR, "CreateVoipSession Fail");
    return false;
  }
  _replacingSession->SetStatusListener(static_cast<IVoipStatusListener*>(this), nullptr);
  _replacingSession->AddVoipNegotiationListener(static_cast<IVoipNegotiationListener*>(this));
  VString referTo, referredBy;
  if (_referParam) {
    _referParam->GetValue("Refer-To", referTo);
    _referParam->GetValue("Referred-By", referredBy);
  }
  VString callee, replaces;
  int at = referTo.Find("Replaces=");
  if (at < 0) {
    if (referTo.Find("<") == 0) {
      int close = referTo.Find(">", 1);
      callee = close > 0 ? referTo.Mid(1, close - 1) : referTo.Mid(1);
    } else {
      callee = referTo;
    }
  } else {
    int open = referTo.Find("<");
    int question = referTo.Find("?", open + 1);
    if (open >= 0 && question > open) callee = referTo.Mid(open + 1, question - open - 1);
    if (callee.IsEmpty()) {
      VOIP_LOG(ERR, "Callee is empty");
      return false;
    }
    VString rest = referTo.Mid(at + 9);
    int end = rest.Find("&");
    if (end < 0) end = rest.Find(">");
    replaces = end < 0 ? rest : rest.Left(end);
    replaces.Replace("%40", "@");
    replaces.Replace("%3B", ";");
    replaces.Replace("%3D", "=");
  }
  // The new call inherits this call's settings in a bag of its own, so that what either call
  // later writes there, or this call's end, leaves the other alone; this transfer's headers
  // replace those of any earlier one.
  VRefPtr<IVParam> param;
  if (!IBaseApi::GetBaseFactory()->CreateParam(&param)) {
    VOIP_LOG(ERR, "CreateVoipParam Fail");
    return false;
  }
  if (_param) _param->Copy(param.Get());
  param->RemoveAt("Referred-By");
  param->RemoveAt("Replaces");
  if (!referredBy.IsEmpty()) param->SetValue("Referred-By", referredBy.GetConstData());
  if (!replaces.IsEmpty()) param->SetValue("Replaces", replaces.GetConstData());
  if (!_replacingSession->DialUp(callee.GetConstData(), param.Get())) {
    VOIP_LOG(ERR, "DialUp Fail");
    return false;
  }
  _replacementPending = true;
  return true;
}

bool VoipSession::SendRefer(ISipHeaders* headers, VRefPtr<ISipRequest>& slot) {
  VRefPtr<ISipRequest> refer;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInDialogRequest(kMethodRefer,
                                                                                &refer)) {
    VOIP_LOG(ERR, "Fail to CreateInDialogRequest");
    return false;
  }
  refer->SetHeaders(headers);
  if (!_session || !_session->SendRequest(refer.Get(),
                                          static_cast<IInDialogResponseListener*>(this), nullptr)) {
    VOIP_LOG(ERR, "Fail to send transfer REFER request");
    return false;
  }
  _referForConference = false;
  slot = refer;
  _transferRefers.PushBack(TransferReferNode{refer, 0});
  return true;
}
