// Answers to 401/407/494 (digest, AKA through an outside module), the initial Authorization,
// and security agreement (RFC 3329).
#include "AuthApi/IAkaModule.h"
#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipApi/ISipHeaders.h"
#include "SipChars.h"

namespace {

// The one context the whole process shares, so other requests may change it between two calls;
// KeepNewest and HoldsNewest exist to cope with that. Callers check for null and log it through
// NoAuthInfo or go on without it.
IAuthInfo* DefaultAuthInfo() {
  return IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
}

void NoAuthInfo() { V_LOG(ERR, "RegisterApi", 1, 0x80000000u, "Default AuthInfo is NULL"); }

const char* kMask = "********";

// Keeps the options of one header in a single comma list: the old header is taken out before the
// joined one is added, otherwise both would be sent. Supported "path" with option "sec-agree"
// becomes "path,sec-agree".
void AddOption(ISipRequest* request, const char* name, const VString& option) {
  VString value = request->GetValue(name);
  if (!value.IsEmpty()) {
    request->GetHeaders()->RemoveHeader(name);
    value += ",";
  }
  value += option;
  request->AddHeader(name, value);
}

// Null for any status other than 401 and 407, a 494 for example. DecodeChallenge takes null as
// nothing to decode and succeeds, while ReadChallenge takes it as a failure.
const char* ChallengeHeader(int status) {
  return status == 407 ? "Proxy-Authenticate" : status == 401 ? "WWW-Authenticate" : nullptr;
}

// The realm of one of our own credentials (written realm="..."), empty without one.
VString RealmOf(const VString& credentials) {
  int at = credentials.Find("realm=\"");
  if (at < 0) return VString();
  // Seven is the length of realm=" with its quote. In Digest realm="a.b",nonce="x" the text is
  // found at 7, the value starts at 14, its closing quote is at 17, and Mid(14, 3) gives a.b.
  int start = at + 7;
  int end = credentials.Find('"', start);
  return end < 0 ? VString() : credentials.Mid(start, end - start);
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The challenges of one header value, in order. The message library keeps each challenge of
// the response and gives them joined by commas; a peer may also have joined them on one line.
// A new one begins after a comma outside quotes with an auth-scheme, a token followed by
// white space and no "=" (RFC 7235 4.1). One pass over the text.
Vector<VString> SplitChallenges(const VString& value) {
  Vector<VString> out;
  const char* text = value.GetConstData();
  const int length = value.GetLength();
  int start = 0;
  bool quoted = false;
  for (int i = 0; i < length; ++i) {
    char c = text[i];
    if (quoted) {
      // A backslash inside quotes escapes the next character, so \" must not end the quoted
      // string; a comma after it would otherwise be taken for a separator.
      if (c == '\\' && i + 1 < length) {
        ++i;
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      continue;
    }
    if (c != ',') continue;
    // Looks ahead to tell a new challenge from a further parameter. In Digest realm="a,
    // b",nonce="x", Basic realm="c" the first comma is quoted, the second is followed by nonce and
    // "=", and only the third, followed by Basic and a blank, cuts.
    int at = i + 1;
    while (at < length && IsBlank(text[at])) ++at;
    int token = at;
    while (at < length && korvane::IsSipChar(text[at], korvane::SC_TOKEN)) ++at;
    // No token, a token that ends the text, or one with "=" or another character right behind it
    // is no scheme: the comma belongs to the current challenge.
    if (at == token || at >= length || !IsBlank(text[at])) continue;
    int after = at;
    while (after < length && IsBlank(text[after])) ++after;
    // White space is tolerated before the "=" of a parameter, so nonce = "x" still counts as a
    // parameter although a blank follows the token.
    if (after < length && text[after] == '=') continue;
    // The comma at i goes into neither piece, and starting the next one at token drops the blanks
    // in front of its scheme.
    out.PushBack(VString(text + start, text + i));
    start = token;
    // Resumes right after the scheme just scanned; the loop's own increment makes up for the minus
    // one.
    i = at - 1;
  }
  // The last challenge has no comma behind it and is added here. The result therefore has at least
  // one entry, an empty one for an empty value.
  out.PushBack(VString(text + start, text + length));
  return out;
}

// Of the response's challenges in header name, in their order, the first this client can
// answer, decoded into auth: a Digest one with an algorithm we support (RFC 8760 2.4: the
// registrar lists them most preferred first) and a nonce (RFC 2617 3.2.1). The count of
// challenges seen goes to *seen. False when none can be answered.
bool TakeFirstAnswerable(IAuthInfo* auth, ISipResponse* response, const char* name, int* seen) {
  *seen = 0;
  ISipHeaders* headers = response->GetHeaders();
  // A response without headers counts as zero, which ends in false with *seen at 0, the same as a
  // missing challenge.
  int count = headers ? headers->GetHeaderCount() : 0;
  for (int i = 0; i < count; ++i) {
    if (headers->GetHeader(static_cast<unsigned int>(i)).CompareNoCase(name) != 0) continue;
    Vector<VString> challenges = SplitChallenges(headers->GetValue(static_cast<unsigned int>(i)));
    for (uint32_t k = 0; k < challenges.Size(); ++k) {
      // Counted before decoding, so that the caller can tell a missing header (0) from challenges
      // that were there but could not be answered.
      ++*seen;
      // Copied by value, because decoding writes into the very object GetAuthentication points to.
      // A challenge passed over below is undone from this copy and leaves no realm or nonce of its
      // own behind.
      V_Authenticate before = *auth->GetAuthentication();
      if (!auth->DecodeAuthentication(name, challenges[k].GetConstData())) continue;
      const V_Authenticate* taken = auth->GetAuthentication();
      if (taken->scheme.CompareNoCase("Digest") == 0 && !taken->nonce.IsEmpty()) return true;
      // Another challenge may still be answered: no failure yet.
      REG_LOG(INFO, "%s challenge %d has %s, passed over", name, *seen,
              taken->nonce.IsEmpty() ? "no nonce" : "another scheme");
      auth->SetAuthentication(&before);
    }
  }
  return false;
}

// The challenge of the response decoded into the context; which header by the record's last
// status. False (logged) when it is missing or none can be answered.
bool DecodeChallenge(IAuthInfo* auth, ISipResponse* response, int lastStatus,
                     const char* missing, const char* refused) {
  const char* name = ChallengeHeader(lastStatus);
  // Without a challenge header for the status the context is left as it is and the caller goes on
  // with it. AddAuthorization passes 0 when it has no record and ends up here too.
  if (!name) return true;
  int seen = 0;
  if (TakeFirstAnswerable(auth, response, name, &seen)) return true;
  if (seen == 0) {
    // The parameter missing is itself the format and must hold exactly one %s, for the header
    // name; refused is printed as plain text.
    REG_LOG(ERR, missing, name);
  } else {
    REG_LOG(ERR, "%s", refused);
  }
  return false;
}

}  // namespace

void RegisterManager::OnReceive401(ISipRequest* request, ISipResponse* response) {
  if (!request || !response) {
    REG_LOG(ERR, "<Bad Param> (%s)", !request ? "request" : "response");
    return;
  }
  // With security agreement on, the response goes to the negotiation alone, which may start a
  // registration of its own; the digest answer below is for the case without it.
  if (_stackConfig->useSecAgree) {
    ApplySecAgreeForResponse(response);
    return;
  }
  SendAuthorizedRegister(request, response);
}

// Moves the last answered challenge from _newest to _carried, where CarryCredentials looks for it.
// If a proxy's 407 was answered and the registrar's 401 follows, the proxy's challenge is kept
// here, so that the next request can answer both.
void RegisterManager::KeepAnsweredChallenge() {
  if (_newest.auth.IsNull()) return;
  CarriedChallenge carried = _newest;
  _newest = CarriedChallenge();
  _newestResponse = VString();
  for (uint32_t i = 0; i < _carried.Size(); ++i) {
    if (_carried[i].www == carried.www && _carried[i].realm.Compare(carried.realm) == 0) {
      // One entry per realm and header kind: a newer challenge replaces the older one, whose nonce
      // is no longer the one to answer.
      _carried.SetAt(i, carried);
      return;
    }
  }
  _carried.PushBack(carried);
}

// Takes a private copy of the challenge just answered, since the shared context can be cleared or
// overwritten by other requests. Without a realm or nonce, or when no context can be created,
// _newest stays empty and a later refresh relies on the shared context.
void RegisterManager::KeepNewest(IAuthInfo* auth, bool www) {
  _newest = CarriedChallenge();
  _newestResponse = VString();
  V_Authenticate challenge = *auth->GetAuthentication();
  if (challenge.realm.IsEmpty() || challenge.nonce.IsEmpty()) return;
  VRefPtr<IAuthInfo> kept;
  if (!IAuthFactory::GetAuthFactory()->CreateAuthInfo(&kept) || kept.IsNull()) return;
  kept->SetAuthentication(&challenge);
  kept->SetAlgorithm(auth->GetAlgorithm());
  // The count goes along so that a later answer from this copy continues it; a registrar may
  // reject a nonce count it has already seen.
  kept->SetNonceCount(auth->GetNonceCount());
  _newest.realm = challenge.realm;
  _newest.www = www;
  _newest.auth = kept;
  // The password is stored with its challenge, because _regConfig.password can change before the
  // challenge is answered again, for example to an AKA result.
  _newest.password = _regConfig.password;
  _newest.passwordIsResponse = _passwordIsResponse;
  _newestResponse = auth->GetAuthorization()->response;
}

// Tells whether the shared context still stands where the last registration left it. Comparing the
// response as well as nonce and realm also catches another request that answered the same
// challenge since: its response differs.
bool RegisterManager::HoldsNewest(IAuthInfo* auth) const {
  if (_newest.auth.IsNull()) return false;
  const V_Authenticate* held = auth->GetAuthentication();
  return held->nonce.Compare(_newest.auth->GetAuthentication()->nonce) == 0 &&
         held->realm.Compare(_newest.realm) == 0 &&
         auth->GetAuthorization()->response.Compare(_newestResponse) == 0;
}

void RegisterManager::SendAuthorizedRegister(ISipRequest* request, ISipResponse* response) {
  // Must come before the new challenge is answered, because KeepNewest then overwrites _newest and
  // the previous answer would be lost.
  KeepAnsweredChallenge();
  if (IAuthInfo* auth = DefaultAuthInfo()) auth->Clear();
  _recvAuthenticate = true;
  // With an outside module the challenge is only handed over and no request leaves from here. The
  // REGISTER follows when the result comes back through RegisterUsingAkaRes or SendAuts. If the id
  // no longer resolves to a module, the password path below is taken.
  if (_akaModule != 0 && GetAkaModule()) {
    REG_LOG(DBG, "_akaModule(0x08x) is set, so don't call DoRequest()");
    if (!DelegateAuthToAkaModule(request, response)) {
      REG_LOG(ERR, "DelegateAuthToAkaModule is fail");
      if (RegistrationSet* set = FindRegistrationSet(request)) {
        FireError(set->puid, set->regType, static_cast<int>(response->GetResponseCode()),
                  RE_REQUEST_FAILED, response->GetHeaders());
      }
    }
    return;
  }
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet!");
    return;
  }
  // Copied before DoRequest, so that the events fired afterwards do not read the record again.
  VString identity = set->puid;
  RegType type = set->regType;
  if (!DoRequest(type, *set, request, response)) {
    // Its cause is logged where it failed: the error is said once.
    REG_LOG(DBG, "DoRequest() fail, type:%d", type);
    // A challenge we cannot answer ends the request: the application hears it with the code.
    FireError(identity, type, static_cast<int>(response->GetResponseCode()), RE_REQUEST_FAILED,
              response->GetHeaders());
    return;
  }
  FireOnRefreshing(identity);
  _authSent = true;
}

// Inspects a challenge without answering it; the scratch context keeps the shared one untouched.
// True only for stale=true, which means the nonce expired and not that the password was wrong. The
// realm is filled in even when the result is false, and is empty if no challenge can be answered.
bool RegisterManager::ReadChallenge(ISipResponse* response, int status, VString& realm) {
  realm = VString();
  const char* name = ChallengeHeader(status);
  VRefPtr<IAuthInfo> scratch;
  if (!name || !IAuthFactory::GetAuthFactory()->CreateAuthInfo(&scratch) || scratch.IsNull()) {
    return false;
  }
  int seen = 0;
  if (!TakeFirstAnswerable(scratch.Get(), response, name, &seen)) return false;
  realm = scratch->GetAuthentication()->realm;
  return scratch->GetAuthentication()->stale.CompareNoCase("true") == 0;
}

// Gives the new request an answer for each realm that previous answered and request does not yet,
// each computed anew from _carried. Either message lacking headers means nothing is carried.
void RegisterManager::CarryCredentials(ISipRequest* previous, ISipRequest* request) {
  ISipHeaders* from = previous ? previous->GetHeaders() : nullptr;
  ISipHeaders* to = request->GetHeaders();
  if (!from || !to) return;
  const char* names[] = {"Authorization", "Proxy-Authorization"};
  for (const char* name : names) {
    // A nonce is answered only in the header kind that issued it.
    bool www = name == names[0];
    // Realms request answers already, then the other answers previous had.
    Vector<VString> realms;
    for (int i = 0; i < to->GetHeaderCount(); ++i) {
      unsigned int at = static_cast<unsigned int>(i);
      // Realms already answered in the new request are listed first, so that a fresh answer is not
      // joined by an older one for the same realm.
      if (to->GetHeader(at).CompareNoCase(name) == 0) realms.PushBack(RealmOf(to->GetValue(at)));
    }
    for (int i = 0; i < from->GetHeaderCount(); ++i) {
      unsigned int at = static_cast<unsigned int>(i);
      if (from->GetHeader(at).CompareNoCase(name) != 0) continue;
      VString value = from->GetValue(at);
      // Only computed answers: the initial credentials have no response.
      if (value.Find("response=") < 0) continue;
      VString realm = RealmOf(value);
      bool held = false;
      for (uint32_t k = 0; k < realms.Size(); ++k) held = held || realms[k].Compare(realm) == 0;
      if (held) continue;
      // Noted before the answer is computed, so a realm that occurs twice in previous is tried
      // only once, even if it fails.
      realms.PushBack(realm);
      // A copy would replay the nonce count and response of an earlier request: without the
      // challenge to compute it from, none goes until the challenger asks again.
      IAuthInfo* auth = nullptr;
      const CarriedChallenge* carried = nullptr;
      // Ends at the first entry of this realm and header kind that has a context. When auth is
      // set, carried is set too, which the MakeAnswer call below relies on.
      for (uint32_t k = 0; k < _carried.Size() && !auth; ++k) {
        if (_carried[k].www != www || _carried[k].realm.Compare(realm) != 0) continue;
        carried = &_carried[k];
        auth = carried->auth.Get();
      }
      if (!auth || !MakeAnswer(auth, request, carried->password, carried->passwordIsResponse)) {
        REG_LOG(ERR, "no credential for realm %s carried", realm.GetConstData());
        continue;
      }
      // The header name the encoder suggests is dropped: the answer goes out under the kind this
      // pass of the loop handles.
      VString ignored;
      VString computed;
      if (!auth->EncodeAuthorization(ignored, computed)) continue;
      request->AddHeader(name, computed);
    }
  }
}

// Decodes the challenge into the shared context, where SetAkaModule has placed the module, and
// starts the computation with an empty password. Nothing is added to a request here; a null
// response skips the decoding and uses the challenge already held.
bool RegisterManager::DelegateAuthToAkaModule(ISipRequest* request, ISipResponse* response) {
  IAuthInfo* auth = DefaultAuthInfo();
  if (!auth) {
    NoAuthInfo();
    return false;
  }
  RegistrationSet* set = FindRegistrationSet(request);
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet.");
    return false;
  }
  if (response &&
      !DecodeChallenge(auth, response, set->lastStatusCode,
                       "Can't find header %s, in DelegateAuthToAkaModule",
                       "DecodeAuthentication() fail, in DelegateAuthToAkaModule")) {
    return false;
  }
  // Never as a ready password: after an AUTS the fresh challenge must reach the module too.
  return MakeAnswer(auth, request, VString(), false);
}

