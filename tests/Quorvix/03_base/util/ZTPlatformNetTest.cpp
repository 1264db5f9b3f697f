/*
 * Drives the ZT_net_ socket wrappers over real loopback sockets and compares the interface list
 * they build with what the system itself reports. Return codes and captured log lines are checked
 * together, so the log capture is cleared right before a call whose lines are counted. The
 * interface tests turn the list into sortable records and set them against the output of `ip -o
 * addr`, partly in a forked child with a network namespace of its own, which sends its findings
 * back as text through a pipe. The last part hands netlink messages built byte by byte straight to
 * the block walker.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "TestPeers.h"
#include "ZTLogger.h"
#include "ZTPlatform.h"
#include "ZTPlatformNetlink.h"
#include "android/log_capture.h"

namespace {

// Takes the port in host order. Port 0 makes the kernel choose a free one at bind, which boundPort
// then reads back.
sockaddr_in loopback4(uint16_t port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Returns the port in host order, so it has to go through htons again before it is stored in a
// sockaddr_in.
uint16_t boundPort(int fd) {
  sockaddr_in a;
  socklen_t len = sizeof a;
  EXPECT_EQ(ZT_net_getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  return ntohs(a.sin_port);
}

// Keeps the capture order, which the checks on lines[0] and lines[1] rely on.
std::vector<std::string> lineTexts() {
  std::vector<std::string> out;
  for (const auto& l : qxplatform::LogCaptureLines()) out.push_back(l.text);
  return out;
}

// Many errno values share one code: a connect still in progress gives the same -8 as a full buffer
// or an empty socket. An errno of 0 is not success here, it maps to the general failure -1 like
// the values without a code of their own.
TEST(ZTPlatformNet, EverySocketErrorMapsToItsCode) {
  struct Case {
    int errnum;
    zt_ret code;
  } cases[] = {
      {EBADF, -3},      {ENOTSOCK, -3},     {EAGAIN, -8},       {EWOULDBLOCK, -8}, {ENOBUFS, -8},
      {EINPROGRESS, -8}, {EADDRINUSE, -5},  {ECONNREFUSED, -1}, {EINTR, -1},       {ENETUNREACH, -1},
      {EINVAL, -1},     {EACCES, -1},       {0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ZT_net_getNetError(c.errnum), c.code) << strerror(c.errnum);
}

// Runs each wrapper on a descriptor that must fail and expects the mapped code plus exactly two
// log lines. An open file that is no socket gives ENOTSOCK, a closed or negative descriptor gives
// EBADF, and both map to -3.
TEST(ZTPlatformNet, SystemFailuresComeBackMappedWithTwoLines) {
  int file = open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);
  const int closed = dup(file);  // a descriptor number inside the table that is not open
  ASSERT_GE(closed, 0);
  // The kernel hands out the lowest free number, so a descriptor opened between here and the end
  // of the table loop could take this one, and the cases that expect EBADF would then hit an open
  // file.
  close(closed);
  sockaddr_in a = loopback4(0);
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table cannot capture anything and get the
    // descriptor and the address as parameters.
    zt_ret (*call)(int fd, sockaddr_in* a);
    int fd;
    zt_ret code;
    const char* text;
  } cases[] = {
      {"close of a closed descriptor", [](int fd, sockaddr_in*) { return ZT_net_close(fd); }, closed, -3,
       "<ZTRT PAL> close fail: "},
      {"bind of a non-socket",
       [](int fd, sockaddr_in* a) { return ZT_net_bind(fd, reinterpret_cast<sockaddr*>(a), sizeof *a); }, file,
       -3, "<ZTRT PAL> bind fail: "},
      {"listen on a bad descriptor", [](int fd, sockaddr_in*) { return ZT_net_listen(fd, 1); }, -1, -3,
       "<ZTRT PAL> listen fail: "},
      {"shutdown of a non-socket", [](int fd, sockaddr_in*) { return ZT_net_shutdown(fd, SHUT_RDWR); }, file, -3,
       "<ZTRT PAL> shutdown fail: "},
      {"connect of a bad descriptor",
       [](int fd, sockaddr_in* a) { return ZT_net_connect(fd, reinterpret_cast<sockaddr*>(a), sizeof *a); }, -1, -3,
       "<ZTRT PAL> connect return: "},
      {"send on a non-socket", [](int fd, sockaddr_in*) { return ZT_net_send(fd, "x", 1); }, file, -3,
       "<ZTRT PAL> send return: "},
      {"recv on a non-socket",
       [](int fd, sockaddr_in*) {
         char b[2];
         return ZT_net_recv(fd, b, 2, 0);
       },
       file, -3, "<ZTRT PAL> recv return: "},
      {"sendto on a bad descriptor",
       [](int fd, sockaddr_in* a) { return ZT_net_sendto(fd, "x", 1, reinterpret_cast<sockaddr*>(a), sizeof *a); },
       -1, -3, "<ZTRT PAL> sendto fail: "},
      {"recvfrom on a non-socket",
       [](int fd, sockaddr_in*) {
         char b[2];
         // Null address and length are allowed when the sender is of no interest.
         return ZT_net_recvfrom(fd, b, 2, nullptr, nullptr);
       },
       file, -3, "<ZTRT PAL> recvfrom fail: "},
      {"getsockname of a non-socket",
       [](int fd, sockaddr_in* a) {
         socklen_t l = sizeof *a;
         return ZT_net_getsockname(fd, reinterpret_cast<sockaddr*>(a), &l);
       },
       file, -3, "<ZTRT PAL> getsockname fail: "},
      {"getpeername of a non-socket",
       [](int fd, sockaddr_in* a) {
         socklen_t l = sizeof *a;
         return ZT_net_getpeername(fd, reinterpret_cast<sockaddr*>(a), &l);
       },
       file, -3, "<ZTRT PAL> getpeername fail: "},
      {"getsockopt of a non-socket",
       [](int fd, sockaddr_in*) {
         int v = 0;
         socklen_t l = sizeof v;
         return ZT_net_getsockopt(fd, SOL_SOCKET, SO_TYPE, &v, &l);
       },
       file, -3, "<ZTRT PAL> getsockopt fail: "},
      {"setsockopt of a non-socket",
       [](int fd, sockaddr_in*) {
         int v = 1;
         return ZT_net_setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &v, sizeof v);
       },
       file, -3, "<ZTRT PAL> setsockopt fail: "},
      {"select on a closed descriptor",
       [](int fd, sockaddr_in*) {
         // FD_SET needs a number from 0 to FD_SETSIZE - 1, which is why this case uses the closed
         // descriptor and not -1. The first argument of select is the highest descriptor plus one.
         fd_set r;
         FD_ZERO(&r);
         FD_SET(fd, &r);
         timeval tv = {0, 0};
         return ZT_net_select(fd + 1, &r, nullptr, nullptr, &tv);
       },
       closed, -3, "<ZTRT PAL> select fail: "},
      {"non-blocking mode of a closed descriptor", [](int fd, sockaddr_in*) { return ZT_net_setnonblock(fd, 1); },
       closed, -3, "<ZTRT PAL> set non-block opt fail: "},
      {"blocking mode of a closed descriptor", [](int fd, sockaddr_in*) { return ZT_net_setnonblock(fd, 0); }, closed,
       -3, "<ZTRT PAL> set block opt fail: "},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that the count of two belongs to this call alone.
    qxplatform::LogCaptureClear();
    EXPECT_EQ(c.call(c.fd, &a), c.code) << c.what;
    auto lines = lineTexts();
    // Has to stop the test on a mismatch, because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u) << c.what << "\n" << qxplatform::LogCaptureDump();
    // The first line is the wrapper's fixed text. The second varies with the error, so here it
    // only has to be non-empty.
    EXPECT_EQ(lines[0], c.text) << c.what;
    EXPECT_FALSE(lines[1].empty()) << c.what;
    EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", c.text));
  }
  // The two lines are debug detail (the caller judges the failure): at the level of warnings
  // and errors they are not written.
  ZTLogger::getSingleton().setLevel(ZT_LOG_WRN);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(ZT_net_bind(file, reinterpret_cast<sockaddr*>(&a), sizeof a), -3);
  EXPECT_TRUE(lineTexts().empty()) << qxplatform::LogCaptureDump();
  // The logger is a singleton, so the level would stay raised for later tests. The two checks
  // above are EXPECTs, so this line is reached even when they fail.
  ZTLogger::getSingleton().setLevel(0);
  close(file);
}

TEST(ZTPlatformNet, BindToAPortInUseGivesAddressInUse) {
  int a = ZT_net_socket(AF_INET, SOCK_DGRAM, 0, 1, nullptr);
  int b = ZT_net_socket(AF_INET, SOCK_DGRAM, 0, 1, nullptr);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  sockaddr_in addr = loopback4(0);
  ASSERT_EQ(ZT_net_bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The first bind went to port 0; putting the port the kernel chose into the address makes the
  // second bind collide with it.
  addr.sin_port = htons(boundPort(a));
  qxplatform::LogCaptureClear();
  EXPECT_EQ(ZT_net_bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr), ZT_RET_ADDR_IN_USE);
  auto lines = lineTexts();
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0], "<ZTRT PAL> bind fail: ");
  EXPECT_EQ(lines[1], strerror(EADDRINUSE));
  ZT_net_close(a);
  ZT_net_close(b);
}

TEST(ZTPlatformNet, SocketCreationFailureReportsTheMappedCode) {
  zt_s32 err = 0;
  qxplatform::LogCaptureClear();
  // No address family has this number, so the kernel refuses the socket. The return value is just
  // -1, and the mapped reason comes back through the last argument.
  EXPECT_EQ(ZT_net_socket(12345, SOCK_DGRAM, 0, 1, &err), -1);
  EXPECT_EQ(err, ZT_RET_FAIL);  // EAFNOSUPPORT
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "<ZTRT PAL> socket fail: "));
}

TEST(ZTPlatformNet, UdpRoundTripAndSilentWouldBlock) {
  // Starts at a value that is neither 0 nor an error code in use here, so the check for 0 shows
  // that success writes the variable too.
  zt_s32 err = 99;
  int rx = ZT_net_socket(AF_INET, SOCK_DGRAM, 0, 1, &err);
  ASSERT_GE(rx, 0);
  EXPECT_EQ(err, 0);
  // The fourth argument selects the mode: 1 gave a non-blocking socket above, 0 leaves this one
  // blocking. The error pointer may be null.
  int tx = ZT_net_socket(AF_INET, SOCK_DGRAM, 0, 0, nullptr);
  ASSERT_GE(tx, 0);
  EXPECT_EQ(fcntl(rx, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
  EXPECT_EQ(fcntl(tx, F_GETFL) & O_NONBLOCK, 0);
  // Below the kernel's ephemeral range, where other programs' datagrams (RTP among them) sent
  // to the host's ports do not land before ours.
  sockaddr_in addr = loopback4(static_cast<uint16_t>(qxtest::FreeLoopbackPort(true)));
  // Another process can take the port between the search and this bind. The test then settles for
  // whatever port the kernel offers.
  if (ZT_net_bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    addr = loopback4(0);
    ASSERT_EQ(ZT_net_bind(rx, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  addr.sin_port = htons(boundPort(rx));

  char buf[32];
  qxplatform::LogCaptureClear();
  // No datagram has been sent yet. An empty socket is the normal case for a polling reader, so
  // unlike the recvfrom failure in the table above it must leave no log lines.
  EXPECT_EQ(ZT_net_recvfrom(rx, buf, sizeof buf, nullptr, nullptr), ZT_RET_WOULD_BLOCK);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();

  EXPECT_EQ(ZT_net_sendto(tx, "hello", 5, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 5);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(rx, &r);
  // An upper limit only: select returns as soon as the datagram is there.
  timeval tv = {2, 0};
  EXPECT_EQ(ZT_net_select(rx + 1, &r, nullptr, nullptr, &tv), 1);
  sockaddr_in from;
  socklen_t fromLen = sizeof from;
  EXPECT_EQ(ZT_net_recvfrom(rx, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &fromLen), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // The test never binds tx. The kernel gives it a port at the first sendto, and that is the port
  // the receiver must see as the sender's.
  EXPECT_EQ(ntohs(from.sin_port), boundPort(tx));

  // Nothing ready: select times out with 0.
  FD_ZERO(&r);
  // select overwrites the set with its result, and on Linux the timeout with the time left, so
  // both are filled again before another call.
  FD_SET(rx, &r);
  tv = {0, 1000};
  EXPECT_EQ(ZT_net_select(rx + 1, &r, nullptr, nullptr, &tv), 0);
  EXPECT_EQ(ZT_net_close(rx), 0);
  EXPECT_EQ(ZT_net_close(tx), 0);
}

// Follows one connection through its whole life, from an empty listener to the orderly end. The
// accepted socket is non-blocking, so a select comes before the reads that expect data.
TEST(ZTPlatformNet, TcpConnectAcceptSendPeekAndShutdown) {
  int listener = ZT_net_socket(AF_INET, SOCK_STREAM, 0, 1, nullptr);
  ASSERT_GE(listener, 0);
  int one = 1;
  EXPECT_EQ(ZT_net_setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one), 0);
  sockaddr_in addr = loopback4(0);
  ASSERT_EQ(ZT_net_bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(ZT_net_listen(listener, 4), 0);
  addr.sin_port = htons(boundPort(listener));

  // Nothing pending on a non-blocking listener: would block (with the two lines).
  zt_s32 err = 0;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(ZT_net_accept(listener, nullptr, nullptr, 1, &err), -1);
  EXPECT_EQ(err, ZT_RET_WOULD_BLOCK);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "<ZTRT PAL> accept fail: "));

  int client = ZT_net_socket(AF_INET, SOCK_STREAM, 0, 0, nullptr);
  ASSERT_GE(client, 0);
  // The client is blocking, yet this returns before any accept: the kernel completes the handshake
  // and parks the connection in the listener's backlog.
  ASSERT_EQ(ZT_net_connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(listener, &r);
  timeval tv = {2, 0};
  // A listener counts as readable once a connection is waiting, so the non-blocking accept below
  // finds one.
  ASSERT_EQ(ZT_net_select(listener + 1, &r, nullptr, nullptr, &tv), 1);
  sockaddr_in peer;
  socklen_t peerLen = sizeof peer;
  int server = ZT_net_accept(listener, reinterpret_cast<sockaddr*>(&peer), &peerLen, 1, &err);
  ASSERT_GE(server, 0);
  EXPECT_EQ(err, 0);
  // On Linux an accepted socket does not inherit O_NONBLOCK from its listener, so the flag seen
  // here comes from the fourth argument of the accept call.
  EXPECT_EQ(fcntl(server, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
  EXPECT_EQ(ntohs(peer.sin_port), boundPort(client));

  sockaddr_in seen;
  socklen_t seenLen = sizeof seen;
  EXPECT_EQ(ZT_net_getpeername(client, reinterpret_cast<sockaddr*>(&seen), &seenLen), 0);
  // Both ports are in network order, so they compare without conversion.
  EXPECT_EQ(seen.sin_port, addr.sin_port);
  int type = 0;
  socklen_t typeLen = sizeof type;
  EXPECT_EQ(ZT_net_getsockopt(client, SOL_SOCKET, SO_TYPE, &type, &typeLen), 0);
  EXPECT_EQ(type, SOCK_STREAM);

  EXPECT_EQ(ZT_net_send(client, "abcdef", 6), 6);
  char buf[16];
  FD_ZERO(&r);
  FD_SET(server, &r);
  tv = {2, 0};
  ASSERT_EQ(ZT_net_select(server + 1, &r, nullptr, nullptr, &tv), 1);
  EXPECT_EQ(ZT_net_recv(server, buf, 3, 1), 3);  // peek leaves the bytes
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_EQ(ZT_net_recv(server, buf, sizeof buf, 0), 6);
  EXPECT_EQ(std::string(buf, 6), "abcdef");
  qxplatform::LogCaptureClear();
  // The stream is empty but the peer can still send, so the answer is would-block. After the
  // shutdown below the same call returns 0, and a reader has to keep the two apart.
  EXPECT_EQ(ZT_net_recv(server, buf, sizeof buf, 0), ZT_RET_WOULD_BLOCK);

  EXPECT_EQ(ZT_net_shutdown(client, SHUT_WR), 0);
  FD_ZERO(&r);
  FD_SET(server, &r);
  tv = {2, 0};
  // The end of the stream also counts as readable, so select reports the socket although no byte
  // is left.
  ASSERT_EQ(ZT_net_select(server + 1, &r, nullptr, nullptr, &tv), 1);
  EXPECT_EQ(ZT_net_recv(server, buf, sizeof buf, 0), 0);  // orderly end

  ZT_net_close(server);
  ZT_net_close(client);
  ZT_net_close(listener);
}

// The two directions differ. Switching to non-blocking replaces the status flags with O_NONBLOCK,
// so O_APPEND is lost; switching back clears just O_NONBLOCK and O_APPEND stays.
TEST(ZTPlatformNet, NonBlockingSetsTheFlagAloneAndBlockingKeepsTheOthers) {
  char path[] = "/tmp/ztnbXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file lives on through the descriptor alone, so nothing is left in /tmp even when an ASSERT
  // below ends the test early.
  unlink(path);
  ASSERT_EQ(fcntl(fd, F_SETFL, O_APPEND), 0);
  ASSERT_EQ(ZT_net_setnonblock(fd, 1), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_APPEND), O_NONBLOCK);
  ASSERT_EQ(fcntl(fd, F_SETFL, O_APPEND | O_NONBLOCK), 0);
  ASSERT_EQ(ZT_net_setnonblock(fd, 0), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & (O_NONBLOCK | O_APPEND), O_APPEND);
  // The sign of the mode decides, not whether it is zero: 5 switches non-blocking on, and -2
  // further down switches it off just as 0 does.
  ASSERT_EQ(ZT_net_setnonblock(fd, 5), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, O_NONBLOCK);
  ASSERT_EQ(ZT_net_setnonblock(fd, -2), 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
}

TEST(ZTPlatformNet, ErrorTextAndLastError) {
  qxplatform::LogCaptureClear();
  ZT_net_printerror(ECONNREFUSED);
  auto lines = lineTexts();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], strerror(ECONNREFUSED));
  // Set by hand right before the call, because any library call in between could change errno.
  errno = ENOTSOCK;
  EXPECT_EQ(ZT_net_getlastneterror(), ENOTSOCK);
}

TEST(ZTPlatformNet, SixtyFourBitByteOrder) {
  // All eight bytes differ, so a wrong swap shows at its position. On a little-endian machine the
  // converted number reads 0x0807060504030201.
  zt_u64 v = 0x0102030405060708ull;
  zt_u64 n = ZT_net_htonll(v);
  unsigned char bytes[8];
  memcpy(bytes, &n, 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], i + 1);  // most significant byte first
  EXPECT_EQ(ZT_net_ntohll(n), v);
  EXPECT_EQ(ZT_net_htonll(0), 0u);
}

// ---- Interface list

struct Addr {
  std::string name;
  int family;
  // Text as inet_ntop writes it, compared character by character with what `ip` prints.
  std::string address;
  int prefix;
  // The multisets in compareWithIp sort by this order and are compared with the equality below, so
  // both must cover the same fields. A field added to one of them alone would give differences
  // that are not reported, or reported as equal.
  bool operator<(const Addr& o) const {
    return std::tie(name, family, address, prefix) < std::tie(o.name, o.family, o.address, o.prefix);
  }
  bool operator==(const Addr& o) const {
    return std::tie(name, family, address, prefix) == std::tie(o.name, o.family, o.address, o.prefix);
  }
};

std::ostream& operator<<(std::ostream& os, const Addr& a) {
  return os << a.name << " " << (a.family == AF_INET ? "inet" : "inet6") << " " << a.address << "/" << a.prefix;
}

int prefixOf(const sockaddr* mask) {
  const unsigned char* b;
  size_t n;
  if (mask->sa_family == AF_INET) {
    b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in*>(mask)->sin_addr);
    n = 4;
  } else {
    // Any family other than AF_INET is read as IPv6, so the caller must not pass other kinds of
    // address.
    b = reinterpret_cast<const unsigned char*>(&reinterpret_cast<const sockaddr_in6*>(mask)->sin6_addr);
    n = 16;
  }
  int bits = 0;
  bool ended = false;
  for (size_t i = 0; i < n; ++i)
    for (int k = 7; k >= 0; --k) {
      bool one = (b[i] >> k) & 1;
      if (one && ended) return -1;  // not a leading run of ones
      if (one) ++bits; else ended = true;
    }
  return bits;
}

// Copies each record into an Addr and appends a line to *problems for every field that breaks a
// rule; such a record still goes into the result. The list stays with the caller, and each record
// needs a name, an address and a netmask, as they are read without a null check.
std::vector<Addr> fromList(zt_ifaddrs* list, std::string* problems) {
  std::vector<Addr> out;
  for (zt_ifaddrs* r = list; r; r = r->ifa_next) {
    Addr a;
    a.name = r->ifa_name;
    a.family = r->ifa_addr->sa_family;
    char text[INET6_ADDRSTRLEN] = {0};
    if (a.family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(r->ifa_addr);
      inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
      if (in->sin_port != 0) *problems += a.name + ": IPv4 port not 0\n";
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(r->ifa_addr);
      inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
      // Expected for every IPv6 address, global ones and ::1 included, not just for link-local
      // ones.
      if (in6->sin6_scope_id != if_nametoindex(r->ifa_name)) *problems += a.name + ": scope id is not the index\n";
      if (in6->sin6_port != 0 || in6->sin6_flowinfo != 0) *problems += a.name + ": IPv6 port/flow not 0\n";
    }
    a.address = text;
    if (r->ifa_netmask->sa_family != a.family) *problems += a.name + ": netmask family differs\n";
    a.prefix = prefixOf(r->ifa_netmask);
    // Flags as the system reports them for the interface.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq req;
    memset(&req, 0, sizeof req);
    snprintf(req.ifr_name, sizeof req.ifr_name, "%s", r->ifa_name);
    // ifr_flags is a signed short. Going through the unsigned 16-bit type first avoids sign
    // extension: 0x8000 becomes 0x00008000 and not 0xFFFF8000.
    if (ioctl(s, SIOCGIFFLAGS, &req) != 0 || static_cast<zt_u32>(static_cast<zt_u16>(req.ifr_flags)) != r->ifa_flags)
      *problems += a.name + ": flags differ\n";
    close(s);
    out.push_back(a);
  }
  return out;
}

// Addresses as `ip -o addr` prints them.
std::vector<Addr> fromIp() {
  std::vector<Addr> expected;
  FILE* p = popen("ip -o addr", "r");
  // An empty result also stands for failure; compareWithIp reports it as such.
  if (!p) return expected;
  char line[1024];
  while (fgets(line, sizeof line, p)) {
    std::istringstream in(line);
    std::string index, name, family, cidr;
    in >> index >> name >> family >> cidr;
    if (family != "inet" && family != "inet6") continue;
    std::string rest;
    std::getline(in, rest);
    Addr a;
    // `ip` prints a linked interface as "eth0@if5", but the list carries "eth0". Without an '@',
    // find returns npos and the whole name is kept.
    a.name = name.substr(0, name.find('@'));
    a.family = family == "inet" ? AF_INET : AF_INET6;
    size_t slash = cidr.find('/');
    a.address = cidr.substr(0, slash);
    // An address printed without a slash is a single host, so it gets the full prefix length of
    // its family.
    a.prefix = slash == std::string::npos ? (a.family == AF_INET ? 32 : 128) : std::stoi(cidr.substr(slash + 1));
    // A point-to-point IPv4 line shows the local address; the list carries the peer's (IFA_ADDRESS).
    size_t peer = rest.find(" peer ");
    if (peer != std::string::npos) {
      std::istringstream pr(rest.substr(peer + 6));
      std::string pc;
      pr >> pc;
      a.address = pc.substr(0, pc.find('/'));
      if (pc.find('/') != std::string::npos) a.prefix = std::stoi(pc.substr(pc.find('/') + 1));
    }
    expected.push_back(a);
  }
  pclose(p);
  return expected;
}

// "" when the interface list and `ip -o addr` agree, else what differs.
std::string compareWithIp(size_t* count) {
  // The two snapshots are taken one after the other, so an address that comes or goes in between
  // shows up as a difference.
  std::vector<Addr> expected = fromIp();
  // Without this check an empty list would agree with a command that failed to run. The early
  // returns leave *count unwritten, so callers set it to 0 first.
  if (expected.empty()) return "ip -o addr printed nothing (iproute2 missing?)";
  zt_ifaddrs* list = nullptr;
  if (ZT_net_getifaddrs_android(&list) != 0) return "the interface list failed";
  std::string problems;
  std::vector<Addr> got = fromList(list, &problems);
  // The records now hold their own strings, so the list can be released before the comparison.
  ZT_net_freeifaddrs_android(list);
  *count = got.size();
  // Multisets ignore the order of the records but not their number: an address listed twice on one
  // side and once on the other is a difference.
  std::multiset<Addr> e(expected.begin(), expected.end()), g(got.begin(), got.end());
  if (e != g) {
    std::ostringstream os;
    os << "ip -o addr:";
    for (const Addr& a : e) os << " [" << a << "]";
    os << "\nlist:";
    for (const Addr& a : g) os << " [" << a << "]";
    problems += os.str();
  }
  return problems;
}

TEST(ZTPlatformInterfaces, ListMatchesIpAddr) {
  size_t count = 0;
  EXPECT_EQ(compareWithIp(&count), "");
  EXPECT_GE(count, 2u);
}

// Runs body in a child process inside a fresh network namespace (only lo, down) and returns
// what it wrote.
std::string inOwnNetworkNamespace(std::string (*body)()) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(fds[0]);
    std::string out;
    // A new network namespace alone needs privilege. Without it, the second try also makes a user
    // namespace, in which the process holds the needed capabilities. That call demands a
    // single-threaded process, which the freshly forked child is.
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      out = "unshare failed";
    } else {
      out = body();
    }
    ssize_t w = write(fds[1], out.data(), out.size());
    (void)w;
    // _exit skips the exit handlers and does not flush stdio buffers inherited from the parent, so
    // the test output is not printed twice.
    _exit(0);
  }
  // The read loop ends only when all write ends are closed, so the parent has to give up its own
  // copy first.
  close(fds[1]);
  std::string got;
  char buf[512];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  // Comes after the pipe is drained. In the opposite order a child with more output than the pipe
  // can hold would block in write while the parent waits for it to exit.
  waitpid(pid, &status, 0);
  return got;
}

// Reads the current flags and adds IFF_UP to them, since SIOCSIFFLAGS sets the whole flag word. If
// the read fails, nothing is written.
bool loopbackUp() {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq req;
  memset(&req, 0, sizeof req);
  snprintf(req.ifr_name, sizeof req.ifr_name, "lo");
  bool ok = ioctl(s, SIOCGIFFLAGS, &req) == 0;
  req.ifr_flags |= IFF_UP;
  ok = ok && ioctl(s, SIOCSIFFLAGS, &req) == 0;
  close(s);
  return ok;
}

TEST(ZTPlatformInterfaces, LoopbackOnlyNamespaceHasTwoLoopbackRecords) {
  std::string got = inOwnNetworkNamespace([]() -> std::string {
    // Bringing lo up gives it 127.0.0.1/8 and ::1/128.
    if (!loopbackUp()) return "lo up failed";
    zt_ifaddrs* list = nullptr;
    if (ZT_net_getifaddrs_android(&list) != 0) return "list failed";
    std::string out, problems;
    for (const Addr& a : fromList(list, &problems)) {
      std::ostringstream os;
      os << a;
      out += os.str() + "\n";
    }
    for (zt_ifaddrs* r = list; r; r = r->ifa_next)
      if (!(r->ifa_flags & IFF_LOOPBACK) || !(r->ifa_flags & IFF_UP)) out += "flags\n";
    ZT_net_freeifaddrs_android(list);
    return out + problems;
  });
  // The whole text is compared, so order counts here: the IPv4 record comes first, and any extra
  // "flags" or problem line makes the test fail.
  EXPECT_EQ(got, "lo inet 127.0.0.1/8\nlo inet6 ::1/128\n");
}

TEST(ZTPlatformInterfaces, ManyAddressesSpanSeveralReceiveBlocks) {
  std::string got = inOwnNetworkNamespace([]() -> std::string {
    if (!loopbackUp()) return "lo up failed";
    // Some 300 addresses of varied prefix lengths: the dump takes several 4096-byte blocks.
    FILE* p = popen("ip -batch - 2>&1", "w");
    if (!p) return "ip -batch failed";
    for (int i = 0; i < 150; ++i) {
      fprintf(p, "addr add 10.%d.%d.1/%d dev lo\n", i / 100 + 1, i % 100, 8 + i % 25);
      // The prefixes run from 16 to 128 and then start over; i = 149 adds fd00:96::96/52. nodad
      // skips duplicate address detection, so the addresses are usable at once.
      fprintf(p, "addr add fd00:%x::%x/%d dev lo nodad\n", i + 1, i + 1, 16 + i % 113);
    }
    // pclose ends the command's input and waits for it to exit, so all the addresses are in place
    // before the list is read.
    if (pclose(p) != 0) return "ip -batch reported a failure";
    size_t count = 0;
    std::string diff = compareWithIp(&count);
    // The loop adds 2 x 150 = 300 addresses, and lo brought two of its own.
    if (count < 302) diff += "only " + std::to_string(count) + " records";
    return diff;
  });
  EXPECT_EQ(got, "");
}

TEST(ZTPlatformInterfaces, NullListIsRefused) { EXPECT_EQ(ZT_net_getifaddrs_android(nullptr), ZT_RET_INVALID_ARG); }

}  // namespace

// ---- The netlink walk on hand-built blocks (heap buffers of exactly the block's size) ----

namespace {

// Builds one RTM_NEWADDR message: 16 bytes of nlmsghdr, 8 bytes of ifaddrmsg, then the attributes
// from offset 24. With padLast false the message stops right after the last attribute's data, so
// its length need not be a multiple of 4.
std::vector<unsigned char> AddrMessage(const std::vector<std::vector<unsigned char>>& attrs,
                                       bool padLast) {
  std::vector<unsigned char> m(24, 0);
  for (size_t i = 0; i < attrs.size(); ++i) {
    const std::vector<unsigned char>& a = attrs[i];
    m.insert(m.end(), a.begin(), a.end());
    // Each attribute must start on a 4-byte boundary, so the ones in between are padded in any
    // case.
    if (padLast || i + 1 < attrs.size()) {
      while (m.size() % 4) m.push_back(0);
    }
  }
  struct nlmsghdr h = {};
  // The header is filled in last because its length field needs the final size, padding included.
  h.nlmsg_len = static_cast<__u32>(m.size());
  h.nlmsg_type = RTM_NEWADDR;
  memcpy(m.data(), &h, sizeof h);
  struct ifaddrmsg ifa = {};
  ifa.ifa_family = AF_INET;
  ifa.ifa_prefixlen = 8;
  ifa.ifa_index = 1;
  memcpy(m.data() + 16, &ifa, sizeof ifa);
  return m;
}

// rta_len counts the 4-byte header and the data but no padding: {127, 0, 0, 5} gives 8 and {'l'}
// gives 5.
std::vector<unsigned char> Attr(unsigned short type, const std::vector<unsigned char>& data) {
  struct rtattr r = {};
  r.rta_len = static_cast<unsigned short>(4 + data.size());
  r.rta_type = type;
  std::vector<unsigned char> out(4);
  memcpy(out.data(), &r, 4);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Returns the walker's result and stores the number of records it built.
int Walk(const std::vector<unsigned char>& bytes, int* records) {
  // Exactly the block's size on the heap, so a read past it is caught.
  unsigned char* block = static_cast<unsigned char*>(malloc(bytes.size()));
  memcpy(block, bytes.data(), bytes.size());
  zt_ifaddrs* head = nullptr;
  zt_ifaddrs* tail = nullptr;
  int rc = ZTNetlinkWalkBlock(block, bytes.size(), &head, &tail);
  // Released before the list is followed, so the records may not point into the block for their
  // links.
  free(block);
  *records = 0;
  for (zt_ifaddrs* r = head; r; r = r->ifa_next) ++*records;
  ZT_net_freeifaddrs_android(head);
  return rc;
}

}  // namespace

// The first attribute fills bytes 24 to 31, so the label starts at 32. With one data byte it ends
// at 37, with three at 39; rounding either up to 40 leaves more than nlmsg_len covers. The walker
// must stop there and still deliver the record.
TEST(ZTPlatformInterfaces, NetlinkWalkStaysInsideEachMessage) {
  const std::vector<unsigned char> loopback = Attr(IFA_ADDRESS, {127, 0, 0, 5});
  struct Case {
    const char* behaviour;
    std::vector<unsigned char> block;
    int records;
  } cases[] = {
      {"one address", AddrMessage({loopback}, true), 1},
      // The last attribute ends unaligned right at the message's end: its padding would take
      // the walk past nlmsg_len.
      {"unaligned last attribute", AddrMessage({loopback, Attr(IFA_LABEL, {'l'})}, false), 1},
      {"unaligned last attribute of three bytes",
       AddrMessage({loopback, Attr(IFA_LABEL, {'l', 'o', 0})}, false), 1},
      {"attribute longer than the message", [&] {
         std::vector<unsigned char> m = AddrMessage({loopback, Attr(IFA_LABEL, {'l', 'o', 0, 0})}, true);
         // On a little-endian machine the label now claims 200 bytes although the message ends at
         // byte 40. The address before it is intact, so one record is still expected.
         m[32] = 200;  // low byte of the label's rta_len
         return m;
       }(), 1},
  };
  for (const Case& c : cases) {
    // A value no count can have, so a result that Walk did not store would be noticed.
    int records = -1;
    EXPECT_EQ(Walk(c.block, &records), 0) << c.behaviour;
    EXPECT_EQ(records, c.records) << c.behaviour;
  }
}
