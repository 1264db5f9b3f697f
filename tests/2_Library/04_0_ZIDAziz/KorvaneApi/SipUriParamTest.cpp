#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "CSipUriParam.h"
#include "CUriScheme.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTableNameCheck.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::LoggedBy;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

VRefPtr<ISipUriParam> UriParam(const char* name, const char* value) {
  VRefPtr<ISipUriParam> param;
  EXPECT_TRUE(Factory()->CreateSipUriParam(&param));
  param->put_Name(name);
  if (value) param->put_Value(value);
  return param;
}

std::string Encoded(ISipUriParam* param) {
  char buffer[256];
  memset(buffer, 'z', sizeof buffer);
  buffer[0] = '\0';
  int n = param->Encode(buffer);
  EXPECT_EQ(param->Encode(static_cast<char*>(nullptr)), n);
  return std::string(buffer, static_cast<size_t>(n));
}

std::string Encoded(ISipUriParamList* list) {
  char buffer[512];
  int n = list->Encode(buffer);
  EXPECT_EQ(n, static_cast<int>(strlen(buffer)));
  EXPECT_EQ(list->Encode(static_cast<char*>(nullptr)), n);
  return buffer;
}

std::string Digest(void (*feed)(IVMD5*, void*), void* what) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  feed(md5.Get(), what);
  VString hex;
  EXPECT_TRUE(md5->Encode(hex));
  return hex.GetConstData();
}

std::string DigestOf(const char* text) {
  return Digest([](IVMD5* m, void* t) { m->Update(static_cast<const char*>(t)); },
                const_cast<char*>(text));
}

class SipUriParamTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

// ---- schemes ----

TEST_F(SipUriParamTest, SchemesAreLookedUpIgnoringCase) {
  struct Case {
    const char* name;
    int number;
    const char* stored;
  };
  const Case cases[] = {
      {"http", IUriScheme::HTTP, "http"}, {"IM", IUriScheme::IM, "im"},
      {"MailTo", IUriScheme::MAILTO, "mailto"}, {"pres", IUriScheme::PRES, "pres"},
      {"SIP", IUriScheme::SIP, "sip"}, {"sIpS", IUriScheme::SIPS, "sips"},
      {"tel", IUriScheme::TEL, "tel"}, {"urn", -1, "urn"}, {"Sipx", -1, "Sipx"},
  };
  for (const Case& k : cases) {
    int number = 99;
    EXPECT_EQ(CUriScheme::Search(k.name, &number), k.number >= 0) << k.name;
    EXPECT_EQ(number, k.number);
    VRefPtr<IUriScheme> scheme;
    ASSERT_TRUE(Factory()->CreateUriScheme(&scheme));
    EXPECT_EQ(scheme->c_enum(), IUriScheme::SIP);  // a new scheme is sip
    EXPECT_STREQ(scheme->c_str(), "sip");
    scheme->put_Name(k.name);
    EXPECT_EQ(scheme->c_enum(), k.number) << k.name;
    EXPECT_STREQ(scheme->c_str(), k.stored) << k.name;
  }
  VRefPtr<IUriScheme> scheme;
  ASSERT_TRUE(Factory()->CreateUriScheme(&scheme));
  scheme->put_Name(IUriScheme::TEL);
  EXPECT_STREQ(scheme->c_str(), "tel");
  scheme->put_Name(7);
  EXPECT_TRUE(korvanetest::AssertLogged("scheme >= 0 && scheme < SCHEME_SIZE"));
  EXPECT_EQ(scheme->c_enum(), IUriScheme::TEL);
}

TEST_F(SipUriParamTest, SchemesCompareByNumberOrByNameIgnoringCase) {
  auto make = [](const char* name) {
    VRefPtr<IUriScheme> s;
    EXPECT_TRUE(Factory()->CreateUriScheme(&s));
    s->put_Name(name);
    return s;
  };
  EXPECT_TRUE(make("sip")->IsEqual(make("SIP").Get()));
  EXPECT_FALSE(make("sip")->IsEqual(make("sips").Get()));
  EXPECT_TRUE(make("urn")->IsEqual(make("URN").Get()));
  EXPECT_FALSE(make("urn")->IsEqual(make("urx").Get()));
  EXPECT_FALSE(make("urn")->IsEqual(make("sip").Get()));
  EXPECT_FALSE(make("sip")->IsEqual(nullptr));

  VRefPtr<IUriScheme> sip = make("SIP");
  EXPECT_EQ(Digest([](IVMD5* m, void* s) { static_cast<IUriScheme*>(s)->MD5Update(m); }, sip.Get()),
            DigestOf("sip"));
  VRefPtr<IUriScheme> other = make("UrN");
  EXPECT_EQ(
      Digest([](IVMD5* m, void* s) { static_cast<IUriScheme*>(s)->MD5Update(m); }, other.Get()),
      DigestOf("urn"));
}

