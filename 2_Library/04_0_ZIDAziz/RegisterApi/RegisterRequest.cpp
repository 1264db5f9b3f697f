// Building and sending the REGISTER requests, and the Call-ID, CSeq and From kept between them.
#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "GruuManager.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipApi/IGruu.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipUtil.h"

namespace {

const int kMethodRegister = 13;

GruuManager* Gruu() {
  return static_cast<GruuManager*>(IGruuFactory::GetGruuFactory()->GetGruuManager());
}

VString FromToValue(const RegisterManager::RegistrationSet& set) {
  return SipUtil::MakeFromToValue(set.puid.GetConstData(), set.displayName.GetConstData(),
                                  set.publicUriParams.GetConstData(), nullptr);
}

}  // namespace

bool RegisterManager::DoRequest(RegType type, RegistrationSet& set, ISipRequest* previous,
                                ISipResponse* response) {
  VRefPtr<ISipRequest> request;
  if (!CreateRequest(type, set, previous, response, &request) || request.IsNull()) {
    REG_LOG(DBG, "CreateRequest() fail");  // its cause is logged where it failed
    return false;
  }
  if (!SendRequest(type, &set, request.Get(), response)) {
    REG_LOG(ERR, "SendRequest() fail, type:%d", type);
    return false;
  }
  set.lastRequest = request;
  return true;
}

bool RegisterManager::CreateRequest(RegType type, RegistrationSet& set, ISipRequest* previous,
                                    ISipResponse* response, ISipRequest** out) {
  VRefPtr<ISipRequest> request;
  if (!IOutDialogFactory::GetOutDialogFactory()->CreateRequest(kMethodRegister, &request) ||
      request.IsNull()) {
    REG_LOG(ERR, "CreateRequest() fail");
    return false;
  }
  request->SetRequestUri(_regConfig.registraUri);
  set.lastRequest = request;
  if (!MakeContactHeader(type, request.Get(), set)) {
    REG_LOG(ERR, "MakeContactHeader() fail");
    return false;
  }
  bool needInitialAuth = _regConfig.initialAuth;
  if (previous || type == RT_ADD_REGISTER) {
    IAuthInfo* auth = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
    if (!auth) {
      V_LOG(ERR, "RegisterApi", 1, 0x80000000u, "Default AuthInfo is NULL");
      return false;
    }
    request->AddHeader("Call-ID", _callId);
    ++_cseq;
    request->AddHeader("CSeq", VString::Format("%u REGISTER", _cseq));
    request->AddHeader("From", set.fromValue.IsEmpty() ? FromToValue(set) : set.fromValue);
    request->AddHeader("To", FromToValue(set));
    bool needAuth = false;
    if (auth->GetNonceCount() != 0 &&
        (type == RT_REFRESH || type == RT_UNREGISTER || type == RT_UNREGISTER_ALL ||
         type == RT_ADD_REGISTER)) {
      if (_regConfig.ignoreEarlyAuth) {
        REG_LOG(DBG, "ignoreEarlyAuth is enabled, so init Authorization header again");
      } else {
        needAuth = _recvAuthenticate;
      }
    }
    REG_LOG(DBG, "needAuth = %d, responseCode = %d, _recvAuthenticate = %d", needAuth,
            set.lastStatusCode, _recvAuthenticate);
    if (needAuth || set.lastStatusCode == 401 || set.lastStatusCode == 407) {
      if (!AddAuthorization(response, request.Get(), &set)) {
        REG_LOG(DBG, "AddAuthorization() fail");  // its cause is logged where it failed
        return false;
      }
      CarryCredentials(previous, request.Get());
      needInitialAuth = false;
    }
  } else {
    request->AddHeader("To", FromToValue(set));
    request->AddHeader("From", FromToValue(set));
    ApplySecAgreeForRequest(type, request.Get());
  }
  REG_LOG(DBG, "NeedInitAuth = %d", needInitialAuth);
  if (needInitialAuth && !AddInitialAuthorization(request.Get())) {
    REG_LOG(ERR, "AddInitialAuthorization() fail");
    return false;
  }
  if (!_regConfig.requireHeader.IsEmpty()) {
    AddOptionToRequireHeader(request.Get(), _regConfig.requireHeader);
  }
  if (!_regConfig.supportedHeader.IsEmpty()) {
    AddOptionToSupportedHeader(request.Get(), _regConfig.supportedHeader);
  }
  if (!_regConfig.proxyRequireHeader.IsEmpty()) {
    AddOptionToProxyRequireHeader(request.Get(), _regConfig.proxyRequireHeader);
  }
  if (!_regConfig.routeHeader.IsEmpty()) {
    request->GetHeaders()->RemoveHeader("Route");
    request->AddHeader("Route", _regConfig.routeHeader);
  }
  if (!_contentType.IsEmpty()) {
    VRefPtr<ISipContents> body;
    if (!IOutDialogFactory::GetOutDialogFactory()->CreateSipContents(&body) || body.IsNull()) {
      REG_LOG(ERR, "CreateSipContent() fail");
      return false;
    }
    body->SetContentType(_contentType, _contentSubtype);
    body->SetContent(_contentBody);
    request->SetContents(body.Get());
  }
  Gruu()->AddGruuSupportedHeader(request->GetHeaders());
  AddOptionToSupportedHeader(request.Get(), "path");
  *out = request.Get();
  (*out)->AddRef();
  return true;
}

