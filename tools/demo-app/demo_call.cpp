// One SIP user of the demo, written against the exported APIs alone: registers through the
// proxy, then either calls the peer (caller) or answers its call (callee). The call's audio
// runs through the media engine in external transport mode on the application's own UDP
// sockets, so the application counts every RTP packet it sends and receives. The caller sends
// a MESSAGE during the call and hangs up after the given seconds. One line per step on
// standard output; exit status 0 when every step was seen.
//
// usage: demo_call caller|callee USER PASSWORD SIP_PORT PROXY_PORT PEER_USER SECONDS RTP_PORT
//        [SECTION:KEY=VALUE ...]
// Each SECTION:KEY=VALUE is one more configuration row, set over the defaults above it (an
// OutboundProxy with ;transport=tls and the TLS rows, for instance).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "TovraApi/TsImsApi.h"
#include "tsMediaApi.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  bool caller = false;
  std::string user, password, peer;
  int sipPort = 0, proxyPort = 0, seconds = 5, rtpPort = 0;
};
Options g_opt;

void Say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  printf("%s: %s\n", g_opt.user.c_str(), line);
  fflush(stdout);
}

// The call's audio: the engine's channel on two sockets of ours (RTP and RTCP).
class Audio {
 public:
  bool Start(int callId) {
    TS_CALL_AUDIO_NEGO_INFO nego;
    memset(&nego, 0, sizeof nego);
    if (tsIMSGetAudioNegoInfo(callId, &nego) != IMS_RET_SUCCESS) return false;
    // The negotiated codec numbers PCMU 1; the media API numbers it 0.
    if (nego.codec != 1) {
      Say("negotiated codec %d, not PCMU", nego.codec);
      return false;
    }
    char local[INET_ADDRSTRLEN], remote[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, nego.localAddr, local, sizeof local);
    inet_ntop(AF_INET, nego.remoteAddr, remote, sizeof remote);
    Say("media: PCMU payload %d, ptime %d, %s:%d -> %s:%d", nego.payloadType, nego.ptime, local, nego.localPort,
        remote, nego.remotePort);
    for (int i = 0; i < 2; ++i) {
      fd_[i] = Bind(local, nego.localPort + i);
      if (fd_[i] < 0) return false;
      memset(&to_[i], 0, sizeof to_[i]);
      to_[i].sin_family = AF_INET;
      memcpy(&to_[i].sin_addr, nego.remoteAddr, 4);
      to_[i].sin_port = htons(static_cast<uint16_t>(nego.remotePort + i));
    }
    channel_ = tsMediaCreateAudio();
    if (channel_ < 0) return false;
    tsMediaSetAudioExtTransportCallback(channel_, SendRtp, this, SendRtcp, this);
    tsMediaSetAudioNegoInfo(channel_, TS_MEDIA_AUDIO_PCMU, static_cast<unsigned short>(nego.payloadType),
                            static_cast<unsigned>(nego.ptime > 0 ? nego.ptime : 20),
                            static_cast<unsigned>(nego.telephoneEventPayloadType), TS_MEDIA_IPV4, "", "", 0, 0,
                            nego.send ? TS_TRUE : TS_FALSE, nego.receive ? TS_TRUE : TS_FALSE);
    running_ = true;
    receiver_ = std::thread([this] { Receive(); });
    if (tsMediaStartAudio(channel_) != TS_MEDIA_SUCCESS) {
      Say("media start failed");
      return false;
    }
    started_ = Clock::now();
    return true;
  }
  void Stop() {
    if (channel_ < 0) return;
    const double s = std::chrono::duration<double>(Clock::now() - started_).count();
    tsMediaStopAudio(channel_);
    running_ = false;
    if (receiver_.joinable()) receiver_.join();
    tsMediaDestroyAudio(channel_);
    channel_ = -1;
    for (int& fd : fd_) {
      if (fd >= 0) close(fd);
      fd = -1;
    }
    Say("RTP sent %u, received %u in %.1f s", sent_.load(), received_.load(), s);
  }

