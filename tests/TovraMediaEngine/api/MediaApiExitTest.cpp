// A process that ends with its channels still running: the stream manager tears the engine
// down at exit, after the device controller, effect chain and logger it stops on the way would
// otherwise have been destroyed (the sanitizers report a call on a destroyed controller).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <vector>

#include "ApiTestSupport.h"

namespace {

TEST(MediaApiExitDeathTest, ExitWithARunningChannelTearsTheEngineDownCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qxplatform::SlesReset();
        qxplatform::SlesDriveByHand(true);
        // The application's transport outlives the engine: made before it, destroyed after it.
        static apitest::Wire w;
        tsMediaCreateEngine(nullptr);
        const TS_CHANNEL_ID ch = tsMediaCreateAudio();
        apitest::NegotiatePcmu(ch);
        tsMediaSetAudioExtTransportCallback(ch, apitest::Wire::Rtp, &w, apitest::Wire::Rtcp, &w);
        tsMediaStartAudio(ch);
        std::vector<int16_t> f = apitest::Sine(1000, 160, 0);
        qxplatform::SlesRecorderFill(f.data(), 320);
        w.WaitRtp(1);
        exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
