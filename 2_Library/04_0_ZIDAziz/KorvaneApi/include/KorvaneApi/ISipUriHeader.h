// One URI header ("name=value" after the "?" of a URI), held unescaped. Made by
// IKorvaneFactory::CreateSipUriHeader (or the URI readers); used on the thread that pumps the
// SIP stack.
#ifndef KORVANEAPI_ISIPURIHEADER_H
#define KORVANEAPI_ISIPURIHEADER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipUriHeader : public IRef {
 public:
  // Escaped "name=value"; with a null buffer, the length it would write.
  virtual int Encode(char* buffer) = 0;
  virtual void put_Name(const char* name) = 0;
  virtual void put_Value(const char* value) = 0;
  virtual VString get_Name() = 0;
  virtual VString get_Value() = 0;
};

#endif
