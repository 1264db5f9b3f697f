#include <stddef.h>
#include <stdint.h>

#include "tsRTCPSession.h"
#include "RuntimeChecksAreCrashes.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TsRtcpInfo info;
  TsRtcpRead(data, static_cast<qx_u32>(size), &info);
  static tsRTCPVideo session;
  tsRTCPSession::RTCPRecv(data, static_cast<unsigned>(size), &session);
  return 0;
}
