// Digest challenges and credentials: parameters and schemes, reading and writing the four
// authentication headers, building a credential from a challenge and computing its response
// (RFC 2617's example, MD5-sess and auth-int against python3's hashlib), and the Request-URI
// room of a credential.
#include <gtest/gtest.h>

#include <strings.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "CAuthenticateChallenge.h"
#include "CSipAuthParam.h"
#include "CSipAuthScheme.h"
#include "CSipCredential.h"
#include "CSipParser.h"
#include "KorvaneApi/IAuthenticateChallenge.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipAuthParam.h"
#include "KorvaneApi/ISipAuthScheme.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneParserTestUtil.h"
#include "KorvanePython.h"
#include "KorvaneTestUtil.h"
#include "StubSipRequest.h"
#include "android/log_capture.h"

namespace {

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// Comparing the returned count with strlen shows that the count leaves out the terminator and that
// no NUL stands inside the text. Encode is given no size, so a credential passed here must write
// fewer than 2048 characters.
std::string Encoded(ISipCredential* credential) {
  char buffer[2048];
  int n = credential->Encode(buffer);
  EXPECT_EQ(static_cast<size_t>(n), strlen(buffer));
  return buffer;
}

// GetValue by number belongs to the concrete class, hence the downcast. A parameter that is absent
// reads as empty text, and the tests count on that, for example for qop, cnonce and nc when the
// challenge offers no qop. To tell absent from empty, compare the encoded text instead.
std::string Value(ISipCredential* credential, int param) {
  CSipCredential* own = dynamic_cast<CSipCredential*>(credential);
  EXPECT_NE(own, nullptr);
  return own ? own->GetValue(param).GetConstData() : "";
}

std::string Response(ISipCredential* credential) {
  VRefPtr<ISipAuthParam> response;
  // The marker keeps "no response made yet" apart from a response whose value is empty.
  if (!credential->get_Response(&response)) return "<none>";
  return response->GetValue().GetConstData();
}

VRefPtr<ISipAuthenticate> Challenge(const std::string& text) {
  VRefPtr<ISipAuthenticate> challenge;
  EXPECT_TRUE(Factory()->CreateSipAuthenticate(&challenge));
  // The cursor ends with this function while the challenge is handed back, so whatever the caller
  // reads from the challenge later must not depend on the cursor.
  korvanetest::Cursor cursor(text);
  EXPECT_TRUE(challenge->Parse(cursor.Get())) << text;
  return challenge;
}

// Walks the path a client takes: challenge, then authorization, then credential. The first two are
// released on return, so the credential has to stand on its own references. The result is null
// when the challenge is refused, which callers check before using it.
VRefPtr<ISipCredential> CredentialFor(const std::string& challengeText) {
  VRefPtr<ISipAuthenticate> challenge = Challenge(challengeText);
  VRefPtr<ISipAuthorization> authorization;
  EXPECT_TRUE(challenge->CreateAuthorization(&authorization));
  VRefPtr<ISipCredential> credential;
  // A refused challenge leaves the pointer null; the check turns that into a reported failure
  // instead of a call through null.
  if (!authorization.IsNull()) {
    EXPECT_TRUE(authorization->get_Credential(&credential));
  }
  return credential;
}

// A URI that writes a fixed text in both forms and has a user part.
class FakeUri : public korvanetest::StubSipUri {
 public:
  std::string text;
  std::string user;
  int EncodeRequestURI(char* buffer) override {
    // The extra byte copies the terminator, while the returned length leaves it out, the same
    // convention the Encode methods follow.
    memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
  }
  VString Encode(int) const override { return VString(text.c_str()); }
  VString get_User() const override { return VString(user.c_str()); }
};

class FakeFromTo : public korvanetest::StubSipFromTo {
 public:
  // Borrowed, not counted: the owner has to keep the URI alive as long as this object is asked for
  // it.
  ISipUri* to = nullptr;
  bool get_To(ISipUri** uri) override {
    if (!to) return false;
    *uri = to;
    // The caller receives a reference of its own and releases it, so it has to be added here;
    // without it the count would fall by one on each call.
    to->AddRef();
    return true;
  }
};

// The few things a credential asks of a request: Request-URI, method, body and To.
class FakeRequest : public korvanetest::StubKorvaneRequest {
 public:
  // The four pointers are borrowed from FakeRequestSet and take no reference. A null one makes its
  // reference-returning getter answer false, which is how a request without a body is played.
  ISipUri* uri = nullptr;
  ISipMethod* method = nullptr;
  ISipContent* content = nullptr;
  ISipFromTo* fromTo = nullptr;
  // Counts the writes through the buffer form below, so a test can tell a refused URI from one
  // that was written.
  int uriWrites = 0;
  bool get_RequestURI(ISipUri** out) override {
    if (!uri) return false;
    *out = uri;
    uri->AddRef();
    return true;
  }
  // Unlike the overload above, it needs uri to be set, since it measures the text before anything
  // else.
  bool get_RequestURI(char* buffer, unsigned int size) override {
    VString text = uri->Encode(0);
    // Equality is refused too because the terminator needs a byte: with a size of 1024, 1023
    // characters fit and 1024 do not. The check stands before the count and the write, so a
    // refusal leaves both the counter and the buffer untouched.
    if (static_cast<unsigned int>(text.GetLength()) >= size) return false;
    ++uriWrites;
    uri->EncodeRequestURI(buffer);
    return true;
  }
  // Handed out without a reference, in contrast to the getters with an out parameter; the caller
  // must not release it.
  ISipMethod* get_SipMethod() override { return method; }
  bool get_Content(ISipContent** out) override {
    if (!content) return false;
    *out = content;
    content->AddRef();
    return true;
  }
  bool get_FromTo(ISipFromTo** out) override {
    if (!fromTo) return false;
    *out = fromTo;
    fromTo->AddRef();
    return true;
  }
};

// A request on the stack with its URI, method and To.
struct FakeRequestSet {
  VRefObject<FakeUri> uri;
  VRefObject<FakeUri> toUri;
  VRefObject<FakeFromTo> fromTo;
  VRefPtr<ISipMethod> method;
  VRefPtr<ISipContent> content;
  // Declared last so that it is destroyed first, while the objects its raw pointers name are still
  // there.
  VRefObject<FakeRequest> request;

