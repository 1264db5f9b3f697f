// The media configuration of the call manager: one record per call type, its stored text
// form, and the readers of the "MEDIA_NEGO" section.
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "QH_Memory.h"
#include "VoipLog.h"
#include "VoipManager.h"

namespace {

struct NamedValue {
  const char* name;
  int32_t value;
  bool video;
};

const NamedValue kCodecs[] = {
    {"AUDIO_G711u", 0x1, false},
    {"AUDIO_G711a", 0x2, false},
    {"AUDIO_G729", 0x10, false},
    {"AUDIO_IPMR", 0x40, false},
    {"AUDIO_AMR_NB", 0x80, false},
    {"AUDIO_AMR_WB", 0x100, false},
    {"AUDIO_AMR_NB_BE", 0x4000000, false},
    {"AUDIO_AMR_WB_BE", 0x8000000, false},
    {"AUDIO_SPEEX_8000", 0x1000000, false},
    {"AUDIO_SPEEX_16000", 0x2000000, false},
    {"AUDIO_OPUS_8000", 0x10000000, false},
    {"AUDIO_OPUS_16000", 0x20000000, false},
    {"AUDIO_AAC_TOVRA_8000", static_cast<int32_t>(0x80000000u), false},
    {"VIDEO_H264_VGA", 0x1000, true},
    {"VIDEO_H264_QVGA", 0x4000, true},
    {"VIDEO_H264_QVGA_PORTRAIT", 0x8000, true},
    {"VIDEO_H264_QCIF", 0x20000, true},
    {"VIDEO_H264_CIF", 0x40000, true},
    {"VIDEO_H263", 0x400, true},
    {"VIDEO_H263_2000", 0x80000, true},
};

const NamedValue kH263Sizes[] = {
    {"VIDEO_FT_H263_CIF", 1, true},   {"VIDEO_FT_H263_QCIF", 2, true},
    {"VIDEO_FT_H263_SQCIF", 64, true}, {"VIDEO_FT_H263_4CIF", 128, true},
    {"VIDEO_FT_H263_16CIF", 256, true},
};

const int kMaxPriority = 10;

// Comma-separated names to values (at most ten; further names are cut). The count is taken
// only with the last piece, so a trailing comma leaves the list empty.
template <size_t N>
int ParsePriority(const VString& text, const NamedValue (&table)[N], int32_t* out, bool* video) {
  int count = 0;
  int start = 0;
  for (;;) {
    int comma = text.Find(",", start);
    VString piece = comma < 0 ? text.Mid(start) : text.Mid(start, comma - start);
    for (size_t i = 0; i < N; ++i) {
      if (piece.CompareNoCase(table[i].name) == 0) {
        if (count < kMaxPriority) {
          out[count++] = table[i].value;
          if (video && table[i].video) *video = true;
          VOIP_LOG(DBG, "priority %s", table[i].name);
        }
        break;
      }
    }
    if (comma < 0) return count;
    if (comma == text.GetLength() - 1) return 0;
    start = comma + 1;
  }
}

int32_t* CopyCodecs(const int32_t* from, int32_t count) {
  int32_t* copy = static_cast<int32_t*>(
      QH_MemAllocD(static_cast<uint32_t>(count) * sizeof(int32_t), __FILE__, __LINE__));
  if (copy) memcpy(copy, from, static_cast<size_t>(count) * sizeof(int32_t));
  return copy;
}

}  // namespace

const char* VoipManager::GetMediaInfoConfigKey(int type) {
  bool conference = (type & 0xF0) == 0x20;
  switch (type & 0x0F) {
    case 1:
      return conference ? "MediaInfoAudioConference" : "MediaInfoAudioNormal";
    case 2:
      return conference ? "MediaInfoVideoConference" : "MediaInfoVideoNormal";
    case 4:
      return conference ? "MediaInfoAVConference" : "MediaInfoAVNormal";
    default:
      return nullptr;
  }
}

