// Feeds arbitrary bytes (a heap buffer of exactly the input's size, copied into the text the
// reader takes) to the TSCP reader as a request with the shared password, as the response to a
// pending CONNECT, and to the response writer. A request read as valid must get a response
// text that reads back as its answer.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "RuntimeChecksAreCrashes.h"
#include "ZTTscpMessageParser.h"
#include "ZTTscpMessageResFormatter.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  RuntimeChecksAreCrashes();
  ZTTscpSetDefaultPassword("Qx-tscp-shared-secret-27chr");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* exact = static_cast<char*>(malloc(size ? size : 1));
  if (!exact) return 0;
  if (size) memcpy(exact, data, size);
  // The runtime's strings are C text, and a message reaches the parser as one (a signalled text,
  // or a string of ours): the input up to its first NUL.
  ZTString text(exact, static_cast<zt_u32>(strnlen(exact, size)));
  free(exact);

  ZTTscpMessageParser request;
  request.useDefaultAuth();
  zt_tscp_parse_result r = request.parse(text);
  ZTTscpMessageResFormatter res;
  if (res.setRequestMessage(text)) {
    res.setCode(r, 0);
    res.setData("answer");
    ZTString out;
    if (r == 0 && request.getClass() == 0 && res.format(out)) {
      ZTTscpMessageParser answer;
      answer.setTransactionId(request.getTransactionId());
      answer.setMethod(request.getMethod());
      if (answer.parse(out) != 0 || answer.getCode() != 200) abort();
    }
  }

  ZTTscpMessageParser response;
  response.setTransactionId("AbCdEfGh12345678");
  response.setMethod(5);
  response.parse(text);
  if (response.getData().getLength() > text.getLength()) abort();
  return 0;
}
