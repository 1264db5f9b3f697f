// The INVITE sent again after a redirect (RFC 3261 8.1.3.4), a challenge (22.2), a refused
// option tag (8.1.3.5) or a too-short session interval (RFC 4028 6).
#include <stdlib.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStringToken.h"
#include "InviteSession.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipCommon/UsageLog.h"
#include "SipUtil.h"

namespace {

const int kMethodInvite = 5;

// The comma-separated tags of a value, trimmed, empty ones dropped; false when the tokenizer
// cannot be made.
bool Tags(const VString& value, std::vector<VString>& tags) {
  VRefPtr<IVStringToken> token;
  if (!IBaseApi::GetBaseFactory()->CreateStringToken(&token) || !token) return false;
  token->SetDelimiter(",");
  token->SetData(value);
  int count = token->GetCount();
  for (int i = 0; i < count; ++i) {
    VString piece(token->NextToken());
    piece.TrimLeft(" \t");
    piece.TrimRight(" \t");
    if (!piece.IsEmpty()) tags.push_back(piece);
  }
  return true;
}

}  // namespace

bool InviteSession::ResendTarget(VString* target) const {
  // RFC 3261 22.4: the digest's uri is the Request-URI the INVITE goes with, a re-INVITE's
  // the dialog's.
  *target = _requestUri;
  if (_reInviteRole != 0 && !InDialogRequestUri(target)) {
    USAGE_LOG(ERR, "No Request-URI in the dialog");
    return false;
  }
  return true;
}

