// The conference watcher (RFC 4575 event package over RFC 6665) with a kernel socket as the
// focus: the SUBSCRIBE it sends, every NOTIFY answered once (200, 400 for a non-final one
// without body, 415 for a body that is not conference-info), bodies decoded into one
// conference-information object only while started, and the reports to its listener.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IConferenceInfoWatcher.h"
#include "ConferenceInfo.h"
#include "ConferenceInfoFactory.h"
#include "EngineTestUtil.h"

namespace {

using enginetest::Contains;
using enginetest::HeaderOf;

// Stands in for the RFC 4575 reader: keeps every body it was given.
class FakeInfo : public ConferenceInfo {
 public:
  bool Decode(const char* text) override {
    decoded.push_back(text ? text : "");
    return true;
  }
  void ToPrint() override { ++printed; }
  std::vector<std::string> decoded;
  int printed = 0;
};

bool MakeFakeInfo(IConferenceInfo** info) {
  *info = V_NEW(VRefObject<FakeInfo>);
  return true;
}

struct Report {
  std::string what;
  int code;
  std::string body;
  IConferenceInfo* info;
};

class Listener : public IConferenceInfoListener {
 public:
  void OnStarted(IConferenceInfoWatcher*, void* u) override { Add("started", 0, "", u); }
  void OnRefreshed(IConferenceInfoWatcher*, void* u) override { Add("refreshed", 0, "", u); }
  void OnStopped(IConferenceInfoWatcher*, void* u) override { Add("stopped", 0, "", u); }
  void OnError(IConferenceInfoWatcher*, int code, void* u) override { Add("error", code, "", u); }
  void OnReceiveConferenceInfo(IConferenceInfoWatcher*, IConferenceInfo* info, VString body,
                               void* u) override {
    Add("info", 0, enginetest::Text(body), u);
    reports.back().info = info;
  }
  void Add(const char* what, int code, const std::string& body, void* u) {
    reports.push_back({what, code, body, nullptr});
    lastUserData = u;
  }
  std::vector<Report> reports;
  void* lastUserData = nullptr;
};

const char kInfo[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<conference-info xmlns=\"urn:ietf:params:xml:ns:conference-info\" "
    "entity=\"sips:conf233@example.com\" state=\"full\" version=\"1\"/>\n";

class ConferenceInfoWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_sip.Start());
    ConferenceInfoFactory::SetConferenceInfoMaker(&MakeFakeInfo);
    IConferenceInfoWatcher* made = nullptr;
    ASSERT_TRUE(
        IConferenceInfoFactory::GetConferenceInfoFactory()->CreateConferenceInfoWatcher(&made));
    _watcher = VRefPtr<IConferenceInfoWatcher>(made, true);
    _watcher->SetRequestUri(("\"Focus\" <" + _sip.PeerUri("conf") + ">").c_str());
  }
  void TearDown() override {
    _watcher = nullptr;
    ConferenceInfoFactory::SetConferenceInfoMaker(nullptr);
    _sip.Stop();
  }
  std::string Started() {
    EXPECT_TRUE(_watcher->Start(&_listener, &_cookie));
    std::string sent = _sip.peer.Next("SUBSCRIBE ");
    _sip.Answer(sent, "200 OK", "Expires: 3600\r\n");
    _sip.peer.Collect(60);
    return sent;
  }
  std::string Notify(const std::string& sent, int cseq, const std::string& state,
                     const std::string& type, const std::string& body) {
    return _sip.Notify(sent, cseq, "conference", state, type, body);
  }

  enginetest::StackFixture _sip;
  Listener _listener;
  int _cookie = 0;
  VRefPtr<IConferenceInfoWatcher> _watcher;
};

TEST_F(ConferenceInfoWatcherTest, SubscribeAsksForConferenceInfoAtTheBareFocusUri) {
  EXPECT_TRUE(_watcher->AddHeader("P-Preferred-Identity", "<sip:alice@example.com>"));
  std::string sent = Started();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("SUBSCRIBE " + _sip.PeerUri("conf") + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "Event"), "conference");
  EXPECT_EQ(HeaderOf(sent, "Accept"), "application/conference-info+xml");
  EXPECT_EQ(HeaderOf(sent, "Expires"), "3600");
  EXPECT_EQ(HeaderOf(sent, "P-Preferred-Identity"), "<sip:alice@example.com>");
  ASSERT_EQ(_listener.reports.size(), 1u);
  EXPECT_EQ(_listener.reports[0].what, "started");
  EXPECT_EQ(_listener.lastUserData, &_cookie);
}

TEST_F(ConferenceInfoWatcherTest, ExpiryAndPlainUriAreTakenAsGiven) {
  _watcher->SetRequestUri(_sip.PeerUri("room").c_str());
  _watcher->SetExpireTime(600);
  ASSERT_TRUE(_watcher->Start(&_listener, nullptr));
  std::string sent = _sip.peer.Next("SUBSCRIBE ");
  EXPECT_EQ(sent.rfind("SUBSCRIBE " + _sip.PeerUri("room") + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "Expires"), "600");
}

