// The Max-Forwards count of a request (70 until set). Made by IKorvaneFactory::
// CreateSipMaxForwards; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPMAXFORWARDS_H
#define KORVANEAPI_ISIPMAXFORWARDS_H

#include "BaseApi/IRef.h"

class ISipParser;

class ISipMaxForwards : public IRef {
 public:
  virtual bool Parse(ISipParser* parser) = 0;
  // The whole line "Max-Forwards: n\r\n"; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual bool put_Value(int value) = 0;
  virtual bool get_Value(int* value) = 0;
};

#endif
