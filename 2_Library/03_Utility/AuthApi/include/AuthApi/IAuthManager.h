// Process-wide credentials of the authentication component: the default user name, password
// and client nonce, and the default context that every SIP user shares. Reached through
// IAuthFactory::GetAuthManager; used on the thread that pumps the IMS side.
#ifndef AUTHAPI_IAUTHMANAGER_H
#define AUTHAPI_IAUTHMANAGER_H

#include "BaseApi/IRef.h"

class IAuthInfo;

class IAuthManager : public IRef {
 public:
  virtual void SetUsername(const char* username) = 0;
  // Empty text when none was set.
  virtual const char* GetUsername() = 0;
  virtual void SetPassword(const char* password) = 0;
  virtual const char* GetPassword() = 0;
  // A fixed client nonce; an empty text goes back to fresh random ones.
  virtual void SetCNonce(const char* cnonce) = 0;
  // The fixed client nonce, or 16 fresh secure random bytes as 32 lower-case hex digits (valid
  // until the next call; empty when the random source failed).
  virtual const char* GetCNonce() = 0;
  // The shared default context (borrowed); null, to be tried again, when it cannot be made.
  virtual IAuthInfo* GetDefaultAuthInfo() = 0;
};

#endif
