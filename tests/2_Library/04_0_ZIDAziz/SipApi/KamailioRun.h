// kamailio as a peer on 127.0.0.1: a configuration written to a scratch folder from the
// module lines and the request route the test gives, started in the foreground, its log kept
// there, stopped and removed with the object.
#ifndef QX_TESTS_SIPAPI_KAMAILIORUN_H
#define QX_TESTS_SIPAPI_KAMAILIORUN_H

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestPeers.h"

namespace siptest {

class Kamailio {
 public:
  // modules: "loadmodule"/"modparam" lines beyond sl, pv and auth; route: the body of
  // request_route.
  bool Start(int port, const std::string& modules, const std::string& route) {
    char tmpl[] = "/tmp/kam-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    std::ofstream(dir_ + "/k.cfg")
        << "#!KAMAILIO\ndebug=2\nlog_stderror=yes\nchildren=1\nauto_aliases=no\n"
           "listen=udp:127.0.0.1:" << port
        << "\nmpath=\"/usr/lib/x86_64-linux-gnu/kamailio/modules/\"\n"
           "loadmodule \"sl.so\"\nloadmodule \"pv.so\"\nloadmodule \"auth.so\"\n"
           "modparam(\"auth\", \"secret\", \"fixed-test-secret\")\n"
           "modparam(\"auth\", \"nonce_count\", 1)\n"
        << modules << "request_route {\n" << route << "}\n";
    return peer_.Start({"kamailio", "-f", dir_ + "/k.cfg", "-DD", "-E", "-Y", dir_, "-P",
                        dir_ + "/k.pid"},
                       dir_ + "/k.log");
  }
  std::string Log() const {
    std::ifstream in(dir_ + "/k.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  ~Kamailio() {
    peer_.Stop();
    if (!dir_.empty()) (void)system(("rm -rf '" + dir_ + "'").c_str());
  }

 private:
  std::string dir_;
  qxtest::PeerProcess peer_;
};

}  // namespace siptest

#endif
