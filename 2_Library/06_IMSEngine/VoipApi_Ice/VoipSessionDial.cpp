// The first INVITE of an outgoing call: its headers from the call parameters and the
// configuration, its offer, and the header helpers later requests share.
#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVUtil.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/QSipStackConfig.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

// A null param and a missing key both give an empty string, so callers test only IsEmpty and
// cannot tell the two apart.
VString Text(IVParam* param, const char* name) {
  VString value;
  if (param) param->GetValue(name, value);
  return value;
}

// Appends tag to the first entry of name ("tag" alone when there is none), as one entry.
void MergeOption(ISipHeaders* headers, const char* name, const char* separator, const char* tag) {
  // With an existing "100rel", separator "," and tag "replaces", the header becomes
  // "100rel,replaces". The old entry is removed before the merged one is added, because AddHeader
  // alone would leave both.
  VString value = headers->GetValue(name, 0);
  if (!value.IsEmpty()) value += separator;
  value += tag;
  headers->RemoveHeader(name);
  headers->AddHeader(name, value);
}

// Empties the quoted value after "name=\"".
void EmptyQuoted(VString& value, const char* name) {
  // The name passed in includes its equals sign. For nonce="abc" the opening text is 7 characters
  // long, the closing quote sits at 10, and the 3 characters between are deleted, leaving
  // nonce="". If either quote is missing, the value stays as it was.
  VString open = VString(name) + "\"";
  int at = value.Find(open.GetConstData());
  if (at < 0) return;
  int start = at + open.GetLength();
  int close = value.Find("\"", start);
  if (close < 0) return;
  value.Delete(start, close - start);
}

}  // namespace

// Runs in a fixed order: ProcessDialup builds the headers and sets _noOffer, then the offer
// becomes _pendingBody, then SendInvite sends both. A null param is tolerated only up to
// ProcessDialup, which rejects it, so the unguarded reads further down are not reached with null.
bool VoipSession::DialUp(const char* uri, IVParam* param) {
  if (uri == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "callee", 0);
    return false;
  }
  // SendInvite fills _session, so this refuses a second dial while the object still holds a
  // session.
  if (_session) {
    VOIP_LOG(ERR, "_session is not NULL");
    return false;
  }
  if (*uri == '\0') {
    VOIP_LOG(ERR, "callee is empty");
    return false;
  }
  _calleeUri = uri;
  _callee = VoipUtil::GetUserPart(uri);
  int callType = 0;
  int audioOffer = OFFER_NONE;
  int videoOffer = OFFER_NONE;
  if (param) {
    param->GetValue("VP_CallType", callType);
    param->GetValue("AudioOfferType", audioOffer);
    param->GetValue("VideoOfferType", videoOffer);
  }
  _conference = false;
  if (!ProcessDialup(param)) {
    VOIP_LOG(ERR, "ProcessDialup fail");
    return false;
  }
  // _noOffer is read from the parameters at the end of ProcessDialup, so this test has to come
  // after that call.
  if (_noOffer == 0) {
    // Call type 2 drops the audio offer and type 1 drops the video offer, whatever the offer
    // parameters asked for. Any other value, including the default 0, leaves both as given.
    if (callType == 2) audioOffer = OFFER_NONE;
    if (callType == 1) videoOffer = OFFER_NONE;
    VRefPtr<ISipContents> body;
    if (!CreateOffer(&body, true, audioOffer, videoOffer, 0)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      return false;
    }
    // The ICE candidates are inserted into the text of the finished offer, so the content is read
    // out, changed and written back before the body is kept for sending.
    VString ice = Text(param, "IceLocalCandidateInfo");
    if (!ice.IsEmpty()) {
      VString text = body->GetContent();
      InsertIceAttributes(text, ice);
      body->SetContent(text);
    }
    _pendingBody = body;
  }
  int preCreate = 0;
  param->GetValue("VP_NEED_PRE_CREATE_MEDIA", preCreate);
  if (preCreate != 0) {
    VOIP_LOG(DBG, "isNeedPreCreateMedia is TRUE");
    // The listener is called before SendInvite, so it can work with _localSdp while no INVITE has
    // gone out yet.
    IVoipStatusListener* listener = StatusListener();
    if (listener) listener->OnInitialOfferCreated(callType, this, _localSdp.Get());
  }
  return SendInvite();
}

