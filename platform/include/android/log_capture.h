// Test access to the Android log stand-in: the last lines written, and whether they are also
// echoed to standard error. Safe to call from any thread.
#ifndef QX_PLATFORM_ANDROID_LOG_CAPTURE_H
#define QX_PLATFORM_ANDROID_LOG_CAPTURE_H

#include <string>
#include <vector>

namespace qxplatform {

struct LogLine {
  int prio;
  std::string tag;
  std::string text;
};

// The captured lines, oldest first (at most the last kLogCaptureLines).
std::vector<LogLine> LogCaptureLines();
void LogCaptureClear();
// True when some captured line has this tag (empty: any) and contains the text.
bool LogCaptureContains(const std::string& tag, const std::string& text);
// Every captured line as "prio/tag: text\n", for failure messages.
std::string LogCaptureDump();
void LogSetEcho(bool toStderr);
// From now on a line of this tag that begins with prefix is printed to standard error and the
// process aborts: fuzz targets make an assertion line a crash. Each tag has its own prefix; an
// empty prefix takes the tag's away, an empty tag every tag's.
void LogAbortOn(const std::string& tag, const std::string& prefix);

constexpr size_t kLogCaptureLines = 4096;

}  // namespace qxplatform

#endif
