#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/CHostPort.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/CSipUserInfo.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneHostport.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "NameTable.h"
#include "SipChars.h"

namespace {

using korvanetest::LoggedBy;

class SipParseUtilTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
  void TearDown() override {
    IBaseApi::GetBaseFactory()->GetLocalAddrManager()->RemoveAllLocalIPs();
  }
};

std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// ---- schemes ----

struct LineStopCase {
  std::string text;
  size_t length;  // the bound handed in
  size_t stop;    // where the value ends, counted by hand
};

TEST_F(SipParseUtilTest, LineStopFindsTheFirstCrLfOrNulInsideTheBound) {
  const LineStopCase cases[] = {
      {"", 0, 0},
      {"ab\r\n", 4, 2},
      {"Quorvix test agent 1.0", 22, 22},
      {"0123456\nabc", 11, 7},
      {"01234567\n", 9, 8},
      {"0123456789abcdef\rX", 18, 16},
      {std::string("0123456789a\0bc", 14), 14, 11},
      {"01234\r67", 5, 5},             // the CR lies past the bound
      {"0123456789abcdef\r", 16, 16},  // the same at a whole number of words
      {"\x8d\x8a\x80\xff\x8d\x8a\x80\xff\r", 9, 8},  // bytes with the top bit set
      // Sixteen bytes a step: the stop at each edge of a step and in the eight-byte tail.
      {"\r123456789abcdef0123456789abcdef", 32, 0},
      {"0123456789abcde\n0123456789abcdef", 32, 15},
      {"0123456789abcdef\n123456789abcdef", 32, 16},
      {"0123456789abcdef0123456789abcde\r", 32, 31},
      {std::string("0123456789abcdef0123456789\0bcdef", 32), 32, 26},
      {"0123456789abcdef0123456789abcdef", 32, 32},
      {"0123456789abcdef01234567\r", 25, 24},
      {"0123456789abcdef0123\n", 17, 17},  // the LF lies past the bound
      {"\x8d\x8a\x80\xff\x8d\x8a\x80\xff\x8d\x8a\x80\xff\x8d\x8a\x80\xff\n", 17, 16},
  };
  for (const LineStopCase& c : cases) {
    const char* begin = c.text.data();
    EXPECT_EQ(static_cast<size_t>(korvane::LineStop(begin, begin + c.length) - begin), c.stop)
        << "case of " << c.length << " bytes, stop " << c.stop;
  }
}

// A byte set made of a class mask holds the bytes of the class, and a text is all in the set
// exactly when each byte is, wherever a byte that is not lies (in a step of four or the tail).
TEST_F(SipParseUtilTest, AllBytesInAnswersAsTheClassOfEachByte) {
  const uint32_t masks[] = {korvane::SC_PARAM, korvane::SC_TOKEN};
  for (uint32_t mask : masks) {
    const korvane::ByteSet set(mask);
    for (int c = 0; c < 256; ++c) {
      ASSERT_EQ(set.in[c], korvane::IsSipChar(static_cast<char>(c), mask)) << mask << " " << c;
    }
    for (int length = 0; length <= 9; ++length) {
      std::string text(static_cast<size_t>(length), 'a');
      EXPECT_TRUE(korvane::AllBytesIn(set.in, text.data(), length)) << length;
      for (int at = 0; at < length; ++at) {
        for (char other : {'\0', ' ', ';', '\x80', '\xff'}) {
          std::string bad = text;
          bad[static_cast<size_t>(at)] = other;
          EXPECT_FALSE(korvane::AllBytesIn(set.in, bad.data(), length))
              << mask << " length " << length << " at " << at << " byte " << int(other);
        }
      }
      // A byte past the length does not count.
      std::string longer = text + ' ';
      EXPECT_TRUE(korvane::AllBytesIn(set.in, longer.data(), length)) << length;
    }
  }
}

