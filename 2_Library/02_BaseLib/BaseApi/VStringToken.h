// IVStringToken over VString: the pass keeps the start of the next token and the place of the
// delimiter that ended the current one (-1 after the final token).
#ifndef BASEAPI_VSTRINGTOKEN_H
#define BASEAPI_VSTRINGTOKEN_H

#include <stdint.h>

#include "BaseApi/IVStringToken.h"
#include "BaseApi/VString.h"

class VStringToken : public IVStringToken {
 public:
  VStringToken();
  VStringToken(const char* data, const char* delimiter, bool includeDelimiter);
  ~VStringToken() override = default;
  VStringToken(const VStringToken&) = delete;
  VStringToken& operator=(const VStringToken&) = delete;

  const char* GetData() override;
  void SetData(const char* data) override;
  const char* GetDelimiter() override;
  void SetDelimiter(const char* delimiter) override;
  int GetCount() override;
  bool HasMoreTokens() override;
  bool MoveNext() override;
  const char* GetToken() override;
  const char* NextToken() override;

 private:
  VString _data;
  VString _delimiter;
  VString _token;
  bool _includeDelimiter;
  int32_t _position;
  int32_t _lastMatch;
};

#endif
