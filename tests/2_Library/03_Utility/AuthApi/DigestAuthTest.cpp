// Digest side of the authentication context: challenge parsing, the RFC 2617 response, the
// nonce count and the written Authorization value. Expected responses were computed with
// python3 hashlib from the RFC 2617 formulas (expected_values.py prints them again).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "AuthTestSupport.h"

using authtest::LogHas;
using authtest::Manager;
using authtest::NewInfo;
using authtest::Str;

namespace {

// Feeds digest challenges to an authentication context and compares what it stores, hashes and
// writes with fixed values. In most tests the path is the same: DecodeAuthentication fills the
// V_Authenticate fields, MakeAuthorization fills the V_Authorization credential from them, and
// EncodeAuthorization turns that credential into a header name and value and moves the nonce count
// on. Later requests go through SetUpdateInfo and then UpdateAuthorization, which reuses the
// stored credential. The manager and its configuration are shared by the whole process, so the
// fixture resets them around each test, while challenge, credential and count live in the context
// itself.
const char kRfcChallenge[] =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";
// The whole value is compared as one string, so field order, quoting and the lack of spaces after
// commas all matter. The algorithm comes first and reads MD5 although the challenge names none,
// qop and nc carry no quotes, and opaque is last.
const char kRfcValue[] =
    "Digest algorithm=MD5,username=\"Mufasa\",realm=\"testrealm@host.com\","
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",uri=\"/dir/index.html\","
    "response=\"6629fae49393a05397450978507c4ef1\",qop=auth,cnonce=\"0a4f113b\",nc=00000001,"
    "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

// Gives each test a fresh context in info_ and a manager without credentials. Tests that loop over
// a table make further contexts of their own, because fields and counts stay in a context from one
// challenge to the next.
class DigestAuthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager outlives a test, so a username or cnonce left there would be picked up by a
    // later MakeAuthorization that passes null.
    authtest::ResetManager();
    // Log look-ups search all the captured text, so lines from an earlier test must go first or
    // they could satisfy an expectation here.
    qxplatform::LogCaptureClear();
    info_ = NewInfo();
    // A fatal failure in SetUp keeps the test body from running, which is why the tests use info_
    // without a null check.
    ASSERT_FALSE(info_.IsNull());
  }
  // Runs after a failed assertion too, so credentials set by a test do not reach the next one.
  void TearDown() override { authtest::ResetManager(); }

  // The RFC 2617 section 3.5 exchange, answered once.
  void AnswerRfcExample() {
    // A fatal assertion in a helper leaves the helper but not the calling test. On success the
    // credential holds the response for nonce count 1, and nothing has been encoded yet.
    ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", kRfcChallenge));
    ASSERT_TRUE(info_->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "Circle Of Life", 14,
                                         "0a4f113b", nullptr, 0, false));
  }

  // Not a pure getter: encoding writes the current nonce count and then raises it, so call this
  // once per request. It uses EXPECT because the ASSERT macros need a function returning void.
  // Pass name to receive the header name as well.
  std::string Encode(std::string* name = nullptr) {
    VString n, v;
    EXPECT_TRUE(info_->EncodeAuthorization(n, v));
    if (name) *name = Str(n);
    return Str(v);
  }

  // Challenge, credential and nonce count of the current test all sit behind this pointer.
  VRefPtr<IAuthInfo> info_;
};

// One row of the response table. The initialisers are positional, so a new field means touching
// each row.
struct DigestCase {
  const char* behaviour;
  const char* challenge;
  // Handed to SetPasswordType: with 0 the password is clear text, with 1 it is H(A1) written as 32
  // hexadecimal digits.
  int passwordType;
  const char* user;
  const char* password;
  const char* uri;
  const char* method;
  // May be null where the challenge has no qop, because the response then involves no client
  // nonce.
  const char* cnonce;
  const char* body;  // null: no body given
  AlgorithmType algorithm;
  const char* response;
  const char* value;  // null: not checked beyond the response
};

