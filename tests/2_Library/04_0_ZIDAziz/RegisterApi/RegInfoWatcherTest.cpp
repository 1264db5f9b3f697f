// The reg-event watcher (RFC 3680) with a kernel socket as notifier: the SUBSCRIBE it sends,
// its answers to NOTIFYs (200, or 415 for another body type, RFC 3261 21.4.13), the reginfo
// documents of RFC 3680 5 read element by element, and the subscription's end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BaseApi/IVResourceManager.h"
#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::Logged;
using regtest::Manager;
using regtest::S;

struct Seen {
  std::string what;
  int code;
  int version;
  std::string state;
  std::vector<std::string> registrations;  // "aor|id|state|contacts"
  std::vector<std::string> contacts;       // "id|state|event|expires|retry|duration|uri|name|params"
};

class WatchListener : public IRegInfoWatcherListener {
 public:
  void OnRegInfoStarted() override { seen.push_back({"started", 0, 0, "", {}, {}}); }
  void OnRegInfoStopped() override { seen.push_back({"stopped", 0, 0, "", {}, {}}); }
  void OnRegInfoNotify(const RegInfo* info, ISipHeaders*, ISipContents*) override {
    Seen s{"notify", 0, info->version, S(info->state), {}, {}};
    for (uint32_t i = 0; i < info->registrations.Size(); ++i) {
      RegInfoRegistration* r = info->registrations[i].Get();
      s.registrations.push_back(S(r->aor) + "|" + S(r->id) + "|" + S(r->state) + "|" +
                                std::to_string(r->contacts.Size()));
      for (uint32_t j = 0; j < r->contacts.Size(); ++j) {
        RegInfoContact* c = r->contacts[j].Get();
        std::string params;
        for (uint32_t k = 0; k < c->unknownParams.Size(); ++k) params += S(c->unknownParams[k]) + ",";
        s.contacts.push_back(S(c->id) + "|" + S(c->state) + "|" + S(c->event) + "|" +
                             std::to_string(c->expires) + "|" + std::to_string(c->retryAfter) +
                             "|" + std::to_string(c->durationRegistered) + "|" + S(c->uri) +
                             "|" + S(c->displayName) + "|" + params);
      }
    }
    seen.push_back(s);
  }
  void OnRegInfoExpired() override { seen.push_back({"expired", 0, 0, "", {}, {}}); }
  void OnRegInfoError(int code, ISipHeaders*, ISipContents*) override {
    seen.push_back({"error", code, 0, "", {}, {}});
  }
  void OnRegInfoErrorNotify(int code) override { seen.push_back({"errornotify", code, 0, "", {}, {}}); }
  int Count(const std::string& what) const {
    int n = 0;
    for (const auto& s : seen) n += s.what == what;
    return n;
  }
  std::vector<Seen> seen;
};

const char kFull[] =
    "<?xml version=\"1.0\"?>\n"
    "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"3\" state=\"full\">\n"
    " <registration id=\"a7\" state=\"active\">\n"
    "  <contact id=\"76\" state=\"active\" event=\"registered\"><uri>sip:x@192.0.2.1</uri>"
    "</contact>\n"
    " </registration>\n"
    " <registration aor=\"sip:alice@example.com\" id=\"a8\" state=\"active\">\n"
    "  <contact id=\"77\" state=\"active\" event=\"created\" expires=\"3600\" retry-after=\"30\""
    " duration-registered=\" +12\" q=\"0.5\" callid=\"c1\" cseq=\"9\">\n"
    "   <uri>sip:alice@pc33.example.com</uri><display-name>Alice</display-name>"
    "<unknown-param name=\"a\">1</unknown-param><unknown-param name=\"b\">2</unknown-param>\n"
    "  </contact>\n"
    "  <contact id=\"78\" state=\"terminated\" event=\"expired\"/>\n"
    "  <contact state=\"active\"><uri>sip:no-id@192.0.2.2</uri></contact>\n"
    " </registration>\n"
    "</reginfo>\n";

