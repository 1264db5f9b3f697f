// Authentication context: reads a WWW-Authenticate or Proxy-Authenticate challenge, answers it
// (RFC 2617 digest; AKA by Milenage or an external IAkaModule) and writes the Authorization
// value. Made by IAuthFactory::CreateAuthInfo or the manager's default; one thread, no locks.
#ifndef AUTHAPI_IAUTHINFO_H
#define AUTHAPI_IAUTHINFO_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IAkaModule;

enum AlgorithmType : int32_t {
  AUTH_ALGO_NONE = 0,
  AUTH_ALGO_MD5 = 2,
  AUTH_ALGO_MD5_SESS = 3,
  AUTH_ALGO_AKAV1_MD5 = 4,
  AUTH_ALGO_AKAV1_MD5_SESS = 5,
  AUTH_ALGO_AKAV2_MD5 = 6,
  AUTH_ALGO_AKAV2_MD5_SESS = 7,
  AUTH_ALGO_SIMPLE_MD5 = 8,
};

// A parsed challenge; algorithm as the server wrote it, qop as chosen, authParams every other
// parameter as name=value joined by commas.
struct V_Authenticate {
  VString scheme;
  VString realm;
  VString domain;
  VString nonce;
  VString opaque;
  VString stale;
  VString algorithm;
  VString qop;
  VString authParams;
};

// The computed credential that EncodeAuthorization writes.
struct V_Authorization {
  VString scheme;
  VString username;
  VString realm;
  VString nonce;
  VString uri;
  VString response;
  VString algorithm;
  VString cnonce;
  VString opaque;
  VString qop;
  VString nc;
  VString authParams;
};

class IAuthInfo : public IRef {
 public:
  // Reads a challenge into the context; fields it does not carry keep their values (Clear
  // first for a fresh one). False, nothing changed, for a value without scheme, an algorithm
  // this context cannot answer, or a qop offering neither "auth" nor "auth-int".
  virtual bool DecodeAuthentication(const char* header, const char* value) = 0;
  // Takes "nextnonce" of an Authentication-Info value; always true.
  virtual bool DecodeAuthenticationInfo(VString info) = 0;
  // Copies the nine fields; the algorithm number and the header kind stay.
  virtual bool SetAuthentication(V_Authenticate* authenticate) = 0;
  virtual V_Authenticate* GetAuthentication() = 0;
  virtual AlgorithmType GetAlgorithm() = 0;
  // The number only; the texts stay.
  virtual void SetAlgorithm(AlgorithmType algorithm) = 0;
  // Computes the credential. Null username, password (then its text length) and cnonce come
  // from the manager; content is the body for qop auth-int. directDigest: password is already
  // the digest password (an AKA RES from outside), whatever the algorithm.
  virtual bool MakeAuthorization(const char* uri, const char* method, const char* username,
                                 const char* password, int passwordLength, const char* cnonce,
                                 unsigned char* content, unsigned int contentLength,
                                 bool directDigest) = 0;
  // URI and method of the next request under the same challenge.
  virtual bool SetUpdateInfo(const char* uri, const char* method) = 0;
  // MakeAuthorization again with the kept URI, method, user name, password and cnonce.
  virtual bool UpdateAuthorization(unsigned char* content, unsigned int contentLength,
                                   bool directDigest) = 0;
  virtual V_Authorization* GetAuthorization() = 0;
  // "Authorization" or "Proxy-Authorization" and its value; counts the nonce up. Always true.
  virtual bool EncodeAuthorization(VString& name, VString& value) = 0;
  virtual void SetNonceCount(int count) = 0;
  virtual int GetNonceCount() = 0;
  // Forgets the challenge and the credential; the nonce count goes back to 1.
  virtual void Clear() = 0;
  // Borrowed; null computes AKA challenges inside.
  virtual void SetAkaModule(IAkaModule* module) = 0;
  virtual IAkaModule* GetAkaModule() = 0;
  // Exactly 32 hex digits (either case); false, nothing changed, for any other text. Null
  // forgets the provisioned value; OPc is then derived from the deployment's OP, the
  // configuration entry "@AkaOp" of section "REGISTER".
  virtual bool SetOpc(const char* hex) = 0;
  // The text as given while one is provisioned, else null.
  virtual const char* GetOpc() = 0;
  // K, read like OPc; without one, K is the first 16 bytes of the password (at least 16).
  virtual bool SetKey(const char* hex) = 0;
  virtual const char* GetKey() = 0;
  // Kept for the callers; the AKA path is chosen by the presence of a module.
  virtual void SetUseExternalAkaAuth(bool external) = 0;
  // 0 clear-text password, 1 the password is H(A1) as 32 hex digits.
  virtual void SetPasswordType(int type) = 0;
};

#endif
