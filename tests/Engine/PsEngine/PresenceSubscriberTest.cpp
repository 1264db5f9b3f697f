// Presence subscriptions (RFC 3856 over RFC 6665) with a kernel socket as the notifier: what
// each SUBSCRIBE carries from the section of its type, PS_NOTICE's fixed event and expiry,
// refresh of an existing subscription, one-time fetches, the watch for the NOTIFY after an
// accepted SUBSCRIBE (fake clock), errors, and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "PresenceSubscriber.h"
#include "PsEngine/IPsFactory.h"
#include "PsEnginemVoIP/PsParser.h"
#include "QH_TestClock.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISubscriberFactory.h"
#include "SippRun.h"

namespace {

using enginetest::Body;
using enginetest::Contains;
using enginetest::HeaderOf;
using enginetest::Text;

struct Event {
  int status;  // -1: a NOTIFY
  unsigned long code;
  bool known;
  std::string body;
};

class Listener : public IPresenceSubscriberListener {
 public:
  void OnSubscribed(IPsSubscriber* s, int status, unsigned long code) override {
    events.push_back({status, code, s != nullptr, ""});
    if (s) last = s;
  }
  bool OnNotify(IPsSubscriber* s, ISipHeaders*, ISipContents* body) override {
    events.push_back({-1, 0, s != nullptr, body ? Text(body->GetContent()) : ""});
    s->GetSubscriber()->SendResponseToNotify(200, nullptr, nullptr, nullptr);
    return keep;
  }
  std::vector<Event> events;
  bool keep = true;
  IPsSubscriber* last = nullptr;
};

class NoPublish : public IPublishManagerListener {
 public:
  void OnPublished(const char*, int, IXmlDocument*, IXmlDocument*, int, ISipHeaders*,
                   void*) override {}
};

class PresenceSubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(9000000);
    ASSERT_TRUE(_sip.Start());
    IBaseApi::GetBaseFactory()->GetConfig()->SetPublicUri("sip:alice@example.com");
    IPsFactory::GetPsFactory()->Start(&_publish, &_listener);
    _subscriber = IPsFactory::GetPsFactory()->GetPresenceSubscriber();
    _subscriber->SetSupported("");
    _subscriber->SetAccept("");
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    IPsFactory::GetPsFactory()->Stop();
    _config.Clear();
    _sip.Stop();
    QH_TestClockRemove();
  }
  uint32_t Count() { return PresenceSubscriber::Get()->GetSubscriptionCount(); }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  }
  // Subscribed and accepted; the SUBSCRIBE as the peer saw it.
  std::string Accepted(const char* type, void* userData = nullptr, const char* expires = "600") {
    EXPECT_EQ(_subscriber->Subscribe(type, _sip.PeerUri().c_str(), nullptr, nullptr, userData,
                                     nullptr),
              0);
    std::string sent = _sip.peer.Next("SUBSCRIBE ");
    _sip.Answer(sent, "200 OK", std::string("Expires: ") + expires + "\r\n");
    _sip.peer.Collect(60);
    return sent;
  }

  enginetest::StackFixture _sip;
  enginetest::ConfigValues _config;
  Listener _listener;
  NoPublish _publish;
  IPresenceSubscriber* _subscriber = nullptr;
};