bool VoipManager::EncodeMediaInfo(VString& out, _VoipMediaInfo* info) {
  if (info == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pInfo", 0);
    return false;
  }
  if (info->codec_index == nullptr) {
    VOIP_LOG(ERR, "pInfo->codec_index == NULL");
    return false;
  }
  if (info->codec_size < 1) {
    VOIP_LOG(ERR, "pInfo->codec_size < 1");
    return false;
  }
  out = VString::Format("%u/%u/%d/%d", static_cast<unsigned>(info->min_port),
             static_cast<unsigned>(info->max_port), static_cast<int>(info->dtmf),
             info->srtp ? 1 : 0);
  for (int32_t i = 0; i < info->codec_size; ++i) {
    VString one;
    one = VString::Format("/%d", static_cast<int>(info->codec_index[i]));
    out += one;
  }
  return true;
}

bool VoipManager::TrimWithSlash(VString& text, int* value) {
  if (value == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pInteger", 0);
    return false;
  }
  int slash = text.Find("/");
  if (slash < 0) return false;
  if (slash == 0) {
    text = text.Mid(1);
    return false;
  }
  *value = text.Left(slash).ToInt();
  text = text.Mid(slash + 1);
  return true;
}

bool VoipManager::DecodeMediaInfo(VString text, _VoipMediaInfo* info) {
  if (info == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pInfo", 0);
    return false;
  }
  int minPort = 0, maxPort = 0, dtmf = 0, srtp = 0;
  if (!TrimWithSlash(text, &minPort)) {
    VOIP_LOG(ERR, "Can't find min port");
    return false;
  }
  if (!TrimWithSlash(text, &maxPort)) {
    VOIP_LOG(ERR, "Can't find max port");
    return false;
  }
  if (!TrimWithSlash(text, &dtmf)) {
    VOIP_LOG(ERR, "Can't find dtmf");
    return false;
  }
  if (!TrimWithSlash(text, &srtp)) {
    VOIP_LOG(ERR, "Can't find srtp");
    return false;
  }
  Vector<int32_t> codecs;
  int codec = 0;
  while (TrimWithSlash(text, &codec)) codecs.PushBack(codec);
  if (!text.IsEmpty()) codecs.PushBack(text.ToInt());
  if (codecs.Size() == 0) {
    VOIP_LOG(ERR, "Can't find codec");
    return false;
  }
  int32_t* array = CopyCodecs(codecs.Begin(), static_cast<int32_t>(codecs.Size()));
  if (array == nullptr) {
    VOIP_LOG(ERR, "pInfo->codec_index == NULL");
    return false;
  }
  info->min_port = static_cast<uint16_t>(minPort);
  info->max_port = static_cast<uint16_t>(maxPort);
  info->dtmf = dtmf;
  info->srtp = srtp == 1;
  info->codec_size = static_cast<int32_t>(codecs.Size());
  info->codec_index = array;
  return true;
}

void VoipManager::DeleteMediaInfoCodec(_VoipMediaInfo* info) {
  if (info == nullptr) {
    V_LOG_BAD_PARAM("VoipApi", 512, 1, "pInfo");
    return;
  }
  if (info->codec_index) QH_MemFreeD(info->codec_index, __FILE__, __LINE__);
  info->codec_index = nullptr;
}

bool VoipManager::SetMediaInfo(_VoipMediaInfo* info) {
  if (info == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pInfo", 0);
    return false;
  }
  if (info->codec_size <= 0) {
    VOIP_LOG(ERR, "pInfo->codec_size <= 0");
    return false;
  }
  VString text;
  if (!EncodeMediaInfo(text, info)) {
    VOIP_LOG(ERR, "Fail to EncodeMediaInfo");
    return false;
  }
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  if (nego == nullptr) {
    VOIP_LOG(ERR, "pNegoFactory == NULL");
    return false;
  }
  // A range the negotiator refuses is refused here, before it is stored: calls would otherwise
  // take ports outside it while the caller believes it set.
  bool ranged = true;
  switch (info->type & 0x0F) {
    case 1:
      ranged = nego->SetAudioPortRange(info->min_port, info->max_port);
      break;
    case 2:
      ranged = nego->SetVideoPortRange(info->min_port, info->max_port);
      break;
    case 4:
      ranged = nego->SetMediaPortRange(info->min_port, info->max_port);
      break;
    default:
      break;
  }
  if (!ranged) {
    VOIP_LOG(ERR, "Port range %d-%d refused for type %d", info->min_port, info->max_port,
             static_cast<int>(info->type));
    return false;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config == nullptr) {
    VOIP_LOG(ERR, "pConfig == NULL");
    return false;
  }
  config->SetCurrentKey("VoIP");
  const char* key = GetMediaInfoConfigKey(static_cast<int>(info->type));
  if (key) {
    config->SetValue(key, text.GetConstData());
    VOIP_LOG(DBG, "%s = %s", key, text.GetConstData());
  }
  for (uint32_t i = 0; i < _mediaInfos.Size(); ++i) {
    if (_mediaInfos[i].type == info->type) {
      DeleteMediaInfoCodec(&_mediaInfos[i]);
      _mediaInfos.RemoveAt(i);
      break;
    }
  }
  _VoipMediaInfo copy = *info;
  copy.codec_index = CopyCodecs(info->codec_index, info->codec_size);
  if (copy.codec_index == nullptr) {
    VOIP_LOG(ERR, "newNode.codec_index == NULL");
    return false;
  }
  _mediaInfos.PushBack(copy);
  return true;
}

