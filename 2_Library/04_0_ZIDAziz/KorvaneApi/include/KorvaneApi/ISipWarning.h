// One Warning value: code, agent (address or text) and text, the fixed text of the code when
// none is set. Made by IKorvaneFactory::CreateSipWarning (the Warning list holds several);
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPWARNING_H
#define KORVANEAPI_ISIPWARNING_H

#include "BaseApi/IRef.h"

class IVSockAddr;
class ISipParser;

class ISipWarning : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool put_Address(IVSockAddr* agent) = 0;
  virtual bool put_Warning(int code) = 0;
};

#endif
