// Log lines of the engine provider: module "VoipEngine", category 512, sub-mask 512.
#ifndef VOIPENGINEPROVIDER_VOIPENGINELOG_H
#define VOIPENGINEPROVIDER_VOIPENGINELOG_H

#include "BaseApi/VLog.h"

#define VE_LOG(level, ...) V_LOG(level, "VoipEngine", 512, 512, __VA_ARGS__)

// The readiness check of a provider operation, with its line; returns its code.
#define VE_CHECK_STARTED()                                             \
  do {                                                                 \
    int ready_ = CheckVoipStarted();                                   \
    if (ready_ != 0) {                                                 \
      VE_LOG(ERR, "Voip is not ready (not init or already started");   \
      return ready_;                                                   \
    }                                                                  \
  } while (0)

#endif
