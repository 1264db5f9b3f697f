// The final responses to our REGISTERs: bindings, Service-Route, P-Associated-URI, errors.
#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVParser.h"
#include "BaseApi/IVStringToken.h"
#include "BaseApi/IVTimerManager.h"
#include "GruuManager.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipRouteList.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipApi/IGruu.h"
#include "SipApi/ISipFactory.h"
#include "SipStackManager.h"

namespace {

GruuManager* Gruu() {
  return static_cast<GruuManager*>(IGruuFactory::GetGruuFactory()->GetGruuManager());
}

// Leading decimal digits, 0 without any; clamped to 32 bits.
uint32_t LeadingNumber(const char* p) {
  uint64_t n = 0;
  while (p && *p == ' ') ++p;
  for (; p && *p >= '0' && *p <= '9'; ++p) {
    n = n * 10u + static_cast<uint64_t>(*p - '0');
    if (n > UINT32_MAX) n = UINT32_MAX;
  }
  return static_cast<uint32_t>(n);
}

int CountLines(ISipHeaders* headers, const char* name) {
  if (!headers) return 0;
  int count = 0;
  for (int i = 0; i < headers->GetHeaderCount(); ++i) {
    if (headers->GetHeader(static_cast<unsigned int>(i)).CompareNoCase(name) == 0) ++count;
  }
  return count;
}

VString Line(ISipResponse* response, const char* name, unsigned int n) {
  ISipHeaders* headers = response->GetHeaders();
  return headers ? headers->GetValue(VString(name), n) : VString();
}

VRefPtr<INameAddress> ParseIdentity(const VString& text) {
  VRefPtr<INameAddress> parsed;
  if (!ISipFactory::GetSipFactory()->CreateNameAddress(&parsed) || parsed.IsNull()) {
    return VRefPtr<INameAddress>();
  }
  if (!parsed->Parse(INameAddress::CONTEXT_FROM, text)) return VRefPtr<INameAddress>();
  return parsed;
}

// A proxy and the registrar, or a few proxies: more challengers than this in one chain of
// answers end it.
const uint32_t kMostChallengers = 4;

}  // namespace

void RegisterManager::OnReceiveResponse(ISipRequest* request, ISipResponse* response, void*) {
  if (!response) return;
  int status = static_cast<int>(response->GetResponseCode());
  if (_refreshAllActive && status >= 200 && status != 401 && status != 407 && status != 423 &&
      status != 305 && _refreshAllTimer.IsNull()) {
    if (IBaseApi::GetBaseFactory()->CreateTimer(&_refreshAllTimer) && !_refreshAllTimer.IsNull()) {
      IBaseApi::GetBaseFactory()->GetTimerManager()->SetTimer(
          _refreshAllTimer.Get(), 100, static_cast<IVTimerListener*>(this), false);
    }
  }
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet");
    return;
  }
  // A provisional response leaves the request outstanding.
  if (status < 200) {
    REG_LOG(DBG, "REGISTER response %d is not Final, so ignored", status);
    return;
  }
  set->waitingResponse = false;
  set->lastStatusCode = status;
  set->flowHost = response->GetHostAddress();
  set->flowPort = response->GetHostPort();
  if (!set->flowHost.IsEmpty()) {
    SipStackManager::Get()->SetRegistrationFlow(set->flowHost, set->flowPort);
  }
  RegType type = set->regType;
  VString puid = set->puid;
  REG_LOG(DBG, "Received response. status code:%d, regType:%d(%s), reques:%p", status, type,
          GetRegTypeStr(type), static_cast<void*>(request));
  if (IRegModule* module = GetRegModule()) {
    if (!module->OnReceiveResponse(type, request, response)) {
      REG_LOG(DBG, "Received response handled by IRegModule");
      return;
    }
  }
  bool answerSent = _authSent;
  _authSent = false;
  if (status >= 200 && status <= 299) {
    _retryIndex = 0;
    DropAddedRetry(puid);
    SetHeaderVariables(response);
    if (OnReceive200(request, response)) {
      VString user;
      GetUserName(user);
      IAuthManager* auth = IAuthFactory::GetAuthFactory()->GetAuthManager();
      auth->SetUsername(user.GetConstData());
      auth->SetPassword(_regConfig.password.GetConstData());
    }
    return;
  }
  if (status == 401 || status == 407 || status == 494) {
    VString realm;
    bool stale = ReadChallenge(response, status, realm);
    VString challenger = VString::Format("%d %s", status, realm.GetConstData());
    if (!answerSent) _answeredChallenges.Clear();
    bool repeated = false;
    for (uint32_t i = 0; i < _answeredChallenges.Size(); ++i) {
      repeated = repeated || _answeredChallenges[i].Compare(challenger) == 0;
    }
    if (_answeredChallenges.Size() >= kMostChallengers) repeated = true;
    bool staleOnce = repeated && !_staleAnswered && stale;
    if (!repeated || staleOnce) {
      _staleAnswered = staleOnce;
      if (staleOnce) REG_LOG(INFO, "stale nonce, answering the new one");
      if (!staleOnce) _answeredChallenges.PushBack(challenger);
      SetHeaderVariables(response);
      _challengeCode = status;
      OnReceive401(request, response);
    } else {
      REG_LOG(ERR, "received %d response again, but already send Authorization!", status);
      FireError(puid, type, status, RE_AUTH_REPEATED, response->GetHeaders());
    }
    return;
  }
  if (status == 423) {
    SetHeaderVariables(response);
    OnReceive423(request, response);
    return;
  }
  if (status == 408) {
    OnTimeoutResponse(request, response);
    return;
  }
  if (status == 305) {
    OnReceive305(request, response);
    return;
  }
  RegError error = RE_ERROR_RESPONSE;
  if (type == RT_REGISTER && GetExpires(response) == 0) error = RE_EXPIRED;
  REG_LOG(ERR, "Received error status code:%d, regType:%d(%s), reques:%p", status, type,
          GetRegTypeStr(type), static_cast<void*>(request));
  FireError(puid, type, status, error, response->GetHeaders());
}

