#include <gtest/gtest.h>
#include <string.h>

#include <ctime>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "CSipUri.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipUriHeader.h"
#include "KorvaneApi/ISipUriParam.h"
#include "KorvaneApi/ISipUriParamList.h"
#include "KorvaneApi/IUriScheme.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "android/log_capture.h"

namespace {

using korvanetest::AssertionLogged;
using korvanetest::Cursor;
using korvanetest::LoggedBy;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// Reads text at a parser cursor with the given context; rest receives what follows the URI.
VRefPtr<ISipUri> ParseAt(const std::string& text, int context, bool withParams = true,
                         std::string* rest = nullptr, bool* parsed = nullptr) {
  VRefPtr<ISipUri> uri;
  EXPECT_TRUE(Factory()->CreateSipUri(&uri));
  Cursor cursor(text);
  bool ok = uri->Parse(context, cursor.Get(), withParams);
  if (parsed) {
    *parsed = ok;
  } else {
    EXPECT_TRUE(ok) << text;
  }
  if (rest) *rest = cursor.Rest();
  return uri;
}

VRefPtr<ISipUri> ParseText(const char* text) {
  VRefPtr<ISipUri> uri(CSipUri::Parse(text), true);
  EXPECT_FALSE(uri.IsNull()) << text;
  return uri;
}

std::string Text(ISipUri* uri) { return uri->Encode(0).GetConstData(); }

std::string Digest(ISipUri* uri) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  uri->MD5Update(md5.Get());
  VString hex;
  EXPECT_TRUE(md5->Encode(hex));
  return hex.GetConstData();
}

VRefPtr<IVSockAddr> Address(const char* host, unsigned short port, int version = 4) {
  VRefPtr<IVSockAddr> address;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&address, version));
  address->SetAddress(VString(host));
  address->SetPort(port);
  return address;
}

VRefPtr<ISipTransport> Transport(int number) {
  VRefPtr<ISipTransport> transport;
  EXPECT_TRUE(Factory()->CreateSipTransport(&transport));
  transport->put_Value(number);
  return transport;
}

class SipUriTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

