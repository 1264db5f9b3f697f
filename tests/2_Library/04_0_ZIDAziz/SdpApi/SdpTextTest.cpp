// SDP text written and read: the wire text is worked by hand from RFC 8866 (RFC 4566) and the
// RFC 3264 examples.
#include <gtest/gtest.h>

#include "android/log_capture.h"

#include "SdpTestUtil.h"

namespace {

const std::string kSessionHead = Lines({"v=0", "o=- 7 1 IN IP4 192.0.2.10", "s=call"});

TEST(SdpTextTest, LocalAudioDescriptionIsWrittenAsNineLines) {
  VRefPtr<ISdp> sdp;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(Addr("192.0.2.10").Get(), &sdp));
  VRefPtr<ISdpMedia> audio = NewMedia("audio", "RTP/AVP");
  audio->SetPort(40000);
  audio->AddFmt("0");
  audio->AddFmt("101");
  audio->AddBandwidth("AS:64");
  audio->AddAttribute("rtpmap", "0 PCMU/8000");
  audio->AddAttribute("sendrecv", "");
  sdp->AddMedia(audio.Get());
  EXPECT_EQ(Write(sdp.Get()), Lines({"v=0", "o=- 0 0 IN IP4 192.0.2.10", "s=-",
                                     "c=IN IP4 192.0.2.10", "t=0 0",
                                     "m=audio 40000 RTP/AVP 0 101", "b=AS:64",
                                     "a=rtpmap:0 PCMU/8000", "a=sendrecv"}));
}

TEST(SdpTextTest, DescriptionWithoutMediaHasFiveLinesAndIPv6WritesIP6) {
  VRefPtr<ISdp> sdp;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdp(Addr("2001:db8::7", 6).Get(), &sdp));
  EXPECT_EQ(Write(sdp.Get()),
            Lines({"v=0", "o=- 0 0 IN IP6 2001:db8::7", "s=-", "c=IN IP6 2001:db8::7", "t=0 0"}));
}

// RFC 8866 section 5 example, numbers kept below 2^31 so that they read back unchanged.
TEST(SdpTextTest, RfcSessionExampleReadsAndWritesBackLineForLine) {
  std::string text = Lines({"v=0", "o=jdoe 2890844 2890842 IN IP4 10.47.16.5", "s=SDP Seminar",
                            "i=A Seminar on the session description protocol",
                            "u=http://www.example.com/seminars/sdp.pdf",
                            "e=j.doe@example.com (Jane Doe)", "c=IN IP4 224.2.17.12/127",
                            "t=2873397 2873404", "a=recvonly", "m=audio 49170 RTP/AVP 0",
                            "m=video 51372 RTP/AVP 99", "a=rtpmap:99 h263-1998/90000"});
  bool ok = false;
  VRefPtr<ISdp> sdp = Read(text, &ok);
  ASSERT_TRUE(ok) << qxplatform::LogCaptureDump();
  EXPECT_EQ(Write(sdp.Get()), text);
  EXPECT_STREQ(sdp->GetOrigin()->GetUserName(), "jdoe");
  EXPECT_EQ(sdp->GetOrigin()->GetSessionId(), 2890844u);
  EXPECT_EQ(sdp->GetConnection()->GetTtl(), 127);
  EXPECT_EQ(sdp->GetStartTime(), 2873397u);
  ASSERT_EQ(sdp->GetMediaCollection()->GetMediaCount(), 2u);
  ISdpMedia* video = sdp->GetMediaCollection()->GetMedia(1);
  EXPECT_STREQ(video->GetMediaType(), "video");
  EXPECT_EQ(video->GetPort(), 51372);
  EXPECT_STREQ(video->GetAttribute("RTPMAP", 0)->GetValue(), "99 h263-1998/90000");
}

