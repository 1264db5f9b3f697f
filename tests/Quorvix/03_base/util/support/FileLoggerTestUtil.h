// Shared by the file logger tests of both builds: the probe into the logger, temporary files,
// reading an inverted log back and decompressing an export with liblzf.
#pragma once

#include <lzf.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "ZTFileLogger.h"

class ZTFileLoggerProbe {
 public:
  static sockaddr_in receiver() { return ZTFileLogger::getSingleton().m_recvAddr; }
  static int receiverFd() { return ZTFileLogger::getSingleton().m_recvSocket; }
};

namespace fltest {

inline std::string TempDir() {
  char dir[] = "/tmp/zt-filelog-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Skips "@enc" and complements every following byte.
inline std::string Uninvert(const std::string& file) {
  std::string out;
  for (size_t i = 4; i < file.size(); ++i) out += static_cast<char>(~file[i]);
  return out;
}

// Everything after "@cmp" as one LZF stream; "<fail>" when liblzf refuses it.
inline std::string Decompress(const std::string& file, size_t expected) {
  std::vector<char> out(expected + 1);
  unsigned int n = lzf_decompress(file.data() + 4, static_cast<unsigned int>(file.size() - 4), out.data(),
                                  static_cast<unsigned int>(out.size()));
  if (n == 0 && expected != 0) return "<fail>";
  return std::string(out.data(), n);
}

// A log-like text of n bytes.
inline std::string LogText(size_t n) {
  std::string s;
  for (int i = 0; s.size() < n; ++i) s += "12:00:0" + std::to_string(i % 10) + " [Int:42][DBG](STUN) line " + std::to_string(i) + "\r\n";
  s.resize(n);
  return s;
}

}  // namespace fltest
