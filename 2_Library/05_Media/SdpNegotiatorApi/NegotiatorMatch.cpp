// Recognising local codecs behind remote payload types, and the DTMF, comfort-noise and
// picture-size parameters of received media.
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "AvcSps.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVBase64.h"
#include "BaseApi/VLog.h"
#include "CNegotiator.h"

#define NEGO_LOG(call, ...) V_LOG(call, "", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

const char* Value(ISdpAttribute* attribute) {
  const char* v = attribute == nullptr ? nullptr : attribute->GetValue();
  return v == nullptr ? "" : v;
}

// The value's leading number equals pt.
bool IsFor(const char* value, int pt) { return atoi(value) == pt; }

// The octet alignment of pt: the last fmtp line of pt that names one decides; without one the
// payload is bandwidth-efficient (RFC 4867 section 8.1), so 0.
int OctetAlign(ISdpMedia* media, int pt) {
  int align = 0;
  unsigned n = media->GetAttributeCountByName("fmtp");
  for (unsigned i = 0; i < n; ++i) {
    const char* v = Value(media->GetAttribute("fmtp", i));
    if (!IsFor(v, pt)) continue;
    if (ContainsNoCase(v, "octet-align=1")) align = 1;
    if (ContainsNoCase(v, "octet-align=0")) align = 0;
  }
  return align;
}

// The values of the count parameters names in the fmtp lines of pt ("<pt> a=1;b=2"), in one
// pass over the lines, the last line naming one deciding; found[i] false when none names it.
// Names are compared without case; blanks around them.
void FmtpParameters(ISdpMedia* media, int pt, const char* const* names, int count, VString* values,
                    bool* found) {
  for (int k = 0; k < count; ++k) found[k] = false;
  unsigned lines = media->GetAttributeCountByName("fmtp");
  for (unsigned i = 0; i < lines; ++i) {
    const char* v = Value(media->GetAttribute("fmtp", i));
    if (!IsFor(v, pt)) continue;
    const char* p = strchr(v, ' ');
    while (p != nullptr) {
      while (*p == ' ' || *p == '\t' || *p == ';') ++p;
      const char* end = strchr(p, ';');
      if (end == nullptr) end = p + strlen(p);
      for (int k = 0; k < count; ++k) {
        size_t n = strlen(names[k]);
        if (static_cast<size_t>(end - p) < n || strncasecmp(p, names[k], n) != 0 ||
            (p[n] != '=' && p + n != end)) {
          continue;
        }
        const char* from = p[n] == '=' ? p + n + 1 : end;
        const char* to = end;
        while (to > from && (to[-1] == ' ' || to[-1] == '\t')) --to;
        values[k] = VString(from, static_cast<int>(to - from));
        found[k] = true;
      }
      p = *end == ';' ? end : nullptr;
    }
  }
}

bool FmtpParameter(ISdpMedia* media, int pt, const char* name, VString& value) {
  bool found = false;
  FmtpParameters(media, pt, &name, 1, &value, &found);
  return found;
}

// The codec identifier an audio rtpmap value names; false when it names none of them.
bool AudioCodecOf(ISdpMedia* media, int pt, const char* value, int& id) {
  struct Name {
    const char* text;
    int id;
  };
  static const Name kNames[] = {
      {"SPEEX/16000", AUDIO_CODEC_SPEEX_16000}, {"SPEEX/8000", AUDIO_CODEC_SPEEX_8000},
      {"OPUS/16000", AUDIO_CODEC_OPUS_16000},   {"aac-tovra/8000", AUDIO_CODEC_AAC_8000},
      {"OPUS/8000", AUDIO_CODEC_OPUS_8000},     {"IP-MR/8000", AUDIO_CODEC_IPMR},
      {"iLBC/8000", AUDIO_CODEC_ILBC},
  };
  if (ContainsNoCase(value, "AMR/8000") || ContainsNoCase(value, "AMR-WB/16000")) {
    bool wide = !ContainsNoCase(value, "AMR/8000");
    if (OctetAlign(media, pt) == 1) {
      id = wide ? AUDIO_CODEC_AMR_WB : AUDIO_CODEC_AMR;
    } else {
      id = wide ? AUDIO_CODEC_AMR_WB_BE : AUDIO_CODEC_AMR_BE;
    }
    return true;
  }
  for (const Name& name : kNames) {
    if (ContainsNoCase(value, name.text)) {
      id = name.id;
      return true;
    }
  }
  return false;
}

