// Challenges and security agreement: a 401 or 407 answered once with the same Call-ID and the
// next CSeq (RFC 3261 22.2), credentials repeated on refreshes with a rising nonce count
// (RFC 2617 3.2.2), a challenge right after the answer, the AKA hand-over to an outside
// module (TS 33.203: nonce = RAND || AUTN) and the RES coming back, the first answerable of
// several challenges (RFC 8760), a stale nonce answered again once, each nonce in the header
// kind that issued it when a proxy and the registrar share a realm, and Security-Client,
// Security-Server and "sec-agree" of RFC 3329.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AuthApi/IAkaModule.h"
#include "RegisterTestSupport.h"
#include "android/log.h"
#include "android/log_capture.h"

namespace {

using regtest::HeaderOf;
using regtest::HeadersOf;
using regtest::Logged;
using regtest::Manager;

const char kChallenge[] =
    "Digest realm=\"example.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "qop=\"auth\", algorithm=MD5, opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

// MD5 of text in lower-case hex, by OpenSSL: not the code under test.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// The value of a parameter of a Digest header value ("" when absent), quotes taken off.
std::string Param(const std::string& value, const std::string& name) {
  for (size_t at = value.find(name + "="); at != std::string::npos;
       at = value.find(name + "=", at + 1)) {
    if (at > 0 && value[at - 1] != ' ' && value[at - 1] != ',') continue;
    size_t start = at + name.size() + 1;
    if (value[start] == '"') return value.substr(start + 1, value.find('"', start + 1) - start - 1);
    return value.substr(start, value.find(',', start) - start);
  }
  return "";
}

class Aka : public IAkaModule {
 public:
  bool OnReceiveRandAutn(unsigned char* rand, unsigned char* autn) override {
    got.push_back(std::string(reinterpret_cast<char*>(rand), 16) +
                  std::string(reinterpret_cast<char*>(autn), 16));
    return true;
  }
  std::vector<std::string> got;
};

// Keeps the last request and response the manager was shown.
class Keeper : public regtest::Hook {
 public:
  bool OnReceiveResponse(RegType type, ISipRequest* q, ISipResponse* r) override {
    request = q;
    response = r;
    return regtest::Hook::OnReceiveResponse(type, q, r);
  }
  VRefPtr<ISipRequest> request;
  VRefPtr<ISipResponse> response;
};

class RegisterAuthTest : public regtest::RegisterFixture {
 protected:
  void SetUp() override {
    RegisterFixture::SetUp();
    config.password = "Circle Of Life";
  }
  void TearDown() override {
    Config()->useSecAgree = false;
    Config()->useTls = false;
    RegisterFixture::TearDown();
  }
  std::string Ours() { return "Contact: " + OurContact() + ";expires=3600\r\n"; }
};

TEST_F(RegisterAuthTest, AChallengeIsAnsweredOnceAndItsCredentialsRepeatOnRefreshes) {
  struct Case {
    const char* status;
    const char* challengeName;
    const char* answerName;
  } const cases[] = {{"401 Unauthorized", "WWW-Authenticate", "Authorization"},
                     {"407 Proxy Authentication Required", "Proxy-Authenticate",
                      "Proxy-Authorization"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    listener.events.clear();
    ASSERT_TRUE(Manager()->Register(&config, false, false));
    std::string first = Next();
    Answer(first, c.status, std::string(c.challengeName) + ": " + kChallenge + "\r\n");
    std::string answer = Next();
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(listener.Count("refreshing"), 1);
    EXPECT_EQ(HeaderOf(answer, "Call-ID"), HeaderOf(first, "Call-ID"));
    EXPECT_EQ(HeaderOf(answer, "CSeq"),
              std::to_string(std::stoul(HeaderOf(first, "CSeq")) + 1) + " REGISTER");
    std::string credentials = HeaderOf(answer, c.answerName);
    ASSERT_FALSE(credentials.empty());
    EXPECT_EQ(credentials.substr(0, 7), "Digest ");
    EXPECT_EQ(Param(credentials, "username"), "alice.private@example.com");
    EXPECT_EQ(Param(credentials, "realm"), "example.com");
    EXPECT_EQ(Param(credentials, "nonce"), "dcd98b7102dd2f0e8b11d0f600bfb0c093");
    EXPECT_EQ(Param(credentials, "uri"), Registrar());
    EXPECT_EQ(Param(credentials, "qop"), "auth");
    EXPECT_EQ(Param(credentials, "nc"), "00000001");
    EXPECT_EQ(Param(credentials, "cnonce"), "0a4f113b");
    EXPECT_EQ(Param(credentials, "opaque"), "5ccc069c403ebaf9f0171e9517f40e41");
    EXPECT_EQ(Param(credentials, "response").size(), 32u);
    Answer(answer, "200 OK", Ours());
    ASSERT_TRUE(Await("register"));
    for (const char* nc : {"00000002", "00000003"}) {
      ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
      std::string refresh = Next();
      std::string again = HeaderOf(refresh, c.answerName);
      EXPECT_EQ(Param(again, "nc"), nc);
      EXPECT_EQ(Param(again, "nonce"), "dcd98b7102dd2f0e8b11d0f600bfb0c093");
      EXPECT_NE(Param(again, "response"), Param(credentials, "response"));
      Answer(refresh, "200 OK", Ours());
      ASSERT_TRUE(Await("refresh", nc[7] == '2' ? 1 : 2));
    }
  }
}

TEST_F(RegisterAuthTest, AChallengeRightAfterTheAnswerEndsTheRegistration) {
  config.initialAuth = true;
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string first = Next();
  Answer(first, "401 Unauthorized", std::string("WWW-Authenticate: ") + kChallenge + "\r\n");
  std::string answer = Next();
  // Only the computed credentials, never the initial ones beside them.
  ASSERT_EQ(HeadersOf(answer, "Authorization").size(), 1u);
  EXPECT_NE(Param(HeaderOf(answer, "Authorization"), "response"), "");
  Answer(answer, "401 Unauthorized", std::string("WWW-Authenticate: ") + kChallenge + "\r\n");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->code, 401);
  EXPECT_EQ(listener.Last("registererror")->error, RE_AUTH_REPEATED);
  EXPECT_TRUE(Logged("received 401 response again, but already send Authorization!"));
  EXPECT_TRUE(Quiet());
}

// RFC 3261 22.3: a proxy and the registrar each challenge the REGISTER; each realm is answered
// once and the answers to the earlier ones go on beside the newest. A challenger met again
// after its answer ends the registration, and so do more challengers than a proxy chain has.
TEST_F(RegisterAuthTest, EachChallengersRealmIsAnsweredOnce) {
  const std::string proxy =
      "407 Proxy Authentication Required|Proxy-Authenticate: Digest realm=\"proxy.example.net\", "
      "nonce=\"p1\", qop=\"auth\"";
  const std::string registrar =
      "401 Unauthorized|WWW-Authenticate: Digest realm=\"example.com\", nonce=\"r1\", qop=\"auth\"";
  const std::string proxySameRealm =
      "407 Proxy Authentication Required|Proxy-Authenticate: Digest realm=\"example.com\", "
      "nonce=\"p2\", qop=\"auth\"";
  auto other = [](int n) {
    return "407 Proxy Authentication Required|Proxy-Authenticate: Digest realm=\"hop" +
           std::to_string(n) + ".example.net\", nonce=\"h" + std::to_string(n) + "\"";
  };
  const struct {
    const char* what;
    std::vector<std::string> challenges;  // "status|header line", one per REGISTER
    int endsWith;                         // 0: registered after them
  } cases[] = {
      {"proxy then registrar", {proxy, registrar}, 0},
      {"registrar then proxy", {registrar, proxy}, 0},
      {"both in one realm", {proxySameRealm, registrar}, 0},
      {"proxy, registrar, proxy again", {proxy, registrar, proxy}, 407},
      {"the proxy twice", {proxy, proxy}, 407},
      {"four hops", {other(1), other(2), other(3), registrar}, 0},
      {"five hops", {other(1), other(2), other(3), other(4), other(5)}, 407},
  };
  std::string ha2 = Md5Hex("REGISTER:" + Registrar());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    listener.events.clear();
    ASSERT_TRUE(Manager()->Register(&config, false, false));
    std::string r = Next();
    std::vector<std::string> answered;  // header names answered so far
    for (size_t i = 0; i < c.challenges.size(); ++i) {
      const std::string& one = c.challenges[i];
      std::string status = one.substr(0, one.find('|'));
      std::string line = one.substr(one.find('|') + 1);
      Answer(r, status, line + "\r\n");
      if (c.endsWith != 0 && i + 1 == c.challenges.size()) break;
      r = Next();
      ASSERT_FALSE(r.empty()) << "challenge " << i << " not answered";
      // The newest answer, worked out by hand (RFC 2617 3.2.2.1, cnonce 0a4f113b, nc 1).
      std::string name = status[2] == '7' ? "Proxy-Authorization" : "Authorization";
      std::string realm = Param(line.substr(line.find(':') + 2), "realm");
      std::string nonce = Param(line.substr(line.find(':') + 2), "nonce");
      std::string mine;
      for (const std::string& v : HeadersOf(r, name)) {
        if (Param(v, "realm") == realm) mine = v;
      }
      ASSERT_FALSE(mine.empty()) << "no " << name << " for " << realm;
      std::string ha1 = Md5Hex("alice.private@example.com:" + realm + ":Circle Of Life");
      std::string qop = Param(line.substr(line.find(':') + 2), "qop");
      EXPECT_EQ(Param(mine, "response"),
                Md5Hex(ha1 + ":" + nonce + (qop.empty() ? "" : ":00000001:0a4f113b:auth") + ":" + ha2));
      answered.push_back(name + " " + realm);
      // Every realm answered before is still answered.
      for (const std::string& a : answered) {
        std::string n = a.substr(0, a.find(' '));
        std::string want = a.substr(a.find(' ') + 1);
        bool found = false;
        for (const std::string& v : HeadersOf(r, n)) found = found || Param(v, "realm") == want;
        EXPECT_TRUE(found) << a << " dropped";
      }
    }
    if (c.endsWith == 0) {
      Answer(r, "200 OK", Ours());
      ASSERT_TRUE(Await("register"));
      EXPECT_EQ(listener.Count("registererror"), 0);
      continue;
    }
    ASSERT_TRUE(Await("registererror"));
    EXPECT_EQ(listener.Last("registererror")->code, c.endsWith);
    EXPECT_EQ(listener.Last("registererror")->error, RE_AUTH_REPEATED);
    EXPECT_TRUE(Quiet());
  }
}

