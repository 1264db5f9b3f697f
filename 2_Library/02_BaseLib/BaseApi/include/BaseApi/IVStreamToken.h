// Splits a byte buffer at a delimiter byte sequence and hands out pointer and length pairs into
// the buffer (its own copy, or the caller's when borrowed). Made by
// IBaseApi::CreateStreamToken; one thread at a time.
#ifndef BASEAPI_IVSTREAMTOKEN_H
#define BASEAPI_IVSTREAMTOKEN_H

#include "BaseApi/IRef.h"

class IVStreamToken : public IRef {
 public:
  virtual unsigned char* GetData(int* len) = 0;
  // borrow keeps the caller's buffer (which must outlive the use) instead of copying it.
  virtual void SetData(unsigned char* data, int len, bool borrow, bool includeDelimiter) = 0;
  virtual unsigned char* GetDelimiter(int* len) = 0;
  virtual void SetDelimiter(unsigned char* delimiter, int len) = 0;
  // Delimiter occurrences (overlapping ones too) plus one; 0 when there is none.
  virtual int GetCount() = 0;
  virtual bool HasMoreTokens() = 0;
  virtual bool MoveNext() = 0;
  virtual unsigned char* GetToken(int* len) = 0;
};

#endif