  // Content stays null here, so a request has no body object until SetBody is called. The user
  // given goes into the To URI, from which a credential can take its user name.
  FakeRequestSet(const char* methodName, const std::string& uriText, const std::string& toUser) {
    uri.text = uriText;
    toUri.user = toUser;
    fromTo.to = &toUri;
    EXPECT_TRUE(Factory()->CreateSipMethod(&method));
    method->put_Name(methodName);
    request.uri = &uri;
    request.method = method.Get();
    request.fromTo = &fromTo;
  }
  // An empty string still makes a body object, which is a different case from not calling this at
  // all. The content member owns the object and the request just borrows it.
  void SetBody(const char* body) {
    EXPECT_TRUE(Factory()->CreateSipContent(&content));
    content->put_Body(body);
    request.content = content.Get();
  }
};

// RFC 2617 section 3.5.
const char kRfcChallenge[] =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
    "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";

class SipAuthTest : public ::testing::Test {
 protected:
  // Captured log lines would otherwise carry over from an earlier test and satisfy the assertion
  // checks of this one.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipAuthTest, ParameterNamesFollowTheTableIgnoringCase) {
  struct Case {
    const char* name;
    int number;
    const char* written;
  };
  // A known name is written in the table's spelling whatever the case it came in, so "AUTS" gives
  // auts, while a name outside the table gets -1 and keeps its own spelling, as "Foo" does.
  // Without a value just the name is written, except for nonce and response, which get empty
  // quotes.
  const Case cases[] = {
      {"algorithm", 0, "algorithm"}, {"AUTS", 1, "auts"},   {"CNonce", 2, "cnonce"},
      {"NC", 3, "nc"},               {"nonce", 4, "nonce=\"\""}, {"Opaque", 5, "opaque"},
      {"QOP", 6, "qop"},             {"Realm", 7, "realm"}, {"response", 8, "response=\"\""},
      {"stale", 9, "stale"},         {"URI", 10, "uri"},    {"UserName", 11, "username"},
      {"domain", -1, "domain"},      {"Foo", -1, "Foo"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipAuthParam> param;
    ASSERT_TRUE(Factory()->CreateSipAuthParam(&param));
    EXPECT_EQ(param->c_enum(), -1);
    param->put_Name(c.name);
    EXPECT_EQ(param->c_enum(), c.number) << c.name;
    char buffer[64];
    EXPECT_EQ(param->Encode(buffer), static_cast<int>(strlen(c.written)));
    EXPECT_STREQ(buffer, c.written);
  }
}

TEST_F(SipAuthTest, ParameterValuesAreQuotedButForAlgorithmAndNonceCount) {
  struct Case {
    int number;
    const char* value;
    const char* written;
  };
  // Numbers 0 and 3 are written bare and the others with a value get quotes. An empty value drops
  // the equals sign as well, except for 4 and 8, whose empty quotes stay.
  const Case cases[] = {
      {0, "MD5", "algorithm=MD5"},     {3, "00000001", "nc=00000001"},
      {2, "0a4f113b", "cnonce=\"0a4f113b\""}, {7, "a b", "realm=\"a b\""},
      {4, "", "nonce=\"\""},           {8, "", "response=\"\""},
      {5, "", "opaque"},               {9, "", "stale"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipAuthParam> param;
    ASSERT_TRUE(Factory()->CreateSipAuthParam(&param));
    param->put_Name(c.number);
    param->put_Value(c.value);
    char buffer[64];
    param->Encode(buffer);
    EXPECT_STREQ(buffer, c.written);
  }
  // A name outside the table follows the quoted rule too, although it has no number to look a rule
  // up by.
  VRefPtr<ISipAuthParam> other;
  ASSERT_TRUE(Factory()->CreateSipAuthParam(&other));
  other->put_Name("domain");
  other->put_Value("sip:x");
  char buffer[64];
  other->Encode(buffer);
  EXPECT_STREQ(buffer, "domain=\"sip:x\"");
}

TEST_F(SipAuthTest, ParameterValuesReadFromTheTextAsQuotedTextOrAToken) {
  // The text between the quotes as it stands (pairs kept), up to a NUL in it; a token; none
  // where neither stands (the cursor then stays at what follows).
  const std::string nul("\0", 1);
  struct Case {
    // A std::string and not a C string, because one of the texts has a NUL in the middle.
    std::string text;
    const char* value;
    const char* rest;
  };
  // Blanks around the equals sign and after the value are skipped, so the second case stops at
  // ",x". A value that is neither closed quoted text nor a whole token is not taken in part: "a:b"
  // gives an empty value with the cursor still before the a, and an unclosed quote leaves it at
  // the quote.
  const Case cases[] = {
      {"realm=\"ims.example.com\", nonce", "ims.example.com", ", nonce"},
      {"realm = \"a\\\"b\" ,x", "a\\\"b", ",x"},
      {"nonce=\"x\\" + nul + "y\"", "x\\", ""},
      {"stale=FALSE, qop", "FALSE", ", qop"},
      {"algorithm=a:b", "", "a:b"},
      {"opaque=", "", ""},
      {"opaque=, x", "", ", x"},
      {"realm=\"open", "", "\"open"},
      {"nc=00000001\r\n", "00000001", "\r\n"},
  };
  for (const Case& c : cases) {
    korvanetest::Cursor cursor(c.text, true);
    VRefPtr<ISipAuthParam> param;
    ASSERT_TRUE(cursor->get_SipAuthParam(&param)) << c.text;
    ASSERT_FALSE(param.IsNull()) << c.text;
    EXPECT_EQ(std::string(param->GetValue().GetConstData()), c.value) << c.text;
    EXPECT_EQ(cursor.Rest(), c.rest) << c.text;
  }
}

// The library's parser under a class of its own: the challenge reads through it as through
// any other parser (every value made into its object at once).
class ParserOfAnotherClass : public VRefObject<CSipParser> {};

// The parameters a challenge read by the library's parser keeps as text answer as the ones
// ParseSlots makes at once: written text (before, between and after the questions), the
// cursor, each slot's presence, number, name and value, and the credential made from it. A
// challenge read through a parser of another class writes the same text.
void ExpectChallengeAsSlots(const std::string& text) {
  // Names the text in each failure below; the helper runs over hundreds of texts, and the made-up
  // ones appear nowhere in the source.
  SCOPED_TRACE(text);
  // Indexed by parameter number, and null where the text does not name that parameter. These slots
  // are the reference for everything that follows.
  VRefPtr<ISipAuthParam> slots[CSipAuthParam::PARAM_SIZE];
  korvanetest::Cursor reference(text, true);
  CSipAuthParam::ParseSlots(reference.Get(), slots);
  const std::string written = [&] {
    char buffer[2048];
    int n = CSipAuthParam::PutSlots(buffer, 0, slots, false);
    // Taken by the returned length instead of up to a NUL, so a count that disagrees with the text
    // shows up in the comparisons.
    return std::string(buffer, static_cast<size_t>(n));
  }();
  {
    VRefObject<CAuthenticateChallenge> challenge;
    VRefObject<ParserOfAnotherClass> other;
    // put_Buffer takes a pointer to writable text, so the parser gets a copy and the caller's
    // string stays as it is. An empty text works as well: &copy[0] then points at the terminator
    // and the size is 0.
    std::string copy = text;
    other.put_Buffer(&copy[0], static_cast<unsigned int>(copy.size()), false);
    EXPECT_TRUE(challenge.Parse(&other));
    char buffer[2048];
    int n = challenge.Encode(buffer);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), written);
  }
  // Tries every split between slots asked for before and after writing. At 0 the text is written
  // before any slot is asked for, and at PARAM_SIZE all of them come first, which is why the bound
  // is inclusive.
  for (int asked = 0; asked <= CSipAuthParam::PARAM_SIZE; ++asked) {
    // A fresh challenge for each split, because asking for a parameter may change how it is held
    // and would spoil the next round.
    VRefObject<CAuthenticateChallenge> challenge;
    korvanetest::Cursor cursor(text, true);
    EXPECT_TRUE(challenge.Parse(cursor.Get()));
    EXPECT_EQ(cursor.Offset(), reference.Offset());
    // Slots below asked are asked for first; the rest after the text is written.
    for (int pass = 0; pass < 2; ++pass) {
      // With asked at 5, the first pass takes slots 0 to 4 and the second 5 up to the end. The
      // text written after the first pass therefore comes from a challenge with some parameters
      // asked for and some not.
      for (int i = pass == 0 ? 0 : asked; i < (pass == 0 ? asked : CSipAuthParam::PARAM_SIZE);
           ++i) {
        SCOPED_TRACE(i);
        VRefPtr<ISipAuthParam> param;
        // An ASSERT leaves just this helper, so the caller's loop still goes on with its next
        // text.
        ASSERT_EQ(challenge.get_Param(i, &param), !slots[i].IsNull());
        if (param.IsNull()) continue;
        VRefPtr<ISipAuthParam> again;
        ASSERT_TRUE(challenge.get_Param(i, &again));
        // Asking again must give the same object, not an equal one: a second object would let two
        // holders of one parameter drift apart.
        EXPECT_EQ(again.Get(), param.Get());
        EXPECT_EQ(param->c_enum(), slots[i]->c_enum());
        // GetName is reached through the concrete class; the cast holds because both objects come
        // from the library's own parsing.
        EXPECT_STREQ(static_cast<CSipAuthParam*>(param.Get())->GetName().GetConstData(),
                     static_cast<CSipAuthParam*>(slots[i].Get())->GetName().GetConstData());
        VString value = param->GetValue();
        VString expected = slots[i]->GetValue();
        // Compared by length, so that characters behind a NUL would count as a difference; a C
        // string comparison would stop short of them.
        EXPECT_EQ(std::string(value.GetConstData(), static_cast<size_t>(value.GetLength())),
                  std::string(expected.GetConstData(), static_cast<size_t>(expected.GetLength())));
      }
      char buffer[2048];
      // A null buffer asks for the length alone, and it must agree with the text actually written
      // next.
      EXPECT_EQ(challenge.Encode(nullptr), static_cast<int>(written.size()));
      int n = challenge.Encode(buffer);
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), written);
      EXPECT_STREQ(challenge.Text().GetConstData(), written.c_str());
    }
  }
  // The credential carries the same realm, nonce, opaque and algorithm, and answers the qop;
  // a qop offering neither auth nor auth-int is refused alike, made at once or kept.
  VRefObject<CAuthenticateChallenge> challenge;
  korvanetest::Cursor cursor(text, true);
  challenge.Parse(cursor.Get());
  VRefPtr<ISipCredential> credential;
  VRefPtr<ISipCredential> madeCredential;
  {
    // Reads the same text through the parser of another class, which gives a second credential to
    // compare with the one made from kept text.
    VRefObject<CAuthenticateChallenge> made;
    VRefObject<ParserOfAnotherClass> other;
    std::string copy = text;
    other.put_Buffer(&copy[0], static_cast<unsigned int>(copy.size()), false);
    made.Parse(&other);
    const bool answered = made.CreateSipCredential(&madeCredential);
    ASSERT_EQ(challenge.CreateSipCredential(&credential), answered);
    // Both sides have refused the offer, so there is no credential to compare. Many made-up texts
    // end here, for example one with qop="v".
    if (!answered) return;
    // The two credentials are compared with each other and not with the slot, since a credential
    // holds the chosen value and the slot the whole offer: "auth,auth-int" is answered with
    // "auth".
    EXPECT_EQ(Value(credential.Get(), ISipAuthParam::AUTH_QOP),
              Value(madeCredential.Get(), ISipAuthParam::AUTH_QOP));
  }
  for (int i : {ISipAuthParam::AUTH_REALM, ISipAuthParam::AUTH_NONCE, ISipAuthParam::AUTH_OPAQUE,
                ISipAuthParam::AUTH_ALGORITHM}) {
    EXPECT_EQ(Value(credential.Get(), i),
              slots[i].IsNull() ? "" : slots[i]->GetValue().GetConstData()) << i;
  }
  VRefPtr<ISipAuthParam> qop;
  // Choosing a qop must leave the challenge's own parameter alone: an offer of "auth,auth-int"
  // still has its 13 characters after the credential was made with 4.
  if (!slots[ISipAuthParam::AUTH_QOP].IsNull() && challenge.get_Param(ISipAuthParam::AUTH_QOP, &qop)) {
    EXPECT_EQ(qop->GetValue().GetLength(), slots[ISipAuthParam::AUTH_QOP]->GetValue().GetLength());
  }
}

