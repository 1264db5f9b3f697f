// Log lines of the call engine: module "VoipApi", category 512, sub-mask 1 unless a site
// says otherwise.
#ifndef VOIPAPI_VOIPLOG_H
#define VOIPAPI_VOIPLOG_H

#include "BaseApi/VLog.h"

#define VOIP_LOG(level, ...) V_LOG(level, "VoipApi", 512, 1, __VA_ARGS__)
#define VOIP_LOG_MASK(level, category, mask, ...) V_LOG(level, "VoipApi", category, mask, __VA_ARGS__)

#endif
