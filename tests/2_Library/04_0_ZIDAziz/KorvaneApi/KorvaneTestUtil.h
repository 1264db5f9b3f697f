// Reading what the SIP message library logged: logger lines (tag "TsZIDAZIZ") and the
// assertion lines of the Android log (tag "ZIDAZIZ").
#ifndef QX_TESTS_KORVANEAPI_KORVANETESTUTIL_H
#define QX_TESTS_KORVANEAPI_KORVANETESTUTIL_H

#include <string>
#include <vector>

#include "android/log_capture.h"

namespace korvanetest {

inline std::vector<std::string> LinesWithTag(const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.tag == tag) out.push_back(l.text);
  }
  return out;
}

// Logger lines that begin with text and were logged by the library's operation function.
inline int LoggedBy(const std::string& text, const std::string& function) {
  int count = 0;
  std::string origin = "[KorvaneApi, " + function + "(), ";
  for (const auto& line : LinesWithTag("TsZIDAZIZ")) {
    if (line.rfind(text, 0) == 0 && line.find(origin) != std::string::npos) ++count;
  }
  return count;
}

// Both lines of a failed check of expression exp logged from source file (a path below the
// tree's root): the logger's "<ASSERT> exp:..." and the Android line with file and line.
inline bool AssertionLogged(const std::string& exp, const std::string& file) {
  bool logger = false;
  for (const auto& line : LinesWithTag("TsZIDAZIZ")) {
    if (line.rfind("<ASSERT> exp:" + exp + "        [KorvaneApi, ", 0) == 0) logger = true;
  }
  bool android = false;
  for (const auto& line : LinesWithTag("ZIDAZIZ")) {
    if (line.rfind("<ASSERT> exp:" + exp + ", " + file + "(", 0) == 0) android = true;
  }
  return logger && android;
}

inline std::string Dump() { return qxplatform::LogCaptureDump(); }

}  // namespace korvanetest

#endif
