// Feeds arbitrary bytes, copied into a heap buffer of exactly their size and cut at the first
// zero byte as a text, to the resource-lists decoder, then writes what it read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IResourceLists.h"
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
    IResourceLists* made = nullptr;
    if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateResourceLists(&made)) abort();
    VRefPtr<IResourceLists> list(made, true);
    list->Decode(text.GetConstData());
    VString out;
    list->Encode(out);
  }
  qxplatform::LogCaptureClear();
  free(copy);
  return 0;
}
