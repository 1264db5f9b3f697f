// The publisher on loopback with a kernel socket as the state agent, on the fake clock
// (RFC 3903): the initial PUBLISH without SIP-If-Match, the entity tag from SIP-ETag, the
// refresh at the rate's share of Expires with SIP-If-Match and no body, modification,
// removal with Expires 0, failures dropping the tag, and the refusals by state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OutDialog/OutDialogTestUtil.h"
#include "Publisher/Publisher.h"
#include "QH_TestClock.h"
#include "SipApi/IPublisherFactory.h"
#include "SipKernelPeer.h"

namespace {

using outtest::HeaderOf;
using outtest::ResponseTo;
using refertest::Logged;

struct Report {
  int state;
  unsigned long code;
  bool request;
  void* userData;
};

class Listener : public IPublisherListener {
 public:
  void OnReceiveResponse(IPublisher*, int state, ISipRequest* request, ISipResponse*,
                         unsigned long code, void* userData) override {
    reports.push_back({state, code, request != nullptr, userData});
  }
  std::vector<Report> reports;
};

class PublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    ASSERT_TRUE(_stack.Start());
    _peer.OnlyFrom(_stack.port);
    qxplatform::LogCaptureClear();
    ASSERT_TRUE(IPublisherFactory::GetPublisherFactory()->CreatePublisher(&_publisher));
    std::string uri = "sip:alice@127.0.0.1:" + std::to_string(_peer.port);
    _publisher->SetRequestUri(uri.c_str());
    VRefPtr<ISipHeaders> headers;
    ASSERT_TRUE(IPublisherFactory::GetPublisherFactory()->CreateSipHeaders(&headers));
    headers->AddHeader("To", ("<" + uri + ">").c_str());
    headers->AddHeader("Event", "presence");
    headers->AddHeader("Expires", "3600");
    _publisher->SetHeaders(headers.Get());
    SetBody("<open/>");
    _publisher->SetPublisherListener(&_listener);
  }
  void TearDown() override {
    _publisher = nullptr;
    IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Stop();
    _stack.Stop();
    QH_TestClockRemove();
  }
  void SetBody(const char* text) {
    VRefPtr<ISipContents> body;
    ASSERT_TRUE(IPublisherFactory::GetPublisherFactory()->CreateSipContents(&body));
    body->SetContentType("application", "pidf+xml");
    body->SetContent(text);
    _publisher->SetContents(body.Get());
  }
  Publisher* Impl() { return static_cast<Publisher*>(_publisher.Get()); }
  // The next PUBLISH the agent got, answered with status and extra headers.
  std::string Answer(const std::string& status, const std::string& extra) {
    std::string got = _peer.Next("PUBLISH ");
    EXPECT_FALSE(got.empty());
    _peer.SendTo(_stack.port, ResponseTo(got, status, extra));
    _peer.Collect(60);
    return got;
  }
  std::string After(int ms) {
    QH_TestClockAdvance(ms);
    return _peer.Collect(60);
  }

  refertest::LoopbackStack _stack;
  siptest::KernelPeer _peer{true};
  Listener _listener;
  VRefPtr<IPublisher> _publisher;
  int _user = 0;
};