// Shared by all three dial methods. The headers are collected in a local object and stored in
// _localRequestHeaders only at the end, so an early failure leaves the member as it was. A null
// config is allowed: the defaults set beside each read then apply.
bool VoipSession::ProcessDialup(IVParam* param) {
  if (param == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "param", 0);
    return false;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  // Reads below that pass only a key depend on this current section; the PublicUriParams read
  // names its section itself.
  if (config) config->SetCurrentKey("VoIP");
  VRefPtr<ISipHeaders> headers;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers)) {
    VOIP_LOG(ERR, "CreateSipHeaders Fail");
    return false;
  }
  ISipStackManager* stack = ISipFactory::GetSipFactory()->GetSipStackManager();

  VString acceptContact = Text(param, "AcceptContact");
  if (!acceptContact.IsEmpty()) {
    VOIP_LOG(DBG, "Add accept contact");
    // A value without "*;" gets it as a prefix, so "+x" is sent as "*;+x". A value that already
    // contains it goes out unchanged.
    headers->AddHeader("Accept-Contact", acceptContact.Find("*;") >= 0
                                             ? acceptContact
                                             : VString("*;") + acceptContact);
  }
  VString contactParam = Text(param, "ContactParam");
  if (!contactParam.IsEmpty()) {
    VOIP_LOG(DBG, "Add Contact param");
    // The semicolon is supplied here, so ContactParam must not start with one.
    headers->AddHeader("Contact", VoipUtil::StackContact() + ";" + contactParam);
  }
  param->GetValue("UserAlternativeService", _alternativeService);
  VString preferredService = Text(param, "PPreferredService");
  if (!preferredService.IsEmpty()) headers->AddHeader("P-Preferred-Service", preferredService);

  VString publicUri = Text(param, "PublicUri");
  // The identity given for this call wins; the stack's configured identity is only a fallback. If
  // both are empty, neither From nor P-Preferred-Identity is added here.
  if (publicUri.IsEmpty() && stack->GetConfig()) publicUri = stack->GetConfig()->publicUri;
  _caller = VoipUtil::GetUserPart(publicUri);
  VString uriParams;
  if (config) config->GetValue("SIP", "PublicUriParams", uriParams);
  VString displayName = Text(param, "DisplayName");
  if (!publicUri.IsEmpty()) {
    // With display name Ann, URI U and parameters p=1 this builds "Ann" <U;p=1>. The parameters go
    // inside the angle brackets because outside them they would belong to the header and not to
    // the URI.
    VString from;
    if (!displayName.IsEmpty()) from = VString("\"") + displayName + "\" ";
    from += "<";
    from += publicUri;
    if (!uriParams.IsEmpty()) from += VString(";") + uriParams;
    from += ">";
    VOIP_LOG(DBG, "Add From header");
    headers->AddHeader("From", from);
    headers->AddHeader("P-Preferred-Identity", from);
  }
  VString text;
  // Privacy "id" asks the network to withhold the asserted identity from the called side. The From
  // header built above is not changed by it.
  if (config && config->GetValue("UseOriginatingIdentityRestriction", text) && text.Equals("1")) {
    headers->AddHeader("Privacy", "id");
  }
  int value = 0;
  if (config && config->GetValue("UseInitialAuth", value) && value == 1) _initialAuth = true;
  int require100rel = 0, supported100rel = 0;
  if (config) {
    config->GetValue("Require100REL", require100rel);
    config->GetValue("Supported100REL", supported100rel);
  }
  VOIP_LOG(DBG, "Check 100Rel");
  VString geolocation = Text(param, "Geolocation");
  if (!geolocation.IsEmpty()) headers->AddHeader("Geolocation", geolocation);
  VString routing = Text(param, "Geolocation-Routing");
  if (!routing.IsEmpty()) headers->AddHeader("Geolocation-Routing", routing);
  int precondition = 0;
  if (config) config->GetValue("UsePrecondition", precondition);
  VOIP_LOG(DBG, "Check use precondition");
  // Preconditions rely on reliable provisional responses, so this overrides both 100rel settings.
  // With Require100REL=1 and Supported100REL=0, the request still carries 100rel under Supported,
  // and Require names only the precondition.
  if (precondition != 0) {
    MergeOption(headers.Get(), "Require", ", ", "precondition");
    supported100rel = 1;
    require100rel = 0;
  }
  if (require100rel) headers->AddHeader("Require", "100rel");
  if (supported100rel) headers->AddHeader("Supported", "100rel");
  VString subject = Text(param, "Subject");
  if (!subject.IsEmpty()) headers->AddHeader("Subject", subject);

  _useSessionTimer = false;
  _sessionExpires = 0;
  int useTimer = 0, rate = 50;
  if (config) {
    config->GetValue("UseSessionExpire", useTimer);
    config->GetValue("SessionExpireValue", _sessionExpires);
    config->GetValue("SessionExpireRate", rate);
  }
  _useSessionTimer = useTimer != 0;
  _timerSupported = _useSessionTimer;
  // The rate is a percentage: the default 50 becomes 0.5.
  _refreshRate = static_cast<float>(rate) / 100.0f;
  // A missing or zero configured interval falls back to the manager's default, even when the timer
  // is switched off.
  if (_sessionExpires == 0) {
    _sessionExpires = static_cast<int32_t>(VoipManager::Get()->GetDefalutExpireTime());
  }
  if (_useSessionTimer) {
    // The caller is the refresher unless the configuration says otherwise. A role other than 1 or
    // 2 keeps "uac" and leaves _sessionRefresherRole untouched.
    _refresherText = "uac";
    int role = 0;
    if (config && config->GetValue("SessionExpireRole", role)) {
      if (role == 1) {
        _refresherText = "uac";
        _sessionRefresherRole = 1;
      } else if (role == 2) {
        _refresherText = "uas";
        _sessionRefresherRole = 2;
      }
    }
    VString method;
    if (config && config->GetValue("SessionExpireMethod", method)) {
      // The comparison ignores case, and any other text leaves _refreshMethod at its earlier
      // value.
      if (method.CompareNoCase("update") == 0) _refreshMethod = 2;
      if (method.CompareNoCase("invite") == 0) _refreshMethod = 1;
    }
    // Needs the interval and the refresher text set above, since it writes both into the header.
    // It also adds "timer" to Supported.
    SetSessionExpires(headers.Get(), true);
  }
  VString accept = Text(param, "Accept");
  if (!accept.IsEmpty()) {
    VOIP_LOG(DBG, "Add Accept: %s", accept.GetConstData());
    headers->AddHeader("Accept", accept);
  }
  VString allow = Text(param, "VP_S_ALLOW");
  if (!allow.IsEmpty()) {
    VOIP_LOG(DBG, "Add Allow %s", allow.GetConstData());
    headers->AddHeader("Allow", allow);
  }
  VString minSe;
  // Unlike its neighbours, this header depends on whether the lookup succeeds and not on the text
  // being non-empty.
  if (param->GetValue("MinSE", minSe)) {
    VOIP_LOG(DBG, "Add Min-SE=%s", minSe.GetConstData());
    headers->AddHeader("Min-SE", minSe);
  }
  headers->AddHeader("Allow", "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, NOTIFY, REFER");
  VString replaces = Text(param, "Replaces");
  if (!replaces.IsEmpty()) headers->AddHeader("Replaces", replaces);
  VString referredBy = Text(param, "Referred-By");
  if (!referredBy.IsEmpty()) headers->AddHeader("Referred-By", referredBy);
  // Comes after the 100rel and timer steps so that it extends their entry. With both active,
  // Supported ends as "100rel, timer,replaces"; with neither, it is just "replaces".
  MergeOption(headers.Get(), "Supported", ",", "replaces");

  // Reset first, so that a missing key means an offer is made and a value from an earlier attempt
  // does not linger.
  _noOffer = 0;
  param->GetValue("VP_NOSDP", _noOffer);
  _localRequestHeaders = headers;
  _param = param;
  return true;
}

