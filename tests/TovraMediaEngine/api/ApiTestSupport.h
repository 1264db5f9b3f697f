// Shared by the media API tests: the engine made for each test and destroyed after it, the
// application's external transport (every packet a channel sends, with its channel id), the
// microphone fed through the OpenSL ES stand-in, and stopping with the stand-in's player
// finishing buffers as the platform does.
#pragma once

#include <math.h>
#include <stdint.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ExtWire.h"
#include "SLES/sles_test.h"
#include "ZtTestLog.h"
#include "tsMediaApi.h"

namespace apitest {

using Wire = tmetest::ExtWire;

inline std::vector<int16_t> Sine(double hz, size_t n, size_t offset, double amplitude = 8000.0) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<int16_t>(lrint(amplitude * sin(2.0 * M_PI * hz * static_cast<double>(i + offset) / 8000.0)));
  }
  return s;
}

inline int Pt(const std::string& p) { return static_cast<uint8_t>(p[1]) & 0x7F; }
inline uint16_t Seq(const std::string& p) {
  return static_cast<uint16_t>(static_cast<uint8_t>(p[2]) << 8 | static_cast<uint8_t>(p[3]));
}

// Runs f while a stand-in player keeps finishing buffers (a speaker stop waits for one).
template <class F>
void WithPlayer(F f) {
  std::atomic<bool> done(false);
  std::thread player([&done] {
    while (!done) {
      qxplatform::SlesPlayerFinish(nullptr, 0);
      usleep(1000);
    }
  });
  f();
  done = true;
  player.join();
}

// A PCMU call of 20-ms frames, both directions, in external mode with empty addresses, as the
// peer-call engine sets it up.
inline void NegotiatePcmu(TS_CHANNEL_ID ch, TS_BOOLEAN send = 1, TS_BOOLEAN receive = 1) {
  tsMediaSetAudioNegoInfo(ch, TS_MEDIA_AUDIO_PCMU, 0, 20, 101, TS_MEDIA_IPV4, "", "", 0, 0, send, receive);
}

class ApiTest : public ZtLogTest {
 protected:
  qxplatform::SlesByHand byHand_;
  void SetUp() override {
    ZtLogTest::SetUp();
    qxplatform::SlesReset();
    ASSERT_EQ(tsMediaCreateEngine(nullptr), 0);
  }
  void TearDown() override {
    WithPlayer([] { tsMediaDestroyEngine(); });
    qxplatform::SlesReset();
  }
};

}  // namespace apitest