TEST_F(PublisherTest, PublicationIsRefreshedWithItsEntityTagAndNoBodyBeforeItExpires) {
  ASSERT_TRUE(_publisher->ExecutePublication(80, &_user));
  EXPECT_EQ(Impl()->GetPublishState(), 2);
  std::string first = Answer("200 OK", "SIP-ETag: e1\r\nExpires: 3600\r\n");
  EXPECT_EQ(HeaderOf(first, "SIP-If-Match"), "");
  EXPECT_EQ(HeaderOf(first, "Event"), "presence");
  EXPECT_EQ(HeaderOf(first, "Expires"), "3600");
  EXPECT_NE(first.find("\r\n\r\n<open/>"), std::string::npos);
  EXPECT_EQ(Impl()->GetPublishState(), 3);
  EXPECT_EQ(refertest::Text(Impl()->GetEntityTag()), "e1");
  ASSERT_EQ(_listener.reports.size(), 1u);
  EXPECT_EQ(_listener.reports[0].state, 3);
  EXPECT_EQ(_listener.reports[0].code, 200u);
  EXPECT_EQ(_listener.reports[0].userData, &_user);

  // 3600 s at 80 %: 2,880,000 ms.
  EXPECT_EQ(After(2879000).find("PUBLISH "), std::string::npos);
  QH_TestClockAdvance(1000);
  refertest::PumpOnce();
  EXPECT_EQ(Impl()->GetPublishState(), 4);
  std::string refresh = Answer("200 OK", "SIP-ETag: e2\r\nExpires: 3600\r\n");
  EXPECT_EQ(HeaderOf(refresh, "SIP-If-Match"), "e1");
  EXPECT_EQ(HeaderOf(refresh, "Content-Length"), "0");
  EXPECT_EQ(HeaderOf(refresh, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(std::stoi(HeaderOf(refresh, "CSeq")), std::stoi(HeaderOf(first, "CSeq")) + 1);
  EXPECT_EQ(Impl()->GetPublishState(), 5);
  EXPECT_EQ(refertest::Text(Impl()->GetEntityTag()), "e2");
  EXPECT_EQ(_listener.reports.back().userData, nullptr);

  // A new state with the tag is a modification.
  SetBody("<closed/>");
  ASSERT_TRUE(_publisher->ExecutePublication(80, nullptr));
  std::string modify = Answer("202 Accepted", "SIP-ETag: e3\r\nExpires: 1800\r\n");
  EXPECT_EQ(HeaderOf(modify, "SIP-If-Match"), "e2");
  EXPECT_NE(modify.find("\r\n\r\n<closed/>"), std::string::npos);
  EXPECT_EQ(Impl()->GetPublishState(), 3);

  ASSERT_TRUE(_publisher->RemovePublication(nullptr));
  EXPECT_EQ(Impl()->GetPublishState(), 6);
  std::string removal = Answer("200 OK", "SIP-ETag: e3\r\nExpires: 0\r\n");
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  EXPECT_EQ(HeaderOf(removal, "Content-Length"), "0");
  EXPECT_EQ(HeaderOf(removal, "SIP-If-Match"), "e3");
  EXPECT_EQ(Impl()->GetPublishState(), 1);
  EXPECT_EQ(refertest::Text(Impl()->GetEntityTag()), "");
  // The killed timer sends nothing more.
  EXPECT_EQ(After(2000000).find("PUBLISH "), std::string::npos);
  EXPECT_EQ(_stack.Dialogs(), 0u);
}

TEST_F(PublisherTest, FailedOrUnusableAnswersEndIdleAndDropTheTag) {
  struct Case {
    const char* status;
    const char* extra;
  } const cases[] = {
      {"200 OK", "SIP-ETag: e1\r\n"},
      {"204 No Content", "SIP-ETag: e1\r\nExpires: 60\r\n"},
      {"412 Conditional Request Failed", ""},
      {"423 Interval Too Brief", "Min-Expires: 7200\r\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(_publisher->ExecutePublication(80, nullptr)) << c.status;
    Answer(c.status, c.extra);
    EXPECT_EQ(Impl()->GetPublishState(), 1) << c.status;
    EXPECT_EQ(refertest::Text(Impl()->GetEntityTag()), "") << c.status;
    EXPECT_EQ(_listener.reports.back().state, 1) << c.status;
    EXPECT_EQ(_listener.reports.back().code, std::stoul(c.status)) << c.status;
  }
  EXPECT_EQ(After(4000000).find("PUBLISH "), std::string::npos);
}

TEST_F(PublisherTest, RefusedRefreshDropsTheTagAndTheNextPublicationIsAnInitialOne) {
  ASSERT_TRUE(_publisher->ExecutePublication(50, nullptr));
  Answer("200 OK", "SIP-ETag: e1\r\nExpires: 60\r\n");
  ASSERT_TRUE(_publisher->RefreshPublication(nullptr));
  std::string refresh = Answer("412 Conditional Request Failed", "");
  EXPECT_EQ(HeaderOf(refresh, "SIP-If-Match"), "e1");
  EXPECT_EQ(Impl()->GetPublishState(), 1);
  SetBody("<open/>");
  ASSERT_TRUE(_publisher->ExecutePublication(50, nullptr));
  std::string again = Answer("200 OK", "SIP-ETag: e9\r\nExpires: 60\r\n");
  EXPECT_EQ(HeaderOf(again, "SIP-If-Match"), "");
  EXPECT_EQ(Impl()->GetPublishState(), 3);
}

TEST_F(PublisherTest, OperationsOutOfTurnAreRefused) {
  EXPECT_FALSE(_publisher->RefreshPublication(nullptr));
  EXPECT_TRUE(Logged("Invalid state. Returning false. (1)"));
  EXPECT_FALSE(_publisher->RemovePublication(nullptr));
  EXPECT_TRUE(Logged("Invalid state. Returning false."));
  ASSERT_TRUE(_publisher->ExecutePublication(80, nullptr));
  EXPECT_FALSE(_publisher->RefreshPublication(nullptr));
  Answer("200 OK", "SIP-ETag: e1\r\nExpires: 20\r\n");
  ASSERT_TRUE(_publisher->RefreshPublication(nullptr));
  EXPECT_FALSE(_publisher->RefreshPublication(nullptr));
  EXPECT_TRUE(Logged("Invalid state. Returning false. (4)"));
  // The refresh timer firing (16 s, before Timer F) while a refresh is unanswered cannot
  // refresh: state 0, reported.
  size_t before = _listener.reports.size();
  After(16000);
  EXPECT_EQ(Impl()->GetPublishState(), 0);
  ASSERT_EQ(_listener.reports.size(), before + 1);
  EXPECT_EQ(_listener.reports.back().state, 0);
  EXPECT_EQ(_listener.reports.back().code, 0u);
  EXPECT_FALSE(_listener.reports.back().request);
  ASSERT_TRUE(_publisher->RemovePublication(nullptr));
  EXPECT_FALSE(_publisher->RemovePublication(nullptr));
}

TEST_F(PublisherTest, UnansweredPublicationEndsIdleWith408) {
  ASSERT_TRUE(_publisher->ExecutePublication(80, nullptr));
  for (int t = 0; t < 33000; t += 500) After(500);
  ASSERT_FALSE(_listener.reports.empty());
  EXPECT_EQ(_listener.reports.back().code, 408u);
  EXPECT_EQ(Impl()->GetPublishState(), 1);
}

}  // namespace
