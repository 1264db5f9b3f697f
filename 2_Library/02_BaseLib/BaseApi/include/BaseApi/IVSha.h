// SHA-1, SHA-256, SHA-384 and SHA-512 (FIPS 180) in one object whose type is fixed when the
// base factory makes it (IBaseApi::CreateSha, types 1, 256, 384, 512). One thread at a time;
// objects share nothing.
#ifndef BASEAPI_IVSHA_H
#define BASEAPI_IVSHA_H

#include "BaseApi/IRef.h"

class IVSha : public IRef {
 public:
  // 1, 256, 384 or 512.
  virtual int GetShaLength() = 0;
  // Starts a new hash of the object's type.
  virtual void Init() = 0;
  // Feeds length bytes; null data or a negative length is ignored.
  virtual void Update(const unsigned char* data, int length) = 0;
  // Writes the 20, 32, 48 or 64 digest bytes and wipes the state (the next hash starts with
  // Init); -2 and nothing done when out is null, otherwise 0.
  virtual int Final(unsigned char* out) = 0;
};

#endif
