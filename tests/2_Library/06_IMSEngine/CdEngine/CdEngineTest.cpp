// Capability discovery over OPTIONS on a loopback stack with a kernel socket as the peer:
// feature tags written as Contact parameters (RFC 3840 9: quoted string values, ":" of a URN
// escaped in the 3GPP tags), Accept-Contact with "*" (RFC 3841 10), the queue of ten queries in
// flight, the peer's Contact read back, and the answers to a peer's queries.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "CdEngine.h"
#include "OutDialog/OutDialogTestUtil.h"
#include "QH_TestClock.h"
#include "SipApi/IOutDialogFactory.h"
#include "SipKernelPeer.h"
#include "android/log_capture.h"

namespace {

using outtest::HeaderOf;

std::string S(const VString& v) { return std::string(static_cast<const char*>(v)); }

std::vector<std::string> Strings(const Vector<VString>& v) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < v.Size(); ++i) out.push_back(S(v[i]));
  return out;
}

Vector<VString> List(const std::vector<std::string>& v) {
  Vector<VString> out;
  for (const std::string& s : v) out.PushBack(VString(s.c_str()));
  return out;
}

class Listener : public TsCdListener {
 public:
  void OnSendCapability(const char* from, const char* to, const char* contact,
                        Vector<VString> caps, int status, void* userData) override {
    answers.push_back({S(from), S(to), S(contact), Strings(caps), status, userData});
  }
  void OnPreRequestCapability(const char* from, const char*) override { pre.push_back(from); }
  void OnRequestCapabilityAsynch(const char* from, const char*, const char*, Vector<VString> caps,
                                 VString callId) override {
    asynch.push_back(std::string(from) + "|" + S(callId));
    asynchCaps = Strings(caps);
  }
  void OnRequestCapability(const char* from, const char* to, const char* contact,
                           Vector<VString> caps) override {
    queries.push_back(std::string(from) + "|" + to + "|" + contact);
    queryCaps = Strings(caps);
  }
  void OnCapabilityChanged() override { ++changed; }
  struct Answer {
    std::string from, to, contact;
    std::vector<std::string> caps;
    int status;
    void* userData;
  };
  std::vector<Answer> answers;
  std::vector<std::string> pre, asynch, queries, asynchCaps, queryCaps;
  int changed = 0;
};

class CdEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_stack.Start());
    ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Start());
    ASSERT_TRUE(Engine()->Start(&listener));
    Engine()->RemoveAllCapabilities();
    Engine()->SetAccept("");
    Engine()->SetPPreferredIdentity("");
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    Engine()->RemoveAllCapabilities();
    IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->Stop();
    _stack.Stop();
  }
  static CdEngine* Engine() { return static_cast<CdEngine*>(TsCdEngineFactory::GetCdEngineApi()); }
  std::string Target(int i) { return "sip:peer" + std::to_string(i) + "@127.0.0.1:" + std::to_string(peer.port); }
  std::string Ours() { return "<sip:127.0.0.1:" + std::to_string(_stack.port) + ">"; }
  // OPTIONS requests seen on the wire, up to count (each datagram is one message).
  std::vector<std::string> Options(size_t count, int rounds = 40) {
    for (int r = 0; r < rounds && _options.size() < count; ++r) {
      std::string got = peer.Collect(40);
      for (size_t at = got.find("OPTIONS "); at != std::string::npos;) {
        size_t next = got.find("OPTIONS sip:", at + 1);
        std::string one = got.substr(at, next == std::string::npos ? std::string::npos : next - at);
        // Retransmissions (RFC 3261 17.1.2.2) are the same request again.
        if (_seen.insert(HeaderOf(one, "Call-ID")).second) _options.push_back(one);
        at = next;
      }
    }
    std::vector<std::string> out = _options;
    _options.clear();
    return out;
  }
  void Answer(const std::string& request, const std::string& status, const std::string& extra) {
    peer.SendTo(_stack.port, outtest::ResponseTo(request, status, extra));
  }
  bool Await(size_t answers) {
    for (int i = 0; i < 2000 && listener.answers.size() < answers; ++i) {
      siptest::PumpOnce();
      if (i % 10 == 9) usleep(1000);
    }
    return listener.answers.size() >= answers;
  }
  refertest::LoopbackStack _stack;
  siptest::KernelPeer peer{true};
  Listener listener;
  std::vector<std::string> _options;
  std::set<std::string> _seen;
};