// ---- URI parameters ----

TEST_F(SipUriParamTest, TableNamesAreFoundWholeInAnyLetterCase) {
  struct Case {
    const char* name;
    int number;
  };
  const Case cases[] = {
      {"comp", 0},       {"COMP", 0},       {"maddr", 1},     {"mAdDr", 1},
      {"method", 2},     {"METHOD", 2},     {"transport", 3}, {"TransPort", 3},
      {"ttl", 4},        {"TTL", 4},        {"user", 5},      {"uSER", 5},
      {"", -1},          {"t", -1},         {"tt", -1},       {"ttlx", -1},
      {"transpor", -1},  {"transports", -1}, {"@ser", -1},    {"u\xd3" "er", -1},
      {"use r", -1},     {"lr", -1},        {"comp2", -1},    {"meth", -1},
  };
  for (const Case& k : cases) {
    int number = 99;
    EXPECT_EQ(CSipUriParam::Search(k.name, &number), k.number >= 0) << k.name;
    EXPECT_EQ(number, k.number) << k.name;
  }
  int number = 99;
  EXPECT_FALSE(CSipUriParam::Search(nullptr, &number));
  EXPECT_EQ(number, -1);
}

TEST_F(SipUriParamTest, NamesOfTheTableTakeTheirNumberOthersStayAsGiven) {
  VRefPtr<ISipUriParam> transport = UriParam("TRANSPORT", nullptr);
  EXPECT_EQ(transport->c_enum(), ISipUriParam::TRANSPORT);
  EXPECT_STREQ(transport->GetName().GetConstData(), "transport");
  EXPECT_TRUE(transport->IsEqual("transport"));
  VRefPtr<ISipUriParam> foo = UriParam("Foo", nullptr);
  EXPECT_EQ(foo->c_enum(), -1);
  EXPECT_STREQ(foo->GetName().GetConstData(), "Foo");
  EXPECT_FALSE(foo->IsEqual("foo"));
  EXPECT_TRUE(foo->IsEqual("Foo"));
  foo->put_Name(6);
  EXPECT_TRUE(korvanetest::AssertLogged("nParam >= 0 && nParam < PARAM_SIZE"));
  EXPECT_EQ(foo->c_enum(), -1);
  for (int n = 0; n < CSipUriParam::PARAM_SIZE; ++n) {
    VRefPtr<ISipUriParam> p = UriParam("x", nullptr);
    p->put_Name(n);
    EXPECT_EQ(p->c_enum(), n);
    EXPECT_STREQ(p->GetName().GetConstData(), CSipUriParam::m_Table[n]);
  }
}

