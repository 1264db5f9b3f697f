// A Digest credential: one slot per authentication parameter, the password (never written
// out) and the A1 and A2 digests from which the "response" parameter is computed. Made by
// IKorvaneFactory::CreateSipCredential or from a challenge; the SIP stack's thread.
#ifndef KORVANEAPI_CSIPCREDENTIAL_H
#define KORVANEAPI_CSIPCREDENTIAL_H

#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "CSipAuthParam.h"
#include "KorvaneApi/ISipCredential.h"

class CSipCredential : public ISipCredential {
 public:
  // The room of the Request-URI taken by put_Request, its NUL included.
  static constexpr int URI_BUFFER_SIZE = 1024;

  // A new parameter named by number.
  static bool CreateParam(int param, ISipAuthParam** out);

  CSipCredential() = default;
  ~CSipCredential() override = default;

  bool Parse(ISipParser* parser) override;
  int Encode(char* buffer) override;
  bool UpdateNONCE(ISipAuthParam* nonce) override;
  bool CreateRESPONSE() override;
  VString GetUsername() const override;
  VString GetRealm() const override;
  bool get_Response(ISipAuthParam** response) override;
  bool put_Username(char const* username) override;
  bool put_Password(char const* password) override;
  bool put_NC(char const* nc) override;
  void put_Param(ISipAuthParam* param) override;
  void put_Param(int param, char const* value) override;
  bool put_Request(IKorvaneRequest* request) override;

  // The value of a slot; empty when the slot is empty.
  VString GetValue(int param) const;
  // A1 from username, realm and password (and nonce and cnonce for md5-sess).
  void UpdateA1();

 private:
  // A new parameter with the value in place of the slot's (no check of an occupied slot).
  bool ReplaceParam(int param, char const* value);
  // A new MD5 object, or null.
  static VRefPtr<IVMD5> NewMD5();

  VRefPtr<IVMD5> m_pA1;
  VRefPtr<IVMD5> m_pA2;
  VString m_password;
  VRefPtr<ISipAuthParam> m_arrList[CSipAuthParam::PARAM_SIZE];
};

#endif
