// The ICE description text: the lines the formatter writes (hand-written expected texts), the
// refusals of both sides, and the parser's reading of peers' texts, odd ones included.
#include <gtest/gtest.h>

#include <string>

#include "ZTKiceDescFormatter.h"
#include "ZTKiceDescParser.h"
#include "ZtTestLog.h"

namespace {

class ZTKiceDescTest : public ZtLogTest {
 protected:
  // ufrag, pwd and channels 1 and 2.
  void Fill(ZTKiceDescFormatter& f) {
    f.setUfrag("abcdEFGH12345678");
    f.setPwd("pw0123456789abcdefghijkl");
    ASSERT_TRUE(f.addChannel(1, "audio_rtp"));
    ASSERT_TRUE(f.addChannel(2, "audio_rtcp"));
  }
  static std::string Text(const ZTString& s) { return std::string(s.getString(), s.getLength()); }
};

TEST_F(ZTKiceDescTest, FormatWritesTheLinesInOrder) {
  ZTKiceDescFormatter f;
  Fill(f);
  ASSERT_TRUE(f.addCandidate(0, "192.0.2.10", 50000, 0));
  ASSERT_TRUE(f.addCandidate(0, "198.51.100.7", 61000, 1));
  ASSERT_TRUE(f.addCandidate(2, "2001:db8::5", 49170, 2));
  ZTString out;
  ASSERT_TRUE(f.format(out, false, false, true));
  EXPECT_EQ(Text(out),
            "a=kice-ufrag:abcdEFGH12345678\r\n"
            "a=kice-pwd:pw0123456789abcdefghijkl\r\n"
            "a=kice-chmap:1 audio_rtp\r\n"
            "a=kice-chmap:2 audio_rtcp\r\n"
            "a=kice-cand:UDP 192.0.2.10 50000 host\r\n"
            "a=kice-cand:UDP 198.51.100.7 61000 srflx\r\n"
            "a=kice-cand:TLS 2001:db8::5 49170 relay\r\n"
            "a=kice-option:rel-udp\r\n");
  // Trickle mode: no candidate needed, the end mark allowed.
  ZTKiceDescFormatter t;
  Fill(t);
  ASSERT_TRUE(t.format(out, true, true, false));
  EXPECT_EQ(Text(out),
            "a=kice-ufrag:abcdEFGH12345678\r\n"
            "a=kice-pwd:pw0123456789abcdefghijkl\r\n"
            "a=kice-chmap:1 audio_rtp\r\n"
            "a=kice-chmap:2 audio_rtcp\r\n"
            "a=kice-end-cand\r\n");
}

TEST_F(ZTKiceDescTest, FormatRefusesIncompleteValuesAndLeavesOutAlone) {
  struct Case {
    const char* what;
    const char* ufrag;
    const char* pwd;
    bool channel, candidate, trickle, end;
    const char* line;
  } cases[] = {
      {"no ufrag", "", "p", true, true, false, false, "ufrag is not set"},
      {"no pwd", "u", "", true, true, false, false, "pwd is not set"},
      {"no candidate", "u", "p", true, false, false, false, "empty candidates"},
      {"end mark without trickle", "u", "p", true, true, false, true,
       "end_candidate must set false in non trickle mode"},
      {"no channel", "u", "p", false, true, false, false, "not exist channels"},
  };
  for (const Case& c : cases) {
    ZTKiceDescFormatter f;
    f.setUfrag(c.ufrag);
    f.setPwd(c.pwd);
    if (c.channel) f.addChannel(5, "custom_data");
    if (c.candidate) f.addCandidate(0, "192.0.2.1", 5000, 0);
    ZTString out("untouched");
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(f.format(out, c.trickle, c.end, false)) << c.what;
    EXPECT_EQ(Text(out), "untouched") << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what << Dump();
  }
}

TEST_F(ZTKiceDescTest, FormatterRefusesBadEntries) {
  ZTKiceDescFormatter f;
  EXPECT_FALSE(f.updataCandidate(0, "192.0.2.1", 1, 0));
  EXPECT_TRUE(Logged("m_candidates is null"));
  EXPECT_TRUE(f.addChannel(3, "video_rtp"));
  EXPECT_FALSE(f.addChannel(3, "other"));
  EXPECT_TRUE(Logged("duplicated channel id detected [3, other]")) << Dump();
  EXPECT_FALSE(f.addCandidate(3, "192.0.2.1", 1, 0));
  EXPECT_FALSE(f.addCandidate(0, "192.0.2.1", 1, 3));
  EXPECT_FALSE(f.addCandidate(0, "", 1, 0));
  ASSERT_TRUE(f.addCandidate(0, "192.0.2.1", 1000, 0));
  ASSERT_TRUE(f.addCandidate(0, "192.0.2.1", 1001, 2));
  EXPECT_FALSE(f.updataCandidate(0, "192.0.2.2", 7, 0));
  EXPECT_TRUE(Logged("not found update candidate"));
  // The transport is checked but not compared; the type must match.
  ASSERT_TRUE(f.updataCandidate(1, "192.0.2.1", 2002, 2));
  f.setUfrag("u");
  f.setPwd("p");
  ZTString out;
  ASSERT_TRUE(f.format(out, false, false, false));
  EXPECT_EQ(Text(out),
            "a=kice-ufrag:u\r\na=kice-pwd:p\r\na=kice-chmap:3 video_rtp\r\n"
            "a=kice-cand:UDP 192.0.2.1 1000 host\r\na=kice-cand:UDP 192.0.2.1 2002 relay\r\n");
  f.reset();
  EXPECT_FALSE(f.format(out, true, false, false));
}

TEST_F(ZTKiceDescTest, ParserReadsAPeersDescriptionInsideSdp) {
  ZTKiceDescParser p;
  ASSERT_TRUE(p.parse("v=0\r\n"
                      "a=kice-ufrag:PeerUfrag0000001\r\n"
                      "a=kice-pwd:peer-password\r\n"
                      "a=kice-chmap:1 audio_rtp\r\n"
                      "a=kice-chmap:5 custom_data\r\n"
                      "a=kice-cand:UDP 192.0.2.10 50000 host\r\n"
                      "a=kice-cand:TCP 2001:db8::1 70000 relay\r\n"
                      "a=kice-cand:UDP 192.0.2.11 50001 prflx\r\n"
                      "a=kice-cand:SCTP 192.0.2.12 50002 host\r\n"
                      "a=kice-cand:UDP 198.51.100.7 61000 srflx\r\n"
                      "a=kice-option:future,,rel-udp\r\n"
                      "a=kice-tscp:CONNECT x\r\n"
                      "m=audio 9 RTP/AVP 0\r\n"));
  EXPECT_STREQ(p.getUfrag().getString(), "PeerUfrag0000001");
  EXPECT_STREQ(p.getPwd().getString(), "peer-password");
  ASSERT_EQ(p.getChannelCount(), 2);
  EXPECT_EQ(p.getChannel(0)->m_id, 1);
  EXPECT_STREQ(p.getChannel(0)->m_description.getString(), "audio_rtp");
  EXPECT_EQ(p.getChannel(1)->m_id, 5);
  EXPECT_STREQ(p.getChannel(1)->m_description.getString(), "custom_data");
  // prflx and SCTP lines are skipped; 70000 is kept modulo 65536.
  ASSERT_EQ(p.getCandCount(), 3);
  struct Want {
    zt_kice_transport transport;
    const char* address;
    zt_u16 port;
    zt_kice_cand_type type;
  } want[] = {{0, "192.0.2.10", 50000, 0}, {1, "2001:db8::1", 70000 - 65536, 2}, {0, "198.51.100.7", 61000, 1}};
  for (int i = 0; i < 3; ++i) {
    ZTKiceCandidate* c = p.getCandidate(static_cast<zt_u32>(i));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->m_transport, want[i].transport) << i;
    EXPECT_STREQ(c->m_address.getString(), want[i].address) << i;
    EXPECT_EQ(c->m_port, want[i].port) << i;
    EXPECT_EQ(c->m_type, want[i].type) << i;
  }
  EXPECT_TRUE(Logged("unknown candidate type"));
  EXPECT_TRUE(Logged("unknown transport"));
  EXPECT_TRUE(p.useReliableUdp());
  EXPECT_FALSE(p.isEndCandidate());
}