// The examples of RFC 3261 section 19.1.3 and IPv6 forms of RFC 5118, read as Contact values
// (which keep every component) and written back.
// The typed parameters' names in any letter case or escaped, and names beside them.
TEST_F(SipUriTest, ParameterNamesOfTheTableAreFoundInAnyLetterCase) {
  struct Case {
    const char* text;
    const char* written;
  };
  const Case cases[] = {
      {"sip:a@h;TRANSPORT=TCP;Ttl=5;uSer=phone;MADDR=10.0.0.1;Method=INVITE",
       "sip:a@h;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp"},
      {"sip:a@h;Comp=sigcomp", "sip:a@h;comp=sigcomp"},
      {"sip:a@h;transports=x;tt=1;userx=1;metho=2", "sip:a@h;transports=x;tt=1;userx=1;metho=2"},
      {"sip:a@h;%74tl=5", "sip:a@h;ttl=5"},
      {"sip:a@h;TtL=7;lr", "sip:a@h;ttl=7;lr"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> uri = ParseAt(k.text, ISipUri::URI_CONTACT);
    EXPECT_EQ(Text(uri.Get()), k.written) << k.text;
  }
}

// A transport parameter's value: a name of the transport table in any letter case or
// escaped takes the table's number and spelling; any other name keeps its text.
TEST_F(SipUriTest, TransportParametersOfAnySpellingGiveTheirNumberAndText) {
  struct Case {
    const char* text;
    int transport;
    const char* written;
  };
  const Case cases[] = {
      {"sip:alice@h;transport=udp", ISipTransport::UDP, "sip:alice@h;transport=udp"},
      {"sip:alice@h;transport=TCP", ISipTransport::TCP, "sip:alice@h;transport=tcp"},
      {"sip:alice@h;transport=%74Ls", ISipTransport::TLS, "sip:alice@h;transport=tls"},
      {"sip:alice@h;transport=sctp", ISipTransport::TRANSPORT_UNKNOWN,
       "sip:alice@h;transport=sctp"},
      {"sip:alice@h;transport=udpx", ISipTransport::TRANSPORT_UNKNOWN,
       "sip:alice@h;transport=udpx"},
      {"sip:alice@h;transport=ud", ISipTransport::TRANSPORT_UNKNOWN, "sip:alice@h;transport=ud"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> uri = ParseAt(k.text, ISipUri::URI_CONTACT);
    int transport = -2;
    EXPECT_TRUE(uri->get_Transport(&transport)) << k.text;
    EXPECT_EQ(transport, k.transport) << k.text;
    EXPECT_EQ(Text(uri.Get()), k.written) << k.text;
  }
}

TEST_F(SipUriTest, ExamplesReadAsContactWriteBackUnchanged) {
  const char* const texts[] = {
      "sip:alice@atlanta.com",
      "sip:alice:secretword@atlanta.com;transport=tcp",
      "sips:alice@atlanta.com?subject=project%20x&priority=urgent",
      "sip:+1-212-555-1212:1234@gateway.com;user=phone",
      "sips:1212@gateway.com",
      "sip:alice@192.0.2.4",
      "sip:bob@0.0.0.0:5060",
      "sip:10.200.3.255:65535;transport=udp",
      "sip:atlanta.com;method=REGISTER?to=alice%40atlanta.com",
      "sip:alice;day=tuesday@atlanta.com",
      "sip:[2001:db8::10]",
      "sip:[2001:db8::10]:5070;transport=tcp",
      "sip:alice@[::1]:5060;lr",
      "sip:[::ffff:192.0.2.1]",
      "tel:+1-212-555-0100;phone-context=home",
  };
  for (const char* text : texts) {
    VRefPtr<ISipUri> uri = ParseAt(text, ISipUri::URI_CONTACT);
    EXPECT_EQ(Text(uri.Get()), text);
    char buffer[256];
    memset(buffer, '#', sizeof buffer);
    int n = uri->Encode(buffer);
    EXPECT_EQ(n, static_cast<int>(strlen(text)));
    EXPECT_STREQ(buffer, text);
  }
}

TEST_F(SipUriTest, ContextDecidesWhichParametersAndHeadersParseKeeps) {
  const std::string text =
      "sip:alice@host;transport=tcp;method=INVITE;ttl=5;maddr=10.0.0.1;user=phone;lr;x=y"
      "?subject=x";
  struct Case {
    int context;
    const char* encoded;
  };
  const Case cases[] = {
      {ISipUri::URI_REQUEST, "sip:alice@host;user=phone;maddr=10.0.0.1;ttl=5;transport=tcp;lr;x=y"},
      {ISipUri::URI_TO, "sip:alice@host;user=phone;lr;x=y"},
      {ISipUri::URI_FROM, "sip:alice@host;user=phone;lr;x=y"},
      {ISipUri::URI_CONTACT,
       "sip:alice@host;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp;lr;x=y"
       "?subject=x"},
      {ISipUri::URI_ROUTE, "sip:alice@host;user=phone;maddr=10.0.0.1;transport=tcp;lr;x=y"},
      // RFC 3261 19.1.1: headers belong to external URIs (Refer-To) as to Contact.
      {ISipUri::URI_EXTERNAL,
       "sip:alice@host;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp;lr;x=y"
       "?subject=x"},
  };
  for (const Case& k : cases) {
    std::string rest;
    VRefPtr<ISipUri> uri = ParseAt(text, k.context, true, &rest);
    EXPECT_EQ(Text(uri.Get()), k.encoded) << k.context;
    EXPECT_EQ(rest, "") << k.context;
  }
  std::string rest;
  VRefPtr<ISipUri> bare = ParseAt(text, ISipUri::URI_CONTACT, false, &rest);
  EXPECT_EQ(Text(bare.Get()), "sip:alice@host");
  EXPECT_EQ(rest.substr(0, 15), ";transport=tcp;");
}

TEST_F(SipUriTest, TelUriKeepsItsParametersInTheListWhateverTheBrackets) {
  std::string rest;
  VRefPtr<ISipUri> uri =
      ParseAt("tel:+1-212-555-0100;phone-context=home;tag=7", ISipUri::URI_TO, false, &rest);
  EXPECT_EQ(uri->get_Scheme(), IUriScheme::TEL);
  EXPECT_STREQ(uri->get_Opaque().GetConstData(), "+1-212-555-0100");
  VRefPtr<ISipUriParamList> list;
  ASSERT_TRUE(uri->get_SipUriParamList(&list));
  EXPECT_EQ(list->GetParamCount(), 2);
  EXPECT_EQ(rest, "");
  EXPECT_EQ(Text(uri.Get()), "tel:+1-212-555-0100;phone-context=home;tag=7");
  EXPECT_TRUE(uri->HasParams());
}

// The written text of a URI's parameter list ("" when it has none).
std::string ListText(ISipUri* uri) {
  VRefPtr<ISipUriParamList> list;
  if (!uri->get_SipUriParamList(&list)) return "";
  std::vector<char> buffer(static_cast<size_t>(list->Encode(nullptr)) + 1);
  int n = list->Encode(buffer.data());
  return std::string(buffer.data(), static_cast<size_t>(n));
}

// A read files each list parameter as put_UriParam does: a later namesake (the same table
// number, or the same exact name) replaces the earlier one and moves to the end. Lists longer
// than a few are settled through a table, shorter ones pair by pair: both are here.
TEST_F(SipUriTest, AReadKeepsTheLastOfNamesakesAtItsPlace) {
  const struct {
    const char* text;
    const char* list;
  } cases[] = {
      {"sip:a@b;x=1;comp=sigcomp;y;x=2;COMP=none;lr;lr", ";y;x=2;comp=none;lr"},
      {"sip:a@b;X=1;x=2;X=3", ";x=2;X=3"},
      {"sip:a@b;lr;x;%6C%72", ";x;lr"},
      {"sip:a@b;n%61me=1;name=2;NAME=3;comp=a;COMP=b", ";name=2;NAME=3;comp=b"},
      {"sip:a@b;lr;LR", ";lr;LR"},
      {"sip:a@b;lr;p1;p2;p3;p4;p5;p6;p7;p8;p9;p1=z;lr", ";p2;p3;p4;p5;p6;p7;p8;p9;p1=z;lr"},
      {"tel:+1-212-555-0100;a=1;b;a=2", ";b;a=2"},
  };
  for (const auto& c : cases) {
    VRefPtr<ISipUri> uri = ParseAt(c.text, ISipUri::URI_REQUEST);
    EXPECT_EQ(ListText(uri.Get()), c.list) << c.text;
  }
}

// A Request-URI of 64 KB of parameters (8,310 distinct names, then 4,000 names twice over):
// read in linear time with the last of each kept. A comparison with every earlier parameter
// took close to a second.
TEST_F(SipUriTest, ARequestUriOfSixtyFourKilobytesOfParametersReadsInLinearTime) {
  std::string distinct;
  for (int i = 0; i < 8310; ++i) distinct += ";u" + std::to_string(10000 + i) + "=v";
  std::string half;
  for (int i = 0; i < 4000; ++i) half += ";w" + std::to_string(10000 + i);
  const struct {
    std::string params;
    std::string list;
    int count;
  } cases[] = {{distinct, distinct, 8310}, {half + half, half, 4000}};
  for (const auto& c : cases) {
    std::clock_t begin = std::clock();  // processor time: a loaded machine does not stretch it
    VRefPtr<ISipUri> uri = ParseAt("sip:bob@example.com" + c.params, ISipUri::URI_REQUEST);
    double seconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    VRefPtr<ISipUriParamList> list;
    ASSERT_TRUE(uri->get_SipUriParamList(&list));
    EXPECT_EQ(list->GetParamCount(), c.count);
    EXPECT_EQ(ListText(uri.Get()), c.list);
    EXPECT_LT(seconds, 2.0);
  }
}

TEST_F(SipUriTest, ALooseRouteFlagFirstInTheListIsWrittenListedAndCopiedInItsPlace) {
  struct Case {
    const char* text;
    const char* written;
    const char* names;  // of the list, in order, each followed by a space
    const char* rest;
  };
  const Case cases[] = {
      {"sip:p1.example.com;lr", "sip:p1.example.com;lr", "lr ", ""},
      {"sip:p1.example.com;lr>;x", "sip:p1.example.com;lr", "lr ", ">;x"},
      {"sip:p1.example.com;lr,<sip:p2>", "sip:p1.example.com;lr", "lr ", ",<sip:p2>"},
      {"sip:p1.example.com;lr;x=1", "sip:p1.example.com;lr;x=1", "lr x ", ""},
      {"sip:p1.example.com;x=1;lr", "sip:p1.example.com;x=1;lr", "x lr ", ""},
      {"sip:p1.example.com;lr;transport=tcp", "sip:p1.example.com;transport=tcp;lr", "lr ", ""},
      {"sip:p1.example.com;transport=tcp;lr", "sip:p1.example.com;transport=tcp;lr", "lr ", ""},
      {"sip:p1.example.com;lr;lr", "sip:p1.example.com;lr", "lr ", ""},
      // Another spelling, a value, a longer name: read by the list.
      {"sip:p1.example.com;LR", "sip:p1.example.com;LR", "LR ", ""},
      {"sip:p1.example.com;lr=", "sip:p1.example.com;lr", "lr ", ""},
      {"sip:p1.example.com;lr=on", "sip:p1.example.com;lr=on", "lr ", ""},
      {"sip:p1.example.com;lrx", "sip:p1.example.com;lrx", "lrx ", ""},
      {"sip:p1.example.com;l%72", "sip:p1.example.com;lr", "lr ", ""},
  };
  for (const Case& k : cases) {
    std::string rest;
    VRefPtr<ISipUri> uri = ParseAt(k.text, ISipUri::URI_CONTACT, true, &rest);
    EXPECT_EQ(rest, k.rest) << k.text;
    EXPECT_TRUE(uri->HasParams()) << k.text;
    // Written and copied before the list is asked for, and after.
    char buffer[256];
    int n = uri->Encode(buffer);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), k.written) << k.text;
    EXPECT_EQ(Text(uri.Get()), k.written) << k.text;
    VRefPtr<ISipUri> copy;
    ASSERT_TRUE(uri->Copy(ISipUri::URI_CONTACT, &copy)) << k.text;
    EXPECT_EQ(Text(copy.Get()), k.written) << k.text;
    VRefPtr<ISipUriParamList> list;
    ASSERT_TRUE(uri->get_SipUriParamList(&list)) << k.text;
    std::string names;
    for (int i = 0; i < list->GetParamCount(); ++i) {
      names += std::string(list->get_UriParam(static_cast<unsigned>(i))->GetName().GetConstData()) + " ";
    }
    EXPECT_EQ(names, k.names) << k.text;
    VRefPtr<ISipUriParamList> again;
    ASSERT_TRUE(uri->get_SipUriParamList(&again));
    EXPECT_EQ(again.Get(), list.Get()) << k.text;
    EXPECT_EQ(Text(uri.Get()), k.written) << k.text;
  }
  // A parameter put after the parse goes behind the flag; a list given replaces it.
  VRefPtr<ISipUri> uri = ParseAt("sip:p1.example.com;lr", ISipUri::URI_ROUTE);
  VRefPtr<ISipUriParam> param;
  ASSERT_TRUE(Factory()->CreateSipUriParam(&param));
  param->put_Name("x");
  uri->put_Param(param.Get());
  EXPECT_EQ(Text(uri.Get()), "sip:p1.example.com;lr;x");
  VRefPtr<ISipUri> other = ParseAt("sip:p2.example.com;lr", ISipUri::URI_ROUTE);
  other->put_SipUriParamList(nullptr);
  EXPECT_EQ(Text(other.Get()), "sip:p2.example.com");
  VRefPtr<ISipUriParamList> none;
  EXPECT_FALSE(other->get_SipUriParamList(&none));
  EXPECT_FALSE(other->HasParams());
}

