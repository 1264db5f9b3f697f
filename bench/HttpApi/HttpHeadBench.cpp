// A 64 KB response head (2,620 header lines) that arrives one byte per read: gathered by the
// head buffer as the transaction gathers it, then decoded. The time per head must stay far
// below 10 ms.
#include <benchmark/benchmark.h>
#include <stdio.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VRefPtr.h"
#include "HttpApi/HttpParser.h"
#include "HttpApi/IHttpFactory.h"
#include "HttpResponse.h"

namespace {

std::string LargeHead() {
  std::string text = "HTTP/1.1 200 OK\r\n";
  for (int i = 0; i < 2620; ++i) {
    char line[32];
    snprintf(line, sizeof line, "X-Filler-%05d: 0123456\r\n", i);
    text += line;
  }
  return text + "\r\n";
}

void BM_HeadInOneByteReads(benchmark::State& state) {
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  const std::string text = LargeHead();
  for (auto _ : state) {
    HttpHeadBuffer head;
    for (size_t i = 0; i < text.size() && head.End() < 0; ++i) head.Append(text.data() + i, 1);
    if (head.End() < 0) {
      state.SkipWithError("no end of the head");
      return;
    }
    IHttpResponse* raw = nullptr;
    IHttpFactory::GetHttpFactory()->CreateResponse(&raw);
    VRefPtr<IHttpResponse> response(raw, true);
    VString whole(head.GetConstData(), head.End() + 4);
    unsigned int at = 0;
    if (!static_cast<HttpResponse*>(raw)->Decode(whole, &at)) {
      state.SkipWithError("the head did not decode");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(BM_HeadInOneByteReads)->Unit(benchmark::kMillisecond);
