// Splits a text at a delimiter string (a whole sequence, not a set); empty tokens are kept.
// Made by IBaseApi::CreateStringToken; one thread at a time.
#ifndef BASEAPI_IVSTRINGTOKEN_H
#define BASEAPI_IVSTRINGTOKEN_H

#include "BaseApi/IRef.h"

class IVStringToken : public IRef {
 public:
  virtual const char* GetData() = 0;
  // Replaces the text and starts a new pass.
  virtual void SetData(const char* data) = 0;
  virtual const char* GetDelimiter() = 0;
  virtual void SetDelimiter(const char* delimiter) = 0;
  // Non-overlapping delimiters plus one; 0 for an empty text or delimiter.
  virtual int GetCount() = 0;
  virtual bool HasMoreTokens() = 0;
  virtual bool MoveNext() = 0;
  virtual const char* GetToken() = 0;
  // MoveNext, then GetToken (the final token again once the pass has ended).
  virtual const char* NextToken() = 0;
};

#endif
