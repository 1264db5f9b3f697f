// RTP against ffmpeg on loopback: a socket that collects what a sender sends, ffmpeg sending a
// file as RTP to it, and whether a UDP port is bound (ffmpeg listening for an SDP session).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TmeTestUtil.h"

namespace tmetest {

// A UDP socket on 127.0.0.1 that collects what one sender sends until none came for idleMs.
// Other programs on the host may send RTP to any port of the kernel's ephemeral range: the
// socket takes a port below it, and keeps only the datagrams from the sender's port (source),
// which a test names or tells ffmpeg to send from (Url).
struct Collector {
  int fd = -1;
  uint16_t port = 0;
  // The sender's port; RTCP comes from the one after it.
  uint16_t source = 0;
  explicit Collector(uint16_t wanted = 0) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    int big = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    if (wanted) {
      sockaddr_in a = {};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(wanted);
      if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) port = wanted;
    } else {
      port = static_cast<uint16_t>(qxtest::BindLoopbackUdp(fd));
    }
    timeval tv = {0, 500000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~Collector() { close(fd); }
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;
  // ffmpeg's URL of this socket, sending from a port pair of its own below the ephemeral range
  // (RTP from source, RTCP from the port after it); query adds options ("pkt_size=172").
  std::string Url(const std::string& scheme, const std::string& query = "") {
    if (!source) source = static_cast<uint16_t>(qxtest::FreeLoopbackPort(true));
    std::string url = scheme + "://127.0.0.1:" + std::to_string(port) + "?localrtpport=" + std::to_string(source) +
                      "&localrtcpport=" + std::to_string(source + 1);
    return query.empty() ? url : url + "&" + query;
  }
  // One datagram from the sender's address (source, or the RTCP port after it), waiting at most
  // the socket's timeout; -1 when none came, with what other senders sent passed over.
  ssize_t Receive(char* buf, size_t size) {
    for (;;) {
      sockaddr_in from = {};
      socklen_t fromLen = sizeof from;
      const ssize_t n = recvfrom(fd, buf, size, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (n < 0) return n;
      const uint16_t p = ntohs(from.sin_port);
      if (from.sin_family == AF_INET && ntohl(from.sin_addr.s_addr) == INADDR_LOOPBACK && source &&
          (p == source || p == source + 1)) {
        return n;
      }
      fprintf(stderr, "collector on %u: a datagram of %zd bytes from port %u passed over\n", port, n, p);
    }
  }
  // Datagrams until the sender has ended and nothing more arrives.
  std::vector<std::string> Collect(qxtest::PeerProcess& sender) {
    std::vector<std::string> out;
    char buf[65536];
    for (int idle = 0; idle < 4;) {
      const ssize_t n = Receive(buf, sizeof buf);
      if (n < 0) {
        if (!sender.Running()) ++idle;
        continue;
      }
      idle = 0;
      out.emplace_back(buf, static_cast<size_t>(n));
    }
    return out;
  }
};

inline std::vector<std::string> BySequence(std::vector<std::string> packets) {
  std::sort(packets.begin(), packets.end(), [](const std::string& a, const std::string& b) {
    return (static_cast<uint8_t>(a[2]) << 8 | static_cast<uint8_t>(a[3])) <
           (static_cast<uint8_t>(b[2]) << 8 | static_cast<uint8_t>(b[3]));
  });
  return packets;
}

// Whether an H.264 RTP packet may carry a parameter set (RFC 6184): an SPS or PPS, a fragment of
// one, or an aggregation packet.
inline bool MayCarryParameterSets(const std::string& p) {
  if (p.size() < 14) return false;
  const int type = static_cast<uint8_t>(p[12]) & 0x1F;
  const int inner = type == 28 ? static_cast<uint8_t>(p[13]) & 0x1F : type;
  return inner == 7 || inner == 8 || type == 24;
}

// The sprop-parameter-sets value of an SDP text (RFC 6184 8.1), or empty.
inline std::string SpropOf(const std::string& sdp) {
  const std::string name = "sprop-parameter-sets=";
  const size_t at = sdp.find(name);
  if (at == std::string::npos) return "";
  const size_t from = at + name.size();
  return sdp.substr(from, sdp.find_first_of("; \r\n", from) - from);
}

inline int Ffmpeg(const std::vector<std::string>& args, std::string* log) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tmetest::RunTool(argv, log);
}

inline bool UdpPortBound(uint16_t port) {
  std::ifstream in("/proc/net/udp");
  std::string line;
  char want[8];
  snprintf(want, sizeof want, ":%04X", port);
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string slot, local;
    s >> slot >> local;
    if (local.size() > 5 && local.substr(local.size() - 5) == want) return true;
  }
  return false;
}

inline std::vector<std::string> FfmpegRtp(const std::vector<std::string>& input, const std::vector<std::string>& output) {
  Collector c;
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
  argv.insert(argv.end(), input.begin(), input.end());
  argv.insert(argv.end(), output.begin(), output.end());
  argv.push_back("-f");
  argv.push_back("rtp");
  argv.push_back(c.Url("rtp"));
  qxtest::PeerProcess p;
  if (!p.Start(argv)) return {};
  std::vector<std::string> packets = c.Collect(p);
  return BySequence(packets);
}


// Sends packets to ffmpeg reading the SDP session text (whose port it binds) and waits for it.
inline bool SendToFfmpeg(const std::string& sdpPath, int port, const std::vector<std::string>& packets,
                         const std::vector<std::string>& output, std::string* log, int gapMs = 2,
                         const std::vector<std::string>& input = {}) {
  qxtest::PeerProcess ff;
  const std::string logPath = sdpPath + ".log";
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                   "-protocol_whitelist", "file,udp,rtp"};
  argv.insert(argv.end(), input.begin(), input.end());
  argv.push_back("-i");
  argv.push_back(sdpPath);
  argv.insert(argv.end(), output.begin(), output.end());
  if (!ff.Start(argv, logPath)) return false;
  for (int i = 0; i < 500 && !UdpPortBound(static_cast<uint16_t>(port)); ++i) usleep(10000);
  if (!UdpPortBound(static_cast<uint16_t>(port))) return false;
  usleep(300000);  // the port is bound before ffmpeg reads from it
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (const std::string& p : packets) {
    sendto(fd, p.data(), p.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    usleep(static_cast<useconds_t>(gapMs) * 1000);
  }
  close(fd);
  const int rc = ff.Wait(20000);
  *log = ReadFile(logPath);
  return rc == 0;
}

// An even port whose pair is free, for an SDP session.
inline int FreeRtpPort() {
  for (int tries = 0; tries < 50; ++tries) {
    const int p = qxtest::FreeLoopbackPort(true) & ~1;
    if (p > 1024 && !UdpPortBound(static_cast<uint16_t>(p)) && !UdpPortBound(static_cast<uint16_t>(p + 1))) return p;
  }
  return 0;
}

}  // namespace tmetest
