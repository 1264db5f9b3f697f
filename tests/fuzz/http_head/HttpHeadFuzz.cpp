// Feeds arbitrary bytes, copied into a heap buffer of exactly their size, to the head buffer in
// reads whose sizes come from the input (the end it finds must be where a search of the whole
// text finds it), to the response head decoder, then whatever follows the head (or everything
// when no head decoded) to the chunk decoder cut in two at a position taken from the input, and
// to RemoveHex. The debug heap must be back at its starting total after every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "HttpApi/HttpParser.h"
#include "HttpApi/IHttpFactory.h"
#include "HttpResponse.h"
#include "android/log_capture.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

VRefPtr<IVStream> NewStream() {
  IVStream* s = nullptr;
  IBaseApi::GetBaseFactory()->CreateStream(&s);
  return VRefPtr<IVStream>(s, true);
}

// The head buffer fed in reads of 1 to 16 bytes, the sizes taken from the bytes themselves.
void Gather(const unsigned char* copy, size_t size) {
  const void* nul = memchr(copy, 0, size);
  size_t text = nul ? static_cast<size_t>(static_cast<const unsigned char*>(nul) - copy) : size;
  const void* end = memmem(copy, text, "\r\n\r\n", 4);
  int expected = end ? static_cast<int>(static_cast<const unsigned char*>(end) - copy) : -1;
  HttpHeadBuffer head;
  for (size_t at = 0; at < size;) {
    size_t n = 1 + (copy[at] & 15);
    if (n > size - at) n = size - at;
    head.Append(reinterpret_cast<const char*>(copy) + at, static_cast<uint32_t>(n));
    at += n;
  }
  if (head.End() != expected || static_cast<size_t>(head.GetLength()) != size) abort();
  if (size && memcmp(head.GetConstData(), copy, size) != 0) abort();
}

void Exercise(const uint8_t* data, size_t size) {
  unsigned char* copy = static_cast<unsigned char*>(malloc(size ? size : 1));
  if (!copy) abort();
  if (size) memcpy(copy, data, size);
  Gather(copy, size);
  unsigned int at = 0;
  {
    VString text(reinterpret_cast<const char*>(copy), static_cast<int>(size));
    IHttpResponse* raw = nullptr;
    if (!IHttpFactory::GetHttpFactory()->CreateResponse(&raw)) abort();
    VRefPtr<IHttpResponse> response(raw, true);
    if (static_cast<HttpResponse*>(raw)->Decode(text, &at)) {
      response->IsChunked();
      response->GetContentLength();
      IHttpHeaders* headers = response->GetHeaders();
      for (unsigned int i = 0; i < headers->GetHeaderCount(); ++i) headers->Get(i)->GetValue();
    } else {
      at = 0;
    }
  }
  const unsigned char* body = copy + at;
  uint32_t length = static_cast<uint32_t>(size - at);
  uint32_t cut = length ? (size ? copy[0] : 0) % (length + 1) : 0;
  HttpChunkFilter filter;
  VRefPtr<IVStream> out = NewStream();
  if (filter.Filter(body, cut, out.Get()) == 0) filter.Filter(body + cut, length - cut, out.Get());
  VRefPtr<IVStream> whole = NewStream();
  whole->Write(body, static_cast<int>(length));
  bool last = false;
  HttpParser::RemoveHex(whole.Get(), &last);
  free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lazily made process-wide state is made once before measuring.
  static bool ready = [] {
    qxplatform::LogSetEcho(false);  // refusals log a line per input; keep them off stderr
    static const char kWarmUp[] =
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n";
    Exercise(reinterpret_cast<const uint8_t*>(kWarmUp), sizeof kWarmUp - 1);
    Exercise(reinterpret_cast<const uint8_t*>("x\r\n"), 3);  // the error paths too
    return true;
  }();
  (void)ready;
  int before = HeapLive();
  Exercise(data, size);
  if (HeapLive() != before) abort();
  return 0;
}