// With auth-int the digest covers the message body, so the body to be sent has to be hashed;
// otherwise an empty text is given.
VString RegisterManager::DigestBody(IAuthInfo* auth) const {
  bool authInt = auth->GetAuthentication() &&
                 auth->GetAuthentication()->qop.CompareNoCase("auth-int") == 0;
  return authInt ? _contentBody : VString();
}

// Computes a full answer into the given context, be it the shared one, _newest or a carried one.
// The digest covers method and request URI, so it must be made for the request that will carry it.
// passwordIsReady marks a password that is already an AKA result.
bool RegisterManager::MakeAnswer(IAuthInfo* auth, ISipRequest* request, const VString& password,
                                 bool passwordIsReady) {
  VString body = DigestBody(auth);
  VString uri = request->GetRequestUri();
  VString method = request->GetMethodString();
  VString user;
  if (!GetUserName(user)) {
    REG_LOG(ERR, "GetUserName() fail");
    return false;
  }
  const char* cnonce = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetCNonce();
  // The password goes with its length, since an AKA result is binary and may contain zero bytes.
  if (!auth->MakeAuthorization(uri.GetConstData(), method.GetConstData(), user.GetConstData(),
                               password.GetConstData(), password.GetLength(), cnonce,
                               reinterpret_cast<unsigned char*>(body.GetData()),
                               static_cast<unsigned int>(body.GetLength()), passwordIsReady)) {
    REG_LOG(ERR, "MakeAuthorization() fail, uri:%s, method:%s, username:%s, pw:%s, cnonce:%s",
            uri.GetConstData(), method.GetConstData(), user.GetConstData(), kMask,
            cnonce ? cnonce : "");
    return false;
  }
  return true;
}

