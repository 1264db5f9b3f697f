#include "CNegoFactory.h"

#include <errno.h>
#include <string.h>

#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"
#include "CNegotiator.h"
#include "QH_Memory.h"

#define FACTORY_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

struct AudioEntry {
  uint32_t flag;
  const char* rtpmap;
  int32_t payloadType;
  int32_t codecId;
  int32_t clockRate;
};

// Table order is the order in which a flag mask is read.
const AudioEntry kAudioTable[] = {
    {NEGO_AUDIO_G711U, "PCMU/8000", 0, AUDIO_CODEC_PCMU, 8000},
    {NEGO_AUDIO_G711A, "PCMA/8000", 8, AUDIO_CODEC_PCMA, 8000},
    {NEGO_AUDIO_G722, "G722/16000", 9, AUDIO_CODEC_G722, 16000},
    {NEGO_AUDIO_G723, "G723/8000", 103, AUDIO_CODEC_G723, 8000},
    {NEGO_AUDIO_G729, "G729/8000", 18, AUDIO_CODEC_G729, 8000},
    {NEGO_AUDIO_G7291, "G7291/8000", 18, AUDIO_CODEC_G7291, 8000},
    {NEGO_AUDIO_IPMR, "IP-MR/8000", 99, AUDIO_CODEC_IPMR, 8000},
    {NEGO_AUDIO_AMR_NB, "AMR/8000", 96, AUDIO_CODEC_AMR, 8000},
    {NEGO_AUDIO_AMR_NB_BE, "AMR/8000", 98, AUDIO_CODEC_AMR_BE, 8000},
    {NEGO_AUDIO_AMR_WB, "AMR-WB/16000", 100, AUDIO_CODEC_AMR_WB, 16000},
    {NEGO_AUDIO_AMR_WB_BE, "AMR-WB/16000", 101, AUDIO_CODEC_AMR_WB_BE, 16000},
    {NEGO_AUDIO_ILBC, "iLBC/8000", 104, AUDIO_CODEC_ILBC, 8000},
    {NEGO_AUDIO_SPEEX_8000, "SPEEX/8000", 121, AUDIO_CODEC_SPEEX_8000, 8000},
    {NEGO_AUDIO_SPEEX_16000, "SPEEX/16000", 122, AUDIO_CODEC_SPEEX_16000, 16000},
    {NEGO_AUDIO_OPUS_8000, "OPUS/8000", 123, AUDIO_CODEC_OPUS_8000, 8000},
    {NEGO_AUDIO_OPUS_16000, "OPUS/16000", 124, AUDIO_CODEC_OPUS_16000, 16000},
    {NEGO_AUDIO_AAC_TOVRA_8000, "aac-tovra/8000", 126, AUDIO_CODEC_AAC_8000, 8000},
};

enum SizeList { LIST_NONE, LIST_H263, LIST_OWN_SIZE };

struct VideoEntry {
  uint32_t flag;
  const char* rtpmap;
  int32_t payloadType;
  int32_t codecId;
  int32_t width;  // 0: the entry sets no picture size
  int32_t height;
  uint32_t frameType;
  SizeList list;
};

