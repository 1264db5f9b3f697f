#include "AuthInfo.h"

#include <string.h>
#include <strings.h>

#include "AuthApi/IAuthFactory.h"
#include "AuthHex.h"
#include "AuthLog.h"
#include "AuthManager.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVParser.h"
#include "BaseApi/VDigestCalc.h"
#include "QH_Types.h"

namespace {

// The challenge parameters with fields of their own, sorted for the bisection.
const char* kKnownParams[] = {"algorithm", "domain", "nonce", "opaque", "qop", "realm", "stale"};
constexpr int kKnownParamCount = sizeof kKnownParams / sizeof kKnownParams[0];

struct AlgorithmName {
  const char* text;
  AlgorithmType type;
};

const AlgorithmName kAlgorithms[] = {
    {"MD5", AUTH_ALGO_MD5},
    {"MD5-sess", AUTH_ALGO_MD5_SESS},
    {"AKAv1-MD5", AUTH_ALGO_AKAV1_MD5},
    {"AKAv1-MD5-sess", AUTH_ALGO_AKAV1_MD5_SESS},
    {"AKAv2-MD5", AUTH_ALGO_AKAV2_MD5},
    {"AKAv2-MD5-sess", AUTH_ALGO_AKAV2_MD5_SESS},
};

// False for a text none of the algorithms above spells (in any case).
bool LookUpAlgorithm(const VString& text, AlgorithmType* type) {
  for (const AlgorithmName& a : kAlgorithms) {
    if (strcasecmp(text.GetConstData(), a.text) == 0) {
      *type = a.type;
      return true;
    }
  }
  return false;
}

bool IsSessionAlgorithm(AlgorithmType type) {
  return type == AUTH_ALGO_MD5_SESS || type == AUTH_ALGO_AKAV1_MD5_SESS ||
         type == AUTH_ALGO_AKAV2_MD5_SESS;
}

bool IsAkaAlgorithm(AlgorithmType type) {
  return type >= AUTH_ALGO_AKAV1_MD5 && type <= AUTH_ALGO_AKAV2_MD5_SESS;
}

bool IsLws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// RFC 2616 token characters: any CHAR but the controls and the separators.
bool IsTokenChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7f) return false;
  return strchr("()<>@,;:\\\"/[]?={}", c) == nullptr;
}

enum class ParamRead { kParam, kEnd, kBad };

// One auth-param (RFC 2617 section 1.2): a token name, "=" with optional white space around
// it, then a token or a quoted-string whose backslash escapes are undone. value is the text,
// raw the value as written (quotes and escapes kept), for parameters that are echoed back.
ParamRead ReadAuthParam(const char* text, size_t length, size_t* pos, VString& name,
                        VString& value, VString& raw) {
  size_t at = *pos;
  while (at < length && (IsLws(text[at]) || text[at] == ',' || text[at] == ';')) ++at;
  if (at >= length) {
    *pos = at;
    return ParamRead::kEnd;
  }
  size_t nameStart = at;
  while (at < length && IsTokenChar(text[at])) ++at;
  if (at == nameStart) return ParamRead::kBad;
  name.AssignCopy(static_cast<int>(at - nameStart), text + nameStart);
  const size_t nameEnd = at;
  while (at < length && IsLws(text[at])) ++at;
  if (at >= length || text[at] != '=') {
    // A token followed by white space, a comma or the end, and no "=", is the scheme of a
    // further challenge in the same header (RFC 7235 section 4.1): this challenge ends there.
    if (nameEnd == length || IsLws(text[nameEnd]) || text[nameEnd] == ',') {
      *pos = nameStart;
      return ParamRead::kEnd;
    }
    return ParamRead::kBad;
  }
  ++at;
  while (at < length && IsLws(text[at])) ++at;
  size_t valueStart = at;
  value.Empty();
  if (at < length && text[at] == '"') {
    ++at;
    size_t runStart = at;
    bool closed = false;
    while (at < length) {
      char c = text[at];
      if (c == '"') {
        closed = true;
        break;
      }
      if (c == '\\') {
        if (at + 1 >= length) break;
        value += VString(text + runStart, static_cast<int>(at - runStart));
        runStart = at + 1;  // the escaped character starts the next run
        at += 2;
        continue;
      }
      // Controls other than tab cannot stand in a header value.
      if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) return ParamRead::kBad;
      ++at;
    }
    if (!closed) return ParamRead::kBad;
    value += VString(text + runStart, static_cast<int>(at - runStart));
    ++at;  // the closing quote
  } else {
    while (at < length && IsTokenChar(text[at])) ++at;
    value.AssignCopy(static_cast<int>(at - valueStart), text + valueStart);
  }
  raw.AssignCopy(static_cast<int>(at - valueStart), text + valueStart);
  *pos = at;
  return ParamRead::kParam;
}

