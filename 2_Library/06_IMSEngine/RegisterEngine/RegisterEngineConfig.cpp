// The register engine's configuration: the registration and stack records from sections
// "REGISTER" and "SIP", single values, logger settings and saving.
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVStream.h"
#include "QH_Types.h"
#include "RegisterApi/IRegisterFactory.h"
#include "RegisterEngine.h"
#include "RegisterEngineLog.h"
#include "SipApi/IGruu.h"
#include "SipApi/ISipFactory.h"

namespace {

IVConfig* Store() { return IBaseApi::GetBaseFactory()->GetConfig(); }

// The leading decimal digits with an optional sign; 0 without any.
long long LeadingNumber(const char* text) {
  if (!text) return 0;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  while (*text >= '0' && *text <= '9') {
    if (value < 0x7fffffffffffLL) value = value * 10 + (*text - '0');
    ++text;
  }
  return negative ? -value : value;
}

bool Flag(const char* value) { return value && value[0] == '1'; }

struct TextKey {
  const char* section;
  const char* key;
  VString* field;
};

}  // namespace

int RegisterEngine::ReadConfigText(const char* section, const char* key, VString& out) {
  IVConfig* store = Store();
  if (!store) return 0;
  VString value;
  if (!store->GetValue(section, key, value)) return 0;
  if (!value.IsEmpty()) out = value;
  return 1;
}

void RegisterEngine::ReadConfigInt(const char* section, const char* key, int* out) {
  V_CHECK_BAD_PARAM(out != nullptr, RE_MODULE, 512, 8u, "out", );
  IVConfig* store = Store();
  int value = 0;
  if (store && store->GetValue(section, key, value)) *out = value;
}

void RegisterEngine::ReadConfigBool(const char* section, const char* key, bool* out) {
  V_CHECK_BAD_PARAM(out != nullptr, RE_MODULE, 512, 8u, "out", );
  IVConfig* store = Store();
  int value = 0;
  *out = store && store->GetValue(section, key, value) && value != 0;
}

void RegisterEngine::ReadConfigUnsigned(const char* section, const char* key, unsigned int* out) {
  V_CHECK_BAD_PARAM(out != nullptr, RE_MODULE, 512, 8u, "out", );
  VString value;
  if (ReadConfigText(section, key, value) && !value.IsEmpty()) {
    *out = static_cast<unsigned int>(LeadingNumber(value));
  }
}

void RegisterEngine::ReadConfigUnsignedLong(const char* section, const char* key,
                                            unsigned long* out) {
  V_CHECK_BAD_PARAM(out != nullptr, RE_MODULE, 512, 8u, "out", );
  VString value;
  if (ReadConfigText(section, key, value) && !value.IsEmpty()) {
    *out = static_cast<unsigned long>(LeadingNumber(value));
  }
}

bool RegisterEngine::GetConfigValue(const char* section, const char* key, VString& value) {
  V_CHECK_BAD_PARAM_RET(section != nullptr, RE_MODULE, 512, 8u, "key", 0);
  V_CHECK_BAD_PARAM_RET(key != nullptr, RE_MODULE, 512, 8u, "name", 0);
  ReadConfigText(section, key, value);
  return true;
}

bool RegisterEngine::GetConfigValue(const char* section, const char* key, char* value,
                                    int length) {
  V_CHECK_BAD_PARAM_RET(section != nullptr, RE_MODULE, 512, 8u, "key", 0);
  V_CHECK_BAD_PARAM_RET(key != nullptr, RE_MODULE, 512, 8u, "name", 0);
  V_CHECK_BAD_PARAM_RET(value != nullptr, RE_MODULE, 512, 8u, "value", 0);
  V_CHECK_BAD_PARAM_VALUE_RET(length > 1, RE_MODULE, 512, 8u, "valueLen > 1", length, 0);
  VString text;
  ReadConfigText(section, key, text);
  if (text.IsEmpty()) {
    RE_LOG(ERR, "Config value is NULL");
    return false;
  }
  if (static_cast<int64_t>(text.GetLength()) >= static_cast<int64_t>(length) - 1) {
    RE_LOG(ERR, "Buffer length is shorter than config value length");
    return false;
  }
  memcpy(value, static_cast<const char*>(text), text.GetLength() + 1);
  return true;
}

