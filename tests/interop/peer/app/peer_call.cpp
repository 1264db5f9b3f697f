// One peer-call user, written against the exported peer-call API (and, for DTMF on the call's
// audio, the media engine's): registers through the proxy with its TURN server's long-term
// credential set, then calls the peer (caller) or answers its call (callee). Once connected it
// starts audio on the call's selected pair, sends DTMF keys on it and notes the keys the media
// engine detects from the peer, and sends numbered application data messages on the data
// channel from the moment it is connected; it counts the messages it sends and what the data
// callback reports per channel and direction, notes which of the peer's numbers arrived, prints
// one line per step, and hangs up (caller) after the given seconds. Exit status 0 when the call
// connected, data came both ways and audio flowed.
//
// usage: peer_call caller|callee USER PASSWORD LOCAL_IP SIP_PORT PROXY_PORT PEER_USER
//        TURN_IP TURN_PORT TURN_USER TURN_PASSWORD SECONDS
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "qxQuorvixApi.h"
#include "tsMediaApi.h"

namespace {

using Clock = std::chrono::steady_clock;
std::string g_user;

void Say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* fmt, ...) {
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  printf("%s: %s\n", g_user.c_str(), line);
  fflush(stdout);
}

std::atomic<int> g_registered{-2};
std::atomic<int> g_call{-1};
std::atomic<int> g_state{0};
std::atomic<bool> g_incoming{false};
// Packets the data callback reported: [direction][channel].
std::atomic<unsigned> g_count[2][6];
std::mutex g_textLock;
std::string g_received;
// The numbers of the peer's messages ("data from USER #N") that arrived (under g_textLock).
std::vector<bool> g_numbers;
// Application data messages handed to the call.
unsigned g_put = 0;
// The media engine's first audio channel: the one this process's only call's media start made.
const TS_CHANNEL_ID kAudioChannel = 0;
// The DTMF keys the media engine detected (RFC 4733 event codes, under g_textLock).
std::string g_keys;

void OnDtmf(TS_CHANNEL_ID, TS_MEDIA_DTMF_KEY key, void*) {
  static const char kNames[] = "0123456789*#ABCD";
  std::lock_guard<std::mutex> l(g_textLock);
  g_keys += key >= 0 && key < 16 ? kNames[key] : '?';
}

void OnRegister(int state) {
  Say("registration state %d", state);
  g_registered = state;
}

void OnIncoming(const char* remote, int call, int type) {
  Say("incoming call %d from %s, type %d", call, remote ? remote : "", type);
  g_call = call;
  g_incoming = true;
}

void OnState(const char* remote, int call, int state, int code) {
  Say("call %d with %s: state %d, code %d", call, remote ? remote : "", state, code);
  g_state = state;
}

void OnData(int, int direction, int channel, const void* data, unsigned int length) {
  if (direction < 0 || direction > 1 || channel < 0 || channel > 5) return;
  ++g_count[direction][channel];
  if (direction == QX_QV_DATA_RECEIVED && channel == QX_QV_CHANNEL_CUSTOM_DATA) {
    const std::string text(static_cast<const char*>(data), length);
    const size_t mark = text.rfind(" #");
    std::lock_guard<std::mutex> l(g_textLock);
    if (g_received.empty()) g_received = text.substr(0, mark);
    const unsigned long n = mark == std::string::npos ? 0 : strtoul(text.c_str() + mark + 2, nullptr, 10);
    if (n >= 1 && n <= 100000) {
      if (g_numbers.size() <= n) g_numbers.resize(n + 1, false);
      g_numbers[n] = true;
    }
  }
}