TEST_F(SipUriTest, FailedParsesReportFalse) {
  struct Case {
    const char* text;
    const char* log;  // null: no line expected
  };
  const Case cases[] = {
      {"sip", nullptr},
      {"sip:", nullptr},
      {"tel:", "Fail to Parse TEL URI!"},
      {"sip:2001:db8::1", nullptr},
  };
  for (const Case& k : cases) {
    qxplatform::LogCaptureClear();
    bool parsed = true;
    ParseAt(k.text, ISipUri::URI_REQUEST, true, nullptr, &parsed);
    EXPECT_FALSE(parsed) << k.text;
    if (k.log) {
      EXPECT_EQ(LoggedBy(k.log, "Parse"), 1) << k.text;
    }
  }
}

TEST_F(SipUriTest, WriterEscapesTheUserAndLeavesOutWhatIsNotWritten) {
  struct Case {
    const char* text;
    const char* user;  // null: keep the parsed user
    const char* encoded;
  };
  const Case cases[] = {
      {"sip:alice@host;ttl=1", nullptr, "sip:alice@host;ttl=1"},  // 1 is written too
      {"sip:alice@host:0", nullptr, "sip:alice@host"},
      {"sip:x@host", "a b", "sip:a%20b@host"},
      {"sip:x@host", "a\nb", "sip:a%0ab@host"},
      {"sip:x@host", "%41;b=c?/", "sip:%41;b=c?/@host"},
      {"sip:x@host", "", "sip:host"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> uri = ParseText(k.text);
    if (k.user) uri->put_User(VString(k.user));
    EXPECT_EQ(Text(uri.Get()), k.encoded) << k.text;
  }
  // A domain name held in an IPv6 address is written bare; an IPv6 literal in brackets.
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(Factory()->CreateSipUri(&uri));
  uri->put_Address(Address("example.com", 5070, 6).Get());
  EXPECT_EQ(Text(uri.Get()), "sip:example.com:5070");
  uri->put_Address(Address("::1", 0, 6).Get());
  EXPECT_EQ(Text(uri.Get()), "sip:[::1]");
}

// RFC 3261 25.1: ttl = 1*3DIGIT, 0 to 255. Such a value is the parameter's number, written as
// a number; any other value is no ttl and keeps the text it came with, so the Request-URI
// written reads back the same.
TEST_F(SipUriTest, TtlOfUpToThreeDigitsIsANumberAndAnyOtherValueKeepsItsText) {
  struct Case {
    const char* text;
    const char* written;
    int ttl;  // -1: no number
  };
  const Case cases[] = {
      {"ttl=0", "ttl=0", 0},          {"ttl=1", "ttl=1", 1},
      {"ttl=255", "ttl=255", 255},    {"ttl=007", "ttl=7", 7},
      {"ttl=%32%35%35", "ttl=255", 255},
      {"ttl=256", "ttl=256", -1},     {"ttl=999", "ttl=999", -1},
      {"ttl=0001", "ttl=0001", -1},   {"ttl=4294967297", "ttl=4294967297", -1},
      {"ttl=abc", "ttl=abc", -1},     {"ttl=-3", "ttl=-3", -1},
      {"ttl=+5", "ttl=+5", -1},       {"ttl=5x", "ttl=5x", -1},
      {"ttl=a%20b", "ttl=a%20b", -1}, {"ttl=", "ttl", -1},
      {"ttl", "ttl", -1},             {"TTL=x", "ttl=x", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    VRefPtr<ISipUriParam> param(
        CSipParseUtil::ParseUriParam(k.text, k.text + strlen(k.text), nullptr), true);
    ASSERT_FALSE(param.IsNull());
    EXPECT_EQ(param->c_enum(), ISipUriParam::TTL);
    int ttl = -1;
    EXPECT_EQ(param->get_Ttl(&ttl), k.ttl >= 0);
    if (k.ttl >= 0) {
      EXPECT_EQ(ttl, k.ttl);
    }
    const std::string written = std::string("sip:bob@192.0.2.1;") + k.written + ";lr";
    for (bool keep : {true, false}) {
      CSipUri::KeepParamText(keep);
      VRefPtr<ISipUri> uri = ParseAt(std::string("sip:bob@192.0.2.1;") + k.text + ";lr",
                                     ISipUri::URI_REQUEST);
      char buffer[256];
      int n = uri->EncodeRequestURI(buffer);
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(n > 0 ? n : 0)), written) << keep;
      VRefPtr<ISipUri> again = ParseAt(written, ISipUri::URI_REQUEST);
      EXPECT_EQ(Text(again.Get()), written) << keep;
    }
    CSipUri::KeepParamText(true);
  }
}