bool RegisterEngine::LoadRegConfg(VRegConfig* config) {
  V_CHECK_BAD_PARAM_RET(config != nullptr, RE_MODULE, 512, 8u, "regCfg", 0);
  if (!IRegisterFactory::GetRegisterFactory()->InitConfig(config)) {
    RE_LOG(ERR, "InitRegConfig() fail");
    return false;
  }
  // The password is read like the other texts, never logged.
  ReadConfigText("SIP", "Password", config->password);
  ReadConfigInt("REGISTER", "RefreshRatio", &config->refreshRatio);
  RE_LOG(DBG, "%s: %d", "RefreshRatio", static_cast<int>(config->refreshRatio));
  ReadConfigBool("REGISTER", "UsingExpiresHeader", &config->useExpiresHeader);
  RE_LOG(DBG, "%s: %d", "UsingExpiresHeader", config->useExpiresHeader ? 1 : 0);
  ReadConfigInt("REGISTER", "Expires", &config->expires);
  RE_LOG(DBG, "%s: %d", "Expires", static_cast<int>(config->expires));
  ReadConfigInt("REGISTER", "ExpiresInterval", &config->refreshInterval);
  RE_LOG(DBG, "%s: %d", "ExpiresInterval", static_cast<int>(config->refreshInterval));
  const TextKey headers[] = {{"REGISTER", "Require", &config->requireHeader},
                          {"REGISTER", "Supported", &config->supportedHeader},
                          {"REGISTER", "ProxyRequire", &config->proxyRequireHeader}};
  for (const TextKey& t : headers) {
    ReadConfigText(t.section, t.key, *t.field);
    RE_LOG(DBG, "%s: %s", t.key, static_cast<const char*>(*t.field));
  }
  struct Flagged {
    const char* key;
    bool* field;
  };
  const Flagged flags1[] = {{"IgnoreEarlyAuth", &config->ignoreEarlyAuth},
                            {"Received", &config->received},
                            {"MatchContact", &config->checkContactMatch}};
  for (const Flagged& f : flags1) {
    ReadConfigBool("REGISTER", f.key, f.field);
    RE_LOG(DBG, "%s: %d", f.key, *f.field ? 1 : 0);
  }
  ReadConfigText("REGISTER", "AuthAlgorithm", config->authAlgorithm);
  RE_LOG(DBG, "%s: %s", "AuthAlgorithm", static_cast<const char*>(config->authAlgorithm));
  ReadConfigBool("REGISTER", "UsingReginfo", &config->useRegInfo);
  RE_LOG(DBG, "%s: %d", "UsingReginfo", config->useRegInfo ? 1 : 0);
  ReadConfigInt("REGISTER", "ReginfoSubExpires", &config->regInfoExpires);
  RE_LOG(DBG, "%s: %d", "ReginfoSubExpires", static_cast<int>(config->regInfoExpires));
  ReadConfigBool("REGISTER", "InitialAuth", &config->initialAuth);
  RE_LOG(DBG, "%s: %d", "InitialAuth", config->initialAuth ? 1 : 0);
  ReadConfigText("REGISTER", "RegistrarUri", config->registraUri);
  RE_LOG(DBG, "%s: %s", "RegistrarUri", static_cast<const char*>(config->registraUri));
  const Flagged flags2[] = {{"UseOutbound", &config->useOutbound},
                            {"UseNatKeepAlive", &config->useNatKeepAlive}};
  for (const Flagged& f : flags2) {
    ReadConfigBool("REGISTER", f.key, f.field);
    RE_LOG(DBG, "%s: %d", f.key, *f.field ? 1 : 0);
  }
  ReadConfigInt("REGISTER", "NatKeepAliveInterval", &config->natKeepAliveInterval);
  RE_LOG(DBG, "%s: %d", "NatKeepAliveInterval", static_cast<int>(config->natKeepAliveInterval));
  ReadConfigText("REGISTER", "SecurityClient", config->securityClient);
  RE_LOG(DBG, "%s: %s", "SecurityClient", static_cast<const char*>(config->securityClient));
  return true;
}

