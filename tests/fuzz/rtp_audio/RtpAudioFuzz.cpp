#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

#include "CRtp1889.h"
#include "RuntimeChecksAreCrashes.h"
#include "CRtp4867.h"
#include "TRRtp.h"

namespace {
// Every byte handed back is read, so a pointer past the packet shows up.
uint8_t Sum(const uint8_t* p, int n) {
  uint8_t s = 0;
  for (int i = 0; i < n; ++i) s = static_cast<uint8_t>(s + p[i]);
  return s;
}
volatile uint8_t g_sink;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int length = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
  TRRtpHeaderInfo h;
  TRRtpReadHeader(data, length, &h, "fuzz");

  TR_RTPInfo info = {};
  info.payloadType = 97;
  info.eventPayloadType = 101;
  info.sampleRate = 8000;
  uint8_t* out = nullptr;
  int outLength = 0;
  CRtp1889Dec generic;
  generic.CreateDec(info);
  generic.Decode(data, length, &out, &outLength);

  for (int form : {TR_AMR_OCTET_ALIGNED, TR_AMR_BANDWIDTH_EFFICIENT}) {
    for (int rate : {8000, 16000}) {
      info.sampleRate = rate;
      CRtp4867Dec amr(form);
      amr.CreateDec(info);
      int frames = 0;
      if (amr.Decode(data, length, &out, &outLength, &frames) > 0) {
        g_sink = Sum(out, outLength);
        uint8_t* f = nullptr;
        int n = 0;
        while (amr.DecodeFrame(&f, &n) > 0) {
          g_sink = Sum(f, n);
        }
      }
    }
  }
  return 0;
}
