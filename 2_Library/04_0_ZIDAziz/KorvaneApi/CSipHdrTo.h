// The To header of a message: the server side of the pair, its tag the server tag. Made by
// CreateInstance (the pair makes it); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPHDRTO_H
#define KORVANEAPI_CSIPHDRTO_H

#include "CSipBaseFromTo.h"

class IVMD5;
class CSipHdrFrom;

class CSipHdrTo : public CSipBaseFromTo {
 public:
  // Written out, not defaulted: a made object is not zero-filled first.
  CSipHdrTo() {}
  // A new, empty header with one reference.
  static bool CreateInstance(CSipHdrTo** to);

  // A From header sharing this header's name-address and tag (not the other parameters).
  virtual bool CreateFromObject(CSipHdrFrom** from);
  // The URI only: the To tag never enters, so a request and its answers hash alike.
  virtual bool MD5Update(IVMD5* md5);
};

#endif
