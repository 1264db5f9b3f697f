// Feeds arbitrary bytes to the STUN/TURN classifier and decoder. A decoded message is checked
// for integrity with a short-term and a long-term key, copied, and encoded again: the encoding
// of a decoded message must be its own first bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "RuntimeChecksAreCrashes.h"
#include "ZTRefPtr.h"
#include "ZTSturnMessage.h"
#include "ZTSturnUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool checked = [] {
    RuntimeChecksAreCrashes();
    return true;
  }();
  (void)checked;
  if (size > 0xFFFF + 64) return 0;
  // A heap copy of exactly the input, so reads past it are caught.
  unsigned char* copy = static_cast<unsigned char*>(malloc(size ? size : 1));
  if (size) memcpy(copy, data, size);
  const zt_u32 len = static_cast<zt_u32>(size);
  ZTSturnUtil::isStunMessage(copy, len, true);
  ZTRefPtr<ZTSturnMessage> m(new ZTSturnMessage(), true);
  if (m->decode(copy, len) == 0) {
    m->setCredInfo(ZT_STUN_CRED_SHORT_TERM, "user", "password", "", "");
    m->checkMessageIntegrity();
    m->setCredInfo(ZT_STUN_CRED_LONG_TERM, "user", "password", "realm", "nonce");
    m->checkMessageIntegrity();
    ZTRefPtr<ZTSturnMessage> c(new ZTSturnMessage(m.get()), true);
    ZTBuffer out;
    zt_u32 n = 0;
    if (!m->encode(&out, &n) || n > len || memcmp(out.get(), copy, n) != 0) abort();
    ZTBuffer again;
    c->reEncode(&again, &n);
  }
  free(copy);
  return 0;
}
