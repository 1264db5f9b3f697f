// Running Java for the media engine's JNI tests: compiling sources with the JDK's javac and
// running a main class on a real JVM that loads the engine's libraries. A sanitizer build's
// libraries need the sanitizer runtime first in the JVM's process (preload).
#pragma once

#include <string>
#include <vector>

#include "TestPeers.h"
#include "TmeTestUtil.h"

namespace tmetest {

// javac with the arguments; its exit status, the compiler's output in *log.
inline int Javac(const std::string& javac, const std::vector<std::string>& args, const std::string& logPath,
                 std::string* log) {
  std::vector<std::string> argv = {javac};
  argv.insert(argv.end(), args.begin(), args.end());
  qxtest::PeerProcess p;
  if (!p.Start(argv, logPath)) return -1;
  const int rc = p.Wait(120000);
  *log = ReadFile(logPath);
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
  *out = ReadFile(logPath);
  return rc;
}

}  // namespace tmetest
