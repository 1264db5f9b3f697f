/*
 * Checks that repeated calls, including one from a second thread, yield the same factory and
 * service pointers, and pins the exact version text.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLogger.h"

namespace {

TEST(BaseFactoryTest, FactoryAndItsServicesAreProcessWideSingletons) {
  IBaseApi* factory = IBaseApi::GetBaseFactory();
  ASSERT_NE(factory, nullptr);
  IBaseApi* fromThread = nullptr;
  std::thread([&] { fromThread = IBaseApi::GetBaseFactory(); }).join();
  EXPECT_EQ(fromThread, factory);
  EXPECT_EQ(factory->GetLogger(), factory->GetLogger());
  EXPECT_NE(factory->GetLogger(), nullptr);
  EXPECT_EQ(factory->GetListenerManager(), factory->GetListenerManager());
  EXPECT_GE(factory->GetRefCnt(), 1);
}

TEST(BaseFactoryTest, VersionTextCarriesRevisionAndBuildDate) {
  EXPECT_EQ(IBaseApi::GetRevision(), 11150);
  EXPECT_STREQ(IBaseApi::GetBuildDate(), "2016/04/08 19:30:15");
  EXPECT_STREQ(IBaseApi::GetVersion(), "rev.11150, Build.2016/04/08 19:30:15");
  // Compares addresses, not characters as the line above does, so the text must sit in storage
  // that outlasts the call.
  EXPECT_EQ(IBaseApi::GetVersion(), IBaseApi::GetVersion());
}

}  // namespace
