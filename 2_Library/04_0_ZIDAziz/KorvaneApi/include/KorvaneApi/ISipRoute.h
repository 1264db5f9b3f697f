// One Route or Record-Route value: a name-address and header parameters. Made by
// IKorvaneFactory::CreateSipRoute (or the route lists' parsers); used on the thread that
// pumps the SIP stack.
#ifndef KORVANEAPI_ISIPROUTE_H
#define KORVANEAPI_ISIPROUTE_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipUri;

class ISipRoute : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  virtual int Encode(char* buffer) = 0;
  virtual bool get_Uri(ISipUri** uri) = 0;
  virtual bool put_Uri(ISipUri* uri) = 0;
};

#endif
