// Hold offers rebuilt from the previous negotiation: each section keeps only the agreed codec.
#include <stdlib.h>
#include <string.h>

#include "BaseApi/VLog.h"
#include "CNegotiator.h"

#define NEGO_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

bool Has(ISdpMedia* media, const char* name) { return media->GetAttribute(name, 0) != nullptr; }

void CopyFormatsDisabled(ISdpMedia* from, ISdpMedia* to) {
  for (unsigned f = 0; f < from->GetFmtCount(); ++f) to->AddFmt(from->GetFmt(f));
  to->SetPort(0);
}

// Sections written so far, with the kind's record of the new offer.
void KeepSections(ISdp* sdp, CNegotiator::TNegoInfo& temp) {
  temp.mediaCollection = nullptr;
  ISdpFactory::GetSdpFactory()->CreateSdpMediaCollection(&temp.mediaCollection);
  ISdpMediaCollection* written = sdp->GetMediaCollection();
  if (!temp.mediaCollection || written == nullptr) return;
  for (unsigned i = 0; i < written->GetMediaCount(); ++i) {
    temp.mediaCollection->AddMedia(written->GetMedia(i));
  }
  temp.offerCnt = static_cast<int32_t>(temp.mediaCollection->GetMediaCount());
}

}  // namespace

int CNegotiator::AgreedIndex(int answerIdx, int offerIdx, int negoPos, int i) {
  if (answerIdx < 0) return offerIdx < 0 ? -1 : offerIdx;
  if (offerIdx < 0) return negoPos == i ? answerIdx : -1;
  return answerIdx == offerIdx ? offerIdx : -1;
}

int CNegotiator::CreateHoldOffer(ISdp* sdp, OfferType audio, OfferType video) {
  if (sdp == nullptr) {
    NEGO_LOG(ERR, "<Bad Param> (%s)", "sdp != NULL");
    return -1;
  }
  m_audioState = audio;
  m_videoState = video;
  if (audio != OFFER_NONE) {
    int r = CreateHoldAudioOffer(sdp, audio, m_bSrtpAudio);
    if (r != 0) return r;
  }
  if (video != OFFER_NONE) {
    int r = CreateHoldVideoOffer(sdp, video);
    if (r != 0) return r;
  }
  m_offerSdp = sdp;
  m_negoState = NEGO_OFFERED;
  return 0;
}

int CNegotiator::CreateHoldAudioOffer(ISdp* sdp, OfferType type, bool /*secure*/) {
  m_audioSrtpInfo.suite = 0;
  ISdpMediaCollection* previous = m_audioTemp.mediaCollection.Get();
  if (previous == nullptr || !m_offerSdp) {
    NEGO_LOG(ERR, "no previous negotiation to hold");
    return -1;
  }
  VRefPtr<ISdpMediaCollection> keep(previous);  // the record is replaced below
  for (unsigned i = 0; i < keep->GetMediaCount(); ++i) {
    ISdpMedia* prev = keep->GetMedia(i);
    if (VString(prev->GetMediaType()).CompareNoCase("audio") != 0) continue;
    if (m_offerSdp->GetMediaAddress(prev) == nullptr) return -1;
    VRefPtr<ISdpMedia> media;
    if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(
            "audio", Has(prev, "crypto") ? "RTP/SAVP" : "RTP/AVP", &media)) {
      return -1;
    }
    int k = AgreedIndex(m_nAnswerAudioIdx, m_nOfferAudioIdx, m_nNegoAudioMediaIdxInOffer,
                        static_cast<int>(i));
    bool live = k >= 0 && static_cast<uint32_t>(k) < m_vecMediaFormatAudio.Size();
    bool keyed = live && m_bSrtpAudio &&
                 ReadOfferedCrypto(prev, MEDIA_TYPE_AUDIO, "*********** [Media][CreateHoldOffer] SetSrtp ***********");
    // A secured kind's clear alternative is kept in place but disabled (RFC 3264 section 8).
    if (!keyed && (m_securedKinds & kSecuredAudio) != 0) live = false;
    if (live) {
      const SDP_MEDIA_FORMAT_AUDIO codec = m_vecMediaFormatAudio[static_cast<uint32_t>(k)];
      if (keyed) media->AddAttribute("crypto", SetSrtpInfo(&m_audioSrtpInfo));
      media->SetPort(static_cast<unsigned short>(m_nAudioPort & 0xFFFF));
      SetOfferType(media.Get(), type);
      AddPt(media.Get(), static_cast<unsigned>(codec.payloadType), codec.rtpmapName);
      if (codec.dtmfPayloadType != 0) {
        AddPtDTMF(media.Get(), static_cast<unsigned>(codec.dtmfPayloadType), "telephone-event/8000");
      }
      if (m_bComfortNoise) AddPtCN(media.Get(), static_cast<int>(m_vecMediaFormatAudio.Size()));
      VString ptime;
      ISdpAttribute* prevPtime = prev->GetAttribute("ptime", 0);
      if (m_audioNegoPriority == NEGO_PRIORITY_REMOTE && prevPtime != nullptr &&
          prevPtime->GetValue() != nullptr) {
        ptime = VString(prevPtime->GetValue()).Left(63);
        m_nPayloadTime = static_cast<uint32_t>(atoi(ptime));
      } else {
        ptime = VString(static_cast<int>(m_nPayloadTime), "%d");
      }
      media->AddBandwidth("AS:64");
      media->AddBandwidth("RS:0");
      media->AddBandwidth("RR:1600");
      media->AddAttribute("ptime", ptime);
      if (codec.payloadType == 96 || codec.payloadType == 100) media->AddAttribute("maxptime", "60");
    } else {
      CopyFormatsDisabled(prev, media.Get());
    }
    sdp->AddMedia(media.Get());
  }
  KeepSections(sdp, m_audioTemp);
  m_audioTemp.transportType = GetTransportType(type);
  m_audioTemp.dtmfType = m_dtmfType;
  return 0;
}

