// Presence publication (RFC 3903) with a kernel socket as the presence server: the PUBLISH
// built from section "PS_PUBLISH", the entity tag carried into the next PUBLISH of the type,
// the silent retries of 408/412 (RFC 3903 6: 412 means the tag is unknown) up to three in a
// row, the removal, and the operator status record published by PublishermVoIP with only
// the results other than a successful refresh passed on (fake clock for the refresh).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineTestUtil.h"
#include "PsEngine/IPsFactory.h"
#include "PsEnginemVoIP/PublishermVoIP.h"
#include "PublishManager.h"
#include "QH_TestClock.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"

namespace {

using enginetest::Body;
using enginetest::Contains;
using enginetest::HeaderOf;

struct Result {
  std::string type;
  int state;
  int code;
  void* userData;
};

class Recorder : public IPublishManagerListener {
 public:
  void OnPublished(const char* type, int state, IXmlDocument*, IXmlDocument*, int code,
                   ISipHeaders*, void* userData) override {
    results.push_back({type ? type : "(null)", state, code, userData});
  }
  std::vector<Result> results;
};

class NoSubscribe : public IPresenceSubscriberListener {
 public:
  void OnSubscribed(IPsSubscriber*, int, unsigned long) override {}
  bool OnNotify(IPsSubscriber*, ISipHeaders*, ISipContents*) override { return true; }
};

class EngineListener : public TsPsEngineListener {
 public:
  void OnNotify(Vector<Buddy>, int, int, int, int) override {}
  void OnSubscribeEvent(int, const char*, const char*, int) override {}
  void OnPublished(int code, int userData) override {
    codes.push_back(code);
    cookies.push_back(userData);
  }
  std::vector<int> codes;
  std::vector<int> cookies;
};

class PublishManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(11000000);
    ASSERT_TRUE(_sip.Start());
    IBaseApi::GetBaseFactory()->GetConfig()->SetPublicUri("sip:alice@example.com");
    PublishManager::s_failureCount = 0;
    _config.Set("PS_PUBLISH", "Request-Uri", _sip.PeerUri("presence").c_str());
    _config.Set("PS_PUBLISH", "Event", "presence");
    _config.Set("PS_PUBLISH", "Expires", "60");
    _config.Set("PS_PUBLISH", "To-Header", "<|PublicUri|>");
    _config.Set("PS_PUBLISH", "P-Preferred-Identity", "<|PublicUri|>");
    _config.Set("PS_PUBLISH", "Content-Type", "text/plain");
    _config.Set("PS_PUBLISH", "Refresh-rate", "50");
    Start(&_recorder);
    _manager = IPsFactory::GetPsFactory()->GetPublishManager();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    IPsFactory::GetPsFactory()->Stop();
    _config.Clear();
    _sip.Stop();
    QH_TestClockRemove();
  }
  void Start(IPublishManagerListener* listener) {
    IPsFactory::GetPsFactory()->Start(listener, &_noSubscribe);
  }
  void Run(int ms) {
    for (int t = 0; t < ms; t += 100) {
      QH_TestClockAdvance(100);
      siptest::PumpOnce();
    }
  }
  std::string Published(const std::string& status, const std::string& extra = "") {
    std::string sent = _sip.peer.Next("PUBLISH ");
    if (!sent.empty()) _sip.Answer(sent, status, extra);
    // Pumped only: a retry the answer brings out stays queued for the next read.
    for (int i = 0; i < 60; ++i) {
      siptest::PumpOnce();
      usleep(1000);
    }
    return sent;
  }

  enginetest::StackFixture _sip;
  enginetest::ConfigValues _config;
  Recorder _recorder;
  NoSubscribe _noSubscribe;
  IPublishManager* _manager = nullptr;
};

TEST_F(PublishManagerTest, PublishCarriesTheSectionsHeadersAndItsResultIsReported) {
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "sip:alice@example.com\\c\\2\\\\", 4), 0);
  std::string sent = Published("200 OK", "SIP-ETag: dx200xyz\r\nExpires: 60\r\n");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("PUBLISH " + _sip.PeerUri("presence") + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "Event"), "presence");
  EXPECT_EQ(HeaderOf(sent, "Expires"), "60");
  EXPECT_EQ(HeaderOf(sent, "To"), "<sip:alice@example.com>");
  EXPECT_EQ(HeaderOf(sent, "P-Preferred-Identity"), "<sip:alice@example.com>");
  EXPECT_EQ(HeaderOf(sent, "Content-Type"), "text/plain");
  EXPECT_EQ(HeaderOf(sent, "SIP-If-Match"), "");
  EXPECT_EQ(Body(sent), "sip:alice@example.com\\c\\2\\\\");
  ASSERT_EQ(_recorder.results.size(), 1u);
  EXPECT_EQ(_recorder.results[0].type, "PS_PUBLISH");
  EXPECT_EQ(_recorder.results[0].state, 3);
  EXPECT_EQ(_recorder.results[0].code, 200);
  EXPECT_EQ(_recorder.results[0].userData, reinterpret_cast<void*>(4));

  // The same type reuses the usage: the new state modifies the publication (RFC 3903 4.4).
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "sip:alice@example.com\\c\\6\\\\", 5), 0);
  std::string modify = Published("200 OK", "SIP-ETag: kwj449s\r\nExpires: 60\r\n");
  EXPECT_EQ(HeaderOf(modify, "SIP-If-Match"), "dx200xyz");
  EXPECT_EQ(Body(modify), "sip:alice@example.com\\c\\6\\\\");

  EXPECT_EQ(_manager->StopPublish("PS_PUBLISH", 6), 0);
  std::string removal = Published("200 OK", "SIP-ETag: kwj449s\r\nExpires: 0\r\n");
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  EXPECT_EQ(HeaderOf(removal, "SIP-If-Match"), "kwj449s");
  EXPECT_EQ(Body(removal), "");
}

