// An RTP port and the RTCP port above it held by UDP sockets of ours from the moment a
// negotiator is given them until the media take them, so that no other program takes them
// meanwhile (the RTP ranges lie inside the kernel's ephemeral range). Owned by the negotiator;
// the hand-off to the media may come from another thread, so every hold is kept under one lock.
#ifndef SDPNEGOTIATORAPI_RTPPORTHOLD_H
#define SDPNEGOTIATORAPI_RTPPORTHOLD_H

#include <stdint.h>

class RtpPortHold {
 public:
  RtpPortHold() = default;
  ~RtpPortHold() { Release(); }
  RtpPortHold(const RtpPortHold&) = delete;
  RtpPortHold& operator=(const RtpPortHold&) = delete;

  // Binds port and port + 1 on every local address, sharing them with no socket (no
  // SO_REUSEADDR): 0 when both are held, else the errno of the failure (EADDRINUSE: some other
  // socket has one of them), nothing held.
  int Take(uint32_t port);
  // Closes the sockets.
  void Release();
  bool Held() const;
  uint32_t Port() const;
  // The media are about to bind port: the hold on it, if any, is released now.
  static void HandOver(uint32_t port);

 private:
  void ReleaseLocked();

  int fd_[2] = {-1, -1};
  uint32_t port_ = 0;
  RtpPortHold* next_ = nullptr;  // the live holds, for HandOver
};

#endif