TEST_F(SipUriTest, RequestUriFormLeavesOutMethodAndHeaders) {
  VRefPtr<ISipUri> uri = ParseAt(
      "sip:alice@host:5070;method=INVITE;transport=tcp;lr?subject=x", ISipUri::URI_CONTACT);
  char buffer[256];
  int n = uri->EncodeRequestURI(buffer);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), "sip:alice@host:5070;transport=tcp;lr");
  EXPECT_EQ(Text(uri.Get()), "sip:alice@host:5070;method=INVITE;transport=tcp;lr?subject=x");
  EXPECT_EQ(uri->EncodeRequestURI(nullptr), n);

  VRefPtr<ISipUri> empty;
  ASSERT_TRUE(Factory()->CreateSipUri(&empty));
  EXPECT_EQ(empty->EncodeRequestURI(buffer), 0);
  EXPECT_EQ(LoggedBy("_pAddress is NULL!!", "EncodeRequestURI"), 1);
}

// RFC 3261 section 19.1.4 as this library compares: scheme, address (port included, no
// default port) and the user as written; parameters, passwords and headers do not count.
TEST_F(SipUriTest, ComparisonFollowsSchemeAddressAndUser) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"sip:alice@AtLanTa.CoM;Transport=tcp", "sip:alice@atlanta.com;transport=TCP", true},
      {"sip:carol@chicago.com", "sip:carol@chicago.com;newparam=5", true},
      {"sip:carol@chicago.com;security=on", "sip:carol@chicago.com", true},
      {"sip:biloxi.com;transport=tcp;method=REGISTER?to=sip:bob%40biloxi.com",
       "sip:biloxi.com;method=REGISTER;transport=tcp?to=sip:bob%40biloxi.com", true},
      {"sip:alice:one@host", "sip:alice:two@host", true},
      {"tel:+1-212-555-0100", "TEL:+1-212-555-0100", true},
      {"mailto:Bob@Example.com", "mailto:bob@example.com", true},
      {"sip:[2001:db8::10]:5070", "sip:[2001:DB8::10]:5070", true},
      {"sip:ALICE@atlanta.com", "sip:alice@atlanta.com", false},
      {"sip:%61lice@atlanta.com", "sip:alice@atlanta.com", false},
      {"sip:bob@biloxi.com", "sip:bob@biloxi.com:5060", false},
      {"sip:bob@biloxi.com", "sips:bob@biloxi.com", false},
      {"sip:bob@biloxi.com", "tel:bob@biloxi.com", false},
      {"sip:bob@192.0.2.1", "sip:bob@192.0.2.2", false},
      {"sip:[2001:db8::10]", "sip:[2001:db8::11]", false},
      {"tel:+1-212-555-0100", "tel:+1-212-555-0101", false},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> a = ParseAt(k.a, ISipUri::URI_CONTACT);
    VRefPtr<ISipUri> b = ParseAt(k.b, ISipUri::URI_CONTACT);
    EXPECT_EQ(a->IsEqual(b.Get()), k.equal) << k.a << " / " << k.b;
    EXPECT_EQ(b->IsEqual(a.Get()), k.equal) << k.b << " / " << k.a;
  }
  VRefPtr<ISipUri> a = ParseText("sip:host");
  EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST_F(SipUriTest, DigestTakesSchemeUserAndAddressOnly) {
  std::string base = Digest(ParseAt("sip:alice@host:5070", ISipUri::URI_CONTACT).Get());
  EXPECT_EQ(Digest(ParseAt("sip:alice:pw@HOST:5070;lr?x=y", ISipUri::URI_CONTACT).Get()), base);
  EXPECT_EQ(Digest(ParseAt("SIP:alice@host:5070", ISipUri::URI_CONTACT).Get()), base);
  EXPECT_NE(Digest(ParseAt("sip:bob@host:5070", ISipUri::URI_CONTACT).Get()), base);
  EXPECT_NE(Digest(ParseAt("sips:alice@host:5070", ISipUri::URI_CONTACT).Get()), base);
  EXPECT_NE(Digest(ParseAt("sip:alice@host", ISipUri::URI_CONTACT).Get()), base);
}

