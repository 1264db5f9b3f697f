// One side of a video call between two processes of the media engine, started as a call's two
// ends start their media: the engine is made when the process starts (printing "engine"); on
// "start" from standard input the video channel is negotiated on its own loopback sockets (RTP
// and RTCP beside it), keyed for SRTP when keys are given, and started ("ready"); on "go" (once
// the other side's channel runs too) the stand-in camera gives FRAMES frames at 15 frames/s, the
// first one a frame period later as a camera's does, and the stand-in display counts the
// pictures decoded. "go N" restarts the send side before frame N (a new source: SSRC, sequence
// number and timestamp drawn anew, a key frame first), as an application does that starts a
// call's media again after it is negotiated again. "go hold" sends the first frame, says
// "first sent" and waits for "more" before the rest (the other side's channel may start in
// between, after the first key frame went by). On "stop N" the side waits until it has shown N
// pictures (the other side's sent ones, some still on their way) or for at most 20 s, then the
// channel ends; it prints the camera frame its first picture was made of (the closest of the
// frames sent, -1 for none) and the count. One line per step on standard output.
//
// usage: video_peer NAME LOCAL_PORT REMOTE_PORT FRAMES [SEND_KEY RECEIVE_KEY]
// VIDEO_PEER_LOG in the environment turns the engine's log on (standard error).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FakeVideoDevice.h"
#include "VideoRig.h"
#include "tsMediaApi.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const int kFps = 15;

// The next line that is the word or starts with it and a blank; what follows the blank in rest.
bool WaitFor(const char* word, std::string* rest = nullptr) {
  const std::string w = word;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == w || line.compare(0, w.size() + 1, w + " ") == 0) {
      if (rest) *rest = line.size() > w.size() ? line.substr(w.size() + 1) : "";
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 7) {
    fprintf(stderr, "usage: %s NAME LOCAL_PORT REMOTE_PORT FRAMES [SEND_KEY RECEIVE_KEY]\n", argv[0]);
    return 2;
  }
  const std::string name = argv[1];
  const int localPort = atoi(argv[2]);
  const int remotePort = atoi(argv[3]);
  const int frames = atoi(argv[4]);
  const bool srtp = argc == 7;
  tmetest::FakeVideoDevice device;
  if (tsMediaCreateEngine(nullptr) != TS_MEDIA_SUCCESS) {
    printf("%s: engine not created\n", name.c_str());
    return 1;
  }
  tsMediaSetLog(getenv("VIDEO_PEER_LOG") ? TS_MEDIA_LOG_INFO : TS_MEDIA_LOG_NONE, nullptr);
  printf("%s: engine\n", name.c_str());
  fflush(stdout);
  if (!WaitFor("start")) return 1;
  const TS_CHANNEL_ID ch = tsMediaCreateVideo();
  tsMediaSetVideoNegoInfo(ch, TS_MEDIA_VIDEO_H264, 96, kWidth, kHeight, kFps, 500000, TS_MEDIA_IPV4, "127.0.0.1",
                          "127.0.0.1", static_cast<unsigned short>(localPort), static_cast<unsigned short>(remotePort),
                          TS_TRUE, TS_TRUE);
  if (srtp && tsMediaSetVideoSecurity(ch, TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80, TS_TRUE, TS_TRUE, argv[5], argv[6]) !=
                  TS_MEDIA_SUCCESS) {
    printf("%s: keys refused\n", name.c_str());
    return 1;
  }
  if (tsMediaStartVideo(ch) != TS_MEDIA_SUCCESS) {
    printf("%s: start failed\n", name.c_str());
    return 1;
  }
  printf("%s: ready\n", name.c_str());
  fflush(stdout);
  std::string go;
  if (!WaitFor("go", &go)) return 1;
  int restartAt = -1;
  bool hold = false;
  std::istringstream words(go);
  for (std::string w; words >> w;) {
    if (w == "hold") {
      hold = true;
    } else {
      restartAt = atoi(w.c_str());
    }
  }
  auto next = std::chrono::steady_clock::now();
  int sent = 0;
  for (int f = 0; f < frames; ++f) {
    if (f == 1 && hold) {
      printf("%s: first sent\n", name.c_str());
      fflush(stdout);
      if (!WaitFor("more")) return 1;
      next = std::chrono::steady_clock::now();
    }
    next += std::chrono::milliseconds(1000 / kFps);
    std::this_thread::sleep_until(next);
    if (f == restartAt && (tsMediaStopVideoTx(ch) != TS_MEDIA_SUCCESS || tsMediaStartVideoTx(ch) != TS_MEDIA_SUCCESS)) {
      printf("%s: restart failed\n", name.c_str());
      return 1;
    }
    if (device.Deliver(vtest::I420Frame(kWidth, kHeight, f))) ++sent;
  }
  printf("%s: sent %d\n", name.c_str(), sent);
  fflush(stdout);
  std::string expected;
  if (!WaitFor("stop", &expected)) return 1;
  device.WaitShown(static_cast<size_t>(atoi(expected.c_str())), 20000);
  tsMediaStopVideo(ch);
  const std::vector<std::string> shown = device.Shown();
  // The frame whose luma the first picture is closest to; the other side's camera gives the
  // same frames.
  int first = -1;
  double best = 0;
  const size_t luma = static_cast<size_t>(kWidth * kHeight);
  for (int f = 0; !shown.empty() && shown[0].size() >= luma && f < frames; ++f) {
    const double psnr = vtest::Psnr(vtest::I420Frame(kWidth, kHeight, f), shown[0].data(), luma);
    if (first < 0 || psnr > best) {
      first = f;
      best = psnr;
    }
  }
  printf("%s: first picture %d\n", name.c_str(), first);
  printf("%s: shown %zu\n", name.c_str(), shown.size());
  fflush(stdout);
  tsMediaDestroyVideo(ch);
  tsMediaDestroyEngine();
  return 0;
}