TEST(CdEngineFormat, FeatureTagsBecomeContactParameters) {
  struct Case {
    std::vector<std::string> in;
    const char* out;
  };
  const Case cases[] = {
      {{"+g.3gpp.icsi-ref=\"urn:a\"", "video", "+g.3gpp.icsi-ref=\"urn:b\""},
       "+g.3gpp.icsi-ref=\"urn%3Aa,urn%3Ab\";video"},
      {{"+g.3gpp.iari-ref=\"urn:urn-7:3gpp-application.ims.iari.rcse.im\""},
       "+g.3gpp.iari-ref=\"urn%3Aurn-7%3A3gpp-application.ims.iari.rcse.im\""},
      {{"+sip.instance=\"<urn:uuid:1>\""}, "+sip.instance=\"<urn:uuid:1>\""},
      {{"audio", "audio"}, "audio;audio"},
      {{"+g.3gpp.icsi-ref=\"urn:a\"", "+g.3gpp.icsi-ref=\"\""}, "+g.3gpp.icsi-ref=\"urn%3Aa\""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    Vector<VString> in = List(c.in);
    VString out;
    EXPECT_TRUE(TsCdEngineFactory::GetCdEngineApi()->ReStoreCapaGlobalFormat(in, out));
    EXPECT_EQ(S(out), c.out);
  }
}

TEST(CdEngineFormat, APeersContactGivesItsAddressAndOneEntryPerValue) {
  struct Case {
    const char* contact;
    const char* address;
    std::vector<std::string> caps;
  };
  const Case cases[] = {
      {"<sip:bob@192.0.2.4:5060>;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel,"
       "urn%3Aurn-7%3A3gpp-service.ims.icsi.mcptt\";video",
       "sip:bob@192.0.2.4:5060",
       {"+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"",
        "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mcptt\"", "video"}},
      {"sip:bob@192.0.2.4;audio", "", {"sip:bob@192.0.2.4", "audio"}},
      {"<sip:bob@192.0.2.4>;*;automata", "sip:bob@192.0.2.4", {"automata"}},
      {"<sip:bob@192.0.2.4>;a=\",x,,y,\"", "sip:bob@192.0.2.4", {"a=\"x\"", "a=\"y\"", "a=\"\""}},
      {"<sip:bob@192.0.2.4>", "sip:bob@192.0.2.4", {}},
      // A value's commas are turned back inside that value only: the same text as bare tags
      // elsewhere stays two tags.
      {"<sip:b@h>;video,audio;+g.x=\"video,audio\"", "sip:b@h",
       {"video", "audio", "+g.x=\"video\"", "+g.x=\"audio\""}},
      // An empty value does not end the scan for the values behind it.
      {"<sip:b@h>;+g.a=\"\";+g.b=\"x,y\"", "sip:b@h",
       {"+g.a=\"\"", "+g.b=\"x\"", "+g.b=\"y\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contact);
    VString address;
    Vector<VString> caps;
    CdEngine::CreateVectorFromCapabilities(c.contact, address, caps);
    EXPECT_EQ(S(address), c.address);
    EXPECT_EQ(Strings(caps), c.caps);
  }
}

// A peer's Contact of 64 KB: 3,118 quoted feature tags of distinct names, each with two values,
// read and merged back into our parameter text in one pass each (the quadratic way took a third
// of a second in a release build).
TEST(CdEngineFormat, AContactOfThousandsOfQuotedTagsReadsAndMergesWhole) {
  std::string contact = "<sip:bob@192.0.2.4>";
  for (int i = 0; contact.size() < 65536 - 26; ++i) {
    char tag[40];
    snprintf(tag, sizeof tag, ";+g.t%05d=\"a%05d,b\"", i, i);
    contact += tag;
  }
  VString address;
  Vector<VString> caps;
  auto begin = std::chrono::steady_clock::now();
  CdEngine::CreateVectorFromCapabilities(contact.c_str(), address, caps);
  VString merged;
  EXPECT_TRUE(TsCdEngineFactory::GetCdEngineApi()->ReStoreCapaGlobalFormat(caps, merged));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const size_t tags = (contact.size() - 19) / 21;
  ASSERT_EQ(caps.Size(), 2 * tags);
  EXPECT_EQ(S(caps[0]), "+g.t00000=\"a00000\"");
  EXPECT_EQ(S(caps[1]), "+g.t00000=\"b\"");
  char last[32];
  snprintf(last, sizeof last, "+g.t%05d=\"b\"", static_cast<int>(tags - 1));
  EXPECT_EQ(S(caps[caps.Size() - 1]), last);
  // Merged back: the bracketed address gone, the tags as the peer wrote them.
  EXPECT_EQ(S(merged), contact.substr(20));
  EXPECT_LT(seconds, 2.0);
}

TEST_F(CdEngineTest, AQueryCarriesTheFeatureTagsAndThePeersAnswerIsReported) {
  Vector<VString> caps = List({"+g.3gpp.icsi-ref=\"urn:urn-7:3gpp-service.ims.icsi.mmtel\"", "video"});
  ASSERT_TRUE(Engine()->AddCapabilities(caps));
  EXPECT_EQ(listener.changed, 1);
  int token = 7;
  ASSERT_TRUE(Engine()->SendCapability("sip:alice@example.com", "Alice", Target(1).c_str(), &token,
                                       nullptr));
  std::vector<std::string> sent = Options(1);
  ASSERT_EQ(sent.size(), 1u);
  const std::string& r = sent[0];
  EXPECT_EQ(r.substr(0, r.find("\r\n")), "OPTIONS " + Target(1) + " SIP/2.0");
  const std::string tags = "+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\";video";
  EXPECT_EQ(HeaderOf(r, "Contact"), Ours() + ";" + tags);
  EXPECT_EQ(HeaderOf(r, "Accept-Contact"), "*;" + tags);
  EXPECT_EQ(HeaderOf(r, "From").find("\"Alice\" <sip:alice@example.com>"), 0u) << HeaderOf(r, "From");
  EXPECT_EQ(HeaderOf(r, "P-Preferred-Identity"), "\"Alice\" <sip:alice@example.com>");
  EXPECT_EQ(HeaderOf(r, "Allow"), "INVITE, ACK, CANCEL, BYE, PRACK, UPDATE, REFER, MESSAGE, OPTIONS, INFO, NOTIFY");
  Answer(r, "200 OK", "Contact: <sip:peer1@192.0.2.7>;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"\r\n");
  ASSERT_TRUE(Await(1));
  const Listener::Answer& a = listener.answers[0];
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.to, Target(1));
  EXPECT_EQ(a.contact, "sip:peer1@192.0.2.7");
  EXPECT_EQ(a.caps, std::vector<std::string>{"+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\""});
  EXPECT_EQ(a.userData, &token);
}

TEST_F(CdEngineTest, TenQueriesFlyAndTheEleventhWaitsForAnAnswer) {
  for (int i = 1; i <= 11; ++i) {
    ASSERT_TRUE(Engine()->SendCapability("sip:alice@example.com", "", Target(i).c_str(), nullptr, "video"));
  }
  ASSERT_TRUE(Engine()->SendCapability("sip:alice@example.com", "", Target(3).c_str(), nullptr, "video"));
  std::vector<std::string> sent = Options(11, 15);
  ASSERT_EQ(sent.size(), 10u);
  EXPECT_EQ(Engine()->PendingCount(), 1u);
  Answer(sent[4], "486 Busy Here", "");
  ASSERT_TRUE(Await(1));
  EXPECT_EQ(listener.answers[0].status, 486);
  std::vector<std::string> next = Options(1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].substr(0, next[0].find("\r\n")), "OPTIONS " + Target(11) + " SIP/2.0");
  EXPECT_EQ(Engine()->PendingCount(), 0u);
  EXPECT_EQ(Engine()->RequestingCount(), 10u);
}

TEST_F(CdEngineTest, ListFormReportsTheTargetsThatFailed) {
  Vector<VString> targets = List({Target(1), "", Target(2)});
  Vector<VString> failed;
  EXPECT_FALSE(Engine()->SendCapability("sip:alice@example.com", "", targets, failed, nullptr));
  EXPECT_EQ(Strings(failed), std::vector<std::string>{""});
  EXPECT_EQ(Options(2).size(), 2u);
  Vector<VString> none;
  EXPECT_FALSE(Engine()->SendCapability("not a uri", "", Target(4).c_str(), nullptr, nullptr));
}

TEST_F(CdEngineTest, APeersQueryIsAnsweredWithOurCapabilities) {
  Vector<VString> caps = List({"+g.3gpp.icsi-ref=\"urn:urn-7:3gpp-service.ims.icsi.mmtel\""});
  ASSERT_TRUE(Engine()->AddCapabilities(caps));
  std::string query =
      "OPTIONS sip:alice@127.0.0.1:" + std::to_string(_stack.port) + " SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) + ";branch=z9hG4bK-q1\r\n"
      "From: <sip:bob@example.com>;tag=b1\r\nTo: <sip:alice@example.com>\r\n"
      "Call-ID: cd-q1@example.com\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
      "Contact: <sip:bob@127.0.0.1:" + std::to_string(peer.port) +
      ">;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"\r\n"
      "Accept-Contact: *;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"\r\n"
      "Content-Length: 0\r\n\r\n";
  peer.SendTo(_stack.port, query);
  std::string got;
  for (int i = 0; i < 40 && got.find("SIP/2.0 200") == std::string::npos; ++i) got += peer.Collect(40);
  ASSERT_NE(got.find("SIP/2.0 200"), std::string::npos) << got;
  EXPECT_EQ(HeaderOf(got, "Contact"),
            Ours() + ";+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"");
  ASSERT_EQ(listener.queries.size(), 1u);
  EXPECT_EQ(listener.queries[0], "sip:bob@example.com|sip:alice@example.com|sip:bob@127.0.0.1:" +
                                     std::to_string(peer.port));
  EXPECT_EQ(listener.pre.size(), 1u);
}

TEST_F(CdEngineTest, AQueryInCompactFormIsAnsweredToo) {
  // RFC 3261 7.3.3: f, t, i, m, v and l are the compact names of From, To, Call-ID, Contact,
  // Via and Content-Length.
  std::string query =
      "OPTIONS sip:alice@127.0.0.1:" + std::to_string(_stack.port) + " SIP/2.0\r\n"
      "v: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) + ";branch=z9hG4bK-q3\r\n"
      "f: <sip:carol@example.com>;tag=c3\r\nt: <sip:alice@example.com>\r\n"
      "i: cd-q3@example.com\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
      "m: <sip:carol@127.0.0.1>;+g.3gpp.icsi-ref=\"urn%3Aurn-7%3A3gpp-service.ims.icsi.mmtel\"\r\n"
      "l: 0\r\n\r\n";
  peer.SendTo(_stack.port, query);
  std::string got;
  for (int i = 0; i < 40 && got.find("SIP/2.0 200") == std::string::npos; ++i) got += peer.Collect(40);
  ASSERT_NE(got.find("SIP/2.0 200"), std::string::npos) << got;
  ASSERT_EQ(listener.queries.size(), 1u);
  EXPECT_EQ(listener.queries[0], "sip:carol@example.com|sip:alice@example.com|sip:carol@127.0.0.1");
}

TEST_F(CdEngineTest, InTheEnhancedCallModeTheApplicationAnswers) {
  Engine()->SetUseEnhancedCall(true);
  std::string query =
      "OPTIONS sip:alice@127.0.0.1:" + std::to_string(_stack.port) + " SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port) + ";branch=z9hG4bK-q2\r\n"
      "From: <sip:bob@example.com>;tag=b2\r\nTo: <sip:alice@example.com>\r\n"
      "Call-ID: cd-q2@example.com\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\n"
      "Contact: <sip:bob@127.0.0.1>;+g.3gpp.iari-ref=\"urn%3Aurn-7%3A3gpp-application.ims.iari.rcse.ft\"\r\n"
      "Content-Length: 0\r\n\r\n";
  peer.SendTo(_stack.port, query);
  for (int i = 0; i < 300 && listener.asynch.empty(); ++i) siptest::PumpOnce();
  ASSERT_EQ(listener.asynch.size(), 1u);
  EXPECT_EQ(listener.asynch[0], "sip:bob@example.com|cd-q2@example.com");
  EXPECT_EQ(peer.Collect(100).find("SIP/2.0 200"), std::string::npos);
  ASSERT_TRUE(Engine()->SendResponse("video", "cd-q2@example.com"));
  std::string got;
  for (int i = 0; i < 40 && got.find("SIP/2.0 200") == std::string::npos; ++i) got += peer.Collect(40);
  ASSERT_NE(got.find("SIP/2.0 200"), std::string::npos) << got;
  EXPECT_EQ(HeaderOf(got, "Contact"), Ours() + ";video");
  EXPECT_FALSE(Engine()->SendResponse("video", "cd-q2@example.com"));
}

TEST_F(CdEngineTest, CapabilityChangesAreReportedOnlyWhenTheListChanges) {
  Vector<VString> caps = List({"video", "audio"});
  ASSERT_TRUE(Engine()->AddCapabilities(caps));
  ASSERT_TRUE(Engine()->AddCapabilities(caps));
  EXPECT_EQ(listener.changed, 1);
  VString text;
  EXPECT_EQ(S(Engine()->GetCapability(text)), "video;audio");
  Vector<VString> gone = List({"video"});
  ASSERT_TRUE(Engine()->RemoveCapabilities(gone));
  EXPECT_EQ(listener.changed, 2);
  EXPECT_EQ(S(Engine()->GetCapability(text)), "audio");
  Engine()->RemoveAllCapabilities();
  EXPECT_EQ(Engine()->GetCapabilityCount(), 0);
  EXPECT_EQ(S(Engine()->GetCapability(text)), "audio");
  EXPECT_EQ(listener.changed, 2);
}

class CdEngineClockTest : public CdEngineTest {
 protected:
  void SetUp() override {
    QH_TestClockInstall(90000000);
    CdEngineTest::SetUp();
  }
  void TearDown() override {
    CdEngineTest::TearDown();
    QH_TestClockRemove();
  }
};

TEST_F(CdEngineClockTest, AnUnansweredQueryEndsIn408) {
  ASSERT_TRUE(Engine()->SendCapability("sip:alice@example.com", "", Target(1).c_str(), nullptr, "video"));
  ASSERT_EQ(Options(1).size(), 1u);
  for (int t = 0; t < 33000 && listener.answers.empty(); t += 100) {
    QH_TestClockAdvance(100);
    siptest::PumpOnce();
  }
  ASSERT_EQ(listener.answers.size(), 1u);
  EXPECT_EQ(listener.answers[0].status, 408);
  EXPECT_EQ(listener.answers[0].contact, "");
  EXPECT_TRUE(listener.answers[0].caps.empty());
  EXPECT_EQ(Engine()->RequestingCount(), 0u);
}

}  // namespace
