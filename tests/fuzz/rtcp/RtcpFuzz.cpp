// Arbitrary bytes as one received RTCP compound (first byte of a version 2 header), or else as a
// script of RTP packets a session counts: the per-source statistics a peer drives (sources that
// switch, jump, wrap, reorder; hostile timestamps) and our sender counts, each statistic checked
// to stay in the range it has on the wire.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "tsRTCPSession.h"
#include "RuntimeChecksAreCrashes.h"

namespace {

void Sink(const void*, unsigned, void*) {}

// A script record, 12 bytes: packets (16 bits), sequence step (16), a jump added to the
// sequence before the first of them (16), timestamp step (32), ms between packets (8), and
// flags: the source (bits 0-1, one of four SSRCs), ours (bit 2: sent, not received), a report
// poll after the record (bit 3).
const size_t kRecord = 12;
// Bounds the work of one input: enough for 2^15 wraps of a sequence stepping by half its range.
const uint32_t kMaxPackets = 80000;

uint32_t Be(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

void CheckInRange(const tsRTCPSession& s) {
  const int lost = s.GetRTCPStatistics(1);
  const int fraction = s.GetRTCPStatistics(2);
  const int seq = s.GetRTCPStatistics(3);
  const int jitter = s.GetRTCPStatistics(4);
  if (lost < -0x800000 || lost > 0x7FFFFF || fraction < 0 || fraction > 256 || seq < 0 || seq > 0xFFFF ||
      jitter < 0) {
    abort();
  }
}

void RunScript(const uint8_t* data, size_t size) {
  tsRTCPAudio audio;
  tsRTCPVideo video;
  tsRTCPSession& s = data[0] & 1 ? static_cast<tsRTCPSession&>(video) : audio;
  if (s.Open(&Sink, nullptr) != 0) return;
  uint16_t seq[4] = {0, 1000, 20000, 40000};
  uint32_t ts[4] = {0, 0x10000, 0x7FFFFFF0u, 0xFFFFFFF0u};
  uint32_t now = 1000;
  uint32_t total = 0;
  uint8_t packet[12 + 160] = {0x80, 96};
  for (size_t at = 1; at + kRecord <= size && total < kMaxPackets; at += kRecord) {
    const uint8_t* r = data + at;
    const uint32_t count = Be(r, 2);
    const uint16_t seqStep = static_cast<uint16_t>(Be(r + 2, 2));
    const uint32_t tsStep = Be(r + 6, 4);
    const uint8_t flags = r[11];
    const unsigned src = flags & 3u;
    const uint32_t ssrc = 0x51510000u + src;
    seq[src] = static_cast<uint16_t>(seq[src] + Be(r + 4, 2));
    for (uint32_t i = 0; i < count && total < kMaxPackets; ++i, ++total) {
      packet[2] = static_cast<uint8_t>(seq[src] >> 8);
      packet[3] = static_cast<uint8_t>(seq[src]);
      for (int k = 0; k < 4; ++k) {
        packet[4 + k] = static_cast<uint8_t>(ts[src] >> (24 - 8 * k));
        packet[8 + k] = static_cast<uint8_t>(ssrc >> (24 - 8 * k));
      }
      if (flags & 4) {
        s.SetLocalRTP(packet, sizeof packet);
      } else {
        s.SetRemoteRTP(packet, sizeof packet, now);
      }
      seq[src] = static_cast<uint16_t>(seq[src] + seqStep);
      ts[src] += tsStep;
      now += r[10];
    }
    CheckInRange(s);
    if (flags & 8) {
      now += tsRTCPSession::kMinIntervalMs * 3 / 2;
      s.Poll(now);
      CheckInRange(s);
    }
  }
  s.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && (data[0] & 0xC0) != 0x80) {
    RunScript(data, size);
    return 0;
  }
  TsRtcpInfo info;
  TsRtcpRead(data, static_cast<qx_u32>(size), &info);
  static tsRTCPVideo session;
  tsRTCPSession::RTCPRecv(data, static_cast<unsigned>(size), &session);
  return 0;
}
