// One PCMU channel, 8 kHz mono, 20 ms frames: each iteration hands one microphone frame to the
// send path (encode, packetise, send) and the packet it sent to the receive path (depacketise,
// decode into the jitter buffer), then pulls one frame for the speaker. The figure is the
// process CPU time per frame (the CPU column), to be set beside another engine's send plus
// receive cost of one G.711 frame.
#include <benchmark/benchmark.h>

#include <string.h>

#include "AudioTxRig.h"
#include "SLES/sles_test.h"

namespace {

// The last packet the send path handed to its transport, kept without allocating.
struct LastPacket {
  unsigned char data[2048];
  unsigned length = 0;
  static void Cb(const void* p, unsigned n, void* user) {
    LastPacket* self = static_cast<LastPacket*>(user);
    self->length = n < sizeof(self->data) ? n : 0;
    memcpy(self->data, p, self->length);
  }
};

void BM_PcmuChannelSendReceiveFrame(benchmark::State& state) {
  // The loop is the only speaker: the stand-in's audio thread would pull frames of its own from
  // the same receive path at the same time (and its CPU would count here).
  qxplatform::SlesByHand byHand;
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPAudio rtcp;
  QXMixerRecorder mixer;
  tsDTMFManager dtmf;
  tsRTPAudioTx tx;
  LastPacket sent;
  txtest::Packets reports;
  txtest::RxRig rx;
  if (!tt.open(TT_MODE_EXTERNAL) || !tt.setSendCallback(LastPacket::Cb, &sent) ||
      rtcp.Open(txtest::Packets::Cb, &reports) != 0 || tx.Open(0, &tr, &tc, &tt, &rtcp, &mixer, &dtmf) != 0 ||
      !rx.Open() || tx.Start(txtest::Pcmu(101)) != 0 || rx.rx.Start(txtest::Pcmu(101)) != 0) {
    state.SkipWithError("channel did not start");
    return;
  }
  const std::vector<int16_t> tone = txtest::Sine(1000, 160 * 50, 0);
  int16_t frame[160];
  int16_t played[160];
  int n = static_cast<int>(sizeof(played));
  tsRTPAudioRx::RxSPKCallBack(1, 1, played, n, &rx.rx);  // the first pull resets the jitter buffer
  size_t k = 0;
  for (auto _ : state) {
    memcpy(frame, &tone[160 * (k++ % 50)], sizeof(frame));
    int length = static_cast<int>(sizeof(frame));
    tsRTPAudioTx::TxStreamCallBack(1, 0, frame, length, &tx);
    rx.tt.recv(sent.data, sent.length);
    n = static_cast<int>(sizeof(played));
    tsRTPAudioRx::RxSPKCallBack(1, 1, played, n, &rx.rx);
    benchmark::DoNotOptimize(played);
    if (reports.Size() > 64) reports.Take();
  }
  tx.Stop();
  rx.Stop();
}
// Process CPU: work the frame hands to other threads of the engine counts too.
BENCHMARK(BM_PcmuChannelSendReceiveFrame)->MeasureProcessCPUTime();

}  // namespace