int CNegotiator::CreateHoldVideoOffer(ISdp* sdp, OfferType type) {
  m_videoSrtpInfo.suite = 0;
  ISdpMediaCollection* previous = m_videoTemp.mediaCollection.Get();
  if (previous == nullptr || !m_offerSdp) {
    NEGO_LOG(ERR, "no previous negotiation to hold");
    return -1;
  }
  VRefPtr<ISdpMediaCollection> keep(previous);
  uint32_t lastAgreed = 0;
  for (unsigned i = 0; i < keep->GetMediaCount(); ++i) {
    ISdpMedia* prev = keep->GetMedia(i);
    if (VString(prev->GetMediaType()).CompareNoCase("video") != 0) continue;
    VRefPtr<ISdpMedia> media;
    if (!ISdpFactory::GetSdpFactory()->CreateSdpMedia(
            "video", Has(prev, "crypto") ? "RTP/SAVP" : "RTP/AVP", &media)) {
      return -1;
    }
    int k = AgreedIndex(m_nAnswerVideoIdx, m_nOfferVideoIdx, m_nNegoVideoMediaIdxInOffer,
                        static_cast<int>(i));
    lastAgreed = 0;
    bool live = k >= 0 && static_cast<uint32_t>(k) < m_vecMediaFormatVideo.Size();
    bool keyed = live && m_bSrtpVideo &&
                 ReadOfferedCrypto(prev, MEDIA_TYPE_VIDEO,
                                   "*********** [Media][CreateHoldVideoOffer] SetSrtpInfo ***********");
    if (!keyed && (m_securedKinds & kSecuredVideo) != 0) live = false;
    if (live) {
      const SDP_MEDIA_FORMAT_VIDEO codec = m_vecMediaFormatVideo[static_cast<uint32_t>(k)];
      lastAgreed = codec.frameType;
      if (keyed) media->AddAttribute("crypto", SetSrtpInfo(&m_videoSrtpInfo));
      if (m_offerSdp->GetMediaAddress(prev) == nullptr) return -1;
      media->SetPort(static_cast<unsigned short>(m_nVideoPort & 0xFFFF));
      media->AddBandwidth("AS:768");
      media->AddBandwidth("RS:0");
      media->AddBandwidth("RR:19200");
      SetOfferType(media.Get(), type);
      ISdpAttribute* extmap = prev->GetAttribute("extmap", 0);
      if (extmap != nullptr) media->AddAttribute("extmap", extmap->GetValue());
      AddPtVideo(media.Get(), static_cast<unsigned>(codec.payloadType), codec.rtpmapName);
      AddSizeFps(media.Get(), static_cast<unsigned>(codec.payloadType), static_cast<unsigned>(k),
                 static_cast<FrameType>(codec.frameType));
    } else {
      CopyFormatsDisabled(prev, media.Get());
    }
    sdp->AddMedia(media.Get());
  }
  KeepSections(sdp, m_videoTemp);
  m_videoTemp.frameType = lastAgreed;
  m_videoTemp.transportType = GetTransportType(type);
  m_videoTemp.dtmfType = m_dtmfType;
  m_videoTemp.useVideoOrientation = GetUseVideoOrientation();
  m_videoTemp.videoOrientation = GetVideoOrientation();
  return 0;
}