const VideoEntry kVideoTable[] = {
    {NEGO_VIDEO_H263, "H263/90000", 34, VIDEO_CODEC_H263, 176, 144, FRAME_QCIF, LIST_H263},
    {NEGO_VIDEO_MP4V, "MP4V-ES/90000", 108, VIDEO_CODEC_MP4V, 0, 0, 0, LIST_NONE},
    {NEGO_VIDEO_H264_VGA, "H264/90000", 103, VIDEO_CODEC_H264, 640, 480, FRAME_VGA, LIST_OWN_SIZE},
    {NEGO_VIDEO_H264_QVGA, "H264/90000", 102, VIDEO_CODEC_H264, 320, 240, FRAME_QVGA,
     LIST_OWN_SIZE},
    {NEGO_VIDEO_H264_QVGA_PORTRAIT, "H264/90000", 105, VIDEO_CODEC_H264, 240, 320,
     FRAME_QVGA_PORTRAIT, LIST_OWN_SIZE},
    {NEGO_VIDEO_H264_VGA_PORTRAIT, "H264/90000", 110, VIDEO_CODEC_H264, 480, 640,
     FRAME_VGA_PORTRAIT, LIST_OWN_SIZE},
    {NEGO_VIDEO_H264_QCIF, "H264/90000", 109, VIDEO_CODEC_H264, 176, 144, FRAME_QCIF,
     LIST_OWN_SIZE},
    {NEGO_VIDEO_H264_CIF, "H264/90000", 108, VIDEO_CODEC_H264, 352, 288, FRAME_CIF, LIST_OWN_SIZE},
    {NEGO_VIDEO_H263_2000, "H263-2000/90000", 115, VIDEO_CODEC_H263_2000, 176, 144, FRAME_QCIF,
     LIST_OWN_SIZE},
};

void SetName(char (&dest)[32], const char* name) {
  strncpy(dest, name, sizeof dest - 1);
  dest[sizeof dest - 1] = '\0';
}

// Builds an entry in the working record: fields the entry does not name keep what the entry
// before it left there.
void ApplyAudio(SDP_MEDIA_FORMAT_AUDIO& work, const AudioEntry& e) {
  work.payloadType = e.payloadType;
  work.codecId = e.codecId;
  work.clockRate = e.clockRate;
  work.channels = 1;
  work.bitsPerSample = 16;
  work.payloadTime = 20;
  SetName(work.rtpmapName, e.rtpmap);
}

void ApplyVideo(SDP_MEDIA_FORMAT_VIDEO& work, const VideoEntry& e) {
  work.payloadType = e.payloadType;
  work.codecId = e.codecId;
  work.frameRate = 15.0;
  SetName(work.rtpmapName, e.rtpmap);
  if (e.width != 0) {
    work.width = e.width;
    work.height = e.height;
    work.frameType = e.frameType;
  }
  if (e.list == LIST_OWN_SIZE) work.frameTypeList[0] = e.frameType;
}

}  // namespace

// Never destroyed: sessions that end at the process's exit (a peer-call engine stopped just
// before it) release their negotiators through it, whenever they were made.
ISDPNegoFactory* ISDPNegoFactory::GetSingleton() {
  // The calls' factory: the ports it hands out are held until their media are negotiated.
  static CNegoFactory* const factory = [] {
    CNegoFactory* made = new CNegoFactory();
    made->SetHoldPorts(true);
    return made;
  }();
  return factory;
}

CNegoFactory::CNegoFactory()
    : m_bSRtp(false),
      m_nAudioMinPort(40000),
      m_nAudioMaxPort(0),
      m_nVideoMinPort(50000),
      m_nVideoMaxPort(0),
      m_nNextAudioPort(40000),
      m_nNextVideoPort(50000),
      m_nPayloadTime(20),
      m_dtmfType(DTMF_PT_101),
      m_audioNegoPriority(NEGO_PRIORITY_REMOTE),
      m_videoNegoPriority(NEGO_PRIORITY_REMOTE),
      m_pH263CodecPriority(nullptr),
      m_nH263CodecCnt(0),
      m_bNoPtimeInOfferSDP(false),
      m_bAudioRangeFresh(true),
      m_bVideoRangeFresh(true),
      m_bUseVideoOrientation(false),
      m_nVideoOrientation(0),
      m_nRemoteVideoOrientation(0),
      m_bComfortNoise(false) {
  Init(NEGO_AUDIO_G711U | NEGO_AUDIO_G711A);
}

CNegoFactory::~CNegoFactory() {
  m_vecAudioCodec.Clear();
  m_vecAudioPriority.Clear();
  m_vecVideoCodec.Clear();
  m_vecVideoPriority.Clear();
  if (m_pH263CodecPriority != nullptr) QH_MemFreeD(m_pH263CodecPriority, __FILE__, __LINE__);
}

