// The application's side of a channel's external transport in tests: every RTP and RTCP
// packet the engine hands to the senders, with the channel id the sender was told.
#pragma once

#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "TsMediaTypes.h"

namespace tmetest {

struct ExtWire {
  std::mutex lock;
  std::vector<std::string> rtp, rtcp;
  std::vector<int> rtpChannels;
  static void Rtp(TS_CHANNEL_ID channel, const void* p, unsigned n, void* user) {
    ExtWire* w = static_cast<ExtWire*>(user);
    std::lock_guard<std::mutex> l(w->lock);
    w->rtp.emplace_back(static_cast<const char*>(p), n);
    w->rtpChannels.push_back(channel);
  }
  static void Rtcp(TS_CHANNEL_ID, const void* p, unsigned n, void* user) {
    ExtWire* w = static_cast<ExtWire*>(user);
    std::lock_guard<std::mutex> l(w->lock);
    w->rtcp.emplace_back(static_cast<const char*>(p), n);
  }
  size_t RtpCount() {
    std::lock_guard<std::mutex> l(lock);
    return rtp.size();
  }
  bool WaitRtp(size_t n) {
    for (int i = 0; i < 2500 && RtpCount() < n; ++i) usleep(2000);
    return RtpCount() >= n;
  }
  std::vector<std::string> TakeRtcp() {
    std::lock_guard<std::mutex> l(lock);
    std::vector<std::string> out;
    out.swap(rtcp);
    return out;
  }
  std::vector<std::string> TakeRtp() {
    std::lock_guard<std::mutex> l(lock);
    std::vector<std::string> out;
    out.swap(rtp);
    return out;
  }
};

}  // namespace tmetest
