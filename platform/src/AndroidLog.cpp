#include "android/log.h"
#include "android/log_capture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace {

struct Capture {
  std::mutex lock;
  std::deque<qxplatform::LogLine> lines;
  bool echo = std::getenv("QX_LOG_QUIET") == nullptr;
  // Per tag, the prefix that aborts (each logger has its own tag and line layout).
  std::map<std::string, std::string> abortOn;
};

Capture& capture() {
  static Capture* c = new Capture;  // never destroyed: loggers may write during exit
  return *c;
}

char prioLetter(int prio) {
  static const char letters[] = "??VDIWEFS";
  return (prio >= 0 && prio <= ANDROID_LOG_SILENT) ? letters[prio] : '?';
}

}  // namespace

extern "C" int __android_log_write(int prio, const char* tag, const char* text) {
  if (!tag) tag = "";
  if (!text) text = "";
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  if (c.echo) {
    size_t n = std::strlen(text);
    const char* nl = (n > 0 && text[n - 1] == '\n') ? "" : "\n";
    std::fprintf(stderr, "%c/%s: %s%s", prioLetter(prio), tag, text, nl);
  }
  // The tag first: lines of other tags may hold received text.
  if (!c.abortOn.empty()) {
    auto rule = c.abortOn.find(tag);
    if (rule != c.abortOn.end() &&
        std::strncmp(text, rule->second.c_str(), rule->second.size()) == 0) {
      std::fprintf(stderr, "%c/%s: %s\nlog line of %s begins with \"%s\": abort\n",
                   prioLetter(prio), tag, text, tag, rule->second.c_str());
      std::abort();
    }
  }
  c.lines.push_back({prio, tag, text});
  if (c.lines.size() > qxplatform::kLogCaptureLines) c.lines.pop_front();
  return 1;
}

extern "C" int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  if (!fmt) return __android_log_write(prio, tag, "");
  char small[1024];
  va_list copy;
  va_copy(copy, ap);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return n;
  if (static_cast<size_t>(n) < sizeof small) return __android_log_write(prio, tag, small);
  // Android cuts a line at about 4 KiB; keep it whole here, tests compare full text.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&big[0], big.size(), fmt, ap);
  big.resize(static_cast<size_t>(n));
  return __android_log_write(prio, tag, big.c_str());
}

extern "C" int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return r;
}

namespace qxplatform {

std::vector<LogLine> LogCaptureLines() {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  return std::vector<LogLine>(c.lines.begin(), c.lines.end());
}

void LogCaptureClear() {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  c.lines.clear();
}

bool LogCaptureContains(const std::string& tag, const std::string& text) {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  for (const LogLine& l : c.lines) {
    if ((tag.empty() || l.tag == tag) && l.text.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string LogCaptureDump() {
  std::string out;
  for (const LogLine& l : LogCaptureLines()) {
    out += prioLetter(l.prio);
    out += '/' + l.tag + ": " + l.text;
    if (out.empty() || out.back() != '\n') out += '\n';
  }
  return out;
}

void LogSetEcho(bool toStderr) {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  c.echo = toStderr;
}

void LogAbortOn(const std::string& tag, const std::string& prefix) {
  Capture& c = capture();
  std::lock_guard<std::mutex> g(c.lock);
  if (tag.empty()) {
    c.abortOn.clear();
  } else if (prefix.empty()) {
    c.abortOn.erase(tag);
  } else {
    c.abortOn[tag] = prefix;
  }
}

}  // namespace qxplatform
