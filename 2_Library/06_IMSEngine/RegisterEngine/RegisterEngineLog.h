// Log macros of the register engine and the reg-info processor: module "REGISTER_ENGINE",
// category 512, sub-mask 8.
#ifndef REGISTERENGINE_REGISTERENGINELOG_H
#define REGISTERENGINE_REGISTERENGINELOG_H

#include "BaseApi/VLog.h"

#define RE_MODULE "REGISTER_ENGINE"
#define RE_LOG(call, ...) V_LOG(call, RE_MODULE, 512, 8u, __VA_ARGS__)

#endif