TEST_F(SipAuthTest, ChallengeParametersKeptAsTextAnswerAsMadeOnes) {
  // Built with an explicit length, because a string made from the literal alone would end at its
  // first NUL and be empty.
  const std::string nul("\0", 1);
  const std::string longValue(150, 'n');
  // Besides ordinary challenges, the texts cover repeated and unknown names, missing and unclosed
  // values, a folded line, a leading comma, a wrong separator and no text at all. The lengths 159,
  // 160 and 161 go up one byte at a time so that a count off by one shows.
  const std::string cases[] = {
      "realm=\"ims.example.com\", nonce=\"ea9c8e88df84f1cec4341ae6cbe5a359\", opaque=\"\", "
      "stale=FALSE, algorithm=MD5, qop=\"auth\"",
      "nonce=\"n1\", realm=\"r\", domain=\"sip:d\", nonce=\"n2\", stale=FALSE,algorithm=MD5",
      "REALM = \"a\\\"b\" , NoNcE=x, QOP=\"auth,auth-int\", Opaque",
      "realm=\"x\\" + nul + "y\", nonce=\"z\"",
      "algorithm=a:b, realm=\"r\"",
      "opaque=, realm=",
      "opaque=, x",
      "realm=\"open",
      "nc=00000001\r\n",
      "realm=\"r\"\r\n , nonce=\"folded\"",
      "uri=\"sip:a@b\", username=\"u\", response=\"\", cnonce=\"c\", auts=\"t\"",
      // Values past the room's end are made at once, around kept ones.
      "realm=\"" + longValue + "\", nonce=\"" + longValue + "\", qop=auth",
      "nonce=\"" + std::string(159, 'a') + "\", realm=\"\", opaque=\"o\"",
      "nonce=\"" + std::string(160, 'a') + "\", realm=\"\", opaque=\"o\"",
      "nonce=\"" + std::string(161, 'a') + "\", realm=\"r\"",
      "nonce=\"" + std::string(300, 'a') + "\"",
      "",
      ", realm=\"r\"",
      "=x",
      "realm=\"r\";nonce=\"n\"",
  };
  for (const std::string& text : cases) ExpectChallengeAsSlots(text);
}