bool RegisterManager::OnReceive200(ISipRequest* request, ISipResponse* response) {
  if (!response) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "response", 0, 0);
    return false;
  }
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "Cant' find RegistrationSet");
    return false;
  }
  VString puid = set->puid;
  RegType type = set->regType;
  int status = set->lastStatusCode;
  ISipHeaders* headers = response->GetHeaders();
  bool hasContact = true;
  if ((type == RT_UNREGISTER && Line(response, "Contact", 0).IsEmpty()) ||
      type == RT_UNREGISTER_ALL) {
    hasContact = false;
  }
  GetServiceRoute(response);
  ParsePAssociatedUri(set, response);
  unsigned long expiry = 3600;
  if (!hasContact) {
    expiry = 0;
  } else {
    bool wildcard = false;
    if (!IsWildcard(response, &wildcard)) {
      REG_LOG(ERR, "IsWildcard() fail!");
      FireError(puid, type, status, RE_REQUEST_FAILED, headers);
      return false;
    }
    if (wildcard) {
      REG_LOG(DBG, "received wildcard contact. clear all bindings...");
      Vector<VString> everyone;
      for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
        everyone.PushBack(_registrationSets[i].puid);
      }
      for (uint32_t i = 0; i < everyone.Size(); ++i) {
        FireOnUnregister(everyone[i],
                         everyone[i].Compare(puid) == 0 ? RE_UNREGISTERED : RE_EXPIRED);
      }
      ClearBindings();
      return true;
    }
    if (!SplitContactHeader(response)) {
      REG_LOG(ERR, "SplitContactHeader() fail!");
      FireError(puid, type, status, RE_REQUEST_FAILED, headers);
      return false;
    }
    if (!IsUnregister(type) && type != RT_FETCH_ALL) {
      bool matched = false;
      if (!CheckReceivedContact(request, response, &matched, &expiry)) {
        REG_LOG(ERR, "CheckContact() fail!");
        FireError(puid, type, status, matched ? RE_REQUEST_FAILED : RE_CONTACT_MISMATCH,
                  headers);
        return false;
      }
    }
  }
  if (expiry == 0) {
    REG_LOG(DBG, "expiration is zero)");
    FireOnUnregister(puid, type == RT_UNREGISTER ? RE_UNREGISTERED : RE_EXPIRED);
    return true;
  }
  int refreshInterval = -1;
  if (type == RT_REGISTER || type == RT_REFRESH || type == RT_ADD_REGISTER) {
    refreshInterval = SetRefreshTimer(puid.GetConstData(), static_cast<unsigned int>(expiry));
    if (refreshInterval < 0) {
      REG_LOG(ERR, "SetRefreshTimer() fail!");
      FireError(puid, type, status, RE_REQUEST_FAILED, headers);
      return false;
    }
    if (RegistrationSet* again = FindRegistrationSet(puid.GetConstData())) {
      again->expires = static_cast<uint32_t>(expiry);
    }
  }
  Gruu()->SetSipStackContact(false, nullptr);
  switch (type) {
    case RT_REGISTER: {
      int nat = CheckViaForNAT(response);
      if (nat == 1) {
        REG_LOG(ERR, "CheckViaForNAT() failed!");
        FireError(puid, type, status, RE_REQUEST_FAILED, headers);
        return false;
      }
      if (nat != 0 && nat != 2) {
        REG_LOG(WARN, "Check here 12049");
        return true;
      }
      if (_regConfig.useRegInfo && !StartRegInfo()) {
        REG_LOG(ERR, "StartRegInfo() fail");
        FireError(puid, type, status, RE_REQUEST_FAILED, headers);
        return false;
      }
      Vector<VString> bindings = _bindingTexts;
      FireOnRegister(_stackConfig->publicUri, bindings, headers, refreshInterval);
      StartNatKeepAlive(response);
      return true;
    }
    case RT_ADD_REGISTER: {
      Vector<VString> bindings = _bindingTexts;
      FireOnAddRegister(puid, bindings, headers, refreshInterval);
      return true;
    }
    case RT_REFRESH: {
      if (CheckViaForNAT(response) == 2) {
        if (_registrationSets.Size() == 0 ||
            !DoRequest(RT_REGISTER, _registrationSets[0], nullptr, nullptr)) {
          REG_LOG(ERR, "DoRequest() fail");
          FireError(puid, type, status, RE_REQUEST_FAILED, headers);
          return false;
        }
        return true;
      }
      // A reg-event watch that failed meanwhile is made again by the next refresh at the latest.
      if (_regConfig.useRegInfo && !_regInfoWatcher.IsNull()) {
        _regInfoWatcher->OnRegistrationRefreshed();
      }
      Vector<VString> bindings = _bindingTexts;
      FireOnRefresh(puid, bindings, headers, refreshInterval);
      return true;
    }
    case RT_UNREGISTER:
      FireOnUnregister(puid, RE_UNREGISTERED);
      return true;
    case RT_UNREGISTER_ALL:
      return true;
    case RT_FETCH_ALL: {
      int nat = CheckViaForNAT(response);
      if (nat == 0 || nat == 2) {
        Vector<VString> bindings = _bindingTexts;
        FireOnFetchBindings(bindings);
        return true;
      }
      if (nat == 1) {
        REG_LOG(ERR, "CheckViaForNAT() failed!");
        FireError(puid, type, status, RE_REQUEST_FAILED, headers);
        return false;
      }
      REG_LOG(WARN, "Check here 120597");
      return true;
    }
    default:
      REG_LOG(ERR, "bad RegType:%d", type);
      FireError(puid, type, status, RE_REQUEST_FAILED, headers);
      return true;
  }
}

