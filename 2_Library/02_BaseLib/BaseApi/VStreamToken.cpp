#include "VStreamToken.h"

#include <string.h>

#include "BaseApi/VNew.h"

namespace {

// A debug-heap copy of len bytes in a block rounded up to four; null when none can be had.
unsigned char* CopyRounded(const unsigned char* src, int32_t len) {
  uint32_t size = (static_cast<uint32_t>(len) + 3u) & ~3u;
  if (size < static_cast<uint32_t>(len)) return nullptr;  // would wrap
  auto* block = static_cast<unsigned char*>(V_AllocDbg(size, __FILE__, __LINE__));
  if (block) memcpy(block, src, static_cast<size_t>(len));
  return block;
}

void FreeBlock(unsigned char* block) {
  if (!block) return;
  QH_SetFileLine(__FILE__, __LINE__);
  V_Free(block);
}

}  // namespace

VStreamToken::VStreamToken()
    : _data(nullptr),
      _dataLen(0),
      _delimiter(nullptr),
      _delimiterLen(0),
      _token(nullptr),
      _tokenLen(0),
      _borrowed(false),
      _includeDelimiter(false),
      _position(0),
      _lastMatch(0) {}

VStreamToken::VStreamToken(unsigned char* data, int len, unsigned char* delimiter,
                           int delimiterLen, bool borrow, bool includeDelimiter)
    : VStreamToken() {
  SetData(data, len, borrow, false);
  SetDelimiter(delimiter, delimiterLen);
  _includeDelimiter = includeDelimiter;
}

VStreamToken::~VStreamToken() {
  ReleaseData();
  FreeBlock(_delimiter);
}

void VStreamToken::ReleaseData() {
  if (!_borrowed) FreeBlock(_data);
  _data = nullptr;
}

unsigned char* VStreamToken::GetData(int* len) {
  if (len) *len = _dataLen;
  return _data;
}

void VStreamToken::SetData(unsigned char* data, int len, bool borrow, bool includeDelimiter) {
  ReleaseData();
  _dataLen = len;
  if (borrow) {
    _data = data;
  } else if (data && len > 0) {
    _data = CopyRounded(data, len);
  }
  // Without a copy there is nothing to split.
  if (!_data) _dataLen = borrow ? len : 0;
  _token = nullptr;
  _tokenLen = 0;
  _borrowed = borrow;
  _includeDelimiter = includeDelimiter;
  _position = 0;
  _lastMatch = 0;
}

unsigned char* VStreamToken::GetDelimiter(int* len) {
  if (len) *len = _delimiterLen;
  return _delimiter;
}

void VStreamToken::SetDelimiter(unsigned char* delimiter, int len) {
  if (!delimiter || len <= 0) {
    // Nothing to copy: no delimiter, so no tokens.
    FreeBlock(_delimiter);
    _delimiter = nullptr;
    _delimiterLen = 0;
    return;
  }
  if (!_delimiter || len != _delimiterLen) {
    FreeBlock(_delimiter);
    _delimiter = CopyRounded(delimiter, len);
    _delimiterLen = _delimiter ? len : 0;
    return;
  }
  memcpy(_delimiter, delimiter, static_cast<size_t>(len));
}

bool VStreamToken::MatchesAt(int32_t at) const {
  return memcmp(_data + at, _delimiter, static_cast<size_t>(_delimiterLen)) == 0;
}

int VStreamToken::GetCount() {
  if (!_data || _dataLen <= 0 || !_delimiter || _delimiterLen <= 0) return 0;
  int count = 0;
  for (int32_t j = 0; j <= _dataLen - _delimiterLen; ++j) {
    if (MatchesAt(j)) ++count;
  }
  return count > 0 ? count + 1 : 0;
}

bool VStreamToken::HasMoreTokens() { return _lastMatch != -1; }

bool VStreamToken::MoveNext() {
  if (!_data || _dataLen <= 0 || !_delimiter || _delimiterLen <= 0 || _lastMatch == -1) {
    return false;
  }
  _lastMatch = -1;
  for (int32_t a = _position; a <= _dataLen - _delimiterLen; ++a) {
    if (MatchesAt(a)) {
      _lastMatch = a;
      break;
    }
  }
  if (_lastMatch < 0) {
    _token = _position < _dataLen ? _data + _position : nullptr;
    _tokenLen = _position < _dataLen ? _dataLen - _position : 0;
    _position = _dataLen;
    return true;
  }
  _token = _data + _position;
  _tokenLen = _lastMatch - _position;
  _position = _lastMatch + _delimiterLen;
  return true;
}

unsigned char* VStreamToken::GetToken(int* len) {
  if (len) {
    *len = _tokenLen;
    if (_includeDelimiter && _lastMatch != -1 && _token) *len += _delimiterLen;
  }
  return _token;
}
