// Running sipp on loopback against the stack: the scenario's file, sipp's exit status, its
// error log with ours on a failure.
#ifndef QX_TESTS_SIPAPI_SIPPRUN_H
#define QX_TESTS_SIPAPI_SIPPRUN_H

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SipTcpTestUtil.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace siptest {

// True when a socket is bound to the UDP port on IPv4. Read from the kernel's socket table
// rather than tried by binding the port ourselves: such a bind, made while sipp starts, takes
// the port from it and sipp ends at once.
inline bool UdpBound(int port) {
  FILE* f = std::fopen("/proc/net/udp", "r");
  if (!f) return false;
  char line[512];
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", static_cast<unsigned>(port));
  bool found = false;
  // "  sl  local_address rem_address ...": the local address is the second field.
  while (!found && std::fgets(line, sizeof line, f)) {
    char local[64] = "";
    if (std::sscanf(line, "%*s %63s", local) == 1) {
      const char* colon = std::strchr(local, ':');
      found = colon && std::strcmp(colon, want) == 0;
    }
  }
  std::fclose(f);
  return found;
}

// True once something holds the UDP port on 127.0.0.1, within timeoutMs.
inline bool WaitForUdpBound(int port, int timeoutMs) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (UdpBound(port)) return true;
    usleep(10000);
  }
  return false;
}

inline std::string Tail(const std::string& path) {
  std::string out;
  FILE* f = popen(("tail -n 40 " + path + " 2>&1").c_str(), "r");
  if (!f) return out;
  char line[512];
  while (fgets(line, sizeof line, f)) out += line;
  pclose(f);
  return out;
}

// Runs sipp with a scenario of tests/.../SipApi/<folder>/sipp on 127.0.0.1:sippPort, towards
// us at usPort when usPort is not 0 (sipp as the client), otherwise as a server: then waits
// until it holds its port and runs start. Pumps the stack and runs tick until sipp ends;
// sipp's exit status, its error log added to the failure when it is not 0. extra: more of
// sipp's arguments (a "-m" of its own replaces the one call).
inline int RunSipp(const std::string& folder, const std::string& scenario, int sippPort,
                   int usPort, const std::function<void()>& start,
                   const std::function<void()>& tick = nullptr,
                   const std::vector<std::string>& extra = {}) {
  std::string log = "/tmp/qx_" + scenario + "_" + std::to_string(getpid()) + ".log";
  std::vector<std::string> argv = {"sipp"};
  if (usPort) argv.push_back("127.0.0.1:" + std::to_string(usPort));
  std::vector<std::string> rest = {
      "-sf", qxtest::SourceDir() + "/tests/2_Library/04_0_ZIDAziz/SipApi/" + folder + "/sipp/" +
                 scenario + ".xml",
      "-i", "127.0.0.1", "-p", std::to_string(sippPort), "-timeout", "20s",
      "-timeout_error", "-nostdin", "-trace_err", "-error_file", log};
  argv.insert(argv.end(), rest.begin(), rest.end());
  if (std::find(extra.begin(), extra.end(), "-m") == extra.end()) {
    argv.insert(argv.end(), {"-m", "1"});
  }
  argv.insert(argv.end(), extra.begin(), extra.end());
  qxtest::PeerProcess sipp;
  if (!sipp.Start(argv, log + ".out")) return -2;
  int status = -1;
  if (!usPort) {
    // sipp holds its port, or ended (its log tells why), or neither within 10 s.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!UdpBound(sippPort) && (status = sipp.Wait(0)) == -1) {
      if (std::chrono::steady_clock::now() > until) return -3;
      usleep(10000);
    }
  }
  if (status == -1 && start) start();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (status == -1 && std::chrono::steady_clock::now() < deadline) {
    siptest::PumpOnce();
    if (tick) tick();
    status = sipp.Wait(0);
  }
  for (int i = 0; i < 20; ++i) siptest::PumpOnce();
  if (status != 0) {
    std::string ours;
    const auto& lines = qxplatform::LogCaptureLines();
    for (size_t i = lines.size() > 120 ? lines.size() - 120 : 0; i < lines.size(); ++i) {
      ours += lines[i].text + "\n";
    }
    ADD_FAILURE() << "sipp status " << status << "\n" << Tail(log) << Tail(log + ".out")
                  << "\nour log:\n" << ours;
  }
  unlink(log.c_str());
  unlink((log + ".out").c_str());
  return status;
}

}  // namespace siptest

#endif
