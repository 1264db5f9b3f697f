// The media API's codec values mapped to the engine's internal codec ids. Inside the engine
// only: the exported headers carry the values, not this mapping.
#ifndef TS_MEDIA_CODEC_MAP_H
#define TS_MEDIA_CODEC_MAP_H

#include <stdint.h>

#include "TsMediaTypes.h"

// Interface codec value -> internal id and sample rate; false (outputs untouched) when the
// value is not in the table.
bool TS_AudioCodecToInternal(TS_MEDIA_AUDIO_CODECTYPE type, uint32_t* codecId, uint32_t* sampleRate);
bool TS_VideoCodecToInternal(TS_MEDIA_VIDEO_CODECTYPE type, uint32_t* codecId);

#endif
