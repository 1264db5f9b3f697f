// Writing the held (unescaped) text of URI parameters and URI headers: each byte outside the
// set its grammar leaves bare goes out as "%" and two hexadecimal digits. Read-only tables; any
// thread.
#ifndef KORVANEAPI_URIESCAPE_H
#define KORVANEAPI_URIESCAPE_H

#include "KorvanePut.h"
#include "SipChars.h"

namespace korvane {

// A name or value is held unescaped, so a "%" it holds is a "%" of its own and is written
// escaped (RFC 3261 section 19.1.4): written as it stands, it would be read as the start of
// an escape.
constexpr ByteSet WithoutPercent(ByteSet set) {
  set.in[static_cast<unsigned char>('%')] = false;
  return set;
}

// The bytes written as they stand: parameter text, tokens (transport, user and method
// values), and URI header names and values (hnv-unreserved / unreserved, RFC 3261 25.1).
inline constexpr ByteSet kHeldParamPlain = WithoutPercent(ByteSet(SC_PARAM));
inline constexpr ByteSet kHeldTokenPlain = WithoutPercent(ByteSet(SC_TOKEN));
inline constexpr ByteSet kHeldHeaderPlain = WithoutPercent(ByteSet(SC_HEADER));

// text at the cursor, each byte outside plain escaped: no copy is made, as most texts that
// need this are short.
inline void PutEscaped(Cursor& out, const char* text, int length, const ByteSet& plain) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (plain.in[c]) {
      out.Char(static_cast<char>(c));
    } else {
      out.Char('%');
      out.Char(kHex[c >> 4]);
      out.Char(kHex[c & 0x0F]);
    }
  }
}

}  // namespace korvane

#endif  // KORVANEAPI_URIESCAPE_H
