#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "QXJitterBuffer.h"
#include "RuntimeChecksAreCrashes.h"

namespace {

// Reads the script; past its end every value is 0.
struct Script {
  const uint8_t* p;
  size_t n;
  size_t at;
  uint32_t take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | (at < n ? p[at++] : 0u);
    return v;
  }
  bool more() const { return at < n; }
};

volatile int16_t g_sink;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script s = {data, size, 0};
  static const uint32_t kRates[] = {8000, 16000, 32000, 48000};
  static const uint32_t kPtimes[] = {10, 20, 30, 60};
  const uint8_t setup = static_cast<uint8_t>(s.take(1));
  const uint32_t rate = kRates[setup & 3];
  const uint32_t spf = rate * kPtimes[(setup >> 2) & 3] / 1000;
  const uint32_t channels = 1 + ((setup >> 4) & 1);
  const uint32_t records = 1 + s.take(1) % 120;
  QXJitterBuffer jb;
  if (!jb.init(rate, spf, channels, records)) return 0;
  const uint32_t frame = spf * channels;
  for (int ops = 0; s.more() && ops < 4096; ++ops) {
    switch (s.take(1) % 6) {
      case 0:
      case 1: {
        // A packet at any timestamp, of any length up to a little past what the records hold,
        // in a buffer of exactly its size.
        const uint32_t ts = s.take(4);
        const uint32_t wide = s.take(1);
        const uint32_t range = (wide & 0x80) ? frame * records + frame + 2 : 4 * frame + 2;
        const uint32_t count = s.take(3) % range;
        std::vector<int16_t> in(count);
        for (uint32_t i = 0; i < count; ++i) in[i] = static_cast<int16_t>(ts + i * 31);
        jb.put(ts, count ? in.data() : nullptr, count);
        break;
      }
      case 2:
      case 3: {
        // A read with any room, into exactly that room.
        const uint32_t room = s.take(2) % (2 * frame + 2);
        std::vector<int16_t> out(room);
        qx_u32 length = room;
        jb.get(room ? out.data() : nullptr, length);
        if (length > room) __builtin_trap();
        for (uint32_t i = 0; i < length; ++i) g_sink = out[i];
        break;
      }
      case 4: {
        const int id = static_cast<int>(s.take(1) % 12) - 1;
        const long value = static_cast<long>(static_cast<int32_t>(s.take(4)));
        if (s.take(1) & 1) {
          jb.setParam(id, &value);
        } else {
          long got = 0;
          jb.getParam(id, &got);
        }
        break;
      }
      default:
        jb.reset();
        break;
    }
  }
  return 0;
}