_VoipMediaInfo* VoipManager::GetMediaInfo(int type) {
  for (uint32_t i = 0; i < _mediaInfos.Size(); ++i) {
    if (_mediaInfos[i].type == static_cast<uint32_t>(type)) return &_mediaInfos[i];
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config == nullptr) {
    VOIP_LOG(ERR, "pConfig == NULL");
    return nullptr;
  }
  const char* key = GetMediaInfoConfigKey(type);
  VString text;
  _VoipMediaInfo made = {};
  made.type = static_cast<uint32_t>(type);
  if (key && config->GetValue("VoIP", key, text) && DecodeMediaInfo(text, &made)) {
    _mediaInfos.PushBack(made);
    return &_mediaInfos[_mediaInfos.Size() - 1];
  }
  VOIP_LOG(DBG, "Can't find media info");
  return nullptr;
}

_VoipExtraMediaInfo* VoipManager::GetExtraMediaInfo(int) { return nullptr; }

bool VoipManager::ApplyMediaInfo(int type) {
  _VoipMediaInfo* info = GetMediaInfo(type);
  if (info == nullptr) return false;
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  VString useSrtp;
  if (config == nullptr || !config->GetValue("VoIP", "UseSRTP", useSrtp)) {
    nego->SetSRtp(info->srtp);
  } else {
    nego->SetSRtp(useSrtp.Equals("1"));
  }
  nego->setH263CodecPriority(_extra_media_infos.codec_index_h263,
                             static_cast<unsigned>(_extra_media_infos.codec_size_h263));
  nego->SetCodec(info->codec_index, static_cast<unsigned>(info->codec_size));
  nego->SetDTMF(static_cast<tsmDTMFType>(info->dtmf));
  return true;
}

bool VoipManager::SetExtraMediaInfo(_VoipExtraMediaInfo* info) {
  if (info == nullptr) {
    V_LOG_BAD_PARAM_RET("VoipApi", 512, 1, "pInfo", 0);
    return false;
  }
  if (info->codec_size_h263 <= 0) {
    VOIP_LOG(ERR, "pInfo->codec_size_h263 <= 0");
    return false;
  }
  if (_extra_media_infos.codec_index_h263) {
    QH_MemFreeD(_extra_media_infos.codec_index_h263, __FILE__, __LINE__);
  }
  _extra_media_infos.codec_index_h263 = nullptr;
  _extra_media_infos.codec_size_h263 = 0;
  if (info->codec_index_h263 == nullptr) {
    VOIP_LOG(ERR, "_extra_media_infos.codec_index_h263 == NULL");
    return false;
  }
  int32_t* copy = CopyCodecs(info->codec_index_h263, info->codec_size_h263);
  if (copy == nullptr) {
    VOIP_LOG(ERR, "_extra_media_infos.codec_index_h263 == NULL");
    return false;
  }
  _extra_media_infos.codec_index_h263 = copy;
  _extra_media_infos.codec_size_h263 = info->codec_size_h263;
  for (int32_t i = 0; i < info->codec_size_h263; ++i) {
    VOIP_LOG(DBG, "h263 priority[%d] = %d", static_cast<int>(i), static_cast<int>(copy[i]));
  }
  return true;
}

void VoipManager::SetAudioPTime(int ms) {
  if (ms <= 0) {
    VOIP_LOG(ERR, "pTime must greater then 0");
    return;
  }
  if (ms % 10 != 0) {
    VOIP_LOG(ERR, "pTime must 10ms unit");
    return;
  }
  ISDPNegoFactory::GetSingleton()->SetPayloadTime(static_cast<unsigned>(ms));
}

