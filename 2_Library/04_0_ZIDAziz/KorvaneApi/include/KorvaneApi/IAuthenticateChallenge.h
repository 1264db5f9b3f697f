// The parameters of a Digest challenge (one slot per known parameter), from which a
// credential is built. Made by IKorvaneFactory::CreateAuthenticateChallenge when a challenge
// parses; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_IAUTHENTICATECHALLENGE_H
#define KORVANEAPI_IAUTHENTICATECHALLENGE_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipAuthParam;
class ISipCredential;

class IAuthenticateChallenge : public IRef {
 public:
  // A credential holding this challenge's realm, nonce, opaque and algorithm, and a qop with
  // a new cnonce and nc when a qop was offered. False when the challenge offers qop values but
  // neither auth nor auth-int (RFC 7616 section 3.4).
  virtual bool CreateSipCredential(ISipCredential** credential) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
  virtual bool get_Param(int param, ISipAuthParam** value) = 0;
};

#endif
