// Feeds arbitrary bytes to the negotiator: read as an SDP body, it is answered as an offer,
// taken as the answer to an offer of ours with every codec of the table, and put on hold;
// the same bytes are read as an H.264 sequence parameter set. The debug heap must be back at
// its starting total after every input.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "android/log_capture.h"

#include "AvcSps.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "CNegoFactory.h"
#include "CNegotiator.h"

namespace {

int HeapLive() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

VRefPtr<ISdp> NewSdp() {
  VRefPtr<ISdp> sdp;
  if (!ISdpFactory::GetSdpFactory()->CreateSdp(&sdp)) abort();
  return sdp;
}

void Exercise(const uint8_t* data, size_t size) {
  // Exactly the input's bytes, on the heap.
  unsigned char* exact = static_cast<unsigned char*>(malloc(size == 0 ? 1 : size));
  if (exact == nullptr) abort();
  memcpy(exact, data, size);
  unsigned w = 0;
  unsigned h = 0;
  FindAVCDimensions(exact, static_cast<unsigned>(size), &w, &h);
  free(exact);

  VRefPtr<ISdp> body = NewSdp();
  body->Decode(VString(reinterpret_cast<const char*>(data), static_cast<int>(size)));
  bool secure = size > 0 && (data[0] & 1) != 0;
  CNegoFactory factory;
  factory.Init(0xFFFFFFFFu);
  factory.SetSRtp(secure);
  factory.SetComportNoise(true);
  factory.SetAudioNegoPriority(size > 1 && (data[1] & 1) != 0 ? NEGO_PRIORITY_LOCAL : NEGO_PRIORITY_REMOTE);
  const int sizes[] = {FRAME_CIF, FRAME_QCIF, FRAME_SQCIF, FRAME_4CIF};
  factory.setH263CodecPriority(sizes, 4);

  ISDPNegotiator* answerer = factory.SDPNegotiatorCreate();
  if (answerer == nullptr) abort();
  if (answerer->RecvOffer(body.Get()) == 0) {
    VRefPtr<ISdp> answer = NewSdp();
    SDP_MEDIA_FORMAT format;
    answerer->CreateAnswer(answer.Get(), format, true, true);
    VString text;
    answer->Encode(text);
    VRefPtr<ISdp> hold = NewSdp();
    answerer->CreateHoldOffer(hold.Get(), OFFER_SENDONLY, OFFER_SENDONLY);
  }
  factory.SDPNegotiatorDestroy(answerer);

  ISDPNegotiator* offerer = factory.SDPNegotiatorCreate();
  if (offerer == nullptr) abort();
  VRefPtr<ISdp> offer = NewSdp();
  if (offerer->CreateOffer(offer.Get(), OFFER_SENDRECV, OFFER_SENDRECV, true) != 0) abort();
  SDP_MEDIA_FORMAT format;
  if (offerer->RecvAnswer(body.Get(), format, true) >= 0) {
    VRefPtr<ISdp> hold = NewSdp();
    offerer->CreateHoldOffer(hold.Get(), OFFER_INACTIVE, OFFER_RECVONLY);
  }
  factory.SDPNegotiatorDestroy(offerer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  IBaseApi::GetBaseFactory()->GetLogger()->SetOutput(V_LOG_OUTPUT_LISTENER);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The one-time allocations (logger buffer, address services, random source) happen first.
  static const int baseline = [] {
    static const char warm[] =
        "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\ns=x\r\nc=IN IP4 192.0.2.1\r\nt=0 0\r\n"
        "m=audio 4000 RTP/SAVP 0\r\na=crypto:1 AES_CM_128_HMAC_SHA1_80 "
        "inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd\r\na=rtpmap:0 PCMU/8000\r\n"
        "m=video 5000 RTP/AVP 34\r\na=rtpmap:34 H263/90000\r\na=fmtp:34 QCIF=2\r\n";
    Exercise(reinterpret_cast<const uint8_t*>(warm), sizeof warm - 1);
    qxplatform::LogCaptureClear();
    return HeapLive();
  }();
  Exercise(data, size);
  if (HeapLive() != baseline) abort();
  qxplatform::LogCaptureClear();
  return 0;
}