bool RegisterManager::CheckReceivedContact(ISipRequest* request, ISipResponse* response,
                                           bool* isMatch, unsigned long* expires) {
  const char* bad = !request ? "request" : !response ? "response" : !isMatch ? "isMatch"
                                                                  : !expires ? "expires" : nullptr;
  if (bad) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", bad, 0, 0);
    return false;
  }
  *isMatch = false;
  VString oursText = request->GetValue("Contact");
  if (oursText.IsEmpty()) {
    REG_LOG(ERR, "no CONTACT header");
    return false;
  }
  VRefPtr<ISipContactList> ours;
  if (!ParseContactHeader(oursText, ours)) {
    REG_LOG(ERR, "ParseContactHeader() fail");
    return false;
  }
  int lines = CountLines(response->GetHeaders(), "Contact");
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet.");
    return false;
  }
  bool mustMatch = _regConfig.checkContactMatch && !IsUnregister(set->regType);
  VRefPtr<ISipContact> matched;
  VRefPtr<ISipContactList> last;
  for (int k = 0; k < lines && matched.IsNull(); ++k) {
    VString value = Line(response, "Contact", static_cast<unsigned int>(k));
    if (value.IsEmpty()) {
      REG_LOG(ERR, "no CONTACT header");
      return false;
    }
    VRefPtr<ISipContactList> list;
    if (!ParseContactHeader(value, list)) {
      REG_LOG(ERR, "ParseContactHeader() fail");
      return false;
    }
    last = list;
    for (unsigned int c = 0; c < ours->GetSize(); ++c) {
      VRefPtr<ISipContact> mine;
      if (!ours->get_ContactAt(c, &mine) || mine.IsNull()) {
        REG_LOG(ERR, "get_ContactAt() fail, idx:%d", static_cast<int>(c));
        return false;
      }
      VRefPtr<ISipContact> found;
      if (Gruu()->GetMatchingContact(list.Get(), mine.Get(), &found) && !found.IsNull()) {
        _bindings = list;
        matched = found;
        VString text;
        matched->Encode(text);
        if (_sipStackMgr) _sipStackMgr->SetContact(text.GetConstData());
        break;
      }
    }
  }
  *isMatch = !matched.IsNull();
  if (mustMatch && matched.IsNull()) {
    REG_LOG(ERR, "can't find same contact");
    return false;
  }
  if (matched.IsNull()) {
    REG_LOG(INFO, "Contact is NOT matching. Using contact from server");
    if (last.IsNull() || !last->get_ContactAt(0, &matched) || matched.IsNull()) {
      REG_LOG(ERR, "no CONTACT header");
      return false;
    }
  }
  if (!Gruu()->SetContact(matched.Get())) {
    V_LOG(ERR, "RegisterApi", 1, 0x20000u, "ProcessContact() fail.");
    return false;
  }
  uint32_t seconds = 0;
  if (matched->get_Expires(&seconds)) {
    *expires = seconds;
    return true;
  }
  REG_LOG(DBG, "can't find expires param in Contact header, so check Contact header");
  VString header = Line(response, "Expires", 0);
  if (header.IsEmpty()) {
    REG_LOG(ERR, "can't find expires param in Contact header and Expires header");
    return false;
  }
  *expires = LeadingNumber(header.GetConstData());
  return true;
}