// Several rows share a response on purpose. Both spellings of MD5-sess give 131a..., since case
// changes the written algorithm text but not the hash, and the type 1 rows must reach the same
// response as their clear-text partners. The auth-int rows differ in the body alone, "v=0\r\n"
// against zero bytes, and so give different responses.
const DigestCase kDigestCases[] = {
    {"rfc 2617 section 3.5", kRfcChallenge, 0, "Mufasa", "Circle Of Life", "/dir/index.html",
     "GET", "0a4f113b", nullptr, AUTH_ALGO_MD5, "6629fae49393a05397450978507c4ef1", kRfcValue},
    {"MD5-sess", "Digest realm=\"ims.example.net\", nonce=\"a1b2c3\", algorithm=MD5-sess, qop=\"auth\"",
     0, "alice@ims.example.net", "secret", "sip:ims.example.net", "REGISTER",
     "0123456789abcdef0123456789abcdef", nullptr, AUTH_ALGO_MD5_SESS,
     "131a6934133338874ab12bb6e26c6c7b",
     "Digest algorithm=MD5-sess,username=\"alice@ims.example.net\",realm=\"ims.example.net\","
     "nonce=\"a1b2c3\",uri=\"sip:ims.example.net\",response=\"131a6934133338874ab12bb6e26c6c7b\","
     "qop=auth,cnonce=\"0123456789abcdef0123456789abcdef\",nc=00000001"},
    {"md5-sess in lower case, written as the server spelled it",
     "Digest realm=\"ims.example.net\", nonce=\"a1b2c3\", algorithm=md5-sess, qop=\"auth\"", 0,
     "alice@ims.example.net", "secret", "sip:ims.example.net", "REGISTER",
     "0123456789abcdef0123456789abcdef", nullptr, AUTH_ALGO_MD5_SESS,
     "131a6934133338874ab12bb6e26c6c7b",
     "Digest algorithm=md5-sess,username=\"alice@ims.example.net\",realm=\"ims.example.net\","
     "nonce=\"a1b2c3\",uri=\"sip:ims.example.net\",response=\"131a6934133338874ab12bb6e26c6c7b\","
     "qop=auth,cnonce=\"0123456789abcdef0123456789abcdef\",nc=00000001"},
    {"auth-int hashes the body", "Digest realm=\"ims.example.net\", nonce=\"n0nce\", qop=\"auth-int\"",
     0, "alice@ims.example.net", "secret", "sip:bob@example.net", "INVITE", "c0ffee", "v=0\r\n",
     AUTH_ALGO_MD5, "73309ce23224d692fb7c6f5f9780c8ce",
     "Digest algorithm=MD5,username=\"alice@ims.example.net\",realm=\"ims.example.net\","
     "nonce=\"n0nce\",uri=\"sip:bob@example.net\",response=\"73309ce23224d692fb7c6f5f9780c8ce\","
     "qop=auth-int,cnonce=\"c0ffee\",nc=00000001"},
    {"auth-int with an empty body hashes zero bytes",
     "Digest realm=\"ims.example.net\", nonce=\"n0nce\", qop=\"auth-int\"", 0,
     "alice@ims.example.net", "secret", "sip:bob@example.net", "INVITE", "c0ffee", "",
     AUTH_ALGO_MD5, "43b8f735107308fb6780d373b2595204", nullptr},
    {"no qop: two-field response, no qop, cnonce or nc written", "Digest realm=\"r\", nonce=\"n\"",
     0, "u", "p", "sip:x", "REGISTER", nullptr, nullptr, AUTH_ALGO_MD5,
     "f1360bea1a4221b5ee937bec4052dd1b",
     "Digest algorithm=MD5,username=\"u\",realm=\"r\",nonce=\"n\",uri=\"sip:x\","
     "response=\"f1360bea1a4221b5ee937bec4052dd1b\""},
    {"password given as H(A1)", kRfcChallenge, 1, "Mufasa", "93f6d63f63019171263d2eef11aeea09",
     "/dir/index.html", "GET", "0a4f113b", nullptr, AUTH_ALGO_MD5,
     "6629fae49393a05397450978507c4ef1", kRfcValue},
    {"password given as H(A1) in upper case", kRfcChallenge, 1, "Mufasa",
     "939E7578ED9E3C518A452ACEE763BCE9", "/dir/index.html", "GET", "0a4f113b", nullptr,
     AUTH_ALGO_MD5, "6629fae49393a05397450978507c4ef1", kRfcValue},
    {"password given as H(A1) under MD5-sess",
     "Digest realm=\"ims.example.net\", nonce=\"a1b2c3\", algorithm=MD5-sess, qop=\"auth\"", 1,
     "alice@ims.example.net", "da7766a3594e8e17f684728571158538", "sip:ims.example.net",
     "REGISTER", "0123456789abcdef0123456789abcdef", nullptr, AUTH_ALGO_MD5_SESS,
     "131a6934133338874ab12bb6e26c6c7b", nullptr},
};

TEST_F(DigestAuthTest, ResponsesMatchAnIndependentComputation) {
  for (const DigestCase& c : kDigestCases) {
    SCOPED_TRACE(c.behaviour);
    // A new context per row starts the count at 00000001 and keeps realm, qop or opaque of the
    // previous row from carrying over into a challenge that omits them.
    VRefPtr<IAuthInfo> info = NewInfo();
    // Has to be set before MakeAuthorization, which reads the password according to this type.
    info->SetPasswordType(c.passwordType);
    ASSERT_TRUE(info->DecodeAuthentication("WWW-Authenticate", c.challenge));
    EXPECT_EQ(info->GetAlgorithm(), c.algorithm);
    // The content parameter takes a pointer to non-const bytes, so the literal is copied into a
    // string that stays alive during the call.
    std::string body = c.body ? c.body : "";
    // An empty body and a missing body are different cases. For "" the pointer is non-null with
    // size 0, and auth-int hashes zero bytes; for a null body the pointer is null, which auth-int
    // refuses.
    unsigned char* content =
        c.body ? reinterpret_cast<unsigned char*>(&body[0]) : nullptr;
    ASSERT_TRUE(info->MakeAuthorization(c.uri, c.method, c.user, c.password,
                                        static_cast<int>(strlen(c.password)), c.cnonce, content,
                                        static_cast<unsigned int>(body.size()), false))
        << qxplatform::LogCaptureDump();
    // Checked ahead of the written value, so a wrong hash shows up apart from a mistake in
    // formatting.
    EXPECT_EQ(Str(info->GetAuthorization()->response), c.response);
    VString name, value;
    ASSERT_TRUE(info->EncodeAuthorization(name, value));
    EXPECT_EQ(Str(name), "Authorization");
    // Rows with a null value are about the hash, and their written form is left unchecked.
    if (c.value) {
      EXPECT_EQ(Str(value), c.value);
    }
  }
}

