// The value of a Refer-To header: one name-address. Made by IKorvaneFactory::
// CreateSipReferTo; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPREFERTO_H
#define KORVANEAPI_ISIPREFERTO_H

#include "BaseApi/IRef.h"

class ISipParser;
class ISipNameAddress;

class ISipReferTo : public IRef {
 public:
  virtual bool put_NameAddress(ISipNameAddress* address) = 0;
  virtual bool get_NameAddress(ISipNameAddress** address) = 0;
  // The name-address text alone; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool Parse(ISipParser* parser) = 0;
};

#endif