bool RegisterManager::IsWildcard(ISipResponse* response, bool* wildcard) {
  VString value = Line(response, "Contact", 0);
  if (value.IsEmpty()) {
    REG_LOG(ERR, "no CONTACT header");
    return false;
  }
  // Only a bare "*" is the wildcard (RFC 3261 20.10); a "*" inside a URI or a quoted
  // display name is not.
  VString trimmed = value;
  trimmed.TrimLeft();
  trimmed.TrimRight();
  *wildcard = trimmed.Compare("*") == 0;
  return true;
}

bool RegisterManager::SplitContactHeader(ISipResponse* response) {
  int lines = CountLines(response->GetHeaders(), "Contact");
  REG_LOG(DBG, "Total contact header:%d", lines);
  _bindingTexts.Clear();
  if (lines < 2) {
    if (!SplitByComma(Line(response, "Contact", 0), _bindingTexts)) {
      REG_LOG(ERR, "SplitByComma() fail");
      return false;
    }
    return true;
  }
  for (int k = 0; k < lines; ++k) {
    _bindingTexts.PushBack(Line(response, "Contact", static_cast<unsigned int>(k)));
  }
  return true;
}

bool RegisterManager::ParseContactHeader(const VString& text, VRefPtr<ISipContactList>& list) {
  VRefPtr<ISipParser> parser;
  if (!_korvaneFactory->CreateSipParser(&parser) || parser.IsNull()) {
    REG_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    return false;
  }
  list = nullptr;
  if (!_korvaneFactory->CreateSipContactList(&list) || list.IsNull()) {
    REG_LOG(ERR, "IKorvaneFactory::CreateSipContactList() fail");
    return false;
  }
  VString copy(text.GetConstData(), text.GetLength());
  parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(copy.GetLength()), true);
  if (!list->Parse(parser.Get())) {
    REG_LOG(ERR, "ISipContactList::Parse() fail");
    REG_LOG(DBG, "buffer(%d):%s", text.GetLength(), text.GetConstData());
    return false;
  }
  return true;
}

