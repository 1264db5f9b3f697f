// Running Java for the media engine's JNI tests: compiling sources with the JDK's javac and
// running a main class on a real JVM that loads the engine's libraries. A sanitizer build's
// libraries need the sanitizer runtime first in the JVM's process (preload).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestPeers.h"

namespace tmetest {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A scratch folder under /tmp, removed with the object.
class ScratchDir {
 public:
  bool Make(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    path_ = buf.data();
    return true;
  }
  void Remove() {
    if (path_.empty()) return;
    std::string cmd = "rm -rf '" + path_ + "'";
    (void)system(cmd.c_str());
    path_.clear();
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// javac with the arguments; its exit status, the compiler's output in *log.
inline int Javac(const std::string& javac, const std::vector<std::string>& args, const std::string& logPath,
                 std::string* log) {
  std::vector<std::string> argv = {javac};
  argv.insert(argv.end(), args.begin(), args.end());
  qxtest::PeerProcess p;
  if (!p.Start(argv, logPath)) return -1;
  const int rc = p.Wait(120000);
  *log = ReadAll(logPath);
  return rc;
}

// java [defines] -cp classPath mainClass args; its exit status, its output in *out.
inline int RunJava(const std::string& java, const std::string& preload, const std::vector<std::string>& defines,
                   const std::string& classPath, const std::string& mainClass, const std::vector<std::string>& args,
                   const std::string& logPath, std::string* out) {
  std::vector<std::string> argv = {"env"};
  if (!preload.empty()) {
    argv.push_back("LD_PRELOAD=" + preload);
    // The JVM handles its own faults and keeps memory until exit.
    argv.push_back("ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:allow_user_segv_handler=1");
  }
  argv.push_back(java);
  argv.insert(argv.end(), defines.begin(), defines.end());
  argv.insert(argv.end(), {"-cp", classPath, mainClass});
  argv.insert(argv.end(), args.begin(), args.end());
  qxtest::PeerProcess p;
  if (!p.Start(argv, logPath)) return -1;
  const int rc = p.Wait(120000);
  *out = ReadAll(logPath);
  return rc;
}

}  // namespace tmetest
