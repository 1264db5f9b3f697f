// The IMS engine's P-CSCF discovery against dnsmasq on loopback, to the wire: the NAPTR the
// discoverer takes (RFC 3263 4.1: a service the stack can use) names the transport, and the
// REGISTER that follows goes over it to the SRV target, a kernel socket on loopback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "DnsmasqPeer.h"
#include "ImsEngine.h"
#include "NetUtilApi/INetUtilFactory.h"
#include "SipKernelPeer.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace {

class Events : public IImsEngineStateListener {
 public:
  void OnStackEvent(TS_IMS_EVENT e) override { seen.push_back(static_cast<int>(e)); }
  bool Heard(int e) const {
    for (int s : seen) {
      if (s == e) return true;
    }
    return false;
  }
  std::vector<int> seen;
};

// The register engine sends only with a state listener to tell.
class States : public IRegisterStateListener {
 public:
  void OnRegisterStateChanged(const char*, RegRequestEvent, RegisterEngineState, RegisterEngineState,
                              const Vector<VString>&, ISipHeaders*, int, RegError) override {}
  void OnFetchBindings(const Vector<VString>&) override {}
  void OnFetchBindingsError(int) override {}
  bool OnSendRequest(const char*, RegType, ISipRequest*, ISipResponse*) override { return true; }
  bool OnReceiveResponse(RegType, ISipRequest*, ISipResponse*) override { return true; }
  bool OnSendRegInfoSubscribe(ISubscriber*) override { return false; }
};

ImsEngine* Engine() {
  return static_cast<ImsEngine*>(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine());
}

IVConfig* Store() { return IBaseApi::GetBaseFactory()->GetConfig(); }

// The last lines logged, to read a failure by.
std::string Tail() {
  std::string dump = qxplatform::LogCaptureDump();
  return dump.size() > 6000 ? dump.substr(dump.size() - 6000) : dump;
}

IDnsClient* Dns() { return INetUtilFactory::GetNetUtilFactory()->GetDnsClient(); }

TEST(ImsEngineDiscoveryDnsmasqTest, TheTakenServicesTransportCarriesTheRegister) {
  siptest::KernelPeer tcp(false);
  siptest::KernelPeer udp(true);
  const std::string tcpPort = std::to_string(tcp.port);
  const std::string udpPort = std::to_string(udp.port);
  const struct {
    const char* what;
    std::string records;
    siptest::KernelPeer* registrar;
    const char* via;
  } cases[] = {
      {"SIP+D2T: over TCP although the REGISTER is small",
       "naptr-record=svc.quorvix.test,10,10,\"s\",\"SIP+D2T\",\"\",_sip._tcp.svc.quorvix.test\n"
       "srv-host=_sip._tcp.svc.quorvix.test,p.svc.quorvix.test," + tcpPort + ",10,10\n"
       "host-record=p.svc.quorvix.test,127.0.0.1\n",
       &tcp, "SIP/2.0/TCP"},
      {"TLS off: SIPS+D2T of the lower order passed over for SIP+D2U",
       "naptr-record=svc.quorvix.test,10,10,\"s\",\"SIPS+D2T\",\"\",_sips._tcp.svc.quorvix.test\n"
       "naptr-record=svc.quorvix.test,20,10,\"s\",\"SIP+D2U\",\"\",_sip._udp.svc.quorvix.test\n"
       "srv-host=_sips._tcp.svc.quorvix.test,p.svc.quorvix.test," + tcpPort + ",10,10\n"
       "srv-host=_sip._udp.svc.quorvix.test,p.svc.quorvix.test," + udpPort + ",10,10\n"
       "host-record=p.svc.quorvix.test,127.0.0.1\n",
       &udp, "SIP/2.0/UDP"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dnstest::DnsmasqPeer dnsmasq;
    ASSERT_TRUE(dnsmasq.Start(c.records)) << "dnsmasq is a test peer";
    for (const char* s : {"SIP", "REGISTER"}) Store()->DeleteKey(s);
    Store()->SetValue("SIP", "LocalPort", std::to_string(qxtest::FreeLoopbackPort(true)).c_str());
    Store()->SetValue("SIP", "UseProxyDiscovery", "1");
    Store()->SetValue("SIP", "DnsTimeout", "1000");
    Dns()->RemoveDnsServers();
    Dns()->RemoveDnsCaches();
    Dns()->AddDnsServer("127.0.0.1", static_cast<unsigned short>(dnsmasq.port));
    Events events;
    Engine()->SetImsEngineStateListener(&events);
    // dnsmasq may still be starting: a discovery that timed out is run again.
    for (int attempt = 0; attempt < 5 && !events.Heard(IMS_EVENT_PROXY_DISCOVERED); ++attempt) {
      if (Engine()->IsStarted()) Engine()->Stop();
      events.seen.clear();
      ASSERT_EQ(Engine()->Start("svc.quorvix.test", "", "sip:alice@svc.quorvix.test",
                                "alice@svc.quorvix.test", "pw", "127.0.0.1"),
                -29);
      for (int i = 0; i < 1500 && events.seen.size() < 2; ++i) {
        Engine()->Walk();
        usleep(2000);
      }
    }
    ASSERT_TRUE(events.Heard(IMS_EVENT_PROXY_DISCOVERED));
    States states;
    ASSERT_TRUE(Engine()->GetRegisterEngine()->SetRegisterStateListener(&states));
    ASSERT_EQ(Engine()->GetRegisterEngine()->Register(false), 0) << Tail();
    std::string got = c.registrar->Collect(3000);
    ASSERT_EQ(got.rfind("REGISTER ", 0), 0u) << "no REGISTER at the SRV target: " << got.substr(0, 200) << Tail();
    EXPECT_NE(got.find("\r\nVia: " + std::string(c.via) + " "), std::string::npos) << got.substr(0, 400);
    Engine()->Stop();
    Engine()->SetImsEngineStateListener(nullptr);
    Dns()->RemoveDnsServers();
    Dns()->RemoveDnsCaches();
  }
  for (const char* s : {"SIP", "REGISTER"}) Store()->DeleteKey(s);
}

}  // namespace
