// The reg-info processor behind the register manager's reg-event watcher: RFC 3680 documents
// written out by hand arrive in NOTIFYs from a kernel socket; the versions decide what is
// taken (RFC 3680 4.1.2: each NOTIFY's version is one above the last), terminated
// registrations end the identity, shortened and probation contacts reach the state listener,
// and a deactivated binding is registered again at once.
#include <gtest/gtest.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "RegInfoProcessor.h"
#include "RegisterEngine/IRegisterEngineFactory.h"
#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::Manager;
using regtest::S;

class StateListener : public IRegInfoStateListener {
 public:
  void OnRefreshEvent(unsigned int expires) override { seen.push_back("refresh " + std::to_string(expires)); }
  void OnProbationEvent(unsigned int retry) override { seen.push_back("probation " + std::to_string(retry)); }
  std::vector<std::string> seen;
};

class ContactListener : public IRegInfoListener {
 public:
  void OnRegInfoError(int code) override { seen.push_back("error " + std::to_string(code)); }
  void OnRegInfoNotify(const Vector<VString>& c) override { seen.push_back("notify" + Join(c)); }
  void OnRegInfoTerminated(const Vector<VString>& c) override {
    seen.push_back("terminated" + Join(c));
  }
  static std::string Join(const Vector<VString>& c) {
    std::string out;
    for (uint32_t i = 0; i < c.Size(); ++i) out += " " + S(c[i]);
    return out;
  }
  std::vector<std::string> seen;
};

// One registration of aor with the given contacts, each "state|event|uri|extra attributes".
std::string Document(unsigned version, const std::string& aor, const std::string& state,
                     const std::vector<std::string>& contacts) {
  std::string body =
      "<?xml version=\"1.0\"?>\n<reginfo xmlns=\"urn:ietf:params:xml:ns:reginfo\" version=\"" +
      std::to_string(version) + "\" state=\"partial\">\n <registration aor=\"" + aor +
      "\" id=\"a7\" state=\"" + state + "\">\n";
  int id = 76;
  for (const std::string& c : contacts) {
    size_t a = c.find('|');
    size_t b = c.find('|', a + 1);
    size_t d = c.find('|', b + 1);
    body += "  <contact id=\"" + std::to_string(id++) + "\" state=\"" + c.substr(0, a) +
            "\" event=\"" + c.substr(a + 1, b - a - 1) + "\"" + c.substr(d + 1) + ">\n   <uri>" +
            c.substr(b + 1, d - b - 1) + "</uri>\n  </contact>\n";
  }
  return body + " </registration>\n</reginfo>\n";
}

struct ContactCase {
  const char* what;
  std::vector<std::string> contacts;  // "state|event|uri|attributes", "@" is our binding
  std::vector<std::string> state;
  std::vector<std::string> listener;
};
const ContactCase kContactCases[] = {
    {"shortened binding", {"active|shortened|@| expires=\"600\""}, {"refresh 600"}, {}},
    {"shortened to 0", {"active|shortened|@| expires=\"0\""}, {}, {}},
    {"probation binding", {"terminated|probation|@| retry-after=\"30\""}, {"probation 30"}, {}},
    {"probation without retry", {"terminated|probation|@| retry-after=\"0\""}, {}, {}},
    {"rejected binding", {"terminated|rejected|@|"}, {}, {"terminated @"}},
    {"deactivated other", {"terminated|deactivated|sip:bob@192.0.2.4|"}, {}, {}},
    {"created other", {"active|created|sip:bob@192.0.2.4|"}, {}, {"notify sip:bob@192.0.2.4"}},
    {"refreshed other, registered other",
     {"active|refreshed|sip:b@192.0.2.5|", "active|registered|sip:c@192.0.2.6|"},
     {},
     {"notify sip:b@192.0.2.5 sip:c@192.0.2.6"}},
    {"shortened other", {"active|shortened|sip:bob@192.0.2.4| expires=\"600\""}, {}, {}},
    {"created binding", {"active|created|@|"}, {}, {}},
    {"both lists",
     {"terminated|expired|@|", "active|created|sip:bob@192.0.2.4|"},
     {},
     {"notify sip:bob@192.0.2.4", "terminated @"}},
};