bool CNegoFactory::Init(unsigned long flags) {
  if (flags == 0) return false;
  m_vecAudioCodec.Clear();
  m_vecVideoCodec.Clear();
  SDP_MEDIA_FORMAT_AUDIO audio;
  for (const AudioEntry& e : kAudioTable) {
    if ((flags & e.flag) == 0) continue;
    ApplyAudio(audio, e);
    m_vecAudioCodec.PushBack(audio);
  }
  SDP_MEDIA_FORMAT_VIDEO video;
  for (const VideoEntry& e : kVideoTable) {
    if ((flags & e.flag) == 0) continue;
    ApplyVideo(video, e);
    if (e.list == LIST_H263) {
      static const uint32_t kSizes[] = {FRAME_QCIF, FRAME_CIF, FRAME_SQCIF, FRAME_4CIF};
      memcpy(video.frameTypeList, kSizes, sizeof kSizes);
    }
    m_vecVideoCodec.PushBack(video);
  }
  return true;
}

void CNegoFactory::BuildFromList(const int* list, unsigned int count,
                                 Vector<SDP_MEDIA_FORMAT_AUDIO>& audioOut,
                                 Vector<SDP_MEDIA_FORMAT_VIDEO>& videoOut) {
  for (unsigned int i = 0; list != nullptr && i < count; ++i) {
    FACTORY_LOG(DBG, "CNegoFactory::SetCodec index : %d  value : %d", static_cast<int>(i), list[i]);
  }
  SDP_MEDIA_FORMAT_AUDIO audio;
  SDP_MEDIA_FORMAT_VIDEO video;
  for (unsigned int i = 0; list != nullptr && i < count; ++i) {
    uint32_t element = static_cast<uint32_t>(list[i]);
    audio.payloadType = -1;
    video.payloadType = -1;
    bool audioAdded = false;
    bool videoAdded = false;
    for (const AudioEntry& e : kAudioTable) {
      if (element != e.flag) continue;
      ApplyAudio(audio, e);
      audioOut.PushBack(audio);
      audioAdded = true;
    }
    for (const VideoEntry& e : kVideoTable) {
      // Every element carrying the H.263-2000 bit names that codec.
      bool named = e.flag == NEGO_VIDEO_H263_2000 ? (element & e.flag) != 0 : element == e.flag;
      if (!named) continue;
      ApplyVideo(video, e);
      if (e.list == LIST_H263) {
        int n = m_nH263CodecCnt < kFrameTypeListSize ? m_nH263CodecCnt : kFrameTypeListSize;
        for (int k = 0; k < n; ++k) {
          video.frameTypeList[k] = static_cast<uint32_t>(m_pH263CodecPriority[k]);
          FACTORY_LOG(DBG, "[SetCodec] h263 codec = %d", m_pH263CodecPriority[k]);
        }
      }
      videoOut.PushBack(video);
      videoAdded = true;
    }
    if (audioAdded) {
      FACTORY_LOG(DBG, "[SetCodec] Audio Codec %s was inserted.", audio.rtpmapName);
    } else if (videoAdded) {
      FACTORY_LOG(DBG, "[SetCodec] Video Codec %s was inserted.", video.rtpmapName);
    } else {
      FACTORY_LOG(ERR, "[SetCodec] Wrong Codec index value(0x%x) was inputed!", element);
    }
  }
}

bool CNegoFactory::SetCodec(const int* list, unsigned int count) {
  FACTORY_LOG(DBG, "CNegoFactory::SetCodec(0x%x, %d)", QH_PtrWord(list), static_cast<int>(count));
  m_vecAudioCodec.Clear();
  m_vecVideoCodec.Clear();
  BuildFromList(list, count, m_vecAudioCodec, m_vecVideoCodec);
  return true;
}

