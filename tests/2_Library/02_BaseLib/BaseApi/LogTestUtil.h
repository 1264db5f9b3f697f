// Shared set-up of the time and logging tests: a fixed time zone, the fake platform clock at a
// chosen calendar time, and a scratch directory with its files.
#ifndef QX_TESTS_BASEAPI_LOGTESTUTIL_H
#define QX_TESTS_BASEAPI_LOGTESTUTIL_H

#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "QH_TestClock.h"

namespace logtest {

// POSIX zone text, e.g. "UTC0" or "XYZ-10" (ten hours east of Greenwich).
inline void SetTimeZone(const char* zone) {
  setenv("TZ", zone, 1);
  tzset();
}

// Milliseconds since the epoch of a UTC calendar time.
inline uint64_t UtcMs(int year, int month, int day, int hour, int minute, int second, int ms) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return static_cast<uint64_t>(timegm(&tm)) * 1000u + static_cast<uint64_t>(ms);
}

// A fresh directory, removed with its files at the end.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/qx_logtest_XXXXXX";
    const char* made = mkdtemp(pattern);
    m_path = made ? made : "";
  }
  ~ScratchDir() {
    for (const auto& f : Files()) unlink((m_path + "/" + f.first).c_str());
    rmdir(m_path.c_str());
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& Path() const { return m_path; }

  // Every file by name with its contents.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> out;
    DIR* dir = opendir(m_path.c_str());
    if (!dir) return out;
    while (struct dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      std::ifstream in(m_path + "/" + name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      out[name] = text.str();
    }
    closedir(dir);
    return out;
  }

  void RemoveAll() const {
    for (const auto& f : Files()) unlink((m_path + "/" + f.first).c_str());
  }

 private:
  std::string m_path;
};

// Describes a directory listing in failure messages.
inline std::string Show(const std::map<std::string, std::string>& files) {
  std::string out = "{";
  for (const auto& f : files) out += " " + f.first + "=\"" + f.second + "\"";
  return out + " }";
}

}  // namespace logtest

#endif
