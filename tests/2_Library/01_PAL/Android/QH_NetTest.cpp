/*
 * Runs the socket layer against real loopback sockets and checks returned codes, output arguments
 * and captured log lines together. The fixture gives the TCP tests a listener on a port picked by
 * the kernel, and some of them build a connected pair through it. As the sockets are non-blocking,
 * the tests wait with select before a step that depends on the other end. The remaining tests
 * cover datagrams, the errno mapping, address conversion and host name look-up.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "PalTestUtil.h"
#include "QH_Internal.h"
#include "QH_Net.h"
#include "TestPeers.h"

namespace {

// The arguments travel as long, so formats must use %ld or %lx. Arguments the format does not name
// are ignored, and text beyond 255 characters is cut off.
std::string Fmt(const char* fmt, long a, long b = 0, long c = 0) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

// Port 0 leaves the choice to the kernel at bind; QH_NetGetSockName then tells which port it was.
sockaddr_in Loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// The result points at the argument itself, so it must not outlive it.
const sockaddr* Sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// Waits until s is readable (or writable) within a second.
bool WaitReady(int s, bool forWrite) {
  // Select wants the highest descriptor plus one, hence s + 1. Exactly one ready descriptor counts
  // as success, so a timeout (0) and an error code both come back as false.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{1, 0};
  return QH_NetSelect(s + 1, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &tv) == 1;
}

// A listening TCP socket on 127.0.0.1 and a connected pair through it, made with the layer's
// own functions.
class PalNetTcp : public ::testing::Test {
 protected:
  // Binds to port 0 and reads the real address back into addr_, which the tests then connect to.
  // Listening comes before any connect, since a connect to a port nobody listens on is refused.
  void SetUp() override {
    ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_STREAM, 0, &listener_), 0);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(QH_NetBind(listener_, Sa(a), sizeof a), 0);
    ASSERT_EQ(QH_NetListen(listener_, 4), 0);
    int len = sizeof addr_;
    ASSERT_EQ(QH_NetGetSockName(listener_, reinterpret_cast<sockaddr*>(&addr_), &len), 0);
    ASSERT_EQ(len, static_cast<int>(sizeof addr_));
  }
  void TearDown() override {
    // -1 marks a socket that was never opened or is already closed. A test that closes one of
    // these itself must set it back to -1, or the descriptor is closed twice.
    for (int s : {client_, server_, listener_})
      if (s >= 0) QH_NetCloseSocket(s);
  }

  // Fills client_ and server_ and expects both to be unused. A failed ASSERT here leaves only this
  // helper, and the calling test goes on.
  void ConnectPair() {
    ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_STREAM, 0, &client_), 0);
    int r = QH_NetSockConnect(client_, Sa(addr_), sizeof addr_);
    // On loopback the connect may finish at once or still be under way, and both are fine here.
    ASSERT_TRUE(r == 0 || r == V_E_WOULDBLOCK) << r;
    // Accept does not block, so it would fail if called before the connection has reached the
    // listener.
    ASSERT_TRUE(WaitReady(listener_, false));
    sockaddr_in peer{};
    int len = sizeof peer;
    ASSERT_EQ(QH_NetAccept(listener_, reinterpret_cast<sockaddr*>(&peer), &len, &server_), 0);
    // A writable client means that its side of the connect has ended too.
    ASSERT_TRUE(WaitReady(client_, true));
  }

  int listener_ = -1;
  int client_ = -1;
  int server_ = -1;
  sockaddr_in addr_{};
};

TEST_F(PalNetTcp, NonBlockingConnectAnswersWouldBlockThenCompletes) {
  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_STREAM, 0, &client_), 0);
  EXPECT_NE(fcntl(client_, F_GETFL) & O_NONBLOCK, 0) << "sockets are made non-blocking";
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_NetSockConnect(client_, Sa(addr_), sizeof addr_), V_E_WOULDBLOCK);
  // 115 is EINPROGRESS on Linux. The open bracket ends the search text so that no longer number
  // can match.
  auto line = paltest::FindLine(paltest::kTag, "QH_NetError() func:QH_NetSockConnect, err:115(");
  EXPECT_EQ(line.prio, 3) << "a connect under way is a debug line\n" << qxplatform::LogCaptureDump();

  ASSERT_TRUE(WaitReady(client_, true));
  // Starts at -1 so that the 0 expected below must have been written by the call. SO_ERROR is
  // where the outcome of a non-blocking connect is read; writability alone would also follow a
  // failed one.
  int soError = -1;
  int len = sizeof soError;
  ASSERT_EQ(QH_NetGetSockOpt(client_, SOL_SOCKET, SO_ERROR, &soError, &len), 0);
  EXPECT_EQ(soError, 0);
  EXPECT_EQ(len, static_cast<int>(sizeof soError));
  // Asked again, the kernel reports the completed connect once, then that it is connected.
  EXPECT_EQ(QH_NetSockConnect(client_, Sa(addr_), sizeof addr_), 0);
  EXPECT_EQ(QH_NetSockConnect(client_, Sa(addr_), sizeof addr_), V_E_ISCONN);

  ASSERT_TRUE(WaitReady(listener_, false));
  sockaddr_in peer{};
  // The length is the buffer size going in and the address size coming out, so it is set anew
  // before each use.
  len = sizeof peer;
  ASSERT_EQ(QH_NetAccept(listener_, reinterpret_cast<sockaddr*>(&peer), &len, &server_), 0);
  EXPECT_NE(fcntl(server_, F_GETFL) & O_NONBLOCK, 0) << "accepted sockets are non-blocking too";
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  sockaddr_in name{};
  len = sizeof name;
  ASSERT_EQ(QH_NetGetPeerName(client_, reinterpret_cast<sockaddr*>(&name), &len), 0);
  EXPECT_EQ(name.sin_port, addr_.sin_port);
}

TEST_F(PalNetTcp, DataPassesAndPeerCloseReadsClosed) {
  ConnectPair();
  char buf[16];
  int len = sizeof buf;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_NetRecv(server_, buf, &len), V_E_WOULDBLOCK) << "nothing waiting yet";
  EXPECT_EQ(len, static_cast<int>(sizeof buf)) << "a failure leaves the length alone";
  // 11 is EAGAIN on Linux.
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "func:QH_NetRecv, err:11(").prio, 2)
      << "nothing waiting is the end of every drain: a verbose line";

  // The count is also in and out: bytes offered before the call, bytes taken after it.
  int n = 5;
  ASSERT_EQ(QH_NetSend(client_, "hello", &n), 0);
  EXPECT_EQ(n, 5);
  ASSERT_TRUE(WaitReady(server_, false));
  len = sizeof buf;
  ASSERT_EQ(QH_NetRecv(server_, buf, &len), 0);
  EXPECT_EQ(std::string(buf, static_cast<size_t>(len)), "hello");

  // 1 is SHUT_WR: the client ends its sending direction while its descriptor stays open. The
  // server then reads end of stream, reported as V_E_CLOSED with length 0, unlike the empty read
  // above, which left the length at 16.
  ASSERT_EQ(QH_NetShutDown(client_, 1), 0);
  ASSERT_TRUE(WaitReady(server_, false));
  len = sizeof buf;
  EXPECT_EQ(QH_NetRecv(server_, buf, &len), V_E_CLOSED);
  EXPECT_EQ(len, 0);
}

// Written from a signal handler, where an ordinary int would not do.
std::atomic<int> g_sigpipes{0};
void CountSigpipe(int) { g_sigpipes.fetch_add(1); }

TEST_F(PalNetTcp, ResetPeerGivesItsOwnCodeAndSendRaisesNoSigpipe) {
  ConnectPair();
  // Closing with a zero linger time makes the peer send a reset.
  linger lg{1, 0};
  ASSERT_EQ(QH_NetSetSockOpt(server_, SOL_SOCKET, SO_LINGER, &lg, sizeof lg), 0);
  ASSERT_EQ(QH_NetCloseSocket(server_), 0);
  // Keeps TearDown from closing the descriptor a second time.
  server_ = -1;

  // The default action of SIGPIPE ends the process. A counting handler turns a raised signal into
  // a failed expectation instead, and the old action is put back at the end.
  struct sigaction count{}, old{};
  count.sa_handler = CountSigpipe;
  sigemptyset(&count.sa_mask);
  ASSERT_EQ(sigaction(SIGPIPE, &count, &old), 0);
  g_sigpipes = 0;

  // The reset has to arrive first; a pending socket error makes the client readable.
  ASSERT_TRUE(WaitReady(client_, false));
  char buf[8];
  int len = sizeof buf;
  // The order matters: this read takes the pending reset error off the socket, so the sends after
  // it find a broken connection and get V_E_PIPE rather than V_E_CONNRESET.
  EXPECT_EQ(QH_NetRecv(client_, buf, &len), V_E_CONNRESET);
  int n = 3;
  EXPECT_EQ(QH_NetSend(client_, "abc", &n), V_E_PIPE);
  EXPECT_EQ(n, 3);
  n = 3;
  // With no address the datagram form sends on the connection, so it must hold back the signal as
  // well.
  EXPECT_EQ(QH_NetSendTo(client_, "abc", &n, nullptr, 0), V_E_PIPE);
  EXPECT_EQ(g_sigpipes.load(), 0) << "a send to a reset peer must not raise SIGPIPE";
  sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(PalNetTcp, MoreDetailLinesOnInvalidArguments) {
  ConnectPair();
  char expected[160];
  struct Case {
    int result;
    std::string line;
  };
  // A socket not yet connected, so that the connect below fails for its address length of 3 and
  // not for being connected already.
  int fresh = -1;
  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_STREAM, 0, &fresh), 0);
  qxplatform::LogCaptureClear();
  int bad = -1;
  // The calls run here, in order, while the array is being filled, so the capture has to be
  // cleared before this point. Each provokes EINVAL: a short address, listen on a connected
  // socket, an unknown shutdown mode, and a negative option length.
  Case cases[] = {
      {QH_NetSockConnect(fresh, Sa(addr_), 3), Fmt("s:%ld, addr:0x%lx, namelen:3", fresh,
                                                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&addr_)))},
      {QH_NetListen(client_, 2), Fmt("s:%ld, backlog:%ld", client_, 2)},
      {QH_NetShutDown(client_, 7), Fmt("s:%ld, how:%ld", client_, 7)},
      {QH_NetGetSockOpt(client_, SOL_SOCKET, SO_ERROR, &bad, &bad), ""},
  };
  // This line has five values, more than Fmt takes, so it is filled in afterwards. The pointer is
  // cut to its low 32 bits, the form the log line is expected to have. The same variable serves as
  // value and length, hence -1 for optlen.
  std::snprintf(expected, sizeof expected, "s:%d, level:%d, optname:%d, optval:0x%x, optlen:%d", client_, SOL_SOCKET,
                SO_ERROR, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&bad)), -1);
  cases[3].line = expected;
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, V_E_BADADDR) << c.line;
    EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, c.line)) << c.line << "\n" << qxplatform::LogCaptureDump();
  }
  QH_NetCloseSocket(fresh);
}

TEST_F(PalNetTcp, BindToAnAddressInUseIsRefused) {
  // The fixture's listener still holds addr_, so a second bind to it must fail.
  int s = -1;
  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_STREAM, 0, &s), 0);
  EXPECT_EQ(QH_NetBind(s, Sa(addr_), sizeof addr_), V_E_ADDRINUSE);
  QH_NetCloseSocket(s);
}

TEST(PalNet, InvalidArgumentsWriteTheirDetailLineBeforeTheError) {
  int s = -1;
  qxplatform::LogCaptureClear();
  // 12345 is no socket type, and Linux answers EINVAL for it.
  EXPECT_EQ(QH_NetSocket(AF_INET, 12345, 0, &s), V_E_BADADDR);
  EXPECT_EQ(s, -1) << "no socket is stored on failure";
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, Fmt("af:%ld, type:%ld, protocol:%ld", AF_INET, 12345, 0)))
      << qxplatform::LogCaptureDump();

  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_DGRAM, 0, &s), 0);
  sockaddr_in a = Loopback(0);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_NetBind(s, Sa(a), 3), V_E_BADADDR);
  auto lines = qxplatform::LogCaptureLines();
  // One failure must write exactly two lines: the arguments first, then the QH_NetError line with
  // 22, which is EINVAL.
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  char expected[128];
  std::snprintf(expected, sizeof expected, "s:%d, addr:0x%x, namelen:%d", s,
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&a)), 3);
  EXPECT_EQ(lines[0].text, expected);
  EXPECT_EQ(lines[0].prio, 6);
  EXPECT_EQ(lines[1].text.rfind("QH_NetError() func:QH_NetBind, err:22(", 0), 0u) << lines[1].text;

  qxplatform::LogCaptureClear();
  // SO_RCVBUF takes an int, so an option length of 1 is too short.
  int small = 1;
  EXPECT_EQ(QH_NetSetSockOpt(s, SOL_SOCKET, SO_RCVBUF, &small, 1), V_E_BADADDR);
  std::snprintf(expected, sizeof expected, "s:%d, level:%d, optname:%d, optval:0x%x, optlen:%d", s, SOL_SOCKET,
                SO_RCVBUF, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&small)), 1);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, expected)) << qxplatform::LogCaptureDump();

  qxplatform::LogCaptureClear();
  int got = -1;
  int len = 8;
  // The kernel gives EOPNOTSUPP here, which the errno table further down maps to the same code as
  // ENOPROTOOPT.
  EXPECT_EQ(QH_NetAccept(s, nullptr, &len, &got), V_E_NOPROTOOPT) << "accept on a datagram socket";
  EXPECT_EQ(got, -1);
  EXPECT_EQ(QH_NetListen(s, 1), V_E_NOPROTOOPT);
  QH_NetCloseSocket(s);

  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_STREAM, 0, &s), 0);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_NetAccept(s, nullptr, &len, &got), V_E_BADADDR) << "accept without listen";
  // len still holds 8, as the failed accepts must not change it, and the null address prints as
  // 0x0.
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, Fmt("s:%ld, addr:0x0, addlen:%ld", s, 8)))
      << qxplatform::LogCaptureDump();
  QH_NetCloseSocket(s);
  // A second close gives EBADF, which shares its code with ENOTSOCK in the errno table.
  EXPECT_EQ(QH_NetCloseSocket(s), V_E_NOTSOCK);
}

TEST(PalNet, DatagramsIncludingAnEmptyOneAreReceived) {
  int a = -1, b = -1;
  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_DGRAM, 0, &a), 0);
  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_DGRAM, 0, &b), 0);
  // Below the kernel's ephemeral range, where other programs' datagrams (RTP among them) sent
  // to the host's ports do not land before ours.
  sockaddr_in ba = Loopback(static_cast<uint16_t>(qxtest::FreeLoopbackPort(true)));
  // If the suggested port cannot be bound, the kernel picks one instead.
  if (QH_NetBind(b, Sa(ba), sizeof ba) != 0) {
    ba = Loopback(0);
    ASSERT_EQ(QH_NetBind(b, Sa(ba), sizeof ba), 0);
  }
  int len = sizeof ba;
  // Needed after the fallback, where ba still holds port 0 and could not be sent to.
  ASSERT_EQ(QH_NetGetSockName(b, reinterpret_cast<sockaddr*>(&ba), &len), 0);

  char buf[32];
  sockaddr_in from{};
  int fromlen = sizeof from;
  int n = sizeof buf;
  EXPECT_EQ(QH_NetRecvFrom(b, buf, &n, reinterpret_cast<sockaddr*>(&from), &fromlen), V_E_WOULDBLOCK);

  n = 0;
  ASSERT_EQ(QH_NetSendTo(a, "", &n, Sa(ba), sizeof ba), 0);
  ASSERT_TRUE(WaitReady(b, false));
  // n is 0 after the empty send, so the full buffer size has to be restored. Otherwise a received
  // length of 0 would prove nothing.
  n = sizeof buf;
  EXPECT_EQ(QH_NetRecvFrom(b, buf, &n, reinterpret_cast<sockaddr*>(&from), &fromlen), 0);
  EXPECT_EQ(n, 0) << "an empty datagram is a success of length 0";
  EXPECT_EQ(fromlen, static_cast<int>(sizeof from));
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  n = 4;
  ASSERT_EQ(QH_NetSendTo(a, "ping", &n, Sa(ba), sizeof ba), 0);
  EXPECT_EQ(n, 4);
  ASSERT_TRUE(WaitReady(b, false));
  n = sizeof buf;
  // The sender's address is optional: both pointers may be null.
  ASSERT_EQ(QH_NetRecvFrom(b, buf, &n, nullptr, nullptr), 0);
  EXPECT_EQ(std::string(buf, 4), "ping");

  // Starts at -1 so that the 0 must come from the call. Both datagrams have been read by now, so
  // nothing is waiting.
  int avail = -1;
  EXPECT_EQ(QH_NetIoctlSocket(b, FIONREAD, &avail), 0);
  EXPECT_EQ(avail, 0);
  QH_NetCloseSocket(a);
  QH_NetCloseSocket(b);
}

TEST(PalNet, SelectWithZeroTimeoutAndNothingReadyReturnsZero) {
  int s = -1;
  ASSERT_EQ(QH_NetSocket(AF_INET, SOCK_DGRAM, 0, &s), 0);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{0, 0};
  EXPECT_EQ(QH_NetSelect(s + 1, &set, nullptr, nullptr, &tv), 0);
  QH_NetCloseSocket(s);
  // Select overwrites the set, and on Linux the timeout too, so both are filled again before the
  // second call.
  FD_ZERO(&set);
  FD_SET(s, &set);
  tv = {0, 0};
  EXPECT_EQ(QH_NetSelect(s + 1, &set, nullptr, nullptr, &tv), V_E_NOTSOCK) << "a closed descriptor";
}

// Pins the errno mapping to plain numbers, so a changed constant shows up here. Several errnos
// share a code: EAGAIN, EALREADY and EINPROGRESS all give -2014. Values without an entry of their
// own, such as ENOMEM, and also 0, give -1.
TEST(PalNet, ErrnoMapsToItsCode) {
  struct Case {
    int err;
    int code;
  } cases[] = {
      {EPERM, -1008},          {EINTR, -2016},          {EBADF, -2004},           {EAGAIN, -2014},
      {EWOULDBLOCK, -2014},    {EACCES, -1008},         {EFAULT, -2005},          {EINVAL, -2005},
      {EPIPE, -2027},          {EBADE, -2004},          {EBADR, -2004},           {EBADFD, -2004},
      {ENOTSOCK, -2004},       {EDESTADDRREQ, -2006},   {EMSGSIZE, -2019},        {ENOPROTOOPT, -2012},
      {EPROTONOSUPPORT, -7},   {ESOCKTNOSUPPORT, -7},   {EOPNOTSUPP, -2012},      {EPFNOSUPPORT, -7},
      {EAFNOSUPPORT, -7},      {EADDRINUSE, -2007},     {EADDRNOTAVAIL, -2005},   {ENETDOWN, -2002},
      {ENETUNREACH, -2022},    {ENETRESET, -2011},      {ECONNABORTED, -2011},    {ECONNRESET, -2011},
      {ENOBUFS, -2015},        {EISCONN, -2001},        {ENOTCONN, -2008},        {ESHUTDOWN, -2020},
      {ETIMEDOUT, -2010},      {ECONNREFUSED, -2009},   {EHOSTDOWN, -2021},       {EHOSTUNREACH, -2022},
      {EALREADY, -2014},       {EINPROGRESS, -2014},    {0, -1},                  {EMFILE, -1},
      {ENOMEM, -1},            {ENOENT, -1},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(QH_NetError("QH_NetTest", c.err), c.code) << "errno " << c.err;
    auto lines = qxplatform::LogCaptureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, paltest::kTag);
    EXPECT_EQ(lines[0].text, "QH_NetError() func:QH_NetTest, err:" + std::to_string(c.err) + "(" + strerror(c.err) + ")");
    bool underWay = c.err == EALREADY || c.err == EINPROGRESS;
    // The priority separates what the code does not: EAGAIN is logged at 2 and EINPROGRESS at 3,
    // though both return -2014. Everything else, even errno 0, is logged at 6. EWOULDBLOCK equals
    // EAGAIN on Linux and so follows it.
    EXPECT_EQ(lines[0].prio, c.err == EAGAIN ? 2 : underWay ? 3 : 6) << "errno " << c.err;
  }
  errno = EMSGSIZE;
  EXPECT_EQ(QH_NetGetSystemError(), EMSGSIZE);
  QH_NetSetSystemError(0);
  EXPECT_EQ(QH_NetGetSystemError(), EMSGSIZE) << "setting the error has no effect";
}

TEST(PalNet, AddressTextAndByteOrder) {
  // The broadcast address and unreadable text give the same value, so a caller cannot tell them
  // apart by the result.
  EXPECT_EQ(QH_NetInet_addr("255.255.255.255"), 0xFFFFFFFFu);
  EXPECT_EQ(QH_NetInet_addr("1.2.x.4"), 0xFFFFFFFFu);
  EXPECT_EQ(QH_NetInet_addr("127.0.0.1"), htonl(0x7F000001));
  EXPECT_STREQ(QH_NetInet_ntoa(htonl(0xC0A80102)), "192.168.1.2");
  // These four expectations hold on a little-endian host, where the conversion swaps the bytes.
  EXPECT_EQ(QH_NetHtons(0x1234), 0x3412);
  EXPECT_EQ(QH_NetNtohs(0x3412), 0x1234);
  EXPECT_EQ(QH_NetHtonl(0x44332211u), 0x11223344u);
  EXPECT_EQ(QH_NetNtohl(0x11223344u), 0x44332211u);

  in6_addr a6{};
  EXPECT_EQ(QH_NetInet_pton(AF_INET6, "::1", &a6), 1);
  char text[INET6_ADDRSTRLEN];
  EXPECT_STREQ(QH_NetInet_ntop(AF_INET6, &a6, text, sizeof text), "::1");
  in_addr a4{};
  // 0 means the text is no address of that family; -1 means the family itself is unknown.
  EXPECT_EQ(QH_NetInet_pton(AF_INET, "::1", &a4), 0);
  EXPECT_EQ(QH_NetInet_pton(12345, "1.2.3.4", &a4), -1);
  // "::1" needs four bytes with its terminator, so a size of 2 must fail.
  EXPECT_EQ(QH_NetInet_ntop(AF_INET6, &a6, text, 2), nullptr);
}

TEST(PalNet, HostNamesResolveThroughTheSystemResolver) {
  // "localhost" from the hosts file (RFC 6761 6.3: it is the loopback address), a numeric text
  // as it stands.
  struct Case {
    const char* name;
    const char* address;
  } const cases[] = {{"localhost", "127.0.0.1"}, {"192.0.2.7", "192.0.2.7"}};
  for (const Case& c : cases) {
    // The sevens show which entries were written. count goes in as the room available, 4, and
    // comes out as the number found, 1, so entries 1 to 3 must stay 7.
    uint32_t addrs[4] = {7, 7, 7, 7};
    int count = 4;
    ASSERT_EQ(QH_NetGetHostByName(c.name, nullptr, addrs, &count), 0) << c.name;
    ASSERT_EQ(count, 1) << c.name;
    EXPECT_EQ(addrs[0], inet_addr(c.address)) << c.name;
    EXPECT_EQ(addrs[1], 7u) << "nothing written past the count";
  }
  // Bad arguments, and a name nobody knows: -1, the outputs as they were. The unknown name is
  // asked for in a network namespace of its own thread, so no query leaves the machine.
  uint32_t addrs[2] = {7, 7};
  // none stands for an array with no room, which is refused like a null argument.
  int count = 2, none = 0;
  EXPECT_EQ(QH_NetGetHostByName(nullptr, nullptr, addrs, &count), -1);
  EXPECT_EQ(QH_NetGetHostByName("", nullptr, addrs, &count), -1);
  EXPECT_EQ(QH_NetGetHostByName("localhost", nullptr, nullptr, &count), -1);
  EXPECT_EQ(QH_NetGetHostByName("localhost", nullptr, addrs, nullptr), -1);
  EXPECT_EQ(QH_NetGetHostByName("localhost", nullptr, addrs, &none), -1);
  // Starts at 0, so the -1 expected later must come from the look-up inside the thread.
  int unknown = 0;
  std::thread([&] {
    // unshare moves only the calling thread into the new namespace, so the rest of the process
    // keeps its network. It needs privileges; where it is denied, 99 makes the expectation fail
    // rather than let the query out. The captured references stay valid because the thread is
    // joined at once.
    unknown = unshare(CLONE_NEWNET) == 0 ? QH_NetGetHostByName("no-such-host.invalid", nullptr, addrs, &count) : 99;
  }).join();
  EXPECT_EQ(unknown, -1);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(addrs[0], 7u);
  EXPECT_EQ(none, 0);
}

TEST(PalNet, AsynchronousLookUpAndHooksAreStubs) {
  // The look-up reports failure even for a name that the blocking call resolves, while the three
  // hooks below report success and accept null callbacks.
  EXPECT_EQ(QH_NetGetHostByNameAsync("localhost", nullptr, nullptr), -1);
  EXPECT_EQ(QH_NetConnect(), 0);
  EXPECT_EQ(QH_NetClose(), 0);
  EXPECT_EQ(QH_NetSetSocketCB(nullptr, nullptr, nullptr), 0);
}

}  // namespace
