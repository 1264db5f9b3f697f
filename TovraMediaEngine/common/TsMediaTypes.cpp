#include "TsMediaCodecMap.h"

namespace {

struct AudioCodecRow {
  uint32_t codecId;
  uint32_t sampleRate;
};

// Indexed by the interface value.
const AudioCodecRow kAudioCodecs[TS_MEDIA_AUDIO_CODEC_COUNT] = {
    {TS_CODEC_PCMU, 8000},      {TS_CODEC_PCMA, 8000},      {TS_CODEC_G729, 8000},
    {TS_CODEC_ILBC, 8000},      {TS_CODEC_AMR_OA, 8000},    {TS_CODEC_AMRWB_OA, 16000},
    {TS_CODEC_AMR_BE, 8000},    {TS_CODEC_AMRWB_BE, 16000}, {TS_CODEC_SPEEX_NB, 8000},
    {TS_CODEC_SPEEX_WB, 16000}, {TS_CODEC_AUDIO_32K, 32000}, {TS_CODEC_OPUS_NB, 8000},
    {TS_CODEC_OPUS_WB, 16000},  {TS_CODEC_AUDIO_14, 8000},  {TS_CODEC_AUDIO_15, 16000},
};

const uint32_t kVideoCodecs[TS_MEDIA_VIDEO_CODEC_COUNT] = {TS_CODEC_H263, TS_CODEC_H263_1998, TS_CODEC_H264,
                                                           TS_CODEC_VP8};

}  // namespace

bool TS_AudioCodecToInternal(TS_MEDIA_AUDIO_CODECTYPE type, uint32_t* codecId, uint32_t* sampleRate) {
  if (type < 0 || type >= TS_MEDIA_AUDIO_CODEC_COUNT) {
    return false;
  }
  if (codecId) {
    *codecId = kAudioCodecs[type].codecId;
  }
  if (sampleRate) {
    *sampleRate = kAudioCodecs[type].sampleRate;
  }
  return true;
}

bool TS_VideoCodecToInternal(TS_MEDIA_VIDEO_CODECTYPE type, uint32_t* codecId) {
  if (type < 0 || type >= TS_MEDIA_VIDEO_CODEC_COUNT) {
    return false;
  }
  if (codecId) {
    *codecId = kVideoCodecs[type];
  }
  return true;
}