bool CNegoFactory::SetCodec(ISDPNegotiator* negotiator, const int* list, unsigned int count) {
  FACTORY_LOG(DBG, "CNegoFactory::SetCodec(0x%x, 0x%x, %d)", QH_PtrWord(negotiator),
              QH_PtrWord(list), static_cast<int>(count));
  if (negotiator == nullptr) {
    FACTORY_LOG(DBG, "pNegotiatior is null");
    return false;
  }
  Vector<SDP_MEDIA_FORMAT_AUDIO> audio;
  Vector<SDP_MEDIA_FORMAT_VIDEO> video;
  BuildFromList(list, count, audio, video);
  if (!audio.Empty()) negotiator->SetAudioFormat(audio.Begin(), audio.Size());
  if (!video.Empty()) negotiator->SetVideoFormat(video.Begin(), video.Size());
  return true;
}

void CNegoFactory::setH263CodecPriority(const int* sizes, unsigned int count) {
  if (count == 0 || sizes == nullptr) return;
  if (count > 0x3FFFFFFFu) return;  // the array's byte size must fit 32 bits
  int32_t* copy = static_cast<int32_t*>(
      QH_MemAllocD(static_cast<uint32_t>(count * sizeof(int32_t)), __FILE__, __LINE__));
  if (copy == nullptr) return;
  memcpy(copy, sizes, count * sizeof(int32_t));
  if (m_pH263CodecPriority != nullptr) QH_MemFreeD(m_pH263CodecPriority, __FILE__, __LINE__);
  m_pH263CodecPriority = copy;
  m_nH263CodecCnt = static_cast<int32_t>(count);
}

void CNegoFactory::SetDTMF(tsmDTMFType type) {
  FACTORY_LOG(DBG, "CNegoFactory::SetDTMF( %d )", static_cast<int>(type));
  m_dtmfType = type;
  for (uint32_t i = 0; i < m_vecAudioCodec.Size(); ++i) m_vecAudioCodec[i].dtmfPayloadType = type;
}

void CNegoFactory::SetComportNoise(bool on) {
  FACTORY_LOG(DBG, "CNegoFactory::SetComportNoise(use CN: %d )", on ? 1 : 0);
  m_bComfortNoise = on;
}

unsigned int CNegoFactory::GetNumofAudioCodecs() {
  return m_vecAudioPriority.Empty() ? m_vecAudioCodec.Size() : m_vecAudioPriority.Size();
}

unsigned int CNegoFactory::GetNumofVideoCodecs() {
  return m_vecVideoPriority.Empty() ? m_vecVideoCodec.Size() : m_vecVideoPriority.Size();
}

bool CNegoFactory::GetAudioCodec(unsigned int index, SDP_MEDIA_FORMAT_AUDIO& out) {
  if (index >= m_vecAudioCodec.Size()) return false;
  out = m_vecAudioCodec[index];
  return true;
}

bool CNegoFactory::GetVideoCodec(unsigned int index, SDP_MEDIA_FORMAT_VIDEO& out) {
  if (index >= m_vecVideoCodec.Size()) return false;
  out = m_vecVideoCodec[index];
  return true;
}

bool CNegoFactory::SetAudioCodecPriority(SDP_MEDIA_FORMAT_AUDIO* list, unsigned int count) {
  FACTORY_LOG(DBG, "*********** [Media][Nego] SetAudioCodecPriorityc ap:0x%x ,cnt: %d***********",
              QH_PtrWord(list), static_cast<int>(count));
  m_vecAudioPriority.Clear();
  if (count == 0 || list == nullptr) return false;
  for (unsigned int i = 0; i < count; ++i) {
    FACTORY_LOG(DBG, "*********** [Media][Nego] Audio Codec :%s ,%d***********", list[i].rtpmapName,
                list[i].payloadType);
    if (!m_vecAudioPriority.PushBack(list[i])) return false;
  }
  return true;
}

bool CNegoFactory::SetVideoCodecPriority(SDP_MEDIA_FORMAT_VIDEO* list, unsigned int count) {
  if (count == 0 || list == nullptr) return false;
  m_vecVideoPriority.Clear();
  for (unsigned int i = 0; i < count; ++i) m_vecVideoPriority.PushBack(list[i]);
  return true;
}

