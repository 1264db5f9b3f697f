// Base64 (RFC 4648 standard alphabet, "=" padding, no line breaks) between bytes and text.
// One shared object from IBaseApi::GetBase64, without state; any thread.
#ifndef BASEAPI_IVBASE64_H
#define BASEAPI_IVBASE64_H

#include "BaseApi/IRef.h"

class IVStream;
class VString;

class IVBase64 : public IRef {
 public:
  // Appends the text of length bytes to out; false (out untouched) for null data or a length
  // of 0 or less.
  virtual bool Encode(const unsigned char* data, int length, VString& out) = 0;
  // The same over the stream's whole content.
  virtual bool Encode(IVStream* source, VString& out) = 0;
  // Appends the decoded bytes to out. Bytes outside the alphabet are passed over; the text
  // must end in whole groups of four with padding only at its end. On malformed text the
  // stream is cleared (also what it held before) and the result is false.
  virtual bool Decode(const char* text, IVStream* out) = 0;
  // Decodes into buffer, whose capacity *length gives on entry: at most that many bytes are
  // copied and *length becomes the number decoded (compare to know whether all fitted).
  // False, nothing copied and *length unchanged, on malformed text.
  virtual bool Decode(const char* text, unsigned char* buffer, int* length) = 0;
};

#endif