 private:
  static int Bind(const char* address, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      Say("cannot bind %s:%d", address, port);
      if (fd >= 0) close(fd);
      return -1;
    }
    return fd;
  }
  static void SendRtp(TS_CHANNEL_ID, const void* packet, unsigned length, void* user) {
    Audio* self = static_cast<Audio*>(user);
    if (sendto(self->fd_[0], packet, length, 0, reinterpret_cast<sockaddr*>(&self->to_[0]), sizeof self->to_[0]) ==
        static_cast<ssize_t>(length)) {
      ++self->sent_;
    }
  }
  static void SendRtcp(TS_CHANNEL_ID, const void* packet, unsigned length, void* user) {
    Audio* self = static_cast<Audio*>(user);
    sendto(self->fd_[1], packet, length, 0, reinterpret_cast<sockaddr*>(&self->to_[1]), sizeof self->to_[1]);
  }
  void Receive() {
    unsigned char buf[2048];
    while (running_) {
      pollfd p[2] = {{fd_[0], POLLIN, 0}, {fd_[1], POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & POLLIN)) continue;
        const ssize_t n = recv(fd_[i], buf, sizeof buf, 0);
        if (n <= 0) continue;
        if (i == 0) ++received_;
        tsMediaPutAudioData(channel_, i, buf, static_cast<unsigned>(n));
      }
    }
  }

  TS_CHANNEL_ID channel_ = -1;
  int fd_[2] = {-1, -1};
  sockaddr_in to_[2];
  std::atomic<bool> running_{false};
  std::atomic<unsigned> sent_{0}, received_{0};
  std::thread receiver_;
  Clock::time_point started_;
};

Audio g_audio;
int g_callId = -1;
bool g_registered = false, g_failed = false, g_connected = false, g_closed = false, g_messageDone = false;
Clock::time_point g_connectedAt;

void OnImsState(TS_IMS_STATE state, int code) {
  Say("service %s, code %d", GetImsStateString(state), code);
  if (state == IMS_STATE_REGISTERED) g_registered = true;
  if (state >= IMS_STATE_ERR_NETWORK) g_failed = true;
}

void OnCallState(TS_CALL_ID id, int type, int state, TS_CALL_EVENT event, TS_CALL_RESPONSE_CODE code) {
  Say("call %d %s %s, event %d, code %d", id, GetCallTypeString(type), GetCallStateString(state), event, code);
  if (state == CALL_STATE_INCOMING_CALL) {
    g_callId = id;
    Say("incoming call from %s", tsIMSGetRemoteContact(id));
    tsIMSRinging(id);
    tsIMSAnswer(id);
  } else if (state == CALL_STATE_CONNECTED) {
    g_connected = true;
    g_connectedAt = Clock::now();
  } else if (state == CALL_STATE_CLOSED) {
    g_closed = true;
  }
}

void OnMediaEvent(int id, int, int audio, int, int changed) {
  if (audio == 1 && changed) {
    if (!g_audio.Start(id)) g_failed = true;
  } else if (audio == 0 && changed) {
    g_audio.Stop();
  }
}

void OnMessageSent(int code, void*) {
  if (code < 200) return;
  Say("MESSAGE answered %d", code);
  g_messageDone = true;
}

void OnMessage(const char* from, const char* text) {
  std::string t = text ? text : "";
  while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
  Say("MESSAGE from %s: \"%s\"", from, t.c_str());
  g_messageDone = true;
}

