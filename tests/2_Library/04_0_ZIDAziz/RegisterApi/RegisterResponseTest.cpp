// What the final answers to our REGISTERs do (RFC 3261 10.2.4 and 10.3): the bindings of the
// 2xx, our contact found and its granted expiry, zero expiry and the wildcard, Service-Route
// (RFC 3608) and P-Associated-URI (RFC 3455), and error answers with their RegError.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::Logged;
using regtest::Manager;
using regtest::S;

class RegisterResponseTest : public regtest::RegisterFixture {
 protected:
  // Register and answer the first REGISTER with status and extra header lines.
  std::string Answered(const std::string& status, const std::string& extra) {
    EXPECT_TRUE(Manager()->Register(&config, false, false));
    std::string r = Next();
    EXPECT_FALSE(r.empty());
    Answer(r, status, extra);
    return r;
  }
  bool AwaitAny(std::initializer_list<const char*> whats) {
    for (int i = 0; i < 20000; ++i) {
      for (const char* w : whats) {
        if (listener.Count(w) > 0) return true;
      }
      siptest::PumpOnce();
      if (i % 10 == 9) usleep(1000);
    }
    return false;
  }
};

TEST_F(RegisterResponseTest, BindingsAreTheContactValuesOneLineSplitAtCommasOrOnePerLine) {
  std::string ours = OurContact() + ";expires=3600";
  struct Case {
    std::string contacts;
    std::vector<std::string> bindings;
  } const cases[] = {
      {"Contact: <sip:a@192.0.2.1>;expires=100, " + ours + ", <sip:b@192.0.2.2>;expires=50\r\n",
       {"<sip:a@192.0.2.1>;expires=100", ours, "<sip:b@192.0.2.2>;expires=50"}},
      {"Contact: <sip:a@192.0.2.1>;expires=100\r\nContact: " + ours +
           "\r\nContact: <sip:b@192.0.2.2>;expires=50\r\n",
       {"<sip:a@192.0.2.1>;expires=100", ours, "<sip:b@192.0.2.2>;expires=50"}},
  };
  for (const Case& c : cases) {
    listener.events.clear();
    Answered("200 OK", c.contacts);
    ASSERT_TRUE(Await("register"));
    std::vector<std::string> got = listener.Last("register")->bindings;
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      std::string g = got[i];
      while (!g.empty() && g[0] == ' ') g.erase(0, 1);
      EXPECT_EQ(g, c.bindings[i]);
    }
    EXPECT_EQ(listener.Last("register")->interval, 3000000);
    Vector<VString> kept;
    ASSERT_TRUE(Manager()->GetBindings(kept));
    EXPECT_EQ(kept.Size(), 3u);
  }
}

TEST_F(RegisterResponseTest, TheGrantedExpiryComesFromOurContactOrElseTheExpiresHeader) {
  struct Case {
    std::string extra;
    const char* event;
    int interval;
    int error;
  } const cases[] = {
      // Ours granted 1200: half of it.
      {"Contact: " + OurContact() + ";expires=1200\r\n", "register", 600000, 0},
      // No parameter on ours: the Expires header.
      {"Contact: " + OurContact() + "\r\nExpires: 1800\r\n", "register", 1200000, 0},
      // Neither: the 2xx cannot be used.
      {"Contact: " + OurContact() + "\r\n", "registererror", 0, RE_REQUEST_FAILED},
      // Zero granted to ours: the registration ended without being asked.
      {"Contact: " + OurContact() + ";expires=0\r\n", "unregister", 0, RE_EXPIRED},
      // Ours not among them while a match is required.
      {"Contact: <sip:other@192.0.2.9>;expires=600\r\n", "registererror", 0,
       RE_CONTACT_MISMATCH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    listener.events.clear();
    Answered("200 OK", c.extra);
    ASSERT_TRUE(AwaitAny({"register", "registererror", "unregister"}));
    ASSERT_TRUE(listener.Last(c.event)) << listener.events[0].what;
    EXPECT_EQ(listener.Last(c.event)->interval, c.interval);
    EXPECT_EQ(listener.Last(c.event)->error, c.error);
    if (c.error != 0) {
      EXPECT_EQ(Manager()->RecordCount(), 0u);
    } else {
      ASSERT_EQ(Manager()->RecordCount(), 1u);
      EXPECT_TRUE(Manager()->RecordAt(0)->refreshTimer->IsSet());
    }
  }
  // Without the match check the first contact of the last line supplies the expiry.
  config.checkContactMatch = false;
  listener.events.clear();
  Answered("200 OK", "Contact: <sip:other@192.0.2.9>;expires=600, <sip:x@192.0.2.8>;expires=10\r\n");
  ASSERT_TRUE(Await("register"));
  EXPECT_EQ(listener.Last("register")->interval, 300000);
  EXPECT_TRUE(Logged("Contact is NOT matching. Using contact from server"));
}

TEST_F(RegisterResponseTest, ErrorAnswersToTheInitialRegisterAreReportedAndRetriedUnlessExpiresIsZero) {
  Answered("500 Server Internal Error", "");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->code, 500);
  EXPECT_EQ(listener.Last("registererror")->error, RE_ERROR_RESPONSE);
  ASSERT_NE(Manager()->RetryTimer(), nullptr);
  EXPECT_TRUE(Manager()->RetryTimer()->IsSet());
  EXPECT_EQ(Manager()->RecordCount(), 0u);
  Manager()->Stop();

  listener.events.clear();
  Answered("500 Server Internal Error", "Expires: 0\r\n");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->error, RE_EXPIRED);
  EXPECT_FALSE(Manager()->RetryTimer()->IsSet());

  // keepOnError keeps the record after the report.
  listener.events.clear();
  ASSERT_TRUE(Manager()->Register(&config, false, true));
  std::string r = Next();
  Answer(r, "404 Not Found");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(Manager()->RecordCount(), 1u);
}