TEST_F(SipUriTest, DestinationTakesMaddrAndTheDefaultPortOfTheScheme) {
  struct Case {
    const char* text;
    const char* host;
    unsigned short port;
    int version;
  };
  const Case cases[] = {
      {"sip:host", "host", 5060, 4},
      {"sip:alice@192.0.2.1:5070", "192.0.2.1", 5070, 4},
      {"sips:alice@192.0.2.1", "192.0.2.1", 5061, 4},
      {"sips:alice@192.0.2.1:5070", "192.0.2.1", 5070, 4},
      {"sip:alice@192.0.2.1;transport=tls", "192.0.2.1", 5061, 4},
      {"sip:alice@192.0.2.1;transport=tcp", "192.0.2.1", 5060, 4},
      // RFC 3263 4.2: the maddr's host with the URI's port, else the default.
      {"sip:alice@host:5080;maddr=10.0.0.1", "10.0.0.1", 5080, 4},
      {"sips:alice@host:5080;maddr=10.0.0.1", "10.0.0.1", 5080, 4},
      {"sip:alice@host:5080;maddr=10.0.0.1;transport=tls", "10.0.0.1", 5080, 4},
      {"sip:alice@host;maddr=10.0.0.1", "10.0.0.1", 5060, 4},
      {"sips:alice@host;maddr=10.0.0.1", "10.0.0.1", 5061, 4},
      {"sip:alice@host;maddr=10.0.0.1;transport=tls", "10.0.0.1", 5061, 4},
      {"sip:[2001:db8::10]", "2001:db8::10", 5060, 6},
      {"sip:[::1]:5070", "::1", 5070, 6},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> uri = ParseAt(k.text, ISipUri::URI_REQUEST);
    VRefPtr<IVSockAddr> destination;
    ASSERT_TRUE(uri->get_Destination(&destination)) << k.text;
    EXPECT_STREQ(destination->GetAddressString().GetConstData(), k.host) << k.text;
    EXPECT_EQ(destination->GetPort(), k.port) << k.text;
    EXPECT_EQ(destination->GetInetVersion(), k.version) << k.text;
  }
  // The destination is a new address: the URI's own keeps its port.
  VRefPtr<ISipUri> uri = ParseText("sip:192.0.2.1");
  VRefPtr<IVSockAddr> destination;
  ASSERT_TRUE(uri->get_Destination(&destination));
  EXPECT_EQ(Text(uri.Get()), "sip:192.0.2.1");
  VRefPtr<ISipUri> tel = ParseText("tel:+1-212-555-0100");
  VRefPtr<IVSockAddr> none;
  EXPECT_FALSE(tel->get_Destination(&none));
}

// User names up to 31 bytes and host names up to 47 are held without a string of their own
// until one is asked for; one byte more goes to a string at once. Either way every answer is
// the text as read.
TEST_F(SipUriTest, ShortAndLongUserAndHostNamesGiveTheTextAsRead) {
  const std::string user31(31, 'u');
  const std::string host47 = std::string(43, 'h') + ".com";
  struct Case {
    std::string user;
    std::string host;
  };
  const Case cases[] = {
      {"a", "h"},
      {user31, host47},
      {user31 + "v", host47 + "x"},
      {user31 + "vwxyz%41", host47 + "xyz.example.org"},
  };
  for (const Case& k : cases) {
    const std::string text = "sip:" + k.user + "@" + k.host + ":5070;transport=tcp";
    VRefPtr<ISipUri> uri = ParseAt(text, ISipUri::URI_CONTACT);
    EXPECT_EQ(Text(uri.Get()), text);
    EXPECT_STREQ(uri->get_User().GetConstData(), k.user.c_str());
    EXPECT_EQ(uri->get_User().GetLength(), static_cast<int>(k.user.size()));
    VRefPtr<IVSockAddr> destination;
    ASSERT_TRUE(uri->get_Destination(&destination)) << text;
    EXPECT_STREQ(destination->GetAddressString().GetConstData(), k.host.c_str());
    EXPECT_EQ(destination->GetPort(), 5070);
    VRefPtr<ISipUri> copy;
    ASSERT_TRUE(uri->Copy(ISipUri::URI_CONTACT, &copy));
    EXPECT_TRUE(copy->IsEqual(uri.Get())) << text;
    EXPECT_EQ(Text(copy.Get()), text);
    // Asked in the other order: the text first, then the user name written again.
    VRefPtr<ISipUri> again = ParseAt(text, ISipUri::URI_CONTACT);
    EXPECT_EQ(Digest(again.Get()), Digest(uri.Get())) << text;
    EXPECT_EQ(Text(again.Get()), text);
  }
}

// A host name takes the version of the main local address of the moment it is read, whenever
// its address is asked for afterwards.
TEST_F(SipUriTest, AHostNameKeepsTheVersionOfTheMainLocalAddressWhenItWasRead) {
  IVLocalAddrManager* manager = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  manager->RemoveAllLocalIPs();
  V_LocalIP six{};
  six.version = 6;
  six.ipString = "2001:db8::5";
  struct Case {
    const char* text;
    bool sixWhenRead;
    int version;
    const char* host;
    unsigned short port;
  };
  const Case cases[] = {
      {"sip:alice@proxy.example.com:5070", true, 6, "proxy.example.com", 5070},
      {"sip:alice@proxy.example.com", false, 4, "proxy.example.com", 5060},
      {"sip:alice@192.0.2.1:5080", true, 4, "192.0.2.1", 5080},
      {"sip:[2001:db8::10]", false, 6, "2001:db8::10", 5060},
  };
  for (const Case& k : cases) {
    manager->RemoveAllLocalIPs();
    if (k.sixWhenRead) {
      ASSERT_GE(manager->AddLocalIP(&six, true), 0);
    }
    VRefPtr<ISipUri> uri = ParseAt(k.text, ISipUri::URI_REQUEST);
    // The other way round before the address is first asked for.
    manager->RemoveAllLocalIPs();
    if (!k.sixWhenRead) {
      ASSERT_GE(manager->AddLocalIP(&six, true), 0);
    }
    VRefPtr<IVSockAddr> destination;
    ASSERT_TRUE(uri->get_Destination(&destination)) << k.text;
    EXPECT_EQ(destination->GetInetVersion(), k.version) << k.text;
    EXPECT_STREQ(destination->GetAddressString().GetConstData(), k.host) << k.text;
    EXPECT_EQ(destination->GetPort(), k.port) << k.text;
    EXPECT_EQ(Text(uri.Get()), k.text);
  }
  manager->RemoveAllLocalIPs();
}

