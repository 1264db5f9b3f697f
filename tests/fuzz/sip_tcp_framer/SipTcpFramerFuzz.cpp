// Feeds arbitrary bytes to the TCP stream framer in chunks whose sizes come from the input's
// first bytes, taking every message out after each chunk. What comes out must be, byte for
// byte, the front of what went in, in order, the pending bytes never pass the limit, and the
// messages and the verdict are those of the whole stream framed in one read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "TcpStreamFramer.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
    IVMemAlloc_Get()->SetLogLevel(0);
    return true;
  }();
  (void)quiet;
  if (size < 2) return 0;
  // The first two bytes choose the chunk sizes: 1..256 bytes, varying along the stream.
  uint8_t seedA = data[0];
  uint8_t seedB = data[1];
  // A heap block of exactly the stream's size, so any over-read is caught.
  size_t n = size - 2;
  std::unique_ptr<char[]> stream(new char[n > 0 ? n : 1]);
  memcpy(stream.get(), data + 2, n);
  TcpStreamFramer framer;
  std::string delivered;
  size_t fed = 0;
  size_t step = 0;
  bool failed = false;
  while (fed < n && !failed) {
    size_t chunk = 1 + ((seedA + step * seedB) % 256);
    if (chunk > n - fed) chunk = n - fed;
    if (chunk > framer.FreeRoom()) chunk = framer.FreeRoom();
    if (chunk == 0) break;
    Check(framer.Append(stream.get() + fed, static_cast<uint32_t>(chunk)));
    fed += chunk;
    ++step;
    for (;;) {
      VString header;
      VString body;
      int next = framer.Next(header, body);
      if (next == TcpStreamFramer::NEXT_ERROR) {
        failed = true;
        break;
      }
      if (next != TcpStreamFramer::NEXT_MESSAGE) break;
      Check(header.GetLength() > 0);
      delivered.append(header.GetConstData(), static_cast<size_t>(header.GetLength()));
      delivered.append(body.GetConstData(), static_cast<size_t>(body.GetLength()));
    }
    Check(framer.Pending() <= TcpStreamFramer::kMaxPending);
  }
  Check(delivered.size() + framer.Pending() <= fed);
  Check(memcmp(delivered.data(), stream.get(), delivered.size()) == 0);
  // However the stream was cut, the framer scans on where it stopped: what it framed must be
  // what one read of the whole stream frames.
  if (n <= TcpStreamFramer::kMaxPending) {
    TcpStreamFramer whole;
    Check(whole.Append(stream.get(), static_cast<uint32_t>(n)));
    std::string once;
    bool wholeFailed = false;
    for (;;) {
      VString header;
      VString body;
      int next = whole.Next(header, body);
      if (next == TcpStreamFramer::NEXT_ERROR) wholeFailed = true;
      if (next != TcpStreamFramer::NEXT_MESSAGE) break;
      once.append(header.GetConstData(), static_cast<size_t>(header.GetLength()));
      once.append(body.GetConstData(), static_cast<size_t>(body.GetLength()));
    }
    Check(once == delivered);
    Check(wholeFailed == failed);
    if (!failed) Check(whole.Pending() == framer.Pending());
  }
  return 0;
}
