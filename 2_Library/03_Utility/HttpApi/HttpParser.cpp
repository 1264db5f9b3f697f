#include "HttpApi/HttpParser.h"

#include <stdlib.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VTextRoom.h"
#include "HttpLog.h"

namespace {

inline unsigned char At(const VString& text, unsigned int i) {
  return static_cast<unsigned char>(text.GetConstData()[i]);
}
inline unsigned int Length(const VString& text) { return static_cast<unsigned int>(text.GetLength()); }
inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsHex(unsigned char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
inline int HexValue(unsigned char c) {
  return IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}
inline bool IsControl(unsigned char c) { return c < 32 || c == 127; }
inline bool IsSeparator(unsigned char c) { return c != 0 && strchr("()<>@,;:\\\"/[]?={} \t", c); }
inline bool IsTokenByte(unsigned char c) { return !IsControl(c) && !IsSeparator(c); }
inline bool IsHostByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c) || c == '.' || c == '-';
}

// Longest run of bytes from the cursor that satisfy pred, into out; false when empty.
template <class Pred>
bool TakeRun(VString& text, unsigned int* index, VString& out, Pred pred) {
  unsigned int i = *index;
  while (i < Length(text) && pred(At(text, i))) ++i;
  if (i == *index) return false;
  out = VString(text.GetConstData() + *index, static_cast<int>(i - *index));
  *index = i;
  return true;
}

}  // namespace

bool HttpParser::Expect(VString& text, unsigned int* index, const char* literal) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  HTTP_CHECK_RET(literal != nullptr, "expect != NULL", literal, false);
  size_t n = strlen(literal);
  if (*index > Length(text) || Length(text) - *index < n) return false;
  if (memcmp(text.GetConstData() + *index, literal, n) != 0) return false;
  *index += static_cast<unsigned int>(n);
  return true;
}

bool HttpParser::ParseStatusCode(VString& text, unsigned int* index, unsigned short* code) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  HTTP_CHECK_RET(code != nullptr, "statusCode != NULL", code, false);
  if (*index > Length(text) || Length(text) - *index < 3) {
    HTTP_LOG(ERR, "HttpParse Error : missing StatusCode");
    return false;
  }
  unsigned int value = 0;
  for (unsigned int i = 0; i < 3; ++i) {
    unsigned char c = At(text, *index + i);
    if (!IsDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  *code = static_cast<unsigned short>(value);
  *index += 3;
  return true;
}

bool HttpParser::ParsePhrase(VString& text, unsigned int* index, VString& phrase) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  return TakeRun(text, index, phrase, [](unsigned char c) { return c != '\r' && c != '\n'; });
}

bool HttpParser::ParseToken(VString& text, unsigned int* index, VString& token) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  return TakeRun(text, index, token, IsTokenByte);
}

bool HttpParser::ParseLws(VString& text, unsigned int* index) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int start = *index;
  Expect(text, index, "\r\n");
  unsigned int i = *index;
  while (i < Length(text) && (At(text, i) == ' ' || At(text, i) == '\t')) ++i;
  if (i == *index) {
    *index = start;
    return false;
  }
  *index = i;
  return true;
}

bool HttpParser::ParseText(VString& text, unsigned int* index, VString& out) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int start = *index;
  unsigned int i = start;
  while (i < Length(text)) {
    if (!IsControl(At(text, i))) {
      ++i;
      continue;
    }
    if (!ParseLws(text, &i)) break;
  }
  if (i == start) return false;
  out = VString(text.GetConstData() + start, static_cast<int>(i - start));
  *index = i;
  return true;
}

bool HttpParser::ParseNumber(VString& text, unsigned int* index, unsigned long* value) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  VString digits;
  if (!TakeRun(text, index, digits, IsDigit)) return false;
  // Digits only: the value saturates instead of wrapping.
  unsigned long v = 0;
  for (int i = 0; i < digits.GetLength(); ++i) {
    const unsigned long digit = static_cast<unsigned long>(digits[i] - '0');
    // Checked before the step: a 32-bit unsigned long would wrap in v * 10 first.
    if (v > (2147483647UL - digit) / 10) {
      v = 2147483647UL;
      break;
    }
    v = v * 10 + digit;
  }
  if (value) *value = v;
  return true;
}

bool HttpParser::ParseHostPort(VString& text, unsigned int* index, IVSockAddr* address) {
  HTTP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  HTTP_CHECK_RET(address != nullptr, "addr != NULL", address, false);
  unsigned int start = *index;
  VString host;
  if (!TakeRun(text, index, host, IsHostByte)) return false;
  address->SetAddress(host);
  address->SetPort(80);
  if (Expect(text, index, ":")) {
    unsigned long port = 0;
    if (!ParseNumber(text, index, &port)) {
      *index = start;
      return false;
    }
    address->SetPort(static_cast<unsigned short>(port & 0xFFFF));
  }
  return true;
}

