// Shared by the video path and streamer tests: one channel's parts wired as the video streamer
// wires them, in external transport mode, with every RTP and RTCP packet collected; camera
// frames of a known pattern; RFC 3550 / RFC 6184 field readers.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTxRig.h"
#include "ExtWire.h"
#include "android/log_capture.h"
#include "FakeVideoDevice.h"
#include "tcController.h"
#include "trController.h"
#include "tsRTCPSession.h"
#include "tsRTPVideoRx.h"
#include "tsRTPVideoTx.h"
#include "ttController.h"

namespace vtest {

using txtest::Marker;
using txtest::Packets;
using txtest::Pt;
using txtest::Seq;
using txtest::Ts;

using Wire = tmetest::ExtWire;

inline std::vector<std::string> TakeRtcp(Wire& w) { return w.TakeRtcp(); }

inline uint32_t Ssrc(const std::string& p) { return txtest::Be32(p, 8); }
// RFC 6184 5.3: the NAL unit type of the payload's first byte (28 FU-A, 24 STAP-A).
inline int NalType(const std::string& p) { return static_cast<uint8_t>(p[12]) & 0x1F; }

inline TS_Video_Info H264(uint32_t w, uint32_t h, uint32_t direction = TS_MEDIA_DIRECTION_SENDRECV) {
  TS_Video_Info info;
  memset(&info, 0, sizeof(info));
  info.payloadType = 96;
  info.codecId = TS_CODEC_H264;
  info.direction = direction;
  info.width = w;
  info.height = h;
  info.frameRate = 30;
  info.bitRate = 500000;
  return info;
}

// An I420 frame: a diagonal luma ramp that moves with the frame number, grey chroma.
inline std::string I420Frame(int w, int h, int f) {
  std::string s(static_cast<size_t>(w * h * 3 / 2), static_cast<char>(128));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) s[static_cast<size_t>(y * w + x)] = static_cast<char>((x + y + 4 * f) & 0xFF);
  }
  return s;
}

// A uniform I420 frame of one luma value.
inline std::string FlatI420(int w, int h, uint8_t luma) {
  std::string s(static_cast<size_t>(w * h * 3 / 2), static_cast<char>(128));
  memset(&s[0], luma, static_cast<size_t>(w * h));
  return s;
}

inline double MeanLuma(const std::string& i420, int w, int h) {
  double sum = 0;
  for (int i = 0; i < w * h; ++i) sum += static_cast<uint8_t>(i420[static_cast<size_t>(i)]);
  return sum / (w * h);
}

inline double Psnr(const std::string& a, const char* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(static_cast<uint8_t>(a[i])) - static_cast<uint8_t>(b[i]);
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// The parts of one channel and its two paths.
struct Rig {
  // First, so they go last: the parts' destructors stop the threads that hand packets over.
  Packets rtp;
  Packets reports;
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPVideo rtcp;
  tsRTPVideoTx tx;
  tsRTPVideoRx rx;

  bool Open() {
    return tt.open(TT_MODE_EXTERNAL) && tt.setSendCallback(Packets::Cb, &rtp) &&
           rtcp.Open(Packets::Cb, &reports) == 0 && tx.Open(0, &tr, &tc, &tt, &rtcp) == 0 &&
           rx.Open(0, &tr, &tc, &tt, &rtcp) == 0;
  }
  // A received packet, handed over in a heap buffer of exactly its size.
  void Receive(const std::string& p) {
    std::vector<char> heap(p.begin(), p.end());
    tt.recv(heap.data(), static_cast<unsigned>(heap.size()));
  }
};

// Our own encoder's access units of the given I420 frames (a generator for receive tests).
inline std::vector<std::string> Encode(const std::vector<std::string>& frames, int w, int h) {
  tcController enc;
  TC_VideoCodecInfo info = {};
  info.codecId = TS_CODEC_H264;
  info.width = w;
  info.height = h;
  info.frameRate = 30;
  info.bitrate = 500000;
  std::vector<std::string> units;
  if (!enc.createVideoEncoder(&info)) return units;
  std::vector<char> out(static_cast<size_t>(w * h * 3));
  for (const std::string& f : frames) {
    unsigned n = static_cast<unsigned>(out.size());
    if (!enc.encodeVideoData(f.data(), static_cast<unsigned>(f.size()), out.data(), n)) return {};
    units.emplace_back(out.data(), n);
  }
  return units;
}

// Opening a path without one of its four parts fails with that part's message.
template <class Path>
void ExpectOpenRefusesMissingParts() {
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPVideo rtcp;
  struct Case {
    bool rtp, codec, transport, session;
    const char* message;
  } cases[] = {
      {false, true, true, true, "trControl is NULL"},
      {true, false, true, true, "tcControl is NULL"},
      {true, true, false, true, "_ttControl is NULL"},
      {true, true, true, false, "pRTCP is NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    qxplatform::LogCaptureClear();
    Path path;
    EXPECT_EQ(path.Open(0, c.rtp ? &tr : nullptr, c.codec ? &tc : nullptr, c.transport ? &tt : nullptr,
                        c.session ? &rtcp : nullptr),
              -1);
    EXPECT_TRUE(qxplatform::LogCaptureContains("", c.message)) << qxplatform::LogCaptureDump();
  }
}

}  // namespace vtest