// RFC 3264 section 10.1 offer: read with c= after t=, written in the fixed order, the
// origin's eleven-digit numbers held at 2147483647.
TEST(SdpTextTest, Rfc3264OfferIsWrittenInTheFixedLineOrder) {
  bool ok = false;
  VRefPtr<ISdp> sdp = Read(Lines({"v=0", "o=carol 28908764872 28908764872 IN IP4 100.3.6.6",
                                  "s=-", "t=0 0", "c=IN IP4 192.0.2.4", "m=audio 0 RTP/AVP 0 1 3",
                                  "a=rtpmap:0 PCMU/8000", "a=rtpmap:1 1016/8000",
                                  "a=rtpmap:3 GSM/8000", "m=video 0 RTP/AVP 31 34",
                                  "a=rtpmap:31 H261/90000", "a=rtpmap:34 H263/90000"}),
                           &ok);
  ASSERT_TRUE(ok) << qxplatform::LogCaptureDump();
  EXPECT_EQ(Write(sdp.Get()),
            Lines({"v=0", "o=carol 2147483647 2147483647 IN IP4 100.3.6.6", "s=-",
                   "c=IN IP4 192.0.2.4", "t=0 0", "m=audio 0 RTP/AVP 0 1 3",
                   "a=rtpmap:0 PCMU/8000", "a=rtpmap:1 1016/8000", "a=rtpmap:3 GSM/8000",
                   "m=video 0 RTP/AVP 31 34", "a=rtpmap:31 H261/90000",
                   "a=rtpmap:34 H263/90000"}));
}

// Texts that read, and what they are written back as.
TEST(SdpTextTest, AcceptedTextsAreWrittenBackInTheirNormalForm) {
  const std::string out = kSessionHead + Lines({"t=0 0"});
  struct Case {
    std::string in;
    std::string written;
  } const cases[] = {
      // LF line ends everywhere, also on c= lines (RFC 8866 section 5 asks readers to take them)
      {Lines({"v=0", "o=- 7 1 IN IP4 192.0.2.10", "s=call", "c=IN IP4 192.0.2.1", "t=0 0",
              "m=audio 4000 RTP/AVP 0"}, "\n"),
       kSessionHead + Lines({"c=IN IP4 192.0.2.1", "t=0 0", "m=audio 4000 RTP/AVP 0"})},
      // blanks after v= and between the t= numbers
      {Lines({"v= 0", "o=- 7 1 IN IP4 192.0.2.10", "s=call", "t=0  0", "m=audio 4000 RTP/AVP 0"}),
       out + Lines({"m=audio 4000 RTP/AVP 0"})},
      {kSessionHead + Lines({"c=IN IP4 224.2.1.1/127/3", "t=0 0", "m=audio 4000 RTP/AVP 0"}),
       kSessionHead + Lines({"c=IN IP4 224.2.1.1/127/3", "t=0 0", "m=audio 4000 RTP/AVP 0"})},
      {Lines({"v=0", "o=- 123456789012345678901 1 IN IP4 192.0.2.10", "s=call", "t=0 0",
              "m=audio 4000 RTP/AVP 0"}),
       Lines({"v=0", "o=- 2147483647 1 IN IP4 192.0.2.10", "s=call", "t=0 0",
              "m=audio 4000 RTP/AVP 0"})},
      // port count dropped; 65535 is the highest port
      {kSessionHead + Lines({"t=0 0", "m=audio 49170/2 RTP/AVP 0", "m=audio 65535 RTP/AVP 8"}),
       out + Lines({"m=audio 49170 RTP/AVP 0", "m=audio 65535 RTP/AVP 8"})},
      {kSessionHead + Lines({"t=0 0", "m=message 2855 TCP/MSRP *", "m=video 0 RTP/AVP"}),
       out + Lines({"m=message 2855 TCP/MSRP *", "m=video 0 RTP/AVP"})},
      // attribute names are RFC tokens; an empty value is written as a flag
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0", "a=x_y:1", "a=kice-ufrag:abc",
                             "a=foo:"}),
       out + Lines({"m=audio 4000 RTP/AVP 0", "a=x_y:1", "a=kice-ufrag:abc", "a=foo"})},
      // any last line may end the text without its line end (RFC 8866 section 5 tolerance)
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0"}) + "a=sendrecv",
       out + Lines({"m=audio 4000 RTP/AVP 0", "a=sendrecv"})},
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0"}) + "b=AS:64",
       out + Lines({"m=audio 4000 RTP/AVP 0", "b=AS:64"})},
      {kSessionHead + Lines({"t=0 0"}) + "m=audio 4000 RTP/AVP 0",
       out + Lines({"m=audio 4000 RTP/AVP 0"})},
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0"}) + "a=rtpmap:0 PCMU/8000",
       out + Lines({"m=audio 4000 RTP/AVP 0", "a=rtpmap:0 PCMU/8000"})},
      // an empty session name is read (RFC 8866 section 5.3) and written as "-"
      {Lines({"v=0", "o=- 7 1 IN IP4 192.0.2.10", "s=", "t=0 0", "m=audio 4000 RTP/AVP 0"}),
       Lines({"v=0", "o=- 7 1 IN IP4 192.0.2.10", "s=-", "t=0 0", "m=audio 4000 RTP/AVP 0"})},
      // r=, z= and capital letters are dropped, a session-level k= too; media i=, b=, k= kept
      {kSessionHead + Lines({"k=clear:x", "t=0 0", "r=7d 1h 0 25h", "z=2882844526 -1h", "X=1",
                             "m=audio 4000 RTP/AVP 0", "i= title", "b=AS:64", "k=prompt",
                             "s=dropped"}),
       out + Lines({"m=audio 4000 RTP/AVP 0", "i=title", "b=AS:64", "k=prompt"})},
      // empty lines after the last line are the body's padding
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0", "", ""}),
       out + Lines({"m=audio 4000 RTP/AVP 0"})},
      // three colons in a row read as two
      {kSessionHead + Lines({"c=IN IP6 2001:db8:::1", "t=0 0", "m=audio 4000 RTP/AVP 0"}),
       kSessionHead + Lines({"c=IN IP6 2001:db8::1", "t=0 0", "m=audio 4000 RTP/AVP 0"})},
  };
  for (const Case& c : cases) {
    bool ok = false;
    VRefPtr<ISdp> sdp = Read(c.in, &ok);
    EXPECT_TRUE(ok) << c.in << qxplatform::LogCaptureDump();
    EXPECT_EQ(Write(sdp.Get()), c.written) << c.in;
  }
}