class RegInfoProcessorTest : public regtest::RegisterFixture {
 protected:
  explicit RegInfoProcessorTest(bool useClock = false) : RegisterFixture(useClock) {}
  void SetUp() override {
    RegisterFixture::SetUp();
    Config()->publicUri = Aor().c_str();
    config.useRegInfo = true;
    config.regInfoExpires = 3650;
    IRegInfoProcessor* made = nullptr;
    ASSERT_TRUE(IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegInfoProcessor(&made));
    processor.Attach(made);
    ASSERT_EQ(processor->SetRegInfoStateListener(&state), 1);
    ASSERT_EQ(processor->SetRegInfoListener(&contacts), 1);
    Registered();
    subscribe = Next("SUBSCRIBE ");
    ASSERT_FALSE(subscribe.empty());
    Answer(subscribe, "200 OK", "Expires: 3650\r\nContact: <sip:notifier@127.0.0.1:" +
                                    std::to_string(peer.port) + ">\r\n");
    for (int i = 0; i < 100; ++i) siptest::PumpOnce();
  }
  void TearDown() override {
    processor = nullptr;
    RegisterFixture::TearDown();
  }
  std::string Aor() { return "sip:alice@127.0.0.1:" + std::to_string(peer.port); }
  std::string Bound() { return "sip:127.0.0.1:" + std::to_string(_stack.port); }
  // Sends the document in the subscription's dialog and waits for the 200.
  void Notify(const std::string& body) {
    ++_cseq;
    std::string contact = HeaderOf(subscribe, "Contact");
    std::string target = contact.substr(1, contact.find('>') - 1);
    std::string to = HeaderOf(subscribe, "To");
    if (to.find("tag=") == std::string::npos) to += ";tag=reg1";
    std::string text = "NOTIFY " + target + " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" +
                       std::to_string(peer.port) + ";branch=z9hG4bK-n" + std::to_string(_cseq) +
                       "\r\nFrom: " + to + "\r\nTo: " + HeaderOf(subscribe, "From") +
                       "\r\nCall-ID: " + HeaderOf(subscribe, "Call-ID") + "\r\nCSeq: " +
                       std::to_string(_cseq) + " NOTIFY\r\nContact: <sip:notifier@127.0.0.1:" +
                       std::to_string(peer.port) +
                       ">\r\nMax-Forwards: 70\r\nEvent: reg\r\nSubscription-State: "
                       "active;expires=3600\r\nContent-Type: application/reginfo+xml\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\n\r\n" + body;
    peer.SendTo(_stack.port, text);
    std::string answer = Next("SIP/2.0 ");
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "SIP/2.0 200 OK");
  }
  RegInfoProcessor* Impl() { return static_cast<RegInfoProcessor*>(processor.Get()); }

  VRefPtr<IRegInfoProcessor> processor;
  StateListener state;
  ContactListener contacts;
  std::string subscribe;
  int _cseq = 0;
};

TEST_F(RegInfoProcessorTest, VersionsAreTakenInTurnAndAGapAsksForAFullState) {
  std::string created = "active|created|sip:bob@192.0.2.4|";
  Notify(Document(0, Aor(), "active", {created}));
  Notify(Document(0, Aor(), "active", {created}));  // the same version again is read again
  Notify(Document(1, Aor(), "active", {created}));
  EXPECT_EQ(Impl()->CurrentVersion(), 1u);
  ASSERT_EQ(contacts.seen.size(), 3u);
  // Version 3 after 1: discarded, and a new SUBSCRIBE goes out.
  Notify(Document(3, Aor(), "active", {created}));
  EXPECT_EQ(contacts.seen.size(), 3u);
  EXPECT_EQ(Impl()->CurrentVersion(), 1u);
  std::string again = Next("SUBSCRIBE ");
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(HeaderOf(again, "Event"), "reg");
}

