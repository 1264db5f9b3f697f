#include "RegisterFactory.h"

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "RegisterLog.h"
#include "RegisterManager.h"

namespace {

template <class T>
bool Make(T** out, const char* failure) {
  if (!out) return false;
  T* made = V_NEW(VRefObject<T>);
  *out = made;
  if (!made) {
    REG_LOG(ERR, "%s", failure);
    return false;
  }
  return true;
}

}  // namespace

IRegisterFactory* IRegisterFactory::GetRegisterFactory() {
  static VRefObject<RegisterFactory> factory;
  return &factory;
}

IRegisterManager* RegisterFactory::GetRegisterManager() {
  static VRefObject<RegisterManager> manager;
  return &manager;
}

bool RegisterFactory::CreateRegInfo(RegInfo** out) { return Make(out, "RegInfo create fail"); }

bool RegisterFactory::CreateRegInfoRegistration(RegInfoRegistration** out) {
  return Make(out, "RegInfoRegistration create fail");
}

bool RegisterFactory::CreateRegInfoContact(RegInfoContact** out) {
  return Make(out, "RegInfoContact create fail");
}

bool RegisterFactory::CreateRegInfoWatcher(RegInfoWatcher** out) {
  if (!out) return false;
  RegInfoWatcher* made = V_NEW(VRefObject<RegInfoWatcher>);
  *out = nullptr;
  if (!made) {
    REG_LOG(ERR, "Alloc Fail");
    return false;
  }
  if (!made->PreCreate()) {
    made->Release();
    REG_LOG(ERR, "PreCreate Fail");
    return false;
  }
  *out = made;
  return true;
}

bool RegisterFactory::InitConfig(VRegConfig* config) {
  if (!config) {
    REG_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", "regCfg", 0, 0);
    return false;
  }
  config->registraUri = "";
  config->username = "";
  config->password = "";
  config->opc = "";
  config->k = "";
  config->expires = 3600;
  config->useExpiresHeader = false;
  config->refreshInterval = 0;
  config->refreshRatio = -1;
  config->initialAuth = false;
  config->authAlgorithm = "MD5";
  config->ignoreEarlyAuth = false;
  config->useRegInfo = true;
  config->regInfoExpires = 3650;
  config->received = true;
  config->checkContactMatch = true;
  config->requireHeader = "";
  config->supportedHeader = "";
  config->proxyRequireHeader = "";
  config->useOutbound = false;
  config->useNatKeepAlive = false;
  config->natKeepAliveInterval = 0;
  config->securityClient = "";
  return true;
}
