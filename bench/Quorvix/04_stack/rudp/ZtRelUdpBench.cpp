// Reliable UDP against TCP on one lossy path: two network namespaces joined by a tun device
// each, and a relay thread per direction that copies the IP packets from one device to the
// other and drops them at the given rate (fixed seed, every packet alike: data, ACKs, SACKs,
// TCP's segments and acknowledgements). One reliable-UDP connection (two external-mode sockets,
// each on a UDP socket of its own namespace) and then one TCP connection move the same bytes
// over it. One line per loss rate: throughput in MB/s (10^6 bytes) on the real clock, the
// datagrams the sender sent per segment carried, and the ratio to TCP. Needs root (namespaces,
// tun devices).
//   ZtRelUdpBench [megabytes] [window] [segment size] [cumulative-ACK delta] [retransmission time-out ms]
// The defaults (32 MB, window 1024, 4092-byte segments: the longest a 4096-byte datagram
// carries, an ACK every 16 segments, 100 ms) keep the window within the 4 MB socket buffers;
// the devices' MTU (9000) carries a segment unfragmented.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ZTRelUdpSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kAddrA = "10.201.0.1";
const char* const kAddrB = "10.201.0.2";

// ---- the lossy path

// A tun device of the calling thread's namespace, lo up, addr with a point-to-point peer.
int OpenTun(const char* name, const char* addr, const char* peer) {
  const std::string cmd = std::string("ip link set lo up && ip tuntap add dev ") + name + " mode tun && ip addr add " +
                          addr + " peer " + peer + " dev " + name + " && ip link set " + name + " mtu 9000 txqueuelen 10000 up";
  if (system(cmd.c_str()) != 0) return -1;
  int fd = open("/dev/net/tun", O_RDWR);
  if (fd < 0) return -1;
  ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  strncpy(ifr.ifr_name, name, IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct Path {
  int tunA = -1, tunB = -1;
  int nsB = -1;  // the second namespace, for sockets made in it
  std::atomic<double> loss{0};
  std::atomic<bool> stop{false};
  std::thread ab, ba;

  bool Open() {
    if (unshare(CLONE_NEWNET) != 0) return false;  // this thread (and the threads it makes): A
    tunA = OpenTun("qa", kAddrA, kAddrB);
    std::thread([this] {
      if (unshare(CLONE_NEWNET) != 0) return;
      tunB = OpenTun("qb", kAddrB, kAddrA);
      nsB = open("/proc/thread-self/ns/net", O_RDONLY);
    }).join();
    if (tunA < 0 || tunB < 0 || nsB < 0) return false;
    ab = std::thread(&Path::Relay, this, tunA, tunB, 1u);
    ba = std::thread(&Path::Relay, this, tunB, tunA, 2u);
    return true;
  }
  void Close() {
    stop = true;
    if (ab.joinable()) ab.join();
    if (ba.joinable()) ba.join();
  }
  // Runs fn on a thread in namespace B.
  void InB(const std::function<void()>& fn) {
    std::thread([&] {
      if (setns(nsB, CLONE_NEWNET) == 0) fn();
    }).join();
  }
  void Relay(int from, int to, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> coin(0, 1);
    std::vector<unsigned char> packet(65536);
    while (!stop) {
      pollfd p = {from, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      ssize_t n = read(from, packet.data(), packet.size());
      if (n <= 0) continue;
      if (coin(rng) < loss.load()) continue;
      if (write(to, packet.data(), static_cast<size_t>(n)) < 0) continue;
    }
  }
};

sockaddr_in Address(const char* text, zt_u16 port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, text, &a.sin_addr);
  return a;
}

int UdpSocket(const char* addr, sockaddr_in* bound) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int size = 4 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  timeval tv = {0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  *bound = Address(addr, 0);
  bind(fd, reinterpret_cast<sockaddr*>(bound), sizeof *bound);
  socklen_t len = sizeof *bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(bound), &len);
  return fd;
}

// ---- reliable UDP

// One end: its UDP socket, the datagrams it sent and the events its owner waits for.
struct End : ZTRelUdpExtTransmitter, ZTRelUdpListener {
  int fd = -1;
  sockaddr_in addr;
  std::atomic<size_t> datagrams{0};
  std::mutex lock;
  std::condition_variable writable;
  std::atomic<size_t> received{0};
  std::atomic<bool> closed{false};

  zt_s32 onTxData(ZTRelUdpSocket*, const zt_u8* seg, zt_u32 len, const sockaddr* to, socklen_t tolen, void*) override {
    ++datagrams;
    ssize_t n = sendto(fd, seg, len, 0, to, tolen);
    return n < 0 ? -1 : static_cast<zt_s32>(n);
  }
  void onRelUdpSocketEvent(ZTRelUdpSocket* s, int events, void*) override {
    if (events & RUSE_READ) {
      static thread_local zt_u8 buf[65536];
      zt_s32 n;
      while ((n = s->recv(buf, sizeof buf, false)) > 0) received += static_cast<size_t>(n);
    }
    if (events & RUSE_WRITE) writable.notify_all();
    if (events & RUSE_CLOSED) closed = true;
  }
  void onRecvUnreliableData(ZTRelUdpSocket*, const zt_u8*, zt_u32, void*) override {}
};

void Receive(End* end, ZTRelUdpSocket* s, std::atomic<bool>* stop) {
  std::vector<zt_u8> buf(65536);
  while (!*stop) {
    sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(end->fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) s->rxData(buf.data(), static_cast<zt_u32>(n), reinterpret_cast<sockaddr*>(&from), len);
  }
}

struct Settings {
  zt_u16 window;
  zt_u16 segment;
  zt_u8 ackDelta;
  zt_u16 rto;
};

struct Figure {
  double mbps = 0;         // 0 when the transfer failed
  double perSegment = 0;   // the sender's datagrams per segment carried
};

Figure RelUdp(Path& path, size_t bytes, const Settings& cfg) {
  const zt_u16 window = cfg.window, segment = cfg.segment;
  End ea, eb;
  ea.fd = UdpSocket(kAddrA, &ea.addr);
  path.InB([&] { eb.fd = UdpSocket(kAddrB, &eb.addr); });
  ZTRelUdpSocket a, b;
  for (ZTRelUdpSocket* s : {&a, &b}) {
    s->setSockOpt(RUSO_MAX_OUTSTANDING_SEGS, &window, 2);
    s->setSockOpt(RUSO_MAX_SEGMENT_SIZE, &segment, 2);
    s->setSockOpt(RUSO_CUMULATIVE_ACK_SEQ_DELTA, &cfg.ackDelta, 1);
    s->setSockOpt(RUSO_RETRANSMISSION_TIMEOUT, &cfg.rto, 2);
  }
  a.setListener(&ea, nullptr);
  b.setListener(&eb, nullptr);
  ZTRelUdpConnectionParameters p;
  memset(&p, 0, sizeof p);
  p.af = AF_INET;
  p.max_segment_size = segment;
  p.max_outstanding_segs = window;
  p.addr4 = eb.addr;
  a.setExtTransmitter(&ea, p, nullptr);
  p.addr4 = ea.addr;
  b.setExtTransmitter(&eb, p, nullptr);
  std::atomic<bool> stop(false);
  std::thread ra(Receive, &ea, &a, &stop), rb(Receive, &eb, &b, &stop);

  std::vector<zt_u8> data(segment, 0x5A);
  const auto t0 = Clock::now();
  size_t sent = 0, segments = 0;
  bool ok = true;
  while (sent < bytes && ok) {
    const zt_u32 n = static_cast<zt_u32>(std::min<size_t>(segment, bytes - sent));
    const zt_s32 r = a.send(data.data(), n);
    if (r == static_cast<zt_s32>(n)) {
      sent += n;
      ++segments;
    } else if (r == ZT_RET_WOULD_BLOCK) {
      std::unique_lock<std::mutex> g(ea.lock);
      ea.writable.wait_for(g, std::chrono::milliseconds(1));
    } else {
      ok = false;
    }
  }
  while (ok && eb.received < bytes) {
    if (ea.closed || Clock::now() - t0 > std::chrono::seconds(300)) ok = false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  stop = true;
  ra.join();
  rb.join();
  a.close();
  b.close();
  close(ea.fd);
  close(eb.fd);
  Figure f;
  if (ok) f.mbps = bytes / 1e6 / secs;
  f.perSegment = segments ? static_cast<double>(ea.datagrams.load()) / segments : 0;
  return f;
}

// ---- TCP

double Tcp(Path& path, size_t bytes) {
  int l = -1;
  sockaddr_in a = Address(kAddrB, 0);
  path.InB([&] {
    l = socket(AF_INET, SOCK_STREAM, 0);
    bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    listen(l, 1);
  });
  int c = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(c);
    close(l);
    return 0;
  }
  int s = accept(l, nullptr, nullptr);
  std::vector<zt_u8> buf(65536, 0x5A);
  const auto t0 = Clock::now();
  size_t got = 0;
  std::thread reader([&] {
    std::vector<zt_u8> in(65536);
    while (got < bytes) {
      ssize_t n = read(s, in.data(), in.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
  });
  size_t sent = 0;
  while (sent < bytes) {
    ssize_t n = write(c, buf.data(), std::min(buf.size(), bytes - sent));
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  reader.join();
  const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  close(s);
  close(c);
  close(l);
  return got == bytes ? bytes / 1e6 / secs : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const size_t megabytes = argc > 1 ? static_cast<size_t>(atoi(argv[1])) : 32;
  Settings cfg;
  cfg.window = argc > 2 ? static_cast<zt_u16>(atoi(argv[2])) : 1024;
  cfg.segment = argc > 3 ? static_cast<zt_u16>(atoi(argv[3])) : 4092;
  cfg.ackDelta = argc > 4 ? static_cast<zt_u8>(atoi(argv[4])) : 16;
  cfg.rto = argc > 5 ? static_cast<zt_u16>(atoi(argv[5])) : 100;
  const size_t bytes = megabytes * 1000 * 1000;
  Path path;
  if (!path.Open()) {
    fprintf(stderr, "no lossy path: needs root, network namespaces and /dev/net/tun\n");
    return 1;
  }
  printf("reliable UDP and TCP through one lossy relay, %zu MB, window %u segments, segment size %u bytes, "
         "ACK every %u segments, retransmission time-out %u ms\n",
         megabytes, cfg.window, cfg.segment, cfg.ackDelta, cfg.rto);
  for (int percent : {0, 1, 5}) {
    path.loss = percent / 100.0;
    const Figure r = RelUdp(path, bytes, cfg);
    const double t = Tcp(path, bytes);
    printf("loss %d%%: rudp %.1f MB/s, %.2f datagrams per segment; tcp %.1f MB/s; rudp/tcp %.2f\n", percent, r.mbps,
           r.perSegment, t, t > 0 ? r.mbps / t : 0);
    fflush(stdout);
  }
  path.Close();
  return 0;
}