TEST_F(SipParseUtilTest, ParseUriSchemeTakesLettersDigitsAndSchemePunctuation) {
  struct Case {
    const char* text;
    int number;
    const char* name;
    long stop;
  };
  const Case cases[] = {
      {"sip:alice@host", IUriScheme::SIP, "sip", 3},
      {"SIP:bob@host", IUriScheme::SIP, "sip", 3},
      {"Tel:+1", IUriScheme::TEL, "tel", 3},
      {"h323:x", IUriScheme::SCHEME_UNKNOWN, "h323", 4},
      {"x-a.b+c", IUriScheme::SCHEME_UNKNOWN, "x-a.b+c", 7},
  };
  for (const Case& k : cases) {
    const char* next = nullptr;
    IUriScheme* scheme = CSipParseUtil::ParseUriScheme(k.text, &next);
    ASSERT_NE(scheme, nullptr) << k.text;
    EXPECT_EQ(scheme->c_enum(), k.number) << k.text;
    EXPECT_STREQ(scheme->c_str(), k.name) << k.text;
    EXPECT_EQ(next - k.text, k.stop) << k.text;
    EXPECT_EQ(scheme->GetRefCnt(), 1);
    scheme->Release();
  }
  for (const char* bad : {"1sip:", ":x", "", "%41"}) {
    const char* next = bad;
    EXPECT_EQ(CSipParseUtil::ParseUriScheme(bad, &next), nullptr) << bad;
    EXPECT_EQ(next, bad);
  }
  // The end pointer bounds the name.
  const char* text = "sips:x";
  const char* next = nullptr;
  IUriScheme* cut = CSipParseUtil::ParseUriScheme(text, text + 3, &next);
  ASSERT_NE(cut, nullptr);
  EXPECT_STREQ(cut->c_str(), "sip");
  EXPECT_EQ(next, text + 3);
  cut->Release();
  EXPECT_TRUE(korvanetest::LinesWithTag("TsZIDAZIZ").empty()) << korvanetest::Dump();
}

// ---- user information ----

TEST_F(SipParseUtilTest, ParseUserInfoNeedsTheAtSign) {
  struct Case {
    const char* text;
    bool found;
    const char* user;
    const char* password;
    long stop;
  };
  const Case cases[] = {
      {"alice@host", true, "alice", "", 6},
      {"alice:secret@host", true, "alice", "secret", 13},
      {"a%20b;x=y?z/w:p&=+$,@h", true, "a%20b;x=y?z/w", "p&=+$,", 21},
      {"alice:@h", true, "alice", "", 7},
      {"host", false, nullptr, nullptr, 0},
      {"host;transport=tcp", false, nullptr, nullptr, 0},
      {"host:5060", false, nullptr, nullptr, 0},
      {"ali>ce@host", false, nullptr, nullptr, 0},
      {"alice:se;cret@host", false, nullptr, nullptr, 0},
      {"@host", false, nullptr, nullptr, 0},
      {"", false, nullptr, nullptr, 0},
  };
  for (const Case& k : cases) {
    const char* next = k.text;
    CSipUserInfo* info = CSipParseUtil::ParseUserInfo(k.text, k.text + strlen(k.text), &next);
    EXPECT_EQ(info != nullptr, k.found) << k.text;
    if (!info) {
      EXPECT_EQ(next, k.text) << k.text;
      continue;
    }
    EXPECT_STREQ(info->user.GetConstData(), k.user) << k.text;
    EXPECT_STREQ(info->password.GetConstData(), k.password) << k.text;
    EXPECT_EQ(next - k.text, k.stop) << k.text;
    V_DELETE(info);
  }
  // Never read at the end pointer: the "@" behind it does not count.
  const char* text = "alice@host";
  EXPECT_EQ(CSipParseUtil::ParseUserInfo(text, text + 5, nullptr), nullptr);
}

// ---- host and port ----

// A short text is copied into its holder's room by overlapping pieces of 1, 4, 8 and 16
// bytes: every length at each piece's edges, from inside a longer text, into a room that held
// a longer text before, keeps every byte and ends in a NUL.
TEST_F(SipParseUtilTest, ShortTextsKeepEveryByteAtEveryLengthClass) {
  const char source[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ!";
  const size_t lengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 62};
  for (size_t n : lengths) {
    korvane::ShortText<64> text;
    text.Set(source, source + 63);
    text.Set(source + 1, source + 1 + n);
    EXPECT_EQ(static_cast<size_t>(text.GetLength()), n);
    EXPECT_EQ(std::string(text.GetConstData()), std::string(source + 1, n)) << n;
    EXPECT_EQ(std::string(text.Text().GetConstData()), std::string(source + 1, n)) << n;
  }
}

