// ICE lines carried in SDP: the peer's "a=kice" lines cut out (at most 51, the password never
// logged), the local ones placed before the first media line, and the host candidate of
// RFC 5245 4.1.2.1 (priority 2^24*126 + 2^8*65535 + 255 = 2130706431) on each offered line.
#include <gtest/gtest.h>

#include <string>

#include "VoipSession.h"
#include "VoipTestUtil.h"

namespace {

using voiptest::Logged;
using voiptest::Text;

std::string Lines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "a=kice-cand:" + std::to_string(i) + " 1 udp 1 192.0.2.1 9\r\n";
  return s;
}

TEST(VoipIceAttributesTest, AtMostFiftyOneLinesAreCollected) {
  struct Case {
    int lines;
    int kept;
    bool warned;
  } cases[] = {{60, 51, true}, {51, 51, true}, {50, 50, false}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VString sdp = ("v=0\r\ns=-\r\n" + Lines(c.lines) + "m=audio 4000 RTP/AVP 0\r\n").c_str();
    VString got;
    EXPECT_TRUE(VoipSession::GetIceAttributes(sdp, got));
    EXPECT_EQ(Text(got), Lines(c.kept)) << c.lines;
    EXPECT_EQ(Logged("something wrong!!"), c.warned) << c.lines;
  }
}

// RFC 4566 5 lets a line end in LF alone; such a line is still one line.
TEST(VoipIceAttributesTest, LinesEndingInLfAloneAreTakenWhole) {
  VString sdp = "v=0\ns=-\na=kice-ufrag:8hhY\na=kice-pwd:asd88fgpdd777uzjYhagZg\nm=audio 4 RTP/AVP 0\n";
  VString got;
  ASSERT_TRUE(VoipSession::GetIceAttributes(sdp, got));
  EXPECT_EQ(Text(got), "a=kice-ufrag:8hhY\r\na=kice-pwd:asd88fgpdd777uzjYhagZg\r\n");
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(l.text.find("asd88fgpdd777uzjYhagZg"), std::string::npos) << l.text;
  }
}

TEST(VoipIceAttributesTest, PrefixInsideAnotherLineIsCollectedFromThere) {
  VString sdp = "v=0\r\na=tool:x a=kice-option:lite\r\nm=audio 4 RTP/AVP 0\r\n";
  VString got;
  ASSERT_TRUE(VoipSession::GetIceAttributes(sdp, got));
  EXPECT_EQ(Text(got), "a=kice-option:lite\r\n");
  VString none = "v=0\r\nm=audio 4 RTP/AVP 0\r\n";
  VString empty;
  EXPECT_FALSE(VoipSession::GetIceAttributes(none, empty));
}

TEST(VoipIceAttributesTest, LocalLinesGoBeforeTheFirstMediaLine) {
  VString lines = "a=kice-ufrag:u1\r\na=kice-pwd:secretpw1\r\n";
  VString body = "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nt=0 0\r\nm=audio 4000 RTP/AVP 0\r\n"
                 "m=video 4002 RTP/AVP 99\r\n";
  VoipSession::InsertIceAttributes(body, lines);
  EXPECT_EQ(Text(body),
            "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nt=0 0\r\na=kice-ufrag:u1\r\n"
            "a=kice-pwd:secretpw1\r\nm=audio 4000 RTP/AVP 0\r\nm=video 4002 RTP/AVP 99\r\n");
  VString bare = "v=0\r\ns=-\r\n";
  VoipSession::InsertIceAttributes(bare, lines);
  EXPECT_EQ(Text(bare), "v=0\r\ns=-\r\na=kice-ufrag:u1\r\na=kice-pwd:secretpw1\r\n");
  EXPECT_TRUE(Logged("+ mLinePos: -1"));
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(l.text.find("secretpw1"), std::string::npos) << l.text;
  }
}

TEST(VoipIceAttributesTest, EveryOfferedLineGetsAHostCandidate) {
  VRefPtr<IVoipSession> made;
  ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&made));
  VoipSession* call = static_cast<VoipSession*>(made.Get());
  VRefPtr<ISdp> sdp;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(&sdp));
  ASSERT_TRUE(sdp->Decode("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\n"
                          "t=0 0\r\nm=audio 40000 RTP/AVP 0\r\nm=video 40002 RTP/AVP 99\r\n"));
  EXPECT_TRUE(call->AddCandidateAttribute(sdp.Get()));
  VString text;
  ASSERT_TRUE(sdp->Encode(text));
  std::string t = Text(text);
  size_t audio = t.find("m=audio"), video = t.find("m=video");
  size_t a = t.find("a=candidate:1 1 UDP 2130706431 192.0.2.1 40000 typ host\r\n");
  size_t v = t.find("a=candidate:1 1 UDP 2130706431 192.0.2.1 40002 typ host\r\n");
  ASSERT_NE(a, std::string::npos) << t;
  ASSERT_NE(v, std::string::npos) << t;
  EXPECT_TRUE(audio < a && a < video && video < v) << t;
  VRefPtr<ISdp> bare;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(&bare));
  ASSERT_TRUE(bare->Decode("v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
                           "m=audio 40000 RTP/AVP 0\r\n"));
  bare->GetMediaCollection()->RemoveMedia("audio");
  EXPECT_TRUE(call->AddCandidateAttribute(bare.Get()));
}

}  // namespace