// The offered list "auth,auth-int" is cut down to the one chosen value while parsing, so the
// stored qop is already what will be written. The default algorithm is stored as text as well as a
// number, which is how algorithm=MD5 gets into the answer.
TEST_F(DigestAuthTest, QopOfferingBothChoosesAuthAndMissingAlgorithmIsMd5) {
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", kRfcChallenge));
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_EQ(Str(a->scheme), "Digest");
  EXPECT_EQ(Str(a->realm), "testrealm@host.com");
  EXPECT_EQ(Str(a->qop), "auth");
  EXPECT_EQ(Str(a->algorithm), "MD5");
  EXPECT_EQ(info_->GetAlgorithm(), AUTH_ALGO_MD5);
}

// RFC 7616 section 3.4: the qop written is one of the offered values that we support (auth,
// auth-int), as a token; a challenge offering values but none of those is not answerable and
// leaves the context as it was. No other challenge text reaches the credential.
TEST_F(DigestAuthTest, TheQopWrittenIsAnOfferedValueWeSupportOrTheChallengeIsRefused) {
  // Offered values are matched as whole tokens after trimming and without case, so "authx" and
  // "auth-integrity" do not count as auth. Position in the list does not matter: "auth-int, auth"
  // still gives auth. An empty quoted qop offers nothing and is accepted as if there were no qop,
  // whereas "foo" offers something unsupported and is refused.
  const struct {
    const char* qop;     // as the challenge writes it
    const char* chosen;  // nullptr: refused
  } cases[] = {
      {"\"auth\"", "auth"},
      {"auth", "auth"},
      {"\"AUTH\"", "auth"},
      {"\"auth-int\"", "auth-int"},
      {"\"auth-int, auth\"", "auth"},
      {"\" foo , auth-int \"", "auth-int"},
      {"\"foo,auth\"", "auth"},
      {"\"\"", ""},
      {"\"foo,username=\\\"admin\\\"\"", nullptr},
      {"\"x\\\"y\"", nullptr},
      {"\"authx\"", nullptr},
      {"\"auth-integrity\"", nullptr},
      {"\"au th\"", nullptr},
      {"foo", nullptr},
  };
  for (const auto& c : cases) {
    // Without this the refusal line logged for one row would satisfy the look-up for the next.
    qxplatform::LogCaptureClear();
    VRefPtr<IAuthInfo> info = NewInfo();
    // Gives a refused challenge something to damage. Its realm must still be "kept" afterwards,
    // and its qop is empty because this first challenge has none.
    ASSERT_TRUE(info->DecodeAuthentication("WWW-Authenticate", "Digest realm=\"kept\", nonce=\"k\""));
    std::string challenge = std::string("Digest realm=\"r\", nonce=\"n\", qop=") + c.qop;
    if (!c.chosen) {
      EXPECT_FALSE(info->DecodeAuthentication("WWW-Authenticate", challenge.c_str())) << c.qop;
      EXPECT_TRUE(LogHas("No supported qop offered")) << c.qop << qxplatform::LogCaptureDump();
      EXPECT_EQ(Str(info->GetAuthentication()->realm), "kept") << c.qop;
      EXPECT_EQ(Str(info->GetAuthentication()->qop), "") << c.qop;
      continue;
    }
    ASSERT_TRUE(info->DecodeAuthentication("WWW-Authenticate", challenge.c_str())) << c.qop;
    EXPECT_EQ(Str(info->GetAuthentication()->qop), c.chosen) << c.qop;
    // The auth-int rows need a body, so one byte is passed in all accepted rows; with auth the
    // body is not part of the hash.
    unsigned char body[] = "b";
    ASSERT_TRUE(info->MakeAuthorization("sip:x", "REGISTER", "u", "p", 1, "c", body, 1, false))
        << c.qop;
    VString name, value;
    ASSERT_TRUE(info->EncodeAuthorization(name, value));
    std::string written = Str(value);
    // For a chosen qop the fragment also fixes that it is an unquoted token followed by cnonce and
    // count, such as ,qop=auth,cnonce="c",nc=00000001. For the empty qop, "response=" just shows
    // that an answer was written, and the check below then rules out any qop text.
    std::string expected = *c.chosen ? std::string(",qop=") + c.chosen + ",cnonce=\"c\",nc=00000001"
                                     : std::string("response=");
    EXPECT_NE(written.find(expected), std::string::npos) << c.qop << ": " << written;
    if (!*c.chosen) {
      EXPECT_EQ(written.find("qop"), std::string::npos) << written;
    }
  }
}