TEST_F(PresenceSubscriberTest, SubscribeCarriesTheHeadersOfItsSectionAndTheBuddyList) {
  const char* s = "PS_SUBSCRIBE";
  _config.Set(s, "Expires", "600");
  _config.Set(s, "Event", "presence");
  _config.Set(s, "Supported", "eventlist");
  _config.Set(s, "Accept", "application/xpidf+xml");
  _config.Set(s, "User-Agent", "Quorvix/1.0 |DisplayName|");
  _config.Set(s, "P-Preferred-Identity", "<|PublicUri|>");
  _config.Set(s, "P-Asserted-Identity", "<sip:pai@example.com>");
  _config.Set(s, "Accept-Contact", "*;+g.poc.talkburst");
  _config.Set(s, "Accept-Encoding", "gzip");
  std::string uri = _sip.PeerUri();
  ASSERT_EQ(_subscriber->Subscribe(s, uri.c_str(), "<sip:list@example.com>",
                                   "sip:a@x.com\r\nsip:b@x.com\r\n", nullptr, nullptr),
            0);
  std::string sent = _sip.peer.Next("SUBSCRIBE ");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("SUBSCRIBE " + uri + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "To"), "<sip:list@example.com>");
  EXPECT_EQ(HeaderOf(sent, "Event"), "presence");
  EXPECT_EQ(HeaderOf(sent, "Expires"), "600");
  EXPECT_EQ(HeaderOf(sent, "Supported"), "eventlist");
  EXPECT_EQ(HeaderOf(sent, "Accept"), "application/xpidf+xml");
  EXPECT_EQ(HeaderOf(sent, "User-Agent"), "Quorvix/1.0 alice");
  EXPECT_EQ(HeaderOf(sent, "P-Preferred-Identity"), "<sip:alice@example.com>");
  EXPECT_EQ(HeaderOf(sent, "P-Asserted-Identity"), "<sip:pai@example.com>");
  EXPECT_EQ(HeaderOf(sent, "Accept-Contact"), "*;+g.poc.talkburst");
  EXPECT_EQ(HeaderOf(sent, "Accept-Encoding"), "gzip");
  EXPECT_EQ(HeaderOf(sent, "Content-Type"), "text/plain");
  EXPECT_EQ(Body(sent), "sip:a@x.com\r\nsip:b@x.com\r\n");

  _sip.Answer(sent, "200 OK", "Expires: 600\r\n");
  _sip.peer.Collect(60);
  ASSERT_EQ(_listener.events.size(), 1u);
  EXPECT_EQ(_listener.events[0].status, 0);
  EXPECT_EQ(_listener.events[0].code, 200u);
  ASSERT_NE(_listener.last, nullptr);
  EXPECT_EQ(Text(_listener.last->GetSubscriberType()), s);
  EXPECT_EQ(Text(_listener.last->GetRequestUri()), uri);
  EXPECT_EQ(_listener.last->GetSubscriber()->GetRefreshRate(), 80);

  std::string answer =
      _sip.Notify(sent, 1, "presence", "active;expires=600", "application/xpidf+xml", "<?xml?>");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  ASSERT_EQ(_listener.events.size(), 2u);
  EXPECT_EQ(_listener.events[1].status, -1);
  EXPECT_EQ(_listener.events[1].body, "<?xml?>");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(PresenceSubscriberTest, NoticeSubscriptionHasItsOwnEventAndExpiryAndOnlySomeHeaders) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  _config.Set("PS_SUBSCRIBE", "Supported", "eventlist");
  _config.Set("PS_NOTICE", "Expires", "30");
  _config.Set("PS_NOTICE", "Event", "presence");
  _config.Set("PS_NOTICE", "Accept", "application/xpidf+xml");
  _config.Set("PS_NOTICE", "User-Agent", "Quorvix/1.0");
  _config.Set("PS_NOTICE", "P-Preferred-Identity", "<sip:alice@example.com>");
  _config.Set("PS_NOTICE", "P-Asserted-Identity", "<sip:alice@example.com>");
  _config.Set("PS_NOTICE", "Accept-Contact", "*;+g.x");
  _config.Set("PS_NOTICE", "Accept-Encoding", "gzip");
  // Supported is loaded by the first subscription whose section names it.
  Accepted("PS_SUBSCRIBE");
  ASSERT_EQ(_subscriber->Subscribe("PS_NOTICE", _sip.PeerUri("alice").c_str(), nullptr, nullptr,
                                   nullptr, nullptr),
            0);
  std::string sent = _sip.peer.Next("SUBSCRIBE ");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(HeaderOf(sent, "Event"), "notice");
  EXPECT_EQ(HeaderOf(sent, "Expires"), "86400");
  EXPECT_EQ(HeaderOf(sent, "Supported"), "eventlist");
  EXPECT_EQ(HeaderOf(sent, "User-Agent"), "Quorvix/1.0");
  for (const char* absent : {"Accept", "P-Preferred-Identity", "P-Asserted-Identity",
                             "Accept-Contact", "Accept-Encoding"}) {
    EXPECT_EQ(HeaderOf(sent, absent), "") << absent;
  }
}

