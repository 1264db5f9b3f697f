#include "SecureText.h"

#include "QH_SecureRandom.h"

bool SecureHexText(int32_t length, VString* out) {
  if (!out || length < 1 || length > 128) return false;
  char text[129];
  if (QH_SecureHex(text, static_cast<uint32_t>(length)) != 0) return false;
  *out = text;
  return true;
}
