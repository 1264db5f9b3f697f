#include "CAuthenticateChallenge.h"
#include "KorvaneStage.h"

#include <string.h>

#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneLog.h"
#include "QH_SecureRandom.h"

namespace {

enum Qop { QOP_NONE, QOP_AUTH, QOP_AUTH_INT };

// The qop to answer with: auth whenever offered, else auth-int; NONE when neither is offered.
// False when no parser can be made.
bool ChooseQop(const VString& offered, Qop* chosen) {
  *chosen = QOP_NONE;
  VRefPtr<ISipParser> parser;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser)) return false;
  VString copy(offered.GetConstData(), offered.GetLength());
  parser->put_Buffer(copy.GetData(), 0xFFFFFFFFu, true);
  for (;;) {
    VString token;
    if (!parser->get_Token(token)) break;
    if (token.CompareIgnoreCase("auth")) {
      *chosen = QOP_AUTH;
    } else if (token.CompareIgnoreCase("auth-int") && *chosen != QOP_AUTH) {
      *chosen = QOP_AUTH_INT;
    }
    if (!parser->ExpectSeparator(',')) break;
  }
  return true;
}

// 32 lower-case hexadecimal digits from the secure generator; empty when it fails.
VString NewCnonce() {
  unsigned char bytes[16];
  if (QH_SecureRandom(bytes, sizeof bytes) != 0) return VString();
  static const char kHex[] = "0123456789abcdef";
  char text[33];
  for (int i = 0; i < 16; ++i) {
    text[2 * i] = kHex[bytes[i] >> 4];
    text[2 * i + 1] = kHex[bytes[i] & 0x0F];
  }
  text[32] = '\0';
  return VString(text);
}

}  // namespace

bool CAuthenticateChallenge::CreateParam(int param, ISipAuthParam** out) {
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipAuthParam(out)) return false;
  (*out)->put_Name(param);
  return true;
}

bool CAuthenticateChallenge::CreateSipCredential(ISipCredential** credential) {
  // Like the factory, a create operation neither reads nor releases what *credential held.
  if (!CheckOutArg(credential)) return false;
  VRefPtr<ISipCredential> made;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipCredential(&made)) return false;
  const int shared[] = {ISipAuthParam::AUTH_REALM, ISipAuthParam::AUTH_NONCE,
                        ISipAuthParam::AUTH_OPAQUE, ISipAuthParam::AUTH_ALGORITHM};
  for (int number : shared) {
    if (!m_arrList[number].IsNull()) made->put_Param(m_arrList[number].Get());
  }
  if (!m_arrList[ISipAuthParam::AUTH_QOP].IsNull()) {
    Qop qop = QOP_NONE;
    if (!ChooseQop(m_arrList[ISipAuthParam::AUTH_QOP]->GetValue(), &qop)) return false;
    if (qop != QOP_NONE) {
      VString cnonce = NewCnonce();
      if (cnonce.IsEmpty()) {
        K_LOG(ERR, "QH_SecureRandom() fail");
        return false;
      }
      VRefPtr<ISipAuthParam> qopParam;
      VRefPtr<ISipAuthParam> cnonceParam;
      VRefPtr<ISipAuthParam> ncParam;
      if (!CreateParam(ISipAuthParam::AUTH_QOP, &qopParam) ||
          !CreateParam(ISipAuthParam::AUTH_CNONCE, &cnonceParam) ||
          !CreateParam(ISipAuthParam::AUTH_NC, &ncParam)) {
        return false;
      }
      qopParam->put_Value(qop == QOP_AUTH ? "auth" : "auth-int");
      cnonceParam->put_Value(cnonce.GetConstData());
      ncParam->put_Value("00000001");
      made->put_Param(qopParam.Get());
      made->put_Param(cnonceParam.Get());
      made->put_Param(ncParam.Get());
    }
  }
  *credential = made.Detach();
  return true;
}

VString CAuthenticateChallenge::Text() const { return CSipAuthParam::SlotsText(m_arrList, false); }

int CAuthenticateChallenge::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  return Put(buffer, 0);
}

bool CAuthenticateChallenge::Parse(ISipParser* parser) {
  CSipAuthParam::ParseSlots(parser, m_arrList);
  return true;
}

bool CAuthenticateChallenge::get_Param(int param, ISipAuthParam** value) {
  if (!EnsureOutArgValid(value)) return false;
  if (param < 0 || param >= CSipAuthParam::PARAM_SIZE || m_arrList[param].IsNull()) return false;
  *value = m_arrList[param].Get();
  (*value)->AddRef();
  return true;
}