bool InviteSession::ReSendInvite(ISipResponse* response, const char* password) {
  USAGE_CHECK_RET(response != nullptr, "response", false);
  unsigned long code = response->GetResponseCode();
  if (code != 301 && code != 302 && code != 401 && code != 407 && code != 420 && code != 422) {
    USAGE_LOG(ERR, "Can not resend with this response (%d)", static_cast<int>(code));
    return false;
  }
  if (!_resendable) {
    USAGE_LOG(ERR, "This session have not received 401, 407 or 420 or 422 response");
    return false;
  }
  if (!_inviteHeaders && (code == 401 || code == 407 || code == 420 || code == 422)) {
    if (!SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&_inviteHeaders)) {
      USAGE_LOG(ERR, "CreateSipHeaders Fail");
      return false;
    }
  }
  if (code == 301 || code == 302) {
    ISipHeaders* headers = response->GetHeaders();
    if (!headers) {
      USAGE_LOG(ERR, "Response header is NULL");
      return false;
    }
    VString contact = headers->GetValue("Contact", 0);
    if (contact.IsEmpty()) {
      USAGE_LOG(ERR, "Contact header is empty");
      return false;
    }
    _requestUri = contact;
  } else if (code == 422) {
    VString minSe = response->GetHeaders() ? response->GetHeaders()->GetValue("Min-SE", 0)
                                           : VString();
    long floor = atol(minSe.GetConstData());
    if (minSe.IsEmpty() || minSe[0] < '0' || minSe[0] > '9' || floor <= 0) {
      USAGE_LOG(ERR, "Min-SE of the 422 is no interval (%s)", minSe.GetConstData());
      return false;
    }
    // RFC 4028 6: an interval of at least the Min-SE of the 422 (its parameters kept), and
    // that Min-SE in the request.
    VString expires = _inviteHeaders->GetValue("Session-Expires", 0);
    VString number = VString::Format("%d", atoi(expires.GetConstData()));
    if (atol(expires.GetConstData()) < floor) {
      VString raised = VString::Format("%ld", floor);
      if (expires.IsEmpty()) {
        expires = raised;
      } else {
        expires.Replace(number, raised);
      }
    }
    _inviteHeaders->RemoveHeader("Session-Expires");
    _inviteHeaders->AddHeader("Session-Expires", expires);
    _inviteHeaders->RemoveHeader("Min-SE");
    _inviteHeaders->AddHeader("Min-SE", VString::Format("%ld", floor));
  } else if (code == 420) {
    std::vector<VString> unsupported;
    VString text = response->GetValue("Unsupported");
    if (text.IsEmpty()) {
      USAGE_LOG(ERR, "Unsupported value is empty");
      return false;
    }
    if (!Tags(text, unsupported)) {
      USAGE_LOG(ERR, "CreateStringToken fail");
      return false;
    }
    for (const VString& tag : unsupported) {
      if (tag == "100rel") _use100rel = false;
    }
    VString require = _inviteHeaders->GetValue("Require", 0);
    if (require.IsEmpty()) {
      USAGE_LOG(ERR, "Original INVITE has no Require header");
      return false;
    }
    std::vector<VString> kept;
    Tags(require, kept);
    for (const VString& tag : unsupported) {
      for (size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] == tag) {
          kept.erase(kept.begin() + static_cast<long>(i));
          break;
        }
      }
    }
    _inviteHeaders->RemoveHeader("Require");
    VString joined;
    for (const VString& tag : kept) {
      if (!joined.IsEmpty()) joined += ",";
      joined += tag;
    }
    if (!joined.IsEmpty()) _inviteHeaders->AddHeader("Require", joined);
  } else {
    if (!_rejectedInvite) {
      USAGE_LOG(ERR, "Un-Authorized INVITE request is NULL!");
      return false;
    }
    VRefPtr<ISipRequest> request;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInDialogRequest(&request) ||
        !request) {
      USAGE_LOG(ERR, "CreateInDialogRequest Fail");
      return false;
    }
    VString target;
    if (!ResendTarget(&target)) return false;
    request->SetRequestUri(target);
    request->SetHeaders(_inviteHeaders.Get());
    if (_inviteContents) request->SetContents(_inviteContents.Get());
    request->SetMethod(kMethodInvite);
    if (!SipUtil::AuthComplete(code, response->GetHeaders(), request.Get(), password)) {
      USAGE_LOG(ERR, "AuthComplete Fail");
      return false;
    }
  }
  if (code == 420 || code == 422) {
    // A credential of an earlier challenge goes again on its nonce: counted up, computed for
    // this request (RFC 7616 3.4.5).
    VString target;
    if (!ResendTarget(&target)) return false;
    if (!SipUtil::AuthRecount(_inviteHeaders.Get(), target.GetConstData(), "INVITE",
                              _inviteContents.Get())) {
      USAGE_LOG(ERR, "AuthRecount Fail");
      return false;
    }
  }
  if (code != 301 && code != 302) {
    // RFC 3261 8.1.3.5, 22.2 and RFC 4028 6: the request made again keeps its Call-ID, To
    // and From (tag included), with the next CSeq number.
    VRefPtr<ISipRequest> rejected;
    if (!_rejectedInvite || !SipUtil::ToISipRequest(_rejectedInvite.Get(), &rejected) ||
        !rejected || !rejected->GetHeaders()) {
      USAGE_LOG(ERR, "Fail to convert KorvaneRequest to SipRequest for INVITE.");
      return false;
    }
    ISipHeaders* before = rejected->GetHeaders();
    _inviteHeaders->RemoveHeader("From");
    _inviteHeaders->AddHeader("From", before->GetValue("From", 0));
    _inviteHeaders->RemoveHeader("Call-ID");
    _inviteHeaders->AddHeader("Call-ID", before->GetValue("Call-ID", 0));
    _inviteHeaders->RemoveHeader("CSeq");
    _inviteHeaders->AddHeader(
        "CSeq", VString::Format("%d", atoi(before->GetValue("CSeq", 0).GetConstData()) + 1));
    VString subject = before->GetValue("Subject", 0);
    if (!subject.IsEmpty() && _inviteHeaders->GetValue("Subject", 0).IsEmpty()) {
      _inviteHeaders->AddHeader("Subject", subject);
    }
  }
  bool sent;
  if (_reInviteRole == 0) {
    setInviteState(ISS_Initial);
    VString uri = _requestUri;
    sent = Invite(uri.GetConstData(), _inviteHeaders.Get(), _inviteContents.Get());
  } else {
    sent = Invite(nullptr, _inviteHeaders.Get(), _inviteContents.Get());
  }
  if (!sent) {
    USAGE_LOG(ERR, "Invite Fail");
    return false;
  }
  _resendable = false;
  return true;
}
