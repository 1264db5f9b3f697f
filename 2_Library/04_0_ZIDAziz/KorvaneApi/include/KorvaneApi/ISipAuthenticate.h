// The value of a WWW-Authenticate or Proxy-Authenticate header (Digest only): the scheme and
// the challenge. Made by IKorvaneFactory::CreateSipAuthenticate (the parser fills the
// message's authenticate lists); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPAUTHENTICATE_H
#define KORVANEAPI_ISIPAUTHENTICATE_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipAuthorization;
class IAuthenticateChallenge;

class ISipAuthenticate : public IRef {
 public:
  // An Authorization value answering this challenge, with its credential.
  virtual bool CreateAuthorization(ISipAuthorization** authorization) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  // With a null buffer, the length the text would take.
  virtual int Encode(char* buffer) = 0;
  virtual bool get_Scheme(int* scheme) = 0;
  virtual bool get_AuthenticateChallenge(IAuthenticateChallenge** challenge) = 0;
};

#endif
