// Room behind a text for what is about to be appended, grown by doubling. A string's own
// appends make room for exactly the new length, so a text built from many small appends would
// be copied once per append; with this it is copied a logarithmic number of times. Header
// only; the string's own thread.
#ifndef QX_BASEAPI_VTEXTROOM_H
#define QX_BASEAPI_VTEXTROOM_H

#include <limits.h>
#include <string.h>

#include "BaseApi/VString.h"

inline void VMakeRoom(VString& out, int more) {
  const int length = out.GetLength();
  if (more <= 0 || out.GetAllocLength() - length >= more) return;
  int want = length > INT_MAX - more ? INT_MAX - 1 : length + more;
  if (length <= INT_MAX / 2 && want < 2 * length) want = 2 * length;
  if (want < 64) want = 64;
  out.GetBuffer(want);  // keeps the text; if it fails, the append tries on its own
}

inline void VAppendText(VString& out, const char* text, int length) {
  if (!text || length <= 0) return;
  VMakeRoom(out, length);
  out.Append(text, static_cast<unsigned>(length));
}
inline void VAppendText(VString& out, const VString& text) {
  VAppendText(out, text.GetConstData(), text.GetLength());
}
inline void VAppendText(VString& out, const char* text) {
  VAppendText(out, text, static_cast<int>(strlen(text)));
}

#endif