// With a response its challenge is decoded and answered. Without one, as for a refresh, the
// registration's last challenge is used again with a higher count, from the shared context or, if
// that was changed, from _newest.
bool RegisterManager::AddAuthorization(ISipResponse* response, ISipRequest* request,
                                       RegistrationSet* record) {
  IAuthInfo* auth = DefaultAuthInfo();
  if (!auth) {
    NoAuthInfo();
    return false;
  }
  if (response && !DecodeChallenge(auth, response, record ? record->lastStatusCode : 0,
                                   "Can't find header %s", "DecodeAuthentication() fail")) {
    return false;
  }
  if (!response && !_newest.auth.IsNull() && !HoldsNewest(auth)) {
    // Another request's challenge went into the shared context meanwhile: the registration's
    // own goes on, its nonce in the header kind that issued it, its count going up.
    IAuthInfo* own = _newest.auth.Get();
    if (!MakeAnswer(own, request, _newest.password, _newest.passwordIsResponse)) return false;
    VString ignored;
    VString value;
    if (!own->EncodeAuthorization(ignored, value)) {
      REG_LOG(ERR, "EncodeAuthorization() fail");
      return false;
    }
    request->AddHeader(_newest.www ? "Authorization" : "Proxy-Authorization", value);
    return true;
  }
  // A count of 1 is the first use of the nonce and needs the full computation with user name and
  // password. Later uses only update the answer the context already holds, after SetUpdateInfo has
  // told it URI and method.
  if (auth->GetNonceCount() == 1) {
    // Neither the password nor its length (a length narrows an offline guess).
    REG_LOG(DBG, "password in regApi=%s", kMask);
    if (!MakeAnswer(auth, request, _regConfig.password, _passwordIsResponse)) return false;
  } else {
    auth->SetUpdateInfo(_regConfig.registraUri.GetConstData(), "REGISTER");
    VString body = DigestBody(auth);
    if (!auth->UpdateAuthorization(reinterpret_cast<unsigned char*>(body.GetData()),
                                   static_cast<unsigned int>(body.GetLength()),
                                   _passwordIsResponse)) {
      REG_LOG(ERR, "UpdateAuthorization() fail");
      return false;
    }
  }
  VString name;
  VString value;
  if (!auth->EncodeAuthorization(name, value)) {
    REG_LOG(ERR, "EncodeAuthorization() fail");
    return false;
  }
  // Without a response to derive it from, the header kind comes from the remembered challenge or,
  // failing that, from the last challenge code: 407 gives Proxy-Authorization, anything else
  // Authorization.
  if (!response && !_newest.auth.IsNull()) {
    name = _newest.www ? "Authorization" : "Proxy-Authorization";
  } else if (!response) {
    name = _challengeCode == 407 ? "Proxy-Authorization" : "Authorization";
  }
  request->AddHeader(name, value);
  // Done after encoding, so that the copy has the count and response that were just put on the
  // request; HoldsNewest compares against them.
  KeepNewest(auth, name.CompareNoCase("Authorization") == 0);
  return true;
}

