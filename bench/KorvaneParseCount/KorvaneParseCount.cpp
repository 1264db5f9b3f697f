// One message through the parser a fixed number of times (put_Buffer, get_SipMessage,
// release), nothing else: run it under callgrind with --toggle-collect=ParseTimes and divide
// by the count for the instructions per message, the same whatever else the machine does.
// Usage: KorvaneParseCount FILE|typ-invite|typ-200|typ-register|typ-401 [COUNT [ROUNDS]]
// With ROUNDS, COUNT parses are timed that many times and the best round's nanoseconds per
// message printed (a figure to compare two builds run alternately on one core).
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipParser.h"
#include "MessageByName.h"

namespace {

// Kept out of line so callgrind can collect it alone.
__attribute__((noinline)) int ParseTimes(ISipParser* parser, std::vector<char>& bytes,
                                         size_t size, int count) {
  int parsed = 0;
  for (int i = 0; i < count; ++i) {
    parser->put_Buffer(bytes.data(), static_cast<unsigned int>(size), false);
    ISipMessage* message = nullptr;
    if (!parser->get_SipMessage(&message)) continue;
    message->Release();
    ++parsed;
  }
  return parsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s FILE|typ-invite|typ-200|typ-register|typ-401 [COUNT]\n", argv[0]);
    return 2;
  }
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
  std::string text;
  korvanebench::MessageByName(argv[1], &text);  // an unreadable file parses as nothing
  int count = argc > 2 ? atoi(argv[2]) : 1000;
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  VRefPtr<ISipParser> parser;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser);
  ParseTimes(parser.Get(), bytes, text.size(), 1);  // warm: first-use tables and caches
  int rounds = argc > 3 ? atoi(argv[3]) : 0;
  if (rounds > 0) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      ParseTimes(parser.Get(), bytes, text.size(), count);
      double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / count;
      if (r == 0 || ns < best) best = ns;
    }
    printf("%s: %.1f ns per message (best of %d rounds of %d)\n", argv[1], best, rounds, count);
    return 0;
  }
  int parsed = ParseTimes(parser.Get(), bytes, text.size(), count);
  printf("%s: %d of %d parsed\n", argv[1], parsed, count);
  return parsed == count ? 0 : 1;
}
