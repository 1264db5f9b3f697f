// The value of a From or To "tag" parameter. Set once with the finished text (new local tags
// are made by the SIP stack). Made by IKorvaneFactory::CreateSipTag or by the parameter
// parser; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPTAG_H
#define KORVANEAPI_ISIPTAG_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVMD5;

class ISipTag : public IRef {
 public:
  // Writes ";tag=" and the text, NUL-terminated; the characters written.
  virtual int Encode(char* buffer) = 0;
  // Same text, letter case significant; false for null.
  virtual bool IsEqual(ISipTag* other) = 0;
  virtual bool IsEmpty() = 0;
  // Feeds the text (no terminator) into the digest.
  virtual void MD5Update(IVMD5* md5) = 0;
  virtual void put_Tag(VString tag) = 0;
  virtual VString GetTag() const = 0;
};

#endif