TEST_F(RegisterResponseTest, RemovalFetchAndWildcardAnswers) {
  std::string ours = "Contact: " + OurContact() + ";expires=3600\r\n";
  Registered();
  ASSERT_EQ(Manager()->AddRegister("sip:work@example.com"), 0);
  Answer(Next(), "200 OK", ours);
  ASSERT_TRUE(Await("addregister"));
  EXPECT_EQ(listener.Last("addregister")->puid, "sip:work@example.com");
  EXPECT_EQ(Manager()->RecordCount(), 2u);

  // A wildcard in the answer to one identity's refresh ends every identity.
  ASSERT_TRUE(Manager()->Refresh("sip:work@example.com"));
  Answer(Next(), "200 OK", "Contact: *\r\n");
  ASSERT_TRUE(Await("unregister", 2));
  EXPECT_EQ(listener.events[listener.events.size() - 2].puid, "sip:alice@example.com");
  EXPECT_EQ(listener.events[listener.events.size() - 2].error, RE_EXPIRED);
  EXPECT_EQ(listener.Last("unregister")->puid, "sip:work@example.com");
  EXPECT_EQ(listener.Last("unregister")->error, RE_UNREGISTERED);
  EXPECT_EQ(Manager()->RecordCount(), 0u);

  // A fetch answered without any Contact cannot be read.
  Registered();
  ASSERT_TRUE(Manager()->FetchAllBindings());
  Answer(Next(), "200 OK");
  ASSERT_TRUE(Await("fetcherror"));
  EXPECT_EQ(listener.Last("fetcherror")->error, RE_REQUEST_FAILED);

  // An unregistration answered without Contact.
  listener.events.clear();
  Registered();
  ASSERT_TRUE(Manager()->Unregister("sip:alice@example.com"));
  Answer(Next(), "200 OK");
  ASSERT_TRUE(Await("unregister"));
  EXPECT_EQ(listener.Last("unregister")->error, RE_UNREGISTERED);
  EXPECT_EQ(Manager()->RecordCount(), 0u);
}

TEST_F(RegisterResponseTest, ServiceRouteBecomesTheRouteSetUnlessTheIniSaysIgnore) {
  IVConfig* ini = IBaseApi::GetBaseFactory()->GetConfig();
  ini->SetValue("REGISTER", "IgnoreServiceRouteHeader", 1);
  Registered(3600, "Service-Route: <sip:orig@scscf.example.com;lr>\r\n");
  EXPECT_TRUE(Logged("Ignore Service-Route header, ignoreServiceRoute:1"));
  EXPECT_EQ(SipStackManager::Get()->GetServiceRouteList(), nullptr);
  ini->DeleteValue("REGISTER", "IgnoreServiceRouteHeader");
  Registered(3600, "Service-Route: <sip:orig@scscf.example.com;lr>\r\n");
  ISipRouteList* routes = SipStackManager::Get()->GetServiceRouteList();
  ASSERT_NE(routes, nullptr);
  EXPECT_EQ(routes->GetSize(), 1u);
  SipStackManager::Get()->SetServiceRouteList(nullptr);
}

TEST_F(RegisterResponseTest, AssociatedUrisNameThePublicIdentityTheConfiguredOneWhenListed) {
  Registered(3600, "P-Associated-URI: <sip:first@example.com>, <sip:alice@example.com>, "
                   "<tel:+15551234>\r\n");
  EXPECT_EQ(S(Config()->publicUri), "sip:alice@example.com");
  EXPECT_EQ(listener.Last("register")->puid, "sip:alice@example.com");
  Vector<VRefPtr<INameAddress> > uris;
  ASSERT_TRUE(Manager()->GetPAssociatedUri("sip:alice@example.com", uris));
  ASSERT_EQ(uris.Size(), 3u);
  EXPECT_EQ(uris[2]->GetScheme(), 6);

  Config()->publicUri = "sip:carol@example.com";
  Registered(3600, "P-Associated-URI: <sip:first@example.com>, <sip:second@example.com>\r\n");
  EXPECT_EQ(S(Config()->publicUri), "sip:first@example.com");
  EXPECT_EQ(listener.Last("register")->puid, "sip:first@example.com");
}

TEST_F(RegisterResponseTest, AHookThatTakesTheAnswerLeavesItUnprocessed) {
  regtest::Hook hook;
  hook.allowReceive = false;
  Manager()->SetRegModule(&hook);
  Answered("200 OK", "Contact: " + OurContact() + ";expires=3600\r\n");
  for (int i = 0; i < 3000 && hook.received.empty(); ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  ASSERT_EQ(hook.received.size(), 1u);
  EXPECT_EQ(hook.received[0], 200);
  EXPECT_TRUE(Logged("Received response handled by IRegModule"));
  EXPECT_TRUE(listener.events.empty());
  ASSERT_EQ(Manager()->RecordCount(), 1u);
  EXPECT_FALSE(Manager()->RecordAt(0)->waitingResponse);
  EXPECT_EQ(Manager()->RecordAt(0)->lastStatusCode, 200);
}

}  // namespace
