// The subscriber on loopback with a kernel socket as the notifier (RFC 6665): the SUBSCRIBE
// it builds (one Expires, From and To completed, Event required), the status through 2xx,
// NOTIFY active/pending/terminated, refresh and removal in the dialog (same Call-ID and tags,
// CSeq rising), the retry after 401 and 423, failures, and a request other than NOTIFY.
#include <gtest/gtest.h>

#include <string>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthManager.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "SipKernelPeer.h"
#include "SubscriberTestUtil.h"

namespace {

using outtest::HeaderOf;
using refertest::Logged;
using refertest::Text;

// The tag the peer puts on its To and From.
const char kPeerTag[] = "peer1";

class SubscriberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_stack.Start());
    _peer.OnlyFrom(_stack.port);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _subscriber = nullptr;
    subtest::Refresher()->StopAllRefresh();
    _stack.Stop();
    ISipFactory::GetSipFactory()->InitSipStackConfig(SipStackManager::Get()->GetConfig());
  }
  std::string PeerUri() { return "sip:bob@127.0.0.1:" + std::to_string(_peer.port); }
  VRefPtr<ISubscriber> Ready(const char* event = "presence") {
    VRefPtr<ISubscriber> s = subtest::NewSubscriber(event);
    s->SetRequestUri(PeerUri().c_str());
    s->SetSubscriberListener(&_listener);
    return s;
  }
  std::string Answer(const std::string& request, const std::string& status,
                     const std::string& extra = "") {
    std::string text = "SIP/2.0 " + status + "\r\n" + "Via: " + HeaderOf(request, "Via") +
                       "\r\n" + "From: " + HeaderOf(request, "From") + "\r\n" + "To: " +
                       ToWithTag(request) + "\r\n" + "Call-ID: " + HeaderOf(request, "Call-ID") +
                       "\r\n" + "CSeq: " + HeaderOf(request, "CSeq") + "\r\n" +
                       "Contact: <" + PeerUri() + ">\r\n" + extra + "Content-Length: 0\r\n\r\n";
    _peer.SendTo(_stack.port, text);
    return text;
  }
  static std::string ToWithTag(const std::string& request) {
    std::string to = HeaderOf(request, "To");
    return to.find("tag=") == std::string::npos ? to + ";tag=" + kPeerTag : to;
  }
  // A request of the peer in the subscription's dialog, subscribe being a SUBSCRIBE sent.
  void InDialog(const std::string& subscribe, const std::string& method, int cseq,
                const std::string& extra, const std::string& body = "") {
    std::string contact = HeaderOf(subscribe, "Contact");
    std::string target = contact.substr(1, contact.find('>') - 1);
    std::string text = method + " " + target + " SIP/2.0\r\n" + "Via: SIP/2.0/UDP 127.0.0.1:" +
                       std::to_string(_peer.port) + ";branch=z9hG4bK-n" +
                       std::to_string(cseq) + method + "\r\n" + "From: " +
                       ToWithTag(subscribe) + "\r\n" + "To: " + HeaderOf(subscribe, "From") +
                       "\r\n" + "Call-ID: " + HeaderOf(subscribe, "Call-ID") + "\r\n" +
                       "CSeq: " + std::to_string(cseq) + " " + method + "\r\n" +
                       "Contact: <" + PeerUri() + ">\r\n" + "Max-Forwards: 70\r\n" + extra +
                       (body.empty() ? "" : "Content-Type: application/pidf+xml\r\n") +
                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    _peer.SendTo(_stack.port, text);
  }
  std::string Notify(const std::string& subscribe, int cseq, const std::string& state,
                     const std::string& body = "") {
    InDialog(subscribe, "NOTIFY", cseq, "Event: presence\r\nSubscription-State: " + state + "\r\n",
             body);
    return _peer.Next("SIP/2.0 ");
  }
  // Sent and accepted: the SUBSCRIBE as the peer saw it.
  std::string Subscribed(unsigned expires) {
    _subscriber = Ready();
    _subscriber->SetExpires(expires);
    EXPECT_TRUE(_subscriber->ExecuteSubscription());
    std::string sent = _peer.Next("SUBSCRIBE ");
    Answer(sent, "200 OK", "Expires: " + std::to_string(expires) + "\r\n");
    _peer.Collect(60);
    EXPECT_EQ(_subscriber->GetSubscriberStatus(), 12);
    return sent;
  }

  refertest::LoopbackStack _stack;
  siptest::KernelPeer _peer{true};
  subtest::Listener _listener;
  VRefPtr<ISubscriber> _subscriber;
};