// RFC 7616 section 3.4: the qop answered is one of the offered qop-values (a comma-separated
// list) that we support, "auth" before "auth-int", written as that token; nothing chosen for
// an offer that names none at all. False when values are offered and none is supported: any
// other text would reach the credential as it stands.
bool ChooseQop(const VString& offered, VString& chosen) {
  const char* p = offered.GetConstData();
  const char* end = p + offered.GetLength();
  bool any = false;
  bool auth = false;
  bool authInt = false;
  while (p < end) {
    while (p < end && (IsLws(*p) || *p == ',')) ++p;
    const char* start = p;
    while (p < end && *p != ',') ++p;
    const char* stop = p;
    while (stop > start && IsLws(stop[-1])) --stop;
    size_t length = static_cast<size_t>(stop - start);
    if (length == 0) continue;
    any = true;
    if (length == 4 && strncasecmp(start, "auth", 4) == 0) auth = true;
    if (length == 8 && strncasecmp(start, "auth-int", 8) == 0) authInt = true;
  }
  if (!any) {
    chosen.Empty();
    return true;
  }
  if (!auth && !authInt) return false;
  chosen = auth ? "auth" : "auth-int";
  return true;
}

// text as an RFC 2617 quoted-string: in double quotes, with '"' and '\' escaped.
void AppendQuoted(VString& out, const VString& text) {
  out += "\"";
  const char* p = text.GetConstData();
  for (int i = 0; i < text.GetLength(); ++i) {
    if (p[i] == '"' || p[i] == '\\') out += "\\";
    out += p[i];
  }
  out += "\"";
}

bool HasLineBreak(const VString& text) { return strpbrk(text.GetConstData(), "\r\n") != nullptr; }

}  // namespace

AuthInfo::AuthInfo() : m_parser(IBaseApi::GetBaseFactory()->GetParser()) {}

AuthInfo::~AuthInfo() {
  AuthWipe(m_opc, sizeof m_opc);
  AuthWipe(m_key, sizeof m_key);
  AuthWipe(m_opcText, sizeof m_opcText);
  AuthWipe(m_keyText, sizeof m_keyText);
  AuthWipeText(m_password);
}

bool AuthInfo::PreCreate() {
  if (!IBaseApi::GetBaseFactory()->CreateMD5(&m_md5) || m_md5.IsNull()) {
    AUTH_LOG_ALL(ERR, "CreateMD5() fail");
    return false;
  }
  return true;
}