// The qop is stored in lower case because it is matched against the supported values, while
// "akav1-md5" and "TRUE" stay as the server spelled them. The algorithm number is derived
// separately from the kept text.
TEST_F(DigestAuthTest, ParameterNamesMatchWithoutCaseAndValuesKeepTheirsExceptQop) {
  ASSERT_TRUE(info_->DecodeAuthentication(
      "www-authenticate", "Digest REALM=\"Mixed.Realm\", Nonce=\"AbC\", QOP=\"AUTH\", "
                          "Algorithm=akav1-md5, STALE=TRUE, Domain=\"sip:a\""));
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_EQ(Str(a->realm), "Mixed.Realm");
  EXPECT_EQ(Str(a->nonce), "AbC");
  EXPECT_EQ(Str(a->qop), "auth");
  EXPECT_EQ(Str(a->algorithm), "akav1-md5");
  EXPECT_EQ(Str(a->stale), "TRUE");
  EXPECT_EQ(Str(a->domain), "sip:a");
  EXPECT_EQ(info_->GetAlgorithm(), AUTH_ALGO_AKAV1_MD5);
  ASSERT_TRUE(info_->MakeAuthorization("sip:a", "REGISTER", "u", "p", 1, "c", nullptr, 0, true));
  std::string name;
  Encode(&name);
  EXPECT_EQ(name, "Authorization");  // the header name is matched without case too
}

// Each text is checked twice: the number drives the calculation, and the stored text must keep the
// server's spelling because it is written back. The challenges carry no realm, and parsing accepts
// that.
TEST_F(DigestAuthTest, AlgorithmTextsSelectTheirNumbers) {
  const struct {
    const char* text;
    AlgorithmType type;
  } cases[] = {{"MD5", AUTH_ALGO_MD5},
               {"md5", AUTH_ALGO_MD5},
               {"MD5-sess", AUTH_ALGO_MD5_SESS},
               {"AKAv1-MD5", AUTH_ALGO_AKAV1_MD5},
               {"AKAv1-MD5-sess", AUTH_ALGO_AKAV1_MD5_SESS},
               {"AKAv2-MD5", AUTH_ALGO_AKAV2_MD5},
               {"AKAV2-md5-SESS", AUTH_ALGO_AKAV2_MD5_SESS}};
  for (const auto& c : cases) {
    VRefPtr<IAuthInfo> info = NewInfo();
    std::string challenge = std::string("Digest nonce=\"n\", algorithm=") + c.text;
    ASSERT_TRUE(info->DecodeAuthentication("WWW-Authenticate", challenge.c_str())) << c.text;
    EXPECT_EQ(info->GetAlgorithm(), c.type) << c.text;
    EXPECT_EQ(Str(info->GetAuthentication()->algorithm), c.text);
  }
}

// Refusal is all or nothing. The realm and nonce stand before the algorithm in the refused text,
// so a parser that stored fields as it met them would already have replaced both by the time it
// reached SHA-256.
TEST_F(DigestAuthTest, UnknownAlgorithmIsRefusedAndLeavesTheContextAsItWas) {
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", kRfcChallenge));
  // The refused challenge uses the other header name on purpose: had its kind been stored, the
  // answer below would come out as Proxy-Authorization.
  EXPECT_FALSE(info_->DecodeAuthentication(
      "Proxy-Authenticate", "Digest realm=\"other\", nonce=\"new\", algorithm=SHA-256, qop=\"auth\""));
  EXPECT_TRUE(LogHas("Unsupported algorithm:SHA-256")) << qxplatform::LogCaptureDump();
  // An unknown algorithm must not fall back to MD5, which would produce an answer the server did
  // not ask for.
  EXPECT_FALSE(LogHas("regard as MD5"));
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_EQ(Str(a->realm), "testrealm@host.com");
  EXPECT_EQ(Str(a->nonce), "dcd98b7102dd2f0e8b11d0f600bfb0c093");
  EXPECT_EQ(Str(a->algorithm), "MD5");
  EXPECT_EQ(info_->GetAlgorithm(), AUTH_ALGO_MD5);
  // The header kind of the accepted challenge stays too.
  ASSERT_TRUE(info_->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "Circle Of Life", 14,
                                       "0a4f113b", nullptr, 0, false));
  std::string name;
  EXPECT_EQ(Encode(&name), kRfcValue);
  EXPECT_EQ(name, "Authorization");
}

// The name of the challenge header decides the name of the answer header and nothing else: the
// value equals the one written for WWW-Authenticate.
TEST_F(DigestAuthTest, ProxyChallengeIsAnsweredInProxyAuthorization) {
  ASSERT_TRUE(info_->DecodeAuthentication("Proxy-Authenticate", kRfcChallenge));
  ASSERT_TRUE(info_->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "Circle Of Life", 14,
                                       "0a4f113b", nullptr, 0, false));
  std::string name;
  EXPECT_EQ(Encode(&name), kRfcValue);
  EXPECT_EQ(name, "Proxy-Authorization");
}