// RFC 2617 3.2.2 and RFC 7616 3.4.5: a credential sent again on the same nonce counts nc up
// and its response is computed for that request. After a proxy's 407 and the registrar's 401,
// every later REGISTER (the answer to the 401, refreshes, the removal) carries the proxy's
// credential with nc one more each time and its response worked out (here, by hand) for it.
TEST_F(RegisterAuthTest, ACarriedProxyCredentialCountsItsNonceUpOnEveryRegister) {
  const std::string proxyRealm = "proxy.example.net";
  const std::string registrarRealm = "example.com";
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  Answer(r, "407 Proxy Authentication Required",
         "Proxy-Authenticate: Digest realm=\"" + proxyRealm + "\", nonce=\"p1\", qop=\"auth\"\r\n");
  r = Next();
  ASSERT_FALSE(r.empty());
  Answer(r, "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"" + registrarRealm + "\", nonce=\"r1\", qop=\"auth\"\r\n");
  const std::string ha1 = Md5Hex("alice.private@example.com:" + proxyRealm + ":Circle Of Life");
  auto Expected = [&](const std::string& request, const std::string& nc) {
    std::string uri = request.substr(9, request.find(" SIP/2.0") - 9);
    std::string ha2 = Md5Hex("REGISTER:" + uri);
    return Md5Hex(ha1 + ":p1:" + nc + ":0a4f113b:auth:" + ha2);
  };
  // The answer to the 401, two refreshes and the removal: the proxy's nc went 1 on the answer
  // to the 407.
  const char* counts[] = {"00000002", "00000003", "00000004", "00000005"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (i == 0) {
      r = Next();
    } else if (i < 3) {
      ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
      r = Next();
    } else {
      ASSERT_TRUE(Manager()->Unregister());
      r = Next();
    }
    ASSERT_FALSE(r.empty());
    std::string proxy = HeaderOf(r, "Proxy-Authorization");
    ASSERT_FALSE(proxy.empty()) << "no proxy credential";
    EXPECT_EQ(Param(proxy, "realm"), proxyRealm);
    EXPECT_EQ(Param(proxy, "nonce"), "p1");
    EXPECT_EQ(Param(proxy, "nc"), counts[i]);
    EXPECT_EQ(Param(proxy, "cnonce"), "0a4f113b");
    EXPECT_EQ(Param(proxy, "response"), Expected(r, counts[i]));
    EXPECT_EQ(HeadersOf(r, "Proxy-Authorization").size(), 1u);
    EXPECT_EQ(Param(HeaderOf(r, "Authorization"), "nc"), std::string("0000000") + char('1' + i));
    Answer(r, "200 OK", i < 3 ? Ours() : "");
    if (i == 0) {
      ASSERT_TRUE(Await("register"));
    } else if (i < 3) {
      ASSERT_TRUE(Await("refresh", i));
    }
  }
}

