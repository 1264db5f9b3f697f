// Shared by the audio send path tests: one channel's parts wired as the audio streamer wires
// them, in external transport mode, with every RTP and RTCP packet collected.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "QXMixerRecorder.h"
#include "tcController.h"
#include "trController.h"
#include "tsDTMFManager.h"
#include "tsRTCPSession.h"
#include "tsRTPAudioTx.h"
#include "ttController.h"

namespace txtest {

struct Packets {
  std::mutex lock;
  std::vector<std::string> list;
  static void Cb(const void* p, unsigned n, void* user) {
    Packets* self = static_cast<Packets*>(user);
    std::lock_guard<std::mutex> l(self->lock);
    self->list.emplace_back(static_cast<const char*>(p), n);
  }
  size_t Size() {
    std::lock_guard<std::mutex> l(lock);
    return list.size();
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> l(lock);
    std::vector<std::string> out;
    out.swap(list);
    return out;
  }
};

inline int Pt(const std::string& p) { return static_cast<uint8_t>(p[1]) & 0x7F; }
inline bool Marker(const std::string& p) { return (static_cast<uint8_t>(p[1]) & 0x80) != 0; }
inline uint16_t Seq(const std::string& p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[2]) << 8 | static_cast<uint8_t>(p[3]));
}
inline uint32_t Ts(const std::string& p) {
  uint32_t v = 0;
  for (int i = 4; i < 8; ++i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return v;
}
inline uint32_t Be32(const std::string& p, size_t at) {
  uint32_t v = 0;
  for (size_t i = at; i < at + 4; ++i) v = v << 8 | static_cast<uint8_t>(p[i]);
  return v;
}

inline std::vector<int16_t> Sine(double hz, size_t n, size_t offset, double amplitude = 8000.0, int rate = 8000) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<int16_t>(lrint(amplitude * sin(2.0 * M_PI * hz * static_cast<double>(i + offset) / rate)));
  }
  return s;
}

inline TS_Audio_Info Pcmu(uint32_t dtmfPt) {
  TS_Audio_Info info;
  memset(&info, 0, sizeof(info));
  info.payloadType = 0;
  info.codecId = TS_CODEC_PCMU;
  info.dtmfPayloadType = dtmfPt;
  info.channels = 1;
  info.sampleRate = 8000;
  info.bitsPerSample = 16;
  info.ptime = 20;
  return info;
}

struct Rig {
  // First, so they go last: the path's destructor stops its send thread, which may be handing
  // a packet over until then.
  Packets rtp;
  Packets reports;
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPAudio rtcp;
  QXMixerRecorder mixer;
  tsDTMFManager dtmf;
  tsRTPAudioTx tx;

  bool Open() {
    return tt.open(TT_MODE_EXTERNAL) && tt.setSendCallback(Packets::Cb, &rtp) &&
           rtcp.Open(Packets::Cb, &reports) == 0 && tx.Open(0, &tr, &tc, &tt, &rtcp, &mixer, &dtmf) == 0;
  }
  // One microphone frame as the device controller hands it over.
  int Frame(std::vector<int16_t> pcm) {
    int n = static_cast<int>(pcm.size() * 2);
    return tsRTPAudioTx::TxStreamCallBack(1, 0, pcm.data(), n, &tx);
  }
};

}  // namespace txtest

#include <unistd.h>

#include <atomic>
#include <thread>

#include "SLES/sles_test.h"
#include "tsRTPAudioRx.h"

namespace txtest {

// A hand-built RTP packet (RFC 3550 fixed header, no CSRC).
inline std::string Rtp(int pt, uint16_t seq, uint32_t ts, const std::string& payload, bool marker = false) {
  std::string p(12, '\0');
  p[0] = static_cast<char>(0x80);
  p[1] = static_cast<char>((marker ? 0x80 : 0) | (pt & 0x7F));
  p[2] = static_cast<char>(seq >> 8);
  p[3] = static_cast<char>(seq);
  for (int i = 0; i < 4; ++i) p[4 + i] = static_cast<char>(ts >> (24 - 8 * i));
  p[8] = 0x12;
  p[9] = 0x34;
  p[10] = 0x56;
  p[11] = 0x78;
  return p + payload;
}

struct RxRig {
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPAudio rtcp;
  QXMixerRecorder mixer;
  tsDTMFManager dtmf;
  tsRTPAudioRx rx;

  bool Open() {
    return tt.open(TT_MODE_EXTERNAL) && rx.Open(0, &tr, &tc, &tt, &rtcp, &mixer, &dtmf) == 0;
  }
  // Stops the path while a stand-in player thread keeps finishing buffers, as the platform
  // does until the player is stopped.
  void Stop() {
    std::atomic<bool> done(false);
    std::thread player([&done] {
      while (!done) {
        qxplatform::SlesPlayerFinish(nullptr, 0);
        usleep(1000);
      }
    });
    rx.Stop();
    done = true;
    player.join();
  }
  // A received packet as the external transport hands it over; whether the path left the
  // packet as it was.
  bool Put(const std::string& packet) {
    std::string copy = packet;
    tt.recv(copy.data(), static_cast<unsigned>(copy.size()));
    return copy == packet;
  }
  // One speaker pull of n bytes, as the device controller asks.
  std::vector<int16_t> Pull(int n) {
    std::vector<int16_t> out(static_cast<size_t>(n / 2));
    int len = n;
    const int r = tsRTPAudioRx::RxSPKCallBack(1, 1, out.data(), len, &rx);
    out.resize(r > 0 ? static_cast<size_t>(r / 2) : 0);
    return out;
  }
};

}  // namespace txtest
