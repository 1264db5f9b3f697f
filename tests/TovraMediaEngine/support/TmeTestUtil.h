// Helpers of the media engine's tests against real tools (ffmpeg, ffprobe, sox, multimon-ng):
// a scratch folder, running a tool to its end, and whole-file reads and writes.
#pragma once

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestPeers.h"

namespace tmetest {

class ScratchDir {
 public:
  ScratchDir() {
    char tmpl[] = "/tmp/tme-test-XXXXXX";
    if (mkdtemp(tmpl)) path_ = tmpl;
  }
  ~ScratchDir() {
    if (!path_.empty()) {
      std::string cmd = "rm -rf '" + path_ + "'";
      (void)system(cmd.c_str());
    }
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool WriteFile(const std::string& path, const void* data, size_t n) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
  return static_cast<bool>(out);
}

// Runs argv to its end (at most timeoutMs); output and errors go to *output. Exit status, or -1.
inline int RunTool(const std::vector<std::string>& argv, std::string* output, int timeoutMs = 60000) {
  char tmpl[] = "/tmp/tme-tool-XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) return -1;
  close(fd);
  qxtest::PeerProcess p;
  int rc = -1;
  if (p.Start(argv, tmpl)) rc = p.Wait(timeoutMs);
  if (output) *output = ReadFile(tmpl);
  unlink(tmpl);
  return rc;
}

// The samples of a 16-bit mono WAV file (an ffmpeg output), from its data chunk on.
inline std::vector<int16_t> WavSamples(const std::string& f) {
  std::vector<int16_t> out;
  const size_t at = f.find("data");
  if (at == std::string::npos || f.size() < at + 8) return out;
  for (size_t i = at + 8; i + 1 < f.size(); i += 2) {
    out.push_back(static_cast<int16_t>(static_cast<uint8_t>(f[i]) | static_cast<uint8_t>(f[i + 1]) << 8));
  }
  return out;
}

// Relative power at hz over samples [from, from + n) of 8-kHz audio (Goertzel).
inline double Power(const std::vector<int16_t>& s, size_t from, size_t n, double hz) {
  const double k = 2.0 * cos(2.0 * M_PI * hz / 8000.0);
  double a = 0, b = 0;
  for (size_t i = from; i < from + n && i < s.size(); ++i) {
    const double c = s[i] + k * a - b;
    b = a;
    a = c;
  }
  return (a * a + b * b - k * a * b) / static_cast<double>(n * n);
}

// Zero crossings and RMS level over samples [from, from + n), from >= 1.
inline void ToneStats(const std::vector<int16_t>& s, size_t from, size_t n, int* crossings, double* rms) {
  *crossings = 0;
  double sum = 0;
  for (size_t i = from; i < from + n && i < s.size(); ++i) {
    *crossings += (s[i - 1] < 0) != (s[i] < 0);
    sum += static_cast<double>(s[i]) * s[i];
  }
  *rms = sqrt(sum / static_cast<double>(n));
}

}  // namespace tmetest
