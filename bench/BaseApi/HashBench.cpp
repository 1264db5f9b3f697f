// Digest throughput of our MD5, SHA-1 and SHA-256 against OpenSSL's EVP on the same input
// (64 bytes and 8 KiB): one whole digest (start, feed, finish) per iteration.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSha.h"
#include "BaseApi/VRefPtr.h"

namespace {

std::vector<unsigned char> Input(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 31 + 7);
  return v;
}

void BM_OurMD5(benchmark::State& state) {
  auto data = Input(static_cast<size_t>(state.range(0)));
  VRefPtr<IVMD5> md5;
  IBaseApi::GetBaseFactory()->CreateMD5(&md5);
  uint32_t fold = 0;
  for (auto _ : state) {
    md5->Clear();
    md5->Update(data.data(), static_cast<unsigned int>(data.size()));
    md5->Encode(&fold);
    benchmark::DoNotOptimize(fold);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void OurSha(benchmark::State& state, int type) {
  auto data = Input(static_cast<size_t>(state.range(0)));
  VRefPtr<IVSha> sha;
  IBaseApi::GetBaseFactory()->CreateSha(&sha, type);
  unsigned char out[64];
  for (auto _ : state) {
    sha->Init();
    sha->Update(data.data(), static_cast<int>(data.size()));
    sha->Final(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_OurSHA1(benchmark::State& state) { OurSha(state, 1); }
void BM_OurSHA256(benchmark::State& state) { OurSha(state, 256); }

void Evp(benchmark::State& state, const char* name) {
  auto data = Input(static_cast<size_t>(state.range(0)));
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  for (auto _ : state) {
    EVP_DigestInit_ex(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, data.data(), data.size());
    EVP_DigestFinal_ex(ctx, out, &len);
    benchmark::DoNotOptimize(out);
  }
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_EvpMD5(benchmark::State& state) { Evp(state, "MD5"); }
void BM_EvpSHA1(benchmark::State& state) { Evp(state, "SHA1"); }
void BM_EvpSHA256(benchmark::State& state) { Evp(state, "SHA256"); }

BENCHMARK(BM_OurMD5)->Arg(64)->Arg(8192);
BENCHMARK(BM_EvpMD5)->Arg(64)->Arg(8192);
BENCHMARK(BM_OurSHA1)->Arg(64)->Arg(8192);
BENCHMARK(BM_EvpSHA1)->Arg(64)->Arg(8192);
BENCHMARK(BM_OurSHA256)->Arg(64)->Arg(8192);
BENCHMARK(BM_EvpSHA256)->Arg(64)->Arg(8192);

}  // namespace
