// The presence engine with a kernel socket as presence server (RFC 3856 over RFC 6665): the
// checks of the URI list, the list and notice subscriptions it sends, the subscription
// results it reports, each NOTIFY answered by its body type before its buddies are handed on,
// the NOTIFY time-out, removal, and the request to register again carried by an
// alternative-service body (3GPP TS 24.229) in a SUBSCRIBE response.
#include <gtest/gtest.h>

#include "BaseApi/IVMessageChannel.h"
#include "PsEngine/IPsFactory.h"
#include "PsEngineTestUtil.h"
#include "SippRun.h"

namespace {

using enginetest::Body;
using enginetest::Contains;
using enginetest::HeaderOf;
using pstest::Records;

class PsEnginemVoIPTest : public pstest::EngineFixture {};

TEST_F(PsEnginemVoIPTest, UriListsWithoutEntriesOrWithEqualNeighboursAreRefusedEvenWhenStopped) {
  ASSERT_EQ(engine->Stop(), 0);
  EXPECT_EQ(engine->Subscribe(Uris({}), 1), -2);
  EXPECT_TRUE(Contains("Subscribe uri size is 0"));
  EXPECT_EQ(engine->Subscribe(Uris({"sip:a@x.com", "sip:a@x.com", "sip:b@x.com"}), 1), -2);
  EXPECT_TRUE(Contains("Subscribe, duplicated uri found"));
  // Equal but not neighbours, or differing in case only: a valid list.
  EXPECT_EQ(engine->Subscribe(Uris({"sip:a@x.com", "sip:b@x.com", "sip:a@x.com"}), 1), -5);
  EXPECT_EQ(engine->Subscribe(Uris({"sip:a@x.com", "sip:A@x.com"}), 1), -5);
  EXPECT_TRUE(Contains("Subscribe, PsEngine is not started"));
  EXPECT_EQ(engine->Unsubscribe("sip:a@x.com", 1), -5);
  EXPECT_EQ(engine->Publish(Buddy("", "online"), 1), -5);
  EXPECT_EQ(engine->StopPublish(1), -5);
  EXPECT_EQ(engine->Stop(), -5);
  EXPECT_EQ(sip.peer.Collect(60), "") << "nothing sent";
  ASSERT_EQ(engine->Start(&listener), 0);
  std::string sent = Subscribed({"sip:a@x.com", "sip:b@x.com", "sip:a@x.com"}, 1);
  EXPECT_EQ(Body(sent), "sip:a@x.com\r\nsip:b@x.com\r\nsip:a@x.com\r\n");
}

TEST_F(PsEnginemVoIPTest, BuddyListIsOneSubscriptionToTheOwnUriWithTheListAsBody) {
  std::string sent = Subscribed({"sip:b@x.com", publicUri.c_str()}, 42);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("SUBSCRIBE " + publicUri + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "Event"), "presence");
  EXPECT_EQ(HeaderOf(sent, "Content-Type"), "text/plain");
  EXPECT_EQ(Body(sent), "sip:b@x.com\r\n" + publicUri + "\r\n");
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0].code, 200);
  EXPECT_EQ(listener.events[0].kind, "PS_SINGLE_SUBSCRIBE");
  EXPECT_EQ(listener.events[0].uri, publicUri);
  EXPECT_EQ(listener.events[0].userData, 42);

  std::string answer = sip.Notify(sent, 1, "presence", "active;expires=600",
                                  "application/xpidf+xml", Records(2));
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  ASSERT_EQ(listener.deliveries.size(), 1u);
  const pstest::Delivery& d = listener.deliveries[0];
  EXPECT_EQ(d.buddies, (std::vector<std::pair<std::string, std::string> >{
                           {"sip:b0@x.com", "online"}, {"sip:b1@x.com", "online"}}));
  EXPECT_EQ(d.index, 1);
  EXPECT_EQ(d.count, 1);
  EXPECT_EQ(d.code, 200);
  EXPECT_EQ(d.userData, 42);
}

TEST_F(PsEnginemVoIPTest, OwnUriAloneIsTheNoticeSubscription) {
  ASSERT_EQ(engine->Subscribe(Uris({publicUri.c_str()}), 3), 0);
  std::string sent = sip.peer.Next("SUBSCRIBE ");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("SUBSCRIBE " + publicUri + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "Event"), "notice");
  EXPECT_EQ(HeaderOf(sent, "To"), "<" + publicUri + ">");
  EXPECT_EQ(Body(sent), "");
  // Ended by naming the own URI again.
  sip.Answer(sent, "200 OK", "Expires: 86400\r\n");
  sip.peer.Collect(60);
  EXPECT_EQ(engine->Unsubscribe(publicUri.c_str(), 3), 1);
  std::string removal = sip.peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(removal, "Event"), "notice");
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
}