// Sent before any challenge, so it names the user but has no nonce or response. The realm is
// derived from the registrar URI, as no server has given one yet.
bool RegisterManager::AddInitialAuthorization(ISipRequest* request) {
  VString realm;
  if (!GetUserinfoHostport(_regConfig.registraUri, realm)) {
    REG_LOG(ERR, "GetUserinfoHostport() fail");
    return false;
  }
  VString user;
  if (!GetUserName(user)) {
    REG_LOG(ERR, "GetUserName() fail");
    return false;
  }
  // The realm must stay written as realm="...", the text RealmOf searches for.
  request->AddHeader("Authorization",
                     VString::Format("Digest algorithm=%s,realm=\"%s\",uri=\"%s\",username=\"%s\"",
                                     _regConfig.authAlgorithm.GetConstData(),
                                     realm.GetConstData(), _regConfig.registraUri.GetConstData(),
                                     user.GetConstData()));
  return true;
}

// A first REGISTER offers mechanisms in Security-Client; later requests repeat the offer of record
// 0 and add the server's list as Security-Verify, which lets the server detect a list altered on
// the way.
void RegisterManager::ApplySecAgreeForRequest(RegType type, ISipRequest* request) {
  REG_LOG(INFO, "ApplySecAgreeForRequest.");
  bool added = false;
  if (type == RT_REGISTER) {
    if (_stackConfig->useSecAgree) {
      // AKA goes before TLS: with both configured the offer is the configured one or ipsec-3gpp,
      // and tls is offered only with another algorithm. With neither, no header is added.
      if (_regConfig.authAlgorithm.Compare("AKAv1-MD5") == 0) {
        REG_LOG(INFO, "authAlgorithm = AKAv1-MD5 ");
        if (!_regConfig.securityClient.IsEmpty()) {
          REG_LOG(INFO, "Security-Client:%s", _regConfig.securityClient.GetConstData());
          request->AddHeader("Security-Client", _regConfig.securityClient);
        } else {
          REG_LOG(INFO, "Security-Client:ipsec-3gpp.");
          request->AddHeader("Security-Client", "ipsec-3gpp");
        }
        added = true;
      } else if (_stackConfig->useTls) {
        request->AddHeader("Security-Client", "tls");
        added = true;
      }
    }
  } else if (type == RT_ADD_REGISTER || type == RT_REFRESH || type == RT_UNREGISTER ||
             type == RT_UNREGISTER_ALL) {
    ISipRequest* first =
        _registrationSets.Size() > 0 ? _registrationSets[0].lastRequest.Get() : nullptr;
    // Record 0's own new request holds nothing to repeat yet.
    bool other = first && first != request;
    VString client = other ? first->GetValue("Security-Client") : VString();
    if (!client.IsEmpty()) {
      request->AddHeader("Security-Client", client);
      added = true;
    }
    // What record 0 already sent is preferred; the Security-Server value last received serves only
    // when that request had no Security-Verify.
    VString verify = other ? first->GetValue("Security-Verify") : VString();
    if (!verify.IsEmpty()) {
      request->AddHeader("Security-Verify", verify);
      added = true;
    } else if (!_securityServer.IsEmpty()) {
      request->AddHeader("Security-Verify", _securityServer);
      added = true;
    }
  }
  // The option tags go only with a security header. Requiring sec-agree without one would make
  // servers that lack the extension refuse the request for nothing.
  if (added) {
    AddOptionToSupportedHeader(request, "sec-agree");
    AddOptionToRequireHeader(request, "sec-agree");
    AddOptionToProxyRequireHeader(request, "sec-agree");
  }
}