// Picture size of an H.264 payload type: the sequence parameter set, then "framesize".
// False when the line signals none.
bool H264Size(ISdpMedia* media, int pt, int& width, int& height) {
  bool signalled = false;
  unsigned n = media->GetAttributeCountByName("fmtp");
  for (unsigned i = 0; i < n; ++i) {
    VString v = Value(media->GetAttribute("fmtp", i));
    if (!IsFor(v, pt) || v.Find("sprop-parameter-sets=", 1) < 0) continue;
    VString sps = v.FindPattern("sprop-parameter-sets=", ",", 0, nullptr);
    if (sps.IsEmpty()) sps = v.FindPattern("sprop-parameter-sets=", ";", 0, nullptr);
    if (sps.IsEmpty()) continue;
    unsigned char buffer[256];
    int length = static_cast<int>(sizeof buffer);  // a longer set is cut to the buffer
    if (!IBaseApi::GetBaseFactory()->GetBase64()->Decode(sps, buffer, &length)) continue;
    if (length > static_cast<int>(sizeof buffer)) length = static_cast<int>(sizeof buffer);
    unsigned w = 0;
    unsigned h = 0;
    if (FindAVCDimensions(buffer, static_cast<unsigned>(length), &w, &h) && w <= 0x7FFFFFFF &&
        h <= 0x7FFFFFFF) {
      width = static_cast<int>(w);
      height = static_cast<int>(h);
      signalled = true;
    }
    break;
  }
  n = media->GetAttributeCountByName("framesize");
  for (unsigned i = 0; i < n; ++i) {
    const char* v = Value(media->GetAttribute("framesize", i));
    if (!IsFor(v, pt)) continue;
    // "<pt> <width>-<height>" (RFC 6236)
    const char* blank = strchr(v, ' ');
    if (blank == nullptr) continue;
    const char* dash = strchr(blank, '-');
    if (dash == nullptr) continue;
    width = atoi(blank + 1);
    height = atoi(dash + 1);
    signalled = true;
  }
  return signalled;
}

}  // namespace

bool ContainsNoCase(const char* text, const char* needle) {
  if (text == nullptr || needle == nullptr) return false;
  size_t n = strlen(needle);
  for (; *text != '\0'; ++text) {
    if (strncasecmp(text, needle, n) == 0) return true;
  }
  return false;
}

const char* GetRtpMapFromMedia(ISdpMedia* media, int pt) {
  if (media == nullptr) return nullptr;
  unsigned n = media->GetAttributeCountByName("rtpmap");
  for (unsigned i = 0; i < n; ++i) {
    const char* v = Value(media->GetAttribute("rtpmap", i));
    const char* blank = strchr(v, ' ');
    if (blank == nullptr) continue;
    if (atoi(v) == pt) return blank;
  }
  return nullptr;
}

uint32_t CNegotiator::AmrModesOffered(ISdpMedia* media, int pt, bool wide) {
  if (media == nullptr) return 0;
  const int top = wide ? 8 : 7;
  // The media engine reads neither CRCs, robust sorting nor interleaved frame blocks; such a
  // payload read as plain octet-aligned AMR would play those bytes as speech.
  static const char* const kNames[] = {"crc", "robust-sorting", "interleaving", "mode-set"};
  VString values[4];
  bool found[4];
  FmtpParameters(media, pt, kNames, 4, values, found);
  if ((found[0] && values[0] != "0") || (found[1] && values[1] != "0") || found[2]) return 0;
  const uint32_t all = (1u << (top + 1)) - 1;
  if (!found[3]) return all;
  const VString& value = values[3];
  uint32_t modes = 0;
  int at = 0;
  while (at <= value.GetLength()) {
    int comma = value.Find(',', at);
    int end = comma < 0 ? value.GetLength() : comma;
    VString mode = value.Mid(at, end - at);
    mode.TrimLeft();
    mode.TrimRight();
    if (mode.GetLength() != 1 || mode[0] < '0' || mode[0] > '0' + top) return 0;
    modes |= 1u << (mode[0] - '0');
    at = end + 1;
  }
  return modes;
}

bool CNegotiator::AudioFormatReadable(ISdpMedia* media, int pt) {
  const char* rtpmap = GetRtpMapFromMedia(media, pt);
  if (rtpmap == nullptr) return true;
  bool narrow = ContainsNoCase(rtpmap, "AMR/8000");
  if (!narrow && !ContainsNoCase(rtpmap, "AMR-WB/16000")) return true;
  if (AmrModesOffered(media, pt, !narrow) != 0) return true;
  NEGO_LOG(WARN, "AMR format %d not taken: parameters the media engine does not implement", pt);
  return false;
}