template <class F>
bool Wait(F done, int ms) {
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
  while (!done() && Clock::now() < end) usleep(10000);
  return done();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 13) {
    fprintf(stderr, "usage: %s caller|callee USER PASSWORD LOCAL_IP SIP_PORT PROXY_PORT PEER_USER TURN_IP "
                    "TURN_PORT TURN_USER TURN_PASSWORD SECONDS\n", argv[0]);
    return 2;
  }
  const bool caller = strcmp(argv[1], "caller") == 0;
  g_user = argv[2];
  const std::string password = argv[3], localIp = argv[4], sipPort = argv[5], peer = argv[7];
  const std::string registrar = std::string("sip:127.0.0.1:") + argv[6];
  const std::string proxy = registrar + ";lr", publicUri = "sip:" + g_user + "@example.com";
  const int seconds = atoi(argv[12]);
  const char* rows[][3] = {{"SIP", "LocalPort", sipPort.c_str()},
                           {"SIP", "HomeDomain", "example.com"},
                           {"SIP", "OutboundProxy", proxy.c_str()},
                           {"SIP", "PublicUri", publicUri.c_str()},
                           {"SIP", "PrivateUri", g_user.c_str()},
                           {"SIP", "Password", password.c_str()},
                           {"SIP", "RegistrarUri", registrar.c_str()},
                           {"REGISTER", "Received", "1"},
                           {"PEER", "TscpPassword", "peer-call-secret"},
                           {"PEER", "TurnUser", argv[10]},
                           {"PEER", "TurnPassword", argv[11]},
                           {"LOGGER", "Enable", getenv("PEER_LOG") ? "1" : "0"},
                           {"LOGGER", "EnableStdOut", "1"}};
  qxQuorvixSetLogger(getenv("PEER_LOG") ? 0 : 4, "");
  if (qxQuorvixSetIMSConfiguration(rows, sizeof rows / sizeof rows[0]) != 0 ||
      qxQuorvixSetStunServerAddr(argv[8], static_cast<unsigned short>(atoi(argv[9]))) != 0 ||
      qxQuorvixSetTurnServerAddr(argv[8], static_cast<unsigned short>(atoi(argv[9]))) != 0 ||
      qxQuorvixStart(localIp.c_str()) != 0) {
    Say("set-up failed");
    return 1;
  }
  qxQuorvixSetIncomingCallCB(OnIncoming);
  qxQuorvixSetCallStateCB(OnState);
  qxQuorvixRegister(OnRegister);
  if (!Wait([] { return g_registered.load() != -2; }, 15000) || g_registered != QX_QV_REGISTER_STATE_REGISTERED) {
    Say("not registered");
    return 1;
  }
  Say("registered");

  if (caller) {
    g_call = qxQuorvixCreateCall();
    qxQuorvixSetDataCB(g_call, OnData);
    const std::string to = "sip:" + peer + "@example.com";
    Say("calling %s", to.c_str());
    if (qxQuorvixDialUp(g_call, to.c_str(), 1) != 0) Say("dial-up refused");
  } else {
    Say("waiting for a call");
    if (Wait([] { return g_incoming.load(); }, 30000)) {
      qxQuorvixSetDataCB(g_call, OnData);
      qxQuorvixAlerting(g_call, QX_QV_ALERTING_RINGING);
      qxQuorvixAccept(g_call);
    }
  }
  bool ok = Wait([] { return g_state == QX_QV_CALL_STATE_CONNECTED; }, 30000);
  if (ok) {
    char path[8] = "";
    qxQuorvixGetDataTransferPath(g_call, path);
    auto put = [] {
      const std::string text = "data from " + g_user + " #" + std::to_string(++g_put);
      qxQuorvvixPutData(g_call, QX_QV_CHANNEL_CUSTOM_DATA, text.data(), static_cast<unsigned>(text.size()));
    };
    // The first message goes the moment the call is connected.
    put();
    Say("connected over %s", path);
    qx_qv_media_start_info audio = {true, false, 0, 0};
    if (qxQuorvixMediaStart(g_call, &audio) != 0) Say("media start refused");
    if (tsMediaSetAudioDTMFDetectCallback(kAudioChannel, OnDtmf, nullptr) != 0) Say("DTMF detection refused");
    // The caller sends 1 5 #, the callee 2 0 * (RFC 4733 events 1, 5, 11 and 2, 0, 10).
    const TS_MEDIA_DTMF_KEY keys[2][3] = {{1, 5, 11}, {2, 0, 10}};
    for (TS_MEDIA_DTMF_KEY key : keys[caller ? 0 : 1]) {
      if (tsMediaSendDTMF(kAudioChannel, key) != 0) Say("DTMF key %d refused", key);
    }
    const Clock::time_point start = Clock::now();
    // Application data a few times a second for as long as the call lasts.
    while (g_state == QX_QV_CALL_STATE_CONNECTED &&
           (!caller || Clock::now() - start < std::chrono::seconds(seconds))) {
      usleep(200000);
      if (g_state == QX_QV_CALL_STATE_CONNECTED) put();
    }
    {
      std::lock_guard<std::mutex> l(g_textLock);
      Say("data received: \"%s\"", g_received.c_str());
      // Every message up to the last one that came, from the first on.
      unsigned missing = 0, highest = 0;
      for (size_t n = 1; n < g_numbers.size(); ++n) {
        if (g_numbers[n]) highest = static_cast<unsigned>(n);
      }
      for (unsigned n = 1; n <= highest; ++n) missing += g_numbers[n] ? 0 : 1;
      Say("peer's messages up to #%u, %u of them missing", highest, missing);
      Say("DTMF detected: \"%s\"", g_keys.c_str());
    }
    Say("audio RTP sent %u, received %u; data sent %u, received %u",
        g_count[QX_QV_DATA_SENT][QX_QV_CHANNEL_AUDIO_RTP].load(),
        g_count[QX_QV_DATA_RECEIVED][QX_QV_CHANNEL_AUDIO_RTP].load(), g_put,
        g_count[QX_QV_DATA_RECEIVED][QX_QV_CHANNEL_CUSTOM_DATA].load());
    qxQuorvixMediaStop(g_call);
    if (caller) {
      Say("hanging up");
      qxQuorvixHangup(g_call);
    }
    Wait([] { return g_state == QX_QV_CALL_STATE_CLOSED || g_state == QX_QV_CALL_STATE_DISCONNECTED; }, 10000);
    ok = g_count[QX_QV_DATA_RECEIVED][QX_QV_CHANNEL_CUSTOM_DATA] > 0 &&
         g_count[QX_QV_DATA_RECEIVED][QX_QV_CHANNEL_AUDIO_RTP] > 0 &&
         g_count[QX_QV_DATA_SENT][QX_QV_CHANNEL_AUDIO_RTP] > 0;
  } else {
    Say("no connected call");
  }
  qxQuorvixDeregister();
  usleep(300000);
  qxQuorvixStop();
  Say("%s", ok ? "done" : "FAILED");
  return ok ? 0 : 1;
}