TEST_F(SipAuthTest, ChallengeParametersKeptAsTextAnswerAsMadeOnesOnMadeUpTexts) {
  // Holds names in mixed case and, with "domain" and "x", two outside the table. A text may draw
  // the same name more than once, which also exercises the rule that the first one stays.
  const char* const names[] = {"realm", "nonce", "Opaque", "stale", "algorithm", "qop",
                               "domain", "NC", "uri", "x"};
  // Mixes well-formed values with a missing value, a bare equals sign, empty quotes, blanks, a
  // text that is not a token and an escaped quote.
  const char* const values[] = {"=\"v\"", "=tok", "", "=", "=\"\"", " = \"a b\" ", "=a:b",
                                "=\"" "0123456789012345678901234567890123456789" "\"", "=\"q\\\"\""};
  const char* const seps[] = {", ", ",", " ,", "\r\n ,", ";"};
  // The fixed seed makes every run test the same 300 texts. The standard sets the output of
  // mt19937 exactly, and plain remainders are used below because the standard distributions may
  // differ between libraries.
  std::mt19937 random(20261229);
  for (int n = 0; n < 300; ++n) {
    std::string text;
    // Gives 0 to 8 parameters, so an empty text is among the possible ones.
    int count = static_cast<int>(random() % 9);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += seps[random() % 5];
      // The divisors here, 10 for names, 9 for values and 5 for separators, repeat the array sizes
      // and have to change together with them.
      text += names[random() % 10];
      text += values[random() % 9];
    }
    ExpectChallengeAsSlots(text);
  }
}

