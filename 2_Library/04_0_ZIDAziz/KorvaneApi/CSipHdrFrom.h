// The From header of a message: the client side of the pair, its tag the client tag. Made by
// CreateInstance (the pair makes it); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPHDRFROM_H
#define KORVANEAPI_CSIPHDRFROM_H

#include "CSipBaseFromTo.h"

class IVMD5;
class CSipHdrTo;

class CSipHdrFrom : public CSipBaseFromTo {
 public:
  // Written out, not defaulted: a made object is not zero-filled first.
  CSipHdrFrom() {}
  // A new, empty header with one reference.
  static bool CreateInstance(CSipHdrFrom** from);

  // A To header sharing this header's name-address and tag (not the other parameters).
  bool CreateToObject(CSipHdrTo** to);
  // The URI, then the tag.
  bool MD5Update(IVMD5* md5);
};

#endif