// Expects _calleeUri and _localRequestHeaders to be filled already, so a dial method must have run
// ProcessDialup successfully before calling this.
bool VoipSession::SendInvite() {
  VRefPtr<IInviteSession> session;
  if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateInviteSession(&session)) {
    VOIP_LOG(ERR, "CreateInviteSession Fail");
    return false;
  }
  _session = session;
  // Both listeners are attached before StartInvite, so that no state change or in-dialog request
  // arrives with nobody to receive it.
  _session->SetInviteSessionStateListener(static_cast<IInviteSessionStateListener*>(this),
                                          nullptr);
  _session->SetInDialogRequestListener(static_cast<IInDialogRequestListener*>(this), nullptr);
  if (_initialAuth) {
    // SetInitialAuth can return without adding anything, so an old header is removed first. If it
    // gives up, the INVITE goes out with no Proxy-Authorization.
    _localRequestHeaders->RemoveHeader("Proxy-Authorization");
    SetInitialAuth(_localRequestHeaders.Get(), _calleeUri.GetConstData(), "INVITE");
  }
  if (_referParam) {
    VString referredBy;
    _referParam->GetValue("Referred-By", referredBy);
    if (!referredBy.IsEmpty()) _localRequestHeaders->AddHeader("Referred-By", referredBy);
  }
  if (!StartInvite(_calleeUri.GetConstData(), _localRequestHeaders.Get(), _pendingBody.Get())) {
    VOIP_LOG(ERR, "Invite Fail");
    return false;
  }
  // Reached only once StartInvite has succeeded, so a failed start is not registered with the
  // manager. Role 1 makes SetPreconditionTag consult the local request headers.
  VoipManager::Get()->RegisterSession(this);
  _role = 1;
  return true;
}

