// The stack with the small test user agent, pumped on this one thread, for load runs with sipp
// (bench/SipApi/sipp_load.sh). As UAS it answers until stopped (SIGTERM or SIGINT); with --call
// it places --calls calls at --rate per second to a target (at most --open at a time) and ends
// when all are done. Prints its counters on exit. With nothing to do it sleeps in the socket
// manager's Wait until a datagram, a connection or the next timer is due, so the CPU it uses is
// its work.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VNew.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/QSipStackConfig.h"
#include "SipStackManager.h"
#include "SipTestUserAgent.h"

namespace {

// Longest sleep between walks: the calls placed with --call start on this beat at the least.
const int kMaxWaitMs = 5;

volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

class NoErrors : public ISipStackStateListener {
 public:
  void OnStackError(int code) override { fprintf(stderr, "stack error %d\n", code); }
};

const char* Arg(int argc, char** argv, const char* name, const char* fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  int port = atoi(Arg(argc, argv, "--port", "5060"));
  bool tcp = strcmp(Arg(argc, argv, "--transport", "udp"), "tcp") == 0;
  std::string target = Arg(argc, argv, "--call", "");
  int calls = atoi(Arg(argc, argv, "--calls", "1000"));
  int rate = atoi(Arg(argc, argv, "--rate", "100"));
  size_t open = static_cast<size_t>(atoi(Arg(argc, argv, "--open", "200")));
  signal(SIGTERM, OnSignal);
  signal(SIGINT, OnSignal);
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
  IBaseApi::GetBaseFactory()->GetSocketManager()->Open();
  QSipStackConfig c;
  ISipFactory::GetSipFactory()->InitSipStackConfig(&c);
  c.localIp = "127.0.0.1";
  c.localPort = static_cast<uint16_t>(port);
  c.publicUri = "sip:alice@127.0.0.1";
  c.transportProtocol = tcp ? 2 : 1;
  NoErrors errors;
  int started = SipStackManager::Get()->Start(c, &errors);
  if (started != 0) {
    fprintf(stderr, "stack start failed: %d\n", started);
    return 2;
  }
  fprintf(stdout, "listening %d %s\n", port, tcp ? "tcp" : "udp");
  fflush(stdout);
  int status = 0;
  {
    siptest::TestUserAgent ua;
    auto start = std::chrono::steady_clock::now();
    IVSocketManager* sockets = IBaseApi::GetBaseFactory()->GetSocketManager();
    IVTimerManager* timers = IBaseApi::GetBaseFactory()->GetTimerManager();
    while (!g_stop) {
      int delivered = 0;
      sockets->Walk(&delivered);
      uint32_t next = kMaxWaitMs;
      timers->Walk(&next);
      if (delivered == 0) {
        sockets->Wait(static_cast<int>(next < static_cast<uint32_t>(kMaxWaitMs) ? next : kMaxWaitMs));
      }
      if (!target.empty()) {
        long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count());
        while (ua.callsStarted < calls && ua.callsStarted < ms * rate / 1000 &&
               ua.OpenCalls() < open) {
          if (!ua.Call(target)) break;
        }
        if (ua.callsStarted >= calls && ua.OpenCalls() == 0) {
          // A moment more for the far end's last steps before the connection goes.
          auto done = std::chrono::steady_clock::now();
          while (std::chrono::steady_clock::now() - done < std::chrono::seconds(1)) {
            sockets->Walk(nullptr);
            timers->Walk(nullptr);
            sockets->Wait(kMaxWaitMs);
          }
          break;
        }
      }
      ua.Tick();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    fprintf(stdout,
            "invites %d acks %d byes %d options %d others %d | calls started %d completed %d "
            "refused %d | timeouts %d failures %d | %.2f s\n",
            ua.invites, ua.acks, ua.byes, ua.options, ua.others, ua.callsStarted,
            ua.callsCompleted, ua.callsRefused, ua.timeouts, ua.failures, seconds);
    if (!target.empty() && (ua.callsCompleted != calls || ua.failures || ua.timeouts)) status = 1;
  }
  SipStackManager::Get()->Stop();
  IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  return status;
}
