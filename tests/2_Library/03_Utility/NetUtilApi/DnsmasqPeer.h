// dnsmasq started on loopback with records of the tests' own: an A/AAAA host, an SRV, a NAPTR,
// a CNAME and a TXT too long for a UDP answer of 512 bytes, no upstream servers; or with the
// records it is given (none: it refuses every question, having no upstream to ask).
#ifndef QX_TESTS_NETUTILAPI_DNSMASQPEER_H
#define QX_TESTS_NETUTILAPI_DNSMASQPEER_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "TestPeers.h"

namespace dnstest {

inline std::string DefaultRecords() {
  std::string chunk(250, 'x');
  return "host-record=sip.quorvix.test,192.0.2.10,2001:db8::10\n"
         "srv-host=_sip._udp.quorvix.test,sip.quorvix.test,5060,10,20\n"
         "naptr-record=quorvix.test,10,50,\"s\",\"SIP+D2U\",\"\",_sip._udp.quorvix.test\n"
         "cname=alias.quorvix.test,sip.quorvix.test\n"
         "txt-record=big.quorvix.test,\"" + chunk + "\",\"" + chunk + "\",\"" + chunk + "\"\n";
}

class DnsmasqPeer {
 public:
  bool Start(const std::string& records = DefaultRecords()) {
    if (!qxtest::HaveProgram("dnsmasq")) return false;
    port = qxtest::FreeLoopbackPort(true);
    _dir = "dns_dnsmasq_" + std::to_string(getpid()) + "_" + std::to_string(port);
    mkdir(_dir.c_str(), 0700);
    std::ofstream conf(_dir + "/dnsmasq.conf");
    conf << records;
    conf.close();
    return _server.Start({"dnsmasq", "-d", "--no-resolv", "--no-hosts", "-C", _dir + "/dnsmasq.conf",
                          "-p", std::to_string(port), "--listen-address=127.0.0.1",
                          "--bind-interfaces", "-x", _dir + "/pid"},
                         _dir + "/dnsmasq.log");
  }
  void Stop() { _server.Stop(); }
  ~DnsmasqPeer() {
    _server.Stop();
    for (const char* f : {"/dnsmasq.conf", "/dnsmasq.log", "/pid"}) unlink((_dir + f).c_str());
    if (!_dir.empty()) rmdir(_dir.c_str());
  }
  int port = 0;

 private:
  qxtest::PeerProcess _server;
  std::string _dir;
};

}  // namespace dnstest

#endif
