// The pump's two walks: one socket-manager pass over 1, 100 and 1,000 idle sockets (bound
// UDP sockets watched for reading, nothing arriving), and arming then disarming 10,000 timers
// on the fake clock. The select sets hold descriptors below 1024 only, so the open-file
// limit is raised when it is lower and the run stops if a descriptor would pass 1023.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/VRefPtr.h"
#include "QH_TestClock.h"

namespace {

class Quiet : public IVSocketListener, public IVTimerListener {
 public:
  int OnSocketEvent(IVSocket*, int, int) override { return 0; }
  int OnTimer(IVTimer*) override { return 0; }
};

bool RoomForDescriptors(rlim_t wanted) {
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  if (lim.rlim_cur >= wanted) return true;
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < wanted) return false;
  lim.rlim_cur = wanted;
  return setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

void BM_SocketWalkIdle(benchmark::State& state) {
  IBaseApi* base = IBaseApi::GetBaseFactory();
  IVSocketManager* manager = base->GetSocketManager();
  LogLevel level = base->GetLogger()->GetLogLevel();
  base->GetLogger()->SetLogLevel(LogLevel::WARN);  // keeps the open/close lines off the output
  if (manager->Open() != 0 || !RoomForDescriptors(FD_SETSIZE)) {
    state.SkipWithError("socket manager or open-file limit unavailable");
    base->GetLogger()->SetLogLevel(level);
    return;
  }
  Quiet listener;
  std::vector<VRefPtr<IVSocket>> sockets;
  for (int64_t i = 0; i < state.range(0); ++i) {
    VRefPtr<IVSocket> s;
    base->CreateSocket(&s);
    s->SetListener(static_cast<IVSocketListener*>(&listener));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_READ) != 0 ||
        s->Bind(reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      state.SkipWithError("socket refused (descriptor past 1023?)");
      manager->Close();
      base->GetLogger()->SetLogLevel(level);
      return;
    }
    sockets.push_back(s);
  }
  int count = 0;
  for (auto _ : state) benchmark::DoNotOptimize(manager->Walk(&count));
  state.counters["sockets"] = static_cast<double>(sockets.size());
  state.counters["highest_fd"] = static_cast<double>(sockets.back()->GetSocket());
  manager->Close();
  base->GetLogger()->SetLogLevel(level);
}
BENCHMARK(BM_SocketWalkIdle)->Arg(1)->Arg(100)->Arg(1000);

void BM_TimerArmDisarm(benchmark::State& state) {
  IBaseApi* base = IBaseApi::GetBaseFactory();
  IVTimerManager* manager = base->GetTimerManager();
  QH_TestClockInstall(1700000000000ull);
  Quiet listener;
  const int64_t n = state.range(0);
  std::vector<VRefPtr<IVTimer>> timers(static_cast<size_t>(n));
  for (auto& t : timers) base->CreateTimer(&t);
  // Scattered intervals, the same on every run, so the tree sees inserts all over.
  std::vector<int> intervals;
  for (int64_t i = 0; i < n; ++i) intervals.push_back(static_cast<int>((i * 7919) % 60000) + 1);
  for (auto _ : state) {
    for (int64_t i = 0; i < n; ++i) {
      manager->SetTimer(timers[static_cast<size_t>(i)].Get(), intervals[static_cast<size_t>(i)],
                        static_cast<IVTimerListener*>(&listener), false);
    }
    for (int64_t i = 0; i < n; ++i) manager->KillTimer(timers[static_cast<size_t>(i)].Get());
  }
  state.SetItemsProcessed(state.iterations() * n);
  QH_TestClockRemove();
}
BENCHMARK(BM_TimerArmDisarm)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
