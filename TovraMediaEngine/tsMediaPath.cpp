#include "tsMediaPath.h"

#include <srtp2/srtp.h>
#include <string.h>

#include "ZTBuffer.h"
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

const void* tsPathUnprotect(srtp_ctx_t_* ctx, ZTBuffer* work, const void* packet, int* length) {
  qx_u8* copy = *length > 0 ? work->alloc(static_cast<qx_u32>(*length), false) : nullptr;
  if (!copy) {
    ZT_LOGW("Fail to decrypt an RTP packet");
    return nullptr;
  }
  memcpy(copy, packet, static_cast<size_t>(*length));
  if (srtp_unprotect(ctx, copy, length) != srtp_err_status_ok) {
    ZT_LOGW("Fail to decrypt an RTP packet");
    return nullptr;
  }
  return copy;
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