// Writes the session timer headers, for a request or for a response. If _useSessionTimer is off
// but _timerSupported is on, a request still gets them, while a response gets nothing and the
// result is false.
bool VoipSession::SetSessionExpires(ISipHeaders* headers, bool request) {
  if (!_useSessionTimer && !(request && _timerSupported)) {
    VOIP_LOG(DBG, "not using session expire");
    return false;
  }
  if (headers == nullptr) return false;
  VString value;
  if (request) {
    VString refresher = _refresherText;
    // Once the session is confirmed, the refresher comes from the stored role and no longer from
    // the text: role 2 gives "uas", anything else "uac".
    if (_session && _session->GetSessionStatus() == ISS_Confirmed) {
      refresher = _sessionRefresherRole == 2 ? "uas" : "uac";
    }
    // An interval of 1800 with the caller refreshing gives "1800;refresher=uac".
    value = VString::Format("%d;%s=%s", static_cast<int>(_sessionExpires), "refresher",
                 refresher.GetConstData());
    headers->AddHeader("Session-Expires", value);
    VString supported;
    bool found = false;
    for (int i = 0; i < headers->GetHeaderCount(); ++i) {
      if (headers->GetHeader(static_cast<unsigned>(i)).Equals("Supported")) {
        supported = headers->GetValue(static_cast<unsigned>(i));
        found = true;
      }
    }
    // "timer" joins an existing non-empty entry, so "100rel" becomes "100rel, timer". Without one,
    // it stands alone.
    if (found && !supported.IsEmpty()) {
      supported += ", ";
      headers->RemoveHeader("Supported");
    } else {
      supported.Empty();
    }
    supported += "timer";
    headers->AddHeader("Supported", supported);
  } else {
    // In a response, "uac" obliges the other side to send the refreshes, so it must understand the
    // timer. With "uas" this side refreshes, and the tag is required only if the peer has shown
    // timer support.
    if (_refresherText.Equals("uac") || (_refresherText.Equals("uas") && _peerTimer)) {
      headers->AddHeader("Require", "timer");
    }
    value = VString::Format("%d;%s=%s", static_cast<int>(_sessionExpires), "refresher",
                 _refresherText.GetConstData());
    headers->AddHeader("Session-Expires", value);
  }
  return true;
}