bool RegisterManager::SplitByComma(const VString& text, Vector<VString>& out) {
  int start = 0;
  int length = text.GetLength();
  while (start < length) {
    int comma = text.Find(',', start);
    if (comma < 0) {
      out.PushBack(text.Mid(start));
      break;
    }
    out.PushBack(text.Mid(start, comma - start));
    start = comma + 1;
  }
  return true;
}

void RegisterManager::ClearBindings() {
  if (!_bindings.IsNull()) _bindings->Clear();
  _bindingTexts.Clear();
  IVTimerManager* timers = IBaseApi::GetBaseFactory()->GetTimerManager();
  for (uint32_t i = 0; i < _registrationSets.Size(); ++i) {
    if (!_registrationSets[i].refreshTimer.IsNull()) {
      timers->KillTimer(_registrationSets[i].refreshTimer.Get());
    }
  }
  _registrationSets.Clear();
}

void RegisterManager::GetServiceRoute(ISipResponse* response) {
  VString value = Line(response, "Service-Route", 0);
  if (value.IsEmpty()) return;
  REG_LOG(DBG, "Found Service-Route: %s", value.GetConstData());
  VRefPtr<ISipParser> parser;
  if (!_korvaneFactory->CreateSipParser(&parser) || parser.IsNull()) {
    REG_LOG(ERR, "IKorvaneFactory::CreateSipParser() fail");
    return;
  }
  VRefPtr<ISipRouteList> routes;
  if (!_korvaneFactory->CreateSipRouteList(&routes) || routes.IsNull()) {
    REG_LOG(ERR, "IKorvaneFactory::CreateSipRouteList() fail");
    return;
  }
  VString copy(value.GetConstData(), value.GetLength());
  parser->put_Buffer(copy.GetData(), static_cast<unsigned int>(copy.GetLength()), true);
  if (!routes->Parse(parser.Get())) {
    REG_LOG(ERR, "Parse ISipRouteList error");
    return;
  }
  int ignore = 0;
  if (_iniConfig && !_iniConfig->GetValue("REGISTER", "IgnoreServiceRouteHeader", ignore)) {
    ignore = 0;
  }
  if (ignore != 0) {
    REG_LOG(DBG, "Ignore Service-Route header, ignoreServiceRoute:%d", ignore);
    return;
  }
  if (_sipStackMgr) _sipStackMgr->SetServiceRouteList(routes.Get());
}

bool RegisterManager::ParsePAssociatedUri(RegistrationSet* set, ISipResponse* response) {
  ISipHeaders* headers = response->GetHeaders();
  int lines = CountLines(headers, "P-Associated-URI");
  if (lines == 0) return true;
  set->associatedUris.Clear();
  VRefPtr<INameAddress> configured;
  if (set->regType == RT_REGISTER) configured = ParseIdentity(_stackConfig->publicUri);
  VString preferred;
  for (int k = 0; k < lines; ++k) {
    VString value = Line(response, "P-Associated-URI", static_cast<unsigned int>(k));
    VRefPtr<IVStringToken> tokens;
    if (!IBaseApi::GetBaseFactory()->CreateStringToken(&tokens) || tokens.IsNull()) continue;
    tokens->SetData(value.GetConstData());
    tokens->SetDelimiter(",");
    while (tokens->HasMoreTokens()) {
      VString piece = tokens->NextToken();
      piece.TrimLeft();
      piece.TrimRight();
      if (piece.IsEmpty()) continue;
      VRefPtr<INameAddress> parsed = ParseIdentity(piece);
      if (parsed.IsNull()) continue;
      set->associatedUris.PushBack(parsed);
      if (configured.IsNull()) continue;
      if (parsed->GetScheme() != configured->GetScheme() ||
          parsed->GetUser().Compare(configured->GetUser()) != 0 ||
          parsed->GetPassword().Compare(configured->GetPassword()) != 0) {
        continue;
      }
      bool sameHost = parsed->GetScheme() == 6;
      if (!sameHost) {
        IVSockAddr* a = parsed->GetAddress();
        IVSockAddr* b = configured->GetAddress();
        sameHost = a && b && a->IsEqual(b);
      }
      if (sameHost) parsed->EncodeSipUri(preferred);
    }
  }
  if (preferred.IsEmpty() && set->associatedUris.Size() > 0) {
    set->associatedUris[0]->EncodeSipUri(preferred);
  }
  if (!preferred.IsEmpty()) _stackConfig->publicUri = preferred;
  return true;
}

