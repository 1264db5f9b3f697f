// Entry point of the authentication component: hands out the process-wide credential manager
// and creates authentication contexts. One function-static factory, never released by its
// users; used on the thread that pumps the IMS side (or the thread of an HTTP transaction).
#ifndef AUTHAPI_IAUTHFACTORY_H
#define AUTHAPI_IAUTHFACTORY_H

#include "BaseApi/IRef.h"

class IAuthInfo;
class IAuthManager;

class IAuthFactory : public IRef {
 public:
  // The factory, made on the first call; no reference is added.
  static IAuthFactory* GetAuthFactory();

  // The process-wide manager (borrowed, never null).
  virtual IAuthManager* GetAuthManager() = 0;
  // A new context with its first reference for the caller; *out is null and the result false
  // when none could be made.
  virtual bool CreateAuthInfo(IAuthInfo** out) = 0;
};

#endif
