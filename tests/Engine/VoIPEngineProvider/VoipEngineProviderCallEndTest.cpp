// How a call we make ends when a request of it cannot go on, against a kernel UDP socket on
// loopback playing the called party: the app hears the final status of the failure and the
// call closed once it is closed on the wire.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthManager.h"
#include "ProviderCallFixture.h"
#include "QH_Time.h"

namespace {

using invitetest::Value;
using provtest::Answer;

// The lower-case hex MD5 of text (RFC 2617 3.2.2.2), by OpenSSL.
std::string Md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
  std::string hex;
  char two[3];
  for (unsigned int i = 0; i < n; ++i) {
    snprintf(two, sizeof two, "%02x", digest[i]);
    hex += two;
  }
  return hex;
}

// A parameter of a Digest credential, its quotes taken off.
std::string DigestParam(const std::string& credential, const std::string& name) {
  size_t at = 0;
  for (;;) {
    at = credential.find(name + "=", at);
    if (at == std::string::npos) return "";
    if (at == 0 || credential[at - 1] == ' ' || credential[at - 1] == ',') break;
    at += name.size();
  }
  at += name.size() + 1;
  if (at < credential.size() && credential[at] == '"') {
    return credential.substr(at + 1, credential.find('"', at + 1) - at - 1);
  }
  return credential.substr(at, credential.find_first_of(", \r", at) - at);
}

class VoipEngineProviderCallEndTest : public provtest::CallFixture {
 protected:
  // The calls' reports (voip ...), in order.
  std::vector<std::string> CallReports() const {
    std::vector<std::string> calls;
    for (const std::string& r : _reports.all) {
      if (r.rfind("voip ", 0) == 0) calls.push_back(r);
    }
    return calls;
  }
};

// RFC 4028 6: a 422 names the smallest interval in Min-SE, a delta-seconds. One whose Min-SE
// is no interval cannot be mended by a re-send: the call fails with that 422, reported as the
// INVITE's final failure with its code, and closes.
TEST_F(VoipEngineProviderCallEndTest, A422WhoseMinSeIsNoIntervalFailsTheCallWithItsCodeAndCloses) {
  for (const char* minSe : {"-5", "0", "abc"}) {
    SCOPED_TRACE(minSe);
    _reports.all.clear();
    int id = 0;
    std::string invite = DialOut(&id);
    ASSERT_FALSE(invite.empty());
    std::string refusal = Answer(invite, "422 Session Interval Too Small", _bob.port);
    refusal.insert(refusal.find("Contact: "), "Min-SE: " + std::string(minSe) + "\r\n");
    _bob.SendTo(_port, refusal);
    EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "RFC 3261 17.1.1.3";
    ASSERT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
    std::vector<std::string> calls = CallReports();
    ASSERT_EQ(calls.size(), 2u) << ::testing::PrintToString(calls);
    EXPECT_EQ(calls[0], "voip " + std::to_string(id) + " 1 5 21 422");
    EXPECT_EQ(calls[1].rfind("voip " + std::to_string(id) + " 1 7 ", 0), 0u) << calls[1];
    EXPECT_EQ(_inbox.Arrived("INVITE "), "") << "not sent again";
  }
}

// RFC 7616 3.4.5, RFC 2617 3.2.2: a credential sent again on its nonce counts nc up, and its
// response is computed for the request it goes on. The INVITE challenged with 401 and then
// refused with 422 goes a third time with nc 2, the same cnonce, and the response worked from
// the user's secret (RFC 2617 3.2.2.1).
TEST_F(VoipEngineProviderCallEndTest, AnInviteSentAgainAfter401And422CountsItsCredentialUp) {
  IAuthManager* manager = IAuthFactory::GetAuthFactory()->GetAuthManager();
  const std::string savedUser = manager->GetUsername();
  const std::string savedPassword = manager->GetPassword();
  manager->SetUsername("alice");
  manager->SetPassword("secret");
  int id = 0;
  std::string invite = DialOut(&id);
  ASSERT_FALSE(invite.empty());
  std::string challenge = Answer(invite, "401 Unauthorized", _bob.port);
  challenge.insert(
      challenge.find("Contact: "),
      "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"n422\", qop=\"auth\"\r\n");
  _bob.SendTo(_port, challenge);
  std::string second = _inbox.Next("INVITE ");
  ASSERT_FALSE(second.empty());
  const std::string first = Value(second, "Authorization");
  EXPECT_EQ(DigestParam(first, "nc"), "00000001") << first;
  std::string refusal = Answer(second, "422 Session Interval Too Small", _bob.port);
  refusal.insert(refusal.find("Contact: "), "Min-SE: 1800\r\n");
  _bob.SendTo(_port, refusal);
  std::string third = _inbox.Next("INVITE ");
  ASSERT_FALSE(third.empty());
  const std::string credential = Value(third, "Authorization");
  const std::string uri = DigestParam(credential, "uri");
  EXPECT_EQ("INVITE " + uri + " SIP/2.0", third.substr(0, third.find("\r\n")));
  EXPECT_EQ(DigestParam(credential, "nonce"), "n422");
  EXPECT_EQ(DigestParam(credential, "nc"), "00000002") << credential;
  const std::string cnonce = DigestParam(credential, "cnonce");
  EXPECT_EQ(cnonce, DigestParam(first, "cnonce"));
  const std::string ha1 = Md5Hex("alice:example.com:secret");
  const std::string ha2 = Md5Hex("INVITE:" + uri);
  EXPECT_EQ(DigestParam(credential, "response"),
            Md5Hex(ha1 + ":n422:00000002:" + cnonce + ":auth:" + ha2))
      << credential;
  EXPECT_NE(credential, first);
  _bob.SendTo(_port, Answer(third, "486 Busy Here", _bob.port));
  EXPECT_FALSE(_inbox.Next("ACK ").empty());
  EXPECT_EQ(PumpUntilState(7), id);
  manager->SetUsername(savedUser.c_str());
  manager->SetPassword(savedPassword.c_str());
}

