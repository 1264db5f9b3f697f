// What the fuzz targets of the peer runtime and the media engine rely on, for the copy of the
// runtime this test binary links: a failed check aborts the process, while an error line that
// only holds the words (received text) does not, so the abort names the check.
#pragma once

#include <gtest/gtest.h>

#include "RuntimeChecksAreCrashes.h"
#include "ZTCheck.h"
#include "ZTLogger.h"

inline void ExpectAFailedCheckToCrash() {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ZTLogger::getSingleton().stop();
        RuntimeChecksAreCrashes();
        ZT_LOGE("peer sent %s", "<<ASSERT>> exp: not ours");
        ZT_LOGW("still running");
        int count = 0;
        ZT_ASSERT(count > 0);
      },
      "<<ASSERT>> exp: count > 0");
}
