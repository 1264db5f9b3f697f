#include "VUnicode.h"

#include "QH_Text.h"

namespace {

constexpr char kCodePage[] = "windows-949";

}  // namespace

int VUnicode::LocalToUnicode(const char* local, unsigned int length, uint16_t* out,
                             unsigned int capacity) {
  return QH_ExtLocalToUnicode(local, static_cast<int32_t>(length), out,
                              static_cast<int32_t>(capacity), kCodePage);
}

int VUnicode::GetUnicodeSize(const char* local, unsigned int length) {
  return QH_ExtGetUnicodeSize(local, static_cast<int32_t>(length), kCodePage);
}

int VUnicode::UnicodeToLocal(const uint16_t* text, unsigned int units, char* out,
                             unsigned int capacity) {
  return QH_ExtUnicodeToLocal(text, static_cast<int32_t>(units), out,
                              static_cast<int32_t>(capacity), kCodePage);
}

int VUnicode::GetLocalSize(const uint16_t* text, unsigned int units) {
  return QH_ExtGetLocalSize(text, static_cast<int32_t>(units), kCodePage);
}
