#include "VURIParser.h"

#include <string.h>

#include "BaseApi/VLog.h"

namespace {

constexpr uint32_t kUriMask = 0x80000000u;

#define URI_LOG(call, ...) V_LOG(call, "BaseApi", 1, kUriMask, __VA_ARGS__)

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Copied as they stand: letters, digits and ! $ & ' ( ) * , - . / : ; = @ _ ~.
bool KeptAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && strchr("!$&'()*,-./:;=@_~", c) != nullptr;
}

// Four bits of one escape digit; letters of either case map to 10..15.
unsigned char Nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned char>(c & 0x0F);
  return static_cast<unsigned char>((c - 87) & 0x0F);
}

}  // namespace

bool VURIParser::Encode(const char* src, int length, VString& dest) {
  V_CHECK_PARAM(src != NULL, "BaseApi", kUriMask, src, false);
  // A negative count would be read as a huge one.
  V_CHECK_PARAM(length >= 0, "BaseApi", kUriMask, length, false);
  const unsigned char* in = reinterpret_cast<const unsigned char*>(src);
  int outLength = 0;
  for (int i = 0; i < length; ++i) outLength += KeptAsIs(in[i]) ? 1 : 3;
  dest.Empty();
  if (outLength == 0) return true;
  char* out = dest.GetBuffer(outLength);
  if (!out) {
    URI_LOG(ERR, "dest.GetBuffer() fail, out of memory");
    return false;
  }
  int n = 0;
  for (int i = 0; i < length; ++i) {
    unsigned char c = in[i];
    if (KeptAsIs(c)) {
      out[n++] = static_cast<char>(c);
    } else {
      out[n++] = '%';
      out[n++] = kHexDigits[c >> 4];
      out[n++] = kHexDigits[c & 0x0F];
    }
  }
  dest.ReleaseBuffer(n);
  return true;
}

bool VURIParser::Decode(const char* src, VString& dest) {
  V_CHECK_PARAM(src != NULL, "BaseApi", kUriMask, src, false);
  int length = static_cast<int>(strlen(src));
  VString utf;
  if (length == 0) {
    dest = utf;
    return true;
  }
  char* out = utf.GetBuffer(length);
  if (!out) {
    URI_LOG(ERR, "utf.GetBuffer() fail, out of memory");
    return false;
  }
  int n = 0;
  for (int i = 0; i < length; ++i) {
    // A "%" without two characters behind it is copied as it stands.
    if (src[i] == '%' && src[i + 1] != 0 && src[i + 2] != 0) {
      out[n++] = static_cast<char>((Nibble(src[i + 1]) << 4) | Nibble(src[i + 2]));
      i += 2;
    } else {
      out[n++] = src[i];
    }
  }
  utf.ReleaseBuffer(n);
  dest = utf;
  return true;
}