// number(name, length) against a plain search of table ignoring case (-1 for none), on the
// table's names in every letter case and on names one byte away from them.
template <size_t N, class Number>
void ExpectNumbersAsTable(const char* const (&table)[N], Number number) {
  auto reference = [&table](const std::string& name) {
    for (size_t i = 0; i < N; ++i) {
      // The lengths are compared first because strncasecmp looks at just the given number of
      // characters: "nonc" would otherwise match "nonce".
      if (name.size() == strlen(table[i]) &&
          strncasecmp(name.c_str(), table[i], name.size()) == 0) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  // Near misses that changing one byte does not produce: too short, too long, or with a trailing
  // blank.
  std::vector<std::string> names = {"", "a", "realms", "nonc", "@lgorithm", "qo", "r", "Digest "};
  for (const char* entry : table) {
    std::string name = entry;
    for (size_t at = 0; at < name.size(); ++at) {
      // All 256 values at each position, so "nc" alone yields 512 names. Some of them must still
      // be found, such as "Nc" and the unchanged name, and the rest must give -1.
      for (int c = 0; c < 256; ++c) {
        std::string changed = name;
        // Values above 127 become negative where char is signed, which would trip a lookup that
        // uses the character as an index.
        changed[at] = static_cast<char>(c);
        names.push_back(changed);
      }
    }
    names.push_back(name + "x");
    // Drops the first letter. substr(1) throws on an empty string, so a table entry needs at least
    // one character.
    names.push_back(name.substr(1));
  }
  for (const std::string& name : names) {
    EXPECT_EQ(number(name.data(), name.size()), reference(name)) << name;
  }
}

TEST_F(SipAuthTest, ParameterAndSchemeNumbersFollowTheirTablesIgnoringCaseForAnyName) {
  ExpectNumbersAsTable(CSipAuthParam::m_Table, [](const char* name, size_t length) {
    return CSipAuthParam::Number(name, length);
  });
  // Number answers -1 for an unknown scheme, whereas a scheme object given an unknown name can
  // still report 0, as the scheme test further down shows.
  ExpectNumbersAsTable(CSipAuthScheme::m_Table, [](const char* name, size_t length) {
    return CSipAuthScheme::Number(name, length);
  });
}

TEST_F(SipAuthTest, ParametersCompareByNumberAndOutsideTheTableByName) {
  auto make = [](const char* name) {
    VRefPtr<ISipAuthParam> p;
    EXPECT_TRUE(Factory()->CreateSipAuthParam(&p));
    p->put_Name(name);
    return p;
  };
  VRefPtr<ISipAuthParam> realm = make("realm");
  // The temporary made for the comparison lives to the end of the full expression, so the raw
  // pointer stays valid during the call.
  EXPECT_TRUE(realm->IsEqual(make("REALM").Get()));
  EXPECT_FALSE(realm->IsEqual(make("nonce").Get()));
  EXPECT_FALSE(realm->IsEqual(static_cast<ISipAuthParam*>(nullptr)));
  // Names outside the table share the number -1, so they have to be compared by text, and there
  // case matters: "foo" and "Foo" differ while "realm" and "REALM" are equal.
  EXPECT_TRUE(make("foo")->IsEqual(make("foo").Get()));
  EXPECT_FALSE(make("foo")->IsEqual(make("Foo").Get()));
  EXPECT_TRUE(realm->IsEqual(7));
  // One past the last number, 11. The failed assertion is logged and execution goes on, so the
  // test can also check that the parameter still is number 7.
  realm->put_Name(12);
  EXPECT_TRUE(korvanetest::AssertLogged("nParam >= 0 && nParam < PARAM_SIZE"));
  EXPECT_EQ(realm->c_enum(), 7);
}

TEST_F(SipAuthTest, SchemesAreLookedUpIgnoringCase) {
  VRefPtr<ISipAuthScheme> scheme;
  ASSERT_TRUE(Factory()->CreateSipAuthScheme(&scheme));
  scheme->put_Name("digest");
  EXPECT_EQ(scheme->c_enum(), 1);
  EXPECT_STREQ(scheme->c_str(), "Digest");
  scheme->put_Name("BASIC");
  EXPECT_EQ(scheme->c_enum(), 0);
  EXPECT_STREQ(scheme->c_str(), "Basic");
  // The unknown name is kept as given, but the number stays 0, the same as for Basic. Code that
  // has to tell the two apart must look at c_str.
  scheme->put_Name("NTLM");
  EXPECT_EQ(scheme->c_enum(), 0);
  EXPECT_STREQ(scheme->c_str(), "NTLM");
  // The first number past Digest, which is 1; as with parameters, the range check shows up in the
  // log.
  scheme->put_Name(2);
  EXPECT_TRUE(korvanetest::AssertLogged("nName >= 0 && nName < SCHEME_SIZE"));
}

TEST_F(SipAuthTest, ChallengeKeepsTheFirstOfANameAndDropsUnknownOnes) {
  VRefPtr<ISipAuthenticate> challenge =
      Challenge("Digest nonce=\"n1\", realm=\"r\", domain=\"sip:d\", nonce=\"n2\", stale=FALSE,"
                "algorithm=MD5");
  // No scheme has this number, so the check below also proves that get_Scheme wrote its result.
  int scheme = -5;
  EXPECT_TRUE(challenge->get_Scheme(&scheme));
  EXPECT_EQ(scheme, 1);
  char buffer[256];
  // RFC 2617 section 3.2.1: stale is a bare token.
  const char expected[] = "Digest algorithm=MD5,nonce=\"n1\",realm=\"r\",stale=FALSE";
  EXPECT_EQ(challenge->Encode(nullptr), static_cast<int>(strlen(expected)));
  EXPECT_EQ(challenge->Encode(buffer), static_cast<int>(strlen(expected)));
  EXPECT_STREQ(buffer, expected);
  VRefPtr<IAuthenticateChallenge> inner;
  ASSERT_TRUE(challenge->get_AuthenticateChallenge(&inner));
  VRefPtr<ISipAuthParam> nonce;
  ASSERT_TRUE(inner->get_Param(4, &nonce));
  EXPECT_STREQ(nonce->GetValue().GetConstData(), "n1");
  VRefPtr<ISipAuthParam> none;
  // The text has no qop, so a valid number is answered with false as well; -1 and 12 lie just
  // outside the range on either side.
  EXPECT_FALSE(inner->get_Param(6, &none));
  EXPECT_FALSE(inner->get_Param(-1, &none));
  EXPECT_FALSE(inner->get_Param(12, &none));
}

TEST_F(SipAuthTest, ChallengeOfAnotherSchemeDoesNotParse) {
  struct Case {
    const char* text;
    const char* line;
  };
  // Basic has a number in the scheme table and NTLM has none, but neither can be parsed, since a
  // challenge takes just Digest.
  const Case cases[] = {
      {"Basic realm=\"x\"", "CSipAuthenticate::Parse(): not implemented scheme 0\n"},
      {"NTLM realm=\"x\"", "CSipAuthenticate::Parse(): not implemented scheme -1\n"},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that the count of exactly one line below belongs to this text.
    qxplatform::LogCaptureClear();
    VRefPtr<ISipAuthenticate> challenge;
    ASSERT_TRUE(Factory()->CreateSipAuthenticate(&challenge));
    korvanetest::Cursor cursor(c.text);
    EXPECT_FALSE(challenge->Parse(cursor.Get())) << c.text;
    EXPECT_EQ(korvanetest::LoggedBy(c.line, "Parse"), 1) << korvanetest::Dump();
    VRefPtr<ISipAuthorization> authorization;
    // After a failed parse nothing can be derived from the challenge, so a caller that missed the
    // failure is stopped here.
    EXPECT_FALSE(challenge->CreateAuthorization(&authorization));
  }
  VRefPtr<ISipAuthenticate> challenge;
  ASSERT_TRUE(Factory()->CreateSipAuthenticate(&challenge));
  korvanetest::Cursor cursor("");
  EXPECT_FALSE(challenge->Parse(cursor.Get()));
}

TEST_F(SipAuthTest, AuthorizationReadsDigestAndCarriesOtherSchemesByName) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Known parameters come back sorted by number, an empty opaque and the unknown foo are left out,
  // and the scheme takes the table's spelling. For another scheme the header keeps just its name,
  // so what followed Basic is not written again.
  const Case cases[] = {
      {"Digest username=\"bob\",realm=\"r\",nonce=\"n\",uri=\"sip:r\",response=\"abc\","
       "algorithm=MD5,opaque=\"\",foo=\"bar\"",
       "Digest algorithm=MD5,nonce=\"n\",realm=\"r\",response=\"abc\",uri=\"sip:r\","
       "username=\"bob\""},
      {"Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==", "Basic "},
      {"digest username=\"a\", nc=00000002, qop=auth",
       "Digest nc=00000002,qop=auth,username=\"a\""},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipAuthorization> authorization;
    ASSERT_TRUE(Factory()->CreateSipAuthorization(&authorization));
    korvanetest::Cursor cursor(c.text);
    EXPECT_TRUE(authorization->Parse(cursor.Get())) << c.text;
    // The whole text is consumed even for a scheme whose credentials are not kept, so a caller can
    // go on reading behind the header.
    EXPECT_EQ(cursor.Rest(), "") << c.text;
    char buffer[512];
    EXPECT_EQ(authorization->Encode(buffer), static_cast<int>(strlen(c.written)));
    EXPECT_STREQ(buffer, c.written);
  }
}

TEST_F(SipAuthTest, CredentialFromChallengeSharesItsParametersAndAddsQopCnonceAndNc) {
  VRefPtr<ISipAuthenticate> challenge =
      Challenge("Digest realm=\"atlanta.com\", nonce=\"abc\", qop=\"auth,auth-int\", "
                "algorithm=MD5, opaque=\"op\"");
  VRefPtr<ISipAuthorization> authorization;
  ASSERT_TRUE(challenge->CreateAuthorization(&authorization));
  int scheme = -5;
  authorization->get_Scheme(&scheme);
  EXPECT_EQ(scheme, 1);
  VRefPtr<ISipCredential> credential;
  ASSERT_TRUE(authorization->get_Credential(&credential));
  // Both values were offered, and the credential answers with one, not with the list.
  EXPECT_EQ(Value(credential.Get(), 6), "auth");
  EXPECT_EQ(Value(credential.Get(), 3), "00000001");
  const std::string cnonce = Value(credential.Get(), 2);
  // The value is chosen anew for each credential, so the test can check just its form here: 32
  // lowercase hexadecimal digits.
  ASSERT_EQ(cnonce.size(), 32u);
  EXPECT_EQ(cnonce.find_first_not_of("0123456789abcdef"), std::string::npos) << cnonce;
  // In number order again: cnonce 2, nc 3 and qop 6 were added by the credential and stand among
  // the shared ones. The count and the qop are written without quotes.
  EXPECT_EQ(Encoded(credential.Get()),
            "algorithm=MD5,cnonce=\"" + cnonce +
                "\",nc=00000001,nonce=\"abc\",opaque=\"op\",qop=auth,realm=\"atlanta.com\"");
  EXPECT_STREQ(credential->GetRealm().GetConstData(), "atlanta.com");
  // The challenge's nonce object itself is held by the credential.
  VRefPtr<IAuthenticateChallenge> inner;
  ASSERT_TRUE(challenge->get_AuthenticateChallenge(&inner));
  VRefPtr<ISipAuthParam> nonce;
  ASSERT_TRUE(inner->get_Param(4, &nonce));
  // One reference is held by the challenge, one by the credential and one by the local pointer. A
  // credential with its own copy would leave the count at 2, and a new holder of the parameter
  // would raise it, so this number changes with the sharing.
  EXPECT_EQ(nonce->GetRefCnt(), 3);

  std::set<std::string> seen{cnonce};
  for (int i = 0; i < 8; ++i) {
    VRefPtr<ISipCredential> next = CredentialFor(kRfcChallenge);
    // insert reports false in second when the value is already there. Each credential comes from
    // the same challenge, so the difference must come from the client's side; nine values are
    // compared in all.
    EXPECT_TRUE(seen.insert(Value(next.Get(), 2)).second) << "cnonce repeated";
  }
}

// RFC 7616 section 3.4: the qop answered is an offered value we support (auth before
// auth-int, each value compared whole without case); a challenge offering values but neither
// is not answerable, with one information line; one naming no value is answered without qop.
TEST_F(SipAuthTest, QopChoicePrefersAuthAndRefusesAnOfferOfNeither) {
  struct Case {
    const char* qop;
    const char* chosen;  // nullptr: refused
  };
  // Values are split at commas and trimmed, not split at blanks, so "auth int" is one unknown
  // value. "authx" and "auth-integrity" show that a matching start is not enough. An empty or
  // blank list names no value and is therefore answered, not refused. The answer has the
  // lower-case spelling even for "AUTH-INT".
  const Case cases[] = {
      {"auth", "auth"},
      {"auth-int", "auth-int"},
      {"auth-int,auth", "auth"},
      {"AUTH-INT", "auth-int"},
      {"Auth, auth-int", "auth"},
      {" foo , auth-int ", "auth-int"},
      {"foo,auth", "auth"},
      {"", ""},
      {" , ", ""},
      {"token", nullptr},
      {"authx", nullptr},
      {"auth-integrity", nullptr},
      {"au th", nullptr},
      {"auth int", nullptr},
      {"foo,username=admin", nullptr},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipAuthenticate> challenge =
        Challenge(std::string("Digest realm=\"r\",nonce=\"n\",qop=\"") + c.qop + "\"");
    VRefPtr<ISipAuthorization> authorization;
    // The challenge itself has parsed; the refusal comes when an authorization is asked for, and
    // the log line tells the reason.
    if (!c.chosen) {
      EXPECT_FALSE(challenge->CreateAuthorization(&authorization)) << c.qop;
      EXPECT_EQ(korvanetest::LoggedBy("No supported qop offered", "CreateSipCredential"), 1)
          << c.qop << korvanetest::Dump();
      continue;
    }
    ASSERT_TRUE(challenge->CreateAuthorization(&authorization)) << c.qop;
    VRefPtr<ISipCredential> credential;
    ASSERT_TRUE(authorization->get_Credential(&credential)) << c.qop;
    EXPECT_EQ(Value(credential.Get(), 6), c.chosen) << c.qop;
    // The three go together: with a qop the credential also has a cnonce and a nonce count,
    // without one it has neither.
    const bool withQop = *c.chosen != '\0';
    EXPECT_EQ(Value(credential.Get(), 2).size(), withQop ? 32u : 0u) << c.qop;
    EXPECT_EQ(Value(credential.Get(), 3), withQop ? "00000001" : "") << c.qop;
  }
  // Leaving qop out altogether has the same effect as the blank offers above, and no empty
  // parameter is written in its place.
  VRefPtr<ISipCredential> plain = CredentialFor("Digest realm=\"r\",nonce=\"n\"");
  EXPECT_EQ(Encoded(plain.Get()), "nonce=\"n\",realm=\"r\"");
}

TEST_F(SipAuthTest, RfcExampleGivesItsResponseOnceCnonceNcAndPasswordAreSet) {
  VRefPtr<ISipCredential> credential = CredentialFor(kRfcChallenge);
  ASSERT_FALSE(credential.IsNull());
  FakeRequestSet parts("GET", "/dir/index.html", "");
  EXPECT_TRUE(credential->put_Request(&parts.request));
  // The request alone is not enough, as user name and password are still missing.
  EXPECT_EQ(Response(credential.Get()), "<none>");
  // The credential already holds a cnonce of its own, so putting another one trips the assertion
  // that the slot is empty. The value is replaced nevertheless, which the published example needs
  // to be repeatable.
  credential->put_Param(2, "0a4f113b");
  EXPECT_TRUE(korvanetest::AssertLogged("m_arrList[nParam] == NULL"));
  EXPECT_FALSE(credential->CreateRESPONSE());  // no A1 yet
  credential->put_NC("00000001");
  EXPECT_TRUE(credential->put_Username("Mufasa"));
  // With the password the last input is there and the response is computed, without a call to
  // CreateRESPONSE. User name, cnonce and count have to be set before it for the first response to
  // match the example.
  EXPECT_TRUE(credential->put_Password("Circle Of Life"));
  EXPECT_EQ(Response(credential.Get()), "66e7128c4fbc588fcd16d09cde9d8482");
  EXPECT_EQ(Encoded(credential.Get()),
            "cnonce=\"0a4f113b\",nc=00000001,nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\","
            "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\",qop=auth,"
            "realm=\"testrealm@host.com\",response=\"66e7128c4fbc588fcd16d09cde9d8482\","
            "uri=\"/dir/index.html\",username=\"Mufasa\"");
  // A new nonce count recomputes.
  EXPECT_TRUE(credential->put_NC("00000002"));
  // The count is part of the hashed text, so a response kept from the earlier count would no
  // longer match what is sent.
  EXPECT_NE(Response(credential.Get()), "66e7128c4fbc588fcd16d09cde9d8482");
}

// RFC 2617 in python: reads key=value lines, prints the response.
const char kDigestProgram[] =
    "import hashlib,sys\n"
    "v=dict(l.split('=',1) for l in open(sys.argv[1]).read().split('\\n') if l)\n"
    "H=lambda s: hashlib.md5(s.encode()).hexdigest()\n"
    "a1=v['user']+':'+v['realm']+':'+v['password']\n"
    "if v['algorithm'].lower()=='md5-sess': a1=H(a1)+':'+v['nonce']+':'+v['cnonce']\n"
    "a2=v['method']+':'+v['uri']\n"
    "if v['qop']=='auth-int': a2+=':'+H(v['body'].replace('\\\\r\\\\n','\\r\\n'))\n"
    "if v['qop']: print(H(H(a1)+':'+v['nonce']+':'+v['nc']+':'+v['cnonce']+':'+v['qop']+':'"
    "+H(a2)))\n"
    "else: print(H(H(a1)+':'+v['nonce']+':'+H(a2)))\n";

TEST_F(SipAuthTest, ResponsesMatchAnIndependentDigest) {
  struct Case {
    const char* algorithm;  // as the server spells it; empty for none
    const char* qop;        // offered
    const char* body;       // null for a request without a body object
  };
  // Covers the spellings of the session algorithm, an offer whose first value is unknown, and
  // auth-int with a body, with an empty body and without a body object. The last case has no qop,
  // so the session key is built with an empty cnonce.
  const Case cases[] = {
      {"MD5", "auth", nullptr},
      {"", "auth", nullptr},
      {"md5-sess", "auth", nullptr},
      {"MD5-sess", "auth", nullptr},
      {"MD5-SESS", "auth-int", "v=0\r\no=- 1 1 IN IP4 192.0.2.1\r\n"},
      {"MD5", "auth-int", "v=0\r\n"},
      {"MD5", "auth-int", nullptr},
      {"MD5", "auth-int", ""},
      {"MD5", "token,auth-int", "v=0\r\n"},
      {"MD5-sess", "", nullptr},
  };
  for (const Case& c : cases) {
    std::string challenge = "Digest realm=\"ims.example.net\",nonce=\"5f3d9a\",qop=\"" +
                            std::string(c.qop) + "\"";
    // Left out entirely for the empty case, so that the default algorithm is tested and not an
    // empty parameter.
    if (*c.algorithm) challenge += std::string(",algorithm=") + c.algorithm;
    VRefPtr<ISipCredential> credential = CredentialFor(challenge);
    ASSERT_FALSE(credential.IsNull());
    FakeRequestSet parts("REGISTER", "sip:ims.example.net", "alice");
    if (c.body) parts.SetBody(c.body);
    EXPECT_TRUE(credential->put_Request(&parts.request));
    // No put_Username was called: the name comes from the user part of the request's To URI when
    // the request is put.
    EXPECT_STREQ(credential->GetUsername().GetConstData(), "alice");
    EXPECT_TRUE(credential->put_Password("s3cr3t"));
    // A missing body object and an empty one become the same input, since both have to hash as
    // empty text.
    std::string body = c.body ? c.body : "";
    // The program reads one key=value pair per line, so a real line break would cut the body
    // apart. Each one becomes four visible characters, "v=0" plus CRLF growing from 5 to 7, and
    // the program turns them back. Searching on from the same place ends, because the replacement
    // holds no real line break.
    for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", at)) {
      body.replace(at, 2, "\\r\\n");
    }
    // cnonce, nc and qop are read from the credential, since the first is random and the last is
    // the credential's own choice.
    const std::string input = std::string("user=alice\nrealm=ims.example.net\npassword=s3cr3t\n") +
                              "algorithm=" + c.algorithm + "\nnonce=5f3d9a\ncnonce=" +
                              Value(credential.Get(), 2) + "\nnc=" + Value(credential.Get(), 3) +
                              "\nqop=" + Value(credential.Get(), 6) +
                              "\nmethod=REGISTER\nuri=sip:ims.example.net\nbody=" + body + "\n";
    // Python's print ends its output with a line break, hence the one added to the response.
    EXPECT_EQ(Response(credential.Get()) + "\n", korvanetest::RunPython(kDigestProgram, input))
        << c.algorithm << " " << c.qop;
  }
}