class RegInfoWatcherTest : public regtest::RegisterFixture {
 protected:
  explicit RegInfoWatcherTest(bool useClock = false) : RegisterFixture(useClock) {}
  void SetUp() override {
    RegisterFixture::SetUp();
    Config()->publicUri = ("sip:alice@127.0.0.1:" + std::to_string(peer.port)).c_str();
    config.useRegInfo = true;
    ASSERT_TRUE(Manager()->ChangeRegConfig(&config));
    ASSERT_TRUE(Manager()->AddRegInfoListener(&watch));
  }
  void TearDown() override {
    Manager()->RemoveRegInfoListener(&watch);
    RegisterFixture::TearDown();
  }
  // Started and accepted: the SUBSCRIBE as the notifier saw it.
  std::string Subscribed() {
    EXPECT_TRUE(Manager()->StartRegInfo());
    std::string s = Next("SUBSCRIBE ");
    EXPECT_FALSE(s.empty());
    Answer(s, "200 OK", "Expires: 3650\r\nContact: <sip:notifier@127.0.0.1:" +
                            std::to_string(peer.port) + ">\r\n");
    for (int i = 0; i < 3000 && watch.Count("started") == 0; ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
    return s;
  }
  // A NOTIFY in the subscription's dialog; the answer the watcher gave ("" for none).
  std::string Notify(const std::string& subscribe, int cseq, const std::string& event,
                     const std::string& type, const std::string& body,
                     const std::string& state = "active;expires=3600") {
    std::string contact = HeaderOf(subscribe, "Contact");
    std::string target = contact.substr(1, contact.find('>') - 1);
    std::string to = HeaderOf(subscribe, "To");
    if (to.find("tag=") == std::string::npos) to += ";tag=reg1";
    std::string text = "NOTIFY " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
                       std::to_string(peer.port) + ";branch=z9hG4bK-n" + std::to_string(cseq) +
                       "\r\nFrom: " + to + "\r\nTo: " + HeaderOf(subscribe, "From") +
                       "\r\nCall-ID: " + HeaderOf(subscribe, "Call-ID") + "\r\nCSeq: " +
                       std::to_string(cseq) + " NOTIFY\r\nContact: <sip:notifier@127.0.0.1:" +
                       std::to_string(peer.port) + ">\r\nMax-Forwards: 70\r\nEvent: " + event +
                       "\r\nSubscription-State: " + state + "\r\n" +
                       (type.empty() ? "" : "Content-Type: " + type + "\r\n") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    peer.SendTo(_stack.port, text);
    std::string answer = Next("SIP/2.0 ");
    return answer.substr(0, answer.find("\r\n"));
  }
  WatchListener watch;
};

TEST_F(RegInfoWatcherTest, TheSubscriptionAsksForRegEventsOfTheOwnAddress) {
  std::string s = Subscribed();
  EXPECT_EQ(s.substr(0, s.find("\r\n")),
            "SUBSCRIBE sip:alice@127.0.0.1:" + std::to_string(peer.port) + " SIP/2.0");
  EXPECT_EQ(HeaderOf(s, "Event"), "reg");
  EXPECT_EQ(HeaderOf(s, "Accept"), "application/reginfo+xml");
  EXPECT_EQ(HeaderOf(s, "Expires"), "3650");
  EXPECT_EQ(watch.Count("started"), 1);
  EXPECT_EQ(regtest::HeadersOf(s, "Event").size(), 1u);
}

TEST_F(RegInfoWatcherTest, ADocumentIsReadElementByElementAndItsRegistrationsDropAfterwards) {
  std::string s = Subscribed();
  EXPECT_EQ(Notify(s, 1, "reg", "Application/Reginfo+XML", kFull), "SIP/2.0 200 OK");
  ASSERT_EQ(watch.Count("notify"), 1);
  const Seen& n = watch.seen.back();
  EXPECT_EQ(n.version, 3);
  EXPECT_EQ(n.state, "full");
  ASSERT_EQ(n.registrations.size(), 2u);
  EXPECT_EQ(n.registrations[0], "|||0");  // "aor" missing: the element stays empty
  EXPECT_EQ(n.registrations[1], "sip:alice@example.com|a8|active|3");
  ASSERT_EQ(n.contacts.size(), 3u);
  EXPECT_EQ(n.contacts[0],
            "77|active|created|3600|30|12|sip:alice@pc33.example.com|Alice|1,2,");
  EXPECT_EQ(n.contacts[1], "78|terminated|expired|-1|-1|0|||");  // no "uri": kept as read
  EXPECT_EQ(n.contacts[2], "|||-1|-1|0|||");                    // no "id": defaults
  EXPECT_TRUE(Logged("attribute \"aor\" not exist"));
  EXPECT_TRUE(Logged("can't find \"uri\" element"));
  RegInfo* kept = Manager()->Watcher()->Document();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->registrations.Size(), 0u);
  EXPECT_EQ(kept->version, 3);
  EXPECT_EQ(S(kept->state), "full");
}

