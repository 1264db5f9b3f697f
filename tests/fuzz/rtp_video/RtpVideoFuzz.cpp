#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "CRtp3984.h"
#include "RuntimeChecksAreCrashes.h"
#include "CRtpH263Mp4Vp8.h"

namespace {

volatile uint8_t g_sink;

void Frame(int, void* data, int length, void*) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint8_t s = 0;
  for (int i = 0; i < length; ++i) s = static_cast<uint8_t>(s + p[i]);
  g_sink = s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TR_RTPInfo info = {};
  info.payloadType = 96;
  info.width = 176;
  info.height = 144;
  info.frameRate = 15;
  CRtp3984Dec h264;
  CRtp2190Dec h263a;
  CRtp4629Dec h263b;
  CRtp3016Dec mp4;
  CRtp7741Dec vp8;
  TRVideoDecoder* all[] = {&h264, &h263a, &h263b, &mp4, &vp8};
  for (TRVideoDecoder* d : all) {
    d->CreateDec(info);
    d->SetTRControlCB(Frame, nullptr);
  }
  size_t at = 0;
  while (at + 2 <= size) {
    const size_t n = static_cast<size_t>(data[at]) << 8 | data[at + 1];
    at += 2;
    if (n > size - at) break;
    std::vector<uint8_t> packet(data + at, data + at + n);
    at += n;
    for (TRVideoDecoder* d : all) {
      // RFC 2190 packets carry their own payload type 34; try both.
      if (d == &h263a && packet.size() > 1) packet[1] = static_cast<uint8_t>((packet[1] & 0x80) | 96);
      d->Decode(packet.empty() ? nullptr : packet.data(), static_cast<int>(packet.size()), nullptr, nullptr);
    }
  }
  return 0;
}