TEST_F(ZTKiceDescTest, ParserRefusesDescriptionsMissingOrRepeatingLines) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"", "description is empty"},
      {"a=kice-pwd:p\r\na=kice-cand:UDP 1.2.3.4 5 host\r\n", "no ufrag attribute"},
      {"a=kice-ufrag:u\r\na=kice-ufrag:v\r\na=kice-pwd:p\r\na=kice-cand:UDP 1.2.3.4 5 host\r\n",
       "two or more ufrag attributes"},
      {"a=kice-ufrag:u\r\na=kice-cand:UDP 1.2.3.4 5 host\r\n", "no pwd attribute"},
      {"a=kice-ufrag:u\r\na=kice-pwd:p\r\na=kice-pwd:q\r\na=kice-cand:UDP 1.2.3.4 5 host\r\n",
       "two or more pwd attributes"},
      {"a=kice-ufrag:u\r\na=kice-pwd:p\r\n", "no candidates"},
  };
  ZTKiceDescParser p;
  ASSERT_TRUE(p.parse("a=kice-ufrag:keep\r\na=kice-pwd:kept\r\na=kice-cand:UDP 192.0.2.1 6000 host\r\n"));
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(p.parse(c.text)) << c.text;
    EXPECT_TRUE(Logged(c.line)) << c.line << Dump();
    // A refused text leaves the last values.
    EXPECT_STREQ(p.getUfrag().getString(), "keep");
    EXPECT_EQ(p.getCandCount(), 1);
  }
}