// Compares the server's mechanisms with the offer of record 0 and, where they do not meet, turns
// the agreement off and registers anew without it.
void RegisterManager::ApplySecAgreeForResponse(ISipResponse* response) {
  if (!_stackConfig->useSecAgree) {
    REG_LOG(INFO, "SecAgree Option is OFF.");
    return;
  }
  // Kept beyond this call: later requests return it as Security-Verify.
  _securityServer = response->GetValue("Security-Server");
  if (_securityServer.IsEmpty()) {
    _regConfig.authAlgorithm = "MD5";
    // The flags are cleared before Register, so that the new attempt does not make the same offer
    // and fall back again.
    _stackConfig->useSecAgree = false;
    _stackConfig->useTls = false;
    // Register gets a local copy and not the address of the member it may be changing.
    VRegConfig config = _regConfig;
    Register(&config, true, false);
    return;
  }
  VString client;
  if (_registrationSets.Size() > 0 && !_registrationSets[0].lastRequest.IsNull()) {
    client = _registrationSets[0].lastRequest->GetValue("Security-Client");
  }
  if (client.Find("ipsec-3gpp") < 0) {
    // Example: an offer of tls answered with ipsec-3gpp only switches both flags off and registers
    // again, keeping the algorithm. An answer of tls;q=0.1 contains tls and leaves everything as
    // it is.
    if (client.Find("tls") >= 0 && _securityServer.Find("tls") < 0) {
      _stackConfig->useSecAgree = false;
      _stackConfig->useTls = false;
      VRegConfig config = _regConfig;
      Register(&config, true, false);
    }
    return;
  }
  // An ipsec-3gpp offer the server did not take up falls back to MD5 without agreement; useTls
  // keeps its value here, unlike in the cases above.
  if (_securityServer.Find("ipsec-3gpp") < 0) {
    _regConfig.authAlgorithm = "MD5";
    _stackConfig->useSecAgree = false;
    VRegConfig config = _regConfig;
    Register(&config, true, false);
  }
}