TEST_F(ConferenceInfoWatcherTest, NotifysDecodeIntoOneObjectWhileStarted) {
  std::string sent = Started();
  EXPECT_EQ(_watcher->GetConferenceInfo(), nullptr);
  std::string answer = Notify(sent, 1, "active;expires=3600", "application/conference-info+xml", kInfo);
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  answer = Notify(sent, 2, "active;expires=3500", "application/conference-info+xml", kInfo);
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  FakeInfo* info = static_cast<FakeInfo*>(_watcher->GetConferenceInfo());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->decoded, (std::vector<std::string>{kInfo, kInfo}));
  EXPECT_EQ(info->printed, 2);
  ASSERT_EQ(_listener.reports.size(), 3u);
  EXPECT_EQ(_listener.reports[1].what, "info");
  EXPECT_EQ(_listener.reports[1].body, kInfo);
  EXPECT_EQ(_listener.reports[2].info, info);
}

TEST_F(ConferenceInfoWatcherTest, NotifyBeforeTheAcceptanceIsAnsweredButNotDecoded) {
  ASSERT_TRUE(_watcher->Start(&_listener, nullptr));
  std::string sent = _sip.peer.Next("SUBSCRIBE ");
  std::string answer = Notify(sent, 1, "active;expires=3600", "application/conference-info+xml", kInfo);
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  EXPECT_EQ(_watcher->GetConferenceInfo(), nullptr);
  EXPECT_TRUE(_listener.reports.empty());
}

TEST_F(ConferenceInfoWatcherTest, EveryNotifyIsAnsweredOnceByWhatItCarries) {
  std::string sent = Started();
  struct Case {
    const char* state;
    const char* type;
    const char* body;
    const char* status;
  } const cases[] = {
      {"active;expires=3600", "", "", "400"},
      {"active;expires=3600", "application/pidf+xml", "<presence/>", "415"},
      {"active;expires=3600", "Application/Conference-Info+XML", kInfo, "200"},
  };
  int cseq = 0;
  for (const Case& c : cases) {
    std::string answer = Notify(sent, ++cseq, c.state, c.type, c.body);
    EXPECT_EQ(answer.rfind(std::string("SIP/2.0 ") + c.status + " ", 0), 0u)
        << c.type << "\n" << answer;
    EXPECT_EQ(answer.find("SIP/2.0 ", 1), std::string::npos) << "one answer";
  }
  ASSERT_EQ(_listener.reports.size(), 2u) << "only the conference-info body is reported";
  EXPECT_EQ(_listener.reports[1].what, "info");
}

TEST_F(ConferenceInfoWatcherTest, FinalNotifyWithoutBodyEndsTheWatchSilently) {
  std::string sent = Started();
  std::string answer = Notify(sent, 1, "terminated;reason=noresource", "", "");
  EXPECT_EQ(answer.rfind("SIP/2.0 200 ", 0), 0u) << answer;
  ASSERT_EQ(_listener.reports.size(), 1u);
  EXPECT_FALSE(_watcher->Stop()) << "no longer started";
  EXPECT_TRUE(Contains("ConferenceInfoWatcher has not started"));
}

TEST_F(ConferenceInfoWatcherTest, RefusedSubscribeIsReportedWithItsCode) {
  ASSERT_TRUE(_watcher->Start(&_listener, &_cookie));
  std::string sent = _sip.peer.Next("SUBSCRIBE ");
  _sip.Answer(sent, "403 Forbidden");
  _sip.peer.Collect(60);
  ASSERT_EQ(_listener.reports.size(), 1u);
  EXPECT_EQ(_listener.reports[0].what, "error");
  EXPECT_EQ(_listener.reports[0].code, 403);
}

TEST_F(ConferenceInfoWatcherTest, StoppedWatcherSendsTheRemovalAndCannotStartAgain) {
  std::string sent = Started();
  EXPECT_TRUE(_watcher->Stop());
  std::string removal = _sip.peer.Next("SUBSCRIBE ");
  EXPECT_EQ(HeaderOf(removal, "Expires"), "0");
  EXPECT_EQ(HeaderOf(removal, "Call-ID"), HeaderOf(sent, "Call-ID"));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_watcher->Start(&_listener, nullptr));
  EXPECT_TRUE(Contains("Subscriber is not CREATED!"));
  EXPECT_FALSE(_watcher->AddHeader("X", "y"));
}

TEST_F(ConferenceInfoWatcherTest, StartWithoutRequestUriIsRefused) {
  IConferenceInfoWatcher* made = nullptr;
  ASSERT_TRUE(IConferenceInfoFactory::GetConferenceInfoFactory()->CreateConferenceInfoWatcher(&made));
  VRefPtr<IConferenceInfoWatcher> fresh(made, true);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(fresh->Start(&_listener, nullptr));
  EXPECT_TRUE(Contains("Request URI must set first!"));
  EXPECT_EQ(_sip.peer.Collect(100), "");
}

}  // namespace