TEST_F(ZTKiceDescTest, ParserFlagsAndTruncatedLines) {
  ZTKiceDescParser p;
  EXPECT_EQ(p.getCandCount(), 0);
  ASSERT_TRUE(p.parse("a=kice-ufrag:u\na=kice-pwd:p\na=kice-cand:UDP 192.0.2.1 6000 host xa=kice-end-cand\n"
                      "a=kice-option:rel-udp"));
  EXPECT_TRUE(p.isEndCandidate());
  EXPECT_TRUE(p.useReliableUdp());
  EXPECT_STREQ(p.getUfrag().getString(), "u");
  // Truncated candidate and channel lines are skipped; the flag of reliable UDP stays set.
  ASSERT_TRUE(p.parse("a=kice-ufrag:u\r\na=kice-pwd:p\r\na=kice-chmap:9\r\na=kice-cand:UDP 192.0.2.1\r\n"
                      "a=kice-cand:UDP 192.0.2.2 7000\r\na=kice-cand:TCP  192.0.2.3 relay\r\na=kice-cand:UDP"));
  EXPECT_EQ(p.getCandCount(), 0);
  EXPECT_EQ(p.getChannelCount(), 0);
  EXPECT_FALSE(p.isEndCandidate());
  EXPECT_TRUE(p.useReliableUdp());
  p.reset();
  EXPECT_TRUE(p.useReliableUdp());
  EXPECT_EQ(p.getUfrag().getLength(), 0u);
}

TEST_F(ZTKiceDescTest, WrittenTextReadsBackToTheSameValues) {
  ZTKiceDescFormatter f;
  Fill(f);
  ASSERT_TRUE(f.addCandidate(0, "10.0.0.2", 40000, 0));
  ASSERT_TRUE(f.addCandidate(1, "fe80::1", 40002, 2));
  ZTString out;
  ASSERT_TRUE(f.format(out, false, false, true));
  ZTKiceDescParser p;
  ASSERT_TRUE(p.parse(out));
  EXPECT_STREQ(p.getUfrag().getString(), "abcdEFGH12345678");
  EXPECT_STREQ(p.getPwd().getString(), "pw0123456789abcdefghijkl");
  ASSERT_EQ(p.getChannelCount(), 2);
  EXPECT_STREQ(p.getChannel(1)->m_description.getString(), "audio_rtcp");
  ASSERT_EQ(p.getCandCount(), 2);
  EXPECT_EQ(p.getCandidate(1)->m_transport, 1);
  EXPECT_STREQ(p.getCandidate(1)->m_address.getString(), "fe80::1");
  EXPECT_EQ(p.getCandidate(1)->m_port, 40002);
  EXPECT_EQ(p.getCandidate(1)->m_type, 2);
  EXPECT_TRUE(p.useReliableUdp());
  EXPECT_FALSE(p.isEndCandidate());
}

}  // namespace