TEST_F(SipParseUtilTest, ParseHostportReadsEveryHostForm) {
  struct Case {
    const char* text;
    bool brackets;
    bool found;
    const char* host;
    const char* port;
    int version;
    long stop;
    const char* log;
  };
  const Case cases[] = {
      {"host:5070;transport=tcp", true, true, "host", "5070", 4, 9, nullptr},
      {"10.0.0.1", true, true, "10.0.0.1", "", 4, 8, nullptr},
      {"10.0.0.1:5060>", true, true, "10.0.0.1", "5060", 4, 13, nullptr},
      {"[2001:db8::1]:5060", true, true, "2001:db8::1", "5060", 6, 18, nullptr},
      {"2001:db8::1", false, true, "2001:db8::1", "", 6, 11, nullptr},
      {"host:", true, true, "host", "", 4, 5, nullptr},
      {"host:abc", true, true, "host", "", 4, 5, nullptr},
      {"a-b.c:1;x", true, true, "a-b.c", "1", 4, 7, nullptr},
      // Names read eight bytes a step: a dash in the first step, inside the second, behind
      // both, or none; a port behind the one colon, and the runs that go on after its digits.
      {"abcdefghijklmnop:1::2", false, true, "abcdefghijklmnop:1::2", "", 6, 21, nullptr},
      {"a-cdefghijklmnop:1::2", false, true, "a-cdefghijklmnop", "1", 4, 18, nullptr},
      {"abcdefghijklmno-:1::2", false, true, "abcdefghijklmno-", "1", 4, 18, nullptr},
      {"abcdefghijklmnopq-:1::2", false, true, "abcdefghijklmnopq-", "1", 4, 20, nullptr},
      {"abcdefgh:5060;x", true, true, "abcdefgh", "5060", 4, 13, nullptr},
      {"abcdefgh:5060x:1", false, true, "abcdefgh:5060x:1", "", 6, 16, nullptr},
      {"host:5060.", true, true, "host", "5060", 4, 9, nullptr},
      // Sixteen bytes a step where sixteen remain: runs ending inside the first step, at its
      // edge and in the second; every class of name byte; the bytes next to each class.
      {"abcdefghijklmno;x", true, true, "abcdefghijklmno", "", 4, 15, nullptr},
      {"abcdefghijklmnop;xyz", true, true, "abcdefghijklmnop", "", 4, 16, nullptr},
      {"abcdefghijklmnopq;xyzabcdefghijkl", true, true, "abcdefghijklmnopq", "", 4, 17, nullptr},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ-.0189;", true, true, "ABCDEFGHIJKLMNOPQRSTUVWXYZ-.0189", "", 4,
       32, nullptr},
      {"abcdefgh/ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh,ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh@ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh[ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh`ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh{ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh\xc1ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 8, nullptr},
      {"abcdefgh:ijklmnopqrstuvwxyz", true, true, "abcdefgh", "", 4, 9, nullptr},
      {"abcdefghijklmnop-:5060;abcdefghij", true, true, "abcdefghijklmnop-", "5060", 4, 22,
       nullptr},
      {"host:5060", true, true, "host", "5060", 4, 9, nullptr},
      {"2001:db8::1", true, false, nullptr, nullptr, 0, 0,
       "Need IPv6reference, but there isn't delimiter"},
      {"[::1;", true, false, nullptr, nullptr, 0, 0,
       "hostport begins with an IPv6 delimiter, but there isn't an end delimiter"},
      {"[::1", true, false, nullptr, nullptr, 0, 0,
       "hostport begins with an IPv6 delimiter, but there isn't an end delimiter"},
      // RFC 4291 section 2.2: three colons, or a group of five digits, make no address.
      {"[2001:db8:::1]", true, false, nullptr, nullptr, 0, 0,
       "IPv6reference holds no IPv6 address"},
      {"[2001:db8::12345]:5060", true, false, nullptr, nullptr, 0, 0,
       "IPv6reference holds no IPv6 address"},
      {"[", true, false, nullptr, nullptr, 0, 0, "invalid pointer or char for the IPv6"},
      {"[;", true, false, nullptr, nullptr, 0, 0, "invalid pointer or char for the IPv6"},
      {"-host", true, false, nullptr, nullptr, 0, 0,
       "invalid pointer or char for the IPv4 (or domain name)"},
      {"", true, false, nullptr, nullptr, 0, 0, "invalid condition (begin >= end)"},
  };
  for (const Case& k : cases) {
    qxplatform::LogCaptureClear();
    const char* next = k.text;
    CHostPort* record =
        CSipParseUtil::ParseHostport(k.text, k.text + strlen(k.text), &next, k.brackets);
    EXPECT_EQ(record != nullptr, k.found) << k.text;
    if (k.log) {
      EXPECT_EQ(LoggedBy(k.log, "ParseHostport"), 1) << k.text << "\n" << korvanetest::Dump();
    }
    if (!record) {
      EXPECT_EQ(next, k.text);
      continue;
    }
    EXPECT_STREQ(record->host.GetConstData(), k.host) << k.text;
    EXPECT_STREQ(record->port.GetConstData(), k.port) << k.text;
    EXPECT_EQ(record->ipVersion, k.version) << k.text;
    EXPECT_EQ(next - k.text, k.stop) << k.text;
    V_DELETE(record);
  }
}

