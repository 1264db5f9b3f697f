#include "AuthFactory.h"

#include "AuthInfo.h"
#include "AuthLog.h"
#include "AuthManager.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"

IAuthFactory* IAuthFactory::GetAuthFactory() {
  static VRefObject<AuthFactory> factory;
  return &factory;
}

IAuthManager* AuthFactory::GetAuthManager() {
  static VRefObject<AuthManager> manager;
  return &manager;
}

bool AuthFactory::CreateAuthInfo(IAuthInfo** out) {
  AUTH_CHECK_RET(out != nullptr, "out", false);
  *out = nullptr;
  VRefObject<AuthInfo>* info = V_NEW(VRefObject<AuthInfo>);
  if (!info) {
    AUTH_LOG_ALL(ERR, "Alloc Fail");
    return false;
  }
  if (!info->PreCreate()) {
    info->Release();
    AUTH_LOG_ALL(ERR, "PreCreate() Fail");
    return false;
  }
  *out = info;
  return true;
}
