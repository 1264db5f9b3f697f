#include <string.h>

#include "SdpLog.h"
#include "SdpObjects.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char SdpParser::At(const VString& text, unsigned int index) {
  return index < static_cast<unsigned int>(text.GetLength()) ? text[index] : '\0';
}

bool SdpParser::IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool SdpParser::IsDigit(char c) { return c >= '0' && c <= '9'; }

bool SdpParser::IsTokenChar(char c) {
  return c != '\0' && (IsLetter(c) || IsDigit(c) || c == '"' ||
                       strchr("'-./:?#$&*;=@[]^_`{|}+~", c) != nullptr);
}

// The token characters of an attribute name (any visible character but the separators).
bool SdpParser::IsAttrNameChar(char c) {
  return c != '\0' && (IsLetter(c) || IsDigit(c) || strchr("!#$%&'*+-.^_`{|}~", c) != nullptr);
}

void SdpParser::SkipSPHT(VString& text, unsigned int* index) {
  if (index == nullptr) {
    SDP_LOG_ALL(ERR, "<Bad Param> (%s)", "index != NULL");
    return;
  }
  while (IsBlank(At(text, *index))) ++*index;
}

bool SdpParser::Expect(VString& text, unsigned int* index, const char* expect) {
  SDP_CHECK_RET(index != nullptr && expect != nullptr, "index != NULL", index, false);
  unsigned int n = static_cast<unsigned int>(strlen(expect));
  unsigned int length = static_cast<unsigned int>(text.GetLength());
  if (*index > length || length - *index < n) return false;
  if (memcmp(text.GetConstData() + *index, expect, n) != 0) return false;
  *index += n;
  return true;
}

bool SdpParser::ParseField(VString& text, unsigned int* index, char* field) {
  SDP_CHECK_RET(index != nullptr && field != nullptr, "index != NULL", index, false);
  char c = At(text, *index);
  if (!IsLetter(c) || At(text, *index + 1) != '=') return false;
  *field = c;
  *index += 2;
  return true;
}

bool SdpParser::ParseNumber(VString& text, unsigned int* index, unsigned long* number) {
  SDP_CHECK_RET(index != nullptr && number != nullptr, "index != NULL", index, false);
  uint32_t value = 0;
  unsigned int start = *index;
  for (char c = At(text, *index); IsDigit(c); c = At(text, ++*index)) {
    uint32_t digit = static_cast<uint32_t>(c - '0');
    value = value > (2147483647u - digit) / 10 ? 2147483647u : value * 10 + digit;
  }
  *number = value;
  return *index != start;
}

bool SdpParser::ParseRun(VString& text, unsigned int* index, bool (*first)(char),
                         bool (*rest)(char), VString& value) {
  unsigned int start = *index;
  if (!first(At(text, start))) return false;
  unsigned int end = start + 1;
  while (rest(At(text, end))) ++end;
  value = VString(text.GetConstData() + start, static_cast<int>(end - start));
  *index = end;
  return true;
}

namespace {

bool IsHostChar(char c) {
  return SdpParser::IsLetter(c) || SdpParser::IsDigit(c) || c == '.' || c == '-';
}
bool IsHostFirst(char c) { return SdpParser::IsLetter(c) || SdpParser::IsDigit(c); }
bool IsIp6Char(char c) {
  return SdpParser::IsLetter(c) || SdpParser::IsDigit(c) || c == ':' || c == '.';
}
bool IsIp6First(char c) { return SdpParser::IsLetter(c) || SdpParser::IsDigit(c) || c == ':'; }

}  // namespace

bool SdpParser::ParseAddress(VString& text, unsigned int* index, IVSockAddr* address) {
  SDP_CHECK_RET(index != nullptr && address != nullptr, "address != NULL", address, false);
  int colons = 0;
  for (unsigned int i = *index; colons < 2; ++i) {
    char c = At(text, i);
    if (!(IsLetter(c) || IsDigit(c) || c == ':' || c == '.')) break;
    if (c == ':') ++colons;
  }
  VString token;
  if (colons >= 2) {
    if (!ParseRun(text, index, IsIp6First, IsIp6Char, token)) {
      SDP_LOG(ERR, "invalid pointer or char for the IPv6");
      return false;
    }
    int at = token.Find(":::");
    if (at >= 0) token.Delete(at, 1);
  } else if (!ParseRun(text, index, IsHostFirst, IsHostChar, token)) {
    SDP_LOG(ERR, "invalid pointer or char for the IPv4 (or domain name)");
    return false;
  }
  // An address the object cannot hold (an IPv6 text on an IP4 line) is refused, not dropped.
  if (!address->SetAddress(token)) {
    *index -= static_cast<unsigned int>(token.GetLength());
    SDP_LOG(ERR, "invalid address %s", token.GetConstData());
    return false;
  }
  return true;
}

bool SdpParser::ParseByteString(VString& text, unsigned int* index, VString& value) {
  SDP_CHECK_RET(index != nullptr, "index != NULL", index, false);
  unsigned int end = *index;
  for (char c = At(text, end); c != '\0' && c != '\r' && c != '\n'; c = At(text, ++end)) {
  }
  value = VString(text.GetConstData() + *index, static_cast<int>(end - *index));
  *index = end;
  return !value.IsEmpty();
}

// The end of the text ends the last line too: a body whose final CRLF was lost still reads
// (RFC 8866 section 5 asks readers to be tolerant).
bool SdpParser::ParseLineEnd(VString& text, unsigned int* index) {
  if (index != nullptr && *index == static_cast<unsigned int>(text.GetLength())) return true;
  return Expect(text, index, "\r\n") || Expect(text, index, "\n");
}

bool SdpParser::AtTextEnd(VString& text, unsigned int index) {
  for (char c = At(text, index); c != '\0'; c = At(text, ++index)) {
    if (c != '\r' && c != '\n') return false;
  }
  return true;
}
