// MD5 digest (RFC 1321) with the conveniences of SIP identifiers: text, single characters,
// other digests and case-folded text in, 32 lower-case hex characters or a 32-bit fold out.
// Made by IBaseApi::CreateMD5; one thread at a time.
#ifndef BASEAPI_IVMD5_H
#define BASEAPI_IVMD5_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class VString;

class IVMD5 : public IRef {
 public:
  // True when both hold the same running state (state words, byte count, pending block).
  virtual bool IsEqual(IVMD5* other) = 0;
  // Something was fed since construction or Clear.
  virtual bool IsUpdate() = 0;
  // Back to empty: new state, digest zeroed, not fed, not finished.
  virtual void Clear() = 0;
  // Feeds "d41d8cd98f00b204e9800998ecf8427e", the text form of the digest of nothing.
  virtual void Update() = 0;
  virtual void Update(const void* data, unsigned int length) = 0;
  virtual void Update(char c) = 0;
  // The text without its terminating NUL.
  virtual void Update(const char* text) = 0;
  // The other digest's 32-character text; nothing (but still counted as fed) when the other
  // was never fed.
  virtual void Update(IVMD5* other) = 0;
  // The text with A-Z fed as a-z; the caller's text is not changed.
  virtual void CaseUpdate(const char* text) = 0;
  // The digest as 32 lower-case hex characters; false, out untouched, when nothing was fed.
  // The first Encode finishes the digest and later ones return it again; a new digest begins
  // with Clear (data fed after Encode without Clear starts over from an empty state).
  virtual bool Encode(VString& out) = 0;
  // As above; out (when not null) gets byte k = XOR of digest bytes 4k..4k+3.
  virtual bool Encode(uint32_t* out) = 0;
};

#endif
