// Runs a short python3 program over bytes the library wrote, as an independent reader of MIME
// bodies and digests: the program gets the path of a file holding the bytes as argv[1] and
// its standard output comes back.
#ifndef QX_TESTS_KORVANEAPI_KORVANEPYTHON_H
#define QX_TESTS_KORVANEAPI_KORVANEPYTHON_H

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace korvanetest {

inline bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The program's output; "<python3 failed>" when it could not run or exited with an error.
inline std::string RunPython(const std::string& program, const std::string& input) {
  char dir[] = "/tmp/korvane-py-XXXXXX";
  if (!mkdtemp(dir)) return "<python3 failed>";
  std::string script = std::string(dir) + "/check.py";
  std::string data = std::string(dir) + "/input";
  std::string out;
  if (WriteFile(script, program) && WriteFile(data, input)) {
    std::string command = "python3 " + script + " " + data;
    FILE* p = popen(command.c_str(), "r");
    if (p) {
      char buffer[512];
      size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      if (pclose(p) != 0) out = "<python3 failed>";
    } else {
      out = "<python3 failed>";
    }
  } else {
    out = "<python3 failed>";
  }
  unlink(script.c_str());
  unlink(data.c_str());
  rmdir(dir);
  return out;
}

}  // namespace korvanetest

#endif