TEST_F(SipParseUtilTest, ADomainNameTakesTheVersionOfTheMainLocalAddress) {
  IVLocalAddrManager* manager = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  manager->RemoveAllLocalIPs();
  const char* text = "proxy.example.com";
  CHostPort* none = CSipParseUtil::ParseHostport(text, text + strlen(text), nullptr, true);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->ipVersion, 4);
  V_DELETE(none);

  V_LocalIP ip{};
  ip.version = 6;
  ip.ipString = "2001:db8::5";
  ASSERT_GE(manager->AddLocalIP(&ip, true), 0);
  CHostPort* six = CSipParseUtil::ParseHostport(text, text + strlen(text), nullptr, true);
  ASSERT_NE(six, nullptr);
  EXPECT_EQ(six->ipVersion, 6);
  V_DELETE(six);
  // Literals keep their own version.
  const char* literal = "10.0.0.1";
  CHostPort* four = CSipParseUtil::ParseHostport(literal, literal + 8, nullptr, true);
  ASSERT_NE(four, nullptr);
  EXPECT_EQ(four->ipVersion, 4);
  V_DELETE(four);
}

// ---- URI parameters and headers ----

TEST_F(SipParseUtilTest, ParseUriParamDecodesNameAndValue) {
  struct Case {
    const char* text;
    int number;
    const char* name;
    const char* encoded;
    long stop;
  };
  const Case cases[] = {
      {"transport=udp%20x;lr", ISipUriParam::TRANSPORT, "transport", ";transport=udp%20x", 17},
      {"TRANSPORT=tcp", ISipUriParam::TRANSPORT, "transport", ";transport=tcp", 13},
      {"lr;x", -1, "lr", ";lr", 2},
      {"x=a[b]/c:d&e+f$g?h", -1, "x", ";x=a[b]/c:d&e+f$g", 16},
      {"Fo%6F=1", -1, "Foo", ";Foo=1", 7},
      {"user=ph[one", ISipUriParam::USER, "user", ";user=ph", 7},
      {"ttl=15>", ISipUriParam::TTL, "ttl", ";ttl=15", 6},
      {"method=INVITE?x", ISipUriParam::METHOD, "method", ";method=INVITE", 13},
      {"x=", -1, "x", ";x", 2},
  };
  for (const Case& k : cases) {
    const char* next = nullptr;
    ISipUriParam* param = CSipParseUtil::ParseUriParam(k.text, k.text + strlen(k.text), &next);
    ASSERT_NE(param, nullptr) << k.text;
    EXPECT_EQ(param->c_enum(), k.number) << k.text;
    EXPECT_STREQ(param->GetName().GetConstData(), k.name) << k.text;
    char out[128];
    param->Encode(out);
    EXPECT_STREQ(out, k.encoded) << k.text;
    EXPECT_EQ(next - k.text, k.stop) << k.text;
    param->Release();
  }
  for (const char* bad : {"=x", "%00=1", ";", "", " x"}) {
    const char* next = bad;
    EXPECT_EQ(CSipParseUtil::ParseUriParam(bad, bad + strlen(bad), &next), nullptr) << bad;
    EXPECT_EQ(next, bad);
  }
}