// Walks the IMS side until done() or the time is up.
template <class F>
bool WalkUntil(F done, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done() && !g_failed && Clock::now() < end) {
    tsIMSWalk();
    usleep(5000);
  }
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9) {
    fprintf(stderr, "usage: %s caller|callee USER PASSWORD SIP_PORT PROXY_PORT PEER_USER SECONDS RTP_PORT "
            "[SECTION:KEY=VALUE ...]\n", argv[0]);
    return 2;
  }
  g_opt.caller = strcmp(argv[1], "caller") == 0;
  g_opt.user = argv[2];
  g_opt.password = argv[3];
  g_opt.sipPort = atoi(argv[4]);
  g_opt.proxyPort = atoi(argv[5]);
  g_opt.peer = argv[6];
  g_opt.seconds = atoi(argv[7]);
  g_opt.rtpPort = atoi(argv[8]);

  const std::string port = std::to_string(g_opt.sipPort);
  const std::string registrar = "sip:127.0.0.1:" + std::to_string(g_opt.proxyPort);
  const std::string proxy = registrar + ";lr";
  const std::string publicUri = "sip:" + g_opt.user + "@example.com";
  const char* defaults[][3] = {{"SIP", "LocalPort", port.c_str()},
                               {"SIP", "HomeDomain", "example.com"},
                               {"SIP", "OutboundProxy", proxy.c_str()},
                               {"SIP", "PublicUri", publicUri.c_str()},
                               {"SIP", "PrivateUri", g_opt.user.c_str()},
                               {"SIP", "Password", g_opt.password.c_str()},
                               {"SIP", "RegistrarUri", registrar.c_str()},
                               {"REGISTER", "Received", "1"},
                               {"LOGGER", "Enable", getenv("DEMO_LOG") ? "1" : "0"},
                               {"LOGGER", "EnableStdOut", "1"},
                               {"LOGGER", "EnableFile", getenv("DEMO_LOG") ? "1" : "0"}};
  const int kDefaults = static_cast<int>(sizeof defaults / sizeof defaults[0]);
  const int kMaxRows = kDefaults + 16;
  const char* config[kMaxRows][3];
  std::string extra[16][3];
  int rows = 0;
  for (; rows < kDefaults; ++rows) {
    for (int c = 0; c < 3; ++c) config[rows][c] = defaults[rows][c];
  }
  for (int i = 9; i < argc; ++i) {
    const std::string row = argv[i];
    const size_t colon = row.find(':');
    const size_t equals = row.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || equals == std::string::npos || rows == kMaxRows) {
      fprintf(stderr, "%s: not a SECTION:KEY=VALUE row, or too many: %s\n", argv[0], argv[i]);
      return 2;
    }
    std::string* e = extra[rows - kDefaults];
    e[0] = row.substr(0, colon);
    e[1] = row.substr(colon + 1, equals - colon - 1);
    e[2] = row.substr(equals + 1);
    for (int c = 0; c < 3; ++c) config[rows][c] = e[c].c_str();
    ++rows;
  }
  if (tsIMSInitConfigData(config, rows) != IMS_RET_SUCCESS ||
      tsMediaCreateEngine(nullptr) != TS_MEDIA_SUCCESS) {
    Say("set-up failed");
    return 1;
  }
  tsMediaSetLog(TS_MEDIA_LOG_NONE, nullptr);
  tsIMSSetVoipListener(OnCallState, OnMediaEvent);
  tsIMSSetMessageListener(OnMessageSent, OnMessage);
  const TS_IMS_RETURN started = tsIMSStart("127.0.0.1", OnImsState);
  if (started != IMS_RET_SUCCESS) {
    Say("start refused: %s", GetImsReturnString(started));
    return 1;
  }
  if (!WalkUntil([] { return g_registered; }, 10000)) {
    Say("not registered");
    return 1;
  }
  int32_t codecs[] = {0x1};  // the negotiator's PCMU
  TS_CALL_MEDIA_INFO media = {CALL_TYPE_AUDIO, codecs, 1, static_cast<uint16_t>(g_opt.rtpPort),
                              static_cast<uint16_t>(g_opt.rtpPort + 98), 101, 0};
  tsIMSSetMediaInfo(&media);

  bool ok = true;
  if (g_opt.caller) {
    tsIMSCreateSession(CALL_TYPE_AUDIO, &g_callId);
    TS_OUTGOING_CALL_INFO call;
    const std::string to = "sip:" + g_opt.peer + "@example.com";
    call.toUri = to.c_str();
    call.audioOfferType = 0;
    call.videoOfferType = 0;
    Say("calling %s", to.c_str());
    ok = tsIMSDialUp(g_callId, &call) == IMS_RET_SUCCESS && WalkUntil([] { return g_connected; }, 10000);
    if (ok) {
      const std::string text = "hello " + g_opt.peer + ", this is " + g_opt.user;
      tsIMSSendMessage(to.c_str(), text.c_str(), nullptr);
      ok = WalkUntil([] { return g_messageDone; }, 5000);
      WalkUntil([] { return Clock::now() - g_connectedAt >= std::chrono::seconds(g_opt.seconds); },
                g_opt.seconds * 1000 + 1000);
      Say("hanging up");
      tsIMSHangUp(g_callId);
      ok = WalkUntil([] { return g_closed; }, 10000) && ok;
    }
  } else {
    Say("waiting for a call");
    ok = WalkUntil([] { return g_closed; }, 60000) && g_messageDone;
  }
  g_audio.Stop();
  tsIMSStop();
  WalkUntil([] { return false; }, 300);
  tsMediaDestroyEngine();
  Say("%s", ok && !g_failed ? "done" : "FAILED");
  return ok && !g_failed ? 0 : 1;
}