TEST_F(PresenceSubscriberTest, SecondSubscribeWithTheSameKeyRefreshesWhileExpiresIsPositive) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  int cookie = 5;
  std::string first = Accepted("PS_SUBSCRIBE", &cookie);
  ASSERT_EQ(_subscriber->Subscribe("PS_SUBSCRIBE", _sip.PeerUri().c_str(), nullptr, nullptr,
                                   &cookie, nullptr),
            0);
  std::string refresh = _sip.peer.Next("SUBSCRIBE ");
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(HeaderOf(refresh, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_NE(HeaderOf(refresh, "To").find("tag=peer1"), std::string::npos);
  EXPECT_EQ(Count(), 1u);
  // Another user data is another subscription.
  ASSERT_EQ(_subscriber->Subscribe("PS_SUBSCRIBE", _sip.PeerUri().c_str(), nullptr, nullptr,
                                   nullptr, nullptr),
            0);
  std::string other = _sip.peer.Next("SUBSCRIBE ");
  EXPECT_NE(HeaderOf(other, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(Count(), 2u);
}

TEST_F(PresenceSubscriberTest, WithExpiresZeroEachSubscribeIsAFetchEndedByItsNotify) {
  _config.Set("PS_SUBSCRIBE", "Expires", "0");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  std::string first = Accepted("PS_SUBSCRIBE", nullptr, "0");
  EXPECT_EQ(HeaderOf(first, "Expires"), "0");
  std::string second = Accepted("PS_SUBSCRIBE", nullptr, "0");
  EXPECT_NE(HeaderOf(second, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(Count(), 2u);
  _sip.Notify(first, 1, "presence", "terminated;reason=timeout", "application/xpidf+xml", "x");
  EXPECT_EQ(Count(), 1u);
}

TEST_F(PresenceSubscriberTest, RefreshRateOutsideOneToNinetyNineMeansEighty) {
  struct Case {
    const char* rate;  // nullptr: absent
    int used;
  } const cases[] = {{nullptr, 80}, {"0", 80}, {"100", 80}, {"1", 1}, {"99", 99}};
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  int n = 0;
  for (const Case& c : cases) {
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("PS_SUBSCRIBE", "Refresh-rate");
    if (c.rate) _config.Set("PS_SUBSCRIBE", "Refresh-rate", c.rate);
    _listener.last = nullptr;
    Accepted("PS_SUBSCRIBE", reinterpret_cast<void*>(static_cast<intptr_t>(++n)));
    ASSERT_NE(_listener.last, nullptr);
    EXPECT_EQ(_listener.last->GetSubscriber()->GetRefreshRate(), c.used) << (c.rate ? c.rate : "-");
  }
}

TEST_F(PresenceSubscriberTest, AcceptedSubscribeWithoutNotifyInTimeIsGivenUp) {
  struct Case {
    const char* timeout;  // nullptr: absent
    int ms;
  } const cases[] = {{nullptr, 10000}, {"0", 10000}, {"3", 3000}};
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  for (const Case& c : cases) {
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("PS_SUBSCRIBE", "NotifyTimeoutSec");
    if (c.timeout) _config.Set("PS_SUBSCRIBE", "NotifyTimeoutSec", c.timeout);
    _listener.events.clear();
    Accepted("PS_SUBSCRIBE");
    ASSERT_EQ(Count(), 1u);
    Run(c.ms - 300);
    EXPECT_EQ(_listener.events.size(), 1u) << "nothing before the watch ends";
    Run(600);
    ASSERT_EQ(_listener.events.size(), 2u);
    EXPECT_EQ(_listener.events[1].status, 2);
    EXPECT_EQ(_listener.events[1].code, 404u);
    EXPECT_EQ(Count(), 0u);
  }
}

TEST_F(PresenceSubscriberTest, NotifyInTimeStopsTheWatch) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  std::string sent = Accepted("PS_SUBSCRIBE");
  _sip.Notify(sent, 1, "presence", "active;expires=600", "application/xpidf+xml", "x");
  Run(15000);
  for (const Event& e : _listener.events) EXPECT_NE(e.status, 2);
  EXPECT_EQ(Count(), 1u);
}

TEST_F(PresenceSubscriberTest, ErrorResponseEndsTheSubscriptionWithItsCode) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  ASSERT_EQ(_subscriber->Subscribe("PS_SUBSCRIBE", _sip.PeerUri().c_str(), nullptr, nullptr,
                                   nullptr, nullptr),
            0);
  std::string sent = _sip.peer.Next("SUBSCRIBE ");
  _sip.Answer(sent, "403 Forbidden");
  _sip.peer.Collect(60);
  ASSERT_EQ(_listener.events.size(), 1u);
  EXPECT_EQ(_listener.events[0].status, 1);
  EXPECT_EQ(_listener.events[0].code, 403u);
  EXPECT_TRUE(_listener.events[0].known);
  EXPECT_EQ(Count(), 0u);
}

TEST_F(PresenceSubscriberTest, ListenerThatSaysStopEndsTheSubscriptionHere) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  std::string sent = Accepted("PS_SUBSCRIBE");
  _listener.keep = false;
  _sip.Notify(sent, 1, "presence", "active;expires=600", "application/xpidf+xml", "x");
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(_sip.peer.Collect(100).find("SUBSCRIBE "), std::string::npos) << "nothing sent";
}

TEST_F(PresenceSubscriberTest, UnsubscribeSendsTheRemovalAndForgetsTheSubscription) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  int cookie = 9;
  std::string sent = Accepted("PS_SUBSCRIBE", &cookie);
  EXPECT_FALSE(_subscriber->Unsubscribe("PS_SUBSCRIBE", _sip.PeerUri().c_str(), nullptr));
  EXPECT_TRUE(Contains("<Bad Param> (psSubscriber)"));
  EXPECT_TRUE(_subscriber->Unsubscribe("PS_SUBSCRIBE", _sip.PeerUri().c_str(), &cookie));
  std::string removal = _sip.peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  EXPECT_EQ(HeaderOf(removal, "Call-ID"), HeaderOf(sent, "Call-ID"));
  EXPECT_EQ(Count(), 0u);
}

TEST_F(PresenceSubscriberTest, SectionWithoutExpiresAsksForThePackageDefaultHour) {
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  ASSERT_EQ(_subscriber->Subscribe("PS_SUBSCRIBE", _sip.PeerUri().c_str(), nullptr, nullptr,
                                   nullptr, nullptr),
            0);
  EXPECT_EQ(HeaderOf(_sip.peer.Next("SUBSCRIBE "), "Expires"), "3600");  // RFC 3856 6.4
}

TEST_F(PresenceSubscriberTest, AcceptanceForAnUnknownUsageIsReportedWithoutSubscription) {
  VRefPtr<ISubscriber> foreign;
  ASSERT_TRUE(ISubscriberFactory::GetSubscriberFactory()->CreateSubscriber(&foreign));
  PresenceSubscriber::Get()->OnSubscribed(foreign.Get(), 200, nullptr, nullptr);
  ASSERT_EQ(_listener.events.size(), 1u);
  EXPECT_EQ(_listener.events[0].status, 1);
  EXPECT_EQ(_listener.events[0].code, 200u);
  EXPECT_FALSE(_listener.events[0].known);
  // Errors, expiries and NOTIFYs of unknown usages reach nobody.
  PresenceSubscriber::Get()->OnSubscribeError(foreign.Get(), 403, nullptr, nullptr);
  PresenceSubscriber::Get()->OnSubscribeExpired(foreign.Get());
  PresenceSubscriber::Get()->OnNotify(foreign.Get(), nullptr, nullptr);
  EXPECT_EQ(_listener.events.size(), 1u);
}

TEST_F(PresenceSubscriberTest, MissingTypeOrUriIsRefused) {
  EXPECT_EQ(_subscriber->Subscribe(nullptr, "sip:a@b", nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(Contains("<Bad Param> (subscribeType), ret:-1(0xffffffff)"));
  EXPECT_EQ(_subscriber->Subscribe("PS_SUBSCRIBE", nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_TRUE(Contains("<Bad Param> (requestUri), ret:-1(0xffffffff)"));
  EXPECT_FALSE(_subscriber->Unsubscribe(nullptr, "sip:a@b", nullptr));
  EXPECT_EQ(Count(), 0u);
}

TEST_F(PresenceSubscriberTest, StopDropsEverySubscriptionWithoutSendingAnything) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  Accepted("PS_SUBSCRIBE");
  IPsFactory::GetPsFactory()->Stop();
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(_sip.peer.Collect(100), "");
  IPsFactory::GetPsFactory()->Start(&_publish, &_listener);
}

// sipp as the presence server: our SUBSCRIBE asks for XPIDF, its NOTIFY's document is read by
// the XPIDF reader, and the removal goes out in the same dialog.
class PresenceSubscriberSippTest : public PresenceSubscriberTest {};

TEST_F(PresenceSubscriberSippTest, SippNotifiesAnXpidfDocumentAndTakesTheRemoval) {
  _config.Set("PS_SUBSCRIBE", "Expires", "600");
  _config.Set("PS_SUBSCRIBE", "Event", "presence");
  _config.Set("PS_SUBSCRIBE", "Accept", "application/xpidf+xml");
  QH_TestClockRemove();  // sipp retransmits on real time
  int sippPort = qxtest::FreeLoopbackPort(true);
  std::string uri = "sip:sipp@127.0.0.1:" + std::to_string(sippPort);
  bool removed = false;
  int status = siptest::RunSipp(
      "../../../Engine/PsEngine", "presence_notifier", sippPort, 0,
      [&] {
        EXPECT_EQ(_subscriber->Subscribe("PS_SUBSCRIBE", uri.c_str(), nullptr, nullptr, nullptr,
                                         nullptr),
                  0);
      },
      [&] {
        if (!removed && _listener.events.size() >= 2) {
          removed = true;
          EXPECT_TRUE(_subscriber->Unsubscribe("PS_SUBSCRIBE", uri.c_str(), nullptr));
        }
      });
  EXPECT_EQ(status, 0);
  ASSERT_GE(_listener.events.size(), 2u);
  EXPECT_EQ(_listener.events[0].status, 0);
  EXPECT_EQ(_listener.events[1].status, -1);
  Vector<Buddy> buddies;
  PsParser::GetPsParser()->ParseXpidf(_listener.events[1].body.c_str(), buddies);
  ASSERT_EQ(buddies.Size(), 1u);
  EXPECT_EQ(Text(buddies[0].uri), "sip:bob@example.com");
  EXPECT_EQ(Text(buddies[0].status), "onmeeting");
  EXPECT_EQ(Count(), 0u);
  QH_TestClockInstall(9000000);
}

}  // namespace