// RFC 3680 5.2: each subscription numbers its documents from 0. After a gap the new
// subscription's first document (version 0) must be read, so a deregistration in it is heard.
TEST_F(RegInfoProcessorTest, TheNewSubscriptionAfterAGapIsReadFromVersionZero) {
  std::string created = "active|created|sip:bob@192.0.2.4|";
  for (unsigned v = 0; v <= 5; ++v) Notify(Document(v, Aor(), "active", {created}));
  Notify(Document(7, Aor(), "active", {created}));
  EXPECT_EQ(Impl()->CurrentVersion(), 5u);
  std::string again = Next("SUBSCRIBE ");
  ASSERT_FALSE(again.empty());
  ASSERT_NE(HeaderOf(again, "Call-ID"), HeaderOf(subscribe, "Call-ID")) << "a new dialog";
  subscribe = again;
  Answer(subscribe, "200 OK", "Expires: 3650\r\nContact: <sip:notifier@127.0.0.1:" +
                                  std::to_string(peer.port) + ">\r\n");
  for (int i = 0; i < 100; ++i) siptest::PumpOnce();
  contacts.seen.clear();
  Notify(Document(0, Aor(), "active", {"terminated|deactivated|" + Bound() + "|"}));
  EXPECT_EQ(contacts.seen, std::vector<std::string>({"terminated " + Bound()}));
  EXPECT_EQ(Impl()->CurrentVersion(), 0u);
  Notify(Document(1, Aor(), "active", {created}));
  EXPECT_EQ(Impl()->CurrentVersion(), 1u);
  Notify(Document(0, Aor(), "active", {created}));
  EXPECT_EQ(Impl()->CurrentVersion(), 1u) << "older within the new dialog";
}

// RFC 3680 4.4 asks for a new subscription after a missed version, not a storm: a notifier
// that numbers its versions across subscriptions (7, 8, 9, ... and never from 0 in a new one)
// and sends a NOTIFY each second on the newest gets a handful of SUBSCRIBEs a minute, the
// first at once, each accepted.
class RegInfoProcessorBackOffTest : public RegInfoProcessorTest {
 protected:
  RegInfoProcessorBackOffTest() : RegInfoProcessorTest(true) {}
};

TEST_F(RegInfoProcessorBackOffTest, VersionsNumberedAcrossSubscriptionsGetAHandfulOfSubscribesAMinute) {
  std::string created = "active|created|sip:bob@192.0.2.4|";
  unsigned version = 7;
  std::vector<int> at;  // seconds into the minute of each new SUBSCRIBE
  for (int second = 0; second < 60 && at.size() <= 10; ++second) {
    Notify(Document(version++, Aor(), "active", {created}));
    for (int ms = 0; ms < 1000; ms += 250) {
      QH_TestClockAdvance(250);
      siptest::PumpOnce();
      Take(peer.Collect(1));
      std::string s = FromInbox("SUBSCRIBE ");
      if (s.empty()) continue;
      at.push_back(second);
      subscribe = s;
      Answer(subscribe, "200 OK", "Expires: 3650\r\nContact: <sip:notifier@127.0.0.1:" +
                                      std::to_string(peer.port) + ">\r\n");
      Take(peer.Collect(20));
    }
  }
  ASSERT_FALSE(at.empty()) << "no new subscription after the gap";
  EXPECT_EQ(at[0], 0) << "the first new subscription is made at once";
  EXPECT_LE(at.size(), 6u) << "SUBSCRIBEs in one minute";
  EXPECT_EQ(Impl()->CurrentVersion(), 0u) << "no version out of turn is taken";
}

TEST_F(RegInfoProcessorTest, AnOlderVersionIsDiscarded) {
  std::string created = "active|created|sip:bob@192.0.2.4|";
  Notify(Document(0, Aor(), "active", {created}));
  Notify(Document(1, Aor(), "active", {created}));
  Notify(Document(0, Aor(), "active", {created}));
  EXPECT_EQ(contacts.seen.size(), 2u);
  EXPECT_EQ(Impl()->CurrentVersion(), 1u);
}

TEST_F(RegInfoProcessorTest, ContactsByStateEventAndBinding) {
  unsigned version = 0;
  for (const ContactCase& c : kContactCases) {
    SCOPED_TRACE(c.what);
    state.seen.clear();
    contacts.seen.clear();
    std::vector<std::string> list;
    for (std::string one : c.contacts) {
      size_t at = one.find("|@|");
      if (at != std::string::npos) one.replace(at, 3, "|" + Bound() + "|");
      list.push_back(one);
    }
    Notify(Document(version++, Aor(), "active", list));
    EXPECT_EQ(state.seen, c.state);
    std::vector<std::string> expected;
    for (std::string one : c.listener) {
      size_t at = one.find(" @");
      if (at != std::string::npos) one.replace(at, 2, " " + Bound());
      expected.push_back(one);
    }
    EXPECT_EQ(contacts.seen, expected);
  }
}

