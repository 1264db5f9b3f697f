// Messages parsed once, then written as packets a fixed number of times, as the stack sends
// them: CreateRequestPacket(nullptr, &packet) or CreateResponsePacket(&packet), the packet then
// released. Each pass writes every message named once, in order: one name gives that message
// alone, several give a mix. Run it under callgrind with --toggle-collect=WriteTimes and divide
// by the packets for the instructions per packet (add --cache-sim=yes --I1=32768,8,64 for the
// cache model's misses), the same whatever else the machine does.
// Usage: KorvaneWriteCount NAME... [--count PASSES] [--rounds ROUNDS]
//   NAME  a message file, or typ-invite, typ-200, typ-register, typ-401
// With --rounds, the passes are timed that many times and the best round's nanoseconds per
// packet printed (a figure to compare two builds run alternately on one core).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
#include "PacketWrite.h"

namespace {

// Kept out of line so callgrind can collect it alone. The packets made.
__attribute__((noinline)) long WriteTimes(const std::vector<ISipMessage*>& messages,
                                          long passes) {
  long made = 0;
  for (long p = 0; p < passes; ++p) {
    for (ISipMessage* message : messages) made += korvanebench::WritePacket(message) ? 1 : 0;
  }
  return made;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names;
  long passes = 1000;
  int rounds = 0;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
      passes = atol(argv[++i]);
    } else if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = atoi(argv[++i]);
    } else {
      names.push_back(argv[i]);
    }
  }
  if (names.empty() || passes <= 0) {
    fprintf(stderr, "usage: %s NAME... [--count PASSES] [--rounds ROUNDS]\n", argv[0]);
    return 2;
  }
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  IVMemAlloc_Get()->SetLogLevel(0);
  VRefPtr<ISipParser> parser;
  if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser) || parser.IsNull()) {
    fprintf(stderr, "no parser\n");
    return 1;
  }
  // The texts stay while their messages live (a parsed message may point into its text).
  std::vector<std::vector<char>> texts;
  std::vector<ISipMessage*> messages;
  for (const std::string& name : names) {
    std::string text;
    if (!korvanebench::MessageByName(name, &text)) {
      fprintf(stderr, "%s: cannot be read\n", name.c_str());
      return 1;
    }
    texts.emplace_back(text.begin(), text.end());
    texts.back().push_back('\0');
    parser->put_Buffer(texts.back().data(), static_cast<unsigned int>(text.size()), false);
    ISipMessage* message = nullptr;
    if (!parser->get_SipMessage(&message) || !message) {
      fprintf(stderr, "%s: not parsed\n", name.c_str());
      return 1;
    }
    messages.push_back(message);
  }
  bool ok = WriteTimes(messages, 1) == static_cast<long>(messages.size());  // warm
  long packets = passes * static_cast<long>(messages.size());
  if (ok && rounds > 0) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
      auto t0 = std::chrono::steady_clock::now();
      WriteTimes(messages, passes);
      double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0)
                      .count() /
                  static_cast<double>(packets);
      if (r == 0 || ns < best) best = ns;
    }
    printf("%.1f ns per packet (best of %d rounds of %ld)\n", best, rounds, packets);
  } else if (ok) {
    long made = WriteTimes(messages, passes);
    printf("%ld of %ld packets written\n", made, packets);
    ok = made == packets;
  } else {
    fprintf(stderr, "a message gives no packet\n");
  }
  for (ISipMessage* message : messages) message->Release();
  return ok ? 0 : 1;
}
