// Listener look-up by identifier with 10, 1,000 and 10,000 listeners registered: the cost of
// every dispatched socket event and timer firing.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/VListener.h"

namespace {

class Probe : public VListener {};

void BM_ListenerLookup(benchmark::State& state) {
  std::vector<std::unique_ptr<Probe>> probes;
  std::vector<uint64_t> ids;
  for (int64_t i = 0; i < state.range(0); ++i) {
    probes.push_back(std::make_unique<Probe>());
    ids.push_back(probes.back()->GetID());
  }
  IVListenerMgr* registry = IBaseApi::GetBaseFactory()->GetListenerManager();
  // The same scattered walk over the registered identifiers on every run.
  size_t at = 0;
  const size_t step = 7919;
  for (auto _ : state) {
    benchmark::DoNotOptimize(registry->Get(ids[at]));
    at = (at + step) % ids.size();
  }
}
BENCHMARK(BM_ListenerLookup)->Arg(10)->Arg(1000)->Arg(10000);

}  // namespace