TEST_F(RegInfoProcessorTest, ATerminatedRegistrationEndsTheIdentityWithTheRegEventError) {
  Notify(Document(0, Aor(), "terminated", {"terminated|rejected|" + Bound() + "|"}));
  const regtest::Event* e = listener.Last("unregister");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->puid, Aor());
  EXPECT_EQ(e->error, 12);
  Vector<VRefPtr<INameAddress> > uris;
  EXPECT_FALSE(Manager()->GetPAssociatedUri(Aor().c_str(), uris));
}

// RFC 3680: "deactivated" removes the binding and asks the user agent to register again at
// once; "rejected" and "expired" keep it away. A terminated registration that does not ask
// for that ends the identity; another's binding changes nothing.
struct ReRegisterCase {
  const char* what;
  const char* registration;
  const char* contact;  // "state|event|uri|", "@" is our binding
  bool registersAgain;
  bool unregistered;
};

class RegInfoReRegisterTest : public RegInfoProcessorTest,
                              public ::testing::WithParamInterface<ReRegisterCase> {};

TEST_P(RegInfoReRegisterTest, ADeactivatedBindingRegistersAgainAtOnce) {
  const ReRegisterCase& c = GetParam();
  std::string contact = c.contact;
  size_t at = contact.find("|@|");
  if (at != std::string::npos) contact.replace(at, 3, "|" + Bound() + "|");
  std::string first = Manager()->RecordAt(0) ? S(Manager()->RecordAt(0)->lastRequest->GetValue("Call-ID")) : "";
  Notify(Document(0, Aor(), c.registration, {contact}));
  EXPECT_EQ(listener.Count("unregister"), c.unregistered ? 1 : 0);
  if (c.unregistered) {
    EXPECT_EQ(listener.Last("unregister")->error, RE_REGINFO_TERMINATED);
  }
  if (!c.registersAgain) {
    EXPECT_TRUE(Quiet()) << "a REGISTER";
    return;
  }
  std::string again = Next();
  ASSERT_FALSE(again.empty()) << "no REGISTER after the binding was deactivated";
  EXPECT_EQ(HeaderOf(again, "Call-ID"), first);
  Answer(again, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  EXPECT_TRUE(Await("refresh"));
  EXPECT_EQ(listener.Count("unregister"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Events, RegInfoReRegisterTest,
    ::testing::Values(
        ReRegisterCase{"deactivated in an active registration", "active", "terminated|deactivated|@|", true, false},
        ReRegisterCase{"deactivated in a terminated registration", "terminated", "terminated|deactivated|@|", true, false},
        ReRegisterCase{"rejected in a terminated registration", "terminated", "terminated|rejected|@|", false, true},
        ReRegisterCase{"expired in a terminated registration", "terminated", "terminated|expired|@|", false, true},
        ReRegisterCase{"rejected in an active registration", "active", "terminated|rejected|@|", false, false},
        ReRegisterCase{"another binding deactivated", "active", "terminated|deactivated|sip:bob@192.0.2.4|", false, false}),
    [](const ::testing::TestParamInfo<ReRegisterCase>& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p) {
        if (isalnum(static_cast<unsigned char>(*p))) name += *p;
      }
      return name;
    });

// Our binding deactivated under an identity that is not the configured one: an implicitly
// registered tel: URI (no record of its own) renews the default registration, an added
// identity its own record; the REGISTER goes on in the registration's Call-ID.
TEST_F(RegInfoProcessorTest, ADeactivatedBindingOfAnotherIdentityRegistersItsRegistrationAgain) {
  ASSERT_EQ(Manager()->AddRegister("sip:two@example.com"), 0);
  Answer(Next(), "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  ASSERT_TRUE(Await("addregister"));
  const struct {
    const char* aor;
    std::string to;
  } cases[] = {{"tel:+15550100", "<" + Aor() + ">"},
               {"sip:two@example.com", "<sip:two@example.com>"}};
  std::string callId = S(Manager()->RecordAt(0)->lastRequest->GetValue("Call-ID"));
  unsigned version = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.aor);
    int before = listener.Count("refresh");
    Notify(Document(version++, c.aor, "active", {"terminated|deactivated|" + Bound() + "|"}));
    std::string again = Next();
    ASSERT_FALSE(again.empty()) << "no REGISTER after the binding was deactivated";
    EXPECT_EQ(HeaderOf(again, "To"), c.to);
    EXPECT_EQ(HeaderOf(again, "Call-ID"), callId);
    Answer(again, "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
    EXPECT_TRUE(Await("refresh", before + 1));
    // The registration is shown again, as a registrar's next document does.
    Notify(Document(version++, c.aor, "active", {"active|registered|" + Bound() + "|"}));
  }
  EXPECT_EQ(listener.Count("refresherror"), 0);
  EXPECT_EQ(listener.Count("unregister"), 0);
}

// A flood of deactivations of our binding (twenty NOTIFYs, the registrar answering each
// REGISTER at once) is one deactivation: one REGISTER, until a document shows the binding
// active again; a deactivation after that registers again.
TEST_F(RegInfoProcessorTest, TwentyDeactivationsMakeOneRegistrationAgain) {
  const std::string deactivated = "terminated|deactivated|" + Bound() + "|";
  int registers = 0;
  auto answerAll = [&] {
    Take(peer.Collect(20));
    for (size_t i = 0; i < _inbox.size(); ++i) {
      if (_inbox[i].rfind("REGISTER ", 0) != 0 || !_seen.insert(KeyOf(_inbox[i])).second) continue;
      ++registers;
      Answer(_inbox[i], "200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
    }
    for (int i = 0; i < 50; ++i) siptest::PumpOnce();
  };
  unsigned version = 0;
  for (int i = 0; i < 20; ++i) {
    Notify(Document(version++, Aor(), "active", {deactivated}));
    answerAll();
  }
  for (int i = 0; i < 5; ++i) answerAll();
  EXPECT_EQ(registers, 1) << "REGISTERs for twenty deactivations";
  Notify(Document(version++, Aor(), "active", {"active|registered|" + Bound() + "|"}));
  Notify(Document(version++, Aor(), "active", {deactivated}));
  for (int i = 0; i < 5; ++i) answerAll();
  EXPECT_EQ(registers, 2) << "a later deactivation was not registered again";
}

TEST_F(RegInfoProcessorTest, ARegistrationInAnotherStateIsLoggedAndIgnored) {
  Notify(Document(0, Aor(), "init", {"active|created|sip:bob@192.0.2.4|"}));
  EXPECT_TRUE(contacts.seen.empty());
  EXPECT_EQ(listener.Count("unregister"), 0);
  bool logged = false;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    logged |= l.text.find("invalid registration state:init, so ingnored") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(RegInfoProcessorTest, WithoutListenersTheDocumentIsStillTaken) {
  processor = nullptr;  // the watcher forgets it
  IRegInfoProcessor* made = nullptr;
  ASSERT_TRUE(IRegisterEngineFactory::GetRegisterEngineFactory()->CreateRegInfoProcessor(&made));
  processor.Attach(made);
  EXPECT_EQ(processor->SetRegInfoListener(nullptr), 0);
  Notify(Document(0, Aor(), "active", {"active|shortened|" + Bound() + "| expires=\"600\""}));
  Notify(Document(1, Aor(), "active", {"active|created|sip:bob@192.0.2.4|"}));
  EXPECT_EQ(Impl()->CurrentVersion(), 1u);
  EXPECT_TRUE(state.seen.empty());
  EXPECT_TRUE(contacts.seen.empty());
}

// The documents the cases send are well-formed XML for xmllint.
TEST(RegInfoDocuments, XmllintFindsTheDocumentsWellFormed) {
  std::vector<std::string> docs;
  for (const ContactCase& c : kContactCases) {
    std::vector<std::string> list;
    for (std::string one : c.contacts) {
      size_t at = one.find("|@|");
      if (at != std::string::npos) one.replace(at, 3, "|sip:127.0.0.1:5060|");
      list.push_back(one);
    }
    docs.push_back(Document(7, "sip:alice@example.com", "active", list));
  }
  docs.push_back(Document(0, "sip:alice@example.com", "terminated",
                          {"terminated|deactivated|sip:127.0.0.1:5060|"}));
  for (const std::string& doc : docs) {
    char path[] = "/tmp/reginfoXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE* f = fdopen(fd, "w");
    ASSERT_NE(f, nullptr);
    fwrite(doc.data(), 1, doc.size(), f);
    fclose(f);
    std::string command = std::string("xmllint --noout ") + path + " 2>&1";
    int status = system(command.c_str());
    unlink(path);
    EXPECT_EQ(status, 0) << doc;
  }
}

}  // namespace