TEST_F(SubscriberTest, SubscribeCarriesOneExpiresAndGetsFromAndToWhenTheTemplateHasNone) {
  struct Case {
    const char* header;   // Expires in the template, or null
    unsigned long given;  // SetExpires, 0 for none
    const char* sent;
  } const cases[] = {{"300", 600, "600"}, {"300", 0, "300"}, {nullptr, 900, "900"}};
  for (const Case& c : cases) {
    VRefPtr<ISubscriber> s = Ready();
    if (c.header) s->AddHeader("Expires", c.header);
    if (c.given) s->SetExpires(c.given);
    s->AddHeader("Accept", "application/pidf+xml");
    ASSERT_TRUE(s->ExecuteSubscription()) << c.sent;
    EXPECT_EQ(s->GetSubscriberStatus(), 10);
    std::string sent = _peer.Next("SUBSCRIBE ");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.rfind("SUBSCRIBE " + PeerUri() + " SIP/2.0\r\n", 0), 0u);
    EXPECT_EQ(HeaderOf(sent, "Expires"), c.sent);
    EXPECT_EQ(sent.find("\r\nExpires:"), sent.rfind("\r\nExpires:")) << "one Expires";
    EXPECT_EQ(HeaderOf(sent, "Event"), "presence");
    EXPECT_EQ(HeaderOf(sent, "Accept"), "application/pidf+xml");
    EXPECT_EQ(HeaderOf(sent, "To"), "<" + PeerUri() + ">");
    EXPECT_EQ(HeaderOf(sent, "From").rfind("<sip:alice@example.com>;tag=", 0), 0u);
    EXPECT_EQ(s->GetExpires(), std::stoul(c.sent));
    // Repeating the check leaves the template as it is.
    EXPECT_TRUE(static_cast<Subscriber*>(s.Get())->CheckRequest());
    EXPECT_EQ(Text(s->GetHeaders()->GetValue("Expires", 0)), "");
  }
}

TEST_F(SubscriberTest, SubscriptionThatCannotBeSentIsRefused) {
  struct Case {
    const char* event;
    bool listener;
    const char* uri;
    const char* line;
  } const cases[] = {
      {"presence", false, "sip:bob@127.0.0.1", "Invalid listener"},
      {nullptr, true, "sip:bob@127.0.0.1", "Event header is empty"},
      {"presence", true, nullptr, "Request URI is empty"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISubscriber> s;
    if (c.event) {
      s = subtest::NewSubscriber(c.event);
    } else {
      ASSERT_TRUE(ISubscriberFactory::GetSubscriberFactory()->CreateSubscriber(&s));
    }
    if (c.uri) s->SetRequestUri(c.uri);
    if (c.listener) s->SetSubscriberListener(&_listener);
    EXPECT_FALSE(s->ExecuteSubscription()) << c.line;
    EXPECT_TRUE(Logged(c.line)) << c.line;
    EXPECT_EQ(s->GetSubscriberStatus(), 1);
    EXPECT_EQ(_stack.Dialogs(), 0u);
  }
  EXPECT_EQ(_peer.Collect(60), "");
  // Only a subscriber in its initial state sends the initial SUBSCRIBE.
  VRefPtr<ISubscriber> s = Ready();
  ASSERT_TRUE(s->ExecuteSubscription());
  EXPECT_FALSE(s->ExecuteSubscription());
  EXPECT_TRUE(Logged("Status is not SS_Initial"));
  // A copy shares the template.
  VRefPtr<ISubscriber> copy;
  ASSERT_TRUE(ISubscriberFactory::GetSubscriberFactory()->CreateSubscriber(s.Get(), &copy));
  EXPECT_EQ(static_cast<Subscriber*>(copy.Get())->GetSipRequest(),
            static_cast<Subscriber*>(s.Get())->GetSipRequest());
}

TEST_F(SubscriberTest, NotifiesStateTheStatusAndRefreshAndRemovalStayInTheDialog) {
  std::string first = Subscribed(600);
  ASSERT_EQ(_listener.events.size(), 1u);
  EXPECT_EQ(_listener.events[0].what, "subscribed");
  EXPECT_EQ(_listener.events[0].code, 200u);
  std::string answer = Notify(first, 1, "active;expires=600", "<presence/>");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 112);
  ASSERT_EQ(_listener.Count("notify"), 1);
  EXPECT_EQ(_listener.events.back().body, "<presence/>");
  EXPECT_EQ(Notify(first, 2, "PENDING").rfind("SIP/2.0 200 ", 0), 0u);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 212);

  ASSERT_TRUE(_subscriber->RefreshSubscription());
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 220);
  std::string refresh = _peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(refresh, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(HeaderOf(refresh, "From"), HeaderOf(first, "From"));
  EXPECT_EQ(HeaderOf(refresh, "To"), HeaderOf(first, "To") + ";tag=" + kPeerTag);
  EXPECT_EQ(std::stoi(HeaderOf(refresh, "CSeq")), std::stoi(HeaderOf(first, "CSeq")) + 1);
  EXPECT_EQ(HeaderOf(refresh, "Expires"), "600");
  Answer(refresh, "200 OK", "Expires: 300\r\n");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 222);
  EXPECT_EQ(_subscriber->GetExpires(), 300u);

  ASSERT_TRUE(_subscriber->RemoveSubscription());
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 230);
  std::string removal = _peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  EXPECT_EQ(HeaderOf(removal, "Content-Length"), "0");
  EXPECT_EQ(std::stoi(HeaderOf(removal, "CSeq")), std::stoi(HeaderOf(first, "CSeq")) + 2);
  Answer(removal, "200 OK", "Expires: 0\r\n");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 232);
  EXPECT_EQ(_listener.Count("subscribed"), 3);
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(SubscriberTest, TerminatingNotifyEndsTheSubscriptionButLaterNotifiesStillReachTheListener) {
  std::string first = Subscribed(600);
  ASSERT_TRUE(_subscriber->StartAutoRefresh(50));
  EXPECT_EQ(Notify(first, 1, "terminated;reason=timeout").rfind("SIP/2.0 200 ", 0), 0u);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 300);
  EXPECT_FALSE(_subscriber->StopAutoRefresh());
  EXPECT_TRUE(Logged("This ISubscriber is not operating in auto refreshing mode"));
  // After the end R is 0: a later state is taken on top of it.
  EXPECT_EQ(Notify(first, 2, "active").rfind("SIP/2.0 200 ", 0), 0u);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 100);
  EXPECT_EQ(_listener.Count("notify"), 2);
  // Another request in the dialog is answered 200 and goes no further.
  InDialog(first, "MESSAGE", 3, "");
  EXPECT_EQ(_peer.Next("SIP/2.0 ").rfind("SIP/2.0 200 ", 0), 0u);
  EXPECT_EQ(_listener.Count("notify"), 2);
  EXPECT_FALSE(_subscriber->RefreshSubscription());
  EXPECT_TRUE(Logged("Invalid ISubscriber status (100)"));
}