// Each kind of element is read wherever it stands among others, in order, its name without
// regard to case, and a long list as well as a short one.
TEST_F(RegInfoWatcherTest, ElementsAreReadInOrderAmongOthersAndInLongLists) {
  std::string s = Subscribed();
  std::string body =
      "<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"1\" state=\"partial\">"
      "<x/><registration aor=\"sip:a@example.com\" id=\"r1\" state=\"active\">"
      "<contact id=\"c1\"><uri>sip:1@192.0.2.1</uri><y/><unknown-param>p</unknown-param>"
      "<z>no</z><Unknown-Param>q</Unknown-Param></contact><w/>"
      "<Contact id=\"c2\"><uri>sip:2@192.0.2.1</uri></Contact></registration><v/>"
      "<Registration aor=\"sip:b@example.com\" id=\"r2\" state=\"init\">";
  for (int i = 0; i < 300; ++i) {
    body += "<contact id=\"d" + std::to_string(i) + "\"><uri>sip:" + std::to_string(i) +
            "@192.0.2.2</uri></contact>";
  }
  body += "</Registration></reginfo>";
  EXPECT_EQ(Notify(s, 1, "reg", "application/reginfo+xml", body), "SIP/2.0 200 OK");
  ASSERT_EQ(watch.Count("notify"), 1);
  const Seen& n = watch.seen.back();
  ASSERT_EQ(n.registrations.size(), 2u);
  EXPECT_EQ(n.registrations[0], "sip:a@example.com|r1|active|2");
  EXPECT_EQ(n.registrations[1], "sip:b@example.com|r2|init|300");
  ASSERT_EQ(n.contacts.size(), 302u);
  EXPECT_EQ(n.contacts[0], "c1|||-1|-1|0|sip:1@192.0.2.1||p,q,");
  EXPECT_EQ(n.contacts[1], "c2|||-1|-1|0|sip:2@192.0.2.1||");
  EXPECT_EQ(n.contacts[2], "d0|||-1|-1|0|sip:0@192.0.2.2||");
  EXPECT_EQ(n.contacts[301], "d299|||-1|-1|0|sip:299@192.0.2.2||");
}

TEST_F(RegInfoWatcherTest, BadNotifiesAreRefusedOrIgnored) {
  std::string s = Subscribed();
  EXPECT_EQ(Notify(s, 1, "reg", "text/plain", "hello"), "SIP/2.0 415 Unsupported Media Type");
  EXPECT_TRUE(Logged("Bad Content header:text/plain, must be \"reg\""));
  // Unreadable documents are still answered 200 and raise nothing.
  const char* bodies[] = {
      "<notreginfo version=\"1\" state=\"full\"/>",
      "<reginfo state=\"full\"/>",
      "<reginfo version=\"1\" state=",
  };
  int cseq = 2;
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    EXPECT_EQ(Notify(s, cseq++, "reg", "application/reginfo+xml", body), "SIP/2.0 200 OK");
  }
  EXPECT_EQ(watch.Count("notify"), 0);
  EXPECT_EQ(Manager()->Watcher()->Document(), nullptr);
  EXPECT_TRUE(Logged("No <reginfo> root tag!"));
  EXPECT_TRUE(Logged("ProcessReginfoTag() fail"));
}

