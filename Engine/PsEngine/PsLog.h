// Log macros of the presence managers: category 512, sub-mask 1.
#ifndef PSENGINE_PSLOG_H
#define PSENGINE_PSLOG_H

#include "BaseApi/VLog.h"

#define PS_MODULE "PsEngine"
#define PS_LOG(call, ...) V_LOG(call, PS_MODULE, 512, 1, __VA_ARGS__)

#endif