bool CNegotiator::ChangeAudioPT(ISdpMedia* media, int pt, int& index) {
  if (media == nullptr || !AudioFormatReadable(media, pt)) return false;
  // The first rtpmap line of pt names its encoding, as everywhere else: a line repeated for
  // it is not read again (each reading looks at the fmtp lines).
  const char* v = GetRtpMapFromMedia(media, pt);
  int id = CODEC_NONE;
  if (v == nullptr || !AudioCodecOf(media, pt, v, id) || id == CODEC_NONE) return false;
  for (uint32_t k = 0; k < m_vecMediaFormatAudio.Size(); ++k) {
    if (m_vecMediaFormatAudio[k].codecId == id) {
      index = static_cast<int>(k);
      return true;
    }
  }
  return false;
}

bool CNegotiator::ChangeVideoPT(ISdpMedia* media, int pt, int& index, bool offered) {
  if (media == nullptr) return false;
  int width = 0;
  int height = 0;
  // The first rtpmap line of pt alone, as for audio.
  const char* v = GetRtpMapFromMedia(media, pt);
  if (v != nullptr) {
    int id = CODEC_NONE;
    bool anySize = false;
    if (ContainsNoCase(v, "H264/90000")) {
      id = VIDEO_CODEC_H264;
      // RFC 6184 8.1: the size parameters are optional, the sizes then come in-band. An answer
      // echoes our own payload type, so only offers need this.
      anySize = !H264Size(media, pt, width, height) && offered;
    } else if (ContainsNoCase(v, "H263-2000/90000") || ContainsNoCase(v, "H263-1998/90000")) {
      id = VIDEO_CODEC_H263_2000;
      width = 176;
      height = 144;
    } else {
      return false;
    }
    for (uint32_t k = 0; k < m_vecMediaFormatVideo.Size(); ++k) {
      const SDP_MEDIA_FORMAT_VIDEO& e = m_vecMediaFormatVideo[k];
      if (e.codecId == id && (anySize || (e.width == width && e.height == height))) {
        index = static_cast<int>(k);
        return true;
      }
    }
  }
  return false;
}

int CNegotiator::SelectDTMFType(ISdpMedia* media, int /*count*/) {
  if (media == nullptr) return 0;
  for (unsigned i = 0; i < media->GetAttributeCount(); ++i) {
    ISdpAttribute* a = media->GetAttribute(i);
    if (a == nullptr) break;
    if (ContainsNoCase(Value(a), "telephone-event/8000")) return atoi(Value(a));
  }
  return 0;
}

int CNegotiator::SelectCNType(ISdpMedia* media, int count, int pt) {
  NEGO_LOG(DBG, "SelectCNType() idxCount: %d, selectedCodexIdx: %d", count, pt);
  if (media == nullptr) return 0;
  VString rate;
  // Only rtpmap lines name encodings; other values (a crypto line's key) are never logged.
  unsigned lines = media->GetAttributeCountByName("rtpmap");
  for (unsigned i = 0; i < lines; ++i) {
    VString v = Value(media->GetAttribute("rtpmap", i));
    int n = atoi(v);
    NEGO_LOG(DBG, "+ pt: %d, strCodec: %s", n, v.GetConstData());
    if (n == pt) {
      int slash = v.Find('/');
      int zero = slash < 0 ? -1 : v.Find('0', slash + 1);
      if (zero > slash + 1) {
        rate = v.Mid(slash + 1, zero - slash - 1) + "000";
        NEGO_LOG(DBG, "+ codec sample rate: %s", rate.GetConstData());
      }
    }
    if ((ContainsNoCase(v, "CN/8000") || ContainsNoCase(v, "CN/16000")) && v.Find(rate) >= 0) {
      NEGO_LOG(DBG, "+ cn: %d", n);
      return n;
    }
  }
  return 0;
}

int CNegotiator::SelectFps(ISdpMedia* media, unsigned int pt, unsigned int index) {
  if (media == nullptr) return 0;
  VString key = VString::Format("%u ", pt);
  for (unsigned i = 0; i < media->GetAttributeCount(); ++i) {
    ISdpAttribute* a = media->GetAttribute(i);
    if (a == nullptr) break;
    const char* name = a->GetName();
    if (name == nullptr || strcmp(name, "fmtp") != 0) continue;
    VString v = Value(a);
    if (v.Find(key) != 0) continue;
    VString params = v.Mid(key.GetLength());
    int blank = params.Find(' ');
    FindFms(blank < 0 ? params : params.Left(blank), index);
    return 1;
  }
  return 0;
}