// A proxy and the registrar in one realm: each nonce is answered only in the header kind of
// the challenge that issued it (WWW-Authenticate in Authorization, Proxy-Authenticate in
// Proxy-Authorization), its nc counting up on it (RFC 7616 3.4.5, RFC 2617 3.2.2), whatever
// came between. Every response worked out by hand with OpenSSL's MD5.
class SharedRealmTest : public RegisterAuthTest {
 protected:
  // The credentials each REGISTER must carry: header name -> nonce and the next nc.
  std::map<std::string, std::pair<std::string, int>> want;

  void ExpectCredentials(const std::string& request) {
    std::string uri = request.substr(9, request.find(" SIP/2.0") - 9);
    std::string ha2 = Md5Hex("REGISTER:" + uri);
    std::string ha1 = Md5Hex("alice.private@example.com:example.com:Circle Of Life");
    for (auto& w : want) {
      SCOPED_TRACE(w.first);
      std::vector<std::string> lines = HeadersOf(request, w.first);
      ASSERT_EQ(lines.size(), 1u);
      char nc[9];
      snprintf(nc, sizeof nc, "%08x", w.second.second++);
      EXPECT_EQ(Param(lines[0], "realm"), "example.com");
      EXPECT_EQ(Param(lines[0], "nonce"), w.second.first);
      EXPECT_EQ(Param(lines[0], "nc"), nc);
      EXPECT_EQ(Param(lines[0], "response"),
                Md5Hex(ha1 + ":" + w.second.first + ":" + nc + ":0a4f113b:auth:" + ha2));
    }
  }
  // The proxy's 407 (nonce p1) and the registrar's 401 (nonce r1), both of realm example.com,
  // answered and the registration accepted.
  void RegisteredThroughBoth() {
    ASSERT_TRUE(Manager()->Register(&config, false, false));
    Answer(Next(), "407 Proxy Authentication Required",
           "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"p1\", qop=\"auth\"\r\n");
    std::string r = Next();
    want["Proxy-Authorization"] = {"p1", 1};
    ExpectCredentials(r);
    Answer(r, "401 Unauthorized",
           "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"r1\", qop=\"auth\"\r\n");
    r = Next();
    want["Authorization"] = {"r1", 1};
    ExpectCredentials(r);
    Answer(r, "200 OK", Ours());
    ASSERT_TRUE(Await("register"));
  }
  // A refresh carrying the credentials wanted, accepted; count: the refreshes heard by then.
  std::string Refreshed(int count) {
    EXPECT_TRUE(Manager()->Refresh("sip:alice@example.com"));
    std::string r = Next();
    EXPECT_FALSE(r.empty());
    ExpectCredentials(r);
    Answer(r, "200 OK", Ours());
    EXPECT_TRUE(Await("refresh", count));
    return r;
  }
};

