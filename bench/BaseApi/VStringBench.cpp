// Copying a VString (one count increment) against copying a std::string of the same text.
#include <benchmark/benchmark.h>

#include <string>

#include "BaseApi/VString.h"

namespace {

const int kLengths[] = {8, 32, 256};

void BM_VStringCopy(benchmark::State& state) {
  VString source('x', static_cast<int>(state.range(0)));
  for (auto _ : state) {
    VString copy(source);
    benchmark::DoNotOptimize(copy.GetConstData());
    benchmark::ClobberMemory();
  }
}

void BM_StdStringCopy(benchmark::State& state) {
  std::string source(static_cast<size_t>(state.range(0)), 'x');
  for (auto _ : state) {
    std::string copy(source);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

void Lengths(benchmark::internal::Benchmark* b) {
  for (int n : kLengths) b->Arg(n);
}

BENCHMARK(BM_VStringCopy)->Apply(Lengths);
BENCHMARK(BM_StdStringCopy)->Apply(Lengths);

}  // namespace
