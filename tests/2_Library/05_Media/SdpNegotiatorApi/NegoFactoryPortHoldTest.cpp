// The ports a negotiator is given are held by sockets until the media take them: the kernel's
// answers to another program's bind (EADDRINUSE while held, also once negotiated, taken once
// handed to the media), ports another program holds (its RTP or its RTCP port, shared with
// SO_REUSEADDR or not) passed over, only the ports a description names held, and a hold that
// gets no socket (out of descriptors) reported as such.
#include <gtest/gtest.h>

#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

// Whether another program can bind port now (the socket is closed again).
bool Free(uint32_t port) {
  int fd = OtherProgramBinds(port);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) close(fd);
  }
};

TEST(NegoFactoryPortHoldTest, PortsInUseElsewhereArePassedOverAndAPortGivenIsHeldUntilTheMediaTakeIt) {
  const struct {
    const char* what;
    std::vector<uint32_t> taken;  // offsets from the range's first port another program holds
    bool shared;                  // that program binds with SO_REUSEADDR
    int audio;                    // the offset handed out, -1 none
  } cases[] = {
      {"all free", {}, false, 0},
      {"its RTP port taken", {0}, false, 2},
      {"its RTCP port taken", {1}, false, 2},
      {"the next two pairs taken one port each", {0, 3}, false, 4},
      {"every pair taken", {0, 2, 5}, false, -1},
      // The media engine's own bind shares with nobody: a shared port would fail it.
      {"its RTP port taken by a sharing socket", {0}, true, 2},
      {"its RTCP port taken by a sharing socket", {1}, true, 2},
  };
  for (const auto& c : cases) {
    uint32_t base = FreeBlock();
    ASSERT_NE(base, 0u) << "no free ports for the test";
    Sockets others;
    for (uint32_t offset : c.taken) {
      int fd = qxtest::HoldUdp(static_cast<int>(base + offset), false, c.shared);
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
    // Offered, not yet answered: the audio RTP and RTCP ports are ours; the offer names no
    // video port, so none is held.
    VRefPtr<ISdp> offer = Local("127.0.0.1");
    ASSERT_EQ(n->CreateOffer(offer.Get(), OFFER_SENDRECV, OFFER_NONE, true), 0) << c.what;
    auto heldByUs = [&c](uint32_t port) {
      int fd = OtherProgramBinds(port);
      EXPECT_LT(fd, 0) << c.what << ": port " << port << " taken while held";
      if (fd >= 0) close(fd);
      else EXPECT_EQ(errno, EADDRINUSE) << c.what << ": port " << port;
    };
    for (uint32_t port : {audio, audio + 1}) heldByUs(port);
    for (uint32_t port : {base + 8, base + 9}) EXPECT_TRUE(Free(port)) << c.what << ": port " << port;
    // Answered: still ours until the media take the port, which they then bind.
    SDP_MEDIA_FORMAT format;
    ASSERT_GE(n->RecvAnswer(Remote("m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n").Get(), format, true), 0)
        << c.what;
    EXPECT_EQ(format.audio.transportAddr.localPort, audio) << c.what;
    for (uint32_t port : {audio, audio + 1}) heldByUs(port);
    ISDPNegoFactory::MediaTakePort(audio);
    for (uint32_t port : {audio, audio + 1}) {
      EXPECT_TRUE(Free(port)) << c.what << ": port " << port << " still held: " << strerror(errno);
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

// A call rung on an audio-only offer holds the one pair its answer names: not the video pair,
// nor, in a secure setting, the raised port its own offers would use.
TEST(NegoFactoryPortHoldTest, AnAudioOnlyOfferHoldsOnePair) {
  for (bool srtp : {false, true}) {
    SCOPED_TRACE(srtp ? "secure" : "clear");
    uint32_t base = FreeBlock();
    ASSERT_NE(base, 0u);
    CNegoFactory f;
    f.SetHoldPorts(true);
    f.SetSRtp(srtp);
    ASSERT_TRUE(f.SetAudioPortRange(base, base + 4));
    ASSERT_TRUE(f.SetVideoPortRange(base + 8, base + 8));
    ISDPNegotiator* n = f.SDPNegotiatorCreate();
    ASSERT_NE(n, nullptr);
    ASSERT_EQ(n->RecvOffer(Remote("m=audio 5000 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n").Get()), 0);
    EXPECT_FALSE(Free(base)) << "the answer's RTP port";
    EXPECT_FALSE(Free(base + 1)) << "the answer's RTCP port";
    for (uint32_t offset : {2u, 3u, 8u, 9u}) EXPECT_TRUE(Free(base + offset)) << "port " << base + offset;
    f.SDPNegotiatorDestroy(n);
    EXPECT_TRUE(Free(base));
  }
}

// Out of descriptors, no port can be held: the failure is logged as what it is, not as ports
// in use by other programs, and no port is handed out. In a child process, whose descriptor
// limit is lowered to what it has open.
TEST(NegoFactoryPortHoldTest, NoDescriptorForAHoldIsReportedAsSuch) {
  uint32_t base = FreeBlock();
  ASSERT_NE(base, 0u);
  pid_t child = fork();
  ASSERT_GE(child, 0) << strerror(errno);
  if (child == 0) {
    CNegoFactory f;
    f.SetHoldPorts(true);
    int code = 0;
    if (!f.SetAudioPortRange(base, base + 4) || !f.SetVideoPortRange(base + 8, base + 8)) code = 10;
    // Once with descriptors first: the sanitizers' own first checks of these objects need one.
    if (code == 0) f.SDPNegotiatorDestroy(f.SDPNegotiatorCreate());
    rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 256;
    if (code == 0 && setrlimit(RLIMIT_NOFILE, &limit) != 0) code = 11;
    while (code == 0 && dup(0) >= 0) {
    }
    if (code == 0 && errno != EMFILE) code = 12;
    qxplatform::LogCaptureClear();
    if (code == 0 && f.SDPNegotiatorCreate() != nullptr) code = 13;
    if (code == 0 && !qxplatform::LogCaptureContains("", "no audio port held: Too many open files")) code = 14;
    if (code == 0 && qxplatform::LogCaptureContains("", "other programs")) code = 15;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 range, 11 limit, 12 fill, 13 handed out, 14 no line, 15 wrong line";
}

}  // namespace
