// What a received offer costs the SIP thread: offers of one format with thousands of attribute
// lines, or one format listed thousands of times on its media line (one UDP datagram each), are
// read, taken and answered in time linear in their size.
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>

#include <string>

#include "CNegoFactory.h"
#include "NegotiatorTestUtil.h"

using namespace negotest;

namespace {

// The offer's media line, then line repeated until the whole is at most kilobytes long.
std::string Filled(const std::string& media, const char* line, int kilobytes) {
  std::string text = media;
  const size_t head = 100;  // the session lines Remote adds
  while (head + text.size() + strlen(line) <= static_cast<size_t>(kilobytes) * 1024) text += line;
  return text;
}

double ThreadMilliseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The least CPU time of three rounds of reading, taking and answering the offer with every
// codec of the factory's table; false when the offer was not answered.
bool NegotiationMilliseconds(const std::string& media, double& least) {
  CNegoFactory factory;
  factory.Init(0xFFFFFFFFu);
  least = 1e9;
  for (int round = 0; round < 3; ++round) {
    double start = ThreadMilliseconds();
    VRefPtr<ISdp> offer = Remote(media);
    ISDPNegotiator* n = factory.SDPNegotiatorCreate();
    if (n == nullptr) return false;
    VRefPtr<ISdp> answer = Local("192.0.2.1");
    SDP_MEDIA_FORMAT f;
    bool answered = n->RecvOffer(offer.Get()) == 0 && n->CreateAnswer(answer.Get(), f, true, true) >= 0;
    factory.SDPNegotiatorDestroy(n);
    if (!answered) return false;
    double spent = ThreadMilliseconds() - start;
    if (spent < least) least = spent;
  }
  return true;
}

TEST(NegotiatorCostTest, OffersOfThousandsOfLinesForOneFormatCostTimeLinearInTheirSize) {
  std::string repeated = "m=audio 49170 RTP/AVP";
  for (int i = 0; i < 6000; ++i) repeated += " 100";
  repeated += " 0\r\n";
  const struct Shape {
    const char* what;
    std::string media;
    const char* line;
  } shapes[] = {
      // 2,700 fmtp lines in 59.5 KB: about a second of the SIP thread when each line was
      // looked for from the first attribute.
      {"AMR fmtp lines", "m=audio 49170 RTP/AVP 96\r\na=rtpmap:96 AMR/8000\r\n", "a=fmtp:96 mode-set=7\r\n"},
      {"H.264 fmtp lines", "m=video 49170 RTP/AVP 97\r\na=rtpmap:97 H264/90000\r\n",
       "a=fmtp:97 profile-level-id=42e01f\r\n"},
      {"AMR rtpmap lines", "m=audio 49170 RTP/AVP 96\r\n", "a=rtpmap:96 AMR/8000\r\n"},
      {"one format listed 6,000 times", repeated, "a=rtpmap:96 AMR/8000\r\n"},
  };
  for (const Shape& s : shapes) {
    double small = 0;
    double large = 0;
    ASSERT_TRUE(NegotiationMilliseconds(Filled(s.media, s.line, 16), small)) << s.what;
    ASSERT_TRUE(NegotiationMilliseconds(Filled(s.media, s.line, 64), large)) << s.what;
    // Four times the size: four times the time when linear, sixteen when quadratic. The bound
    // leaves room for this build's sanitizers (release: under 10 ms per 64 KB, see
    // bench/HostileInput).
    EXPECT_LT(large, 8 * small + 5) << s.what << ": 16 KB " << small << " ms, 64 KB " << large << " ms";
    EXPECT_LT(large, 250) << s.what << ": 64 KB " << large << " ms";
  }
}

}  // namespace