bool RegisterEngine::LoadSipStackConfig(QSipStackConfig* config, VString localIp) {
  V_CHECK_BAD_PARAM_RET(config != nullptr, RE_MODULE, 512, 8u, "sipCfg", 0);
  if (!ISipFactory::GetSipFactory()->InitSipStackConfig(config)) {
    RE_LOG(ERR, "InitSipStackConfig() fail");
    return false;
  }
  ReadConfigText("SIP", "PrivateUri", config->privateUri);
  ReadConfigText("SIP", "PublicUri", config->publicUri);
  ReadConfigText("SIP", "DisplayName", config->displayName);
  ReadConfigText("SIP", "PublicUriParams", config->publicUriParams);
  ReadConfigText("SIP", "OutboundProxy", config->outboundProxy);
  unsigned int number = config->sipMtu;
  ReadConfigUnsigned("SIP", "SipMtu", &number);
  config->sipMtu = number;
  unsigned long wide = config->localPort;
  ReadConfigUnsignedLong("SIP", "LocalPort", &wide);
  config->localPort = static_cast<uint16_t>(wide);
  ReadConfigText("SIP", "UserAgent", config->userAgent);
  number = config->autoRebindLimit;
  ReadConfigUnsigned("SIP", "AutoRebindLimit", &number);
  config->autoRebindLimit = number;
  ReadConfigBool("SIP", "AutoRebind", &config->autoRebind);
  ReadConfigBool("SIP", "UseSamePort", &config->useSamePort);
  wide = config->tcpConnectionTimeout;
  ReadConfigUnsignedLong("SIP", "TCPConnectionTimeout", &wide);
  config->tcpConnectionTimeout = static_cast<uint32_t>(wide);
  number = config->tcpMaxConnectionCount;
  ReadConfigUnsigned("SIP", "TCPMaxConnectionCount", &number);
  config->tcpMaxConnectionCount = number;
  struct Timer {
    const char* key;
    uint32_t* field;
  };
  const Timer timers[] = {{"TimerT1", &config->timerT1}, {"TimerT2", &config->timerT2},
                          {"TimerT4", &config->timerT4}, {"TimerA", &config->timerA},
                          {"TimerB", &config->timerB},   {"TimerC", &config->timerC},
                          {"TimerD", &config->timerD},   {"TimerE", &config->timerE},
                          {"TimerF", &config->timerF},   {"TimerG", &config->timerG},
                          {"TimerH", &config->timerH},   {"TimerI", &config->timerI},
                          {"TimerJ", &config->timerJ},   {"TimerK", &config->timerK}};
  for (const Timer& t : timers) {
    number = *t.field;
    ReadConfigUnsigned("SIP", t.key, &number);
    *t.field = number;
  }
  struct Length {
    const char* key;
    int32_t* field;
  };
  const Length lengths[] = {{"ViaBranchLength", &config->viaBranchLength},
                            {"CallIdLength", &config->callIdLength},
                            {"LocalTagLength", &config->localTagLength}};
  for (const Length& l : lengths) {
    number = static_cast<unsigned int>(*l.field);
    ReadConfigUnsigned("SIP", l.key, &number);
    *l.field = static_cast<int32_t>(number);
  }
  ReadConfigText("SIP", "MultipartBodyBoundary", config->multipartBodyBoundary);
  ReadConfigBool("SIP", "ViaBranchDot", &config->viaBranchDot);
  ReadConfigBool("SIP", "UseTls", &config->useTls);
  ReadConfigBool("SIP", "UseSecAgree", &config->useSecAgree);
  VString transport;
  ReadConfigText("SIP", "TransportProtocol", transport);
  if (transport.CompareIgnoreCase("SipMtu")) {
    config->transportProtocol = 0;
  } else if (transport.CompareIgnoreCase("Tcp")) {
    config->transportProtocol = 2;
  } else if (transport.CompareIgnoreCase("Udp")) {
    config->transportProtocol = 1;
  }
  RE_LOG(DBG, "Set transportPtotocol: %d, %s", static_cast<int>(config->transportProtocol),
         static_cast<const char*>(transport));
  ReadConfigBool("SIP", "UseForceOutboundProxy", &config->useForceOutboundProxy);
  RE_LOG(DBG, "%s: %d", "UseForceOutboundProxy", config->useForceOutboundProxy ? 1 : 0);
  int useGruu = 0;
  ReadConfigInt("SIP", "UseGruu", &useGruu);
  RE_LOG(DBG, "+ useGruu: %d", useGruu);
  if (useGruu == 1) IGruuFactory::GetGruuFactory()->GetGruuManager()->SetEnableGruu(true);
  if (!localIp.IsEmpty()) config->localIp = localIp;
  return true;
}

bool RegisterEngine::SetConfigFilePath(const char* path) {
  V_CHECK_BAD_PARAM(path != nullptr, RE_MODULE, 512, 8u, "filePath", false);
  IVConfig* store = Store();
  if (!store) return false;
  store->SetFilePath(path);
  return true;
}

