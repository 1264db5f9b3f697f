// Generic subscription objects of the IMS engine against a kernel socket as notifier
// (RFC 6665): the SUBSCRIBE they send, the NOTIFYs answered 200 and reported with their
// Subscription-State, and a refused first SUBSCRIBE ending the object.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "ImsEngine.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "SipKernelPeer.h"
#include "TestPeers.h"

namespace {

using outtest::HeaderOf;

class Sink : public ISubscriberEventListener {
 public:
  void OnStarted(ISubscriberObj*) override { seen.push_back("started"); }
  void OnStartFailed(ISubscriberObj*, int code) override {
    seen.push_back("failed " + std::to_string(code));
  }
  void OnStopped(ISubscriberObj*) override { seen.push_back("stopped"); }
  void OnReceiveNotify(ISubscriberObj*, const char* state, const char* content) override {
    seen.push_back(std::string("notify ") + state + " " + content);
  }
  std::vector<std::string> seen;
};

class SubscriberObjTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
    for (const char* s : {"SIP", "REGISTER"}) store->DeleteKey(s);
    _port = qxtest::FreeLoopbackPort(true);
    store->SetValue("SIP", "LocalPort", std::to_string(_port).c_str());
    std::string proxy = "sip:127.0.0.1:" + std::to_string(peer.port) + ";lr";
    ASSERT_EQ(Engine()->Start("example.com", proxy.c_str(), "sip:alice@example.com",
                              "alice@example.com", "pw", "127.0.0.1"),
              0);
  }
  void TearDown() override {
    Engine()->Stop();
    IVConfig* store = IBaseApi::GetBaseFactory()->GetConfig();
    for (const char* s : {"SIP", "REGISTER"}) store->DeleteKey(s);
  }
  static ImsEngine* Engine() {
    return static_cast<ImsEngine*>(IImsEngineFactory::GetImsEngineFactory()->GetImsEngine());
  }
  std::string Next(const std::string& prefix) {
    for (int i = 0; i < 60; ++i) {
      _got += peer.Collect(40);
      size_t at = _got.find(prefix);
      if (at != std::string::npos) {
        std::string one = _got.substr(at);
        _got.clear();
        return one;
      }
    }
    return "";
  }
  void Pump(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      Engine()->Walk();
      usleep(1000);
    }
  }
  ISubscriberObj* Subscribed(Sink& sink, std::string* subscribe) {
    ISubscriberObj* obj = IImsEngineFactory::GetImsEngineFactory()->CreateSubscriber(
        "sip:alice@example.com", "sip:bob@example.com", "presence", 600);
    if (!obj) return nullptr;
    obj->SetListener(&sink);
    obj->AddSubscribeHeader("Accept", "application/pidf+xml");
    if (obj->Start() != 0) return nullptr;
    *subscribe = Next("SUBSCRIBE ");
    return obj;
  }
  siptest::KernelPeer peer{true};
  int _port = 0;
  std::string _got;
};

TEST_F(SubscriberObjTest, NotifiesAreAnsweredAndReportedWithTheirState) {
  Sink sink;
  std::string s;
  ISubscriberObj* obj = Subscribed(sink, &s);
  ASSERT_NE(obj, nullptr);
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.substr(0, s.find("\r\n")), "SUBSCRIBE sip:bob@example.com SIP/2.0");
  EXPECT_EQ(HeaderOf(s, "Event"), "presence");
  EXPECT_EQ(HeaderOf(s, "Expires"), "600");
  EXPECT_EQ(HeaderOf(s, "Accept"), "application/pidf+xml");
  EXPECT_NE(HeaderOf(s, "From").find("<sip:alice@example.com>"), std::string::npos);
  EXPECT_EQ(obj->Start(), -1);  // not in its initial state any more
  std::string contact = "<sip:bob@127.0.0.1:" + std::to_string(peer.port) + ">";
  peer.SendTo(_port, outtest::ResponseTo(s, "200 OK", "Expires: 600\r\nContact: " + contact + "\r\n"));
  Pump([&] { return !sink.seen.empty(); });
  ASSERT_EQ(sink.seen, std::vector<std::string>{"started"});
  std::string to = HeaderOf(s, "To") + ";tag=peer1";
  std::string body = "<presence/>";
  std::string notify = "NOTIFY " + HeaderOf(s, "Contact").substr(1, HeaderOf(s, "Contact").find('>') - 1) +
                       " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) +
                       ";branch=z9hG4bK-sn1\r\nFrom: " + to + "\r\nTo: " + HeaderOf(s, "From") +
                       "\r\nCall-ID: " + HeaderOf(s, "Call-ID") +
                       "\r\nCSeq: 1 NOTIFY\r\nContact: " + contact +
                       "\r\nMax-Forwards: 70\r\nEvent: presence\r\nSubscription-State: terminated;reason=noresource\r\n"
                       "Content-Type: application/pidf+xml\r\nContent-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
  peer.SendTo(_port, notify);
  std::string answer = Next("SIP/2.0 ");
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "SIP/2.0 200 OK");
  Pump([&] { return sink.seen.size() >= 2; });
  ASSERT_EQ(sink.seen.size(), 2u);
  EXPECT_EQ(sink.seen[1], "notify terminated;reason=noresource <presence/>");
  int id = obj->GetSubscriptionID();
  EXPECT_EQ(Engine()->GetSubscriberObj(id), obj);  // a terminated state does not stop it
  obj->Stop();
  EXPECT_EQ(Engine()->GetSubscriberObj(id), nullptr);
}

TEST_F(SubscriberObjTest, ARefusedFirstSubscribeEndsTheObject) {
  Sink sink;
  std::string s;
  ISubscriberObj* obj = Subscribed(sink, &s);
  ASSERT_NE(obj, nullptr);
  ASSERT_FALSE(s.empty());
  int id = obj->GetSubscriptionID();
  peer.SendTo(_port, outtest::ResponseTo(s, "403 Forbidden"));
  Pump([&] { return !sink.seen.empty(); });
  EXPECT_EQ(sink.seen, std::vector<std::string>{"failed 403"});
  EXPECT_EQ(Engine()->GetSubscriberObj(id), nullptr);
}

}  // namespace
