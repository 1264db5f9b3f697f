// The parameters of one Digest challenge, one slot per number of the authentication parameter
// table, and the credential that answers it. Made by IKorvaneFactory::
// CreateAuthenticateChallenge; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CAUTHENTICATECHALLENGE_H
#define KORVANEAPI_CAUTHENTICATECHALLENGE_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "CSipAuthParam.h"
#include "KorvaneApi/IAuthenticateChallenge.h"

class CAuthenticateChallenge : public IAuthenticateChallenge {
 public:
  // A new parameter named by number.
  static bool CreateParam(int param, ISipAuthParam** out);

  CAuthenticateChallenge() {}
  ~CAuthenticateChallenge() override = default;

  bool CreateSipCredential(ISipCredential** credential) override;
  int Encode(char* buffer) override;
  bool Parse(ISipParser* parser) override;
  bool get_Param(int param, ISipAuthParam** value) override;

  // The same text as Encode.
  VString Text() const;
  // The same text at buffer + at (only counted at null); the characters it takes.
  int Put(char* buffer, int at) const;

 private:
  // Most challenges are read and answered once: the library's parser leaves their values as
  // text in the object's own room, each made into its parameter object when first asked for.
  static constexpr int kRoom = 160;
  // The object of slot param, made from its kept text when there is one; null if none.
  ISipAuthParam* Slot(int param) const;
  bool Kept(int param) const { return (m_kept >> param) & 1u; }

  mutable VRefPtr<ISipAuthParam> m_arrList[CSipAuthParam::PARAM_SIZE];
  // Kept values: bit per number, and where each lies in the room.
  mutable uint16_t m_kept = 0;
  // Slots holding an object: bit per number (none: the text is written from the room alone).
  mutable uint16_t m_made = 0;
  uint8_t m_used = 0;
  uint8_t m_at[CSipAuthParam::PARAM_SIZE];
  uint8_t m_length[CSipAuthParam::PARAM_SIZE];
  char m_room[kRoom];
};

#endif
