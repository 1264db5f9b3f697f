// The value of an Authorization or Proxy-Authorization header: the scheme and, for Digest,
// the credential. Made by IKorvaneFactory::CreateSipAuthorization or
// ISipAuthenticate::CreateAuthorization; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPAUTHORIZATION_H
#define KORVANEAPI_ISIPAUTHORIZATION_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipAuthScheme;
class ISipCredential;

class ISipAuthorization : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual void put_Scheme(ISipAuthScheme* scheme) = 0;
  virtual void put_Scheme(int scheme) = 0;
  virtual void put_Credential(ISipCredential* credential) = 0;
  virtual void get_Scheme(int* scheme) = 0;
  virtual bool get_Credential(ISipCredential** credential) = 0;
};

#endif
