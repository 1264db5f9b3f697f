// Feeds arbitrary datagrams to a connected external-mode socket, as its owner would from the
// network. The input is a list of records: one operation byte, a two-byte big-endian length,
// then that many bytes (cut at the end of the input).
//   0: the bytes as one received datagram (a heap buffer of exactly that size)
//   1: read everything readable      2: send the bytes as data (up to the segment size)
//   3: move the clock on by the length in ms and run the timers
// Every read must fit the buffer and never exceed the peer's segment size.
#include <arpa/inet.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "RuntimeChecksAreCrashes.h"
#include "ZTClockSeam.h"
#include "ZTPlatform.h"
#include "ZTRelUdpSocket.h"

namespace {

const zt_u16 kWindow = 16;
const zt_u16 kSegment = 64;

class Discard : public ZTRelUdpExtTransmitter {
 public:
  zt_s32 onTxData(ZTRelUdpSocket*, const zt_u8* seg, zt_u32 len, const sockaddr* to, socklen_t tolen, void*) override {
    if (!seg || len < 4 || !to || tolen < sizeof(sockaddr_in)) abort();
    return static_cast<zt_s32>(len);
  }
};

sockaddr_in Peer() {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(40000);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The timer thread sees a still clock.
  RuntimeChecksAreCrashes();
  ZTFakeClockInstall(1000000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Discard tx;
  const sockaddr_in peer = Peer();
  ZTRelUdpSocket s;
  const zt_u16 window = kWindow, segment = kSegment;
  const zt_u8 never = 255;  // no give-up (and no resets with their pauses)
  s.setSockOpt(RUSO_MAX_OUTSTANDING_SEGS, &window, 2);
  s.setSockOpt(RUSO_MAX_SEGMENT_SIZE, &segment, 2);
  s.setSockOpt(RUSO_RETRANSMISSION_COUNT, &never, 1);
  ZTRelUdpConnectionParameters p;
  memset(&p, 0, sizeof p);
  p.af = AF_INET;
  p.addr4 = peer;
  p.max_segment_size = kSegment;
  p.max_outstanding_segs = kWindow;
  if (!s.setExtTransmitter(&tx, p, nullptr)) abort();

  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t op = data[at] % 4;
    size_t len = (static_cast<size_t>(data[at + 1]) << 8) | data[at + 2];
    at += 3;
    if (len > size - at) len = size - at;
    const uint8_t* body = data + at;
    at += len;
    switch (op) {
      case 0: {
        if (len == 0) break;
        uint8_t* heap = new uint8_t[len];
        memcpy(heap, body, len);
        s.rxData(heap, static_cast<zt_u32>(len), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        delete[] heap;
        break;
      }
      case 1: {
        uint8_t buf[kSegment];
        for (int i = 0; i < kWindow + 1; ++i) {
          const zt_s32 n = s.recv(buf, sizeof buf, false);
          if (n > static_cast<zt_s32>(sizeof buf)) abort();
          if (n < 0) break;
        }
        break;
      }
      case 2:
        if (len > 0) s.send(body, static_cast<zt_u32>(len > kSegment ? kSegment : len));
        break;
      default:
        ZTFakeClockAdvance(len);
        s.checkTimer(ZT_time_gettick());
        break;
    }
  }
  s.close();
  return 0;
}
