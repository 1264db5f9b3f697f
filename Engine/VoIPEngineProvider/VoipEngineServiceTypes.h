// The plain structures of the service API, when that module is part of the build.
#ifndef VOIPENGINEPROVIDER_VOIPENGINESERVICETYPES_H
#define VOIPENGINEPROVIDER_VOIPENGINESERVICETYPES_H

#if __has_include("TovraApi/TsImsApiTypes.h")
#include "TovraApi/TsImsApiTypes.h"
#define VE_HAVE_SERVICE_TYPES 1
#else
#define VE_HAVE_SERVICE_TYPES 0
#endif

#endif
