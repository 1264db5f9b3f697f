// The value of a WWW-Authenticate or Proxy-Authenticate header: the scheme and, for Digest,
// the challenge. Made by IKorvaneFactory::CreateSipAuthenticate; used on the thread that pumps
// the SIP stack.
#ifndef KORVANEAPI_CSIPAUTHENTICATE_H
#define KORVANEAPI_CSIPAUTHENTICATE_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IAuthenticateChallenge.h"
#include "KorvaneApi/ISipAuthScheme.h"
#include "KorvaneApi/ISipAuthenticate.h"

class CSipAuthenticate : public ISipAuthenticate {
 public:
  // Written out, not defaulted: every member initialises itself, and a made object is then
  // not zero-filled first (VRefObject value-initialises its class).
  CSipAuthenticate() {}
  ~CSipAuthenticate() override = default;

  bool CreateAuthorization(ISipAuthorization** authorization) override;
  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool get_Scheme(int* scheme) override;
  bool get_AuthenticateChallenge(IAuthenticateChallenge** challenge) override;

 private:
  VRefPtr<ISipAuthScheme> m_pScheme;
  VRefPtr<IAuthenticateChallenge> m_pChallenge;
};

#endif
