// The ports a negotiator is given are held by sockets until its media are negotiated: the
// kernel's answers to another program's bind (EADDRINUSE while held, taken once negotiated),
// and ports another program holds (its RTP or its RTCP port) passed over.
#include <gtest/gtest.h>

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "android/log_capture.h"

#include "CNegoFactory.h"
#include "NegotiatorTestUtil.h"
#include "TestPeers.h"

using namespace negotest;

namespace {

// Sixteen ports from an even one, free on this host now and ours alone among the test
// processes (ctest runs cases side by side).
uint32_t FreeBlock() {
  const int base = qxtest::FreeLoopbackBlock(16);
  return base > 0 ? static_cast<uint32_t>(base) : 0;
}

int OtherProgramBinds(uint32_t port) { return qxtest::HoldLoopbackUdp(static_cast<int>(port)); }

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) close(fd);
  }
};

TEST(NegoFactoryPortHoldTest, PortsInUseElsewhereArePassedOverAndAPortGivenIsHeldUntilNegotiated) {
  const struct {
    const char* what;
    std::vector<uint32_t> taken;  // offsets from the range's first port another program holds
    int audio;                    // the offset handed out, -1 none
  } cases[] = {
      {"all free", {}, 0},
      {"its RTP port taken", {0}, 2},
      {"its RTCP port taken", {1}, 2},
      {"the next two pairs taken one port each", {0, 3}, 4},
      {"every pair taken", {0, 2, 5}, -1},
  };
  for (const auto& c : cases) {
    uint32_t base = FreeBlock();
    ASSERT_NE(base, 0u) << "no free ports for the test";
    Sockets others;
    for (uint32_t offset : c.taken) {
      int fd = OtherProgramBinds(base + offset);
      ASSERT_GE(fd, 0) << c.what << ": " << strerror(errno);
      others.fds.push_back(fd);
    }
    CNegoFactory f;
    f.SetHoldPorts(true);  // as the calls' factory does
    ASSERT_TRUE(f.SetAudioPortRange(base, base + 4));
    ASSERT_TRUE(f.SetVideoPortRange(base + 8, base + 8));
    qxplatform::LogCaptureClear();
    ISDPNegotiator* n = f.SDPNegotiatorCreate();
    if (c.audio < 0) {
      EXPECT_EQ(n, nullptr) << c.what;
      std::string line = "no free audio port in " + std::to_string(base) + "-" + std::to_string(base + 4) +
                         " (0 in use, 3 by other programs)";
      EXPECT_TRUE(qxplatform::LogCaptureContains("", line.c_str())) << c.what << qxplatform::LogCaptureDump();
      if (n != nullptr) f.SDPNegotiatorDestroy(n);
      continue;
    }
    ASSERT_NE(n, nullptr) << c.what;
    CNegotiator* negotiator = static_cast<CNegotiator*>(n);
    const uint32_t audio = base + static_cast<uint32_t>(c.audio);
    EXPECT_EQ(negotiator->GetAudioPort(), audio) << c.what;
    EXPECT_EQ(negotiator->GetVideoPort(), base + 8) << c.what;
    // Offered, not yet answered: the RTP and RTCP ports of both kinds are ours.
    VRefPtr<ISdp> offer = Local("127.0.0.1");
    ASSERT_EQ(n->CreateOffer(offer.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0) << c.what;
    for (uint32_t port : {audio, audio + 1, base + 8, base + 9}) {
      int fd = OtherProgramBinds(port);
      EXPECT_LT(fd, 0) << c.what << ": port " << port << " taken while held";
      if (fd >= 0) close(fd);
      else EXPECT_EQ(errno, EADDRINUSE) << c.what << ": port " << port;
    }
    // Answered: the media bind them now.
    SDP_MEDIA_FORMAT format;
    ASSERT_GE(n->RecvAnswer(Remote("m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n").Get(), format, true), 0)
        << c.what;
    EXPECT_EQ(format.audio.transportAddr.localPort, audio) << c.what;
    for (uint32_t port : {audio, audio + 1, base + 8, base + 9}) {
      int fd = OtherProgramBinds(port);
      EXPECT_GE(fd, 0) << c.what << ": port " << port << " still held: " << strerror(errno);
      if (fd >= 0) close(fd);
    }
    f.SDPNegotiatorDestroy(n);
  }
}

// A negotiator destroyed before any answer (a call that failed) gives its sockets up too.
TEST(NegoFactoryPortHoldTest, ADestroyedNegotiatorHoldsNothing) {
  uint32_t base = FreeBlock();
  ASSERT_NE(base, 0u);
  CNegoFactory f;
  f.SetHoldPorts(true);
  f.SetSRtp(true);  // the raised secure port, 2 above, is held as well
  ASSERT_TRUE(f.SetAudioPortRange(base, base + 4));
  ASSERT_TRUE(f.SetVideoPortRange(base + 8, base + 8));
  ISDPNegotiator* n = f.SDPNegotiatorCreate();
  ASSERT_NE(n, nullptr);
  for (uint32_t offset : {0u, 1u, 2u, 3u, 8u, 9u}) {
    int fd = OtherProgramBinds(base + offset);
    EXPECT_LT(fd, 0) << "port " << base + offset << " taken while held";
    if (fd >= 0) close(fd);
  }
  f.SDPNegotiatorDestroy(n);
  for (uint32_t offset : {0u, 1u, 2u, 3u, 8u, 9u}) {
    int fd = OtherProgramBinds(base + offset);
    EXPECT_GE(fd, 0) << "port " << base + offset << ": " << strerror(errno);
    if (fd >= 0) close(fd);
  }
}

}  // namespace