bool RegisterManager::SendRequest(RegType type, RegistrationSet* set, ISipRequest* request,
                                  ISipResponse* response) {
  if (IRegModule* module = GetRegModule()) {
    if (!module->OnSendRequest(set->puid.GetConstData(), type, request, response)) {
      REG_LOG(ERR, "OnSendRequest() fail");
      return false;
    }
  }
  IOutDialogManager* manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
  if (!manager ||
      !manager->SendRequest(request, static_cast<IOutDialogResponseListener*>(this), nullptr)) {
    REG_LOG(ERR, "SendRequest() fail");
    return false;
  }
  REG_LOG(DBG, "SendRequest(%s) Success, request:%p", GetRegTypeStr(type),
          static_cast<void*>(request));
  set->waitingResponse = true;
  set->regType = type;
  return true;
}

bool RegisterManager::MakeContactHeader(RegType type, ISipRequest* request,
                                        RegistrationSet& set) {
  if (type == RT_UNREGISTER_ALL) {
    request->AddHeader("Contact", "*");
    request->AddHeader("Expires", "0");
    return true;
  }
  if (type == RT_FETCH_ALL) return true;
  if (_localAddr.IsNull()) {
    REG_LOG(ERR, "GetLocalAddress() fail");
    return false;
  }
  VString address = _localAddr->GetAddressString();
  int port = _localAddr->GetPort();
  int version = IVSockAddr::CheckInetVersion(address);
  if (version == 4) {
    _contactUri = VString::Format("<sip:%s:%d>", address.GetConstData(), port);
  } else if (version == 6) {
    _contactUri = VString::Format("<sip:[%s]:%d>", address.GetConstData(), port);
  } else {
    REG_LOG(ERR, "Invalid INET version");
    return false;
  }
  if (!set.publicUriParams.IsEmpty()) {
    _contactUri = VString::Format("%s;%s>",
                                  _contactUri.Left(_contactUri.GetLength() - 1).GetConstData(),
                                  set.publicUriParams.GetConstData());
  }
  VString contact = _contactUri;
  if (!_mediaFeatures.IsEmpty()) contact += ";" + _mediaFeatures;
  if (!_additionalContactParam.IsEmpty()) contact += ";" + _additionalContactParam;
  unsigned int expiry = IsUnregister(type) ? 0 : set.expires;
  if (_regConfig.useExpiresHeader) {
    request->AddHeader("Expires", VString::Format("%u", expiry));
  } else {
    contact += VString::Format(";expires=%u", expiry);
  }
  if (_regConfig.useOutbound) {
    AddOptionToSupportedHeader(request, "outbound");
    contact += ";reg-id=1";
  }
  request->AddHeader("Contact", contact);
  if (!Gruu()->InsertSipInstanceId(request)) {
    V_LOG(DBG, "RegisterApi", 1, 0x20000u, "Fail to insert a sip instance id into a contact header");
    return false;
  }
  return true;
}

void RegisterManager::SetHeaderVariables(ISipResponse* response) {
  if (!response) {
    REG_LOG(ERR, "<Bad Param> (%s)", "response");
    return;
  }
  VString callId = response->GetValue("Call-ID");
  if (callId.IsEmpty()) REG_LOG(ERR, "Call-ID is empty");
  VString cseq = response->GetValue("CSeq");
  if (cseq.Find(' ') < 0) REG_LOG(ERR, "Can NOT find cseq");
  uint64_t number = 0;
  for (const char* p = cseq.GetConstData(); *p >= '0' && *p <= '9'; ++p) {
    number = number * 10u + static_cast<uint64_t>(*p - '0');
    if (number > UINT32_MAX) number = UINT32_MAX;
  }
  // The identities share the Call-ID: a late answer to an older request must not take the
  // CSeq back, or a later REGISTER would repeat one already used (RFC 3261 8.1.1.5).
  if (callId.Compare(_callId) != 0 || number > _cseq) _cseq = static_cast<uint32_t>(number);
  _callId = callId;
  VString to = response->GetValue("To");
  if (_toParser.IsNull() || !_toParser->Parse(INameAddress::CONTEXT_TO, to)) {
    REG_LOG(ERR, "Fail to Parse To header field[%s]!", to.GetConstData());
    return;
  }
  VString uri;
  _toParser->EncodeSipUri(uri);
  RegistrationSet* set = FindRegistrationSet(uri.GetConstData());
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for [%s]", uri.GetConstData());
    return;
  }
  set->fromValue = response->GetValue("From");
  if (set->fromValue.IsEmpty()) REG_LOG(ERR, "From is empty");
}

bool RegisterManager::GetUserName(VString& out) {
  if (!_regConfig.username.IsEmpty()) {
    out = _regConfig.username;
    return true;
  }
  return GetUserinfoHostport(_stackConfig->privateUri, out);
}

bool RegisterManager::GetUserinfoHostport(const VString& text, VString& out) {
  int colon = text.Find(':');
  VString rest = colon >= 0 ? text.Mid(colon + 1) : text;
  int end = rest.FindOneOf(";>");
  out = end >= 0 ? rest.Left(end) : rest;
  return true;
}