TEST_F(SipAuthTest, NewNonceRecomputesAndOtherParametersAreRefused) {
  VRefPtr<ISipCredential> credential = CredentialFor(kRfcChallenge);
  FakeRequestSet parts("GET", "/dir/index.html", "");
  credential->put_Request(&parts.request);
  credential->put_Username("Mufasa");
  ASSERT_TRUE(credential->put_Password("Circle Of Life"));
  const std::string before = Response(credential.Get());
  VRefPtr<ISipAuthParam> realm;
  ASSERT_TRUE(Factory()->CreateSipAuthParam(&realm));
  realm->put_Name("realm");
  // Another parameter than the nonce is refused with a logged assertion, and the response computed
  // before stays as it was.
  EXPECT_FALSE(credential->UpdateNONCE(realm.Get()));
  EXPECT_TRUE(korvanetest::AssertLogged("false"));
  EXPECT_EQ(Response(credential.Get()), before);
  VRefPtr<ISipAuthParam> nonce;
  ASSERT_TRUE(Factory()->CreateSipAuthParam(&nonce));
  nonce->put_Name("nonce");
  nonce->put_Value("fresh");
  // Neither password nor request is given again, so the credential must keep enough from before to
  // compute the response for the new nonce. A server that asks again with a fresh nonce can be
  // answered in this way.
  EXPECT_TRUE(credential->UpdateNONCE(nonce.Get()));
  EXPECT_EQ(Value(credential.Get(), 4), "fresh");
  EXPECT_NE(Response(credential.Get()), before);
}

