// Answers the negotiator builds for a range of offers, checked by a python3 checker of the
// RFC 3264 / RFC 4568 / RFC 4733 offer-answer rules (oa_check.py).
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "CNegoFactory.h"
#include "NegotiatorTestUtil.h"
#include "TestPeers.h"

using namespace negotest;

namespace {

const char* const kOffers[] = {
    // RFC 3264 s.10.1
    "m=audio 49170 RTP/AVP 0 8 97\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:8 PCMA/8000\r\n"
    "a=rtpmap:97 iLBC/8000\r\nm=video 51372 RTP/AVP 31 32\r\na=rtpmap:31 H261/90000\r\n"
    "a=rtpmap:32 MPV/90000\r\n",
    // RFC 3264 s.10.2, second offer
    "m=audio 49170 RTP/AVP 0 97 98\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:97 iLBC/8000\r\n"
    "a=rtpmap:98 telephone-event/8000\r\nm=video 0 RTP/AVP 31\r\n",
    "m=video 5000 RTP/AVP 97 34\r\na=rtpmap:97 H264/90000\r\n"
    "a=fmtp:97 profile-level-id=42c01e;packetization-mode=1;sprop-parameter-sets=Z0LAFtkAoD2wEQAAAwABAAADAB4PFi5I,aM48gA==\r\n"
    "a=rtpmap:34 H263/90000\r\na=fmtp:34 CIF=1;QCIF=2\r\na=recvonly\r\n"
    "m=message 9 TCP/MSRP *\r\na=accept-types:text/plain\r\n"
    "m=audio 4000 RTP/AVP 96 101\r\na=rtpmap:96 AMR-WB/16000\r\na=fmtp:96 octet-align=1\r\n"
    "a=rtpmap:101 telephone-event/16000\r\na=sendonly\r\n",
    "m=audio 4000 RTP/SAVP 110 0 13\r\na=crypto:3 AES_CM_128_HMAC_SHA1_80 "
    "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20\r\na=rtpmap:110 AMR/8000\r\n"
    "a=fmtp:110 mode-set=2;octet-align=0\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:13 CN/8000\r\n"
    "a=ptime:40\r\nm=audio 4002 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
    "m=audio 4000 RTP/AVP 9 8\r\na=rtpmap:9 G722/8000\r\na=inactive\r\n",
    "m=audio 4000 RTP/AVP 18 0 102\r\nc=IN IP4 0.0.0.0\r\na=rtpmap:102 telephone-event/8000\r\n"
    "m=video 5000 RTP/SAVP 115\r\na=rtpmap:115 H263-2000/90000\r\na=fmtp:115 QCIF=1\r\n"
    "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\n"
    "a=extmap:4 urn:3gpp:video-orientation\r\n",
    // Feedback and DTLS transports next to a best-effort crypto line on RTP/AVP.
    "m=audio 4000 RTP/AVPF 0\r\na=rtpmap:0 PCMU/8000\r\n"
    "m=audio 4002 UDP/TLS/RTP/SAVP 0\r\na=fingerprint:sha-256 00:11\r\n"
    "m=audio 4004 RTP/AVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
    "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR\r\na=rtpmap:0 PCMU/8000\r\n"
    "m=video 5000 RTP/SAVP 34\r\na=rtpmap:34 H263/90000\r\n",
};

TEST(NegotiatorAnswerPythonInteropTest, AnswersFollowTheOfferAnswerRules) {
  ASSERT_TRUE(qxtest::HaveProgram("python3"));
  char dir[] = "/tmp/qx-oacheck-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string files;
  int pairs = 0;
  for (bool secure : {false, true}) {
    for (tsmNegoPriority priority : {NEGO_PRIORITY_REMOTE, NEGO_PRIORITY_LOCAL}) {
      for (const char* media : kOffers) {
        CNegoFactory factory;
        factory.Init(0xFFFFFFFFu);
        factory.SetSRtp(secure);
        factory.SetComportNoise(true);
        factory.SetAudioNegoPriority(priority);
        factory.SetVideoNegoPriority(priority);
        ISDPNegotiator* n = factory.SDPNegotiatorCreate();
        ASSERT_NE(n, nullptr);
        VRefPtr<ISdp> offer = Remote(media);
        if (n->RecvOffer(offer.Get()) == 0) {
          VRefPtr<ISdp> answer = Local("192.0.2.1");
          SDP_MEDIA_FORMAT f;
          EXPECT_GE(n->CreateAnswer(answer.Get(), f, true, true), 0) << media;
          VString offerText;
          VString answerText;
          offer->Encode(offerText);
          answer->Encode(answerText);
          std::string base = std::string(dir) + "/" + std::to_string(pairs++);
          std::ofstream(base + ".offer") << offerText.GetConstData();
          std::ofstream(base + ".answer") << answerText.GetConstData();
          files += " " + base + ".offer " + base + ".answer";
        }
        factory.SDPNegotiatorDestroy(n);
      }
    }
  }
  EXPECT_GE(pairs, 20);
  std::string output = std::string(dir) + "/result";
  std::string command = "python3 " + qxtest::SourceDir() +
                        "/tests/2_Library/05_Media/SdpNegotiatorApi/oa_check.py" + files + " > " + output;
  int rc = system(command.c_str());
  std::ifstream in(output);
  std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(rc, 0) << report;
  EXPECT_NE(report.find("0 faults"), std::string::npos) << report;
  system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace
