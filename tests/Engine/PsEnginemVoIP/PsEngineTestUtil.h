// The presence engine's tests: its listener recording every event, and the stack on loopback
// whose public URI is the kernel peer, so that the list subscription (addressed to the user's
// own URI) reaches it.
#ifndef QX_TESTS_PSENGINEMVOIP_PSENGINETESTUTIL_H
#define QX_TESTS_PSENGINEMVOIP_PSENGINETESTUTIL_H

#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "PsEnginemVoIP/TsPsEngineApi.h"
#include "QH_TestClock.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "SipApi/QSipStackConfig.h"

namespace pstest {

struct Delivery {
  std::vector<std::pair<std::string, std::string> > buddies;
  int index, count, code, userData;
};

struct SubscribeEvent {
  int code;
  std::string kind, uri;
  int userData;
};

class EngineListener : public TsPsEngineListener {
 public:
  void OnNotify(Vector<Buddy> buddies, int index, int count, int code, int userData) override {
    Delivery d{{}, index, count, code, userData};
    for (uint32_t i = 0; i < buddies.Size(); ++i) {
      d.buddies.emplace_back(enginetest::Text(buddies[i].uri), enginetest::Text(buddies[i].status));
    }
    deliveries.push_back(d);
  }
  void OnSubscribeEvent(int code, const char* kind, const char* uri, int userData) override {
    events.push_back({code, kind ? kind : "(null)", uri ? uri : "(null)", userData});
  }
  void OnPublished(int code, int userData) override { published.emplace_back(code, userData); }
  std::vector<Delivery> deliveries;
  std::vector<SubscribeEvent> events;
  std::vector<std::pair<int, int> > published;
};

class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(7000000);
    ASSERT_TRUE(sip.Start());
    publicUri = sip.PeerUri("alice");
    ISipFactory::GetSipFactory()->GetSipStackManager()->GetConfig()->publicUri = publicUri.c_str();
    config.Set("PS_SUBSCRIBE", "Expires", "600");
    config.Set("PS_SUBSCRIBE", "Event", "presence");
    engine = TsPsEngineFactory::GetPsEngineApi();
    ASSERT_EQ(engine->Start(&listener), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    engine->Stop();
    config.Clear();
    sip.Stop();
    QH_TestClockRemove();
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 50) {
      QH_TestClockAdvance(50);
      siptest::PumpOnce();
    }
  }
  static Vector<VString> Uris(std::initializer_list<const char*> list) {
    Vector<VString> v;
    for (const char* u : list) v.PushBack(VString(u));
    return v;
  }
  // The SUBSCRIBE of a buddy list accepted by the peer.
  std::string Subscribed(std::initializer_list<const char*> list, int userData,
                         const std::string& extra = "") {
    EXPECT_EQ(engine->Subscribe(Uris(list), userData), 0);
    std::string sent = sip.peer.Next("SUBSCRIBE ");
    sip.Answer(sent, "200 OK", "Expires: 600\r\n" + extra);
    sip.peer.Collect(60);
    return sent;
  }

  enginetest::StackFixture sip;
  enginetest::ConfigValues config;
  EngineListener listener;
  TsPsEngineApi* engine = nullptr;
  std::string publicUri;
};

// n status records "sip:bK@x.com\c\2\" (online), one a line; a lone line feed for none (an
// empty body reads as no body at all).
inline std::string Records(int n) {
  if (n == 0) return "\n";
  std::string body;
  for (int i = 0; i < n; ++i) body += "sip:b" + std::to_string(i) + "@x.com\\c\\2\\\n";
  return body;
}

}  // namespace pstest

#endif
