#include "VStringToken.h"

#include "BaseApi/VLog.h"

VStringToken::VStringToken() : _includeDelimiter(false), _position(0), _lastMatch(0) {}

VStringToken::VStringToken(const char* data, const char* delimiter, bool includeDelimiter)
    : _includeDelimiter(includeDelimiter), _position(0), _lastMatch(0) {
  if (!data || !delimiter) {
    V_LOG(ERR, "BaseApi", 1, 0xFFFFFFFFu, "<ASSERT> exp:%s", "(data != NULL) && (dim != NULL)");
    V_AssertLine("(data != __null) && (dim != __null)", __FILE__, __LINE__);
  }
  if (data) _data = data;
  if (delimiter) _delimiter = delimiter;
}

const char* VStringToken::GetData() { return _data.GetConstData(); }

void VStringToken::SetData(const char* data) {
  if (!data) {
    V_LOG(ERR, "BaseApi", 1, 0xFFFFFFFFu, "<ASSERT> exp:%s", "data != NULL");
    V_AssertLine("data != __null", __FILE__, __LINE__);
  } else {
    _data = data;
  }
  _position = 0;
  _lastMatch = 0;
}

const char* VStringToken::GetDelimiter() { return _delimiter.GetConstData(); }

// A null delimiter is refused by the string assignment and the old one kept.
void VStringToken::SetDelimiter(const char* delimiter) { _delimiter = delimiter; }

int VStringToken::GetCount() {
  if (_data.IsEmpty() || _delimiter.IsEmpty()) return 0;
  int count = 1;
  int from = 0;
  for (;;) {
    int at = _data.Find(_delimiter.GetConstData(), from);
    if (at < 0) break;
    ++count;
    from = at + _delimiter.GetLength();
  }
  return count;
}

bool VStringToken::HasMoreTokens() { return _lastMatch != -1; }

bool VStringToken::MoveNext() {
  if (_lastMatch == -1 || _data.IsEmpty() || _delimiter.IsEmpty()) return false;
  _lastMatch = _data.Find(_delimiter.GetConstData(), _position);
  if (_lastMatch < 0) {
    _token = _data.Mid(_position);
    return true;
  }
  int length = _lastMatch - _position;
  if (_includeDelimiter) length += _delimiter.GetLength();
  _token = _data.Mid(_position, length);
  _position = _lastMatch + _delimiter.GetLength();
  return true;
}

const char* VStringToken::GetToken() { return _token.GetConstData(); }

const char* VStringToken::NextToken() {
  MoveNext();
  return GetToken();
}
