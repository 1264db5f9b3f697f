// Written SDP text against a python3 checker of the RFC 8866 grammar (sdp_check.py): every
// body must pass, and the media lines it reads must be those of the objects written.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestPeers.h"

#include "SdpTestUtil.h"

namespace {

std::string MediaLine(ISdpMedia* m) {
  std::string line = std::string(m->GetMediaType()) + " " + std::to_string(m->GetPort()) + " " +
                     m->GetTransport();
  for (unsigned i = 0; i < m->GetFmtCount(); ++i) line += std::string(" ") + m->GetFmt(i);
  return line;
}

TEST(SdpTextPythonInterop, WrittenDescriptionsFollowTheGrammar) {
  ASSERT_TRUE(qxtest::HaveProgram("python3"));
  const char* source = getenv("QX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  std::vector<VRefPtr<ISdp> > bodies;
  {
    VRefPtr<ISdp> sdp;
    ISdpFactory::GetSdpFactory()->CreateSdp(Addr("2001:db8::10", 6).Get(), &sdp);
    sdp->GetOrigin()->SetSessionId(3000000000u);
    VRefPtr<ISdpMedia> audio = NewMedia("audio", "RTP/SAVP");
    audio->SetPort(40002);
    for (const char* f : {"96", "0", "101"}) audio->AddFmt(f);
    audio->AddBandwidth("AS:64");
    audio->AddAttribute("crypto", "1 AES_CM_128_HMAC_SHA1_80 inline:WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz");
    audio->AddAttribute("rtpmap", "96 AMR/8000");
    audio->AddAttribute("sendrecv", "");
    sdp->AddMedia(audio.Get());
    VRefPtr<ISdpMedia> video = NewMedia("video", "RTP/AVP");
    video->SetPort(50000);
    video->AddFmt("34");
    VRefPtr<ISdpConnection> connection;
    ISdpFactory::GetSdpFactory()->CreateSdpConnection(&connection);
    connection->SetAddress(Addr("224.2.1.1").Get());
    connection->SetTtl(127);
    connection->SetNumberOfAddresses(3);
    video->SetConnection(connection.Get());
    video->SetTitle("camera");
    sdp->AddMedia(video.Get());
    bodies.push_back(sdp);
  }
  const std::string read[] = {
      Lines({"v=0", "o=jdoe 2890844 2890842 IN IP4 10.47.16.5", "s=SDP Seminar",
             "i=A Seminar on the session description protocol",
             "u=http://www.example.com/seminars/sdp.pdf", "e=j.doe@example.com (Jane Doe)",
             "c=IN IP4 224.2.17.12/127", "t=2873397 2873404", "a=recvonly",
             "m=audio 49170 RTP/AVP 0", "m=video 51372 RTP/AVP 99",
             "a=rtpmap:99 h263-1998/90000"}),
      Lines({"v=0", "o=carol 28908764872 28908764872 IN IP4 100.3.6.6", "s=-", "t=0 0",
             "c=IN IP4 192.0.2.4", "m=audio 0 RTP/AVP 0 1 3", "a=rtpmap:0 PCMU/8000",
             "m=message 2855 TCP/MSRP *", "a=path:msrp://192.0.2.1:2855/x;tcp"}),
  };
  for (const std::string& text : read) {
    bool ok = false;
    bodies.push_back(Read(text, &ok));
    ASSERT_TRUE(ok) << text;
  }
  VRefPtr<ISdp> hold;
  ASSERT_TRUE(bodies[0]->CreateHold(&hold));
  bodies.push_back(hold);

  char dir[] = "/tmp/qx-sdp-check-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string files;
  std::string expected;
  for (size_t i = 0; i < bodies.size(); ++i) {
    std::string name = std::string(dir) + "/body" + std::to_string(i) + ".sdp";
    std::ofstream(name, std::ios::binary) << Write(bodies[i].Get());
    files += " " + name;
    ISdpMediaCollection* media = bodies[i]->GetMediaCollection();
    for (unsigned m = 0; m < media->GetMediaCount(); ++m) expected += MediaLine(media->GetMedia(m)) + "\n";
  }
  std::string output = std::string(dir) + "/out.txt";
  std::string command = "python3 " + std::string(source) +
                        "/tests/2_Library/04_0_ZIDAziz/SdpApi/sdp_check.py" + files + " > " + output;
  int rc = system(command.c_str());
  std::stringstream got;
  got << std::ifstream(output).rdbuf();
  EXPECT_EQ(rc, 0) << got.str();
  EXPECT_EQ(got.str(), expected);
  for (size_t i = 0; i < bodies.size(); ++i) unlink((std::string(dir) + "/body" + std::to_string(i) + ".sdp").c_str());
  unlink(output.c_str());
  rmdir(dir);
}

}  // namespace
