// Small helpers the platform layer's tests share: reading the captured platform log lines.
#ifndef PAL_TEST_UTIL_H
#define PAL_TEST_UTIL_H

#include <string>

#include "android/log_capture.h"

namespace paltest {

constexpr const char* kTag = "ZaZUVUVE";

// The first captured line under tag whose text contains text; prio -1 when there is none.
inline qxplatform::LogLine FindLine(const std::string& tag, const std::string& text) {
  for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) {
    if (l.tag == tag && l.text.find(text) != std::string::npos) return l;
  }
  return {-1, "", ""};
}

// True when exactly this line (whole text) was captured under tag.
inline bool HasExactLine(const std::string& tag, const std::string& text) {
  for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) {
    if (l.tag == tag && l.text == text) return true;
  }
  return false;
}

}  // namespace paltest

#endif