TEST(SdpTextTest, ConnectionNumbersAndSessionTextsAreRead) {
  bool ok = false;
  VRefPtr<ISdp> sdp = Read(kSessionHead + Lines({"i=about", "e=a@example.com", "p=+1 555",
                                                 "c=IN IP6 FF15::101/3", "t=0 0",
                                                 "m=audio 4000 RTP/AVP 0"}),
                           &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(sdp->GetConnection()->GetTtl(), 3);
  EXPECT_EQ(sdp->GetConnection()->GetNumberOfAddresses(), 1u);
  EXPECT_EQ(sdp->GetConnection()->GetAddress()->GetInetVersion(), 6);
  EXPECT_STREQ(sdp->GetSessionName(), "call");
  std::string written = Write(sdp.Get());
  EXPECT_NE(written.find("\r\ni=about\r\ne=a@example.com\r\np=+1 555\r\nc=IN IP6 "),
            std::string::npos)
      << written;
}

// Texts that are refused, with the innermost line logged.
TEST(SdpTextTest, MalformedTextsAreRefusedWithTheirReason) {
  const std::string media = Lines({"m=audio 4000 RTP/AVP 0"});
  struct Case {
    std::string in;
    const char* log;  // nullptr: refused without a line of its own
  } const cases[] = {
      {"", nullptr},
      // v=, o=, s= and t= are required (RFC 8866 section 5)
      {Lines({"v=0", "o=- 7 1 IN IP4 192.0.2.10", "t=0 0"}) + media, "Sdp Decode Error : missing s= line"},
      {Lines({"v=0", "s=x", "t=0 0"}) + media, "Sdp Decode Error : missing o= line"},
      {Lines({"o=- 7 1 IN IP4 192.0.2.10", "s=x", "t=0 0"}) + media, "Sdp Decode Error : missing v= line"},
      {kSessionHead + media, "Sdp Decode Error : missing t= line"},
      {kSessionHead + Lines({"t=0 0"}), nullptr},
      {Lines({"v=0", "o=- 7 1 IN IP4 192.0.2.10", "s=x", "i=", "t=0 0"}) + media,
       "Sdp Decode Error : Byte String fail!"},
      // a port is 16 bits (RFC 8866 section 5.14)
      {kSessionHead + Lines({"t=0 0", "m=audio 70000 RTP/AVP 8"}), "SdpMedia Decode Error : Port out of range"},
      {kSessionHead + Lines({"t=0 0", "m=audio 65536 RTP/AVP 8"}), "SdpMedia Decode Error : Port out of range"},
      // a line that is not <type>=<value>, inside a section, between sections or after a blank
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0", "!!garbage", "m=video 5000 RTP/AVP 34"}),
       "Sdp Decode Error : unreadable line at "},
      {kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0", "a=sendrecv", "", "garbage"}),
       "Sdp Decode Error : unreadable line at "},
      {kSessionHead + Lines({"garbage", "t=0 0"}) + media, "Sdp Decode Error : unreadable line at "},
      {kSessionHead + Lines({"c=IN IP4 192.0.2.1", "c=IN IP4 192.0.2.2", "t=0 0"}) + media,
       "Sdp Decode Error : _connection is already exist!"},
      {kSessionHead + Lines({"t=0 0"}) + media +
           Lines({"c=IN IP4 192.0.2.1", "c=IN IP4 192.0.2.2"}),
       "SdpMedia Decode Error : _connection is already exist"},
      {kSessionHead + Lines({"c=IN IP4 224.2.1.1/300", "t=0 0"}) + media,
       "SdpConnection Decode Error : TTL Limit"},
      {kSessionHead + Lines({"t=0 0", "m=audio 49170 / 2 RTP/AVP 0"}),
       "SdpMedia Decode Error : missing Number Of Ports"},
      {kSessionHead + Lines({"t=0 0"}) + media + Lines({"a=x y"}),
       "SdpAttribute Error : Missing EOF"},
      {kSessionHead + Lines({"t=0 0"}) + media + "b=AS:64 x\r\r\n", "SdpMedia Decode Error : missing EOF"},
      {Lines({"v=x", "o=- 7 1 IN IP4 192.0.2.10", "s=call", "t=0 0"}) + media,
       "Sdp Decode Error : Protocol Version!"},
      {Lines({"v=0", "o=- 7 IN IP4 192.0.2.10", "s=call", "t=0 0"}) + media,
       "Sdp Origin Parse Error : version ID"},
      {Lines({"v=0", "o=- 7 1 IN IP5 192.0.2.10", "s=call", "t=0 0"}) + media,
       "Sdp Origin Parse Error : IP4 or IP6"},
      {kSessionHead + Lines({"t=0"}) + media, "Sdp Decode Error : stopTime t number"},
      {kSessionHead + Lines({"t=0 0", "m=/4000 RTP/AVP 0"}),
       "SdpMedia Decode Error : missing Media Type"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    bool ok = true;
    Read(c.in, &ok);
    EXPECT_FALSE(ok) << c.in;
    if (c.log) {
      EXPECT_TRUE(qxplatform::LogCaptureContains("", c.log)) << c.in << qxplatform::LogCaptureDump();
    }
  }
}

TEST(SdpTextTest, FailureInsideAMediaSectionIsLoggedAtEveryLevel) {
  qxplatform::LogCaptureClear();
  bool ok = true;
  Read(kSessionHead + Lines({"t=0 0", "m=audio 4000 RTP/AVP 0", "a=x y"}), &ok);
  EXPECT_FALSE(ok);
  for (const char* line : {"SdpAttribute Error : Missing EOF", "SdpMedia Decode Error : missing a line",
                           "SdpMediaCollection Error : media Decode", "Sdp Decode Error : m line"}) {
    EXPECT_TRUE(qxplatform::LogCaptureContains("", line)) << line;
  }
}

TEST(SdpTextTest, ElementWithoutAddressOrNameWritesNoLine) {
  VRefPtr<ISdp> sdp = NewSdp();
  VRefPtr<ISdpOrigin> origin;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdpOrigin(&origin));
  sdp->SetOrigin(origin.Get());
  VRefPtr<ISdpConnection> connection;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdpConnection(&connection));
  sdp->SetConnection(connection.Get());
  VRefPtr<ISdpAttribute> nameless;
  ASSERT_TRUE(ISdpFactory::GetSdpFactory()->CreateSdpAttribute(&nameless));
  sdp->AddAttribute(nameless.Get());
  EXPECT_EQ(Write(sdp.Get()), Lines({"v=0", "s=-", "t=0 0"}));
  VString text("kept");
  EXPECT_FALSE(origin->Encode(text));
  EXPECT_STREQ(text.GetConstData(), "kept");
}

}  // namespace
