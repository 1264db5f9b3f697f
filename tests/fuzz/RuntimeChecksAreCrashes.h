// For fuzz targets of the peer runtime and the media engine: a failed internal check of their
// runtime ("<<ASSERT>> exp:" at error level) is a crash, as the IMS side's assertion lines are
// (AssertIsCrash.cpp). The runtime's logger writes nothing until started, so it is started
// here, below the error level nothing, each line its level tag and message alone.
#pragma once

#include "ZTLogger.h"
#include "ZTPrefix.h"
#include "android/log_capture.h"

inline void RuntimeChecksAreCrashes() {
  ZTLogger& logger = ZTLogger::getSingleton();
#if ZT_MEDIA_BUILD
  logger.composeLog(ZT_LOGC_LEVEL | ZT_LOGC_MESSAGE);
  qxplatform::LogAbortOn(ZT_RT_LOG_TAG, "[*ERR*]<<ASSERT>> exp:");
#else
  logger.structLog(ZT_LOGC_LEVEL);
  qxplatform::LogAbortOn(ZT_RT_LOG_TAG, "*ERR*<<ASSERT>> exp:");
#endif
  logger.setLevel(ZT_LOG_ERR);
  if (!logger.start()) abort();
}
