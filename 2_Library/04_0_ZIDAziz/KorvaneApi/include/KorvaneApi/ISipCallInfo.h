// The value of a Call-Info header, kept as the text received. Made by IKorvaneFactory::
// CreateSipCallInfo; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPCALLINFO_H
#define KORVANEAPI_ISIPCALLINFO_H

#include "BaseApi/IRef.h"

class ISipParser;

class ISipCallInfo : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
};

#endif
