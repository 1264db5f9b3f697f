#include "CSipCredential.h"
#include "KorvanePut.h"
#include "KorvaneStage.h"

#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/RefObjImpl.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneLog.h"

bool CSipCredential::CreateParam(int param, ISipAuthParam** out) {
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipAuthParam(out)) return false;
  (*out)->put_Name(param);
  return true;
}

VRefPtr<IVMD5> CSipCredential::NewMD5() {
  VRefPtr<IVMD5> md5;
  if (!IBaseApi::GetBaseFactory()->CreateMD5(&md5)) md5 = nullptr;
  return md5;
}

bool CSipCredential::Parse(ISipParser* parser) {
  CSipAuthParam::ParseSlots(parser, m_arrList);
  return true;
}

int CSipCredential::Encode(char* buffer) {
  if (korvane::Writable(buffer, 1)) buffer[0] = '\0';
  return CSipAuthParam::PutSlots(buffer, 0, m_arrList, true);
}

VString CSipCredential::GetValue(int param) const {
  if (param < 0 || param >= CSipAuthParam::PARAM_SIZE || m_arrList[param].IsNull()) {
    return VString();
  }
  return m_arrList[param]->GetValue();
}

bool CSipCredential::ReplaceParam(int param, char const* value) {
  VRefPtr<ISipAuthParam> made;
  if (!CreateParam(param, &made)) return false;
  made->put_Value(value);
  m_arrList[param] = made;
  return true;
}

void CSipCredential::UpdateA1() {
  m_pA1 = nullptr;
  VRefPtr<IVMD5> a1 = NewMD5();
  if (a1.IsNull()) return;
  VString secret = GetValue(ISipAuthParam::AUTH_USERNAME) + ":" +
                   GetValue(ISipAuthParam::AUTH_REALM) + ":" + m_password;
  // Servers spell the session variant "MD5-sess" as often as "md5-sess".
  VString algorithm = GetValue(ISipAuthParam::AUTH_ALGORITHM);
  if (algorithm.CompareIgnoreCase("md5-sess")) {
    VRefPtr<IVMD5> inner = NewMD5();
    if (inner.IsNull()) return;
    inner->Update(secret.GetConstData());
    a1->Update(inner.Get());
    a1->Update(':');
    a1->Update(GetValue(ISipAuthParam::AUTH_NONCE).GetConstData());
    a1->Update(':');
    a1->Update(GetValue(ISipAuthParam::AUTH_CNONCE).GetConstData());
  } else {
    a1->Update(secret.GetConstData());
  }
  m_pA1 = a1;
}

bool CSipCredential::put_Request(IKorvaneRequest* request) {
  if (!request) {
    K_LOG(ERR, "<Bad Param> (%s)", "request != NULL");
    return false;
  }
  VRefPtr<ISipUri> requestUri;
  if (!request->get_RequestURI(&requestUri) || requestUri.IsNull()) {
    K_LOG(ERR, "no Request-URI");
    return false;
  }
  char uri[URI_BUFFER_SIZE];
  if (!request->get_RequestURI(uri, sizeof uri)) {
    K_LOG(ERR, "Request-URI does not fit (%d bytes)", URI_BUFFER_SIZE);
    return false;
  }
  VRefPtr<IVMD5> a2 = NewMD5();
  if (a2.IsNull()) return false;
  if (!ReplaceParam(ISipAuthParam::AUTH_URI, uri)) return false;

  ISipMethod* method = request->get_SipMethod();
  if (method) method->MD5Update(a2.Get());
  a2->Update(':');
  a2->Update(static_cast<const char*>(uri));
  if (GetValue(ISipAuthParam::AUTH_QOP) == "auth-int") {
    a2->Update(':');
    VRefPtr<ISipContent> content;
    VRefPtr<IVMD5> body;
    if (request->get_Content(&content) && !content.IsNull() && content->get_Body(&body)) {
      a2->Update(body.Get());
    } else {
      a2->Update();
    }
  }
  m_pA2 = a2;

  VRefPtr<ISipFromTo> fromTo;
  VRefPtr<ISipUri> to;
  if (request->get_FromTo(&fromTo) && !fromTo.IsNull() && fromTo->get_To(&to) && !to.IsNull()) {
    VString user = to->get_User();
    if (!user.IsEmpty()) {
      ReplaceParam(ISipAuthParam::AUTH_USERNAME, user.GetConstData());
      UpdateA1();
    }
  }
  return true;
}