// Decides from the call's earlier headers whether a later message must require preconditions. Role
// 1 looks at the local request headers, role 2 at the remote ones; with any other role both
// strings stay empty and nothing is added. Only the first Require and the first Supported entry
// are examined.
void VoipSession::SetPreconditionTag(ISipHeaders* headers) {
  if (headers == nullptr) {
    VOIP_LOG(ERR, "SipHeaders are NULL!");
    return;
  }
  ISipHeaders* reference = nullptr;
  if (_role == 1) reference = _localRequestHeaders.Get();
  if (_role == 2) reference = _remoteHeaders.Get();
  VString require, supported;
  if (reference) {
    require = reference->GetValue("Require", 0);
    supported = reference->GetValue("Supported", 0);
  }
  bool used = supported.Find("precondition") >= 0;
  bool required = require.Find("precondition") >= 0;
  if (required) {
    MergeOption(headers, "Require", ", ", "precondition");
  } else if (used) {
    VString restriction;
    IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
    // A tag found only under Supported is not enough by itself; this setting must also read "1".
    // The section is named here because this method does not set the current key.
    if (config && config->GetValue("VoIP", "UseTerminatingIdentificationRestriction",
                                   restriction) &&
        restriction.Equals("1")) {
      MergeOption(headers, "Require", ", ", "precondition");
    } else {
      VOIP_LOG(DBG, "Precondition not applied");
    }
  } else {
    VOIP_LOG(DBG, "Cannot find precondition tag");
  }
}

// Each early return leaves the headers untouched, so the caller gets either a complete header or
// none.
void VoipSession::SetInitialAuth(ISipHeaders* headers, const char* uri, const char* method) {
  IAuthInfo* info = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
  if (info == nullptr) {
    VOIP_LOG(ERR, "Default AuthInfo is NULL");
    return;
  }
  if (info->GetNonceCount() == 1) {
    VOIP_LOG(DBG, "nonce count of default auth. info. is one(1)");
    return;
  }
  // The URI and method are handed over before UpdateAuthorization because a digest is computed
  // over both.
  info->SetUpdateInfo(uri, method);
  if (!info->UpdateAuthorization(nullptr, 0, false)) {
    VOIP_LOG(ERR, "UpdateAuthorization() fail");
    return;
  }
  VString name, value;
  if (!info->EncodeAuthorization(name, value)) {
    VOIP_LOG(ERR, "EncodeAuthorization() fail");
    VOIP_LOG(ERR, "Proxy-Authorization header will be removed");
    return;
  }
  // The nonce and the digest stay named but empty: no credential leaves before a challenge.
  EmptyQuoted(value, "nonce=");
  EmptyQuoted(value, "response=");
  VOIP_LOG(DBG, "Add proxyauthorization");
  // The header name is fixed and the encoded name is not used, which matches the name SendInvite
  // removes beforehand.
  headers->AddHeader("Proxy-Authorization", value);
}

