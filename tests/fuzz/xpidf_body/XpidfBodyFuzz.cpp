// Feeds arbitrary bytes, copied into a heap buffer of exactly their size, to the presence body
// reader; every buddy must lie inside the input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "PsEnginemVoIP/PsParser.h"
#include "android/log_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    qxplatform::LogSetEcho(false);
    return true;
  }();
  (void)ready;
  char* copy = static_cast<char*>(malloc(size ? size : 1));
  if (!copy) abort();
  if (size) memcpy(copy, data, size);
  {
    VString text(copy, static_cast<int>(size));
    Vector<Buddy> buddies;
    PsParser::GetPsParser()->ParseXpidf(text, buddies);
    for (uint32_t i = 0; i < buddies.Size(); ++i) {
      if (static_cast<size_t>(buddies[i].uri.GetLength()) > size) abort();
    }
  }
  qxplatform::LogCaptureClear();
  free(copy);
  return 0;
}
