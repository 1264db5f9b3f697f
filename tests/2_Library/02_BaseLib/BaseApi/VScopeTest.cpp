#include <gtest/gtest.h>

#include "BaseApi/VScope.h"
#include "BaseTestUtil.h"

namespace {

struct HostPort {
  static int destroyed;
  int port = 5060;
  ~HostPort() { ++destroyed; }
};
int HostPort::destroyed = 0;

int LiveTotal() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

TEST(ScopePtrTest, DeletesItsObjectThroughTheHeapAtScopeEnd) {
  HostPort::destroyed = 0;
  int before = LiveTotal();
  {
    VScopePtr<HostPort> owner(V_NEW(HostPort));
    EXPECT_TRUE(owner);
    EXPECT_FALSE(!owner);
    EXPECT_EQ(owner->port, 5060);
    EXPECT_GT(LiveTotal(), before);
  }
  EXPECT_EQ(HostPort::destroyed, 1);
  EXPECT_EQ(LiveTotal(), before);
}

TEST(ScopePtrTest, EmptyOwnerFreesNothingAndItsArrowAsserts) {
  qxplatform::LogCaptureClear();
  int saved = IVMemAlloc_Get()->GetLogLevel();
  IVMemAlloc_Get()->SetLogLevel(2);
  {
    VScopePtr<HostPort> owner(nullptr);
    EXPECT_FALSE(owner);
    EXPECT_TRUE(!owner);
    EXPECT_EQ(owner.operator->(), nullptr);
  }
  IVMemAlloc_Get()->SetLogLevel(saved);
  EXPECT_TRUE(basetest::LinesWithTag("TsZIDAZIZ").empty()) << qxplatform::LogCaptureDump();
  EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:_p != NULL, ").size(), 1u);
}

}  // namespace