TEST_F(SipUriParamTest, TableNamesAreSharedWithoutABlockAndCopiedBeforeAnyChange) {
  struct Case {
    int number;
    const char* name;
    const char* upper;
  };
  const Case cases[] = {
      {ISipUriParam::TRANSPORT, "transport", "TRANSPORT"},
      {ISipUriParam::MADDR, "maddr", "MADDR"},
      {ISipUriParam::USER, "user", "USER"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipUriParam> first = UriParam("ttl", nullptr);
    VRefPtr<ISipUriParam> second = UriParam(c.upper, nullptr);  // found whatever its case
    korvanetest::ExpectTableNameShared(first.Get(), second.Get(), c.name, c.upper,
                                       [&](ISipUriParam* p) { p->put_Name(c.number); });
    EXPECT_STREQ(CSipUriParam::m_Table[c.number], c.name) << c.name;
    EXPECT_TRUE(first->IsEqual(second.Get())) << c.name;
    EXPECT_TRUE(first->IsEqual(c.name)) << c.name;
    first->put_Name("other");
    EXPECT_STREQ(first->GetName().GetConstData(), "other") << c.name;
    EXPECT_STREQ(second->GetName().GetConstData(), c.name) << c.name;
  }
  // The loose-routing flag, outside the table, is shared the same way; other spellings are
  // kept as they stand.
  VRefPtr<ISipUriParam> lr = UriParam("ttl", nullptr);
  VString kept = lr->GetName();
  int before = 0;
  IVMemAlloc_Get()->GetHeapSize(&before, nullptr);
  lr->put_Name("lr");
  int after = 0;
  IVMemAlloc_Get()->GetHeapSize(&after, nullptr);
  EXPECT_EQ(before, after) << "lr takes no block";
  EXPECT_EQ(lr->c_enum(), -1);
  EXPECT_TRUE(lr->IsEqual("lr"));
  EXPECT_EQ(Encoded(lr.Get()), ";lr");
  VString held = lr->GetName();
  held += "x";
  EXPECT_STREQ(held.GetConstData(), "lrx");
  EXPECT_STREQ(lr->GetName().GetConstData(), "lr");
  const char* others[] = {"LR", "l", "lrx", "Lr"};
  for (const char* name : others) {
    VRefPtr<ISipUriParam> p = UriParam(name, nullptr);
    EXPECT_EQ(p->c_enum(), -1) << name;
    EXPECT_STREQ(p->GetName().GetConstData(), name) << name;
    EXPECT_FALSE(p->IsEqual("lr")) << name;
  }
}

TEST_F(SipUriParamTest, ValuesAreTypedByTheParameterAndEncodedEscaped) {
  struct Case {
    const char* name;
    const char* value;
    const char* encoded;
    const char* log;
  };
  const Case cases[] = {
      {"maddr", "10.0.0.1", ";maddr=10.0.0.1", nullptr},
      {"maddr", "proxy.example.com", ";maddr=proxy.example.com", nullptr},
      // maddr is a host: an IPv6 address is an IPv6reference (RFC 3261 section 25.1).
      {"maddr", "[2001:db8::1]", ";maddr=[2001:db8::1]", nullptr},
      {"ttl", "1", ";ttl=1", nullptr},
      {"ttl", "5", ";ttl=5", nullptr},
      {"ttl", "abc", ";ttl=abc", nullptr},  // no number: its text
      {"ttl", "-3", ";ttl=-3", nullptr},
      {"ttl", "256", ";ttl=256", nullptr},
      {"user", "", "", "_value is NULL"},
      {"user", "phone", ";user=phone", nullptr},
      {"user", "a b", ";user=a%20b", nullptr},
      {"lr", nullptr, ";lr", nullptr},
      {"x", "a b", ";x=a%20b", nullptr},
      {"x", "a;b", ";x=a%3Bb", nullptr},
      {"a b", "1", ";a%20b=1", nullptr},
      {"comp", "sigcomp", ";comp=sigcomp", nullptr},
      {"transport", "TCP", ";transport=tcp", nullptr},
      {"transport", "sctp", ";transport=sctp", nullptr},
      {"method", "INVITE", ";method=INVITE", nullptr},
      {"method", nullptr, "", "m_pMethod is NULL"},
      {"transport", nullptr, "", "m_pTransport is NULL or transport isn't UDP"},
      {"maddr", nullptr, "", nullptr},
  };
  for (const Case& k : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipUriParam> param = UriParam(k.name, k.value);
    EXPECT_EQ(Encoded(param.Get()), k.encoded) << k.name << "=" << (k.value ? k.value : "");
    if (k.log) {
      EXPECT_EQ(LoggedBy(k.log, "Encode"), 2) << k.name << "\n" << korvanetest::Dump();
    }
  }
}

// A name or value byte the rule does not keep is escaped wherever it lies; a text without
// one is written as it stands, at every length around the four-byte steps of the check.
TEST_F(SipUriParamTest, NamesAndValuesAreEscapedWhereverTheByteLies) {
  for (int length = 1; length <= 9; ++length) {
    const std::string plain(static_cast<size_t>(length), 'n');
    EXPECT_EQ(Encoded(UriParam(plain.c_str(), "v").Get()), ";" + plain + "=v");
    EXPECT_EQ(Encoded(UriParam("x", plain.c_str()).Get()), ";x=" + plain);
    EXPECT_EQ(Encoded(UriParam("user", plain.c_str()).Get()), ";user=" + plain);
    for (int at = 0; at < length; ++at) {
      std::string bad = plain;
      bad[static_cast<size_t>(at)] = ' ';
      std::string escaped = plain.substr(0, static_cast<size_t>(at)) + "%20" +
                            plain.substr(static_cast<size_t>(at) + 1);
      EXPECT_EQ(Encoded(UriParam(bad.c_str(), "v").Get()), ";" + escaped + "=v") << bad;
      EXPECT_EQ(Encoded(UriParam("x", bad.c_str()).Get()), ";x=" + escaped) << bad;
      EXPECT_EQ(Encoded(UriParam("user", bad.c_str()).Get()), ";user=" + escaped) << bad;
      // '[' is parameter text, but no token byte.
      bad[static_cast<size_t>(at)] = '[';
      std::string token = plain.substr(0, static_cast<size_t>(at)) + "%5B" +
                          plain.substr(static_cast<size_t>(at) + 1);
      EXPECT_EQ(Encoded(UriParam("x", bad.c_str()).Get()), ";x=" + bad) << bad;
      EXPECT_EQ(Encoded(UriParam("user", bad.c_str()).Get()), ";user=" + token) << bad;
    }
  }
}

TEST_F(SipUriParamTest, MaddrHoldsAnAddressWithPort5060) {
  VRefPtr<ISipUriParam> four = UriParam("maddr", "10.0.0.1");
  VRefPtr<IVSockAddr> address;
  ASSERT_TRUE(four->get_Maddr(&address));
  EXPECT_EQ(address->GetInetVersion(), 4);
  EXPECT_EQ(address->GetPort(), 5060);
  EXPECT_STREQ(four->GetValue().GetConstData(), "");
  address = nullptr;

  VRefPtr<ISipUriParam> six = UriParam("maddr", "[2001:db8::1]");
  ASSERT_TRUE(six->get_Maddr(&address));
  EXPECT_EQ(address->GetInetVersion(), 6);
  EXPECT_STREQ(address->GetAddressString().GetConstData(), "2001:db8::1");
  EXPECT_EQ(address->GetPort(), 5060);

  VRefPtr<ISipUriParam> none = UriParam("maddr", nullptr);
  IVSockAddr* empty = nullptr;
  EXPECT_FALSE(none->get_Maddr(&empty));
  EXPECT_EQ(empty, nullptr);
  EXPECT_FALSE(none->get_Maddr(nullptr));
}

TEST_F(SipUriParamTest, AMaddrThatIsNotAHostIsNotKept) {
  // Received text goes back out in what we write: only host characters are stored.
  const char* values[] = {"evil.example>;lr", "a b", "host\r\nVia: x", "h%3Bx", "h\"x", ""};
  for (const char* value : values) {
    VRefPtr<ISipUriParam> param = UriParam("maddr", value);
    VRefPtr<IVSockAddr> address;
    EXPECT_FALSE(param->get_Maddr(&address)) << value;
    EXPECT_EQ(Encoded(param.Get()), "") << value;
  }
  // Read from URI text, the escape is decoded before the check.
  const char* text = "maddr=evil%3E%0D%0AVia:x";
  VRefPtr<ISipUriParam> read(CSipParseUtil::ParseUriParam(text, text + strlen(text), nullptr),
                             true);
  ASSERT_FALSE(read.IsNull());
  EXPECT_EQ(Encoded(read.Get()), "");
}

TEST_F(SipUriParamTest, TypedGettersAnswerFromTheirFields) {
  VRefPtr<ISipUriParam> ttl = UriParam("ttl", nullptr);
  int value = 0;
  EXPECT_TRUE(ttl->get_Ttl(&value));
  EXPECT_EQ(value, 1);
  ttl->put_Value("-2");
  EXPECT_FALSE(ttl->get_Ttl(&value));

  VRefPtr<ISipUriParam> method = UriParam("method", "SUBSCRIBE");
  VRefPtr<ISipMethod> m;
  ASSERT_TRUE(method->get_Method(&m));
  EXPECT_EQ(m->c_enum(), ISipMethod::SUBSCRIBE);

  VRefPtr<ISipUriParam> user = UriParam("user", "phone");
  const char* text = "unchanged";
  EXPECT_FALSE(user->get_User(&text));
  EXPECT_STREQ(text, "unchanged");
  EXPECT_STREQ(user->GetValue().GetConstData(), "phone");

  // Asking another parameter for a typed value logs the check and answers from the fields.
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(user->get_Ttl(&value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(korvanetest::AssertLogged("m_nName == TTL"));
  int transport = 5;
  EXPECT_FALSE(user->get_Transport(&transport));
  EXPECT_TRUE(korvanetest::AssertLogged("m_nName == TRANSPORT"));
  VRefPtr<ISipMethod> none;
  EXPECT_FALSE(user->get_Method(&none));
  EXPECT_TRUE(korvanetest::AssertLogged("m_nName == METHOD"));
}

TEST_F(SipUriParamTest, PutTransportMakesATransportParameter) {
  VRefPtr<ISipUriParam> param = UriParam("x", "y");
  param->put_Transport(ISipTransport::TLS);
  EXPECT_EQ(param->c_enum(), ISipUriParam::TRANSPORT);
  int transport = -1;
  EXPECT_TRUE(param->get_Transport(&transport));
  EXPECT_EQ(transport, ISipTransport::TLS);
  param->put_Transport(ISipTransport::UDP);
  EXPECT_TRUE(param->get_Transport(&transport));
  EXPECT_EQ(transport, ISipTransport::UDP);

  VRefPtr<ISipTransport> shared;
  ASSERT_TRUE(Factory()->CreateSipTransport(&shared));
  shared->put_Value("tcp");
  VRefPtr<ISipUriParam> other = UriParam("lr", nullptr);
  other->put_Transport(shared.Get());
  EXPECT_EQ(shared->GetRefCnt(), 2);
  EXPECT_EQ(Encoded(other.Get()), ";transport=tcp");
  shared->put_Value(ISipTransport::TLS);
  EXPECT_EQ(Encoded(other.Get()), ";transport=tls");
}

TEST_F(SipUriParamTest, ReadTransportsAnswerWriteAndChangeAsSetOnes) {
  struct Case {
    const char* text;
    int transport;  // what get_Transport gives
    const char* encoded;
    int changedTo;  // then put_Transport(int)
    const char* changed;
  };
  const Case cases[] = {
      {"transport=udp", ISipTransport::UDP, ";transport=udp", ISipTransport::TCP,
       ";transport=tcp"},
      {"transport=TLS", ISipTransport::TLS, ";transport=tls", ISipTransport::UDP,
       ";transport=udp"},
      {"TRANSPORT=tcp", ISipTransport::TCP, ";transport=tcp", ISipTransport::TCP,
       ";transport=tcp"},
      {"transport=sctp", ISipTransport::TRANSPORT_UNKNOWN, ";transport=sctp", ISipTransport::TLS,
       ";transport=tls"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUriParam> read(CSipParseUtil::ParseUriParam(k.text, k.text + strlen(k.text), nullptr),
                               true);
    ASSERT_FALSE(read.IsNull()) << k.text;
    EXPECT_EQ(read->c_enum(), ISipUriParam::TRANSPORT) << k.text;
    EXPECT_STREQ(read->GetName().GetConstData(), "transport") << k.text;
    EXPECT_STREQ(read->GetValue().GetConstData(), "") << k.text;
    int transport = -2;
    EXPECT_TRUE(read->get_Transport(&transport)) << k.text;
    EXPECT_EQ(transport, k.transport) << k.text;
    EXPECT_EQ(Encoded(read.Get()), k.encoded) << k.text;
    // Equal to one set in code, and written as it is.
    VRefPtr<ISipUriParam> set;
    ASSERT_TRUE(Factory()->CreateSipUriParam(&set));
    set->put_Transport(ISipTransport::UDP);
    EXPECT_TRUE(read->IsEqual(set.Get())) << k.text;
    EXPECT_TRUE(set->IsEqual(read.Get())) << k.text;
    EXPECT_EQ(Digest([](IVMD5* md5, void* p) { static_cast<CSipUriParam*>(p)->MD5Update(md5); },
                     static_cast<CSipUriParam*>(read.Get())),
              DigestOf(";transport=")) << k.text;
    read->put_Transport(k.changedTo);
    EXPECT_TRUE(read->get_Transport(&transport)) << k.text;
    EXPECT_EQ(transport, k.changedTo) << k.text;
    EXPECT_EQ(Encoded(read.Get()), k.changed) << k.text;
    read->put_Value("ws");
    EXPECT_TRUE(read->get_Transport(&transport)) << k.text;
    EXPECT_EQ(transport, ISipTransport::TRANSPORT_UNKNOWN) << k.text;
    EXPECT_EQ(Encoded(read.Get()), ";transport=ws") << k.text;
  }
}

TEST_F(SipUriParamTest, TransportValuesEndWhereTheTokenEndsWithOrWithoutEscapes) {
  const int kNone = -9;
  struct Case {
    const char* text;
    int transport;  // get_Transport; kNone: no transport parameter
    size_t read;    // bytes read
    const char* encoded;
  };
  const Case cases[] = {
      {"transport=udp", ISipTransport::UDP, 13, ";transport=udp"},
      {"Transport=UDP;lr", ISipTransport::UDP, 13, ";transport=udp"},
      {"transport=tls?x=y", ISipTransport::TLS, 13, ";transport=tls"},
      {"transport=tcp>", ISipTransport::TCP, 13, ";transport=tcp"},
      {"transport=%75dp", ISipTransport::UDP, 15, ";transport=udp"},
      {"transport=udpx", ISipTransport::TRANSPORT_UNKNOWN, 14, ";transport=udpx"},
      {"transport=ud", ISipTransport::TRANSPORT_UNKNOWN, 12, ";transport=ud"},
      {"transport=u", ISipTransport::TRANSPORT_UNKNOWN, 11, ";transport=u"},
      {"transports=udp", kNone, 14, ";transports=udp"},
  };
  for (const Case& k : cases) {
    const char* next = nullptr;
    VRefPtr<ISipUriParam> read(
        CSipParseUtil::ParseUriParam(k.text, k.text + strlen(k.text), &next), true);
    ASSERT_FALSE(read.IsNull()) << k.text;
    EXPECT_EQ(static_cast<size_t>(next - k.text), k.read) << k.text;
    EXPECT_EQ(Encoded(read.Get()), k.encoded) << k.text;
    if (k.transport == kNone) {
      EXPECT_EQ(read->c_enum(), ISipUriParam::URI_PARAM_UNKNOWN) << k.text;
      continue;
    }
    int transport = -2;
    EXPECT_TRUE(read->get_Transport(&transport)) << k.text;
    EXPECT_EQ(transport, k.transport) << k.text;
  }
}

// Escapes in a read name or value decode as CSipParseUtil::Unescape decodes a string, for
// texts that fit the reader's room and for longer ones.
TEST_F(SipUriParamTest, EscapedNamesAndValuesDecodeAsUnescapeDoesOnEitherSideOfTheRoom) {
  auto decoded = [](const std::string& text) {
    VString copy(text.c_str());
    CSipParseUtil::Unescape(copy);
    return std::string(copy.GetConstData());
  };
  const std::string longer(60, 'v');
  const struct {
    std::string name, value;
  } cases[] = {
      {"n%61me", "v%61lue%25%34%31"}, {"a%2", "b%zz"}, {"x", "%41%"}, {"x", "%4"},
      {"%6C%72", "%"}, {"x", longer + "%41"}, {"x", longer + "%41%42%43"},
      {"x", longer + longer + "%41"}, {"x%41" + longer, "y"},
  };
  for (const auto& k : cases) {
    std::string text = k.name + "=" + k.value;
    const char* next = nullptr;
    VRefPtr<ISipUriParam> read(
        CSipParseUtil::ParseUriParam(text.c_str(), text.c_str() + text.size(), &next), true);
    ASSERT_FALSE(read.IsNull()) << text;
    EXPECT_EQ(next, text.c_str() + text.size()) << text;
    EXPECT_STREQ(read->GetName().GetConstData(), decoded(k.name).c_str()) << text;
    EXPECT_STREQ(read->GetValue().GetConstData(), decoded(k.value).c_str()) << text;
  }
}

// RFC 3261 section 19.1.4: a parameter compares unescaped, but what is written keeps the
// escapes it needs, "%" first of all: written and read again, a parameter is the one read
// (RFC 4475 esc01's "n%61me=v%61lue%25%34%31" is name=value%41, never valueA).
TEST_F(SipUriParamTest, AnEscapedPercentStaysEscapedThroughEveryRoundTrip) {
  const struct {
    const char* text;
    const char* name;     // as held, unescaped
    const char* value;    // as held, unescaped (nullptr: a typed value, not asked)
    const char* written;  // worked out by hand from the rule above
  } cases[] = {
      {"name=v%2541", "name", "v%41", ";name=v%2541"},
      {"n%61me=v%61lue%25%34%31", "name", "value%41", ";name=value%2541"},
      {"x=100%25", "x", "100%", ";x=100%25"},
      {"x=%2525", "x", "%25", ";x=%2525"},
      {"x=50%", "x", "50%", ";x=50%25"},
      {"x=%zz", "x", "%zz", ";x=%25zz"},
      {"x=%4", "x", "%4", ";x=%254"},
      {"a%25b=1", "a%b", "1", ";a%25b=1"},
      {"x=a%20b", "x", "a b", ";x=a%20b"},
      {"x=%41", "x", "A", ";x=A"},
      {"user=ph%25one", "user", nullptr, ";user=ph%25one"},
      {"method=A%2542", "method", nullptr, ";method=A%2542"},
      {"transport=x%2541", "transport", nullptr, ";transport=x%2541"},
      {"ttl=1%25", "ttl", nullptr, ";ttl=1%25"},
  };
  for (const auto& k : cases) {
    std::string text = k.text;
    for (int round = 0; round < 3; ++round) {
      const char* end = text.c_str() + text.size();
      const char* next = nullptr;
      VRefPtr<ISipUriParam> read(CSipParseUtil::ParseUriParam(text.c_str(), end, &next), true);
      ASSERT_FALSE(read.IsNull()) << k.text << " round " << round << ": " << text;
      EXPECT_EQ(next, end) << k.text << " round " << round;
      EXPECT_STREQ(read->GetName().GetConstData(), k.name) << k.text << " round " << round;
      if (k.value) {
        EXPECT_STREQ(read->GetValue().GetConstData(), k.value) << k.text << " round " << round;
      }
      std::string written = Encoded(read.Get());
      EXPECT_EQ(written, k.written) << k.text << " round " << round;
      ASSERT_FALSE(written.empty()) << k.text;
      text = written.substr(1);
    }
    // Set in code, the same text is written.
    if (k.value) {
      EXPECT_EQ(Encoded(UriParam(k.name, k.value).Get()), k.written) << k.text;
    }
  }
}

// A read name outside the table is kept from the text it was read from: every answer is the
// one of a parameter given the decoded name and value in code (a decoded NUL ends either).
TEST_F(SipUriParamTest, OtherNamesReadFromTextAnswerAsNamesSetInCode) {
  const std::string longer(70, 'n');
  const struct {
    std::string text, name, value;  // name, value: as put_Name and put_Value are given them
  } cases[] = {
      {"unknownparam", "unknownparam", ""},
      {"unknownwith=value", "unknownwith", "value"},
      {"lr", "lr", ""},
      {"LR", "LR", ""},
      {"%6C%72", "lr", ""},
      {"lr=on", "lr", "on"},
      {"l", "l", ""},
      {"ttlx=1", "ttlx", "1"},
      {"user1=phone", "user1", "phone"},
      {"n%61me=v%61lue%25%34%31", "name", "value%41"},
      {"na%00me=va%00lue", "na", "va"},
      {"x=%00", "x", ""},
      {longer + "=" + longer, longer, longer},
      {longer + "%41=v%41", longer + "A", "vA"},
      {"a%00" + longer + "=v", "a", "v"},
      {"p=-_.!~*'()[]/:&+$", "p", "-_.!~*'()[]/:&+$"},
  };
  for (const auto& k : cases) {
    const char* end = k.text.c_str() + k.text.size();
    const char* next = nullptr;
    VRefPtr<ISipUriParam> read(CSipParseUtil::ParseUriParam(k.text.c_str(), end, &next), true);
    ASSERT_FALSE(read.IsNull()) << k.text;
    EXPECT_EQ(next, end) << k.text;
    VRefPtr<ISipUriParam> set = UriParam(k.name.c_str(), k.value.empty() ? nullptr : k.value.c_str());
    EXPECT_EQ(read->c_enum(), ISipUriParam::URI_PARAM_UNKNOWN) << k.text;
    EXPECT_EQ(set->c_enum(), ISipUriParam::URI_PARAM_UNKNOWN) << k.text;
    EXPECT_STREQ(read->GetName().GetConstData(), k.name.c_str()) << k.text;
    EXPECT_STREQ(read->GetValue().GetConstData(), k.value.c_str()) << k.text;
    EXPECT_EQ(Encoded(read.Get()), Encoded(set.Get())) << k.text;
    EXPECT_TRUE(read->IsEqual(set.Get())) << k.text;
    EXPECT_TRUE(set->IsEqual(read.Get())) << k.text;
    EXPECT_TRUE(read->IsEqual(k.name.c_str())) << k.text;
    auto digest = [](ISipUriParam* p) {
      return Digest([](IVMD5* md5, void* q) { static_cast<CSipUriParam*>(q)->MD5Update(md5); },
                    static_cast<CSipUriParam*>(p));
    };
    EXPECT_EQ(digest(read.Get()), digest(set.Get())) << k.text;
    // A value given later replaces the read one as it replaces one set in code.
    read->put_Value("later");
    set->put_Value("later");
    EXPECT_EQ(Encoded(read.Get()), Encoded(set.Get())) << k.text;
  }
}

TEST_F(SipUriParamTest, ParametersAreEqualByNumberOrByExactName) {
  struct Case {
    const char* a;
    const char* av;
    const char* b;
    const char* bv;
    bool equal;
  };
  const Case cases[] = {
      {"transport", "tcp", "transport", "udp", true}, {"ttl", "1", "TTL", "9", true},
      {"lr", nullptr, "lr", "x", true},               {"lr", nullptr, "LR", nullptr, false},
      {"user", "a", "comp", "a", false},              {"x", "1", "user", "1", false},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(UriParam(k.a, k.av)->IsEqual(UriParam(k.b, k.bv).Get()), k.equal) << k.a << k.b;
  }
  EXPECT_FALSE(UriParam("lr", nullptr)->IsEqual(static_cast<ISipUriParam*>(nullptr)));
}

TEST_F(SipUriParamTest, DigestTakesNameEqualsAndValue) {
  VRefPtr<ISipUriParam> lr = UriParam("lr", nullptr);
  auto feed = [](IVMD5* m, void* p) {
    static_cast<CSipUriParam*>(static_cast<ISipUriParam*>(p))->MD5Update(m);
  };
  EXPECT_EQ(Digest(feed, lr.Get()), DigestOf(";lr="));
  VRefPtr<ISipUriParam> x = UriParam("x", "A%");
  EXPECT_EQ(Digest(feed, x.Get()), DigestOf(";x=A%"));
  VRefPtr<ISipUriParam> ttl = UriParam("ttl", "5");
  EXPECT_EQ(Digest(feed, ttl.Get()), DigestOf(";ttl="));
}

// ---- the list ----

TEST_F(SipUriParamTest, PutUriParamReplacesAnEqualParameterAtTheEnd) {
  VRefPtr<ISipUriParamList> list;
  ASSERT_TRUE(Factory()->CreateSipUriParamList(&list));
  list->put_UriParam(UriParam("transport", "tcp").Get());
  list->put_UriParam(UriParam("lr", nullptr).Get());
  EXPECT_EQ(Encoded(list.Get()), ";transport=tcp;lr");
  list->put_UriParam(UriParam("transport", "udp").Get());
  EXPECT_EQ(Encoded(list.Get()), ";lr;transport=udp");
  list->put_UriParam(ISipUriParam::TTL, "7");
  list->put_UriParam(ISipUriParam::USER, "phone");
  EXPECT_EQ(list->GetParamCount(), 4);
  EXPECT_EQ(Encoded(list.Get()), ";lr;transport=udp;ttl=7;user=phone");
  list->put_UriParam(static_cast<ISipUriParam*>(nullptr));
  EXPECT_EQ(list->GetParamCount(), 4);

  // The same object put again stays once.
  ISipUriParam* lr = list->get_UriParam(0u);
  list->put_UriParam(lr);
  EXPECT_EQ(list->get_UriParam(3u), lr);
  EXPECT_EQ(lr->GetRefCnt(), 1);
  EXPECT_EQ(list->get_UriParam(4u), nullptr);
}

TEST_F(SipUriParamTest, FindHasAndRemoveUseExactNamesNumbersOrPositions) {
  VRefPtr<ISipUriParamList> list;
  ASSERT_TRUE(Factory()->CreateSipUriParamList(&list));
  list->put_UriParam(UriParam("lr", nullptr).Get());
  list->put_UriParam(UriParam("transport", "udp").Get());
  list->put_UriParam(UriParam("x", "1").Get());
  list->put_UriParam(UriParam("comp", "sigcomp").Get());

  EXPECT_TRUE(list->FindElement("x", nullptr));
  EXPECT_FALSE(list->FindElement("X", nullptr));
  VRefPtr<ISipUriParam> found;
  EXPECT_TRUE(list->FindElement(ISipUriParam::TRANSPORT, &found));
  EXPECT_EQ(found->GetRefCnt(), 2);
  EXPECT_FALSE(korvanetest::AssertLogged("*ppParam == NULL"));
  // A filled out-pointer is overwritten after the check.
  ISipUriParam* filled = found.Get();
  EXPECT_TRUE(list->FindElement("x", &filled));
  EXPECT_TRUE(korvanetest::AssertLogged("*ppParam == NULL"));
  EXPECT_STREQ(filled->GetName().GetConstData(), "x");
  filled->Release();

  EXPECT_FALSE(list->HasElement("lr", ""));
  EXPECT_FALSE(list->HasElement("transport", "udp"));
  EXPECT_TRUE(list->HasElement("x", "1"));
  EXPECT_FALSE(list->HasElement("x", "2"));
  EXPECT_TRUE(list->HasElement("comp", "sigcomp"));
  EXPECT_FALSE(list->HasElement("none", "1"));

  list->RemoveParam("none");
  EXPECT_EQ(list->GetParamCount(), 4);
  list->RemoveParam("x");
  EXPECT_EQ(Encoded(list.Get()), ";lr;transport=udp;comp=sigcomp");
  list->RemoveParam(static_cast<int>(ISipUriParam::COMP));
  EXPECT_EQ(Encoded(list.Get()), ";lr;transport=udp");
  list->RemoveParam(0u);
  EXPECT_EQ(Encoded(list.Get()), ";transport=udp");
  list->RemoveParam(9u);
  list->RemoveParam(static_cast<int>(ISipUriParam::TTL));
  EXPECT_EQ(list->GetParamCount(), 1);
}

// ---- URI headers ----

TEST_F(SipUriParamTest, UriHeadersEncodeEscapedAndMeasureWithoutABuffer) {
  struct Case {
    const char* name;
    const char* value;
    const char* encoded;
  };
  const Case cases[] = {
      {"subject", "", "subject="},
      {"subject", "hi there", "subject=hi%20there"},
      {"a&b", "c=d", "a%26b=c%3Dd"},
      {"x", "[]/?:+$", "x=[]/?:+$"},
      {"body", "a\r\nVia: x", "body=a%0D%0AVia:%20x"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUriHeader> header;
    ASSERT_TRUE(Factory()->CreateSipUriHeader(&header));
    header->put_Name(k.name);
    header->put_Value(k.value);
    EXPECT_STREQ(header->get_Name().GetConstData(), k.name);
    EXPECT_STREQ(header->get_Value().GetConstData(), k.value);
    char buffer[128];
    int n = header->Encode(buffer);
    EXPECT_STREQ(buffer, k.encoded);
    EXPECT_EQ(n, static_cast<int>(strlen(k.encoded)));
    EXPECT_EQ(header->Encode(nullptr), n);
  }
}

}  // namespace