bool AuthInfo::DecodeAuthentication(const char* header, const char* value) {
  AUTH_CHECK_RET(header != nullptr, "header", false);
  AUTH_CHECK_RET(value != nullptr, "value", false);

  // Read into copies: a refused challenge leaves the context as it was.
  V_Authenticate challenge = m_authenticate;
  AlgorithmType algorithm = m_algorithm;
  bool www = strcasecmp(header, "WWW-Authenticate") == 0;

  VString text(value);
  unsigned int pos = 0;
  VString scheme;
  if (!m_parser->Parse(text, pos, scheme, VString(m_parser->Token()), false, false, false, 1,
                       0xFFFFFFFFu)) {
    AUTH_LOG(ERR, "GetToken() fail");
    return false;
  }
  challenge.scheme = scheme;

  VString name;
  VString param;
  VString raw;
  size_t at = pos;
  for (;;) {
    ParamRead read = ReadAuthParam(text.GetConstData(), static_cast<size_t>(text.GetLength()), &at,
                                   name, param, raw);
    if (read == ParamRead::kEnd) break;
    if (read == ParamRead::kBad) {
      AUTH_LOG(ERR, "malformed challenge parameter at offset %d", static_cast<int>(at));
      return false;
    }
    switch (VString::BSearch(kKnownParams, kKnownParamCount, name, true)) {
      case 0:  // algorithm
        challenge.algorithm = param;
        if (!param.IsEmpty() && !LookUpAlgorithm(param, &algorithm)) {
          // Answering with MD5 under another algorithm's name cannot succeed; the caller may
          // answer another challenge of the same response instead (RFC 8760 lists SHA-256
          // first), so this is no failure yet: the caller logs one when none is left.
          AUTH_LOG(INFO, "Unsupported algorithm:%s", param.GetConstData());
          return false;
        }
        break;
      case 1:
        challenge.domain = param;
        break;
      case 2:
        challenge.nonce = param;
        break;
      case 3:
        challenge.opaque = param;
        break;
      case 4:  // qop
        if (!ChooseQop(param, challenge.qop)) {
          // As for an algorithm we do not answer: the caller may answer another challenge.
          AUTH_LOG(INFO, "%s", "No supported qop offered");
          return false;
        }
        break;
      case 5:
        challenge.realm = param;
        break;
      case 6:
        challenge.stale = param;
        break;
      default:
        // Echoed back exactly as received, quotes and escapes included.
        if (!challenge.authParams.IsEmpty()) challenge.authParams += ",";
        challenge.authParams += name;
        challenge.authParams += "=";
        challenge.authParams += raw;
        break;
    }
  }
  if (challenge.algorithm.IsEmpty()) {
    challenge.algorithm = "MD5";
    algorithm = AUTH_ALGO_MD5;
  }

  m_authenticate = challenge;
  m_algorithm = algorithm;
  m_www = www;
  m_akaAnswered = false;
  return true;
}

bool AuthInfo::DecodeAuthenticationInfo(VString info) {
  AUTH_LOG(DBG, "%s, authenticationInfo=%s", __func__, info.GetConstData());
  size_t pos = 0;
  VString name;
  VString value;
  VString raw;
  while (ReadAuthParam(info.GetConstData(), static_cast<size_t>(info.GetLength()), &pos, name,
                       value, raw) == ParamRead::kParam) {
    if (name.Equals("nextnonce")) {
      m_authenticate.nonce = value;
      AUTH_LOG(DBG, "%s, Set nextnonce to %s", __func__, value.GetConstData());
    }
  }
  return true;
}

bool AuthInfo::SetAuthentication(V_Authenticate* authenticate) {
  AUTH_CHECK_PARAM(authenticate != nullptr, "authenticate != NULL", authenticate, false);
  m_authenticate = *authenticate;
  m_akaAnswered = false;
  return true;
}

V_Authenticate* AuthInfo::GetAuthentication() { return &m_authenticate; }

AlgorithmType AuthInfo::GetAlgorithm() { return m_algorithm; }

void AuthInfo::SetAlgorithm(AlgorithmType algorithm) { m_algorithm = algorithm; }

bool AuthInfo::MakeAuthorization(const char* uri, const char* method, const char* username,
                                 const char* password, int passwordLength, const char* cnonce,
                                 unsigned char* content, unsigned int contentLength,
                                 bool directDigest) {
  AUTH_CHECK_RET(uri != nullptr, "uri", false);
  AUTH_CHECK_RET(method != nullptr, "method", false);
  AUTH_CHECK_RET(!password || passwordLength >= 0, "passwordLength >= 0", false);

  // Own copies: UpdateAuthorization passes texts of this very context.
  AuthManager* manager = AuthManager::Get();
  VString requestUri(uri);
  VString requestMethod(method);
  VString user(username ? username : manager->GetUsername());
  VString secret;
  if (password) {
    secret.AssignCopy(passwordLength, password);
  } else {
    const char* stored = manager->GetPassword();
    secret.AssignCopy(static_cast<int>(strlen(stored)), stored);
  }
  VString clientNonce(cnonce ? cnonce : manager->GetCNonce());

  bool ok;
  if (directDigest) {
    ok = CreateDigest(requestUri, requestMethod, user, secret.GetConstData(), secret.GetLength(),
                      clientNonce, content, contentLength, false);
    if (!ok) AUTH_LOG(ERR, "CreateDigest() fail");
  } else if (IsAkaAlgorithm(m_algorithm)) {
    ok = CreateAkaResponse(requestUri, requestMethod, user, secret.GetConstData(),
                           secret.GetLength(), clientNonce, content, contentLength);
    if (!ok) AUTH_LOG(ERR, "CreateAkaResponse() fail");
  } else if (m_algorithm == AUTH_ALGO_SIMPLE_MD5) {
    ok = CreateDigestSimple(requestUri, user, secret);
    if (!ok) AUTH_LOG(ERR, "CreateDigestSimple() fail");
  } else {
    ok = CreateDigest(requestUri, requestMethod, user, secret.GetConstData(),
                      static_cast<int>(strlen(secret.GetConstData())), clientNonce, content,
                      contentLength, true);
    if (!ok) AUTH_LOG(ERR, "CreateDigest() fail");
  }
  if (!ok) {
    AuthWipeText(secret);
    return false;
  }
  AuthWipeText(m_password);
  m_password = secret;
  AuthWipeText(secret);  // m_password shares the bytes now
  m_method = requestMethod;
  return true;
}