// After 407, 401, 200 and a refresh, a stale challenge of either kind renews that kind's nonce
// alone: the other header goes on with its own.
TEST_F(SharedRealmTest, AStaleNonceOfOneKindLeavesTheOtherKindsNonceInItsOwnHeader) {
  const struct {
    const char* status;
    const char* challenge;
    const char* answer;
  } cases[] = {
      {"401 Unauthorized", "WWW-Authenticate", "Authorization"},
      {"407 Proxy Authentication Required", "Proxy-Authenticate", "Proxy-Authorization"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    listener.events.clear();
    want.clear();
    RegisteredThroughBoth();
    ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
    std::string r = Next();
    ExpectCredentials(r);
    Answer(r, c.status,
           std::string(c.challenge) +
               ": Digest realm=\"example.com\", nonce=\"s1\", qop=\"auth\", stale=true\r\n");
    r = Next();
    ASSERT_FALSE(r.empty()) << "the stale nonce was not answered";
    want[c.answer] = {"s1", 1};
    ExpectCredentials(r);
    Answer(r, "200 OK", Ours());
    ASSERT_TRUE(Await("refresh"));
    Refreshed(2);
  }
}

// A 407 to a MESSAGE in the registrar's realm is the MESSAGE's: the registration's next
// REGISTERs answer the registrar's and the proxy's nonces as before, the removal too.
TEST_F(SharedRealmTest, AnotherRequestsChallengeStaysOutOfTheRegistrationsCredentials) {
  class Answers : public IOutDialogResponseListener {
   public:
    void OnReceiveResponse(ISipRequest*, ISipResponse* r, void*) override {
      codes.push_back(static_cast<int>(r->GetResponseCode()));
    }
    std::vector<int> codes;
  } answers;
  RegisteredThroughBoth();
  VRefPtr<ISipRequest> message;
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(6, &message));
  std::string bob = "sip:bob@127.0.0.1:" + std::to_string(peer.port);
  message->SetRequestUri(bob.c_str());
  message->AddHeader("To", ("<" + bob + ">").c_str());
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager()->SendRequest(
      message.Get(), &answers, nullptr));
  std::string m = Next("MESSAGE ");
  ASSERT_FALSE(m.empty());
  Answer(m, "407 Proxy Authentication Required",
         "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"m1\", qop=\"auth\"\r\n");
  m = Next("MESSAGE ");
  ASSERT_FALSE(m.empty()) << "the MESSAGE's challenge was not answered";
  EXPECT_EQ(Param(HeaderOf(m, "Proxy-Authorization"), "nonce"), "m1");
  Answer(m, "200 OK");
  for (int i = 0; i < 3000 && answers.codes.empty(); ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  EXPECT_EQ(answers.codes, std::vector<int>({200}));
  Refreshed(1);
  Refreshed(2);
  ASSERT_TRUE(Manager()->Unregister());
  std::string r = Next();
  ASSERT_FALSE(r.empty());
  ExpectCredentials(r);
}

