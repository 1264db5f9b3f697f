// coturn's turnserver started by a test on 127.0.0.1 and a free port, with a long-term user of
// its own, no configuration file and its files in a temporary folder; stopped with the object.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestPeers.h"

namespace coturn {

class Server {
 public:
  // Extra arguments such as "--max-allocate-lifetime" "30".
  bool Start(const std::vector<std::string>& extra = {}) {
    char dir[] = "/tmp/zt-coturn-XXXXXX";
    if (!mkdtemp(dir)) return false;
    dir_ = dir;
    port_ = qxtest::FreeLoopbackPort(true);
    std::vector<std::string> argv = {"turnserver", "-n", "-L", "127.0.0.1", "-p", std::to_string(port_),
                                     "--relay-ip", "127.0.0.1", "--no-tls", "--no-dtls", "--no-cli", "-a",
                                     "-u", user + ":" + password, "-r", realm, "--allow-loopback-peers",
                                     "--log-file", "stdout", "--simple-log", "--pidfile", dir_ + "/turn.pid",
                                     "--userdb", dir_ + "/turndb", "--no-software-attribute", "--fingerprint"};
    // Relayed addresses from a claimed block below the kernel's ephemeral range: coturn's own
    // range lies inside it, and the permission for 127.0.0.1 lets coturn relay any program's
    // datagram sent to such a port from loopback.
    const int relay = qxtest::FreeLoopbackBlock(32);
    if (relay > 0) {
      relayFirst_ = relay;
      relayLast_ = relay + 31;
      argv.insert(argv.end(), {"--min-port", std::to_string(relayFirst_), "--max-port", std::to_string(relayLast_)});
    }
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!process_.Start(argv, dir_ + "/turnserver.log")) return false;
    // It listens on TCP on the same port once its UDP listener is up.
    return qxtest::WaitForTcpListen(port_, 5000);
  }
  ~Server() {
    process_.Stop();
    if (!dir_.empty()) system(("rm -rf " + dir_).c_str());
  }
  int Port() const { return port_; }
  // The ports coturn relays from.
  int RelayFirst() const { return relayFirst_; }
  int RelayLast() const { return relayLast_; }
  std::string Log() const { return dir_ + "/turnserver.log"; }

  std::string user = "quorvix-user";
  std::string password = "Qx-secret-1";
  std::string realm = "quorvix.test";

 private:
  qxtest::PeerProcess process_;
  std::string dir_;
  int port_ = 0;
  int relayFirst_ = 49152;  // coturn's own range without the claimed block
  int relayLast_ = 65535;
};

}  // namespace coturn