// Unknown parameters collect in authParams as raw text, joined by commas, with quotes and escapes
// left in place. Spaces around the equals sign are dropped, so y = "q\"z" is kept as y="q\"z".
// They are written after opaque even though foo came before it in the challenge.
TEST_F(DigestAuthTest, UnknownParametersAreEchoedInOrderExactlyAsReceived) {
  ASSERT_TRUE(info_->DecodeAuthentication(
      "WWW-Authenticate",
      "Digest realm=\"r\", nonce=\"n\", foo=\"a b,c\", opaque=\"o\", x=1, y = \"q\\\"z\""));
  EXPECT_EQ(Str(info_->GetAuthentication()->authParams), "foo=\"a b,c\",x=1,y=\"q\\\"z\"");
  ASSERT_TRUE(info_->MakeAuthorization("sip:x", "REGISTER", "u", "p", 1, "c", nullptr, 0, false));
  // The response is the same as in the table row without qop, because user, password, realm,
  // nonce, method and URI are the same and unknown parameters are not hashed.
  EXPECT_EQ(Encode(),
            "Digest algorithm=MD5,username=\"u\",realm=\"r\",nonce=\"n\",uri=\"sip:x\","
            "response=\"f1360bea1a4221b5ee937bec4052dd1b\",opaque=\"o\",foo=\"a b,c\",x=1,"
            "y=\"q\\\"z\"");
}

// Known fields are stored without their escapes, hashed in that form and escaped again on writing.
// On the wire the realm is a\"b\\c, seven characters; stored it is a"b\c, five characters.
TEST_F(DigestAuthTest, QuotedStringsAreReadWithTheirEscapes) {
  // RFC 2617 quoted-strings: a backslash escapes the next character, so the escaped quote
  // neither ends the realm nor hides the nonce after it.
  ASSERT_TRUE(info_->DecodeAuthentication(
      "WWW-Authenticate", "Digest realm=\"a\\\"b\\\\c\", nonce=\"n\\\"1\", qop=\"auth\""));
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_EQ(Str(a->realm), "a\"b\\c");
  EXPECT_EQ(Str(a->nonce), "n\"1");
  EXPECT_EQ(Str(a->qop), "auth");
  ASSERT_TRUE(info_->MakeAuthorization("sip:x", "REGISTER", "u", "p", 1, "c", nullptr, 0, false));
  // hashlib over the unescaped realm and nonce.
  EXPECT_EQ(Str(info_->GetAuthorization()->response), "54861a2e49469c80d56ba57e97d9b5da");
  EXPECT_EQ(Encode(),
            "Digest algorithm=MD5,username=\"u\",realm=\"a\\\"b\\\\c\",nonce=\"n\\\"1\","
            "uri=\"sip:x\",response=\"54861a2e49469c80d56ba57e97d9b5da\",qop=auth,cnonce=\"c\","
            "nc=00000001");
}

// "Basic" is followed by a space and another name rather than an equals sign, which marks a new
// scheme. Read as further parameters of the first challenge, its realm would replace "r" or end up
// in authParams.
TEST_F(DigestAuthTest, AFurtherChallengeInTheSameHeaderEndsTheFirst) {
  // RFC 7235 4.1: one header may carry several challenges, each beginning with its scheme.
  ASSERT_TRUE(info_->DecodeAuthentication(
      "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", Basic realm=\"other\""));
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_EQ(Str(a->realm), "r");
  EXPECT_EQ(Str(a->nonce), "n");
  EXPECT_EQ(Str(a->authParams), "");
}

// Quotes inside the name get a backslash, since a bare one would end the field early. The comma
// and spaces need none inside a quoted string.
TEST_F(DigestAuthTest, UsernameIsWrittenAsAQuotedStringWithEscapes) {
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\""));
  ASSERT_TRUE(info_->MakeAuthorization("sip:x", "REGISTER", "we \"ird\", user", "p", 1, "c",
                                       nullptr, 0, false));
  EXPECT_EQ(Encode(),
            "Digest algorithm=MD5,username=\"we \\\"ird\\\", user\",realm=\"r\",nonce=\"n\","
            "uri=\"sip:x\",response=\"9873658a2491a3405ba5c49efbfa44d3\"");
}

TEST_F(DigestAuthTest, MalformedChallengesAreRefusedWithALine) {
  // Each text breaks off or goes wrong inside a quoted string, and each must fail as a whole
  // rather than give a shortened realm.
  const char* bad[] = {
      "Digest realm=\"unterminated, nonce=\"n\"",  // the realm runs to the end
      "Digest realm=\"r\\",                       // an escape with nothing after it
      "Digest realm=\"a\rb\", nonce=\"n\"",        // a control inside quotes
  };
  for (const char* value : bad) {
    // Clearing per value makes the look-up prove that this value was logged, not an earlier one.
    qxplatform::LogCaptureClear();
    VRefPtr<IAuthInfo> info = NewInfo();
    ASSERT_TRUE(info->DecodeAuthentication("WWW-Authenticate", "Digest realm=\"kept\", nonce=\"k\""));
    EXPECT_FALSE(info->DecodeAuthentication("WWW-Authenticate", value)) << value;
    EXPECT_TRUE(LogHas("malformed challenge parameter")) << value;
    EXPECT_EQ(Str(info->GetAuthentication()->realm), "kept") << value;
  }
}