TEST_F(PsEnginemVoIPTest, AnyOtherUriEndsTheWholeListSubscriptionOfThatUserData) {
  std::string sent = Subscribed({"sip:b@x.com", "sip:c@x.com"}, 8);
  EXPECT_EQ(engine->Unsubscribe("sip:b@x.com", 9), 0);
  EXPECT_EQ(sip.peer.Collect(60).find("SUBSCRIBE "), std::string::npos);
  EXPECT_EQ(engine->Unsubscribe("sip:nobody@x.com", 8), 1);
  std::string removal = sip.peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(removal, "Call-ID"), HeaderOf(sent, "Call-ID"));
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  EXPECT_EQ(engine->Unsubscribe("sip:nobody@x.com", 8), 0);
}

TEST_F(PsEnginemVoIPTest, EachNotifyIsAnsweredByItsBodyTypeBeforeAnythingIsDelivered) {
  struct Case {
    const char* type;  // "": no Content-Type
    const char* body;
    const char* status;
    bool delivered;  // an empty list with the answer's code
    const char* logged;
  } const cases[] = {
      {"", "", "SIP/2.0 200 ", false, "OnNotice notice=, userData=5"},
      {"text/plain", "hello", "SIP/2.0 200 ", false, "OnNotice notice=hello, userData=5"},
      {"message/external-body", "x", "SIP/2.0 200 ", false, "_200_PROCESS_INDIRECTION"},
      // No status record in it: an empty list.
      {"application/xpidf+xml", "\n", "SIP/2.0 200 ", true, "_200_NOTIFY"},
      // Refused: the presence core ends the subscription.
      {"application/pidf+xml", "<presence/>", "SIP/2.0 400 ", true,
       "Received unsupported contents type"},
  };
  std::string sent = Subscribed({"sip:b@x.com", "sip:c@x.com"}, 5);
  int cseq = 1;
  for (const Case& c : cases) {
    listener.deliveries.clear();
    qxplatform::LogCaptureClear();
    std::string answer =
        sip.Notify(sent, cseq++, "presence", "active;expires=600", c.type, c.body);
    EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.type << " " << answer;
    EXPECT_TRUE(Contains(c.logged)) << c.logged;
    if (!c.delivered) {
      EXPECT_TRUE(listener.deliveries.empty()) << c.type;
      continue;
    }
    ASSERT_EQ(listener.deliveries.size(), 1u) << c.type;
    EXPECT_TRUE(listener.deliveries[0].buddies.empty());
    EXPECT_EQ(listener.deliveries[0].code, std::stoi(c.status + 8));
    EXPECT_EQ(listener.deliveries[0].index, 1);
    EXPECT_EQ(listener.deliveries[0].userData, 5);
  }
  EXPECT_EQ(engine->Unsubscribe("sip:b@x.com", 5), 0) << "gone after the 400";
}

TEST_F(PsEnginemVoIPTest, NoNotifyInTimeDeliversAnEmptyListWithCode408) {
  config.Set("PS_SUBSCRIBE", "NotifyTimeoutSec", "2");
  Subscribed({"sip:b@x.com", "sip:c@x.com"}, 6);
  Run(1800);
  EXPECT_TRUE(listener.deliveries.empty());
  Run(400);
  ASSERT_EQ(listener.deliveries.size(), 1u);
  EXPECT_TRUE(listener.deliveries[0].buddies.empty());
  EXPECT_EQ(listener.deliveries[0].code, 408);
  EXPECT_EQ(listener.deliveries[0].index, 1);
  EXPECT_EQ(listener.deliveries[0].count, 1);
  EXPECT_EQ(listener.deliveries[0].userData, 6);
}

TEST_F(PsEnginemVoIPTest, FailedSubscribeIsReportedWithItsCode) {
  ASSERT_EQ(engine->Subscribe(Uris({"sip:b@x.com", "sip:c@x.com"}), 7), 0);
  std::string sent = sip.peer.Next("SUBSCRIBE ");
  sip.Answer(sent, "403 Forbidden");
  sip.peer.Collect(60);
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0].code, 403);
  EXPECT_EQ(listener.events[0].kind, "PS_SINGLE_SUBSCRIBE");
  EXPECT_EQ(listener.events[0].userData, 7);
}

TEST_F(PsEnginemVoIPTest, SubscriptionAddressedToTheListServiceIsReportedAsListSubscription) {
  IPresenceSubscriber* core = IPsFactory::GetPsFactory()->GetPresenceSubscriber();
  std::string to = "<" + publicUri + ";pres-list=rcs>";
  ASSERT_EQ(core->Subscribe("PS_SUBSCRIBE", publicUri.c_str(), to.c_str(), "",
                            reinterpret_cast<void*>(static_cast<intptr_t>(4)), ""),
            0);
  std::string sent = sip.peer.Next("SUBSCRIBE ");
  sip.Answer(sent, "200 OK", "Expires: 600\r\n");
  sip.peer.Collect(60);
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0].kind, "PS_RLS_LIST_SUBSCRIBE");
  EXPECT_EQ(listener.events[0].uri, "");
  EXPECT_EQ(listener.events[0].userData, 4);
}

class Channel : public IVMessageChannelListener {
 public:
  void OnChannelMessage(VString id, uint32_t value) override {
    got.emplace_back(enginetest::Text(id), value);
  }
  std::vector<std::pair<std::string, uint32_t> > got;
};

