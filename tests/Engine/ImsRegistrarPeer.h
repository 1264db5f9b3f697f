// kamailio on loopback as the registrar of the service tests: digest user alice, password
// "secret" (RFC 2617), or every REGISTER answered with a fixed status; every other request
// answered 404, or, given a relay port, INVITEs (or, asked, every request) record-routed to
// 127.0.0.1 on that port and their dialogs' requests relayed; and the configuration table that
// points the IMS side at it from a free local port.
#ifndef QX_TESTS_ENGINE_IMSREGISTRARPEER_H
#define QX_TESTS_ENGINE_IMSREGISTRARPEER_H

#include <string>

#include "KamailioRun.h"
#include "TestPeers.h"

namespace enginetest {

class ImsRegistrarPeer {
 public:
  static const int kRows = 8;

  // relayAll: requests outside a dialog other than INVITE (MESSAGE, ...) go to the relay port
  // too. registerReply: a status such as "503" that every REGISTER gets instead of the digest.
  bool Start(int relayPort = 0, bool relayAll = false, const std::string& registerReply = "") {
    port_ = qxtest::FreeLoopbackPort(true);
    local_ = std::to_string(qxtest::FreeLoopbackPort(true));
    registrar_ = "sip:127.0.0.1:" + std::to_string(port_);
    proxy_ = registrar_ + ";lr";
    const char* rows[kRows][3] = {{"SIP", "LocalPort", local_.c_str()},
                                  {"SIP", "HomeDomain", "example.com"},
                                  {"SIP", "OutboundProxy", proxy_.c_str()},
                                  {"SIP", "PublicUri", "sip:alice@example.com"},
                                  {"SIP", "PrivateUri", "alice"},
                                  {"SIP", "Password", "secret"},
                                  {"SIP", "RegistrarUri", registrar_.c_str()},
                                  {"REGISTER", "Received", "1"}};
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < 3; ++c) table[r][c] = rows[r][c];
    }
    std::string reg = registerReply.empty()
                          ? "    if (!($au==\"alice\" && pv_www_authenticate(\"example.com\", \"secret\", \"0\"))) {\n"
                            "      www_challenge(\"example.com\", \"1\"); exit;\n"
                            "    }\n"
                            "    save(\"location\"); exit;\n"
                          : "    sl_send_reply(\"" + registerReply + "\", \"Refused\"); exit;\n";
    std::string relay;
    if (relayPort) {
      // The preloaded route to us is dropped; the dialog's later requests follow our
      // Record-Route back here and on to the request URI.
      std::string to = "    $du = \"sip:127.0.0.1:" + std::to_string(relayPort) + "\"; t_relay(); exit;\n";
      relay = "  if (has_totag()) { loose_route(); t_relay(); exit; }\n"
              "  if (method==\"INVITE\") {\n"
              "    remove_hf(\"Route\"); record_route();\n" +
              to + "  }\n";
      if (relayAll) relay += "  remove_hf(\"Route\");\n" + to;
    }
    // TCP too: an INVITE with audio, video and ICE lines is over 1300 bytes, and the IMS side
    // then sends it over TCP (RFC 3261 18.1.1).
    return kamailio_.Start(
        port_,
        "listen=tcp:127.0.0.1:" + std::to_string(port_) +
            "\nloadmodule \"tm.so\"\nloadmodule \"usrloc.so\"\nloadmodule \"registrar.so\"\n"
            "loadmodule \"rr.so\"\nloadmodule \"siputils.so\"\nloadmodule \"textops.so\"\n"
            "modparam(\"usrloc\", \"db_mode\", 0)\n",
        "  if (method==\"REGISTER\") {\n" + reg + "  }\n" + relay + "  sl_send_reply(\"404\", \"Not here\");\n");
  }
  int LocalPort() const { return std::stoi(local_); }
  int Port() const { return port_; }
  std::string Log() const { return kamailio_.Log(); }

  const char* table[kRows][3];

 private:
  siptest::Kamailio kamailio_;
  int port_ = 0;
  std::string local_, registrar_, proxy_;
};

}  // namespace enginetest

#endif
