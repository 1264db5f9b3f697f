// The registration parameters of the application merged with the loaded configuration, and
// their checks before anything starts.
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVParser.h"
#include "BaseApi/IVSockAddr.h"
#include "ImsEngine.h"
#include "ImsEngineLog.h"
#include "SipApi/INameAddress.h"
#include "SipApi/ISipFactory.h"

namespace {

const char* Text(const VString& v) { return static_cast<const char*>(v); }
bool Given(const char* s) { return s && *s; }

// A new name-address parsed from text in the given form; null when it does not parse.
VRefPtr<INameAddress> Parsed(int form, const VString& text) {
  INameAddress* made = nullptr;
  VRefPtr<INameAddress> out;
  if (!ISipFactory::GetSipFactory()->CreateNameAddress(&made) || !made) return out;
  out.Attach(made);
  if (!out->Parse(form, text)) out = nullptr;
  return out;
}

bool IsLetterOrDigit(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

int ImsEngine::SetConfig(QSipStackConfig& stackConfig, VRegConfig& regConfig,
                         const char* homeDomain, const char* outboundProxy, const char* publicUri,
                         const char* privateUri, const char* password, const char* localIp) {
  IRegisterEngine* engine = GetRegisterEngine();
  if (!engine) return -1;
  if (!engine->LoadSipStackConfig(&stackConfig, localIp ? localIp : "")) {
    IMS_LOG(ERR, "LoadSipStackConfig() is fail");
    return -1;
  }
  if (!engine->LoadRegConfg(&regConfig)) {
    IMS_LOG(ERR, "LoadRegConfig() is fail");
    return -1;
  }
  VString domain;
  if (regConfig.registraUri.IsEmpty()) {
    if (Given(homeDomain)) {
      domain = homeDomain;
    } else {
      IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
      if (config) config->GetValue("SIP", "HomeDomain", domain);
    }
    if (!domain.IsEmpty()) {
      regConfig.registraUri = VString(stackConfig.useTls ? "sips:" : "sip:") + domain;
    }
  }
  if (Given(outboundProxy)) stackConfig.outboundProxy = outboundProxy;
  if (Given(publicUri)) stackConfig.publicUri = publicUri;
  if (Given(privateUri)) {
    stackConfig.privateUri = privateUri;
    regConfig.username = privateUri;
  }
  if (Given(password)) regConfig.password = password;
  return CheckConfigIntegrity(domain, stackConfig, regConfig);
}

int ImsEngine::CheckConfigIntegrity(VString domain, QSipStackConfig& stackConfig,
                                    VRegConfig& regConfig) {
  if (!domain.IsEmpty()) {
    IMS_LOG(DBG, "Check Home Domain ABNF for %s", Text(domain));
    if (!CheckDomain(domain) && !CheckIP(domain)) return -8;
  }
  if (!regConfig.registraUri.IsEmpty()) {
    int result = CheckRegistrarUri(Text(regConfig.registraUri));
    if (result != 0) return result;
  }
  if (stackConfig.outboundProxy.IsEmpty()) {
    IMS_LOG(WARN, "OutBoundProxy is Not Set!");
  } else {
    IMS_LOG(DBG, "Check Outbound-Proxt URI format for %s", Text(stackConfig.outboundProxy));
    VRefPtr<INameAddress> proxy = Parsed(4, stackConfig.outboundProxy);
    if (proxy.IsNull()) return -10;
    IVSockAddr* address = proxy->GetAddress();
    if (!address || !CheckIP(address->GetAddressString())) {
      // The stack sends to numeric addresses only: it resolves no host name.
      IMS_LOG(ERR, "OutboundProxy %s cannot be used: its host must be an IP address",
              Text(stackConfig.outboundProxy));
      return -10;
    }
  }
  if (stackConfig.publicUri.IsEmpty()) {
    IMS_LOG(ERR, "Public URI is not Set!");
    return -11;
  }
  IMS_LOG(DBG, "Check Public URI format for %s", Text(stackConfig.publicUri));
  if (Parsed(2, stackConfig.publicUri).IsNull()) return -11;
  IMS_LOG(DBG, "Check Private URI format for %s", Text(stackConfig.privateUri));
  if (stackConfig.privateUri.IsEmpty()) {
    IMS_LOG(ERR, "Private URI is not set!");
    return -12;
  }
  const VString& privateUri = stackConfig.privateUri;
  int at = privateUri.Find("@");
  VString user = at < 0 ? privateUri : privateUri.Mid(0, at);
  VString host;
  if (at >= 0) {
    host = privateUri.Mid(at + 1);
    int next = host.Find("@");
    if (next >= 0) host = host.Mid(0, next);
  }
  if (!user.IsEmpty()) {
    IVParser* parser = IBaseApi::GetBaseFactory()->GetParser();
    VString allowed = parser->AlphaNum();
    allowed += "!#$%&'*+-/=?^ _`{|}~";
    unsigned int pos = 0;
    VString run;
    if (!parser->Parse(user, pos, run, allowed, false, false, false, 0, static_cast<unsigned>(-1)) ||
        run.IsEmpty()) {
      return -12;
    }
  } else if (host.IsEmpty()) {
    return -12;
  }
  if (!host.IsEmpty() && at >= 0 && !CheckDomain(host) && !CheckIP(host)) return -12;
  return 0;
}

int ImsEngine::CheckRegistrarUri(const char* uri) {
  IMS_LOG(DBG, "Check RegistrarUri format for %s", uri ? uri : "");
  VRefPtr<INameAddress> parsed = Parsed(0, uri ? uri : "");
  if (parsed.IsNull()) return -9;
  IVSockAddr* address = parsed->GetAddress();
  if (!address) return -9;
  VString host = address->GetHostName();
  if (!host.IsEmpty() && CheckDomain(host)) return 0;
  if (CheckIP(address->GetAddressString())) return 0;
  return -9;
}

bool ImsEngine::CheckDomain(VString text) {
  const char* s = Text(text);
  if (!*s) return true;
  // Labels between dots: a letter or digit first, then letters, digits, "." or "-".
  while (true) {
    const char* end = strchr(s, '.');
    size_t length = end ? static_cast<size_t>(end - s) : strlen(s);
    if (length == 0 || !IsLetterOrDigit(s[0])) return false;
    for (size_t i = 1; i < length; ++i) {
      if (!IsLetterOrDigit(s[i]) && s[i] != '-') return false;
    }
    if (!end) return true;
    s = end + 1;
  }
}

bool ImsEngine::CheckIP(VString text) {
  int version = IVSockAddr::CheckInetVersion(text);
  return version == 4 || version == 6;
}