// Challenges merge: a field named in the new one replaces the old value, a field left out keeps
// it, and unknown parameters are appended even under the same name, giving foo=1,foo=2. A caller
// who wants no remains of the old challenge has to call Clear first.
TEST_F(DigestAuthTest, SecondChallengeWithoutClearKeepsOldFieldsAndAppendsParameters) {
  ASSERT_TRUE(info_->DecodeAuthentication(
      "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n1\", opaque=\"o1\", foo=1"));
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", "Digest nonce=\"n2\", foo=2"));
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_EQ(Str(a->nonce), "n2");
  EXPECT_EQ(Str(a->opaque), "o1");
  EXPECT_EQ(Str(a->realm), "r");
  EXPECT_EQ(Str(a->authParams), "foo=1,foo=2");
}

// MakeAuthorization works with count 1, and each encoding writes the current count and then adds
// one. Ten encodings therefore write 1 to 10 and leave 11 behind.
TEST_F(DigestAuthTest, NonceCountIsWrittenInHexAndCountsEachEncoding) {
  AnswerRfcExample();
  // RFC 2617 3.2.2: eight hexadecimal digits, so the tenth request is 0000000a.
  const char* expected[] = {"00000001", "00000002", "00000003", "00000004", "00000005",
                            "00000006", "00000007", "00000008", "00000009", "0000000a"};
  for (const char* nc : expected) {
    std::string value = Encode();
    // The commas on both sides pin the width to exactly eight digits. The closing one is there
    // because opaque follows nc in this value.
    EXPECT_NE(value.find(std::string(",nc=") + nc + ","), std::string::npos) << value;
  }
  EXPECT_EQ(info_->GetNonceCount(), 11);
  // The eleventh answer hashes and writes 0000000b (hashlib from the RFC 2617 formulas).
  ASSERT_TRUE(info_->SetUpdateInfo("/dir/index.html", "GET"));
  ASSERT_TRUE(info_->UpdateAuthorization(nullptr, 0, false));
  EXPECT_EQ(Str(info_->GetAuthorization()->response), "4c07f9d55851f875f09a7746ecd4cbc1");
  EXPECT_NE(Encode().find(",nc=0000000b,"), std::string::npos);
  EXPECT_EQ(info_->GetNonceCount(), 12);
  // The log line shows the count in decimal, 11, while the header shows the same count as
  // 0000000b.
  EXPECT_TRUE(LogHas("EncodeAuthorization, nc = 11")) << qxplatform::LogCaptureDump();
  info_->SetNonceCount(5);
  EXPECT_EQ(info_->GetNonceCount(), 5);
  EXPECT_TRUE(LogHas("SetNonceCount, nc = 5"));
}

// 0x7fffffff is the largest signed 32-bit value, so adding one must carry on to 80000000 both in
// the hash and in the written text.
TEST_F(DigestAuthTest, NonceCountGoesPastTheSignedRangeWithoutOverflow) {
  AnswerRfcExample();
  info_->SetNonceCount(0x7fffffff);
  EXPECT_NE(Encode().find(",nc=7fffffff,"), std::string::npos);
  ASSERT_TRUE(info_->SetUpdateInfo("/dir/index.html", "GET"));
  ASSERT_TRUE(info_->UpdateAuthorization(nullptr, 0, false));
  EXPECT_EQ(Str(info_->GetAuthorization()->response), "81beb7f225431ad9f1cd8a839243a5f5");
  EXPECT_NE(Encode().find(",nc=80000000,"), std::string::npos);
}

// An update takes URI and method from SetUpdateInfo and the count from the context, and keeps
// username, password and client nonce of the first answer. The first Encode is what moves the
// count to 2.
TEST_F(DigestAuthTest, UpdateAuthorizationAnswersTheNextRequestWithTheNextCount) {
  AnswerRfcExample();
  EXPECT_EQ(Encode(), kRfcValue);
  ASSERT_TRUE(info_->SetUpdateInfo("/dir/other.html", "POST"));
  ASSERT_TRUE(info_->UpdateAuthorization(nullptr, 0, false));
  V_Authorization* c = info_->GetAuthorization();
  EXPECT_EQ(Str(c->response), "615550fa6ced3bcb38c63360acfc2e4b");
  // The count is stored in the credential at the update, and the encoding below writes this same
  // 00000002, so hash and header agree.
  EXPECT_EQ(Str(c->nc), "00000002");
  EXPECT_EQ(Str(c->uri), "/dir/other.html");
  EXPECT_EQ(Str(c->username), "Mufasa");
  EXPECT_EQ(Str(c->cnonce), "0a4f113b");
  std::string value = Encode();
  EXPECT_NE(value.find("response=\"615550fa6ced3bcb38c63360acfc2e4b\",qop=auth,cnonce=\"0a4f113b\",nc=00000002"),
            std::string::npos)
      << value;
}

// Null stands for "ask the manager", separately for username, password and client nonce; the
// password length passed here is 0 and does not cut the manager's password.
TEST_F(DigestAuthTest, MissingCredentialsComeFromTheManager) {
  Manager()->SetUsername("Mufasa");
  Manager()->SetPassword("Circle Of Life");
  Manager()->SetCNonce("0a4f113b");
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", kRfcChallenge));
  ASSERT_TRUE(info_->MakeAuthorization("/dir/index.html", "GET", nullptr, nullptr, 0, nullptr,
                                       nullptr, 0, false));
  EXPECT_EQ(Encode(), kRfcValue);
}