bool AuthInfo::SetUpdateInfo(const char* uri, const char* method) {
  AUTH_CHECK_NAMED(uri != nullptr, "uri", false);
  AUTH_CHECK_NAMED(method != nullptr, "method", false);
  m_authorization.uri = uri;
  m_method = method;
  return true;
}

bool AuthInfo::UpdateAuthorization(unsigned char* content, unsigned int contentLength,
                                   bool directDigest) {
  VString uri = m_authorization.uri;
  VString method = m_method;
  VString user = m_authorization.username;
  VString secret = m_password;
  VString clientNonce = m_authorization.cnonce;
  IAuthInfo* self = this;
  bool ok = self->MakeAuthorization(uri, method, user, secret.GetConstData(), secret.GetLength(),
                                    clientNonce, content, contentLength, directDigest);
  AuthWipeText(secret);
  if (!ok) {
    AUTH_LOG(ERR, "MakeAuthorization() fail");
    return false;
  }
  return true;
}

V_Authorization* AuthInfo::GetAuthorization() { return &m_authorization; }

bool AuthInfo::EncodeAuthorization(VString& name, VString& value) {
  const V_Authorization& c = m_authorization;
  name = m_www ? "Authorization" : "Proxy-Authorization";
  if (HasLineBreak(c.username) || HasLineBreak(c.uri)) {
    AUTH_LOG(ERR, "%s", "line break in username or uri");
    return false;
  }
  value = "Digest ";
  if (!c.algorithm.IsEmpty()) {
    value += "algorithm=";
    value += c.algorithm;
    value += ",";
  }
  value += "username=";
  AppendQuoted(value, c.username);
  value += ",realm=";
  AppendQuoted(value, c.realm);
  value += ",nonce=";
  AppendQuoted(value, c.nonce);
  value += ",uri=";
  AppendQuoted(value, c.uri);
  value += ",response=";
  AppendQuoted(value, c.response);
  if (!c.qop.IsEmpty()) {
    value += ",qop=";
    value += c.qop;
    value += ",cnonce=";
    AppendQuoted(value, c.cnonce);
    value += VString::Format(",nc=%08x", m_nonceCount);
  }
  if (!c.opaque.IsEmpty()) {
    value += ",opaque=";
    AppendQuoted(value, c.opaque);
  }
  if (!c.authParams.IsEmpty()) {
    value += ",";
    value += c.authParams;
  }
  // 0xffffffff is the last count eight hex digits can carry.
  if (m_nonceCount != 0xFFFFFFFFu) ++m_nonceCount;
  AUTH_LOG(DBG, "EncodeAuthorization, nc = %d", static_cast<int32_t>(m_nonceCount));
  return true;
}

void AuthInfo::SetNonceCount(int count) {
  m_nonceCount = static_cast<uint32_t>(count);
  AUTH_LOG(DBG, "SetNonceCount, nc = %d", count);
}

int AuthInfo::GetNonceCount() { return static_cast<int>(m_nonceCount); }