// RFC 3261 22.2: a BYE challenged with 401 or 407 goes again with credentials and the next
// CSeq, as the call's other requests do (five re-sends, the sixth challenge its failure); the
// app hears the call closed once the BYE is answered on the wire, or has failed.
TEST_F(VoipEngineProviderCallEndTest, AChallengedByeGoesAgainWithCredentialsAndClosesOnItsAnswer) {
  struct Case {
    const char* status;
    const char* challenge;
    const char* credential;
    int challenges;  // BYEs the peer challenges before its last answer
    const char* last;
  } const cases[] = {
      {"401 Unauthorized", "WWW-Authenticate", "Authorization", 1, "200 OK"},
      {"407 Proxy Authentication Required", "Proxy-Authenticate", "Proxy-Authorization", 1,
       "200 OK"},
      {"407 Proxy Authentication Required", "Proxy-Authenticate", "Proxy-Authorization", 5,
       "407 Proxy Authentication Required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.challenges));
    _reports.all.clear();
    int id = 0;
    Dialled(&id);
    ASSERT_EQ(_p->HangUp(id, false), 0);
    std::string bye = _inbox.Next("BYE ");
    ASSERT_FALSE(bye.empty());
    const std::string challenge =
        std::string(c.challenge) + ": Digest realm=\"example.com\", nonce=\"nb\"\r\n";
    for (int n = 1; n <= c.challenges; ++n) {
      SCOPED_TRACE(n);
      const std::string cseq = Value(bye, "CSeq");
      RespondTo(bye, c.status, "", challenge);
      std::string again;
      do {
        again = _inbox.Next("BYE ");
      } while (!again.empty() && Value(again, "CSeq") == cseq);
      ASSERT_FALSE(again.empty()) << "the challenged BYE goes again";
      EXPECT_EQ(std::stoi(Value(again, "CSeq")), std::stoi(cseq) + 1);
      EXPECT_NE(Value(again, c.credential).find("nonce=\"nb\""), std::string::npos) << again;
      for (const std::string& r : _reports.all) {
        EXPECT_NE(r.rfind("voip " + std::to_string(id) + " 1 7 ", 0), 0u) << "closed too early";
      }
      bye = again;
    }
    RespondTo(bye, c.last, "", std::string(c.last).rfind("407", 0) == 0 ? challenge : "");
    EXPECT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
    for (int i = 0; i < 20; ++i) siptest::PumpOnce();
    EXPECT_EQ(_inbox.Arrived("BYE "), "") << "nothing sent after the last answer";
  }
}

// RFC 3261 12.2.1.2, RFC 4028 10: a refresh re-INVITE answered 408 or 481 ends the call with
// BYE; the app hears it end, and closed once the BYE is answered.
TEST_F(VoipEngineProviderCallEndTest, ARefreshReInviteAnswered408Or481EndsTheCallWithBye) {
  for (const char* status : {"408 Request Timeout", "481 Call/Transaction Does Not Exist"}) {
    SCOPED_TRACE(status);
    _reports.all.clear();
    int id = 0;
    Dialled(&id);
    ASSERT_EQ(_p->SessionRefresh(id, 2), 0);
    std::string refresh = _inbox.Next("INVITE ");
    ASSERT_FALSE(refresh.empty());
    RespondTo(refresh, status, "");
    EXPECT_FALSE(_inbox.Next("ACK ").empty()) << "RFC 3261 17.1.1.3";
    std::string bye = _inbox.Next("BYE ");
    ASSERT_FALSE(bye.empty()) << "the call is ended on the wire";
    RespondTo(bye, "200 OK", "");
    EXPECT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
  }
}

// RFC 3261 12.2.1.2, RFC 4028 10: a refresh re-INVITE whose transaction times out (Timer B,
// 64 T1 = 32 s, on the test clock) ends the call with BYE as a 408 does.
TEST_F(VoipEngineProviderCallEndTest, ARefreshReInviteThatTimesOutEndsTheCallWithBye) {
  QH_TestClockInstall(static_cast<uint64_t>(QH_TmGetMilisec()));
  int id = 0;
  Dialled(&id);
  ASSERT_EQ(_p->SessionRefresh(id, 2), 0);
  ASSERT_FALSE(_inbox.Next("INVITE ").empty());
  for (int ms = 0; ms < 31000; ms += 500) {
    QH_TestClockAdvance(500);
    siptest::PumpOnce();
  }
  EXPECT_EQ(_inbox.Arrived("BYE "), "") << "not before Timer B";
  std::string bye;
  for (int ms = 0; ms < 3000 && bye.empty(); ms += 500) {
    QH_TestClockAdvance(500);
    siptest::PumpOnce();
    bye = _inbox.Arrived("BYE ");
  }
  ASSERT_FALSE(bye.empty()) << "the call is ended on the wire";
  RespondTo(bye, "200 OK", "");
  EXPECT_EQ(PumpUntilState(7), id) << ::testing::PrintToString(_reports.all);
}

}  // namespace
