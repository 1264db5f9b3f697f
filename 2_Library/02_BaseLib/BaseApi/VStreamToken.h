// IVStreamToken over a byte buffer: its own copies of data and delimiter are debug-heap blocks
// of the length rounded up to four bytes; borrowed data is neither copied nor freed.
#ifndef BASEAPI_VSTREAMTOKEN_H
#define BASEAPI_VSTREAMTOKEN_H

#include <stdint.h>

#include "BaseApi/IVStreamToken.h"

class VStreamToken : public IVStreamToken {
 public:
  VStreamToken();
  VStreamToken(unsigned char* data, int len, unsigned char* delimiter, int delimiterLen,
               bool borrow, bool includeDelimiter);
  ~VStreamToken() override;
  VStreamToken(const VStreamToken&) = delete;
  VStreamToken& operator=(const VStreamToken&) = delete;

  unsigned char* GetData(int* len) override;
  void SetData(unsigned char* data, int len, bool borrow, bool includeDelimiter) override;
  unsigned char* GetDelimiter(int* len) override;
  void SetDelimiter(unsigned char* delimiter, int len) override;
  int GetCount() override;
  bool HasMoreTokens() override;
  bool MoveNext() override;
  unsigned char* GetToken(int* len) override;

 private:
  bool MatchesAt(int32_t at) const;
  void ReleaseData();

  unsigned char* _data;
  int32_t _dataLen;
  unsigned char* _delimiter;
  int32_t _delimiterLen;
  unsigned char* _token;
  int32_t _tokenLen;
  bool _borrowed;
  bool _includeDelimiter;
  int32_t _position;
  int32_t _lastMatch;
};

#endif