// ---- ports

bool CNegoFactory::SetRange(PortRange range, unsigned int min, unsigned int max) {
  // A refused range changes nothing: calls would take ports of a range nobody set.
  if ((min & 1u) != 0 || min > 65534) return false;
  if (max != 0 && ((max & 1u) != 0 || min > max || max > 65534)) return false;
  if (max != 0) range.max = max;
  range.min = min;
  range.next = min;
  range.fresh = true;
  return true;
}

bool CNegoFactory::SetAudioPortRange(unsigned int min, unsigned int max) {
  return SetRange(AudioRange(), min, max);
}

bool CNegoFactory::SetVideoPortRange(unsigned int min, unsigned int max) {
  return SetRange(VideoRange(), min, max);
}

bool CNegoFactory::SetMediaPortRange(unsigned int low, unsigned int high) {
  // RTP pairs (even RTP port, RTCP the odd one above) from low below high, the lower half of
  // them for audio: both halves start even whatever the bounds. Nothing is set unless both get
  // a pair.
  if (high > 65536 || low >= high) return false;
  uint32_t first = (low + 1u) & ~1u;
  uint32_t pairs = high >= first + 2 ? (high - first) / 2 : 0;
  if (pairs < 2 || first > 65534) return false;
  uint32_t audioTop = first + 2 * (pairs / 2 - 1);
  uint32_t videoTop = first + 2 * (pairs - 1);
  return SetAudioPortRange(first, audioTop) && SetVideoPortRange(audioTop + 2, videoTop);
}

uint32_t CNegoFactory::TopPort(const PortRange& range) {
  uint32_t top = range.max != 0 ? range.max : range.min + 9998;
  return top > 65534 ? 65534 : top;
}

unsigned int CNegoFactory::GetAudioMaxPort() { return TopPort(AudioRange()); }

unsigned int CNegoFactory::GetVideoMaxPort() { return TopPort(VideoRange()); }

bool CNegoFactory::ChoosePort(PortRange range, const Vector<uint32_t>& other, unsigned int count,
                              uint32_t& port, RtpPortHold* holds) {
  uint32_t top = TopPort(range);
  uint32_t slots = range.min <= top ? (top - range.min) / 2 + 1 : 0;
  uint32_t candidate = range.fresh ? range.next : range.next + 2;
  uint32_t elsewhere = 0;  // ports in use by other programs, passed over
  // The other kind's live ports count as taken: the two ranges may overlap.
  auto taken = [&range, &other](uint32_t p) { return range.used.Have(p) || other.Have(p); };
  for (uint32_t i = 0; i < slots; ++i, candidate += 2) {
    if (candidate < range.min || candidate > top) candidate = range.min;  // wrap to the bottom
    if (taken(candidate)) continue;
    if (count == 2 && (candidate + 2 > top || taken(candidate + 2))) continue;
    // A port named in a description stays ours until the media bind it.
    int error = holds == nullptr ? 0 : holds[0].Take(candidate);
    if (error == 0 && holds != nullptr && count == 2) error = holds[1].Take(candidate + 2);
    if (error != 0) {
      holds[0].Release();
      if (error != EADDRINUSE) {
        // No socket to hold with (out of descriptors, most often): no port would do.
        FACTORY_LOG(ERR, "no %s port held: %s (errno %d)", range.kind, strerror(error), error);
        return false;
      }
      ++elsewhere;
      continue;
    }
    if (elsewhere > 0) {
      FACTORY_LOG(INFO, "%u %s ports in use by other programs passed over", elsewhere, range.kind);
    }
    range.used.PushBack(candidate);
    if (count == 2) range.used.PushBack(candidate + 2);
    range.next = candidate;
    range.fresh = false;
    port = candidate;
    return true;
  }
  if (elsewhere == 0) {
    FACTORY_LOG(ERR, "no free %s port in %u-%u (%u in use)", range.kind, range.min, top,
                range.used.Size());
  } else {
    FACTORY_LOG(ERR, "no free %s port in %u-%u (%u in use, %u by other programs)", range.kind,
                range.min, top, range.used.Size(), elsewhere);
  }
  return false;
}