// Builds a two-part body from the offer and the location document. contentId is only checked for
// being present; the Content-ID of the location part is cut out of the Geolocation parameter, so
// that the header's reference and the part agree.
bool VoipSession::DialUpEmergency(const char* uri, IVParam* param, VString contentId,
                                  VString locationXml) {
  if (locationXml.IsEmpty()) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "strContentXml", 0);
    return false;
  }
  if (_session) {
    VOIP_LOG(ERR, "_session is not NULL");
    return false;
  }
  if (contentId.IsEmpty()) {
    VOIP_LOG(ERR, "location-emergency content-ID is empty.");
    return false;
  }
  if (uri == nullptr || param == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "param", 0);
    return false;
  }
  _calleeUri = uri;
  param->SetValue("ConferenceAdhoc", uri);
  _callee = VoipUtil::GetUserPart(uri);
  int audioOffer = OFFER_NONE, videoOffer = OFFER_NONE;
  param->GetValue("AudioOfferType", audioOffer);
  param->GetValue("VideoOfferType", videoOffer);
  VString geolocation = Text(param, "Geolocation");
  if (!ProcessDialup(param)) {
    VOIP_LOG(ERR, "ProcessDialup fail");
    return false;
  }
  if (_noOffer == 0) {
    VRefPtr<ISipMultipartContents> multi;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipMultiContents(&multi)) {
      VOIP_LOG(ERR, "CreateSipContents Fail");
      return false;
    }
    VRefPtr<ISipContents> offer;
    if (!CreateOffer(&offer, true, audioOffer, videoOffer, 0)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      return false;
    }
    VRefPtr<ISipContents> location;
    if (!VoipUtil::CreateContent(&location)) {
      VOIP_LOG(ERR, "CreateContent fail");
      return false;
    }
    multi->SetContentType("multipart", "mixed");
    VString boundary;
    // A fresh GUID makes it very unlikely that the boundary text also occurs inside one of the
    // parts.
    IBaseApi::GetBaseFactory()->GetUtil()->CreateGuid(boundary);
    multi->SetBoundary(boundary);
    // RFC 6442 4.1: the cid URI stands in angle brackets; a quote ends it as well.
    int cid = geolocation.Find("cid:");
    if (cid >= 0) {
      // For <cid:abc> the match is at 1, the identifier starts at 5 and the bracket is at 8, so 3
      // characters are taken and written as <abc>. The nearer of quote and bracket ends it. With
      // neither present, or nothing between, no Content-ID is set.
      int end = geolocation.Find("\"", cid + 4);
      int bracket = geolocation.Find(">", cid + 4);
      if (end < 0 || (bracket >= 0 && bracket < end)) end = bracket;
      // RFC 2045 7: a Content-ID is written as a msg-id, in angle brackets.
      if (end > cid + 4) {
        location->SetContentId(VString("<") + geolocation.Mid(cid + 4, end - cid - 4) + ">");
      }
    }
    location->SetContentType("application", "pidf+xml");
    location->SetContent(locationXml);
    multi->Add(offer.Get());
    multi->Add(location.Get());
    _pendingBody = multi.Get();
  }
  return SendInvite();
}

bool VoipSession::DialUpConference(const char* uri, IVParam* param, VString recipientList) {
  if (uri == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "callee", 0);
    return false;
  }
  if (_session) {
    VOIP_LOG(ERR, "_session is not NULL");
    return false;
  }
  if (*uri == '\0') {
    VOIP_LOG(ERR, "callee is empty");
    return false;
  }
  // Checked here, ahead of ProcessDialup's own test, because the parameters are written to just
  // below.
  if (param == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "param", 0);
    return false;
  }
  _calleeUri = uri;
  param->SetValue("ConferenceAdhoc", uri);
  _callee = VoipUtil::GetUserPart(uri);
  int audioOffer = OFFER_NONE, videoOffer = OFFER_NONE;
  param->GetValue("AudioOfferType", audioOffer);
  param->GetValue("VideoOfferType", videoOffer);
  // Set before the headers and offer are built, at the same point where DialUp clears it.
  _conference = true;
  if (!ProcessDialup(param)) {
    VOIP_LOG(ERR, "ProcessDialup fail");
    return false;
  }
  if (_noOffer == 0) {
    VRefPtr<ISipContents> offer;
    if (!CreateOffer(&offer, true, audioOffer, videoOffer, 0)) {
      VOIP_LOG(ERR, "CreateOffer Fail");
      return false;
    }
    VRefPtr<ISipContents> list;
    if (!VoipUtil::CreateContent(&list)) {
      VOIP_LOG(ERR, "CreateContent fail");
      return false;
    }
    list->SetContentType("application", "resource-lists+xml");
    // This disposition tells the conference server that the part is a list of people to invite,
    // not content to show to a user.
    list->SetContentDisposition("recipient-list");
    list->SetContent(recipientList);
    VRefPtr<ISipMultipartContents> multi;
    if (!IInviteSessionFactory::GetInviteSessionFactory()->CreateSipMultiContents(&multi)) {
      VOIP_LOG(ERR, "CreateSipContents Fail");
      return false;
    }
    multi->SetContentType("multipart", "mixed");
    VString boundary;
    IBaseApi::GetBaseFactory()->GetUtil()->CreateGuid(boundary);
    multi->SetBoundary(boundary);
    multi->Add(offer.Get());
    multi->Add(list.Get());
    _pendingBody = multi.Get();
  }
  return SendInvite();
}