// With a null argument and no cnonce in the manager, one is generated. It differs between runs, so
// the test reads it back from the credential and looks for that same text in the header.
TEST_F(DigestAuthTest, RandomClientNonceIsUsedAndWrittenWhenNoneIsGiven) {
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", kRfcChallenge));
  ASSERT_TRUE(info_->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "Circle Of Life", 14,
                                       nullptr, nullptr, 0, false));
  std::string cnonce = Str(info_->GetAuthorization()->cnonce);
  EXPECT_EQ(cnonce.size(), 32u);
  EXPECT_NE(Encode().find(",cnonce=\"" + cnonce + "\","), std::string::npos);
}

TEST_F(DigestAuthTest, SimpleDigestHashesNonceAndPassword) {
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", "Digest realm=\"r\", nonce=\"xyz\""));
  // Set after parsing, because a challenge that names no algorithm selects MD5. The algorithm text
  // remains "MD5", so the number alone tells this variant from the ordinary digest.
  info_->SetAlgorithm(AUTH_ALGO_SIMPLE_MD5);
  EXPECT_EQ(info_->GetAlgorithm(), AUTH_ALGO_SIMPLE_MD5);
  EXPECT_EQ(Str(info_->GetAuthentication()->algorithm), "MD5");
  ASSERT_TRUE(info_->MakeAuthorization("sip:x", "REGISTER", "u", "pw", 2, "c", nullptr, 0, false));
  V_Authorization* c = info_->GetAuthorization();
  EXPECT_EQ(Str(c->response), "7f9e7f0e97f17fd41595f1b8bdf5ba05");
  EXPECT_EQ(Str(c->nonce), "xyz");
  EXPECT_EQ(Str(c->realm), "r");
  EXPECT_EQ(Str(c->username), "u");
  EXPECT_EQ(Str(c->uri), "sip:x");
}

TEST_F(DigestAuthTest, FailuresAreReportedAndKeepTheEarlierCredential) {
  AnswerRfcExample();
  // Copied into a string, since the pointer from GetAuthorization leads to the live credential
  // that the following calls might change.
  const std::string earlier = Str(info_->GetAuthorization()->response);

  // qop without any client nonce.
  EXPECT_FALSE(info_->MakeAuthorization("/x", "GET", "Mufasa", "Circle Of Life", 14, "", nullptr,
                                        0, false));
  EXPECT_TRUE(LogHas("<Bad Param> (cnonce), ret:0(0x0)")) << qxplatform::LogCaptureDump();
  EXPECT_TRUE(LogHas("CreateDigest() fail"));

  // auth-int without a body.
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", "Digest nonce=\"n\", qop=\"auth-int\""));
  EXPECT_FALSE(
      info_->MakeAuthorization("/x", "GET", "Mufasa", "pw", 2, "c", nullptr, 0, false));
  EXPECT_TRUE(LogHas("<Bad Param> (content), ret:0(0x0)"));

  // A password of type H(A1) that is not 32 hex digits.
  unsigned char body[1] = {0};
  // From here the body pointer is non-null with length 0, which gets past the content check for
  // auth-int and lets the password check be the one that fails.
  info_->SetPasswordType(1);
  // One digit short, 31 instead of 32. The next call has the right length but ends in "z", so
  // length and digits are both tested.
  EXPECT_FALSE(info_->MakeAuthorization("/x", "GET", "Mufasa", "939e7578ed9e3c518a452acee763bce",
                                        31, "c", body, 0,
                                        false));
  EXPECT_TRUE(LogHas("HA1 password must be 32 hexadecimal digits, length:31"));
  EXPECT_FALSE(info_->MakeAuthorization("/x", "GET", "Mufasa", "939e7578ed9e3c518a452acee763bcez",
                                        32, "c", body, 0,
                                        false));

  // After four failed attempts the credential is still the first answer, so a new one replaces it
  // only when the whole calculation has succeeded.
  EXPECT_EQ(Str(info_->GetAuthorization()->response), earlier);
  EXPECT_EQ(Str(info_->GetAuthorization()->uri), "/dir/index.html");
}

// A fresh context has no credential to fall back on, and each refusal is expected to name the
// parameter at fault in the log.
TEST_F(DigestAuthTest, MalformedArgumentsAreRefused) {
  EXPECT_FALSE(info_->DecodeAuthentication(nullptr, "Digest nonce=\"n\""));
  EXPECT_TRUE(LogHas("<Bad Param> (header), ret:0(0x0)")) << qxplatform::LogCaptureDump();
  EXPECT_FALSE(info_->DecodeAuthentication("WWW-Authenticate", nullptr));
  EXPECT_TRUE(LogHas("<Bad Param> (value), ret:0(0x0)"));
  // The scheme has to begin at the first character; a leading space is not skipped.
  EXPECT_FALSE(info_->DecodeAuthentication("WWW-Authenticate", " Digest nonce=\"n\""));
  EXPECT_TRUE(LogHas("GetToken() fail"));
  EXPECT_FALSE(info_->SetAuthentication(nullptr));
  EXPECT_TRUE(LogHas("<Bad Param> (authenticate != NULL), param:0(0x0)"));
  EXPECT_FALSE(info_->SetUpdateInfo(nullptr, "GET"));
  EXPECT_TRUE(LogHas("<Bad Param> (uri)"));
  EXPECT_FALSE(info_->SetUpdateInfo("/x", nullptr));
  EXPECT_TRUE(LogHas("<Bad Param> (method)"));
  EXPECT_FALSE(info_->MakeAuthorization(nullptr, "GET", "u", "p", 1, "c", nullptr, 0, false));
  EXPECT_TRUE(LogHas("<Bad Param> (uri), ret:0(0x0)"));
  EXPECT_FALSE(info_->MakeAuthorization("/x", nullptr, "u", "p", 1, "c", nullptr, 0, false));
  EXPECT_TRUE(LogHas("<Bad Param> (method), ret:0(0x0)"));
  EXPECT_FALSE(info_->MakeAuthorization("/x", "GET", "u", "p", -1, "c", nullptr, 0, false));
}

