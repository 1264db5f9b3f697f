#include "VParser.h"

#include <string.h>

#include "BaseApi/VLog.h"

namespace {

#define PARSER_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0x80000000u, __VA_ARGS__)

constexpr unsigned int kNoLimit = 0xFFFFFFFFu;

const char kUppercase[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char kLowercase[] = "abcdefghijklmnopqrstuvwxyz";
const char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
const char kDigit[] = "0123456789";
const char kAlphaNum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const char kReserved[] = ";/?:@&=+$,";
const char kUnreserved[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!~*'()";
const char kMark[] = "-_.!~*'()";
const char kLHex[] = "abcdef";
const char kUHex[] = "ABCDEF";
const char kHexDig[] = "abcdefABCDEF0123456789";
const char kToken[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "-.!%*_+`'~";
const char kWord[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"
    "-.!%*_+`'~"
    "()<>:\\\"/[]?{}";

unsigned int Length(const VString& text) { return static_cast<unsigned int>(text.GetLength()); }

unsigned char At(const VString& text, unsigned int i) {
  return static_cast<unsigned char>(text.GetConstData()[i]);
}

// Membership by the class's bytes, so a class may hold a zero byte.
bool InClass(const VString& charClass, unsigned char c) {
  return memchr(charClass.GetConstData(), c, static_cast<size_t>(charClass.GetLength())) !=
         nullptr;
}

bool IsSpaceOrTab(unsigned char c) { return c == ' ' || c == '\t'; }

// The stop characters around the items of ParsePair.
bool IsPairSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

unsigned char Lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Copies count bytes of text from from (zero bytes kept) into out.
void AssignRange(VString& out, const VString& text, unsigned int from, unsigned int count) {
  if (count == 0) {
    out.Empty();
    return;
  }
  out.AssignCopy(static_cast<int>(count), text.GetConstData() + from);
}

VString RangeClass(unsigned char first, unsigned char last) {
  VString s;
  for (unsigned c = first; c <= last; ++c) s += static_cast<char>(c);
  return s;
}

// Index of the first CR LF at or after from, or -1.
int FindCrLf(const VString& text, unsigned int from) {
  unsigned int len = Length(text);
  for (unsigned int i = from; i + 1 < len; ++i) {
    if (At(text, i) == '\r' && At(text, i + 1) == '\n') return static_cast<int>(i);
  }
  return -1;
}

// Index of the first occurrence of the bytes of sep at or after from, or -1.
int FindBytes(const VString& text, unsigned int from, const char* sep, unsigned int sepLen) {
  unsigned int len = Length(text);
  if (sepLen == 0 || sepLen > len) return -1;
  for (unsigned int i = from; i <= len - sepLen; ++i) {
    if (memcmp(text.GetConstData() + i, sep, sepLen) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

VParser::VParser()
    : _textUtf8Char(RangeClass(0x21, 0x7E)),
      _utf8Cont(RangeClass(0x80, 0xBF)),
      _quotedPair(RangeClass(0x00, 0x09)),
      _quotedText("!") {
  _quotedPair.Append("\x0B\x0C", 2);
  _quotedPair += RangeClass(0x0E, 0x7F);
  _quotedText += RangeClass(0x23, 0x5B);
  _quotedText += RangeClass(0x5D, 0x7E);
}

const char* VParser::Uppercase() { return kUppercase; }
const char* VParser::Lowercase() { return kLowercase; }
const char* VParser::Alpha() { return kAlpha; }
const char* VParser::Digit() { return kDigit; }
const char* VParser::AlphaNum() { return kAlphaNum; }
const char* VParser::Reserved() { return kReserved; }
const char* VParser::Unreserved() { return kUnreserved; }
const char* VParser::Mark() { return kMark; }
const char* VParser::LHex() { return kLHex; }
const char* VParser::UHex() { return kUHex; }
const char* VParser::HexDig() { return kHexDig; }
const char* VParser::Token() { return kToken; }
const char* VParser::Word() { return kWord; }
const char* VParser::TextUtf8Char() { return _textUtf8Char.GetConstData(); }
const char* VParser::Utf8Cont() { return _utf8Cont.GetConstData(); }

bool VParser::Lws(VString& text, unsigned int& pos) {
  unsigned int len = Length(text);
  unsigned int p = pos;
  while (p < len && IsSpaceOrTab(At(text, p))) ++p;
  if (!(p + 1 < len && At(text, p) == '\r' && At(text, p + 1) == '\n')) {
    if (p == pos) return false;
    pos = p;
    return true;
  }
  p += 2;
  // A line end not followed by white space ends the header: never consume it.
  if (p >= len || !IsSpaceOrTab(At(text, p))) return false;
  while (p < len && IsSpaceOrTab(At(text, p))) ++p;
  pos = p;
  return true;
}

bool VParser::Sws(VString& text, unsigned int& pos, char separator, bool leading, bool trailing) {
  unsigned int entry = pos;
  if (leading) Lws(text, pos);
  if (!Expect(text, pos, separator, true)) {
    pos = entry;
    return false;
  }
  if (trailing) Lws(text, pos);
  return true;
}

bool VParser::HColon(VString& text, unsigned int& pos) {
  unsigned int entry = pos;
  unsigned int len = Length(text);
  while (pos < len && IsSpaceOrTab(At(text, pos))) ++pos;
  if (!Sws(text, pos, ':', false, true)) {
    pos = entry;
    return false;
  }
  return true;
}

bool VParser::Escaped(VString& text, unsigned int& pos) {
  unsigned int entry = pos;
  if (!Expect(text, pos, '%', true)) return false;
  VString digits;
  if (!Parse(text, pos, digits, VString(kHexDig), false, false, false, 2, 2)) {
    pos = entry;
    return false;
  }
  return true;
}

bool VParser::Utf8NonAscii(VString& text, unsigned int& pos) {
  unsigned int len = Length(text);
  if (pos >= len) return false;
  unsigned char lead = At(text, pos);
  unsigned int follow;
  if (lead >= 0xC0 && lead <= 0xDF) {
    follow = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    follow = 3;
  } else if (lead >= 0xF8 && lead <= 0xFB) {
    follow = 4;
  } else if (lead >= 0xFC && lead <= 0xFD) {
    follow = 5;
  } else {
    return false;
  }
  unsigned int p = pos + 1;
  VString cont;
  if (!Parse(text, p, cont, _utf8Cont, false, false, false, follow, follow) ||
      p - pos != follow + 1) {
    return false;
  }
  pos = p;
  return true;
}

bool VParser::ExpectBytes(VString& text, unsigned int& pos, const char* expected,
                          unsigned int length, bool ignoreCase) {
  unsigned int len = Length(text);
  unsigned int available = pos < len ? len - pos : 0;
  if (available < length) return false;  // fewer characters than expected: never equal
  for (unsigned int i = 0; i < length; ++i) {
    unsigned char a = At(text, pos + i);
    unsigned char b = static_cast<unsigned char>(expected[i]);
    if (ignoreCase ? Lower(a) != Lower(b) : a != b) return false;
  }
  pos += length;
  return true;
}

bool VParser::Expect(VString& text, unsigned int& pos, char expected, bool ignoreCase) {
  return ExpectBytes(text, pos, &expected, 1, ignoreCase);
}

bool VParser::Expect(VString& text, unsigned int& pos, const char* expected, bool ignoreCase) {
  if (!expected) return false;
  return ExpectBytes(text, pos, expected, static_cast<unsigned int>(strlen(expected)),
                     ignoreCase);
}

bool VParser::Parse(VString& text, unsigned int& pos, VString& out, const VString& charClass,
                    bool lws, bool escaped, bool utf8NonAscii, unsigned int min,
                    unsigned int max) {
  unsigned int len = Length(text);
  if (pos >= len) return false;
  // Written so that pos + max cannot wrap.
  unsigned int limit = (max == kNoLimit || max >= len - pos) ? len : pos + max;
  unsigned int cursor = pos;
  while (cursor < limit) {
    if (InClass(charClass, At(text, cursor))) {
      ++cursor;
      continue;
    }
    if (escaped && Escaped(text, cursor)) continue;
    if (utf8NonAscii && Utf8NonAscii(text, cursor)) continue;
    if (lws && Lws(text, cursor)) continue;
    break;
  }
  unsigned int consumed = cursor - pos;
  if (consumed == 0 || consumed < min) return false;
  // A sub-scanner may have run past the limit: keep exactly max characters.
  if (max != kNoLimit && consumed > max) cursor = pos + max;
  AssignRange(out, text, pos, cursor - pos);
  pos = cursor;
  return true;
}

bool VParser::QuotedPair(VString& text, unsigned int& pos) {
  unsigned int len = Length(text);
  if (pos >= len || At(text, pos) != '\\') return false;
  // The zero byte behind the text is in the class: check the length first.
  if (pos + 1 >= len || !InClass(_quotedPair, At(text, pos + 1))) return false;
  pos += 2;
  return true;
}

bool VParser::ParseQuotedString(VString& text, unsigned int& pos, VString& out) {
  unsigned int entry = pos;
  Lws(text, pos);
  if (!Expect(text, pos, '"', true)) {
    pos = entry;
    return false;
  }
  unsigned int start = pos;
  unsigned int len = Length(text);
  VString run;
  while (pos < len) {
    if (Parse(text, pos, run, _quotedText, true, false, true, 1, kNoLimit)) continue;
    if (QuotedPair(text, pos)) continue;
    break;
  }
  unsigned int end = pos;
  if (!Expect(text, pos, '"', true)) {
    pos = entry;
    return false;
  }
  AssignRange(out, text, start, end - start);
  return true;
}

bool VParser::ParsePair(VString text, unsigned int& pos, VString& name, VString& value) {
  unsigned int len = Length(text);
  if (pos >= len) return false;
  unsigned int start = pos;
  while (start < len) {
    unsigned char c = At(text, start);
    if (!IsPairSpace(c) && c != ',' && c != ';') break;
    ++start;
  }
  if (start >= len) return false;
  unsigned int eq = start;
  while (eq < len && At(text, eq) != '=') ++eq;
  if (eq >= len) return false;
  AssignRange(name, text, start, eq - start);
  unsigned int v = eq + 1;
  if (v < len && At(text, v) == '"') {
    unsigned int close = v + 1;
    while (close < len && At(text, close) != '"') ++close;
    if (close >= len) {
      PARSER_LOG(ERR, "can't find quoted pair");
      return false;
    }
    AssignRange(value, text, v + 1, close - v - 1);
    pos = close + 1;
    return true;
  }
  unsigned int stop = v;
  while (stop < len) {
    unsigned char c = At(text, stop);
    if (IsPairSpace(c) || c == ',' || c == ';' || c == '=') break;
    ++stop;
  }
  AssignRange(value, text, v, stop - v);
  pos = stop;
  return true;
}

bool VParser::Split(VString text, unsigned int& pos, const char* separator, VString& name,
                    VString& value) {
  if (!separator) {
    V_LOG_BAD_PARAM_RET("BaseApi", 1, 0x80000000u, "seperator", false);
    return false;
  }
  unsigned int sepLen = static_cast<unsigned int>(strlen(separator));
  if (sepLen == 0) {
    PARSER_LOG(ERR, "serator length is 0");
    return false;
  }
  Lws(text, pos);
  unsigned int start = pos;
  unsigned int len = Length(text);
  int crlf = FindCrLf(text, start + 1);
  unsigned int lineEnd = crlf < 0 ? len : static_cast<unsigned int>(crlf);
  int sep = FindBytes(text, start, separator, sepLen);
  if (sep < 0) return false;
  unsigned int sepAt = static_cast<unsigned int>(sep);
  if (crlf >= 0 && sepAt >= lineEnd) {
    PARSER_LOG(WARN, "seperator string after CRLF");
    return false;
  }
  AssignRange(name, text, start, sepAt - start);
  unsigned int valueStart = sepAt + sepLen;
  VString raw;
  AssignRange(raw, text, valueStart, lineEnd > valueStart ? lineEnd - valueStart : 0);
  unsigned int at = 0;
  VString quoted;
  const VString& chosen = ParseQuotedString(raw, at, quoted) ? quoted : raw;
  AssignRange(value, chosen, 0, Length(chosen));
  pos = crlf < 0 ? lineEnd : lineEnd + 2;
  return true;
}
