// An RTP port and the RTCP port above it held by UDP sockets of ours from the moment a
// negotiator is given them until its media are negotiated, so that no other program takes them
// meanwhile (the RTP ranges lie inside the kernel's ephemeral range). Owned by the negotiator;
// stack thread.
#ifndef SDPNEGOTIATORAPI_RTPPORTHOLD_H
#define SDPNEGOTIATORAPI_RTPPORTHOLD_H

#include <stdint.h>

class RtpPortHold {
 public:
  RtpPortHold() = default;
  ~RtpPortHold() { Release(); }
  RtpPortHold(const RtpPortHold&) = delete;
  RtpPortHold& operator=(const RtpPortHold&) = delete;

  // Binds port and port + 1 on every local address; false, nothing held, when either is in
  // use by a socket that does not share it. Other holds of ours share (SO_REUSEADDR); the
  // kernel never hands a held port out as an ephemeral one.
  bool Take(uint32_t port);
  // Closes the sockets: the media bind the ports next.
  void Release();
  bool Held() const { return fd_[0] >= 0; }

 private:
  int fd_[2] = {-1, -1};
};

#endif