TEST_F(SipAuthTest, EmptyOpaqueIsNotWrittenAndEmptyResponseIsQuoted) {
  VRefPtr<ISipCredential> credential;
  // Made by the factory and not from a challenge, so it holds just the parameters put below.
  ASSERT_TRUE(Factory()->CreateSipCredential(&credential));
  credential->put_Param(5, "");
  credential->put_Param(8, "");
  credential->put_Param(11, "bob");
  // A number outside the table adds nothing to the written text.
  credential->put_Param(-1, "x");
  EXPECT_EQ(Encoded(credential.Get()), "response=\"\",username=\"bob\"");
  // Nothing is there to compute from, so the call fails, and it also removes the response that was
  // present: the empty quotes written before are missing afterwards.
  EXPECT_FALSE(credential->CreateRESPONSE());
  EXPECT_EQ(Encoded(credential.Get()), "username=\"bob\"");
}

// A parameter of another class than the library's own: only its number and value.
class ForeignAuthParam : public ISipAuthParam {
 public:
  int number = AUTH_UNKNOWN;
  std::string value;
  // Writes nothing on purpose: a credential that relied on this method would lose the parameter,
  // so the expected text appears just when it is built from the number and the value.
  int Encode(char*) override { return 0; }
  int c_enum() override { return number; }
  bool IsEqual(ISipAuthParam* other) override { return other && other->c_enum() == number; }
  bool IsEqual(int param) override { return param == number; }
  VString GetValue() const override { return VString(value.c_str()); }
  void put_Name(char const*) override {}
  void put_Name(int param) override { number = param; }
  // A null text counts as empty, since a std::string cannot be assigned from null.
  void put_Value(char const* text) override { value = text ? text : ""; }
  void put_Value(IVMD5*) override {}
};

