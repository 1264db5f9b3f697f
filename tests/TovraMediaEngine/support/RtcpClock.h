// RTCP report times in tests: the fake clock for one test, and a report made due and sent by
// moving that clock past the longest report interval.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "ExtWire.h"
#include "ZTClockSeam.h"
#include "ZTPlatform.h"
#include "tsRTCPSession.h"

namespace tmetest {

struct FakeClock {
  explicit FakeClock(uint64_t startMs = 1700000000000ull) { ZTFakeClockInstall(startMs); }
  ~FakeClock() { ZTFakeClockRemove(); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
};

// No report is due later than 3/2 of the interval after the previous one (or after the first
// packet or poll): the clock moves that far, and the poll sends the one due.
inline void ReportNow(tsRTCPSession& session) {
  ZTFakeClockAdvance(tsRTCPSession::kMinIntervalMs * 3 / 2);
  session.Poll(static_cast<qx_u32>(ZT_time_gettick()));
}

// The RTCP compounds a channel's external sender got once the clock has moved past the longest
// report interval, waited for as the channel's report timer or packet paths send them.
inline std::vector<std::string> RtcpAfterAnInterval(ExtWire& w) {
  ZTFakeClockAdvance(tsRTCPSession::kMinIntervalMs * 3 / 2);
  std::vector<std::string> got;
  for (int i = 0; i < 2500 && got.empty(); ++i) {
    got = w.TakeRtcp();
    if (got.empty()) usleep(2000);
  }
  return got;
}

}  // namespace tmetest
