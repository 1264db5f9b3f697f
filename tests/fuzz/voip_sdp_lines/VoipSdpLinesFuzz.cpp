// Feeds arbitrary bytes to the call engine's readers of received text: the ICE line
// collector and inserter, the hold and call type classification of a re-offer, the user and
// SIP parts of an address and the Accept-Contact filter (as value and as filter). The debug
// heap must be back at its starting total after every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "android/log_capture.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "VoipApi/IVoipFactory.h"
#include "VoipSession.h"
#include "VoipUtil.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

VoipSession* Call() {
  static VoipSession* call = [] {
    IVoipSession* made = nullptr;
    if (!IVoipFactory::GetVoipFactory()->CreateVoipSession(&made)) abort();
    return static_cast<VoipSession*>(made);
  }();
  return call;
}

void Exercise(const uint8_t* data, size_t size) {
  VString text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  VString lines;
  VoipSession::GetIceAttributes(text, lines);
  VString body(text);
  VoipSession::InsertIceAttributes(body, lines);
  if (body.GetLength() != text.GetLength() + lines.GetLength()) abort();
  Call()->IsHoldOnOff(text, true);
  int type = 1;
  Call()->IsCallTypeChange(text, type);
  VoipUtil::GetUserPart(text.GetConstData());
  VoipUtil::GetSIPPart(text.GetConstData());
  VoipUtil::CheckAcceptContactFilter(text, "+g.3gpp.icsi-ref|video||audio");
  VoipUtil::CheckAcceptContactFilter("*;+g.3gpp.icsi-ref=\"urn%3Aurn-7\";video", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int baseline = [] {
    static const char warm[] =
        "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=-\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\n"
        "a=kice-ufrag:u\r\nm=audio 1 RTP/AVP 0\r\na=sendonly\r\nm=video 2 RTP/AVP 99\r\n";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
    qxplatform::LogCaptureClear();
    return HeapLive();
  }();
  Exercise(data, size);
  if (HeapLive() != baseline) abort();
  qxplatform::LogCaptureClear();
  return 0;
}