void AuthInfo::Clear() {
  AUTH_LOG(DBG, "%s", "Clear");
  m_nonceCount = 1;
  m_authenticate = V_Authenticate();
  m_akaAnswered = false;
  V_Authorization& c = m_authorization;
  c.username.Empty();
  c.realm.Empty();
  c.nonce.Empty();
  c.uri.Empty();
  c.response.Empty();
  c.algorithm.Empty();
  c.cnonce.Empty();
  c.opaque.Empty();
  c.qop.Empty();
  c.nc.Empty();
  c.authParams.Empty();
}

void AuthInfo::SetUseExternalAkaAuth(bool external) { m_useExternalAka = external; }

void AuthInfo::SetPasswordType(int type) { m_passwordType = type; }

bool AuthInfo::CreateDigest(const char* uri, const char* method, const char* username,
                            const char* password, int passwordLength, const char* cnonce,
                            unsigned char* content, unsigned int contentLength,
                            bool subscriberPassword) {
  const V_Authenticate& challenge = m_authenticate;
  bool session = IsSessionAlgorithm(m_algorithm);
  // An empty client nonce (the random source failed) is no nonce at all.
  AUTH_CHECK_RET(challenge.qop.IsEmpty() || (cnonce && *cnonce), "cnonce", false);

  VString entityHash;
  if (challenge.qop.CompareNoCase("auth-int") == 0) {
    AUTH_CHECK_RET(content != nullptr, "content", false);
    HashContent(content, contentLength, entityHash);
  }

  VString ha1;
  if (subscriberPassword && m_passwordType == 1) {
    if (!HaOneFromGivenHash(password, passwordLength, session, cnonce, ha1)) return false;
  } else {
    DigestCalcHA1(m_md5.Get(), session ? "MD5-sess" : "MD5", username, challenge.realm, password,
                  passwordLength, challenge.nonce, cnonce, ha1);
  }

  // RFC 2617 3.2.2: eight hexadecimal digits.
  VString nc = VString::Format("%08x", m_nonceCount);
  VString response;
  DigestCalcResponse(m_md5.Get(), ha1, challenge.nonce, nc, cnonce, challenge.qop, method, uri,
                     entityHash, response);

  V_Authorization& c = m_authorization;
  c.scheme = challenge.scheme;
  c.realm = challenge.realm;
  c.nonce = challenge.nonce;
  c.algorithm = challenge.algorithm;
  c.opaque = challenge.opaque;
  c.qop = challenge.qop;
  c.authParams = challenge.authParams;
  c.username = username;
  c.uri = uri;
  c.cnonce = cnonce ? cnonce : "";
  c.response = response;
  c.nc = nc;
  return true;
}

bool AuthInfo::HaOneFromGivenHash(const char* password, int passwordLength, bool session,
                                  const char* cnonce, VString& ha1) {
  bool valid = password && passwordLength == 32;
  for (int i = 0; valid && i < 32; ++i) valid = QH_HexValue(password[i]) >= 0;
  if (!valid) {
    AUTH_LOG(ERR, "HA1 password must be 32 hexadecimal digits, length:%d", passwordLength);
    return false;
  }
  ha1.AssignCopy(32, password);
  ha1.MakeLower();
  if (!session) return true;
  // MD5-sess builds its session key on H(A1) as RFC 2617 3.2.2.2 does with a clear password.
  m_md5->Clear();
  m_md5->Update(ha1.GetConstData(), 32);
  m_md5->Update(':');
  m_md5->Update(m_authenticate.nonce.GetConstData());
  m_md5->Update(':');
  m_md5->Update(cnonce ? cnonce : "");
  return m_md5->Encode(ha1);
}

bool AuthInfo::CreateDigestSimple(const char* uri, const char* username, const char* password) {
  VString response;
  DigestCalcResponseSimple(m_md5.Get(), password, m_authenticate.nonce, response);
  V_Authorization& c = m_authorization;
  c.scheme = m_authenticate.scheme;
  c.realm = m_authenticate.realm;
  c.nonce = m_authenticate.nonce;
  c.username = username;
  c.uri = uri;
  c.response = response;
  return true;
}

bool AuthInfo::HashContent(unsigned char* content, unsigned int contentLength, VString& out) {
  m_md5->Clear();
  // Feeding zero bytes still counts, so an empty body hashes to MD5 of nothing.
  m_md5->Update(content, contentLength);
  return m_md5->Encode(out);
}