bool VoipManager::SetMediaInfoFromConfig() {
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config == nullptr) {
    VOIP_LOG(ERR, "pConfig == NULL");
    return false;
  }
  SetMediaInfoFromConfigPtime(config);
  return true;
}

bool VoipManager::SetMediaInfoFromConfigPtime(IVConfig* config) {
  config->SetCurrentKey("MEDIA_NEGO");
  int ptime = 0;
  if (!config->GetValue("ptime", ptime)) {
    VOIP_LOG(DBG, "Can't find ini ptime");
    return false;
  }
  SetAudioPTime(ptime);
  return true;
}

bool VoipManager::SetMediaInfoFromConfigCodec(IVConfig* config) {
  config->SetCurrentKey("MEDIA_NEGO");
  VString text;
  if (!config->GetValue("codec_priority", text)) {
    VOIP_LOG(DBG, "Can't find ini codec_priority");
    return false;
  }
  int32_t list[kMaxPriority];
  bool video = false;
  int count = ParsePriority(text, kCodecs, list, &video);
  int minPort = 50000, maxPort = 60000, dtmf = 0;
  if (!config->GetValue("minport", minPort)) VOIP_LOG(DBG, "Can't find ini minport");
  if (!config->GetValue("maxport", maxPort)) VOIP_LOG(DBG, "Can't find ini maxport");
  if (!config->GetValue("dtmftype", dtmf)) VOIP_LOG(DBG, "Can't find ini dtmftype");
  if (count < 1) return true;
  _VoipMediaInfo info = {};
  info.type = 1;
  info.codec_index = CopyCodecs(list, count);
  if (info.codec_index == nullptr) return true;
  info.codec_size = count;
  info.min_port = static_cast<uint16_t>(minPort);
  info.max_port = static_cast<uint16_t>(maxPort);
  info.dtmf = dtmf;
  info.srtp = false;
  SetMediaInfo(&info);
  if (video) {
    info.type = 4;
    SetMediaInfo(&info);
  }
  DeleteMediaInfoCodec(&info);
  return true;
}

bool VoipManager::SetMediaInfoFromConfigH263(IVConfig* config) {
  config->SetCurrentKey("MEDIA_NEGO");
  VString text;
  if (!config->GetValue("h263_priority", text)) {
    VOIP_LOG(DBG, "Can't find ini h263_priority");
    return false;
  }
  int32_t list[kMaxPriority];
  _VoipExtraMediaInfo info = {list, ParsePriority(text, kH263Sizes, list, nullptr)};
  SetExtraMediaInfo(&info);
  return true;
}

bool VoipManager::SetMediaInfoFromConfigCodec(ISDPNegotiator* negotiator, bool otm) {
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  if (nego == nullptr) {
    VOIP_LOG(ERR, "pNegoFactory == NULL");
    return false;
  }
  if (negotiator == nullptr) {
    VOIP_LOG(ERR, "pNegotiator == NULL");
    return false;
  }
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config == nullptr) {
    VOIP_LOG(ERR, "pConfig == NULL");
    return false;
  }
  config->SetCurrentKey("MEDIA_NEGO");
  const char* key = otm ? "otm_codec_priority" : "codec_priority";
  VString text;
  if (!config->GetValue(key, text)) {
    VOIP_LOG(ERR, "Can't find ini %s", key);
    return false;
  }
  int32_t list[kMaxPriority];
  int count = ParsePriority(text, kCodecs, list, nullptr);
  return nego->SetCodec(negotiator, list, static_cast<unsigned>(count));
}

bool VoipManager::SetMediaInfoFromConfigH263(bool otm) {
  IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
  if (config == nullptr) {
    VOIP_LOG(ERR, "pConfig == NULL");
    return false;
  }
  config->SetCurrentKey("MEDIA_NEGO");
  const char* key = otm ? "otm_h263_priority" : "h263_priority";
  VString text;
  if (!config->GetValue(key, text)) {
    VOIP_LOG(ERR, "Can't find ini %s", key);
    return false;
  }
  int32_t list[kMaxPriority];
  int count = ParsePriority(text, kH263Sizes, list, nullptr);
  ISDPNegoFactory::GetSingleton()->setH263CodecPriority(list, static_cast<unsigned>(count));
  return true;
}
