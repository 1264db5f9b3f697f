// The scheme of an authentication header ("Basic", "Digest", ignoring case). Made by
// IKorvaneFactory::CreateSipAuthScheme (or the parser); used on the thread that pumps the
// SIP stack.
#ifndef KORVANEAPI_ISIPAUTHSCHEME_H
#define KORVANEAPI_ISIPAUTHSCHEME_H

#include "BaseApi/IRef.h"

class ISipAuthScheme : public IRef {
 public:
  enum Scheme : int { SCHEME_UNKNOWN = -1, BASIC = 0, DIGEST = 1 };

  virtual char const* c_str() = 0;
  virtual int c_enum() = 0;
  virtual void put_Name(char const* name) = 0;
  virtual void put_Name(int scheme) = 0;
};

#endif