int RegisterManager::GetExpires(ISipResponse* response) const {
  VString contact = Line(response, "Contact", 0);
  if (!contact.IsEmpty()) {
    int at = contact.Find("expires");
    if (at < 0) {
      REG_LOG(ERR, "no expires param");
      return 0;
    }
    unsigned int position = static_cast<unsigned int>(at);
    VString name;
    VString value;
    if (!IBaseApi::GetBaseFactory()->GetParser()->ParsePair(contact, position, name, value)) {
      REG_LOG(ERR, "ParsePair() fail");
      return 0;
    }
    return static_cast<int>(LeadingNumber(value.GetConstData()) & 0x7fffffffu);
  }
  VString header = Line(response, "Expires", 0);
  if (header.IsEmpty()) return 3600;
  return static_cast<int>(LeadingNumber(header.GetConstData()) & 0x7fffffffu);
}

void RegisterManager::FireError(VString puid, RegType type, int statusCode, RegError error,
                                ISipHeaders* headers) {
  REG_LOG(DBG, "FireError() type:%d(%s), errCode:%d, regError:%d", type, GetRegTypeStr(type),
          statusCode, error);
  RegistrationSet* set = FindRegistrationSet(puid.GetConstData());
  bool remove = set && !set->keepOnError;
  VRefPtr<ISipRequest> requestOfRecord = set ? set->lastRequest : VRefPtr<ISipRequest>();
  switch (type) {
    case RT_REGISTER:
      if (error == RE_TIMEOUT || error == RE_ERROR_RESPONSE) {
        SetRegisterRetryTimer(statusCode, headers);
      }
      FireOnRegisterError(puid, statusCode, error, headers);
      _natRefresher.StopKeepAlive();
      break;
    case RT_ADD_REGISTER:
      // Only the retry of a failed refresh goes on: a first AddRegister refused is the caller's.
      if ((error == RE_TIMEOUT || error == RE_ERROR_RESPONSE) && HasAddedRetry(puid)) {
        SetAddedRetryTimer(puid, statusCode, headers);
      }
      FireOnAddRegisterError(puid, statusCode, error, headers);
      break;
    case RT_REFRESH:
      if (set && set->_refreshingPause) {
        REG_LOG(DBG, "Error callback ignored by _refreshingPause");
        return;
      }
      // A failed refresh is retried as a failed initial REGISTER is (RFC 5626 4.5): without
      // it the registration would end for good. An added identity registers anew alone.
      if ((error == RE_TIMEOUT || error == RE_ERROR_RESPONSE) && set) {
        if (IsDefaultRecord(set)) {
          SetRegisterRetryTimer(statusCode, headers);
        } else {
          SetAddedRetryTimer(puid, statusCode, headers);
        }
      }
      FireOnRefreshError(puid, statusCode, error, headers);
      break;
    case RT_UNREGISTER:
    case RT_UNREGISTER_ALL:
      FireOnUnregisterError(puid, statusCode, error, headers);
      break;
    case RT_FETCH_ALL:
      FireOnFetchBindingsError(error);
      break;
    default:
      REG_LOG(ERR, "bad RegType:%d", type);
      break;
  }
  // A listener may have registered anew meanwhile: only the record that failed goes.
  set = remove ? FindRegistrationSet(puid.GetConstData()) : nullptr;
  if (set && set->lastRequest.Get() == requestOfRecord.Get()) {
    RemoveRegistrationSet(puid.GetConstData());
  }
}
