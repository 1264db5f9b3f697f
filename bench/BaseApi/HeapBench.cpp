// Debug heap at trace level 0 against the platform heap, blocks of 16 to 1024 bytes, on one
// thread and with two threads allocating at once (per-thread figures). BM_DebugHeapVsMalloc
// gives the ratio of the two.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>

#include "BaseApi/VNew.h"

namespace {

void BM_DebugHeapAllocFree(benchmark::State& state) {
  IVMemAlloc_Get()->SetLogLevel(0);
  uint32_t size = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    void* p = V_AllocDbg(size, __FILE__, __LINE__);
    benchmark::DoNotOptimize(p);
    V_FreeDbg(p, __FILE__, __LINE__);
  }
}
BENCHMARK(BM_DebugHeapAllocFree)->RangeMultiplier(2)->Range(16, 512);
BENCHMARK(BM_DebugHeapAllocFree)->RangeMultiplier(4)->Range(16, 512)->Threads(2);

void BM_MallocFree(benchmark::State& state) {
  size_t size = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = malloc(size);
    benchmark::DoNotOptimize(p);
    free(p);
  }
}
BENCHMARK(BM_MallocFree)->RangeMultiplier(2)->Range(16, 512);
BENCHMARK(BM_MallocFree)->RangeMultiplier(4)->Range(16, 512)->Threads(2);

// Both heaps in alternating batches on each thread: the fastest batch of each stands for its
// cost, so a machine busy with other work slows both alike and the ratio stays readable.
template <typename Alloc, typename Release>
double BatchNs(uint32_t size, Alloc alloc, Release release) {
  constexpr int kBatch = 512;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatch; ++i) {
    void* p = alloc(size);
    benchmark::DoNotOptimize(p);
    release(p);
  }
  std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
  return took.count() / kBatch;
}

void BM_DebugHeapVsMalloc(benchmark::State& state) {
  IVMemAlloc_Get()->SetLogLevel(0);
  uint32_t size = static_cast<uint32_t>(state.range(0));
  double debugNs = 1e9;
  double mallocNs = 1e9;
  for (auto _ : state) {
    debugNs = std::min(debugNs,
                       BatchNs(size, [](uint32_t n) { return V_AllocDbg(n, __FILE__, __LINE__); },
                               [](void* p) { V_FreeDbg(p, __FILE__, __LINE__); }));
    mallocNs = std::min(mallocNs, BatchNs(size, [](uint32_t n) { return malloc(n); },
                                          [](void* p) { free(p); }));
  }
  // Each thread's own figures, averaged over the threads.
  state.counters["debug_ns"] = benchmark::Counter(debugNs, benchmark::Counter::kAvgThreads);
  state.counters["malloc_ns"] = benchmark::Counter(mallocNs, benchmark::Counter::kAvgThreads);
  state.counters["ratio"] =
      benchmark::Counter(debugNs / mallocNs, benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_DebugHeapVsMalloc)->Arg(16)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BM_DebugHeapVsMalloc)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Threads(2);

}  // namespace