void CNegoFactory::ReturnPort(PortRange range, uint32_t port) {
  if (port != 0) range.used.Remove(port);
}

ISDPNegotiator* CNegoFactory::SDPNegotiatorCreate() {
  FACTORY_LOG(DBG, "%s", "");
  Vector<SDP_MEDIA_FORMAT_AUDIO>& audio = m_vecAudioPriority.Empty() ? m_vecAudioCodec : m_vecAudioPriority;
  Vector<SDP_MEDIA_FORMAT_VIDEO>& video = m_vecVideoPriority.Empty() ? m_vecVideoCodec : m_vecVideoPriority;
  if (audio.Empty() && video.Empty()) return nullptr;
  CNegotiator* negotiator = V_NEW(CNegotiator);
  if (negotiator == nullptr) return nullptr;
  // A secure negotiator raises its audio port by 2 for its offers: that port is its too.
  uint32_t audioPort = 0;
  uint32_t videoPort = 0;
  RtpPortHold* audioHolds = m_bHoldPorts ? &negotiator->PortHold(CNegotiator::kHoldAudio) : nullptr;
  RtpPortHold* videoHold = m_bHoldPorts ? &negotiator->PortHold(CNegotiator::kHoldVideo) : nullptr;
  if (!ChoosePort(AudioRange(), m_vecUsedVideoPort, m_bSRtp ? 2 : 1, audioPort, audioHolds)) {
    V_DELETE(negotiator);
    return nullptr;
  }
  if (!ChoosePort(VideoRange(), m_vecUsedAudioPort, 1, videoPort, videoHold)) {
    ReturnPort(AudioRange(), audioPort);
    if (m_bSRtp) ReturnPort(AudioRange(), audioPort + 2);
    V_DELETE(negotiator);
    return nullptr;
  }
  negotiator->SetHeldPorts(audioPort, m_bSRtp ? audioPort + 2 : 0, videoPort);
  negotiator->SetPort(audioPort, videoPort);
  if (!audio.Empty()) negotiator->SetAudioFormat(audio.Begin(), audio.Size());
  if (!video.Empty()) {
    negotiator->SetVideoFormat(video.Begin(), video.Size());
    negotiator->SetUseVideoOrientation(GetUseVideoOrientation());
    negotiator->SetVideoOrientation(GetVideoOrientation());
  }
  negotiator->SetPayloadTime(m_nPayloadTime);
  negotiator->SetDTMF(m_dtmfType);
  negotiator->SetAudioNegoPriority(m_audioNegoPriority);
  negotiator->SetVideoNegoPriority(m_videoNegoPriority);
  negotiator->SetSRtp(m_bSRtp);
  negotiator->SetNoPtimeInOfferSDP(m_bNoPtimeInOfferSDP);
  negotiator->SetH263CodecCnt(m_nH263CodecCnt < kFrameTypeListSize ? m_nH263CodecCnt
                                                                    : kFrameTypeListSize);
  negotiator->SetComportNoise(m_bComfortNoise);
  return negotiator;
}

void ISDPNegoFactory::MediaTakePort(unsigned int port) { RtpPortHold::HandOver(port); }

void CNegoFactory::SDPNegotiatorDestroy(ISDPNegotiator* negotiator) {
  if (negotiator == nullptr) return;
  CNegotiator* n = static_cast<CNegotiator*>(negotiator);
  ReturnPort(AudioRange(), n->HeldAudioPort());
  ReturnPort(AudioRange(), n->HeldRaisedAudioPort());
  ReturnPort(VideoRange(), n->HeldVideoPort());
  V_DELETE(n);
}