TEST_F(SipUriTest, CopyFiltersTypedParametersAndSharesTheList) {
  VRefPtr<ISipUri> uri = ParseAt(
      "sip:alice:pw@host;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp;lr?x=y",
      ISipUri::URI_CONTACT);
  struct Case {
    int context;
    const char* encoded;
  };
  const Case cases[] = {
      {ISipUri::URI_REQUEST, "sip:alice:pw@host;user=phone;maddr=10.0.0.1;ttl=5;transport=tcp;lr"},
      {ISipUri::URI_TO, "sip:alice:pw@host;user=phone;lr"},
      {ISipUri::URI_FROM, "sip:alice:pw@host;user=phone;lr"},
      {ISipUri::URI_CONTACT,
       "sip:alice:pw@host;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp;lr"},
      {ISipUri::URI_ROUTE, "sip:alice:pw@host;user=phone;maddr=10.0.0.1;lr"},
      {ISipUri::URI_EXTERNAL,
       "sip:alice:pw@host;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp;lr"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> copy;
    ASSERT_TRUE(uri->Copy(k.context, &copy));
    EXPECT_EQ(Text(copy.Get()), k.encoded) << k.context;
  }
  VRefPtr<ISipUri> copy;
  ASSERT_TRUE(uri->Copy(ISipUri::URI_TO, &copy));
  VRefPtr<ISipUriParamList> list;
  ASSERT_TRUE(copy->get_SipUriParamList(&list));
  list->put_UriParam(ISipUriParam::COMP, "sigcomp");
  EXPECT_EQ(Text(uri.Get()),
            "sip:alice:pw@host;user=phone;method=INVITE;maddr=10.0.0.1;ttl=5;transport=tcp;lr;"
            "comp=sigcomp?x=y");

  VRefPtr<ISipUri> tel = ParseText("tel:+1-212-555-0100");
  VRefPtr<ISipUri> telCopy;
  ASSERT_TRUE(tel->Copy(ISipUri::URI_REQUEST, &telCopy));
  EXPECT_EQ(Text(telCopy.Get()), "tel:+1-212-555-0100");
}

TEST_F(SipUriTest, TransportParameterReadsAndWritesTheGivenTransport) {
  VRefPtr<ISipUri> plain = ParseText("sip:alice@host");
  int transport = -1;
  EXPECT_TRUE(plain->get_Transport(&transport));
  EXPECT_EQ(transport, ISipTransport::UDP);

  VRefPtr<ISipUri> tel = ParseText("tel:+1-212-555-0100");
  EXPECT_FALSE(tel->get_Transport(&transport));
  EXPECT_EQ(LoggedBy("GetScheme() != IUriScheme::SIP || GetScheme() != IUriScheme::SIPS",
                     "get_Transport"),
            1);
  EXPECT_FALSE(tel->put_Transport(Transport(ISipTransport::TCP).Get()));
  EXPECT_FALSE(tel->put_UserParam("phone"));

  struct Case {
    int transport;  // -2: no transport object
    const char* encoded;
    int number;
  };
  const Case cases[] = {
      {ISipTransport::TCP, "sip:192.0.2.1:5070;transport=tcp;comp=sigcomp", ISipTransport::TCP},
      {ISipTransport::TLS, "sip:192.0.2.1:5070;transport=tls;comp=sigcomp", ISipTransport::TLS},
      {ISipTransport::UDP, "sip:192.0.2.1:5070;transport=udp;comp=sigcomp", ISipTransport::UDP},
      {-2, "sip:192.0.2.1:5070;transport=udp;comp=sigcomp", ISipTransport::UDP},
  };
  VRefPtr<ISipUri> from = ParseAt("sip:alice@host;comp=sigcomp;lr", ISipUri::URI_FROM);
  for (const Case& k : cases) {
    VRefPtr<ISipTransport> object;
    if (k.transport != -2) object = Transport(k.transport);
    VRefPtr<ISipUri> contact;
    ASSERT_TRUE(from->CreateContactUri(Address("192.0.2.1", 5070).Get(), object.Get(), &contact));
    EXPECT_EQ(Text(contact.Get()), k.encoded);
    EXPECT_TRUE(contact->get_Transport(&transport));
    EXPECT_EQ(transport, k.number);
  }
  VRefPtr<ISipTransport> other;
  ASSERT_TRUE(Factory()->CreateSipTransport(&other));
  other->put_Value("sctp");
  ASSERT_TRUE(plain->put_Transport(other.Get()));
  EXPECT_EQ(Text(plain.Get()), "sip:alice@host;transport=sctp");
  ASSERT_TRUE(plain->put_UserParam("phone"));
  EXPECT_EQ(Text(plain.Get()), "sip:alice@host;user=phone;transport=sctp");
}

TEST_F(SipUriTest, HasParamsLooksAtTypedSlotsAndTheList) {
  EXPECT_FALSE(ParseText("sip:alice@host;ttl=5")->HasParams());
  EXPECT_FALSE(ParseText("sip:alice@host;method=INVITE")->HasParams());
  EXPECT_FALSE(ParseText("sip:alice@host")->HasParams());
  EXPECT_TRUE(ParseText("sip:alice@host;transport=tcp")->HasParams());
  EXPECT_TRUE(ParseText("sip:alice@host;lr")->HasParams());
  VRefPtr<ISipUri> uri = ParseText("sip:alice@host");
  VRefPtr<ISipUriParamList> list;
  ASSERT_TRUE(Factory()->CreateSipUriParamList(&list));
  uri->put_SipUriParamList(list.Get());
  EXPECT_TRUE(uri->HasParams());
  VRefPtr<ISipUri> tel = ParseText("tel:+1");
  tel->put_SipUriParamList(list.Get());
  EXPECT_FALSE(tel->HasParams());
}

TEST_F(SipUriTest, DomainUriKeepsSchemeAndAddressOnly) {
  VRefPtr<ISipUri> uri = ParseText("sips:alice@host:5070;transport=tcp;lr?x=y");
  VRefPtr<ISipUri> domain;
  ASSERT_TRUE(uri->get_DomainURI(&domain));
  EXPECT_EQ(Text(domain.Get()), "sips:host:5070");
  VRefPtr<ISipUri> tel = ParseText("tel:+1");
  VRefPtr<ISipUri> none;
  EXPECT_FALSE(tel->get_DomainURI(&none));
}

TEST_F(SipUriTest, SimpleUriSetsUserAndAddress) {
  struct Case {
    const char* text;
    bool ok;
    const char* encoded;
  };
  const Case cases[] = {
      {"bob@192.0.2.1:5070", true, "sip:bob@192.0.2.1:5070"},
      {"bob:pw@example.com", true, "sip:bob@example.com"},
      {"bob@2001:db8::1", true, "sip:bob@[2001:db8::1]"},
      {"example.com", false, "sip:old@host"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipUri> uri = ParseText("sip:old@host");
    EXPECT_EQ(uri->put_SimpleUri(k.text), k.ok) << k.text;
    EXPECT_EQ(Text(uri.Get()), k.encoded) << k.text;
  }
}

// Every chunk of the full form must fit the 1024-byte scratch area; one that does not gives
// the empty text (never a write past the area).
TEST_F(SipUriTest, ChunksTooLongForTheScratchAreaGiveTheEmptyText) {
  const std::string fits(1000, 'a');
  const std::string tooLong(1100, 'a');
  struct Case {
    std::string text;
    bool empty;
  };
  const Case cases[] = {
      {"sip:" + fits + "@host", false},
      {"sip:" + tooLong + "@host", true},
      {"sip:host;x=" + tooLong, true},
      {"sip:host;maddr=" + tooLong, true},
      {"sip:host?x=" + tooLong, true},
      {"sip:host?x=" + fits + "&y=" + fits, true},
      {"sip:host?x=" + fits, false},
  };
  for (const Case& k : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipUri> uri = ParseAt(k.text, ISipUri::URI_CONTACT);
    VString text = uri->Encode(0);
    EXPECT_EQ(text.IsEmpty(), k.empty) << k.text.substr(0, 30);
    if (k.empty) {
      EXPECT_EQ(LoggedBy("len > sizeof(buf)!!, buffer overflow is detected", "Encode"), 1);
      // A received URI this long is refused with the log line, never an assertion.
      EXPECT_FALSE(AssertionLogged("len < sizeof(buf)",
                                   "2_Library/04_0_ZIDAziz/KorvaneApi/CSipUri.cpp"));
      char buffer[8] = "#######";
      EXPECT_EQ(uri->Encode(buffer), 0);
      EXPECT_STREQ(buffer, "");
    }
  }
  VRefPtr<ISipUri> noScheme;
  ASSERT_TRUE(Factory()->CreateSipUri(&noScheme));
  noScheme->put_Scheme(nullptr);
  EXPECT_TRUE(noScheme->Encode(0).IsEmpty());
  EXPECT_EQ(LoggedBy("_pScheme is NULL!!", "Encode"), 1);
  VRefPtr<ISipUri> copy;
  EXPECT_FALSE(noScheme->Copy(ISipUri::URI_REQUEST, &copy));
  EXPECT_EQ(LoggedBy("_pScheme is NULL!!", "Copy"), 1);
}

TEST_F(SipUriTest, PutParamFilesByNumberAndReplaces) {
  VRefPtr<ISipUri> uri = ParseText("sip:host");
  const char* const params[][2] = {
      {"transport", "tcp"}, {"lr", ""}, {"transport", "udp"}, {"comp", "sigcomp"},
      {"lr", ""},           {"ttl", "9"},
  };
  for (const auto& p : params) {
    VRefPtr<ISipUriParam> param;
    ASSERT_TRUE(Factory()->CreateSipUriParam(&param));
    param->put_Name(p[0]);
    if (*p[1]) param->put_Value(p[1]);
    uri->put_Param(param.Get());
  }
  EXPECT_EQ(Text(uri.Get()), "sip:host;ttl=9;transport=udp;comp=sigcomp;lr");
  VRefPtr<ISipUriHeader> header;
  ASSERT_TRUE(Factory()->CreateSipUriHeader(&header));
  header->put_Name("subject");
  header->put_Value("a b");
  uri->put_UriHeader(header.Get());
  uri->put_UriHeader(header.Get());
  EXPECT_EQ(Text(uri.Get()), "sip:host;ttl=9;transport=udp;comp=sigcomp;lr?subject=a%20b&subject=a%20b");
}

// Everything a URI read from text answers about its parameters, in one text: the reading's
// result, where the cursor stopped, HasParams, the typed transport, the list (name, number,
// value, comp found by name and by number) and the written forms. The URI is read alone at
// a cursor or, with bracketed, as a name-address. order 0 writes first, 1 asks for the list
// first, 2 puts a parameter first, 3 copies first. The text read is gone before any question.
std::string UriAnswers(const std::string& text, int context, bool bracketed, int order) {
  std::string out;
  VRefPtr<ISipUri> uri;
  VRefPtr<ISipNameAddress> address;
  {
    Cursor cursor(bracketed ? "<" + text + ">" : text);
    bool read = false;
    if (bracketed) {
      EXPECT_TRUE(ISipNameAddress::CreateInstance(&address));
      read = address->Parse(context, cursor.Get());
      if (read) address->GetUri(&uri);
    } else {
      EXPECT_TRUE(Factory()->CreateSipUri(&uri));
      read = uri->Parse(context, cursor.Get(), true);
    }
    out += read ? "read" : "refused";
    out += " rest=[" + cursor.Rest() + "]";
  }
  if (uri.IsNull()) return out;
  auto written = [&uri]() {
    char buffer[8192];
    int n = uri->Encode(buffer);
    char request[8192];
    int m = uri->EncodeRequestURI(request);
    return " written=" + std::string(buffer, static_cast<size_t>(n)) + " text=" + Text(uri.Get()) +
           " request=" + std::string(request, static_cast<size_t>(m > 0 ? m : 0));
  };
  auto copied = [&uri, context]() {
    VRefPtr<ISipUri> copy;
    if (!uri->Copy(context, &copy)) return std::string(" nocopy");
    return " copy=" + Text(copy.Get());
  };
  if (order == 0) out += written();
  if (order == 2) {
    VRefPtr<ISipUriParam> param;
    EXPECT_TRUE(Factory()->CreateSipUriParam(&param));
    param->put_Name("added");
    param->put_Value("1");
    uri->put_Param(param.Get());
  }
  if (order == 3) out += copied();
  out += uri->HasParams() ? " has" : " none";
  int transport = -1;
  out += uri->get_Transport(&transport) ? " transport=" + std::to_string(transport) : " notransport";
  out += " params:";
  VRefPtr<ISipUriParamList> list;
  if (uri->get_SipUriParamList(&list)) {
    for (int i = 0; i < list->GetParamCount(); ++i) {
      ISipUriParam* param = list->get_UriParam(static_cast<unsigned>(i));
      out += " " + std::string(param->GetName().GetConstData()) + "#" +
             std::to_string(param->c_enum()) + "=" + param->GetValue().GetConstData();
    }
    VRefPtr<ISipUriParam> byName;
    VRefPtr<ISipUriParam> byNumber;
    out += list->FindElement("comp", &byName) ? " comp" : "";
    out += list->FindElement(static_cast<int>(ISipUriParam::COMP), &byNumber) ? " COMP" : "";
  }
  return out + written() + copied() + " digest=" + Digest(uri.Get());
}

// The answers of both readings: parameters kept as text, and read into their list at once.
void ExpectUriReadingsAgree(const std::string& text) {
  const int contexts[] = {ISipUri::URI_REQUEST, ISipUri::URI_TO, ISipUri::URI_CONTACT,
                          ISipUri::URI_ROUTE};
  for (int context : contexts) {
    for (int bracketed = 0; bracketed < 2; ++bracketed) {
      for (int order = 0; order < 4; ++order) {
        CSipUri::KeepParamText(false);
        std::string listed = UriAnswers(text, context, bracketed != 0, order);
        CSipUri::KeepParamText(true);
        EXPECT_EQ(UriAnswers(text, context, bracketed != 0, order), listed)
            << "[" << text << "] context " << context << " bracketed " << bracketed << " order "
            << order;
      }
    }
  }
}

// Parameters kept as text answer as the list read at once does: every getter, the typed
// parameters, the cursor and every written form, whichever is asked first.
TEST_F(SipUriTest, ParametersKeptAsTextAnswerAsTheListReadAtOnce) {
  const std::string longName(300, 'n');
  const std::string longValue(300, 'v');
  std::string many = "sip:a@h";
  for (int i = 0; i < 200; ++i) many += ";p" + std::to_string(i % 150) + "=" + std::to_string(i);
  const std::string cases[] = {
      "sip:a@h",
      "sip:a@h;x",
      "sip:a@h;lr",
      "sip:a@h;lr;x=1",
      "sip:a@h;x=1;lr",
      "sip:a@h;transport=tcp;lr;x",
      "sip:a@h;lr;transport=tcp;x;lr",
      "sip:services.example.com;lr;unknownwith=value;unknown-no-value",
      "sip:vivekg@chair-dnrc.example.com;unknownparam",
      "sip:cal%6Cer@192.0.2.2:5060;%6C%72;n%61me=v%61lue%25%34%31",
      "sip:a@h;%6C%72;x",
      "sip:a@h;x;%6Daddr=192.0.2.9;%74ransport=tcp",
      "sip:a@h;x;maddr=192.0.2.9;ttl=5;user=phone;method=INVITE;transport=sctp",
      "sip:a@h;x;TRANSPORT=TLS;Transport=udp;MADDR=h2;maddr=h3",
      "sip:a@h;x;user=ph%6Fne;method=REG%49STER",
      "sip:a@h;comp=sigcomp;x",
      "sips:a@h;COMP=sigcomp;Comp=other",
      "sip:a@h;x=1;comp=sigcomp;y;x=2;COMP=none;lr;lr",
      "sip:a@h;X=1;x=2;X=3",
      "sip:a@h;lr;LR;l%72",
      "sip:a@h;x;tag=1;tag=2",
      "sip:a@h;%00;x",
      "sip:a@h;t%74l%00junk=5;x",
      "sip:a@h;x;%74ransportx=tcp;m%61ddr%00=h2;%74ransport=tcp",
      "sip:a@h;x;us%65r%4;%6D%65%74%68%6F%64=INVITE;%6D%65%74%68%6F%64%64=ACK",
      "sip:a@h;x;%00ttl=1;%74%74%6c=2;%54%54%4C%2=3",
      "sip:a@h;x;%00",
      "sip:a@h;x;%",
      "sip:a@h;x;%4",
      "sip:a@h;x=%zz;y=%4",
      "sip:a@h;;x",
      "sip:a@h;x;",
      "sip:a@h;x=",
      "sip:a@h;x==1",
      "sip:a@h;x; y",
      "sip:a@h;x;\r\n y",
      "sip:a@h;x ;y",
      "sip:a@h;x;transport=tcp?h=v&i=w",
      "sip:a@h;x?h=v",
      "sip:a@h;x=[::1];y",
      "sip:[::1]:5061;x;maddr=[::2]",
      "sip:a@h;x,sip:b@h",
      "sip:a@h;x=\"q\"",
      "sip:a@h;x=" + longValue + ";y",
      "sip:a@h;" + longName + "=1;transport=tcp",
      "sip:a@h;%6C" + longName + "=1",
      many,
  };
  for (const std::string& text : cases) ExpectUriReadingsAgree(text);
  // Kept texts on either side of the URI's room for them.
  for (size_t n = 30; n < 46; ++n) {
    ExpectUriReadingsAgree("sip:a@h;x=" + std::string(n, 'v'));
    ExpectUriReadingsAgree("sip:a@h;lr;" + std::string(n, 'n') + ";transport=tcp");
  }
}

TEST_F(SipUriTest, ParametersKeptAsTextAnswerAsTheListReadAtOnceOnMadeUpValues) {
  // The bytes and words the parameter readers turn on.
  const char* const fragments[] = {
      "x",   "lr",  "LR",   "transport", "maddr", "ttl", "user",    "method", "comp", "=",
      ";",   ";",   "%",    "%6C%72",    "%6D",   "%00", "tcp",     "sctp",   "1",    " ",
      "\r\n ", "?", "&",    "h=v",       ">",     ",",   "[::1]",   "\"",     "%41",  "sigcomp",
      ":",   "@",   "-",    "%74",       "tag",   ";lr", ";transport=tls"};
  const size_t kinds = sizeof fragments / sizeof fragments[0];
  const char* const starts[] = {"sip:a@h;", "sips:h:5061;", "sip:a@192.0.2.1;lr;"};
  uint32_t seed = 20261229;
  for (int n = 0; n < 300; ++n) {
    std::string text = starts[n % 3];
    seed = seed * 1103515245u + 12345u;
    int length = 1 + static_cast<int>((seed >> 16) % 10);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += fragments[(seed >> 16) % kinds];
    }
    ExpectUriReadingsAgree(text);
  }
}

}  // namespace
