// The parameters of a Digest credential and the computation of its "response" (MD5 or
// md5-sess, qop auth or auth-int). Made by IKorvaneFactory::CreateSipCredential or from a
// challenge; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCREDENTIAL_H
#define KORVANEAPI_ISIPCREDENTIAL_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipParser;
class ISipAuthParam;
class IKorvaneRequest;

class ISipCredential : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  // A new nonce from the server; recomputes the response.
  virtual bool UpdateNONCE(ISipAuthParam* nonce) = 0;
  // True when the response was computed (both digests present).
  virtual bool CreateRESPONSE() = 0;
  virtual VString GetUsername() const = 0;
  virtual VString GetRealm() const = 0;
  virtual bool get_Response(ISipAuthParam** response) = 0;
  // These three recompute the response and return CreateRESPONSE's result.
  virtual bool put_Username(char const* username) = 0;
  virtual bool put_Password(char const* password) = 0;
  virtual bool put_NC(char const* nc) = 0;
  virtual void put_Param(ISipAuthParam* param) = 0;
  virtual void put_Param(int param, char const* value) = 0;
  // Takes the request's Request-URI, method, body and To user; computes no response.
  virtual bool put_Request(IKorvaneRequest* request) = 0;
};

#endif