bool CSipCredential::CreateRESPONSE() {
  m_arrList[ISipAuthParam::AUTH_RESPONSE] = nullptr;
  if (m_pA1.IsNull() || m_pA2.IsNull()) return false;
  VRefPtr<IVMD5> response = NewMD5();
  VRefPtr<ISipAuthParam> param;
  if (response.IsNull() || !CreateParam(ISipAuthParam::AUTH_RESPONSE, &param)) return false;
  VString qop = GetValue(ISipAuthParam::AUTH_QOP);
  response->Update(m_pA1.Get());
  response->Update(':');
  response->Update(GetValue(ISipAuthParam::AUTH_NONCE).GetConstData());
  response->Update(':');
  if (!qop.IsEmpty()) {
    response->Update(GetValue(ISipAuthParam::AUTH_NC).GetConstData());
    response->Update(':');
    response->Update(GetValue(ISipAuthParam::AUTH_CNONCE).GetConstData());
    response->Update(':');
    response->Update(qop.GetConstData());
    response->Update(':');
  }
  response->Update(m_pA2.Get());
  param->put_Value(response.Get());
  m_arrList[ISipAuthParam::AUTH_RESPONSE] = param;
  return true;
}

VString CSipCredential::GetUsername() const { return GetValue(ISipAuthParam::AUTH_USERNAME); }

VString CSipCredential::GetRealm() const { return GetValue(ISipAuthParam::AUTH_REALM); }

bool CSipCredential::get_Response(ISipAuthParam** response) {
  if (!EnsureOutArgValid(response)) return false;
  if (m_arrList[ISipAuthParam::AUTH_RESPONSE].IsNull()) return false;
  *response = m_arrList[ISipAuthParam::AUTH_RESPONSE].Get();
  (*response)->AddRef();
  return true;
}

bool CSipCredential::put_Username(char const* username) {
  ReplaceParam(ISipAuthParam::AUTH_USERNAME, username);
  UpdateA1();
  return CreateRESPONSE();
}

bool CSipCredential::put_Password(char const* password) {
  m_password = password ? password : "";
  UpdateA1();
  return CreateRESPONSE();
}

bool CSipCredential::put_NC(char const* nc) {
  ReplaceParam(ISipAuthParam::AUTH_NC, nc);
  UpdateA1();
  return CreateRESPONSE();
}

void CSipCredential::put_Param(ISipAuthParam* param) {
  if (!param) return;
  int number = param->c_enum();
  if (number < 0 || number >= CSipAuthParam::PARAM_SIZE) return;
  K_ASSERT_EXP(m_arrList[number].IsNull(), "m_arrList[nParam] == NULL");
  m_arrList[number] = param;
}

void CSipCredential::put_Param(int param, char const* value) {
  VRefPtr<ISipAuthParam> made;
  if (!CreateParam(param, &made)) return;
  made->put_Value(value);
  put_Param(made.Get());
}

bool CSipCredential::UpdateNONCE(ISipAuthParam* nonce) {
  if (!nonce || !nonce->IsEqual(ISipAuthParam::AUTH_NONCE)) {
    K_ASSERT(false);
    return false;
  }
  m_arrList[ISipAuthParam::AUTH_NONCE] = nonce;
  UpdateA1();
  CreateRESPONSE();
  return true;
}
