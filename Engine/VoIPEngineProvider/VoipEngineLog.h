// Log lines of the engine provider: module "VoipEngine", category 512, sub-mask 512.
#ifndef VOIPENGINEPROVIDER_VOIPENGINELOG_H
#define VOIPENGINEPROVIDER_VOIPENGINELOG_H

#include "BaseApi/VLog.h"

#define VE_LOG(level, ...) V_LOG(level, "VoipEngine", 512, 512, __VA_ARGS__)

#endif
