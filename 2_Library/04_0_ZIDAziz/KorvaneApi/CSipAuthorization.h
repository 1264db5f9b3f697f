// The value of an Authorization or Proxy-Authorization header: the scheme and, for Digest,
// the credential. Made by IKorvaneFactory::CreateSipAuthorization; used on the thread that
// pumps the SIP stack.
#ifndef KORVANEAPI_CSIPAUTHORIZATION_H
#define KORVANEAPI_CSIPAUTHORIZATION_H

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipAuthScheme.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCredential.h"

class CSipAuthorization : public ISipAuthorization {
 public:
  // Starts with an empty credential from the factory.
  CSipAuthorization();
  ~CSipAuthorization() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  void put_Scheme(ISipAuthScheme* scheme) override;
  void put_Scheme(int scheme) override;
  void put_Credential(ISipCredential* credential) override;
  void get_Scheme(int* scheme) override;
  bool get_Credential(ISipCredential** credential) override;

  // The scheme's number, -1 without a scheme.
  int GetScheme() const;

 private:
  VRefPtr<ISipAuthScheme> m_pScheme;
  VRefPtr<ISipCredential> m_pCredential;
};

#endif
