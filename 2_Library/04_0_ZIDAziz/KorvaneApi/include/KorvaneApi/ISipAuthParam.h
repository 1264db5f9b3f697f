// One parameter of a digest challenge or credential, named from the authentication parameter
// table (ignoring case) or kept as text. Made by IKorvaneFactory::CreateSipAuthParam (or the
// parser); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPAUTHPARAM_H
#define KORVANEAPI_ISIPAUTHPARAM_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;

class ISipAuthParam : public IRef {
 public:
  // Parameter numbers: positions in the authentication parameter table.
  enum Param : int {
    AUTH_UNKNOWN = -1,
    AUTH_ALGORITHM = 0,
    AUTH_AUTS = 1,
    AUTH_CNONCE = 2,
    AUTH_NC = 3,
    AUTH_NONCE = 4,
    AUTH_OPAQUE = 5,
    AUTH_QOP = 6,
    AUTH_REALM = 7,
    AUTH_RESPONSE = 8,
    AUTH_STALE = 9,
    AUTH_URI = 10,
    AUTH_USERNAME = 11,
  };

  virtual int Encode(char* buffer) = 0;
  virtual int c_enum() = 0;
  virtual bool IsEqual(ISipAuthParam* other) = 0;
  virtual bool IsEqual(int param) = 0;
  // Held without quotes.
  virtual VString GetValue() const = 0;
  virtual void put_Name(char const* name) = 0;
  virtual void put_Name(int param) = 0;
  virtual void put_Value(char const* value) = 0;
  // The digest's 32 lower-case hexadecimal digits.
  virtual void put_Value(IVMD5* digest) = 0;
};

#endif
