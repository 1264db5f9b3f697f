// Shared by the runtime's container, string, lock, event and thread tests: a fixture that runs
// the runtime logger at its lowest level and clears the captured log before each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ZTLogger.h"
#include "android/log_capture.h"

class ZtLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZTLogger::getSingleton().setLevel(ZT_LOG_VBS);
    ZTLogger::getSingleton().start();
    qxplatform::LogCaptureClear();
  }

  static bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("", text); }
  static std::string Dump() { return qxplatform::LogCaptureDump(); }
};