TEST_F(SipAuthTest, ParametersOfAnotherClassAreWrittenAsTheLibrarysOwn) {
  struct Param {
    int number;
    const char* value;
  };
  // Every rule of the written form: quoted and bare values, an empty opaque left out, an empty
  // response quoted, the bare qop token, the first parameter without its comma.
  const Param params[] = {{3, "00000001"}, {5, ""}, {6, "auth"}, {7, "example.com"},
                          {8, ""},         {9, "FALSE"}, {11, "bob"}};
  const char* expected =
      "nc=00000001,qop=auth,realm=\"example.com\",response=\"\",stale=FALSE,username=\"bob\"";
  // (Before the credentials, which let them go first.)
  VRefObject<ForeignAuthParam> foreign[sizeof params / sizeof params[0]];
  VRefPtr<ISipCredential> own;
  VRefPtr<ISipCredential> mixed;
  ASSERT_TRUE(Factory()->CreateSipCredential(&own));
  ASSERT_TRUE(Factory()->CreateSipCredential(&mixed));
  for (size_t i = 0; i < sizeof params / sizeof params[0]; ++i) {
    own->put_Param(params[i].number, params[i].value);
    // Indices 0, 2, 4 and 6 are foreign, which makes nc, qop, response and username; opaque, realm
    // and stale are the library's own. Bare, quoted and empty values thus occur next to a
    // parameter of the other kind.
    if (i % 2 == 0) {
      // Every other one of another class, so both kinds follow each other.
      foreign[i].put_Name(params[i].number);
      foreign[i].put_Value(params[i].value);
      mixed->put_Param(&foreign[i]);
    } else {
      mixed->put_Param(params[i].number, params[i].value);
    }
  }
  // The credential with just the library's parameters is the control: if both lines fail, the
  // writing rules have changed and not the handling of foreign objects.
  EXPECT_EQ(Encoded(own.Get()), expected);
  EXPECT_EQ(Encoded(mixed.Get()), expected);
  // The length asked for without a buffer has to count foreign parameters in the same way as the
  // writing does.
  EXPECT_EQ(mixed->Encode(nullptr), static_cast<int>(strlen(expected)));
}

TEST_F(SipAuthTest, RequestUriThatDoesNotFitItsRoomFailsCleanly) {
  struct Case {
    size_t length;
    bool fits;
  };
  // The room is 1024 bytes with the terminator, so 1023 characters are the longest that fit and
  // 1024 the first that do not.
  const Case cases[] = {{1023, true}, {1024, false}, {5000, false}};
  for (const Case& c : cases) {
    VRefPtr<ISipCredential> credential = CredentialFor(kRfcChallenge);
    // The four characters of the scheme are taken off so that the whole URI has the wanted length.
    // A length below 4 would wrap around, as size_t has no negative values.
    std::string uri = "sip:" + std::string(c.length - 4, 'a');
    FakeRequestSet parts("INVITE", uri, "");
    EXPECT_EQ(credential->put_Request(&parts.request), c.fits) << c.length;
    // A URI that fits is written once, and one that does not is refused before any byte reaches
    // the credential's buffer.
    EXPECT_EQ(parts.request.uriWrites, c.fits ? 1 : 0) << c.length;
    // After a refusal no shortened URI is left behind, since a response over a cut text would not
    // match the request.
    EXPECT_EQ(Value(credential.Get(), 10), c.fits ? uri : "") << c.length;
    credential->put_Username("u");
    // The result tells whether a response could be made. Without the URI one of its inputs is
    // missing, so setting the password reports the earlier failure again.
    EXPECT_EQ(credential->put_Password("p"), c.fits) << c.length;
  }
  VRefPtr<ISipCredential> credential = CredentialFor(kRfcChallenge);
  // A null request is answered with false and not dereferenced.
  EXPECT_FALSE(credential->put_Request(nullptr));
}

}  // namespace
