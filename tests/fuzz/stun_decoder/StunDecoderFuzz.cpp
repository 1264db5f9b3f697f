// Feeds arbitrary bytes to the STUN decoder as a heap buffer of exactly their size (a stream
// copy of them), then checks MESSAGE-INTEGRITY with both kinds of credential and FINGERPRINT,
// reads every decoded attribute (the session's text attributes as text) and encodes the
// message again. The debug heap must be back at
// its starting total after every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "StunApi/IStunFactory.h"
#include "android/log_capture.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

void Exercise(const uint8_t* data, size_t size) {
  unsigned char* copy = static_cast<unsigned char*>(malloc(size ? size : 1));
  if (!copy) abort();
  if (size) memcpy(copy, data, size);
  if (size >= 8) IStunMessage::IsStunMessage(copy);
  void* start = nullptr;
  unsigned int whole = 0;
  IStunMessage::SearchPacket(copy, static_cast<unsigned int>(size), &start, &whole);

  IVStream* raw = nullptr;
  IBaseApi::GetBaseFactory()->CreateStream(&raw);
  VRefPtr<IVStream> in(raw, true);
  if (in.IsNull()) abort();
  in->Write(copy, static_cast<int>(size));
  VRefPtr<IStunMessage> m;
  if (!IStunFactory::GetStunFactory()->CreateStunMessage(&m)) abort();
  int rc = m->Decode(in.Get());
  if (rc != -1) {
    StunCredentialInfo shortTerm;
    shortTerm.type = 1;
    shortTerm.localUsername = shortTerm.remoteUsername = "u";
    shortTerm.localPassword = shortTerm.remotePassword = "p";
    StunCredentialInfo longTerm = shortTerm;
    longTerm.type = 2;
    longTerm.realm = "r";
    longTerm.nonce = "n";
    IStunAttribute* mi = m->GetAttribute(0x0008);
    if (mi && mi->GetAttributeClass() == MESSAGE_INTEGRITY) {
      auto* integrity = static_cast<IStunAttributeMsgIntegrity*>(mi);
      integrity->SetCredential(&shortTerm);
      integrity->IsCorrect();
      integrity->SetCredential(&longTerm);
      integrity->IsCorrect();
    }
    IStunAttribute* fp = m->GetAttribute(0x8028);
    if (fp && fp->GetAttributeClass() == FINGERPRINT) {
      static_cast<IStunAttributeFingerprint*>(fp)->IsCorrect();
    }
    // The text attributes the session reads (USERNAME, REALM, NONCE) and SOFTWARE as text.
    for (unsigned short type : {0x0006, 0x0014, 0x0015, 0x8022}) {
      IStunAttribute* text = m->GetAttribute(type);
      if (text && (text->GetAttributeClass() == BYTE_VALUE || text->GetAttributeClass() == STRING)) {
        VString value;
        static_cast<IStunAttributeValue*>(text)->GetValueAsString(value);
      }
    }
    IStunAttribute* addr = m->GetAttribute(0x0020);
    if (addr && addr->GetAttributeClass() == XORED_SOCK_ADDR) {
      static_cast<IStunAttributeSockAddr*>(addr)->GetAddress();
    }
    Vector<unsigned short> unknown;
    m->GetReceivedUnknownAttributeList(unknown);
    IVStream* outRaw = nullptr;
    IBaseApi::GetBaseFactory()->CreateStream(&outRaw);
    VRefPtr<IVStream> out(outRaw, true);
    m->Encode(out.Get(), nullptr);
  }
  free(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Lazily made process-wide state (the table, converters) is made once before measuring.
  static bool ready = [] {
    qxplatform::LogSetEcho(false);  // refusals log a line per input; keep them off stderr
    static const uint8_t kWarmUp[] = {
        0x01, 0x01, 0x00, 0x14, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
        0x80, 0x22, 0x00, 0x01, 0x41, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x04, 0, 0, 0, 0,
        0x80, 0x28, 0x00, 0x04, 0, 0, 0, 0};
    Exercise(kWarmUp, sizeof kWarmUp);
    // A USERNAME that is not ASCII: the converter service is made when first asked for.
    static const uint8_t kUtf8Name[] = {0x00, 0x01, 0x00, 0x08, 0x21, 0x12, 0xa4, 0x42, 1, 2, 3,
                                        4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00, 0x06, 0x00, 0x02,
                                        0xc3, 0xa9, 0x00, 0x00};
    Exercise(kUtf8Name, sizeof kUtf8Name);
    return true;
  }();
  (void)ready;
  int before = HeapLive();
  Exercise(data, size);
  if (HeapLive() != before) abort();
  return 0;
}