TEST_F(SipParseUtilTest, ParseUriHeaderNeedsAValueAndDecodesBothParts) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
    long stop;
  };
  const Case cases[] = {
      {"subject=hi&priority=urgent", "subject", "hi", 10},
      {"a%20b=c%41?d", "a b", "cA?d", 12},
      {"x=", "x", "", 2},
      {"x=1;y", "x", "1", 3},
  };
  for (const Case& k : cases) {
    const char* next = nullptr;
    ISipUriHeader* header = CSipParseUtil::ParseUriHeader(k.text, k.text + strlen(k.text), &next);
    ASSERT_NE(header, nullptr) << k.text;
    EXPECT_EQ(Str(header->get_Name()), k.name) << k.text;
    EXPECT_EQ(Str(header->get_Value()), k.value) << k.text;
    EXPECT_EQ(next - k.text, k.stop) << k.text;
    header->Release();
  }
  qxplatform::LogCaptureClear();
  const char* bad = "subject&x=1";
  EXPECT_EQ(CSipParseUtil::ParseUriHeader(bad, bad + strlen(bad), nullptr), nullptr);
  EXPECT_EQ(LoggedBy("no header value", "ParseUriHeader"), 1);
  EXPECT_EQ(CSipParseUtil::ParseUriHeader(bad, bad, nullptr), nullptr);
}

// RFC 3261 sections 19.1.4 and 25.1: a URI header compares unescaped, but what is written
// keeps the escapes it needs (a byte outside hnv-unreserved / unreserved, "%" first of all),
// so a header read and written, read and written again is the one read each time. Read at a
// cursor of a message or from text alike.
TEST_F(SipParseUtilTest, AnEscapedPercentInAUriHeaderStaysEscapedThroughEveryRoundTrip) {
  const struct {
    const char* text;
    const char* name;     // as held, unescaped
    const char* value;    // as held, unescaped
    const char* written;  // worked out by hand from the rule above
  } cases[] = {
      {"Replaces=a%2541b%40h%3Bto-tag%3D1", "Replaces", "a%41b@h;to-tag=1",
       "Replaces=a%2541b%40h%3Bto-tag%3D1"},
      {"subject=100%25", "subject", "100%", "subject=100%25"},
      {"x=%2525", "x", "%25", "x=%2525"},
      {"x=50%", "x", "50%", "x=50%25"},
      {"x=%zz", "x", "%zz", "x=%25zz"},
      {"x=%4", "x", "%4", "x=%254"},
      {"a%25b=1", "a%b", "1", "a%25b=1"},
      {"subject=hi%20there", "subject", "hi there", "subject=hi%20there"},
      {"x=%41%3b", "x", "A;", "x=A%3B"},
      {"x=[]/?:+$-_.!~*'()", "x", "[]/?:+$-_.!~*'()", "x=[]/?:+$-_.!~*'()"},
      {"x=", "x", "", "x="},
  };
  for (const auto& k : cases) {
    for (int reader = 0; reader < 2; ++reader) {
      std::string text = k.text;
      for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(std::string(k.text) + (reader ? " cursor" : " text") + " round " +
                     std::to_string(round) + ": " + text);
        VRefPtr<ISipUriHeader> read;
        const char* end = text.c_str() + text.size();
        if (reader == 0) {
          const char* next = nullptr;
          read = VRefPtr<ISipUriHeader>(CSipParseUtil::ParseUriHeader(text.c_str(), end, &next),
                                        true);
          ASSERT_FALSE(read.IsNull());
          EXPECT_EQ(next, end);
        } else {
          korvanetest::Cursor cursor(text);
          ISipUriHeader* made = nullptr;
          ASSERT_TRUE(cursor->get_SipUriHeader(&made));
          read = VRefPtr<ISipUriHeader>(made, true);
          EXPECT_EQ(cursor.Rest(), "");
        }
        EXPECT_EQ(Str(read->get_Name()), k.name);
        EXPECT_EQ(Str(read->get_Value()), k.value);
        char buffer[128];
        int n = read->Encode(buffer);
        EXPECT_EQ(n, read->Encode(nullptr));
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), k.written);
        text.assign(buffer, static_cast<size_t>(n));
      }
    }
  }
  // In a URI read from text, the headers are written as the table says.
  std::string uri = "sip:bob@example.com?Replaces=a%2541b%40h%3Bto-tag%3D1&subject=100%25";
  for (int round = 0; round < 3; ++round) {
    VRefPtr<ISipUri> read(CSipParseUtil::ParseSipUri(uri.c_str(), nullptr), true);
    ASSERT_FALSE(read.IsNull()) << uri;
    std::string written = Str(read->Encode(0));
    EXPECT_EQ(written, "sip:bob@example.com?Replaces=a%2541b%40h%3Bto-tag%3D1&subject=100%25")
        << "round " << round;
    uri = written;
  }
}