TEST_F(RegInfoWatcherTest, ChallengesAreAnsweredOtherRefusalsEndTheSubscription) {
  IAuthFactory::GetAuthFactory()->GetAuthManager()->SetUsername("alice");
  IAuthFactory::GetAuthFactory()->GetAuthManager()->SetPassword("secret");
  ASSERT_TRUE(Manager()->StartRegInfo());
  std::string s = Next("SUBSCRIBE ");
  Answer(s, "401 Unauthorized", "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n\"\r\n");
  std::string again = Next("SUBSCRIBE ");
  ASSERT_FALSE(again.empty());
  EXPECT_NE(HeaderOf(again, "Authorization"), "");
  EXPECT_TRUE(watch.seen.empty());
  Answer(again, "403 Forbidden");
  for (int i = 0; i < 3000 && watch.seen.empty(); ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  ASSERT_EQ(watch.Count("error"), 1);
  EXPECT_EQ(watch.seen.back().code, 403);
  EXPECT_EQ(Manager()->Watcher()->Subscriber(), nullptr);
  IAuthFactory::GetAuthFactory()->GetAuthManager()->SetUsername("");
  IAuthFactory::GetAuthFactory()->GetAuthManager()->SetPassword("");
}

TEST_F(RegInfoWatcherTest, StoppingSendsTheRemovalWhoseAcceptanceIsReported) {
  Subscribed();
  EXPECT_TRUE(Manager()->StopRegInfo());
  EXPECT_EQ(Manager()->Watcher()->Subscriber(), nullptr);
  std::string removal = Next("SUBSCRIBE ");
  ASSERT_FALSE(removal.empty());
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  Answer(removal, "200 OK", "Expires: 0\r\n");
  for (int i = 0; i < 3000 && watch.Count("stopped") == 0; ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  EXPECT_EQ(watch.Count("stopped"), 1);
  // Stopping with nothing running is fine.
  EXPECT_TRUE(Manager()->StopRegInfo());
}

TEST_F(RegInfoWatcherTest, ExpiryAndAFailedNotifyEndTheSubscription) {
  Subscribed();
  RegInfoWatcher* w = Manager()->Watcher();
  ASSERT_NE(w->Subscriber(), nullptr);
  w->OnSubscribeExpired(w->Subscriber());
  EXPECT_EQ(watch.Count("expired"), 1);
  EXPECT_EQ(w->Subscriber(), nullptr);
  Subscribed();
  ASSERT_NE(w->Subscriber(), nullptr);
  w->OnErrorNotify(w->Subscriber(), 2);
  ASSERT_EQ(watch.Count("errornotify"), 1);
  EXPECT_EQ(watch.seen.back().code, 2);
  EXPECT_EQ(w->Subscriber(), nullptr);
}

TEST_F(RegInfoWatcherTest, TheManagerSubscribesAfterTheInitialRegistrationUnlessTheHookRefuses) {
  Registered();
  std::string s = Next("SUBSCRIBE ");
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(HeaderOf(s, "Event"), "reg");
  Answer(s, "200 OK", "Expires: 3650\r\nContact: <sip:notifier@127.0.0.1:" +
                          std::to_string(peer.port) + ">\r\n");
  for (int i = 0; i < 3000 && watch.Count("started") == 0; ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  // Unregistering the default identity ends the subscription.
  Manager()->FireOnUnregister(Config()->publicUri, RE_REGINFO_TERMINATED);
  EXPECT_FALSE(Next("SUBSCRIBE ").empty());

  regtest::Hook hook;
  hook.allowSubscribe = false;
  Manager()->SetRegModule(&hook);
  listener.events.clear();
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->error, RE_REQUEST_FAILED);
  EXPECT_TRUE(Logged("InsertHeader() fail"));
  EXPECT_TRUE(Quiet("SUBSCRIBE "));

  EXPECT_FALSE(Manager()->RemoveRegInfoListener(nullptr));
  WatchListener never;
  EXPECT_FALSE(Manager()->RemoveRegInfoListener(&never));
}

TEST_F(RegInfoWatcherTest, AListenerThatHasGoneIsSkipped) {
  auto gone = std::make_unique<WatchListener>();
  ASSERT_TRUE(Manager()->AddRegInfoListener(gone.get()));
  gone.reset();
  Subscribed();
  EXPECT_TRUE(Logged("listener is NULL, idx:1"));
  EXPECT_EQ(watch.Count("started"), 1);
}

// RFC 6665 4.1.3: a subscription the notifier ends is made again at once after deactivated
// or timeout, after retry-after for probation and giveup, and never after rejected,
// noresource or invariant. -1: no new SUBSCRIBE within two minutes.
struct EndCase {
  const char* state;
  bool body;
  int seconds;
};
const EndCase kEndCases[] = {
    {"terminated;reason=timeout", false, 0},
    {"terminated;reason=deactivated", true, 0},
    {"Terminated ; Reason=Timeout", false, 0},
    {"terminated;reason=probation;retry-after=30", false, 30},
    {"terminated;reason=giveup;retry-after=45", true, 45},
    {"terminated;retry-after=20", false, 20},
    {"terminated;reason=rejected", false, -1},
    {"terminated;reason=noresource", true, -1},
    {"terminated;reason=invariant", false, -1},
    {"active;expires=3600", false, -1},
};

class RegInfoWatcherEndTest : public RegInfoWatcherTest,
                              public ::testing::WithParamInterface<EndCase> {
 protected:
  RegInfoWatcherEndTest() : RegInfoWatcherTest(true) {}
};

TEST_P(RegInfoWatcherEndTest, ASubscriptionTheNotifierEndsIsMadeAgainAsItsReasonAsks) {
  const EndCase& c = GetParam();
  std::string s = Subscribed();
  const char doc[] =
      "<?xml version=\"1.0\"?>\n<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" "
      "version=\"0\" state=\"full\"/>\n";
  EXPECT_EQ(Notify(s, 1, "reg", c.body ? "application/reginfo+xml" : "", c.body ? doc : "",
                   c.state),
            "SIP/2.0 200 OK");
  if (c.seconds < 0) {
    Run(120000);
    EXPECT_TRUE(Quiet("SUBSCRIBE ")) << "subscribed again";
    return;
  }
  if (c.seconds > 0) {
    Run(c.seconds * 1000 - 500);
    EXPECT_TRUE(Quiet("SUBSCRIBE ")) << "subscribed again before retry-after";
    Run(1000);
  }
  std::string again = Next("SUBSCRIBE ");
  ASSERT_FALSE(again.empty()) << "no new SUBSCRIBE";
  EXPECT_EQ(HeaderOf(again, "Event"), "reg");
  EXPECT_NE(HeaderOf(again, "Call-ID"), HeaderOf(s, "Call-ID")) << "a new subscription";
  EXPECT_EQ(HeaderOf(again, "Expires"), "3650");
}

INSTANTIATE_TEST_SUITE_P(States, RegInfoWatcherEndTest, ::testing::ValuesIn(kEndCases));

// The live subscriptions and SIP dialogs, by the names they count under.
int LiveSubscriptions() {
  IVResourceManager* resources = IBaseApi::GetBaseFactory()->GetResourceManager();
  return resources->GetCount("Subscriber") + resources->GetCount("SipDialog");
}

class RegInfoWatcherRetryTest : public RegInfoWatcherTest {
 protected:
  RegInfoWatcherRetryTest() : RegInfoWatcherTest(true) {}
  // The next new request with that prefix that came by now, after a glance at the socket
  // when collect is set; "" for none.
  std::string Arrived(const std::string& prefix, bool collect = true) {
    if (collect) Take(peer.Collect(1));
    return FromInbox(prefix);
  }
  void Accept(const std::string& subscribe) {
    Answer(subscribe, "200 OK", "Expires: 3650\r\nContact: <sip:notifier@127.0.0.1:" +
                                    std::to_string(peer.port) + ">\r\n");
    Take(peer.Collect(20));
  }
};

// RFC 6665 4.1.3 lets a subscriber subscribe again at once after deactivated or timeout, not
// without end: a notifier that ends every subscription as soon as it has accepted it gets a
// handful of SUBSCRIBEs a minute, and the ended subscriptions do not pile up.
TEST_F(RegInfoWatcherRetryTest, ANotifierThatEndsEverySubscriptionAtOnceIsNotStormed) {
  for (const char* reason : {"deactivated", "timeout"}) {
    SCOPED_TRACE(reason);
    std::string s = Subscribed();
    ASSERT_FALSE(s.empty());
    const int live = LiveSubscriptions();
    int subscribes = 1;
    std::vector<int> at;  // seconds into the minute of each new SUBSCRIBE
    for (int ms = 0; ms < 60000; ms += 250) {
      if (!s.empty()) {
        Accept(s);
        EXPECT_EQ(Notify(s, 1, "reg", "", "", std::string("terminated;reason=") + reason),
                  "SIP/2.0 200 OK");
        s.clear();
      }
      QH_TestClockAdvance(250);
      siptest::PumpOnce();
      s = Arrived("SUBSCRIBE ");
      if (!s.empty()) {
        ++subscribes;
        at.push_back(ms / 1000);
        EXPECT_LE(LiveSubscriptions(), live + 1) << "after " << subscribes << " SUBSCRIBEs";
        if (subscribes > 6) break;  // a storm: no need to see it all
      }
    }
    EXPECT_GE(subscribes, 2) << "the first new subscription is made at once";
    EXPECT_LE(subscribes, 6) << "SUBSCRIBEs in one minute";
    if (!at.empty()) {
      EXPECT_EQ(at[0], 0) << "the first new subscription is made at once";
    }
    Manager()->Watcher()->Stop(true);
    Take(peer.Collect(20));
    EXPECT_LE(LiveSubscriptions(), live - 1) << "the ended subscriptions are kept";
  }
}

// A watch that failed is made again while registered with the reg event: a re-SUBSCRIBE
// answered 500 or left unanswered (Timer F, 64*T1) is tried again after a wait, one refused
// (403) or challenged in a way that cannot be answered (401) with the next registration
// refresh; the watch is up after that refresh.
struct FailCase {
  const char* name;
  const char* status;  // the answer to the failing re-SUBSCRIBE, null for none
  bool waitsForRefresh;
};
const FailCase kFailCases[] = {
    {"answered 500", "500 Server Internal Error", false},
    {"unanswered", nullptr, false},
    {"answered 403", "403 Forbidden", true},
    // A challenge without its header cannot be answered.
    {"answered 401 without a challenge", "401 Unauthorized", true},
};

TEST_F(RegInfoWatcherRetryTest, AFailedReSubscriptionIsTriedAgainAndTheWatchIsUpAfterTheRefresh) {
  config.useRegInfo = true;
  for (const FailCase& c : kFailCases) {
    SCOPED_TRACE(c.name);
    watch.seen.clear();
    Registered(120);
    std::string s = Next("SUBSCRIBE ");
    ASSERT_FALSE(s.empty());
    Accept(s);
    EXPECT_EQ(Notify(s, 1, "reg", "", "", "terminated;reason=timeout"), "SIP/2.0 200 OK");
    std::string again = Next("SUBSCRIBE ");
    ASSERT_FALSE(again.empty()) << "no new SUBSCRIBE after the timeout";
    if (c.status) Answer(again, c.status);
    // Until the registration refresh (half of 120 s) and a little after, each REGISTER and
    // each later SUBSCRIBE accepted.
    int subscribes = 0;
    bool refreshed = false;
    for (int ms = 0; ms < 70000; ms += 250) {
      QH_TestClockAdvance(250);
      siptest::PumpOnce();
      std::string r = Arrived("REGISTER ");
      if (!r.empty()) {
        Answer(r, "200 OK", "Contact: " + OurContact() + ";expires=120\r\n");
        refreshed = true;
      }
      std::string one = Arrived("SUBSCRIBE ", false);
      if (!one.empty()) {
        ++subscribes;
        if (c.waitsForRefresh) {
          EXPECT_TRUE(refreshed) << "subscribed again before the refresh";
        }
        Accept(one);
      }
    }
    EXPECT_TRUE(refreshed) << "no registration refresh";
    EXPECT_EQ(subscribes, 1) << "SUBSCRIBEs after the failed one";
    EXPECT_EQ(watch.Count("started"), 2) << "the watch is not up again";
    ASSERT_NE(Manager()->Watcher()->Subscriber(), nullptr);
    EXPECT_EQ(Manager()->Watcher()->Subscriber()->GetSubscriberStatus() % 100, 12);
    Manager()->Watcher()->Stop(true);
    Manager()->Stop();
    Take(peer.Collect(50));
  }
}

// The notifier's word on when to come back holds against the registration refresh too: a
// NOTIFY's retry-after (RFC 6665 4.1.3) or a 503's Retry-After (RFC 3261 21.5.4) of 120 s
// brings no SUBSCRIBE before those 120 s though the registration is refreshed at 60 s, and
// one after them.
struct WaitCase {
  const char* name;
  const char* state;   // the first subscription's end
  const char* answer;  // to the SUBSCRIBE made again at once, null for none
};
const WaitCase kWaitCases[] = {
    {"probation, retry-after=120", "terminated;reason=probation;retry-after=120", nullptr},
    {"503, Retry-After: 120", "terminated;reason=timeout", "503 Service Unavailable"},
};

TEST_F(RegInfoWatcherRetryTest, TheNotifiersRetryAfterHoldsPastTheRegistrationRefresh) {
  config.useRegInfo = true;
  for (const WaitCase& c : kWaitCases) {
    SCOPED_TRACE(c.name);
    Registered(120);
    std::string s = Next("SUBSCRIBE ");
    ASSERT_FALSE(s.empty());
    Accept(s);
    EXPECT_EQ(Notify(s, 1, "reg", "", "", c.state), "SIP/2.0 200 OK");
    if (c.answer) {
      std::string again = Next("SUBSCRIBE ");
      ASSERT_FALSE(again.empty()) << "no new SUBSCRIBE after the timeout";
      Answer(again, c.answer, "Retry-After: 120\r\n");
    }
    int subscribes = 0;
    int firstAt = -1;
    bool refreshed = false;
    for (int ms = 250; ms <= 130000; ms += 250) {
      QH_TestClockAdvance(250);
      siptest::PumpOnce();
      std::string r = Arrived("REGISTER ");
      if (!r.empty()) {
        Answer(r, "200 OK", "Contact: " + OurContact() + ";expires=120\r\n");
        refreshed = true;
      }
      std::string one = Arrived("SUBSCRIBE ", false);
      if (!one.empty()) {
        if (++subscribes == 1) firstAt = ms;
        Accept(one);
      }
    }
    EXPECT_TRUE(refreshed) << "no registration refresh";
    EXPECT_EQ(subscribes, 1) << "SUBSCRIBEs in the 130 s";
    EXPECT_GE(firstAt, 120000) << "subscribed again before the retry-after";
    Manager()->Watcher()->Stop(true);
    Manager()->Stop();
    Take(peer.Collect(50));
  }
}

// A user who signs out is watched no longer, whatever the registrar said: after a de-REGISTER
// left unanswered (Timer F, 64*T1), refused, or never sent (the hook refused it), or after
// the manager stopped, the notifier's "terminated;reason=timeout" and every SUBSCRIBE answered
// 500 for twenty minutes bring no new subscription; an un-SUBSCRIBE (Expires: 0) is all that
// may go.
enum class SignOut { kUnanswered, kRefused, kNotSent, kStopped };
struct SignOutCase {
  const char* name;
  SignOut how;
};
const SignOutCase kSignOutCases[] = {
    {"de-REGISTER unanswered", SignOut::kUnanswered},
    {"de-REGISTER answered 500", SignOut::kRefused},
    {"de-REGISTER not sent", SignOut::kNotSent},
    {"the manager stopped", SignOut::kStopped},
};

TEST_F(RegInfoWatcherRetryTest, AfterTheUserSignsOutNoSubscribeGoesOut) {
  config.useRegInfo = true;
  regtest::Hook hook;
  for (const SignOutCase& c : kSignOutCases) {
    SCOPED_TRACE(c.name);
    listener.events.clear();
    hook.allowSend = true;
    Manager()->SetRegModule(&hook);
    Registered(3600);
    std::string s = Next("SUBSCRIBE ");
    ASSERT_FALSE(s.empty());
    Accept(s);
    if (c.how == SignOut::kStopped) {
      ASSERT_TRUE(Manager()->Stop());
    } else if (c.how == SignOut::kNotSent) {
      hook.allowSend = false;
      EXPECT_FALSE(Manager()->Unregister());
    } else {
      ASSERT_TRUE(Manager()->Unregister());
      std::string r = Next();
      ASSERT_FALSE(r.empty()) << "no de-REGISTER";
      if (c.how == SignOut::kRefused) Answer(r, "500 Server Internal Error");
      for (int i = 0; i < 200 && listener.Count("unregistererror") == 0; ++i) {
        QH_TestClockAdvance(250);
        siptest::PumpOnce();
        Take(peer.Collect(1));
      }
      ASSERT_EQ(listener.Count("unregistererror"), 1) << "the failed de-REGISTER not reported";
    }
    EXPECT_EQ(Notify(s, 1, "reg", "", "", "terminated;reason=timeout"), "SIP/2.0 200 OK");
    int subscribes = 0;
    for (int ms = 0; ms < 20 * 60000 && subscribes < 3; ms += 2000) {
      QH_TestClockAdvance(2000);
      siptest::PumpOnce();
      std::string one = Arrived("SUBSCRIBE ");
      if (one.empty()) continue;
      Answer(one, "500 Server Internal Error");
      if (HeaderOf(one, "Expires") != "0") ++subscribes;
    }
    EXPECT_EQ(subscribes, 0) << "SUBSCRIBEs for a user who signed out";
    Manager()->SetRegModule(nullptr);
    Manager()->Watcher()->Stop(true);
    Manager()->Stop();
    Take(peer.Collect(50));
  }
}

}  // namespace
