// The parameters of one Digest challenge, one slot per number of the authentication parameter
// table, and the credential that answers it. Made by IKorvaneFactory::
// CreateAuthenticateChallenge; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CAUTHENTICATECHALLENGE_H
#define KORVANEAPI_CAUTHENTICATECHALLENGE_H

#include "BaseApi/VRefPtr.h"
#include "CSipAuthParam.h"
#include "KorvaneApi/IAuthenticateChallenge.h"

class CAuthenticateChallenge : public IAuthenticateChallenge {
 public:
  // A new parameter named by number.
  static bool CreateParam(int param, ISipAuthParam** out);

  CAuthenticateChallenge() = default;
  ~CAuthenticateChallenge() override = default;

  bool CreateSipCredential(ISipCredential** credential) override;
  int Encode(char* buffer) override;
  bool Parse(ISipParser* parser) override;
  bool get_Param(int param, ISipAuthParam** value) override;

  // The same text as Encode.
  VString Text() const;
  // The same text at buffer + at (only counted at null); the characters it takes.
  int Put(char* buffer, int at) const { return CSipAuthParam::PutSlots(buffer, at, m_arrList, false); }

 private:
  VRefPtr<ISipAuthParam> m_arrList[CSipAuthParam::PARAM_SIZE];
};

#endif
