// Feeds arbitrary bytes, copied into a heap buffer of exactly their size, to the
// conference-info reader; the halves go in as two documents of one conference, so that the
// merge runs on what the first left. Every listed participant must be returned, none past the end.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IParticipantInfo.h"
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
    VRefPtr<IConferenceInfo> info;
    if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateConferenceInfo(&info) || !info)
      abort();
    size_t half = size / 2;
    VString first(copy, static_cast<int>(half));
    VString second(copy + half, static_cast<int>(size - half));
    info->Decode(first.GetConstData());
    info->Decode(second.GetConstData());
    info->ToPrint();
    for (int i = 0; i < info->UserSize(); ++i) {
      if (info->GetUser(i) == nullptr) abort();
    }
    for (int i = 0; i < info->GetRecvUserSize(); ++i) {
      if (info->GetRecvUser(i) == nullptr) abort();
    }
    if (info->GetUser(info->UserSize()) != nullptr) abort();
  }
  qxplatform::LogCaptureClear();
  free(copy);
  return 0;
}
