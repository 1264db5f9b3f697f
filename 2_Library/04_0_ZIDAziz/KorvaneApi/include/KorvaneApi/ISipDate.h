// The value of a Date header, held as seconds since 1970 UTC. Made by IKorvaneFactory::
// CreateSipDate; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPDATE_H
#define KORVANEAPI_ISIPDATE_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class ISipParser;

class ISipDate : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  // "Sat, 13 Nov 2010 23:29:00 GMT"; the characters written.
  virtual int Encode(char* buffer) = 0;
  // Seconds from the date to now; false for a date in the future.
  virtual bool get_Expires(uint32_t* seconds) = 0;
};

#endif