// RFC 3261 8.2.3: a NOTIFY whose body is in a coding this side cannot read gets 415 with the
// codings it takes; it is not taken, so status and listener stay as they were. Codings are
// compared without regard to case, and "identity" is the body as it stands.
TEST_F(SubscriberTest, NotifyInACodingNotReadIsRefused415AndTheSubscriptionStays) {
  struct Case {
    const char* encoding;
    bool taken;
  } const cases[] = {
      {"gzip", false},
      {"GZIP", false},
      {"deflate", false},
      {"identity, gzip", false},
      {"identity", true},
      {"Identity", true},
  };
  std::string first = Subscribed(600);
  int cseq = 0;
  int notified = 0;
  for (const Case& c : cases) {
    int status = _subscriber->GetSubscriberStatus();
    uint32_t dialogs = _stack.Dialogs();
    InDialog(first, "NOTIFY", ++cseq,
             std::string("Event: presence\r\nSubscription-State: terminated\r\n") +
                 "Content-Encoding: " + c.encoding + "\r\n",
             "<presence/>");
    std::string answer = _peer.Next("SIP/2.0 ");
    if (c.taken) {
      EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << c.encoding << "\n" << answer;
      EXPECT_EQ(_listener.Count("notify"), ++notified) << c.encoding;
      EXPECT_EQ(_subscriber->GetSubscriberStatus(), 300) << c.encoding;
      continue;
    }
    EXPECT_EQ(answer.rfind("SIP/2.0 415 ", 0), 0u) << c.encoding << "\n" << answer;
    EXPECT_EQ(HeaderOf(answer, "Accept-Encoding"), "identity") << c.encoding;
    EXPECT_EQ(_listener.Count("notify"), notified) << c.encoding;
    EXPECT_EQ(_subscriber->GetSubscriberStatus(), status) << c.encoding;
    EXPECT_EQ(_stack.Dialogs(), dialogs) << c.encoding;
  }
}