// Unlike MakeAuthorization with a null cnonce, an update does not generate a client nonce; it
// depends on one kept from an earlier successful answer.
TEST_F(DigestAuthTest, UpdateAuthorizationFailureIsLogged) {
  ASSERT_TRUE(info_->DecodeAuthentication("WWW-Authenticate", kRfcChallenge));
  ASSERT_TRUE(info_->SetUpdateInfo("/x", "GET"));
  // No credential yet, so no client nonce is kept for the qop.
  EXPECT_FALSE(info_->UpdateAuthorization(nullptr, 0, false));
  EXPECT_TRUE(LogHas("MakeAuthorization() fail")) << qxplatform::LogCaptureDump();
}

TEST_F(DigestAuthTest, AuthenticationInfoNextNonceReplacesTheNonceButNotTheCount) {
  AnswerRfcExample();
  // The text is not needed. The call raises the count to 2, so the check below can tell a count
  // that was kept from one set back to 1.
  Encode();
  // This header value has no scheme in front; the parameters start at once.
  EXPECT_TRUE(info_->DecodeAuthenticationInfo(
      "qop=auth, rspauth=\"6629fae49393a05397450978507c4ef1\", cnonce=\"0a4f113b\", "
      "nc=00000001, nextnonce=\"fresh-nonce\""));
  EXPECT_EQ(Str(info_->GetAuthentication()->nonce), "fresh-nonce");
  EXPECT_EQ(info_->GetNonceCount(), 2);
  EXPECT_TRUE(LogHas("Set nextnonce to fresh-nonce")) << qxplatform::LogCaptureDump();
  // The name is matched exactly.
  EXPECT_TRUE(info_->DecodeAuthenticationInfo("NextNonce=\"other\""));
  EXPECT_EQ(Str(info_->GetAuthentication()->nonce), "fresh-nonce");
}

// The algorithm text is emptied but the number stays MD5-sess, so after Clear the two no longer
// correspond until another challenge or SetAlgorithm.
TEST_F(DigestAuthTest, ClearForgetsChallengeAndCredentialButKeepsTheAlgorithmNumber) {
  ASSERT_TRUE(info_->DecodeAuthentication(
      "WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\", algorithm=MD5-sess, qop=auth, x=1"));
  ASSERT_TRUE(info_->MakeAuthorization("sip:x", "REGISTER", "u", "p", 1, "c", nullptr, 0, false));
  // Moves the count to 2, so that the 1 seen after Clear is a real reset.
  Encode();
  info_->Clear();
  EXPECT_EQ(info_->GetNonceCount(), 1);
  EXPECT_EQ(info_->GetAlgorithm(), AUTH_ALGO_MD5_SESS);
  V_Authenticate* a = info_->GetAuthentication();
  EXPECT_TRUE(a->scheme.IsEmpty() && a->realm.IsEmpty() && a->nonce.IsEmpty() &&
              a->algorithm.IsEmpty() && a->qop.IsEmpty() && a->authParams.IsEmpty());
  V_Authorization* c = info_->GetAuthorization();
  EXPECT_TRUE(c->username.IsEmpty() && c->response.IsEmpty() && c->nc.IsEmpty() &&
              c->cnonce.IsEmpty() && c->authParams.IsEmpty() && c->uri.IsEmpty());
  EXPECT_TRUE(LogHas("Clear"));
}

// Copying the fields does not work out an algorithm number, which stays AUTH_ALGO_NONE. The answer
// is nevertheless the ordinary MD5 one, equal to kRfcValue.
TEST_F(DigestAuthTest, SetAuthenticationCopiesTheFieldsOnly) {
  V_Authenticate given;
  given.scheme = "Digest";
  given.realm = "testrealm@host.com";
  given.nonce = "dcd98b7102dd2f0e8b11d0f600bfb0c093";
  given.opaque = "5ccc069c403ebaf9f0171e9517f40e41";
  given.algorithm = "MD5";
  given.qop = "auth";
  ASSERT_TRUE(info_->SetAuthentication(&given));
  EXPECT_EQ(info_->GetAlgorithm(), AUTH_ALGO_NONE);
  ASSERT_TRUE(info_->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "Circle Of Life", 14,
                                       "0a4f113b", nullptr, 0, false));
  std::string name;
  EXPECT_EQ(Encode(&name), kRfcValue);
  EXPECT_EQ(name, "Proxy-Authorization");  // no challenge header was read
}

}  // namespace