int CNegotiator::FindFms(VString param, unsigned int index) {
  if (index >= m_vecMediaFormatVideo.Size()) return 0;
  const SDP_MEDIA_FORMAT_VIDEO& e = m_vecMediaFormatVideo[index];
  int eq = param.Find('=');
  if (eq <= 0) return 0;
  VString key = param.Left(eq);
  if (key.CompareNoCase("cif") == 0 && (e.frameType & FRAME_CIF) != 0) {
    m_videoTemp.frameType = FRAME_CIF;
    return 1;
  }
  if (key.CompareNoCase("qcif") == 0 && (e.frameType & FRAME_QCIF) != 0) {
    m_videoTemp.frameType = FRAME_QCIF;
    return 1;
  }
  if (e.codecId == VIDEO_CODEC_H263) {
    // The first of the preferred sizes (up to four, ending at 0) that is size.
    auto preferred = [&e](uint32_t size) {
      for (int k = 0; k < 4 && e.frameTypeList[k] != 0; ++k) {
        if (e.frameTypeList[k] == size) return true;
      }
      return false;
    };
    int start = 0;
    while (start <= param.GetLength()) {
      int semi = param.Find(';', start);
      int end = semi < 0 ? param.GetLength() : semi;
      VString piece = param.Mid(start, end - start);
      start = end + 1;
      int at = piece.Find('=');
      VString name = at < 0 ? piece : piece.Left(at);
      uint32_t size = 0;
      if (name.CompareNoCase("cif") == 0) {
        size = FRAME_CIF;
      } else if (name.CompareNoCase("qcif") == 0) {
        size = FRAME_QCIF;
      } else if (name.CompareNoCase("custom") == 0 && at >= 0) {
        int w = atoi(piece.GetConstData() + at + 1);
        int comma = piece.Find(',');
        int h = comma < 0 ? 0 : atoi(piece.GetConstData() + comma + 1);
        if (w == 128 && h == 96) size = FRAME_SQCIF;
        if (w == 704 && h == 576) size = FRAME_4CIF;
        if (w == 1408 && h == 1152) size = FRAME_16CIF;
      }
      if (size != 0 && preferred(size)) {
        m_videoTemp.frameType = size;
        return 1;
      }
    }
    NEGO_LOG(DBG, "[FindFms] There are no match frame type. Force set up;FT_QCIF");
    m_videoTemp.frameType = FRAME_QCIF;
    return 1;
  }
  static const uint32_t kOrder[] = {FRAME_QCIF, FRAME_CIF,           FRAME_VGA,   FRAME_QVGA,
                                    FRAME_QVGA_PORTRAIT, FRAME_VGA_PORTRAIT, FRAME_SQCIF, FRAME_4CIF};
  for (uint32_t size : kOrder) {
    if ((e.frameType & size) != 0) {
      m_videoTemp.frameType = size;
      return 1;
    }
  }
  return 0;
}

int CNegotiator::GetfmtpInfo(ISdpMedia* media, int pt, VString& profile, VString& mode,
                             VString& sprop) {
  if (media == nullptr) return 0;
  unsigned n = media->GetAttributeCountByName("rtpmap");
  for (unsigned i = 0; i < n; ++i) {
    const char* v = Value(media->GetAttribute("rtpmap", i));
    if (!IsFor(v, pt)) continue;
    if (ContainsNoCase(v, "H264/90000")) {
      unsigned f = media->GetAttributeCountByName("fmtp");
      for (unsigned j = 0; j < f; ++j) {
        VString fv = Value(media->GetAttribute("fmtp", j));
        if (!IsFor(fv, pt)) continue;
        profile = fv.FindPattern("profile-level-id=", ";", 0, nullptr);
        mode = fv.FindPattern("packetization-mode=", ";", 0, nullptr);
        int at = fv.Find("sprop-parameter-sets=");
        sprop = at < 0 ? fv : fv.Mid(at);
      }
    } else if (!ContainsNoCase(v, "H263-2000/90000") && !ContainsNoCase(v, "H263-1998/90000")) {
      break;
    }
  }
  return 0;
}

void CNegotiator::TakeSprop(ISdpMedia* media, int pt, SDP_MEDIA_FORMAT_VIDEO& out) {
  out.spropParameterSets[0] = '\0';
  VString value;
  if (media == nullptr || !FmtpParameter(media, pt, "sprop-parameter-sets", value)) return;
  const size_t length = static_cast<size_t>(value.GetLength());
  if (length >= sizeof out.spropParameterSets) {
    NEGO_LOG(WARN, "sprop-parameter-sets of %u characters not taken", static_cast<unsigned>(length));
    return;
  }
  memcpy(out.spropParameterSets, value.GetConstData(), length);
  out.spropParameterSets[length] = '\0';
}