bool RegisterEngine::SetConfigFileName(const char* name) {
  V_CHECK_BAD_PARAM(name != nullptr, RE_MODULE, 512, 8u, "fileName", false);
  IVConfig* store = Store();
  if (!store) return false;
  store->SetFilePath(name);
  return true;
}

bool RegisterEngine::SetAutoSave(bool on) {
  IVConfig* store = Store();
  if (!store) return false;
  store->SetAutoSave(on);
  return true;
}

bool RegisterEngine::SaveConfig() {
  RE_LOG(DBG, "Enter RegisterEngine::SaveConfig()");
  IVConfig* store = Store();
  if (!store || !store->Save()) {
    RE_LOG(ERR, "SaveConfig() fail");
    return false;
  }
  RE_LOG(DBG, "Leave RegisterEngine::SaveConfig()");
  return true;
}

bool RegisterEngine::SetConfigValue(const char* section, const char* key, const char* value) {
  V_CHECK_BAD_PARAM_RET(section != nullptr, RE_MODULE, 512, 8u, "key", 0);
  V_CHECK_BAD_PARAM_RET(key != nullptr, RE_MODULE, 512, 8u, "name", 0);
  V_CHECK_BAD_PARAM_RET(value != nullptr, RE_MODULE, 512, 8u, "value", 0);
  V_CHECK_BAD_PARAM_VALUE_RET(strlen(value) > 0, RE_MODULE, 512, 8u, "V_STRLEN(value) > 0",
                              static_cast<uint32_t>(strlen(value)), 0);
  IVConfig* store = Store();
  if (!store || !store->SetValue(section, key, value)) {
    RE_LOG(ERR, "Setting Config Value is fail");
    return false;
  }
  if (strcmp(section, "LOGGER") == 0) {
    RE_LOG(DBG, "Set LOGGER.");
    return ApplyLogger(key, value);
  }
  if (strcmp(section, "LOGFILTER") == 0) {
    RE_LOG(DBG, "Set LOGFILTER(%s)", value);
    return ApplyLogFilter(value);
  }
  return true;
}

bool RegisterEngine::ApplyLogger(const char* key, const char* value) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  if (strcmp(key, "Level") == 0) {
    LogLevel level = DEBUG;
    if (strcmp(value, "WARN") == 0) level = WARN;
    if (strcmp(value, "ERROR") == 0) level = ERROR;
    logger->SetLogLevel(level);
  } else if (strcmp(key, "Enable") == 0) {
    logger->SetEnable(Flag(value));
  } else if (strcmp(key, "EnableConsole") == 0 || strcmp(key, "EnableFile") == 0) {
    uint32_t bit = strcmp(key, "EnableFile") == 0 ? V_LOG_OUTPUT_FILE : V_LOG_OUTPUT_ANDROID;
    uint32_t output = logger->GetOutput();
    logger->SetOutput(Flag(value) ? (output | bit) : (output & ~bit));
  } else if (strcmp(key, "EnableFileInfo") == 0) {
    logger->SetFileInfo(Flag(value));
  } else if (strcmp(key, "EnableFuncInfo") == 0) {
    logger->SetFunctionInfo(Flag(value));
  } else if (strcmp(key, "EnableLineInfo") == 0) {
    logger->SetLineInfo(Flag(value));
  } else if (strcmp(key, "DisableAutoFlush") == 0) {
    IVFileLogger* file = logger->GetFileLogger();
    if (file) file->SetAutoFlush(!Flag(value));
  }
  return true;
}

bool RegisterEngine::ApplyLogFilter(const char* value) {
  const char* colon = strchr(value, ':');
  if (!colon) {
    RE_LOG(ERR, "Fail to set log filter.");
    return false;
  }
  VString category(value, colon);
  unsigned char bytes[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
  IVStream::HexToStream(static_cast<const char*>(category), bytes[0], 4, 0);
  IVStream::HexToStream(colon + 1, bytes[1], 4, 0);
  uint32_t words[2];
  for (int i = 0; i < 2; ++i) {
    words[i] = (static_cast<uint32_t>(bytes[i][0]) << 24) |
               (static_cast<uint32_t>(bytes[i][1]) << 16) |
               (static_cast<uint32_t>(bytes[i][2]) << 8) | bytes[i][3];
  }
  uint32_t mask = words[0] == 1 ? (words[1] & ~0x80u) : words[1];
  IBaseApi::GetBaseFactory()->GetLogger()->SetLogFilter(words[0], mask);
  return true;
}