TEST_F(PublishManagerTest, ThreeFailuresInARowAreRetriedSilentlyAndTheFourthIsReported) {
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "x", 1), 0);
  for (int i = 0; i < 3; ++i) {
    ASSERT_FALSE(Published("412 Conditional Request Failed").empty()) << i;
    EXPECT_TRUE(_recorder.results.empty()) << i;
  }
  ASSERT_FALSE(Published("412 Conditional Request Failed").empty());
  ASSERT_EQ(_recorder.results.size(), 1u);
  EXPECT_EQ(_recorder.results[0].code, 412);
  EXPECT_EQ(PublishManager::s_failureCount, 0);
  EXPECT_EQ(_sip.peer.Collect(100).find("PUBLISH "), std::string::npos) << "no fifth try";
}

TEST_F(PublishManagerTest, SuccessBetweenFailuresStartsTheCountAgain) {
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "x", 1), 0);
  Published("408 Request Timeout");
  Published("408 Request Timeout");
  Published("200 OK", "SIP-ETag: e1\r\nExpires: 60\r\n");
  ASSERT_EQ(_recorder.results.size(), 1u);
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "y", 2), 0);
  for (int i = 0; i < 3; ++i) Published("412 Conditional Request Failed");
  EXPECT_EQ(_recorder.results.size(), 1u) << "three more are silent again";
  Published("412 Conditional Request Failed");
  EXPECT_EQ(_recorder.results.size(), 2u);
}

TEST_F(PublishManagerTest, OtherFailuresAreReportedAtOnce) {
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "x", 1), 0);
  Published("403 Forbidden");
  ASSERT_EQ(_recorder.results.size(), 1u);
  EXPECT_EQ(_recorder.results[0].code, 403);
}

TEST_F(PublishManagerTest, BodyWithoutContentTypeOrUnknownTypeIsRefused) {
  IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("PS_PUBLISH", "Content-Type");
  EXPECT_EQ(_manager->Publish("PS_PUBLISH", "x", 1), -1);
  EXPECT_TRUE(Contains("<Bad Param> (!contentType.IsEmpty())"));
  EXPECT_EQ(_manager->StopPublish("PS_OTHER", 1), -1);
  EXPECT_TRUE(Contains("publisher is NOT exist. publishType=PS_OTHER"));
  EXPECT_EQ(_sip.peer.Collect(100), "");
}

TEST_F(PublishManagerTest, EmptyContentsSendsAPublishWithoutBody) {
  ASSERT_EQ(_manager->Publish("PS_PUBLISH", "", 1), 0);
  std::string sent = Published("200 OK", "SIP-ETag: e1\r\nExpires: 60\r\n");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(Body(sent), "");
  EXPECT_EQ(HeaderOf(sent, "Content-Type"), "");
}

class PublishermVoIPTest : public PublishManagerTest {
 protected:
  void SetUp() override {
    PublishManagerTest::SetUp();
    Start(PublishermVoIP::GetPublishermVoIP());
    PublishermVoIP::GetPublishermVoIP()->SetListener(&_engine);
  }
  void TearDown() override {
    PublishermVoIP::GetPublishermVoIP()->SetListener(nullptr);
    PublishManagerTest::TearDown();
  }
  EngineListener _engine;
};

TEST_F(PublishermVoIPTest, StatusIsPublishedAsTheRecordOfUriBareContactAndCode) {
  std::string contact = "<sip:alice@127.0.0.1:" + std::to_string(_sip.stack.port) +
                        ";transport=udp>;expires=600";
  ASSERT_TRUE(ISipFactory::GetSipFactory()->GetSipStackManager()->SetContact(contact.c_str()));
  ASSERT_EQ(PublishermVoIP::GetPublishermVoIP()->Publish(Buddy("", "busy"), 12), 0);
  std::string sent = Published("200 OK", "SIP-ETag: e1\r\nExpires: 60\r\n");
  EXPECT_EQ(Body(sent), "sip:alice@example.com\\sip:alice@127.0.0.1:" +
                            std::to_string(_sip.stack.port) + "\\6\\\\");
  EXPECT_EQ(_engine.codes, (std::vector<int>{200}));
  EXPECT_EQ(_engine.cookies, (std::vector<int>{12}));
  // The refresh at half of 60 s goes out without body; its success is not passed on.
  Run(30500);
  std::string refresh = Published("200 OK", "SIP-ETag: e2\r\nExpires: 60\r\n");
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(HeaderOf(refresh, "SIP-If-Match"), "e1");
  EXPECT_EQ(_engine.codes, (std::vector<int>{200}));
  EXPECT_EQ(PublishermVoIP::GetPublishermVoIP()->StopPublish(13), 0);
  Published("200 OK", "SIP-ETag: e2\r\nExpires: 0\r\n");
  EXPECT_EQ(_engine.codes, (std::vector<int>{200, 200}));
  EXPECT_EQ(_engine.cookies.back(), 13);
}

TEST_F(PublishermVoIPTest, WithoutPublicUriNothingIsPublished) {
  SipStackManager::Get()->GetConfig()->publicUri = "";
  EXPECT_EQ(PublishermVoIP::GetPublishermVoIP()->Publish(Buddy("", "online"), 1), -10002);
  EXPECT_TRUE(Contains("<Bad Param> (!publicUri.IsEmpty())"));
  SipStackManager::Get()->GetConfig()->publicUri = "sip:alice@example.com";
  EXPECT_EQ(_sip.peer.Collect(100), "");
}

}  // namespace
