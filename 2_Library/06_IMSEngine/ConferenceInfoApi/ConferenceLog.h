// Log macros of the conference library: category 1, every sub-mask bit.
#ifndef CONFERENCEINFOAPI_CONFERENCELOG_H
#define CONFERENCEINFOAPI_CONFERENCELOG_H

#include "BaseApi/VLog.h"

#define CONF_MODULE "ConferenceInfoApi"
#define CONF_LOG(call, ...) V_LOG(call, CONF_MODULE, 1, 0xFFFFFFFFu, __VA_ARGS__)

#endif
