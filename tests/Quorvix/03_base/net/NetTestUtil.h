// Loopback helpers of the socket and selector tests: IPv4 addresses on 127.0.0.1 and a
// bound UDP socket whose port is read back.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include "TestPeers.h"
#include "ZTSocket.h"

namespace ztnet {

inline sockaddr_in Loopback(int port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline const sockaddr* Sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }
inline sockaddr* Sa(sockaddr_in& a) { return reinterpret_cast<sockaddr*>(&a); }

// Opens s as a UDP socket bound to 127.0.0.1 on a port below the kernel's ephemeral range,
// where other programs' datagrams sent to the host's ports (RTP among them) do not land; gives
// the address, or one with port 0 on failure.
inline sockaddr_in BindUdp(ZTSocket& s, bool nonBlocking) {
  sockaddr_in a = Loopback(static_cast<uint16_t>(qxtest::FreeLoopbackPort(true)));
  if (!s.socket(AF_INET, SOCK_DGRAM, 0, nonBlocking) || !s.bind(Sa(a), sizeof a)) return Loopback(0);
  socklen_t len = sizeof a;
  if (getsockname(s.getFd(), Sa(a), &len) != 0) a.sin_port = 0;
  return a;
}

}  // namespace ztnet
