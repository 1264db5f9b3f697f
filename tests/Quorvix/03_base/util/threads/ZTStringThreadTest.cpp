#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ZTString.h"
#include "ZtTestLog.h"

namespace {

zt_s32 Refs(const ZTString& s) {
  return (reinterpret_cast<const ZTStringData*>(s.getString()) - 1)->getRef();
}

TEST(ZTStringThreads, CopiesOnManyThreadsShareUntilWritten) {
  const ZTString base("sip:alice@example.com");
  const int kThreads = 6;
  const int kRounds = 2000;
  std::vector<std::thread> threads;
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        ZTString copy(base);
        if (copy.getString() != base.getString()) {
          ++failures[t];
        }
        ZTString second;
        second = copy;
        if (i % 3 == 0) {
          second.append(";tag=");
          second.append(static_cast<char>('a' + t));
          if (second.getString() == base.getString() || second.compare(base) == 0) {
            ++failures[t];
          }
        }
        if (copy != "sip:alice@example.com") {
          ++failures[t];
        }
      }
    });
  }
  for (std::thread& th : threads) {
    th.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
  }
  EXPECT_STREQ(base.getString(), "sip:alice@example.com");
  EXPECT_EQ(Refs(base), 1);
}

TEST(ZTStringThreads, LastReleaseOnAnyThreadFreesTheStoreOnce) {
  for (int round = 0; round < 50; ++round) {
    ZTString* original = new ZTString("passed between threads");
    std::vector<ZTString> copies(8, *original);
    std::vector<std::thread> threads;
    for (ZTString& copy : copies) {
      threads.emplace_back([&copy] {
        ZTString mine(copy);
        copy.clear();
        mine += "!";  // a store another thread may hold is copied, never written
      });
    }
    delete original;
    for (std::thread& th : threads) {
      th.join();
    }
  }
}

}  // namespace