// ---- escaping ----

TEST_F(SipParseUtilTest, EscapeWritesUpperCaseHexForWhatThePredicateRefuses) {
  struct Case {
    bool (*predicate)(char);
    std::string text;
    std::string escaped;
  };
  const Case cases[] = {
      {escapeForToken, "a b", "a%20b"},
      {escapeForToken, "udp;x", "udp%3Bx"},
      {escapeForToken, "-.!%*_+`'~", "-.!%*_+`'~"},
      {escapeUriParam, "a b", "a%20b"},
      {escapeUriParam, "[]/:&+$-_.!~*'()%", "[]/:&+$-_.!~*'()%"},
      {escapeUriParam, "a;b=c?d", "a%3Bb%3Dc%3Fd"},
      {escapeHeader, "[]/?:+$", "[]/?:+$"},
      {escapeHeader, "a&b=c", "a%26b%3Dc"},
      {escapeHeader, "\r\n", "%0D%0A"},
      {escapeHeader, std::string("a\0b", 3), "a%00b"},
      {escapeUriParam, "\xe9\xff", "%E9%FF"},
      {escapeUriParam, "", ""},
  };
  for (const Case& k : cases) {
    VString text;
    text.AssignCopy(static_cast<int>(k.text.size()), k.text.data());
    EXPECT_TRUE(CSipParseUtil::Escape(text, k.predicate)) << k.text;
    EXPECT_EQ(Str(text), k.escaped) << k.text;
  }
}

TEST_F(SipParseUtilTest, EscapePredicatesAnswerTrueForNulAndFalseForPercent) {
  for (bool (*predicate)(char) : {escapeForToken, escapeUriParam, escapeHeader}) {
    EXPECT_TRUE(predicate('\0'));
    EXPECT_FALSE(predicate('%'));
    EXPECT_FALSE(predicate('a'));
    EXPECT_FALSE(predicate('Z'));
    EXPECT_FALSE(predicate('7'));
    EXPECT_TRUE(predicate(' '));
    EXPECT_TRUE(predicate('\r'));
    EXPECT_TRUE(predicate('"'));
    EXPECT_TRUE(predicate(static_cast<char>(0x80)));
  }
  EXPECT_TRUE(escapeForToken('/'));
  EXPECT_FALSE(escapeUriParam('/'));
  EXPECT_TRUE(escapeUriParam('?'));
  EXPECT_FALSE(escapeHeader('?'));
  EXPECT_TRUE(escapeHeader('&'));
  EXPECT_FALSE(escapeUriParam('&'));
}

TEST_F(SipParseUtilTest, UnescapeDecodesWellFormedEscapesOnly) {
  struct Case {
    std::string text;
    std::string decoded;
  };
  const Case cases[] = {
      {"%41%4a%zz%4", "AJ%zz%4"},
      {"a%00b", "a"},
      {"100%", "100%"},
      {"%%41", "%A"},
      {"plain", "plain"},
      {"%2B1", "+1"},
      {std::string("a\0%41", 5), "a"},
  };
  for (const Case& k : cases) {
    VString text;
    text.AssignCopy(static_cast<int>(k.text.size()), k.text.data());
    EXPECT_TRUE(CSipParseUtil::Unescape(text));
    EXPECT_EQ(Str(text), k.decoded) << k.text;
  }
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  LogLevel level = logger->GetLogLevel();
  logger->SetLogLevel(VERBOSE);
  VString empty;
  EXPECT_TRUE(CSipParseUtil::Unescape(empty));
  logger->SetLogLevel(level);
  EXPECT_EQ(LoggedBy("length is zero", "Unescape"), 1);
}

