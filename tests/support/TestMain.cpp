// Test main: the Android log stand-in stays quiet on standard error unless QX_TEST_LOG is set
// (its capture still records every line), so test output shows failures, not chatter.
#include <gtest/gtest.h>

#include <cstdlib>

#include "android/log_capture.h"

int main(int argc, char** argv) {
  if (!std::getenv("QX_TEST_LOG")) qxplatform::LogSetEcho(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