TEST_F(RegisterAuthTest, AChallengeWithoutItsHeaderSendsNothing) {
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "401 Unauthorized");
  EXPECT_TRUE(Quiet());
  EXPECT_TRUE(Logged("Can't find header WWW-Authenticate"));
  EXPECT_TRUE(Logged("DoRequest() fail, type:1"));
  ASSERT_TRUE(listener.Last("registererror"));
  EXPECT_EQ(listener.Last("registererror")->code, 401);
  EXPECT_EQ(listener.Last("registererror")->error, RE_REQUEST_FAILED);
  for (const auto& l : qxplatform::LogCaptureLines()) {
    EXPECT_EQ(l.text.find("Circle Of Life"), std::string::npos) << l.text;
  }
}

// RFC 8760 2.4: the registrar lists its challenges most preferred first, and the client
// answers the first whose algorithm it supports (MD5 here); RFC 2617 3.2.1: a challenge has a
// nonce. One that cannot be answered sends nothing and is reported with its status code. A
// challenge passed over for another is no failure: no warning or error line; a response with
// none to answer is one, said once.
TEST_F(RegisterAuthTest, TheFirstAnswerableChallengeIsAnsweredAndNoneReportsTheCode) {
  const std::string md5 =
      "Digest realm=\"example.com\", nonce=\"n-md5\", algorithm=MD5, qop=\"auth\"";
  const struct {
    const char* what;
    const char* status;
    std::vector<std::string> challenges;  // header lines in order
    const char* nonce;                    // answered with it, or null: refused
  } cases[] = {
      {"SHA-256 before MD5", "401 Unauthorized",
       {"WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n-sha\", algorithm=SHA-256, qop=\"auth\"",
        "WWW-Authenticate: " + md5},
       "n-md5"},
      {"SHA-512-256 and SHA-256 before MD5", "407 Proxy Authentication Required",
       {"Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"a\", algorithm=SHA-512-256",
        "Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"b\", algorithm=SHA-256",
        "Proxy-Authenticate: " + md5},
       "n-md5"},
      {"no nonce before MD5", "401 Unauthorized",
       {"WWW-Authenticate: Digest realm=\"example.com\", qop=\"auth\"", "WWW-Authenticate: " + md5},
       "n-md5"},
      {"Basic before MD5", "401 Unauthorized",
       {"WWW-Authenticate: Basic realm=\"example.com\"", "WWW-Authenticate: " + md5}, "n-md5"},
      {"no nonce alone", "401 Unauthorized",
       {"WWW-Authenticate: Digest realm=\"example.com\", qop=\"auth\""}, nullptr},
      {"an empty nonce alone", "407 Proxy Authentication Required",
       {"Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"\""}, nullptr},
      {"SHA-256 alone", "401 Unauthorized",
       {"WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n\", algorithm=SHA-256"}, nullptr},
      {"an unknown algorithm alone", "407 Proxy Authentication Required",
       {"Proxy-Authenticate: Digest realm=\"example.com\", nonce=\"n\", algorithm=X-99"}, nullptr},
  };
  // The warning and error lines of the code that reads and answers challenges since the last
  // clear.
  auto failures = [] {
    std::vector<std::string> out;
    for (const auto& l : qxplatform::LogCaptureLines()) {
      bool ours = l.text.find("[AuthApi, ") != std::string::npos ||
                  l.text.find("[RegisterApi, ") != std::string::npos ||
                  l.text.find("[KorvaneApi, ") != std::string::npos;
      if (ours && l.prio >= ANDROID_LOG_WARN) out.push_back(l.text);
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    listener.events.clear();
    ASSERT_TRUE(Manager()->Register(&config, false, false));
    std::string first = Next();
    ASSERT_FALSE(first.empty());
    std::string lines;
    for (const std::string& l : c.challenges) lines += l + "\r\n";
    qxplatform::LogCaptureClear();
    Answer(first, c.status, lines);
    int code = std::stoi(c.status);
    if (!c.nonce) {
      EXPECT_TRUE(Quiet()) << "a REGISTER answered a challenge we cannot answer";
      ASSERT_TRUE(Await("registererror"));
      EXPECT_EQ(listener.Last("registererror")->code, code);
      EXPECT_EQ(listener.Last("registererror")->error, RE_REQUEST_FAILED);
      EXPECT_EQ(failures().size(), 1u) << qxplatform::LogCaptureDump();
      continue;
    }
    std::string answer = Next();
    ASSERT_FALSE(answer.empty()) << "no answer to the challenge";
    EXPECT_EQ(failures(), std::vector<std::string>()) << "the ones passed over are no failure";
    std::string credentials = HeaderOf(answer, code == 407 ? "Proxy-Authorization" : "Authorization");
    EXPECT_EQ(Param(credentials, "nonce"), c.nonce);
    EXPECT_EQ(Param(credentials, "algorithm"), "MD5");
    // RFC 2617 3.2.2.1, worked with an MD5 of our own: user alice.private@example.com,
    // realm example.com, password "Circle Of Life", cnonce 0a4f113b, nc 00000001, qop auth.
    std::string ha1 = Md5Hex("alice.private@example.com:example.com:Circle Of Life");
    std::string ha2 = Md5Hex("REGISTER:" + Registrar());
    EXPECT_EQ(Param(credentials, "response"),
              Md5Hex(ha1 + ":" + std::string(c.nonce) + ":00000001:0a4f113b:auth:" + ha2));
    Answer(answer, "200 OK", Ours());
    ASSERT_TRUE(Await("register"));
  }
}

// RFC 2617 3.2.1: stale=true says our answer was right and only its nonce had gone stale: the
// new nonce is answered without a new failure, once; a second stale one ends the request.
TEST_F(RegisterAuthTest, AStaleNonceIsAnsweredAgainOnce) {
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "401 Unauthorized", std::string("WWW-Authenticate: ") + kChallenge + "\r\n");
  std::string answer = Next();
  ASSERT_FALSE(answer.empty());
  Answer(answer, "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"fresh1\", qop=\"auth\", "
         "stale=TRUE\r\n");
  std::string again = Next();
  ASSERT_FALSE(again.empty()) << "the stale nonce was not answered again";
  EXPECT_EQ(Param(HeaderOf(again, "Authorization"), "nonce"), "fresh1");
  EXPECT_EQ(Param(HeaderOf(again, "Authorization"), "nc"), "00000001");
  EXPECT_EQ(listener.Count("registererror"), 0);
  Answer(again, "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"fresh2\", qop=\"auth\", "
         "stale=true\r\n");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->code, 401);
  EXPECT_EQ(listener.Last("registererror")->error, RE_AUTH_REPEATED);
  EXPECT_TRUE(Quiet());

  // A new registration may meet a stale nonce once more.
  listener.events.clear();
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "401 Unauthorized", std::string("WWW-Authenticate: ") + kChallenge + "\r\n");
  Answer(Next(), "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"fresh3\", stale=true\r\n");
  std::string third = Next();
  ASSERT_FALSE(third.empty());
  EXPECT_EQ(Param(HeaderOf(third, "Authorization"), "nonce"), "fresh3");
  Answer(third, "200 OK", Ours());
  EXPECT_TRUE(Await("register"));
}