VRefPtr<IVStream> HttpParser::RemoveHex(IVStream* source, bool* lastChunk) {
  if (!source) {
    V_LOG_BAD_PARAM_RET("HttpApi", 1, 8u, "source", 0);
    return VRefPtr<IVStream>();
  }
  HTTP_LOG(VERBOSE, "%s. source-length=%d", "RemoveHex", static_cast<int>(source->GetDataSize()));
  IVStream* raw = nullptr;
  if (!IBaseApi::GetBaseFactory()->CreateStream(&raw) || !raw) return VRefPtr<IVStream>(source);
  VRefPtr<IVStream> out(raw, true);
  HttpChunkFilter filter;
  if (filter.Filter(source->GetBasePtr(), source->GetDataSize(), out.Get()) != 0) {
    return VRefPtr<IVStream>();
  }
  if (lastChunk && filter.IsLastChunkSeen()) *lastChunk = true;
  return out;
}

int DecodeHex(const char* bytes, int* count) {
  if (!bytes || !count) return 0;
  uint32_t value = 0;
  int n = 0;
  while (n < *count && IsHex(static_cast<unsigned char>(bytes[n]))) {
    value = (value << 4) | static_cast<uint32_t>(HexValue(static_cast<unsigned char>(bytes[n])));
    ++n;
  }
  *count = n;
  return static_cast<int>(value);
}

// ---- chunked transfer coding ----

namespace {
// A size or trailer line longer than this is not one a server writes.
constexpr int kMaxLine = 4096;
}  // namespace

int HttpChunkFilter::Fail(const char* why) {
  HTTP_LOG(ERR, "HttpChunkFilter Error : %s", why);
  m_state = kFailed;
  return -1;
}

int HttpChunkFilter::Filter(const unsigned char* data, uint32_t length, IVStream* out) {
  if (m_state == kFailed) return -1;
  uint32_t i = 0;
  while (i < length && m_state != kDone) {
    if (m_state == kData) {
      uint32_t n = length - i < m_remain ? length - i : m_remain;
      if (out && n > 0 && out->Write(data + i, static_cast<int>(n)) != static_cast<int>(n)) {
        return Fail("no room for the chunk data");
      }
      i += n;
      m_remain -= n;
      if (m_remain == 0) m_state = kDataEnd;
      continue;
    }
    unsigned char c = data[i++];
    if (m_state == kDataEnd) {
      // The line end that closes a chunk's data (CRLF; a bare LF is tolerated).
      if (c == '\r' && !m_sawCr) {
        m_sawCr = true;
        continue;
      }
      if (c != '\n') return Fail("chunk data not followed by its line end");
      m_sawCr = false;
      m_state = kSize;
      continue;
    }
    // kSize or kTrailer: collect a line.
    if (c == '\r') {
      m_sawCr = true;
      continue;
    }
    if (c != '\n') {
      if (m_sawCr) return Fail("CR inside a chunk line");
      if (c == 0) return Fail("NUL inside a chunk line");
      if (m_line.GetLength() >= kMaxLine) return Fail("chunk line too long");
      m_line += static_cast<char>(c);
      continue;
    }
    m_sawCr = false;
    if (m_state == kTrailer) {
      if (m_line.IsEmpty()) m_state = kDone;
      m_line.Empty();
      continue;
    }
    // A size line: hex digits, then optional white space and extensions after ";".
    const char* p = m_line.GetConstData();
    int len = m_line.GetLength();
    int at = 0;
    uint32_t size = 0;
    while (at < len && IsHex(static_cast<unsigned char>(p[at]))) {
      if (size > 0x07FFFFFFu) return Fail("chunk size overflows");
      size = (size << 4) | static_cast<uint32_t>(HexValue(static_cast<unsigned char>(p[at])));
      ++at;
    }
    if (at == 0) return Fail("chunk size is not hexadecimal");
    while (at < len && (p[at] == ' ' || p[at] == '\t')) ++at;
    if (at < len && p[at] != ';') return Fail("chunk size is not hexadecimal");
    m_line.Empty();
    if (size == 0) {
      m_lastChunk = true;
      m_state = kTrailer;
    } else {
      m_remain = size;
      m_state = kData;
    }
  }
  return 0;
}

void HttpHeadBuffer::Append(const char* data, uint32_t length) {
  if (!data || length == 0) return;
  uint32_t had = static_cast<uint32_t>(m_text.GetLength());
  uint64_t total = static_cast<uint64_t>(had) + length;
  if (total >= static_cast<uint64_t>(INT32_MAX) / 2) return;  // far beyond any head
  // Doubling room: appends of a few bytes each do not copy the whole text every time.
  VAppendText(m_text, data, static_cast<int>(length));
  if (m_end >= 0 || m_stopped) return;
  const char* text = m_text.GetConstData();
  uint32_t n = static_cast<uint32_t>(m_text.GetLength());
  for (uint32_t i = m_searched; i < n; ++i) {
    if (text[i] == '\0') {
      m_stopped = true;
      return;
    }
    if (text[i] == '\r' && n - i >= 4 && memcmp(text + i, "\r\n\r\n", 4) == 0) {
      m_end = static_cast<int>(i);
      return;
    }
  }
  // An end may begin in the last three bytes and finish in the next read.
  m_searched = n >= 3 ? n - 3 : 0;
}

void HttpHeadBuffer::Assign(const VString& text) {
  Empty();
  Append(text.GetConstData(), static_cast<uint32_t>(text.GetLength()));
}

void HttpHeadBuffer::Empty() {
  m_text.Empty();
  m_searched = 0;
  m_end = -1;
  m_stopped = false;
}
