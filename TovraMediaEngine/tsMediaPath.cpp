#include "tsMediaPath.h"

#include "ZTLogger.h"
#include "ZTMutex.h"

int tsPathCheckParts(const void* rtp, const void* codec, const void* transport, const void* rtcp) {
  const char* missing = !rtp         ? "trControl is NULL"
                        : !codec     ? "tcControl is NULL"
                        : !transport ? "_ttControl is NULL"
                        : !rtcp      ? "pRTCP is NULL"
                                     : nullptr;
  if (missing) {
    ZT_LOGE("%s", missing);
    return -1;
  }
  return 0;
}

const char* tsPathMissingPart(const void* rtp, const void* codec, const void* transport, const void* rtcp) {
  return !rtp         ? "trControl is NULL"
         : !codec     ? "tcControl is NULL"
         : !transport ? "ttControl is NULL"
         : !rtcp      ? "RTCP is NULL"
                      : nullptr;
}

int tsPathMakeMutex(ZTMutex** mutex) {
  if (*mutex) return 0;
  *mutex = new ZTMutex();
  if (!(*mutex)->init(true)) {
    ZT_LOGE("m_Mutex alloc fail");
    delete *mutex;
    *mutex = nullptr;
    return -1;
  }
  return 0;
}