TEST_F(RegisterAuthTest, AuthIntCoversTheBody) {
  Manager()->SetContent("application", "vnd.example+xml", "<a/>");
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n1\", qop=\"auth-int\"\r\n");
  std::string answer = Next();
  EXPECT_EQ(Param(HeaderOf(answer, "Authorization"), "qop"), "auth-int");
  EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "<a/>");
}

TEST_F(RegisterAuthTest, AnAkaChallengeGoesToTheModuleAndTheResComesBack) {
  Aka module;
  Keeper keeper;
  Manager()->SetAkaModule(&module);
  EXPECT_EQ(Manager()->GetAkaModule(), &module);
  Manager()->SetRegModule(&keeper);
  config.authAlgorithm = "AKAv1-MD5";
  // A nonce that is not RAND and AUTN fails the hand-over.
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"ims.example.com\", algorithm=AKAv1-MD5, "
         "nonce=\"AAEC\"\r\n");
  for (int i = 0; i < 3000 && !Logged("DelegateAuthToAkaModule is fail"); ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  EXPECT_TRUE(Logged("DelegateAuthToAkaModule is fail"));
  EXPECT_TRUE(module.got.empty());

  ASSERT_TRUE(Manager()->Register(&config, false, false));
  // Base64 of the bytes 0x00 .. 0x1f: RAND 00..0f, AUTN 10..1f.
  Answer(Next(), "401 Unauthorized",
         "WWW-Authenticate: Digest realm=\"ims.example.com\", algorithm=AKAv1-MD5, "
         "nonce=\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\"\r\n");
  for (int i = 0; i < 3000 && module.got.empty(); ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  ASSERT_EQ(module.got.size(), 1u);
  std::string expected;
  for (int b = 0; b < 32; ++b) expected += static_cast<char>(b);
  EXPECT_EQ(module.got[0], expected);
  EXPECT_TRUE(Quiet());
  ASSERT_FALSE(keeper.response.IsNull());

  // The RES is taken byte for byte, zero bytes included.
  const char res[] = {'r', 'e', 's', '\0', 'x', 'y'};
  ASSERT_TRUE(Manager()->RegisterUsingAkaRes(res, 6, keeper.request.Get(), keeper.response.Get()));
  EXPECT_EQ(Manager()->GetConfig()->password.GetLength(), 6);
  std::string answer = Next();
  ASSERT_FALSE(answer.empty());
  std::string credentials = HeaderOf(answer, "Authorization");
  EXPECT_EQ(Param(credentials, "algorithm"), "AKAv1-MD5");
  EXPECT_EQ(Param(credentials, "response").size(), 32u);
  EXPECT_TRUE(Logged("password in regApi=********"));
  EXPECT_FALSE(Logged("password in regApi=********, len"));
}

TEST_F(RegisterAuthTest, AnAutsAnswerLeavesTheNextChallengeToBeAnsweredAsAFirstOne) {
  Aka module;
  Keeper keeper;
  Manager()->SetAkaModule(&module);
  Manager()->SetRegModule(&keeper);
  config.authAlgorithm = "AKAv1-MD5";
  const std::string challenge =
      "WWW-Authenticate: Digest realm=\"ims.example.com\", algorithm=AKAv1-MD5, "
      "nonce=\"AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\"\r\n";
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string first = Next();
  Answer(first, "401 Unauthorized", challenge);
  for (int i = 0; i < 3000 && module.got.empty(); ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  ASSERT_EQ(module.got.size(), 1u);
  // The register engine sends the AUTS with its configuration and an empty password.
  VRegConfig withoutPassword = config;
  withoutPassword.password = "";
  ASSERT_TRUE(Manager()->SendAuts(&withoutPassword, keeper.request.Get(), keeper.response.Get()));
  std::string auts = Next();
  ASSERT_FALSE(auts.empty());
  EXPECT_EQ(HeaderOf(auts, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(HeaderOf(auts, "CSeq"),
            std::to_string(std::stoul(HeaderOf(first, "CSeq")) + 1) + " REGISTER");
  EXPECT_EQ(Param(HeaderOf(auts, "Authorization"), "algorithm"), "AKAv1-MD5");
  Answer(auts, "401 Unauthorized", challenge);
  for (int i = 0; i < 3000 && module.got.size() < 2; ++i) {
    siptest::PumpOnce();
    usleep(1000);
  }
  EXPECT_EQ(module.got.size(), 2u);
  EXPECT_EQ(listener.Count("registererror"), 0);
}

TEST_F(RegisterAuthTest, SecurityAgreementOffersIpsecAndFallsBackWithoutAServer) {
  Config()->useSecAgree = true;
  config.authAlgorithm = "AKAv1-MD5";
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string first = Next();
  EXPECT_EQ(HeaderOf(first, "Security-Client"), "ipsec-3gpp");
  EXPECT_EQ(HeaderOf(first, "Supported"), "sec-agree,path");
  EXPECT_EQ(HeaderOf(first, "Require"), "sec-agree");
  EXPECT_EQ(HeaderOf(first, "Proxy-Require"), "sec-agree");
  Answer(first, "401 Unauthorized", std::string("WWW-Authenticate: ") + kChallenge + "\r\n");
  std::string again = Next();
  ASSERT_FALSE(again.empty());
  EXPECT_NE(HeaderOf(again, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(HeaderOf(again, "Security-Client"), "");
  EXPECT_EQ(HeaderOf(again, "Supported"), "path");
  EXPECT_FALSE(Config()->useSecAgree);
  EXPECT_EQ(regtest::S(Manager()->GetConfig()->authAlgorithm), "MD5");
}

TEST_F(RegisterAuthTest, SecurityAgreementOverTlsFallsBackWhenTheServerOffersNoTls) {
  Config()->useSecAgree = true;
  Config()->useTls = true;
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string first = Next();
  EXPECT_EQ(HeaderOf(first, "Security-Client"), "tls");
  Answer(first, "494 Security Agreement Required",
         "Security-Server: ipsec-3gpp;q=0.1;alg=hmac-sha-1-96;spi-c=1;spi-s=2;port-c=3;port-s=4\r\n");
  std::string again = Next();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(HeaderOf(again, "Security-Client"), "");
  EXPECT_FALSE(Config()->useSecAgree);
  EXPECT_FALSE(Config()->useTls);
  // A server that takes part in the mechanism offered: kept, nothing sent.
  Config()->useSecAgree = true;
  Config()->useTls = true;
  ASSERT_TRUE(Manager()->Register(&config, true, false));
  Answer(Next(), "494 Security Agreement Required", "Security-Server: tls;q=0.2\r\n");
  EXPECT_TRUE(Quiet());
  EXPECT_TRUE(Config()->useSecAgree);
  // A refresh built afresh repeats the Security-Client and gives the server's value as
  // Security-Verify.
  RegisterManager::RegistrationSet set;
  set.puid = "sip:work@example.com";
  set.expires = 3600;
  VRefPtr<ISipRequest> plain;
  ASSERT_TRUE(Manager()->CreateRequest(RT_REFRESH, set, nullptr, nullptr, &plain));
  EXPECT_EQ(regtest::S(plain->GetValue("Security-Client")), "tls");
  EXPECT_EQ(regtest::S(plain->GetValue("Security-Verify")), "tls;q=0.2");
  EXPECT_EQ(regtest::S(plain->GetValue("Require")), "sec-agree");
}

}  // namespace
