// The writer on one core, for the same typical messages the parser benchmark reads: each
// message is parsed once, then written again and again into a packet ready for a transport
// (pool buffer, header values, the packet's copy of the bytes), as the transceiver manager
// does for every message it sends; and the request text alone into a caller's buffer.
// Figures are messages per second ("items_per_second").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipParser.h"
#include "PacketWrite.h"
#include "TypicalMessages.h"

namespace {

void Quiet() {
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
}

VRefPtr<ISipMessage> Parsed(const std::string& text) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  VRefPtr<ISipParser> parser;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser);
  parser->put_Buffer(buffer.data(), static_cast<unsigned int>(text.size()), false);
  VRefPtr<ISipMessage> message;
  if (!parser->get_SipMessage(&message)) return VRefPtr<ISipMessage>();
  return message;
}

void WriteAll(benchmark::State& state, const std::vector<const std::string*>& texts) {
  Quiet();
  std::vector<VRefPtr<ISipMessage>> messages;
  size_t bytes = 0;
  for (const std::string* t : texts) {
    messages.push_back(Parsed(*t));
    if (messages.back().IsNull()) {
      state.SkipWithError("a message did not parse");
      return;
    }
    bytes += t->size();
  }
  for (auto _ : state) {
    for (const VRefPtr<ISipMessage>& m : messages) {
      if (!korvanebench::WritePacket(m.Get())) {
        state.SkipWithError("a message was not written");
        return;
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_WriteInviteWithSdp(benchmark::State& state) { WriteAll(state, {&korvanebench::Invite()}); }
void BM_WriteOkWithSdp(benchmark::State& state) { WriteAll(state, {&korvanebench::Ok()}); }
void BM_WriteRegisterAnd401(benchmark::State& state) {
  WriteAll(state, {&korvanebench::Register(), &korvanebench::Unauthorized()});
}

void BM_WriteMix(benchmark::State& state) {
  WriteAll(state, {&korvanebench::Invite(), &korvanebench::Ok(), &korvanebench::Register(),
                   &korvanebench::Unauthorized()});
}

void BM_WriteLargeShape(benchmark::State& state) {
  static std::string texts[4];
  int shape = static_cast<int>(state.range(0));
  if (texts[shape].empty()) texts[shape] = korvanebench::LargeShape(shape);
  state.SetLabel(korvanebench::LargeShapeName(shape));
  WriteAll(state, {&texts[shape]});
}

// The request text alone, into a buffer of one pool buffer's size.
void BM_EncodeInviteText(benchmark::State& state) {
  Quiet();
  VRefPtr<ISipMessage> message = Parsed(korvanebench::Invite());
  VRefPtr<IKorvaneRequest> request;
  if (message.IsNull() || !message->get_Request(&request)) {
    state.SkipWithError("the INVITE did not parse");
    return;
  }
  std::vector<char> buffer(65535);
  for (auto _ : state) {
    int n = request->EncodeRequest(buffer.data());
    benchmark::DoNotOptimize(n);
    if (n <= 0) {
      state.SkipWithError("the INVITE was not written");
      return;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

BENCHMARK(BM_WriteMix);
BENCHMARK(BM_WriteLargeShape)->DenseRange(0, 3);
BENCHMARK(BM_WriteInviteWithSdp);
BENCHMARK(BM_WriteOkWithSdp);
BENCHMARK(BM_WriteRegisterAnd401);
BENCHMARK(BM_EncodeInviteText);
