// The value of an Allow header that the library's user builds: a set of method numbers that
// writes itself as one header line. Made by IKorvaneFactory::CreateSipAllow; used on the
// thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPALLOW_H
#define KORVANEAPI_ISIPALLOW_H

#include "BaseApi/IRef.h"

class ISipParser;

class ISipAllow : public IRef {
 public:
  // Reads nothing: a received Allow header is kept as an extension header.
  virtual bool Parse(ISipParser* parser) = 0;
  // The whole line "Allow: INVITE, ACK\r\n", NUL-terminated; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool IsAllowed(int method) = 0;
  // Appends the method number (0..15); duplicates are kept.
  virtual bool put_Method(int method) = 0;
};

#endif