std::string AlternativeService(const char* reason, const char* action) {
  return std::string("<?xml version=\"1.0\"?>\r\n<ims-3gpp version=\"1\"><alternative-service>"
                     "<type>restoration</type><reason>") +
         reason + "</reason><action>" + action + "</action></alternative-service></ims-3gpp>";
}

TEST_F(PsEnginemVoIPTest, AlternativeServiceAskingForInitialRegistrationPostsTheRegisterCommand) {
  struct Case {
    const char* status;
    const char* type;
    std::string body;
    bool posted;
  } const cases[] = {
      {"200 OK", "application/3gpp-ims+xml",
       AlternativeService("Register Request", "initial-registration"), true},
      {"503 Service Unavailable", "application/3gpp-ims+xml",
       AlternativeService("Register Request", "initial-registration"), true},
      {"200 OK", "application/3gpp-ims+xml",
       AlternativeService("register request", "initial-registration"), false},
      {"200 OK", "application/3gpp-ims+xml", AlternativeService("Register Request", "restart"),
       false},
      {"200 OK", "application/3GPP-ims+xml",
       AlternativeService("Register Request", "initial-registration"), false},
      {"200 OK", "application/3gpp-ims+xml", "<ims-3gpp version=\"1\"/>", false},
  };
  Channel channel;
  IBaseApi::GetBaseFactory()->GetMessageChannel()->AddListener(&channel);
  int n = 0;
  for (const Case& c : cases) {
    channel.got.clear();
    listener.events.clear();
    ASSERT_EQ(engine->Subscribe(Uris({"sip:b@x.com", "sip:c@x.com"}), ++n), 0);
    std::string sent = sip.peer.Next("SUBSCRIBE ");
    std::string response = "SIP/2.0 " + std::string(c.status) + "\r\nVia: " +
                           HeaderOf(sent, "Via") + "\r\nFrom: " + HeaderOf(sent, "From") +
                           "\r\nTo: " + HeaderOf(sent, "To") + ";tag=p" + std::to_string(n) +
                           "\r\nCall-ID: " + HeaderOf(sent, "Call-ID") + "\r\nCSeq: " +
                           HeaderOf(sent, "CSeq") + "\r\nContact: <" + sip.PeerUri() +
                           ">\r\nExpires: 600\r\nContent-Type: " + c.type +
                           "\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n\r\n" +
                           c.body;
    sip.peer.SendTo(sip.stack.port, response);
    sip.peer.Collect(60);
    ASSERT_EQ(listener.events.size(), 1u) << c.status;
    if (c.posted) {
      EXPECT_EQ(channel.got, (std::vector<std::pair<std::string, uint32_t> >{
                                 {"ForceRegisterEngineCmd", 1u}}))
          << c.body;
    } else {
      EXPECT_TRUE(channel.got.empty()) << c.type << " " << c.body;
    }
  }
  IBaseApi::GetBaseFactory()->GetMessageChannel()->RemoveListener(&channel);
}

TEST_F(PsEnginemVoIPTest, SecondStartKeepsTheFirstListener) {
  pstest::EngineListener other;
  EXPECT_EQ(engine->Start(&other), 0);
  EXPECT_TRUE(Contains("Because Already has Started PSEngine!, return value is true"));
  Subscribed({"sip:b@x.com", "sip:c@x.com"}, 2);
  EXPECT_EQ(listener.events.size(), 1u);
  EXPECT_TRUE(other.events.empty());
}

}  // namespace

namespace {

// sipp as the presence server: it accepts our list subscription and sends the buddies' status.
class PsEngineSippTest : public pstest::EngineFixture {};

TEST_F(PsEngineSippTest, SippAcceptsTheListSubscriptionAndItsNotifyIsDeliveredAndAnswered) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  publicUri = "sip:alice@127.0.0.1:" + std::to_string(sippPort);
  ISipFactory::GetSipFactory()->GetSipStackManager()->GetConfig()->publicUri = publicUri.c_str();
  int status = siptest::RunSipp("../../../Engine/PsEnginemVoIP", "presence_server", sippPort, 0, [&] {
    ASSERT_EQ(engine->Subscribe(Uris({"sip:b@x.com", "sip:c@x.com"}), 21), 0);
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(listener.events.size(), 1u);
  EXPECT_EQ(listener.events[0].code, 200);
  EXPECT_EQ(listener.events[0].kind, "PS_SINGLE_SUBSCRIBE");
  ASSERT_EQ(listener.deliveries.size(), 1u);
  ASSERT_EQ(listener.deliveries[0].buddies.size(), 1u);
  EXPECT_EQ(listener.deliveries[0].buddies[0].first, "sip:b@x.com");
  EXPECT_EQ(listener.deliveries[0].buddies[0].second, "busy");
  EXPECT_EQ(listener.deliveries[0].code, 200);
  EXPECT_EQ(listener.deliveries[0].userData, 21);
}

}  // namespace
