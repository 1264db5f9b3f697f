// The authentication component's factory: one function-static object per process.
#ifndef AUTHAPI_AUTHFACTORY_H
#define AUTHAPI_AUTHFACTORY_H

#include "AuthApi/IAuthFactory.h"

class AuthFactory : public IAuthFactory {
 public:
  AuthFactory() = default;

  IAuthManager* GetAuthManager() override;
  bool CreateAuthInfo(IAuthInfo** out) override;
};

#endif
