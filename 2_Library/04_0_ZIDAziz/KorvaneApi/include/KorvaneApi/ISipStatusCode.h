// The status of a response: code, reason phrase as received or set, optional sub-reason; and
// the library's table of standard reason phrases. Made by IKorvaneFactory::
// CreateSipStatusCode (or the parser); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPSTATUSCODE_H
#define KORVANEAPI_ISIPSTATUSCODE_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipStatusCode : public IRef {
 public:
  // The standard reason phrase of a code, "Unknown code" for a code outside the table.
  static VString GetReasonString(uint16_t code);

  // Writes code, space and reason (the set reason, else the table's text and ", sub-reason"),
  // NUL-terminated; the characters written.
  virtual int Encode(char* buffer) = 0;
  virtual int c_enum() = 0;
  virtual void put_Code(int code) = 0;
  virtual void put_Reason(char const* reason) = 0;
  virtual void put_SubReason(char const* subReason) = 0;
};

#endif