void RegisterManager::AddOptionToSupportedHeader(ISipRequest* request, VString option) {
  AddOption(request, "Supported", option);
}

void RegisterManager::AddOptionToRequireHeader(ISipRequest* request, VString option) {
  AddOption(request, "Require", option);
}

void RegisterManager::AddOptionToProxyRequireHeader(ISipRequest* request, VString option) {
  AddOption(request, "Proxy-Require", option);
}

void RegisterManager::SetOpcAndK(VString& first, VString& second) {
  IAuthInfo* auth = DefaultAuthInfo();
  if (!auth) return;
  // Called with K first and OPc second; each goes to its own setter.
  auth->SetKey(first.IsEmpty() ? nullptr : first.GetConstData());
  auth->SetOpc(second.IsEmpty() ? nullptr : second.GetConstData());
}

void RegisterManager::SetAkaModule(IAkaModule* module) {
  // Only the id is kept, 0 for none; GetAkaModule looks the module up at each use, so a module
  // that is gone yields null instead of a dangling pointer.
  _akaModule = module ? module->GetID() : 0;
  if (IAuthInfo* auth = DefaultAuthInfo()) auth->SetAkaModule(module);
}

IAkaModule* RegisterManager::GetAkaModule() const {
  if (_akaModule == 0) {
    REG_LOG(DBG, "_akaModule is VINVALID_GUID");
    return nullptr;
  }
  // The cast also gives null when the id belongs to a listener of another type.
  IAkaModule* module = dynamic_cast<IAkaModule*>(
      IBaseApi::GetBaseFactory()->GetListenerManager()->Get(_akaModule));
  if (!module) REG_LOG(DBG, "listener is NULL");
  return module;
}