TEST_F(SipParseUtilTest, EscapeForQuotedStringEscapesQuotesBackslashesAndControlBytes) {
  struct Case {
    std::string name;
    std::string escaped;
  };
  const Case cases[] = {
      {"Alice", "Alice"},
      {"a\"b", "a%22b"},
      {"a\\b", "a%5Cb"},
      {"tab\tkept", "tab\tkept"},
      {"100%", "100%"},
      // Every byte is examined: a byte with the high bit set hides nothing behind it.
      {"\xc3\"", "\xc3%22"},
      {"\xc3\\", "\xc3%5C"},
      {"\xc3\r\nVia: x", "\xc3%0D%0AVia: x"},
      {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
      {"\xc3", "\xc3"},
      {"a\r\nb", "a%0D%0Ab"},
      {"a\rb\nc", "a%0Db%0Ac"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x01\x1f\x7f", "%01%1F\x7f"},
      {"", ""},
  };
  for (const Case& k : cases) {
    VString text;
    text.AssignCopy(static_cast<int>(k.name.size()), k.name.data());
    EXPECT_TRUE(CSipParseUtil::EscapeForQuotedString(text)) << k.name;
    EXPECT_EQ(Str(text), k.escaped) << k.name;
  }
}

TEST_F(SipParseUtilTest, QuotePairsWritesBackslashEscapesThatReadBackAsTheName) {
  // RFC 3261 section 25.1: quoted-pair = "\\" (%x00-09 / %x0B-0C / %x0E-7F).
  struct Case {
    std::string name;
    std::string quoted;
    std::string read;
  };
  const Case cases[] = {
      {"a\"b", "a\\\"b", "a\"b"},
      {"a\\b", "a\\\\b", "a\\b"},
      {"100%25", "100%25", "100%25"},
      {"x\r\ny", "xy", "xy"},
      {"\xc3\"\xc3\\", "\xc3\\\"\xc3\\\\", "\xc3\"\xc3\\"},
      {std::string("BEL\x07 NUL\0 DEL\x7f", 14), std::string("BEL\\\x07 NUL\\\0 DEL\\\x7f", 17),
       std::string("BEL\x07 NUL\0 DEL\x7f", 14)},
      {"tab\tkept", "tab\tkept", "tab\tkept"},
  };
  for (const Case& k : cases) {
    VString text(k.name.data(), static_cast<int>(k.name.size()));
    CSipParseUtil::QuotePairs(text);
    EXPECT_EQ(Str(text), k.quoted) << k.name;
    std::string quoted = "\"" + k.quoted + "\" <sip:a@b>";
    korvanetest::Cursor c(quoted, true);
    VString read;
    ASSERT_TRUE(c->get_DisplayName(read)) << quoted;
    EXPECT_EQ(Str(read), k.read);
    EXPECT_EQ(c.Rest(), "<sip:a@b>");
  }
}

TEST_F(SipParseUtilTest, UnquotePairsGivesEachPairsByteAndLeavesSharersAlone) {
  struct Case {
    std::string quoted;
    std::string read;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\\\"a\\\\", "\"a\\"},
      {"ab\\", "ab\\"},  // a lone backslash at the end stays
      {"\\\\\\", "\\\\"},
      {std::string("x\\\0y", 4), std::string("x\0y", 3)},
  };
  for (const Case& k : cases) {
    VString text(k.quoted.data(), static_cast<int>(k.quoted.size()));
    VString sharer = text;
    CSipParseUtil::UnquotePairs(text);
    EXPECT_EQ(Str(text), k.read) << k.quoted;
    EXPECT_EQ(Str(sharer), k.quoted);
  }
}

// ---- whole URIs ----

TEST_F(SipParseUtilTest, ParseNotEscapedSipUriRefusesTextsWithoutSchemeOrUser) {
  VString noColon("alice@host");
  EXPECT_EQ(CSipParseUtil::ParseNotEscapedSipUri(noColon), nullptr);
  EXPECT_EQ(LoggedBy("colon is NULL. strUri=alice@host", "ParseNotEscapedSipUri"), 1);
  VString emptyUser("sip:@host");
  EXPECT_EQ(CSipParseUtil::ParseNotEscapedSipUri(emptyUser), nullptr);
  EXPECT_EQ(LoggedBy("userinfo is empty", "ParseNotEscapedSipUri"), 1);
  EXPECT_STREQ(emptyUser.GetConstData(), "sip:@host");
}

// These read whole URIs into CSipUri objects; they run once the factory makes URIs.
TEST_F(SipParseUtilTest, ParseSipUriReadsUserHostPortParametersAndHeaders) {
  VString text("sip:alice:pw@host:5070;transport=tcp;lr?subject=hi&priority=urgent");
  VRefPtr<ISipUri> uri(CSipParseUtil::ParseSipUri(text), true);
  ASSERT_FALSE(uri.IsNull());
  EXPECT_EQ(uri->get_Scheme(), IUriScheme::SIP);
  EXPECT_STREQ(uri->get_User().GetConstData(), "alice");
  EXPECT_STREQ(uri->get_Password().GetConstData(), "pw");
  int transport = -1;
  EXPECT_TRUE(uri->get_Transport(&transport));
  EXPECT_EQ(transport, ISipTransport::TCP);
  EXPECT_STREQ(uri->Encode(0).GetConstData(),
               "sip:alice:pw@host:5070;transport=tcp;lr?subject=hi&priority=urgent");
}

TEST_F(SipParseUtilTest, ParseSipUriFailsWithTheLineOfThePartThatIsMissing) {
  struct Case {
    const char* text;
    const char* log;
  };
  const Case cases[] = {
      {"sip:@host", "*cur == '@'"},
      {"sip:2001:db8::1", "Need IPv6reference, but there isn't delimiter"},
      {"tel:%2B1", "beginOpaque == cur"},
      {"mailto:", "beginOpaque == cur"},
      {"sip", "*cur != ':'"},
      {"1sip:x", "pUriScheme is NULL"},
  };
  for (const Case& k : cases) {
    qxplatform::LogCaptureClear();
    VString text(k.text);
    EXPECT_EQ(CSipParseUtil::ParseSipUri(text), nullptr) << k.text;
    EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", k.log)) << k.text;
  }
  for (const char* good : {"sip:host", "SIP:bob@host", "sip:[2001:db8::1]:5060", "sip:host:",
                           "tel:+1-212-555-0100;phone-context=home"}) {
    VString text(good);
    VRefPtr<ISipUri> uri(CSipParseUtil::ParseSipUri(text), true);
    EXPECT_FALSE(uri.IsNull()) << good;
  }
}

TEST_F(SipParseUtilTest, ParseNotEscapedSipUriEscapesEachPartAndLeavesTheTextAlone) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"sip:first last@host;user=phone", "sip:first%20last@host;user=phone"},
      {"sip:a b@h?x=1 2", "sip:a%20b@h?x=1%202"},
      {"sip:u:p w@h;x=a b", "sip:u:p%20w@h;x=a%20b"},
  };
  for (const Case& k : cases) {
    VString text(k.text);
    VRefPtr<ISipUri> uri(CSipParseUtil::ParseNotEscapedSipUri(text), true);
    ASSERT_FALSE(uri.IsNull()) << k.text;
    EXPECT_STREQ(uri->Encode(0).GetConstData(), k.encoded);
    EXPECT_STREQ(text.GetConstData(), k.text);
  }
}

// A writer takes a table name's length from the table only for the table's own text of that
// number; any other text is counted as it stands.
TEST(NameLengthsTest, TheTablesOwnTextTakesItsCountAndAnyOtherTextIsCounted) {
  static const char* const kNames[3] = {"INVITE", "ACK", ""};
  const korvane::NameLengths<3> lengths(kNames);
  EXPECT_EQ(6u, lengths.Of(kNames[0], 0));
  EXPECT_EQ(3u, lengths.Of(kNames[1], 1));
  EXPECT_EQ(0u, lengths.Of(kNames[2], 2));
  // The table's text under another number, or a number outside the table.
  EXPECT_EQ(6u, lengths.Of(kNames[0], 1));
  EXPECT_EQ(3u, lengths.Of(kNames[1], -1));
  EXPECT_EQ(3u, lengths.Of(kNames[1], 3));
  // Other texts, one of them spelt as a table name.
  char invite[] = "INVITE";
  EXPECT_EQ(6u, lengths.Of(invite, 1));
  EXPECT_EQ(8u, lengths.Of("REGISTER", 0));
  EXPECT_EQ(2u, lengths.Of("AC", 1));
}

}  // namespace
