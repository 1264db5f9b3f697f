// Percent coding of URI text: Encode escapes every byte outside the unreserved and reserved
// characters a path or query may carry; Decode turns "%xx" back into bytes. The stateless
// singleton of IBaseApi::GetURIParser; any thread.
#ifndef BASEAPI_IVURIPARSER_H
#define BASEAPI_IVURIPARSER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVURIParser : public IRef {
 public:
  // dest becomes the coded form of the length bytes of src; false (nothing coded) for a null
  // source or a negative length.
  virtual bool Encode(const char* src, int length, VString& dest) = 0;
  // dest becomes the decoded text of src; "+" stays as it is.
  virtual bool Decode(const char* src, VString& dest) = 0;
};

#endif
