// Log macros of the IMS engine and its companions: module "REGISTER_ENGINE_Std".
#ifndef REGISTERENGINEPROVIDER_IMSENGINELOG_H
#define REGISTERENGINEPROVIDER_IMSENGINELOG_H

#include "BaseApi/VLog.h"

#define IMS_MODULE "REGISTER_ENGINE_Std"
#define IMS_LOG(call, ...) V_LOG(call, IMS_MODULE, 512, 4u, __VA_ARGS__)

#endif