TEST_F(SubscriberTest, NotifyBeforeThe2xxCountsAndTheUnansweredOneWaitsForTheListener) {
  _subscriber = Ready();
  _subscriber->SetExpires(600);
  _listener.answerNotify = false;
  ASSERT_TRUE(_subscriber->ExecuteSubscription());
  std::string first = _peer.Next("SUBSCRIBE ");
  InDialog(first, "NOTIFY", 1, "Event: presence\r\nSubscription-State: active\r\n");
  EXPECT_EQ(_peer.Collect(60).find("SIP/2.0 "), std::string::npos) << "left unanswered";
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 110);
  Answer(first, "202 Accepted", "Expires: 600\r\n");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 112);
  ASSERT_TRUE(_subscriber->SendResponseToNotify(200, "X-Seen", "yes", nullptr));
  std::string answer = _peer.Next("SIP/2.0 ");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_EQ(HeaderOf(answer, "X-Seen"), "yes");
  EXPECT_FALSE(_subscriber->SendResponseToNotify(200, nullptr, nullptr, nullptr));
  EXPECT_TRUE(Logged("_notifyTransaction is NULL"));
}

TEST_F(SubscriberTest, ChallengeAndIntervalTooBriefAreAnsweredByResendingInTheSameDialog) {
  IAuthManager* auth = IAuthFactory::GetAuthFactory()->GetAuthManager();
  auth->SetUsername("alice");
  auth->SetPassword("secret");
  _subscriber = Ready();
  _subscriber->SetExpires(60);
  ASSERT_TRUE(_subscriber->ExecuteSubscription());
  std::string first = _peer.Next("SUBSCRIBE ");
  Answer(first, "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n0nce\", algorithm=MD5\r\n");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 11);
  ASSERT_EQ(_listener.events.size(), 1u);
  EXPECT_EQ(_listener.events[0].code, 401u);
  ASSERT_TRUE(_listener.lastHeaders);
  EXPECT_FALSE(_subscriber->ReExecuteSubscription(403, _listener.lastHeaders.Get()));
  EXPECT_TRUE(Logged("Can not resend with this response (403)"));
  ASSERT_TRUE(_subscriber->ReExecuteSubscription(401, _listener.lastHeaders.Get()));
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 10);
  EXPECT_FALSE(_subscriber->ReExecuteSubscription(401, _listener.lastHeaders.Get()));
  EXPECT_TRUE(Logged("This subscriber have not received 401, 407 or 423 response"));
  std::string second = _peer.Next("SUBSCRIBE ");
  auth->SetUsername("");
  auth->SetPassword("");
  EXPECT_EQ(HeaderOf(second, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(HeaderOf(second, "From"), HeaderOf(first, "From"));
  EXPECT_EQ(std::stoi(HeaderOf(second, "CSeq")), std::stoi(HeaderOf(first, "CSeq")) + 1);
  EXPECT_NE(HeaderOf(second, "Authorization").find("nonce=\"n0nce\""), std::string::npos);

  // RFC 6665 4.1.2.1 (423 with Min-Expires): the next SUBSCRIBE asks for that much.
  Answer(second, "423 Interval Too Brief", "Min-Expires: 600\r\n");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 11);
  ASSERT_TRUE(_subscriber->ReExecuteSubscription(423, _listener.lastHeaders.Get()));
  std::string third = _peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(third, "Expires"), "600");
  Answer(third, "200 OK", "Expires: 600\r\n");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 12);
  EXPECT_EQ(_stack.Dialogs(), 1u);
}

TEST_F(SubscriberTest, FailedRefreshLetsTheDialogGoAndFailedRemovalKeepsIt) {
  std::string first = Subscribed(600);
  ASSERT_TRUE(_subscriber->RemoveSubscription());
  Answer(_peer.Next("SUBSCRIBE "), "481 Call/Transaction Does Not Exist");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 31);
  EXPECT_EQ(_listener.Count("error"), 0);
  EXPECT_EQ(_stack.Dialogs(), 1u);
  VRefPtr<ISubscriber> removed = _subscriber;

  std::string again = Subscribed(600);
  ASSERT_TRUE(_subscriber->RefreshSubscription());
  Answer(_peer.Next("SUBSCRIBE "), "500 Server Internal Error");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 21);
  ASSERT_EQ(_listener.Count("error"), 1);
  EXPECT_EQ(_listener.events.back().code, 500u);
  EXPECT_FALSE(_subscriber->RefreshSubscription());
  EXPECT_TRUE(Logged("_dialog is NULL"));
  // Only the subscription whose removal failed still holds its dialog.
  EXPECT_EQ(_stack.Dialogs(), 1u);
}

TEST_F(SubscriberTest, InitialSubscribeRefusedLetsItsDialogGo) {
  _subscriber = Ready();
  ASSERT_TRUE(_subscriber->ExecuteSubscription());
  Answer(_peer.Next("SUBSCRIBE "), "489 Bad Event");
  _peer.Collect(60);
  EXPECT_EQ(_subscriber->GetSubscriberStatus(), 11);
  ASSERT_EQ(_listener.events.size(), 1u);
  EXPECT_EQ(_listener.events[0].code, 489u);
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

}  // namespace