// Takes the module's RES as the password and repeats the REGISTER of record 0 with it.
// _passwordIsResponse must be set before the request is built, as AddAuthorization passes it on
// with the password.
bool RegisterManager::RegisterUsingAkaRes(const char* res, int resLength, ISipRequest* request,
                                          ISipResponse* response) {
  _passwordIsResponse = true;
  _recvAuthenticate = true;
  // A null res or a length of zero or less gives an empty password; the explicit length keeps zero
  // bytes inside the RES.
  _regConfig.password = VString(res ? res : "", res && resLength > 0 ? resLength : 0);
  if (!AnswerForRecord0(request, response)) return false;
  _authSent = true;
  return true;
}

// Common end of both AKA paths. It works on record 0 without looking the request up, and takes
// over the response's header values before DoRequest builds the next request.
bool RegisterManager::AnswerForRecord0(ISipRequest* request, ISipResponse* response) {
  SetHeaderVariables(response);
  if (_registrationSets.Size() == 0) {
    REG_LOG(ERR, "DoRequest() fail, type:%d", 0);
    return false;
  }
  RegistrationSet& set = _registrationSets[0];
  if (!DoRequest(set.regType, set, request, response)) {
    REG_LOG(ERR, "DoRequest() fail, type:%d", set.regType);
    return false;
  }
  return true;
}

bool RegisterManager::SendAuts(VRegConfig* config, ISipRequest* request,
                               ISipResponse* response) {
  _passwordIsResponse = true;
  _recvAuthenticate = true;
  // The new configuration must be in place before the request is built from it. If it is rejected
  // nothing is sent, but the two flags above stay set.
  if (!ChangeRegConfig(config)) {
    REG_LOG(ERR, "ChangeRegConfig() fail, VRegConfig is INVALID.");
    return false;
  }
  // _authSent stays: the challenge that usually follows an AUTS is answered like a first one.
  return AnswerForRecord0(request, response);
}
