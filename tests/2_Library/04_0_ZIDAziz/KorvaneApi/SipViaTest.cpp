#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <type_traits>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipToken.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "BaseApi/VNew.h"
#include "CSipParser.h"
#include "KorvaneHostport.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::AssertLogged;
using korvanetest::Cursor;
using korvanetest::LoggedBy;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// The folded MD5 of "abc" as eight hexadecimal digits.
const char kAbcFold[] = "591102c4";

VRefPtr<ISipVia> ParseVia(const std::string& text, bool* parsed = nullptr) {
  VRefPtr<ISipVia> via;
  EXPECT_TRUE(Factory()->CreateSipVia(&via));
  Cursor cursor(text);
  bool ok = via->Parse(cursor.Get());
  if (parsed) {
    *parsed = ok;
  } else {
    EXPECT_TRUE(ok) << text;
  }
  return via;
}

std::string Encode(ISipVia* via) {
  char buffer[2048];
  int n = via->Encode(buffer);
  std::string text(buffer);
  EXPECT_EQ(static_cast<size_t>(n), text.size());
  // Without a buffer the length alone.
  EXPECT_EQ(via->Encode(nullptr), n);
  return text;
}

std::string Encode(ISipViaList* list) {
  char buffer[2048];
  memset(buffer, '#', sizeof buffer);
  int n = list->Encode(buffer);
  EXPECT_EQ(list->Encode(nullptr), n);
  return std::string(buffer, static_cast<size_t>(n));
}

VRefPtr<IVSockAddr> Address(const char* host, unsigned short port = 0) {
  VRefPtr<IVSockAddr> address;
  int version = IVSockAddr::CheckInetVersion(host) == 6 ? 6 : 4;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&address, version));
  address->SetAddress(host);
  address->SetPort(port);
  return address;
}

std::string HostPort(IVSockAddr* address) {
  return std::string(address->GetAddressString().GetConstData()) + ":" +
         std::to_string(address->GetPort());
}

VRefPtr<IVMD5> Digest(const char* fed) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  if (fed) md5->Update(fed);
  return md5;
}

// A UDP Via built the way the transports build theirs.
VRefPtr<ISipVia> BuiltVia(int transport, const char* host, unsigned short port) {
  VRefPtr<ISipVia> via;
  EXPECT_TRUE(Factory()->CreateSipVia(&via));
  VRefPtr<ISipToken> name;
  VRefPtr<ISipToken> version;
  EXPECT_TRUE(ISipToken::CreateInstance(ISipToken::SIP, &name));
  EXPECT_TRUE(ISipToken::CreateInstance(ISipToken::VERSION_2_0, &version));
  via->put_SentProtocol(name.Get(), version.Get());
  via->put_SentTransport(transport);
  via->put_SentBy(Address(host, port).Get());
  return via;
}

class SipViaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    Config()->viaBranchLength = 8;
    Config()->viaBranchDot = true;
  }
  void TearDown() override {
    Config()->viaBranchLength = 8;
    Config()->viaBranchDot = true;
  }
  // The factory's own record: lengths the setter refuses (0) can be tried too.
  static VKorvaneConfig* Config() { return Factory()->GetConfig(); }
};

TEST_F(SipViaTest, BranchDigitsFollowLengthAndDotSettings) {
  const std::string fold = kAbcFold;
  struct Case {
    int length;
    bool dot;
    std::string branch;
  };
  const Case cases[] = {
      {8, true, "z9hG4bK." + fold},
      {8, false, "z9hG4bK" + fold},
      {16, true, "z9hG4bK." + fold + fold},
      {0, true, "z9hG4bK." + fold},
      {-4, true, "z9hG4bK." + fold},
      {30, false, "z9hG4bK" + fold},
      {24, true, "z9hG4bK." + fold},
      {1, true, "z9hG4bK."},
      {1, false, "z9hG4bK"},
      {2, true, "z9hG4bK.59"},
      {9, true, "z9hG4bK." + fold},
      {12, false, "z9hG4bK" + fold + "5911"},
      {23, true, "z9hG4bK." + fold + fold + "591102"},
  };
  VRefPtr<ISipVia> via = BuiltVia(ISipTransport::UDP, "192.0.2.4", 5060);
  via->put_Branch(Digest("abc").Get());
  for (const Case& c : cases) {
    Config()->viaBranchLength = c.length;
    Config()->viaBranchDot = c.dot;
    EXPECT_EQ(std::string(via->get_Branch().GetConstData()), c.branch)
        << "length " << c.length << " dot " << c.dot;
    EXPECT_EQ(Encode(via.Get()), "SIP/2.0/UDP 192.0.2.4:5060;branch=" + c.branch)
        << "length " << c.length << " dot " << c.dot;
  }
}

TEST_F(SipViaTest, DigestBranchFollowsTheDigestAtEachEncoding) {
  VRefPtr<ISipVia> via = BuiltVia(ISipTransport::UDP, "192.0.2.4", 0);
  VRefPtr<IVMD5> digest = Digest(nullptr);
  via->put_Branch(digest.Get());
  digest->Update("abc");
  EXPECT_EQ(std::string(via->get_Branch().GetConstData()), std::string("z9hG4bK.") + kAbcFold);
  // A text branch replaces the digest, and a digest the text.
  via->put_Branch(VString("z9hG4bKtext"));
  EXPECT_EQ(Encode(via.Get()), "SIP/2.0/UDP 192.0.2.4;branch=z9hG4bKtext");
  via->put_Branch(digest.Get());
  EXPECT_EQ(Encode(via.Get()), std::string("SIP/2.0/UDP 192.0.2.4;branch=z9hG4bK.") + kAbcFold);
}

TEST_F(SipViaTest, EncodesBuiltViaWithParametersReceivedAndBranch) {
  VRefPtr<ISipVia> via = BuiltVia(ISipTransport::UDP, "192.0.2.4", 5060);
  VRefPtr<ISipParamList> params;
  ASSERT_TRUE(Factory()->CreateSipParamList(&params));
  params->put_Param("rport", "");
  via->put_ParamList(params.Get());
  EXPECT_TRUE(via->put_Received(Address("198.51.100.7", 40000).Get()));
  via->put_Branch(Digest("abc").Get());
  EXPECT_EQ(Encode(via.Get()),
            std::string("SIP/2.0/UDP 192.0.2.4:5060;rport;received=198.51.100.7;branch=z9hG4bK.") +
                kAbcFold);
}

TEST_F(SipViaTest, ParsedViaEncodesBackInItsOwnForm) {
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"SIP/2.0/tls [2001:db8::1]:5070;branch=z9hG4bK1",
       "SIP/2.0/TLS [2001:db8::1]:5070;branch=z9hG4bK1"},
      {"SIP/2.0/UDP pc33.example.com", "SIP/2.0/UDP pc33.example.com"},
      {"SIP/2.0/udp 192.0.2.4;branch=z9hG4bK776;received=10.0.0.1;rport=5062;x=y",
       "SIP/2.0/UDP 192.0.2.4;rport=5062;x=y;received=10.0.0.1;branch=z9hG4bK776"},
      {"SIP/2.0/UDP 192.0.2.4;maddr=239.1.1.1;ttl=16;comp=sigcomp",
       "SIP/2.0/UDP 192.0.2.4;ttl=16;comp=sigcomp;maddr=239.1.1.1"},
      {"SIP/2.0/TCP 192.0.2.4:5080;branch=z9hG4bKx", "SIP/2.0/TCP 192.0.2.4:5080;branch=z9hG4bKx"},
      {"SIP/2.0/SCTP 192.0.2.4", "SIP/2.0/SCTP 192.0.2.4"},
      // Another transport in upper case, shorter and longer than 32 letters.
      {"SIP/2.0/ws 192.0.2.4", "SIP/2.0/WS 192.0.2.4"},
      {"SIP/2.0/x-transport-with-a-name-of-37-letters 192.0.2.4",
       "SIP/2.0/X-TRANSPORT-WITH-A-NAME-OF-37-LETTERS 192.0.2.4"},
      // maddr in brackets, received bare (RFC 3261 section 25.1).
      {"SIP/2.0/UDP 192.0.2.4;maddr=[2001:db8::9];received=2001:db8::7",
       "SIP/2.0/UDP 192.0.2.4;received=2001:db8::7;maddr=[2001:db8::9]"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.text;
  }
}

TEST_F(SipViaTest, ParseTakesBranchReceivedAndMaddrOutOfTheParameterList) {
  VRefPtr<ISipVia> via =
      ParseVia("SIP/2.0/UDP 192.0.2.4:5070;branch=z9hG4bK776;received=10.0.0.1;rport=5062;x=y");
  EXPECT_EQ(std::string(via->get_Branch().GetConstData()), "z9hG4bK776");
  VRefPtr<ISipParamList> params;
  ASSERT_TRUE(via->get_ParamList(&params));
  ASSERT_EQ(params->get_ParamCount(), 2u);
  EXPECT_EQ(std::string(params->get_Param(0)->GetName().GetConstData()), "rport");
  EXPECT_EQ(std::string(params->get_Param(0)->GetValue().GetConstData()), "5062");
  EXPECT_EQ(std::string(params->get_Param(1)->GetName().GetConstData()), "x");
  EXPECT_EQ(std::string(params->get_Param(1)->GetValue().GetConstData()), "y");
  VRefPtr<IVSockAddr> received;
  ASSERT_TRUE(via->get_ReceivedAddress(&received));
  // The received address carries the sent-by's port.
  EXPECT_EQ(HostPort(received.Get()), "10.0.0.1:5070");
  int transport = -1;
  EXPECT_TRUE(via->get_SentTransport(&transport));
  EXPECT_EQ(transport, ISipTransport::UDP);
  VRefPtr<IVSockAddr> sentBy;
  ASSERT_TRUE(via->get_SendBy(&sentBy));
  EXPECT_EQ(HostPort(sentBy.Get()), "192.0.2.4:5070");
  EXPECT_FALSE(via->IsRport());
}

TEST_F(SipViaTest, BranchesOfEveryFormAreTakenOutOfTheParameterList) {
  struct Case {
    const char* text;
    const char* branch;
    unsigned params;  // left in the list
    const char* encoded;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP h;branch=z9hG4bK1", "z9hG4bK1", 0, "SIP/2.0/UDP h;branch=z9hG4bK1"},
      {"SIP/2.0/UDP h;BRANCH=z9hG4bK1;rport", "z9hG4bK1", 1,
       "SIP/2.0/UDP h;rport;branch=z9hG4bK1"},
      {"SIP/2.0/UDP h;branch=z9hG4bK1 ;rport", "z9hG4bK1", 1,
       "SIP/2.0/UDP h;rport;branch=z9hG4bK1"},
      {"SIP/2.0/UDP h;branch = z9hG4bK1", "z9hG4bK1", 0, "SIP/2.0/UDP h;branch=z9hG4bK1"},
      {"SIP/2.0/UDP h;branch=", "", 0, "SIP/2.0/UDP h"},
      {"SIP/2.0/UDP h;branch=a;branch=b", "b", 0, "SIP/2.0/UDP h;branch=b"},
      {"SIP/2.0/UDP h;branches=1", "", 1, "SIP/2.0/UDP h;branches=1"},
      {"SIP/2.0/UDP h;branch=a (a comment)", "a", 0, "SIP/2.0/UDP h;branch=a"},
      {"SIP/2.0/UDP h;rport;branch=a", "a", 1, "SIP/2.0/UDP h;rport;branch=a"},
      {"SIP/2.0/UDP h;branch=a;", "a", 0, "SIP/2.0/UDP h;branch=a"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    EXPECT_STREQ(via->get_Branch().GetConstData(), c.branch) << c.text;
    VRefPtr<ISipParamList> params;
    ASSERT_TRUE(via->get_ParamList(&params)) << c.text;
    EXPECT_EQ(params->get_ParamCount(), c.params) << c.text;
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.text;
  }
}

TEST_F(SipViaTest, AnRportEndingTheParametersIsAListEntryWhereverTheValueEnds) {
  struct Case {
    const char* text;
    unsigned params;  // in the list
    const char* lastName;
    const char* lastValue;
    const char* encoded;
    const char* rest;  // the text behind the value; null: not looked at
  };
  const Case cases[] = {
      {"SIP/2.0/UDP h;branch=a;rport", 1, "rport", "", "SIP/2.0/UDP h;rport;branch=a", ""},
      {"SIP/2.0/UDP h;branch=a;RPort", 1, "rport", "", "SIP/2.0/UDP h;rport;branch=a", ""},
      {"SIP/2.0/UDP h;rport", 1, "rport", "", "SIP/2.0/UDP h;rport", ""},
      {"SIP/2.0/UDP h;branch=a;rport,SIP/2.0/UDP b", 1, "rport", "",
       "SIP/2.0/UDP h;rport;branch=a", ",SIP/2.0/UDP b"},
      {"SIP/2.0/UDP h;branch=a;rport\r\nTo: b\r\n", 1, "rport", "",
       "SIP/2.0/UDP h;rport;branch=a", "\r\nTo: b\r\n"},
      // Fewer than three bytes behind, a fold, LWS or a comment: read by the list.
      {"SIP/2.0/UDP h;branch=a;rport\r\n", 1, "rport", "", "SIP/2.0/UDP h;rport;branch=a",
       nullptr},
      {"SIP/2.0/UDP h;branch=a;rport\r\n ;x", 2, "x", "", "SIP/2.0/UDP h;rport;x;branch=a",
       nullptr},
      {"SIP/2.0/UDP h;branch=a;rport (a comment)", 1, "rport", "",
       "SIP/2.0/UDP h;rport;branch=a", ""},
      {"SIP/2.0/UDP h;branch=a;rport ;x", 2, "x", "", "SIP/2.0/UDP h;rport;x;branch=a", ""},
      // A value, another parameter behind, a longer or shorter name.
      {"SIP/2.0/UDP h;branch=a;rport=5062", 1, "rport", "5062",
       "SIP/2.0/UDP h;rport=5062;branch=a", ""},
      {"SIP/2.0/UDP h;branch=a;rport;x=1", 2, "x", "1", "SIP/2.0/UDP h;rport;x=1;branch=a", ""},
      {"SIP/2.0/UDP h;branch=a;rports", 1, "rports", "", "SIP/2.0/UDP h;rports;branch=a", ""},
      {"SIP/2.0/UDP h;branch=a;rpor", 1, "rpor", "", "SIP/2.0/UDP h;rpor;branch=a", ""},
      {"SIP/2.0/UDP h;branch=a;rpor,", 1, "rpor", "", "SIP/2.0/UDP h;rpor;branch=a", ","},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via;
    ASSERT_TRUE(Factory()->CreateSipVia(&via));
    Cursor cursor(c.text);
    ASSERT_TRUE(via->Parse(cursor.Get())) << c.text;
    if (c.rest) {
      EXPECT_EQ(cursor.Rest(), c.rest) << c.text;
    }
    // Written before and after the list is asked for.
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.text;
    VRefPtr<ISipParamList> params;
    ASSERT_TRUE(via->get_ParamList(&params)) << c.text;
    ASSERT_EQ(params->get_ParamCount(), c.params) << c.text;
    ISipParam* last = params->get_Param(c.params - 1);
    EXPECT_STREQ(last->GetName().GetConstData(), c.lastName) << c.text;
    EXPECT_STREQ(last->GetValue().GetConstData(), c.lastValue) << c.text;
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.text;
    // The same list every time, shared by a copy.
    VRefPtr<ISipParamList> again;
    ASSERT_TRUE(via->get_ParamList(&again));
    EXPECT_EQ(again.Get(), params.Get()) << c.text;
    VRefPtr<ISipVia> copy;
    ASSERT_TRUE(via->CreateCopy(&copy));
    VRefPtr<ISipParamList> copied;
    ASSERT_TRUE(copy->get_ParamList(&copied));
    EXPECT_EQ(copied.Get(), params.Get()) << c.text;
  }
}

// The list's entries as "name[=value]" joined by ";".
std::string ListText(ISipVia* via) {
  VRefPtr<ISipParamList> params;
  if (!via->get_ParamList(&params)) return "(none)";
  std::string text;
  for (unsigned i = 0; i < params->get_ParamCount(); ++i) {
    ISipParam* param = params->get_Param(i);
    if (!text.empty()) text += ";";
    text += param->GetName().GetConstData();
    if (!param->GetValue().IsEmpty()) text += std::string("=") + param->GetValue().GetConstData();
  }
  return text;
}

// The written text before and after the list is asked for, the list and the received address
// ("" for none) of the Via parsed from text.
void ExpectViaParameters(ISipVia* via, const char* text, const char* list, const char* received,
                         const char* encoded) {
  EXPECT_EQ(Encode(via), encoded) << text;
  EXPECT_EQ(ListText(via), list) << text;
  EXPECT_EQ(Encode(via), encoded) << text;
  VRefPtr<IVSockAddr> address;
  std::string got = via->get_ReceivedAddress(&address) ? HostPort(address.Get()) : "";
  EXPECT_EQ(got, received) << text;
}

TEST_F(SipViaTest, RportReceivedAndBranchInAnyOrderGiveTheListAndAddressesOfOneByOne) {
  // A bare rport or one with a value, received and branch in any order and letter case, with
  // other parameters between or behind: the list holds what OnNewParam leaves, settled as
  // put_Param would leave it, received carries the sent-by's port.
  struct Case {
    const char* text;
    const char* list;
    const char* received;  // "" for none
    const char* encoded;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP h;branch=a;rport;received=192.0.2.1", "rport", "192.0.2.1:0",
       "SIP/2.0/UDP h;rport;received=192.0.2.1;branch=a"},
      {"SIP/2.0/UDP h:5062;received=192.0.2.1;rport=5060", "rport=5060", "192.0.2.1:5062",
       "SIP/2.0/UDP h:5062;rport=5060;received=192.0.2.1"},
      {"SIP/2.0/UDP h;RPORT=5060;Branch=a;RECEIVED=192.0.2.1", "rport=5060", "192.0.2.1:0",
       "SIP/2.0/UDP h;rport=5060;received=192.0.2.1;branch=a"},
      {"SIP/2.0/UDP h;rport;x=1;received=192.0.2.1", "rport;x=1", "192.0.2.1:0",
       "SIP/2.0/UDP h;rport;x=1;received=192.0.2.1"},
      {"SIP/2.0/UDP h;rport=5060;x;branch=a", "rport=5060;x", "",
       "SIP/2.0/UDP h;rport=5060;x;branch=a"},
      {"SIP/2.0/UDP h;rport=1;y;rport=1", "y;rport=1", "", "SIP/2.0/UDP h;y;rport=1"},
      {"SIP/2.0/UDP h;rport;rport=2", "rport;rport=2", "", "SIP/2.0/UDP h;rport;rport=2"},
      {"SIP/2.0/UDP h;rport;rport", "rport", "", "SIP/2.0/UDP h;rport"},
      {"SIP/2.0/UDP h;rport=123456789;branch=a", "rport=123456789", "",
       "SIP/2.0/UDP h;rport=123456789;branch=a"},
      {"SIP/2.0/UDP h;rport=5060 ;branch=a", "rport=5060", "",
       "SIP/2.0/UDP h;rport=5060;branch=a"},
      {"SIP/2.0/UDP h;received=192.0.2.1;rport=5060;received=192.0.2.9", "rport=5060",
       "192.0.2.9:0", "SIP/2.0/UDP h;rport=5060;received=192.0.2.9"},
      {"SIP/2.0/UDP h;received=192.0.2.256;rport", "rport", "192.0.2.256:0",
       "SIP/2.0/UDP h;rport;received=192.0.2.256"},
      {"SIP/2.0/UDP h;received=192.0.2.1;maddr=192.0.2.2", "", "192.0.2.1:0",
       "SIP/2.0/UDP h;received=192.0.2.1;maddr=192.0.2.2"},
      {"SIP/2.0/UDP h;rport;receivedx=1", "rport;receivedx=1", "",
       "SIP/2.0/UDP h;rport;receivedx=1"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    ExpectViaParameters(via.Get(), c.text, c.list, c.received, c.encoded);
  }
}

TEST_F(SipViaTest, SpacedAndFoldedParametersReadAsThoseWithoutLws) {
  // LWS around "=", a value behind a fold, a token value that LWS or a byte outside the
  // parameter bytes follows: the same branch, list and received address as the plain forms.
  struct Case {
    const char* text;
    const char* branch;
    const char* list;
    const char* received;  // "" for none
    const char* encoded;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP h;branch = a ;received = 192.0.2.1", "a", "", "192.0.2.1:0",
       "SIP/2.0/UDP h;received=192.0.2.1;branch=a"},
      {"SIP/2.0/UDP h ; branch=\r\n z9hG4bK1 ; rport", "z9hG4bK1", "rport", "",
       "SIP/2.0/UDP h;rport;branch=z9hG4bK1"},
      {"SIP/2.0/UDP h;branch=z9`'~ ;x", "z9`'~", "x", "", "SIP/2.0/UDP h;x;branch=z9`'~"},
      {"SIP/2.0/UDP h;rport;branch\t=\tb;x=1", "b", "rport;x=1", "",
       "SIP/2.0/UDP h;rport;x=1;branch=b"},
      {"SIP/2.0/UDP h;branchx = b;branch=c", "c", "branchx=b", "",
       "SIP/2.0/UDP h;branchx=b;branch=c"},
      {"SIP/2.0/UDP h;branch = ;x=1", "", "x=1", "", "SIP/2.0/UDP h;x=1"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    EXPECT_EQ(std::string(via->get_Branch().GetConstData()), c.branch) << c.text;
    ExpectViaParameters(via.Get(), c.text, c.list, c.received, c.encoded);
  }
}

TEST_F(SipViaTest, AnRportEndingTheParametersFindsAndLeavesItsEntry) {
  // Asked for by name before the list is.
  VRefPtr<ISipVia> via = ParseVia("SIP/2.0/UDP 192.0.2.4:5070;branch=z9hG4bK1;rport");
  VRefPtr<IVSockAddr> source = Address("10.0.0.1", 40000);
  ASSERT_TRUE(via->put_Received(source.Get()));
  VRefPtr<IVSockAddr> address;
  ASSERT_TRUE(via->get_ReturnAddress(&address));
  // A bare rport gives no port: the default one.
  EXPECT_EQ(HostPort(address.Get()), "10.0.0.1:5060");
  EXPECT_EQ(Encode(via.Get()), "SIP/2.0/UDP 192.0.2.4:5070;rport;received=10.0.0.1;branch=z9hG4bK1");
  // Taken out of the list, and a list given in its place.
  VRefPtr<ISipParamList> params;
  ASSERT_TRUE(via->get_ParamList(&params));
  params->remove_Param("rport");
  EXPECT_EQ(Encode(via.Get()), "SIP/2.0/UDP 192.0.2.4:5070;received=10.0.0.1;branch=z9hG4bK1");
  VRefPtr<ISipVia> other = ParseVia("SIP/2.0/UDP h;branch=a;rport");
  other->put_ParamList(nullptr);
  VRefPtr<ISipParamList> none;
  EXPECT_FALSE(other->get_ParamList(&none));
  EXPECT_EQ(Encode(other.Get()), "SIP/2.0/UDP h;branch=a");
}

TEST_F(SipViaTest, BranchesOnEitherSideOfTheRoomsEdgeReadWriteAndCopyWhole) {
  // Branches of 1, 47, 48 and 49 bytes (the Via's room holds 47), first or after another
  // parameter.
  for (size_t length : {1, 47, 48, 49}) {
    std::string branch(length, 'b');
    branch[length - 1] = 'B';
    for (const char* before : {"", "x=1;"}) {
      std::string text = std::string("SIP/2.0/UDP h;") + before + "branch=" + branch;
      std::string written =
          std::string("SIP/2.0/UDP h") + (*before ? ";x=1" : "") + ";branch=" + branch;
      VRefPtr<ISipVia> via = ParseVia(text);
      EXPECT_EQ(Encode(via.Get()), written) << text;
      VRefPtr<ISipVia> copy;
      ASSERT_TRUE(via->CreateCopy(&copy));
      EXPECT_EQ(std::string(via->get_Branch().GetConstData()), branch) << text;
      EXPECT_EQ(std::string(copy->get_Branch().GetConstData()), branch) << text;
      EXPECT_EQ(Encode(via.Get()), written) << text;
      EXPECT_EQ(Encode(copy.Get()), written) << text;
      via->put_Branch(VString("z9hG4bKnew"));
      EXPECT_EQ(std::string(via->get_Branch().GetConstData()), "z9hG4bKnew") << text;
      EXPECT_EQ(std::string(copy->get_Branch().GetConstData()), branch) << text;
    }
  }
}

TEST_F(SipViaTest, ReceivedAddressesOfEveryFormCarryTheSentBysPort) {
  struct Case {
    const char* text;
    const char* received;  // address and port
    int version;
    const char* encoded;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP pc33.example.com;branch=a;received=192.0.2.7", "192.0.2.7:0", 4,
       "SIP/2.0/UDP pc33.example.com;received=192.0.2.7;branch=a"},
      {"SIP/2.0/UDP pc33.example.com:5070;branch=a;received=192.0.2.7", "192.0.2.7:5070", 4,
       "SIP/2.0/UDP pc33.example.com:5070;received=192.0.2.7;branch=a"},
      {"SIP/2.0/UDP 10.0.0.1:5062;rport=5060;received=192.0.2.7", "192.0.2.7:5062", 4,
       "SIP/2.0/UDP 10.0.0.1:5062;rport=5060;received=192.0.2.7"},
      {"SIP/2.0/UDP [2001:db8::1]:5080;received=192.0.2.7", "192.0.2.7:5080", 4,
       "SIP/2.0/UDP [2001:db8::1]:5080;received=192.0.2.7"},
      {"SIP/2.0/UDP h:5070;received=0.0.0.0", "0.0.0.0:5070", 4,
       "SIP/2.0/UDP h:5070;received=0.0.0.0"},
      {"SIP/2.0/UDP h:5070;received=255.255.255.255", "255.255.255.255:5070", 4,
       "SIP/2.0/UDP h:5070;received=255.255.255.255"},
      // No dotted quad: kept as the text it is, or an IPv6 address.
      {"SIP/2.0/UDP h:5070;received=192.0.2.256", "192.0.2.256:5070", 4,
       "SIP/2.0/UDP h:5070;received=192.0.2.256"},
      {"SIP/2.0/UDP h:5070;received=010.0.0.1", "010.0.0.1:5070", 4,
       "SIP/2.0/UDP h:5070;received=010.0.0.1"},
      {"SIP/2.0/UDP h:5070;received=1.2.3", "1.2.3:5070", 4, "SIP/2.0/UDP h:5070;received=1.2.3"},
      {"SIP/2.0/UDP h:5070;received=2001:db8::7", "2001:db8::7:5070", 6,
       "SIP/2.0/UDP h:5070;received=2001:db8::7"},
      // A second one changes the first.
      {"SIP/2.0/UDP h:5070;received=192.0.2.7;received=192.0.2.8", "192.0.2.8:5070", 4,
       "SIP/2.0/UDP h:5070;received=192.0.2.8"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    // Written before and after the address is asked for, and by a copy made before.
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.text;
    VRefPtr<ISipVia> copy;
    ASSERT_TRUE(via->CreateCopy(&copy));
    VRefPtr<IVSockAddr> received;
    ASSERT_TRUE(via->get_ReceivedAddress(&received)) << c.text;
    EXPECT_EQ(HostPort(received.Get()), c.received) << c.text;
    EXPECT_EQ(received->GetInetVersion(), c.version) << c.text;
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.text;
    EXPECT_EQ(Encode(copy.Get()), c.encoded) << c.text;
    VRefPtr<IVSockAddr> copied;
    ASSERT_TRUE(copy->get_ReceivedAddress(&copied)) << c.text;
    EXPECT_EQ(HostPort(copied.Get()), c.received) << c.text;
    // What the sender wrote gives way to the source the request came from.
    VRefPtr<ISipVia> stamped = ParseVia(c.text);
    EXPECT_TRUE(stamped->put_Received(Address("10.9.9.9", 1).Get())) << c.text;
    ASSERT_TRUE(stamped->get_ReceivedAddress(&received)) << c.text;
    EXPECT_STREQ(received->GetAddressString().GetConstData(), "10.9.9.9") << c.text;
  }
}

TEST_F(SipViaTest, ViaWithoutParametersHasNoParameterList) {
  VRefPtr<ISipVia> via = ParseVia("SIP/2.0/UDP 192.0.2.4");
  VRefPtr<ISipParamList> params;
  EXPECT_FALSE(via->get_ParamList(&params));
  VRefPtr<IVSockAddr> received;
  EXPECT_FALSE(via->get_ReceivedAddress(&received));
  EXPECT_TRUE(via->get_Branch().IsEmpty());
}

TEST_F(SipViaTest, ParseSkipsATrailingComment) {
  VRefPtr<ISipVia> via;
  ASSERT_TRUE(Factory()->CreateSipVia(&via));
  Cursor cursor("SIP/2.0/UDP 192.0.2.4;branch=z9hG4bK1 (a comment),SIP/2.0/UDP b");
  EXPECT_TRUE(via->Parse(cursor.Get()));
  EXPECT_EQ(cursor.Rest(), ",SIP/2.0/UDP b");
}

TEST_F(SipViaTest, ParseFailuresSayWhatWasMissing) {
  struct Case {
    const char* text;
    const char* logged;
  };
  const Case cases[] = {
      {"", "Fail to get protocol name."},
      {"/2.0/UDP a", "Fail to get protocol name."},
      {"SIP 2.0/UDP a", "Fail to find '/' next protocol name."},
      {"SIP//UDP a", "Fail to get protocol version."},
      {"SIP/2.0 UDP a", "Fail to find '/' next protocol version."},
      {"SIP/2.0/", "Fail to get transport."},
      {"SIP/2.0/UDP", "Fail to get sip address."},
      {"SIP/2.0/UDP ;branch=x", "Fail to get sip address."},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    bool parsed = true;
    ParseVia(c.text, &parsed);
    EXPECT_FALSE(parsed) << c.text;
    EXPECT_EQ(LoggedBy(c.logged, "Parse"), 1) << c.text << "\n" << korvanetest::Dump();
  }
}

TEST_F(SipViaTest, ReturnAddressFollowsTransportReceivedRportAndMaddr) {
  struct Case {
    const char* text;
    const char* address;  // null: no address
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1;rport=5062", "10.0.0.1:5062"},
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1;rport", "10.0.0.1:5060"},
      {"SIP/2.0/UDP 192.0.2.4:5070;received=10.0.0.1;rport", "10.0.0.1:5060"},
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1;rport=99999", "10.0.0.1:5060"},
      {"SIP/2.0/UDP 192.0.2.4;maddr=239.1.1.1;received=10.0.0.1;rport=5062", "239.1.1.1:5060"},
      {"SIP/2.0/UDP 192.0.2.4:5070;maddr=239.1.1.1", "239.1.1.1:5070"},
      {"SIP/2.0/UDP 192.0.2.4:5070;received=10.0.0.1", "10.0.0.1:5070"},
      {"SIP/2.0/UDP 192.0.2.4:5070", "192.0.2.4:5070"},
      {"SIP/2.0/UDP 192.0.2.4", "192.0.2.4:5060"},
      {"SIP/2.0/UDP 192.0.2.4;rport=5062", "192.0.2.4:5060"},
      {"SIP/2.0/TCP 192.0.2.4", "192.0.2.4:5060"},
      {"SIP/2.0/TCP 192.0.2.4;received=10.0.0.1;rport=5062", "10.0.0.1:5060"},
      {"SIP/2.0/TCP 192.0.2.4;maddr=239.1.1.1", "192.0.2.4:5060"},
      {"SIP/2.0/TLS 192.0.2.4", "192.0.2.4:5061"},
      {"SIP/2.0/TLS 192.0.2.4;received=10.0.0.1", "10.0.0.1:5061"},
      {"SIP/2.0/TLS 192.0.2.4:5071", "192.0.2.4:5071"},
      {"SIP/2.0/TLS [2001:db8::1]", "2001:db8::1:5061"},
      // Other transports (RFC 4168, RFC 7118) answer the way a connection does.
      {"SIP/2.0/SCTP 192.0.2.4", "192.0.2.4:5060"},
      {"SIP/2.0/WS 192.0.2.4;received=10.0.0.1;rport=5062", "10.0.0.1:5060"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    std::string before = Encode(via.Get());
    VRefPtr<IVSockAddr> address;
    bool found = via->get_ReturnAddress(&address);
    if (!c.address) {
      EXPECT_FALSE(found) << c.text;
      EXPECT_TRUE(address.IsNull()) << c.text;
      continue;
    }
    ASSERT_TRUE(found) << c.text;
    EXPECT_EQ(HostPort(address.Get()), c.address) << c.text;
    // The Via stays as it was received, and the address is an object of its own.
    EXPECT_EQ(Encode(via.Get()), before) << c.text;
    VRefPtr<IVSockAddr> sentBy;
    ASSERT_TRUE(via->get_SendBy(&sentBy));
    EXPECT_NE(sentBy.Get(), address.Get());
    VRefPtr<IVSockAddr> received;
    if (via->get_ReceivedAddress(&received)) {
      EXPECT_NE(received.Get(), address.Get());
    }
    address->SetPort(1);
    EXPECT_EQ(Encode(via.Get()), before) << c.text;
  }
}

TEST_F(SipViaTest, ReturnAddressWithoutTransportIsNone) {
  VRefPtr<ISipVia> via;
  ASSERT_TRUE(Factory()->CreateSipVia(&via));
  via->put_SentBy(Address("192.0.2.4").Get());
  VRefPtr<IVSockAddr> address;
  EXPECT_FALSE(via->get_ReturnAddress(&address));
  int transport = 0;
  EXPECT_FALSE(via->get_SentTransport(&transport));
}

TEST_F(SipViaTest, ReceivedIsStampedWhereTheSourceDiffersOrRportAsksForIt) {
  struct Case {
    const char* via;
    const char* source;
    bool result;
    const char* received;    // null: none stamped
    const char* connection;  // null: none stored
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 192.0.2.4", "192.0.2.4", true, nullptr, nullptr},
      {"SIP/2.0/UDP 192.0.2.4:5070", "192.0.2.4:9999", true, nullptr, nullptr},
      {"SIP/2.0/UDP 192.0.2.4:5070", "10.0.0.9:1234", true, "10.0.0.9:5070", nullptr},
      {"SIP/2.0/UDP 192.0.2.4", "10.0.0.9:1234", true, "10.0.0.9:0", nullptr},
      {"SIP/2.0/UDP 192.0.2.4;maddr=10.0.0.9", "10.0.0.9:1234", true, nullptr, nullptr},
      // A received the sender wrote is replaced (RFC 3261 section 18.2.1), or dropped where
      // the source is the sent-by's host.
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1", "10.0.0.9", true, "10.0.0.9:0", nullptr},
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1", "192.0.2.4", true, nullptr, nullptr},
      {"SIP/2.0/TCP 192.0.2.4;received=10.0.0.1", "192.0.2.4:40000", true, nullptr,
       "192.0.2.4:40000"},
      {"SIP/2.0/TCP 192.0.2.4", "192.0.2.4:40000", true, nullptr, "192.0.2.4:40000"},
      {"SIP/2.0/TCP 192.0.2.4:5060", "10.0.0.9:40000", true, "10.0.0.9:5060", "10.0.0.9:40000"},
      {"SIP/2.0/TLS 192.0.2.4", "10.0.0.9:40000", true, "10.0.0.9:0", "10.0.0.9:40000"},
      {"SIP/2.0/TCP [2001:db8::1]", "[2001:db8::2]:40000", true, "2001:db8::2:0",
       "2001:db8::2:40000"},
      // RFC 3581 section 4: with rport, received goes in even when it equals the sent-by.
      {"SIP/2.0/UDP 192.0.2.4:5070;branch=z9hG4bK1;rport", "192.0.2.4:40000", true,
       "192.0.2.4:5070", nullptr},
      {"SIP/2.0/UDP 192.0.2.4;rport;x=y", "192.0.2.4:40000", true, "192.0.2.4:0", nullptr},
      {"SIP/2.0/UDP 192.0.2.4;maddr=10.0.0.9;rport", "10.0.0.9:1234", true, "10.0.0.9:0",
       nullptr},
      {"SIP/2.0/TCP 192.0.2.4;rport", "192.0.2.4:40000", true, "192.0.2.4:0",
       "192.0.2.4:40000"},
      // RFC 3581 section 4: the source replaces what the sender wrote.
      {"SIP/2.0/UDP 192.0.2.4;received=10.0.0.1;rport", "192.0.2.4", true, "192.0.2.4:0",
       nullptr},
      {"SIP/2.0/UDP 192.0.2.4:5070;rport;received=192.0.2.1", "198.51.100.3:40000", true,
       "198.51.100.3:5070", nullptr},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.via);
    VRefPtr<IVSockAddr> source = Address("0.0.0.0");
    std::string sourceText = c.source;
    if (sourceText[0] == '[') {
      source = Address("::");
    }
    source->SetAddress(c.source);
    EXPECT_EQ(via->put_Received(source.Get()), c.result) << c.via << " from " << c.source;
    VRefPtr<IVSockAddr> received;
    EXPECT_EQ(via->get_ReceivedAddress(&received), c.received != nullptr) << c.via;
    if (c.received && received) {
      EXPECT_EQ(HostPort(received.Get()), c.received) << c.via;
    }
    VRefPtr<IVSockAddr> connection;
    EXPECT_EQ(via->get_ReceivedConnection(&connection), c.connection != nullptr) << c.via;
    if (c.connection && connection) {
      EXPECT_EQ(HostPort(connection.Get()), c.connection) << c.via;
    }
  }
}

TEST_F(SipViaTest, RportRequestFromItsSentByWritesReceivedAndThePort) {
  // The request of RFC 3581 section 4 from a client whose NAT kept its address but not its
  // port: the response names both.
  VRefPtr<ISipVia> via = ParseVia("SIP/2.0/UDP 192.0.2.1:5060;rport;branch=z9hG4bKkjshdyff");
  ASSERT_TRUE(via->put_Received(Address("192.0.2.1", 9988).Get()));
  VRefPtr<ISipParamList> params;
  ASSERT_TRUE(via->get_ParamList(&params));
  VRefPtr<ISipParam> rport;
  ASSERT_TRUE(params->FindElement("rport", &rport));
  rport->SetValue("9988");
  EXPECT_EQ(Encode(via.Get()),
            "SIP/2.0/UDP 192.0.2.1:5060;rport=9988;received=192.0.2.1;branch=z9hG4bKkjshdyff");
  VRefPtr<IVSockAddr> back;
  ASSERT_TRUE(via->get_ReturnAddress(&back));
  EXPECT_EQ(HostPort(back.Get()), "192.0.2.1:9988");
}

TEST_F(SipViaTest, SecondReceivedReplacesTheFirst) {
  VRefPtr<ISipVia> via = ParseVia("SIP/2.0/UDP 192.0.2.4:5070");
  EXPECT_TRUE(via->put_Received(Address("10.0.0.9", 1).Get()));
  EXPECT_TRUE(via->put_Received(Address("10.0.0.10", 2).Get()));
  VRefPtr<IVSockAddr> received;
  ASSERT_TRUE(via->get_ReceivedAddress(&received));
  EXPECT_EQ(HostPort(received.Get()), "10.0.0.10:5070");
  EXPECT_EQ(Encode(via.Get()), "SIP/2.0/UDP 192.0.2.4:5070;received=10.0.0.10");
}

TEST_F(SipViaTest, ForgedReceivedGivesWayToTheSourceInTheWrittenViaAndTheReturnAddress) {
  // A request may name any host in received; the response goes where the request came from.
  struct Case {
    const char* via;
    const char* source;
    const char* encoded;
    const char* returnTo;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 192.0.2.4:5070;rport;received=192.0.2.1", "198.51.100.3:40000",
       "SIP/2.0/UDP 192.0.2.4:5070;rport=40000;received=198.51.100.3", "198.51.100.3:40000"},
      {"SIP/2.0/UDP 192.0.2.4:5070;received=192.0.2.1;branch=z9hG4bK1", "192.0.2.4:5070",
       "SIP/2.0/UDP 192.0.2.4:5070;branch=z9hG4bK1", "192.0.2.4:5070"},
      {"SIP/2.0/UDP 192.0.2.4;received=192.0.2.1", "198.51.100.3:5060",
       "SIP/2.0/UDP 192.0.2.4;received=198.51.100.3", "198.51.100.3:5060"},
      {"SIP/2.0/TCP 192.0.2.4;received=192.0.2.1", "198.51.100.3:40000",
       "SIP/2.0/TCP 192.0.2.4;received=198.51.100.3", "198.51.100.3:5060"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.via);
    VRefPtr<IVSockAddr> source = Address("0.0.0.0");
    source->SetAddress(c.source);
    ASSERT_TRUE(via->put_Received(source.Get())) << c.via;
    // As the transports answer rport: its value becomes the source port.
    VRefPtr<ISipParamList> params;
    VRefPtr<ISipParam> rport;
    if (via->get_ParamList(&params) && params->FindElement("rport", &rport)) {
      rport->SetValue(std::to_string(source->GetPort()).c_str());
    }
    EXPECT_EQ(Encode(via.Get()), c.encoded) << c.via;
    VRefPtr<IVSockAddr> back;
    ASSERT_TRUE(via->get_ReturnAddress(&back)) << c.via;
    EXPECT_EQ(HostPort(back.Get()), c.returnTo) << c.via;
  }
}

TEST_F(SipViaTest, ReceivedOnAnotherTransportIsStampedAndCopiedWithItsName) {
  VRefPtr<ISipVia> sctp = ParseVia("SIP/2.0/SCTP 192.0.2.4");
  EXPECT_TRUE(sctp->put_Received(Address("192.0.2.4").Get()));
  VRefPtr<IVSockAddr> received;
  EXPECT_FALSE(sctp->get_ReceivedAddress(&received));
  EXPECT_TRUE(sctp->put_Received(Address("10.0.0.9").Get()));
  EXPECT_EQ(Encode(sctp.Get()), "SIP/2.0/SCTP 192.0.2.4;received=10.0.0.9");
  // A parsed Via of such a transport with its received, copied.
  const char* const texts[] = {"SIP/2.0/SCTP 192.0.2.4;received=10.0.0.1",
                               "SIP/2.0/WSS h.example.com:8443;received=10.0.0.1;branch=z9hG4bK1"};
  for (const char* text : texts) {
    VRefPtr<ISipVia> copy;
    ASSERT_TRUE(ParseVia(text)->CreateCopy(&copy)) << text;
    EXPECT_EQ(Encode(copy.Get()), text);
  }
  EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << korvanetest::Dump();
}

TEST_F(SipViaTest, ReceivedOrMaddrWithoutAnAddressStaysAParameter) {
  // Nothing an address reads from: the parameter is kept as it came, no address is set.
  struct Case {
    const char* text;
    const char* encoded;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 192.0.2.4;received", "SIP/2.0/UDP 192.0.2.4;received"},
      {"SIP/2.0/UDP 192.0.2.4;received=", "SIP/2.0/UDP 192.0.2.4;received"},
      {"SIP/2.0/UDP 192.0.2.4;maddr=", "SIP/2.0/UDP 192.0.2.4;maddr"},
      {"SIP/2.0/UDP 192.0.2.4;maddr;branch=z9hG4bK1", "SIP/2.0/UDP 192.0.2.4;maddr;branch=z9hG4bK1"},
      {"SIP/2.0/UDP 192.0.2.4;received=[2001:db8::1;branch=z9hG4bK1",
       "SIP/2.0/UDP 192.0.2.4;received=[2001:db8::1;branch=z9hG4bK1"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipVia> via = ParseVia(c.text);
    VRefPtr<IVSockAddr> received;
    EXPECT_FALSE(via->get_ReceivedAddress(&received)) << c.text;
    EXPECT_EQ(Encode(via.Get()), c.encoded);
    VRefPtr<IVSockAddr> back;
    ASSERT_TRUE(via->get_ReturnAddress(&back)) << c.text;
    EXPECT_EQ(HostPort(back.Get()), "192.0.2.4:5060") << c.text;
    EXPECT_TRUE(via->put_Received(Address("10.0.0.9", 1).Get())) << c.text;
    ASSERT_TRUE(via->get_ReceivedAddress(&received)) << c.text;
    EXPECT_EQ(HostPort(received.Get()), "10.0.0.9:0") << c.text;
    EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << c.text << "\n"
                                                                 << korvanetest::Dump();
  }
}

TEST_F(SipViaTest, ReceivedWithoutSentByIsRefused) {
  VRefPtr<ISipVia> empty;
  ASSERT_TRUE(Factory()->CreateSipVia(&empty));
  empty->put_SentTransport(ISipTransport::UDP);
  EXPECT_FALSE(empty->put_Received(Address("10.0.0.9").Get()));
  EXPECT_TRUE(AssertLogged("_pAddress")) << korvanetest::Dump();
  EXPECT_FALSE(empty->put_Received(nullptr));
}

TEST_F(SipViaTest, ViaWithoutSentByWritesNothing) {
  VRefPtr<ISipVia> via;
  ASSERT_TRUE(Factory()->CreateSipVia(&via));
  via->put_SentTransport(ISipTransport::UDP);
  char buffer[64];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(via->Encode(buffer), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_TRUE(AssertLogged("_pAddress"));
}

TEST_F(SipViaTest, SentTransportNumberMakesAndRenamesTheTransport) {
  VRefPtr<ISipVia> via = BuiltVia(ISipTransport::TCP, "192.0.2.4", 0);
  EXPECT_EQ(Encode(via.Get()), "SIP/2.0/TCP 192.0.2.4");
  via->put_SentTransport(ISipTransport::TLS);
  EXPECT_EQ(Encode(via.Get()), "SIP/2.0/TLS 192.0.2.4");
  int transport = -1;
  EXPECT_TRUE(via->get_SentTransport(&transport));
  EXPECT_EQ(transport, ISipTransport::TLS);
}

TEST_F(SipViaTest, EqualViasShareTransportAndSentByWithPort) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP 192.0.2.4:5060;branch=1", "SIP/2.0/udp 192.0.2.4:5060;branch=2", true},
      {"SIP/2.0/UDP 192.0.2.4:5060", "SIP/2.0/UDP 192.0.2.4:5061", false},
      {"SIP/2.0/UDP 192.0.2.4", "SIP/2.0/TCP 192.0.2.4", false},
      {"SIP/2.0/UDP host.example.com", "SIP/2.0/UDP HOST.example.com", true},
      {"SIP/2.0/SCTP 192.0.2.4", "SIP/2.0/sctp 192.0.2.4", true},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> a = ParseVia(c.a);
    VRefPtr<ISipVia> b = ParseVia(c.b);
    EXPECT_EQ(a->IsEqual(b.Get()), c.equal) << c.a << " / " << c.b;
  }
  VRefPtr<ISipVia> a = ParseVia("SIP/2.0/UDP 192.0.2.4");
  EXPECT_FALSE(a->IsEqual(nullptr));
}

TEST_F(SipViaTest, SentProtocolOfAnySpellingIsWrittenCopiedAndComparedAsRead) {
  // Names of the token and transport tables and names beside them: each reads, writes, copies
  // and compares as written here by hand.
  struct Case {
    const char* text;
    const char* written;
    int transport;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP a.example.com", "SIP/2.0/UDP a.example.com", ISipTransport::UDP},
      {"sip/2.0/udp a.example.com", "sip/2.0/UDP a.example.com", ISipTransport::UDP},
      {"SIP/2.1/Tcp a.example.com", "SIP/2.1/TCP a.example.com", ISipTransport::TCP},
      {"SIP / 2.0 / tLs a.example.com", "SIP/2.0/TLS a.example.com", ISipTransport::TLS},
      {"SIPS/2.0/UDP a.example.com", "SIPS/2.0/UDP a.example.com", ISipTransport::UDP},
      {"SI/2/UDP a.example.com", "SI/2/UDP a.example.com", ISipTransport::UDP},
      {"sdp/SIP/udp a.example.com", "sdp/SIP/UDP a.example.com", ISipTransport::UDP},
      {"SIP/2.0/SCTP a.example.com", "SIP/2.0/SCTP a.example.com", -1},
      {"SIP/2.0/udpx a.example.com", "SIP/2.0/UDPX a.example.com", -1},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipVia> via = ParseVia(c.text);
    VRefPtr<ISipVia> copy;
    ASSERT_TRUE(via->CreateCopy(&copy)) << c.text;
    // The copy first: the original is written after its objects were made for the copy.
    EXPECT_EQ(Encode(copy.Get()), c.written) << c.text;
    EXPECT_EQ(Encode(via.Get()), c.written) << c.text;
    EXPECT_EQ(Encode(ParseVia(c.text).Get()), c.written) << c.text;
    int transport = -2;
    EXPECT_TRUE(ParseVia(c.text)->get_SentTransport(&transport)) << c.text;
    EXPECT_EQ(transport, c.transport) << c.text;
    EXPECT_TRUE(ParseVia(c.text)->IsEqual(copy.Get())) << c.text;
    EXPECT_TRUE(copy->IsEqual(ParseVia(c.text).Get())) << c.text;
  }
  // A parsed transport against a built one, both ways.
  VRefPtr<ISipVia> built = BuiltVia(ISipTransport::UDP, "192.0.2.4", 5060);
  EXPECT_TRUE(ParseVia("SIP/2.0/udp 192.0.2.4:5060")->IsEqual(built.Get()));
  EXPECT_TRUE(built->IsEqual(ParseVia("SIP/2.0/udp 192.0.2.4:5060").Get()));
  EXPECT_FALSE(ParseVia("SIP/2.0/TCP 192.0.2.4:5060")->IsEqual(built.Get()));
  EXPECT_FALSE(built->IsEqual(ParseVia("SIP/2.0/TCP 192.0.2.4:5060").Get()));
}

// The library's parser under a type of its own: CSipParser::Own does not know it, so the
// readers take every step through the parser's interface.
class PlainParser : public CSipParser {};

// One reading of a Via (or Via list) text: its answer, cursor, text written, transport and
// log lines.
struct ViaReading {
  bool parsed = false;
  long offset = -1;
  std::string written;
  int transport = -2;
  std::string log;
  // The sent-by object's address, port and version.
  std::string sentBy;
};

template <class Value>
ViaReading ReadVia(const std::string& text, bool plain) {
  ViaReading read;
  korvanetest::ExactBuffer buffer(text);
  VRefPtr<ISipParser> parser;
  if (plain) {
    parser.Attach(::VNewDbg<VRefObject<PlainParser>>(__FILE__, __LINE__));
    EXPECT_EQ(CSipParser::Own(parser.Get()), nullptr);
  } else {
    EXPECT_TRUE(Factory()->CreateSipParser(&parser));
    EXPECT_NE(CSipParser::Own(parser.Get()), nullptr);
  }
  parser->put_Buffer(buffer.data(), buffer.size(), true);
  VRefPtr<Value> value;
  if constexpr (std::is_same<Value, ISipVia>::value) {
    EXPECT_TRUE(Factory()->CreateSipVia(&value));
  } else {
    EXPECT_TRUE(Factory()->CreateSipViaList(&value));
  }
  qxplatform::LogCaptureClear();
  read.parsed = value->Parse(parser.Get());
  for (const auto& line : qxplatform::LogCaptureLines()) read.log += line.text + "\n";
  char* at = nullptr;
  parser->get_CurrentBuffer(&at);
  read.offset = at - buffer.data();
  if (read.parsed) {
    read.written = Encode(value.Get());
    if constexpr (std::is_same<Value, ISipVia>::value) {
      value->get_SentTransport(&read.transport);
      VRefPtr<IVSockAddr> sentBy;
      if (value->get_SendBy(&sentBy)) {
        read.sentBy = HostPort(sentBy.Get()) + "/" + std::to_string(sentBy->GetInetVersion());
      }
    }
  }
  EXPECT_TRUE(buffer.Holds(text)) << text;
  return read;
}

void ExpectSameReading(const ViaReading& fast, const ViaReading& steps, const std::string& text) {
  std::string shown = "\"" + text + "\"";
  EXPECT_EQ(fast.parsed, steps.parsed) << shown;
  EXPECT_EQ(fast.offset, steps.offset) << shown;
  EXPECT_EQ(fast.written, steps.written) << shown;
  EXPECT_EQ(fast.transport, steps.transport) << shown;
  EXPECT_EQ(fast.log, steps.log) << shown;
  EXPECT_EQ(fast.sentBy, steps.sentBy) << shown;
}

TEST_F(SipViaTest, SentProtocolOfEveryShapeReadsAsThroughTheParsersInterface) {
  // The library's own parser reads "SIP/2.0/" and a transport of the table in one walk; each
  // shape reads as the interface's step-by-step reading does: answer, cursor, text written,
  // transport, log lines. LWS of every kind, folds of every line end, line ends no fold
  // carries on, text ending at each step, near misses of each name.
  const char* const texts[] = {
      "SIP/2.0/UDP h",
      "SIP/2.0/TCP spindle.example.com;branch=z9hG4bK1",
      "SIP/2.0/TLS 192.0.2.1:5061;rport",
      "SIP/2.0/udp h",
      "SIP/2.0/Tcp h",
      "SIP/2.0/SCTP h",
      "SIP/2.0/UDPX h",
      "SIP/2.0/UD h",
      "SIP/2.0/UD",
      "SIP/2.0/UDP",
      "SIP/2.0/UDP;branch=x",
      "SIP/2.0/UDP-1 h",
      "SIP/2.0/UDP/h",
      "SIP/2.0/",
      "SIP/2.0",
      "SIP/",
      "SIP",
      "",
      " SIP/2.0/UDP h",
      "\tSIP / 2.0 / UDP h",
      "SIP / 2.0 / UDP h",
      "SIP\t/\t2.0\t/\tTCP h",
      "SIP  /   2.0\n /UDP\n    192.0.2.2;rport;branch=390skdjuw",
      "SIP  / 2.0  / TCP     spindle.example.com   ;\n  branch  =   z9hG4bK9ikj8  ",
      "SIP  /    2.0   / UDP  192.168.255.111   ; branch=\n z9hG4bK30239",
      "SIP\r\n /2.0/UDP h",
      "SIP\n\t/2.0/UDP h",
      "SIP\r /2.0/UDP h",
      "SIP/\r\n 2.0/UDP h",
      "SIP/2.0\n /UDP h",
      "SIP/2.0 \r /UDP h",
      "SIP/2.0/\r\n UDP h",
      "SIP/2.0/ \n\tUDP h",
      "\r\n SIP/2.0/UDP h",
      "SIP\r\n/2.0/UDP h",
      "SIP /\n2.0/UDP h",
      "SIP/2.0\r/UDP h",
      "SIP/2.0/\r\nUDP h",
      "SIP/2.0 \r\n",
      "SIP / 2.0 / UDP\r\n h",
      "SIP /",
      "SIP / ",
      "SIP / 2.0",
      "SIP / 2.0 /",
      "SIP / 2.0 / ",
      "SIP / 2.0 / UDP",
      "SIP / 2.0 / UD",
      "SIP / 2.0 / SCTP h",
      "SIPS/2.0/UDP h",
      "SIPS / 2.0 / UDP h",
      "sip/2.0/UDP h",
      "sip / 2.0 / UDP h",
      "SI / 2.0 / UDP h",
      "SIP / 2.0x / UDP h",
      "SIP / 2.00 / UDP h",
      "SIP / 2.1 / UDP h",
      "SIP / 2 / UDP h",
      "SIP // 2.0 / UDP h",
      "SIP / / 2.0 / UDP h",
      "SIP 2.0 / UDP h",
      "SIP / 2.0 UDP h",
      "SIP- / 2.0 / UDP h",
      "SIP;/2.0/UDP h",
      "SIP/2.0;/UDP h",
      "SIP / 2.0 / UDx h",
      "SIP / 2.0 / UDP-x h",
      "SIP / 2.0 / udp h",
      "SIP/2.0/UDP h (a comment)",
  };
  for (const char* text : texts) {
    ExpectSameReading(ReadVia<ISipVia>(text, false), ReadVia<ISipVia>(text, true), text);
  }
  // Lists: each entry after its comma, LWS around it.
  const char* const lists[] = {
      "SIP  / 2.0  / TCP     spindle.example.com   ;\n  branch  =   z9hG4bK9ikj8  ,\n SIP  /    "
      "2.0   / UDP  192.168.255.111   ; branch=\n z9hG4bK30239",
      "SIP/2.0/UDP a,SIP/2.0/TCP b , SIP / 2.0 / TLS c",
      "SIP/2.0/UDP a, SIPS/2.0/UDP b",
      "SIP/2.0/UDP a,\r\n SIP/2.0/SCTP b",
      "SIP/2.0/UDP a, SIP / 2.0 /",
  };
  for (const char* text : lists) {
    ExpectSameReading(ReadVia<ISipViaList>(text, false), ReadVia<ISipViaList>(text, true), text);
  }
}

// Hosts a dotted quad may be mistaken for, around the one-pass reading's edges: strict and
// not strict quads, the all-ones one, host-name bytes behind them, ports with and without
// digits, IPv6 bytes behind a port, two colons.
const char* const kQuadHosts[] = {
    "0.0.0.0", "1.2.3.4", "192.0.2.2", "192.168.255.111", "255.255.255.254", "255.255.255.255",
    "256.1.1.1", "1.2.3.256", "01.2.3.4", "1.2.3.04", "1.2.3.0", "1.2.3", "1.2.3.", "1.2.3.4.5",
    "1.2.3.1234", "1..2.3", "1.2.3.4a", "1.2.3.4A", "1.2.3.4-", "1.2.3.4.", "1.2.3.4x",
    "10.0.0.1e", "1.2.3.45678", "9.9.9.9", "100.200.250.199", "1.2.3.4-5.example.com",
    "1.2.3.4.example.com", "123.123.123.123", "1.2.3.4_",
};
const char* const kQuadTails[] = {
    "", ";", ":", ":5060", ":5060;rport", ":5060a", ":50:60", ":5a", ":65536", ":99999999999",
    ":0", " ", " ;branch=z9hG4bK1", ",", ">", "\r\n", ":5060\r\n", "]", "::1", ":1::2", ":a",
    ":5060 ", ":5060,", ";branch=z9hG4bKnashds8;received=192.0.2.1", ":5.6", "%", "/",
};

korvane::HostAddressText NoAddress() {
  korvane::HostAddressText text;
  text.host.Set("held", "held" + 4);
  text.quad = 0x5A5A5A5Au;
  text.port = 4242;
  text.hasPort = true;
  text.literal = false;
  text.version = 9;
  return text;
}

std::string Fields(const korvane::HostAddressText& text) {
  return "host=" + std::string(text.host.GetConstData()) + " quad=" + std::to_string(text.quad) +
         " port=" + std::to_string(text.port) + " hasPort=" + std::to_string(text.hasPort) +
         " literal=" + std::to_string(text.literal) + " version=" + std::to_string(text.version);
}

TEST_F(SipViaTest, QuadHostsReadInOnePassAsTheHostReaderReadsThem) {
  // Each host and tail, in a buffer of exactly its bytes (a read past it is caught) and with
  // NUL bytes behind the host: where the one-pass reading takes the text, ParseHostport and
  // ReadHostAddress take it too, with the same fields and end; where it declines it writes
  // nothing. The usual shapes must be taken.
  int taken = 0;
  for (const char* host : kQuadHosts) {
    for (const char* tail : kQuadTails) {
      for (int nuls = 0; nuls < 2; ++nuls) {
        std::string text = std::string(host) + tail + std::string(nuls ? 1 : 0, '\0');
        korvanetest::ExactBuffer buffer(text);
        const char* begin = buffer.data();
        const char* end = begin + buffer.size();
        std::string shown = "\"" + text + "\"";
        korvane::HostAddressText fast = NoAddress();
        const char* fastNext = nullptr;
        bool read = korvane::ReadQuadHostport(begin, end, &fastNext, &fast);
        korvane::HostportSpan span;
        const char* next = nullptr;
        qxplatform::LogCaptureClear();
        bool general = korvane::ParseHostport(begin, end, &next, true, &span);
        korvane::HostAddressText steps = NoAddress();
        if (general) korvane::ReadHostAddress(span, &steps);
        if (read) {
          ++taken;
          EXPECT_TRUE(general) << shown;
          EXPECT_EQ(fastNext - begin, next - begin) << shown;
          EXPECT_EQ(Fields(fast), Fields(steps)) << shown;
        } else {
          EXPECT_EQ(fastNext, nullptr) << shown;
          EXPECT_EQ(Fields(fast), Fields(NoAddress())) << shown;
        }
        EXPECT_TRUE(buffer.Holds(text)) << shown;
      }
    }
  }
  EXPECT_GT(taken, 100);
  const char* const usual[] = {"192.0.2.2", "10.0.0.1:5060;branch=z9hG4bK1",
                               "198.51.100.7:5062", "192.168.255.111   ; branch=",
                               "0.0.0.0:0,", "1.2.3.4\r\n"};
  for (const char* text : usual) {
    korvane::HostAddressText fast = NoAddress();
    const char* next = nullptr;
    EXPECT_TRUE(korvane::ReadQuadHostport(text, text + strlen(text), &next, &fast)) << text;
  }
}

TEST_F(SipViaTest, QuadSentBysReadAsThroughTheParsersInterface) {
  // The sent-by of every host and tail behind the usual and the spaced sent protocol, and in a
  // list: the library's parser reads a quad in one pass, the interface by its steps; the same
  // answer, cursor, text written, sent-by address and log lines.
  const char* const heads[] = {"SIP/2.0/UDP ", "SIP / 2.0 / TCP\r\n  ", "SIP/2.0/TLS\t"};
  for (const char* head : heads) {
    for (const char* host : kQuadHosts) {
      for (const char* tail : kQuadTails) {
        std::string text = std::string(head) + host + tail;
        ExpectSameReading(ReadVia<ISipVia>(text, false), ReadVia<ISipVia>(text, true), text);
      }
    }
  }
  const char* const lists[] = {
      "SIP/2.0/UDP 1.2.3.4:5060,SIP/2.0/UDP 5.6.7.8 , SIP/2.0/TCP 9.9.9.9;rport",
      "SIP/2.0/UDP 1.2.3.4a,SIP/2.0/UDP 1.2.3.4:5a",
      "SIP/2.0/UDP 255.255.255.255, SIP/2.0/UDP 1.2.3.4:",
  };
  for (const char* text : lists) {
    ExpectSameReading(ReadVia<ISipViaList>(text, false), ReadVia<ISipViaList>(text, true), text);
  }
}

TEST_F(SipViaTest, SpacedEndsOfViasReadAsThroughTheParsersInterface) {
  // The ";" behind the sent-by or a parameter and the "," before the next Via, LWS of each
  // kind around them, a comment, the text's end and the line's end behind the LWS: the library's
  // parser reads the LWS once, the interface by its steps; the same answer, cursor, text
  // written and log lines, for one Via and for lists.
  const char* const bodies[] = {
      "SIP/2.0/UDP h",         "SIP/2.0/UDP 1.2.3.4",           "SIP/2.0/UDP h;branch=z9hG4bK1",
      "SIP/2.0/UDP h;rport",   "SIP/2.0/UDP h;rport=9;branch=x", "SIP/2.0/TCP h;branch  =  b1",
      "SIP/2.0/UDP h;maddr=1.2.3.4",
  };
  const char* const ends[] = {
      "", " ", "  ", "\t", " ;", " ; ", "  ;branch=b2", " ;\r\n branch=b2", "\t;\tlr",
      " (a comment)", "  ;  (c)", " \r\n (c)", " \r\n", " \n", " \r", "\r\n ;x", " ,", " , ",
      "  ,\n SIP/2.0/UDP k", " ;, SIP/2.0/UDP k", " x", " ;;", "  ;=", " ,,", " ;\r\n", "\t(c) ,",
  };
  for (const char* body : bodies) {
    for (const char* end : ends) {
      std::string text = std::string(body) + end;
      ExpectSameReading(ReadVia<ISipVia>(text, false), ReadVia<ISipVia>(text, true), text);
      std::string list = text + ", SIP/2.0/TLS k ;branch=b3 ,SIP/2.0/UDP m" + end;
      ExpectSameReading(ReadVia<ISipViaList>(list, false), ReadVia<ISipViaList>(list, true), list);
    }
  }
}

TEST_F(SipViaTest, CopySharesValuesAndDecidesReceivedAgain) {
  VRefPtr<ISipVia> via = ParseVia(
      "SIP/2.0/UDP 192.0.2.4:5070;rport;maddr=239.1.1.1;received=10.0.0.1;branch=z9hG4bKb");
  via->SetRport(true);
  VRefPtr<ISipVia> copy;
  ASSERT_TRUE(via->CreateCopy(&copy));
  // The maddr is not copied; the rest writes the same.
  EXPECT_EQ(Encode(copy.Get()),
            "SIP/2.0/UDP 192.0.2.4:5070;rport;received=10.0.0.1;branch=z9hG4bKb");
  EXPECT_TRUE(copy->IsRport());
  VRefPtr<ISipParamList> a;
  VRefPtr<ISipParamList> b;
  ASSERT_TRUE(via->get_ParamList(&a));
  ASSERT_TRUE(copy->get_ParamList(&b));
  EXPECT_EQ(a.Get(), b.Get());
  VRefPtr<IVSockAddr> sentA;
  VRefPtr<IVSockAddr> sentB;
  ASSERT_TRUE(via->get_SendBy(&sentA));
  ASSERT_TRUE(copy->get_SendBy(&sentB));
  EXPECT_EQ(sentA.Get(), sentB.Get());
  VRefPtr<IVSockAddr> receivedA;
  VRefPtr<IVSockAddr> receivedB;
  ASSERT_TRUE(via->get_ReceivedAddress(&receivedA));
  ASSERT_TRUE(copy->get_ReceivedAddress(&receivedB));
  EXPECT_NE(receivedA.Get(), receivedB.Get());

  // A digest branch is shared.
  VRefPtr<ISipVia> built = BuiltVia(ISipTransport::UDP, "192.0.2.4", 0);
  VRefPtr<IVMD5> digest = Digest(nullptr);
  built->put_Branch(digest.Get());
  VRefPtr<ISipVia> builtCopy;
  ASSERT_TRUE(built->CreateCopy(&builtCopy));
  EXPECT_FALSE(builtCopy->IsRport());
  digest->Update("abc");
  EXPECT_EQ(std::string(builtCopy->get_Branch().GetConstData()),
            std::string("z9hG4bK.") + kAbcFold);
}

TEST_F(SipViaTest, CopyOverTcpTurnsReceivedIntoTheConnection) {
  VRefPtr<ISipVia> via = ParseVia("SIP/2.0/TCP 192.0.2.4;received=10.0.0.1");
  VRefPtr<ISipVia> copy;
  ASSERT_TRUE(via->CreateCopy(&copy));
  VRefPtr<IVSockAddr> connection;
  ASSERT_TRUE(copy->get_ReceivedConnection(&connection));
  EXPECT_EQ(HostPort(connection.Get()), "10.0.0.1:0");
  VRefPtr<IVSockAddr> received;
  ASSERT_TRUE(copy->get_ReceivedAddress(&received));
  EXPECT_EQ(HostPort(received.Get()), "10.0.0.1:0");
}

class SipViaListTest : public SipViaTest {};

TEST_F(SipViaListTest, ViaLinesParseIntoOneListAndWriteAsOneLine) {
  VRefPtr<ISipViaList> list;
  ASSERT_TRUE(Factory()->CreateSipViaList(&list));
  {
    Cursor first("SIP/2.0/UDP a.example.com;branch=z9hG4bK1, SIP/2.0/TCP b.example.com:5080");
    EXPECT_TRUE(list->Parse(first.Get()));
  }
  {
    Cursor second("SIP/2.0/UDP c.example.com");
    EXPECT_TRUE(list->Parse(second.Get()));
  }
  EXPECT_EQ(list->GetSize(), 3u);
  EXPECT_EQ(Encode(list.Get()),
            "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bK1,SIP/2.0/TCP b.example.com:5080,"
            "SIP/2.0/UDP c.example.com\r\n");
}

// Two Via lines, the second "SIP/2.0/UDP c.example.com": a first whose last value the
// parser reads whole only at a line's end (a "/" or another byte that is no token byte) ends
// its line; the others share one line. Either way the text written reads back the same.
TEST_F(SipViaListTest, ViaWhoseLastValueReadsWholeOnlyAtALineEndEndsItsLine) {
  struct Case {
    const char* first;
    bool joined;
  };
  const Case cases[] = {
      {"SIP/2.0/UDP a.example.com;x=a/b", false},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK/1", false},
      {"SIP/2.0/UDP a.example.com;x=a/b;branch=z9hG4bK1", true},
      // (The branch is written last.)
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK1;x=a&b", true},
      {"SIP/2.0/UDP a.example.com;rport=a/b", false},
      {"SIP/2.0/UDP a.example.com;received=a/b", false},
      {"SIP/2.0/UDP a.example.com;maddr=a/b", false},
      {"SIP/2.0/UDP a.example.com;x=\"a/b, c\"", true},
      {"SIP/2.0/UDP a.example.com;x=[2001:db8::1]", true},
      {"SIP/2.0/UDP a.example.com;received=2001:db8::1", true},
      {"SIP/2.0/UDP a.example.com;maddr=[2001:db8::1]", true},
      {"SIP/2.0/UDP a.example.com;x=ab.c:d", true},
      {"SIP/2.0/UDP a.example.com;rport;received=192.0.2.1", true},
      {"SIP/2.0/UDP a.example.com;x", true},
      {"SIP/2.0/UDP a.example.com", true},
      // Branches of 15, 16, 17, 32 and 40 bytes, plain or with a token byte that is neither
      // letter, digit, "." nor "-", or a "/" early or late.
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK2d4790.1", true},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK-2d4790.1", true},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK!2d4790.1!", true},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK0123456789abcdefABCDEFGHI", true},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK0123456789abcdefABCDEFGHIJKLMNOP", true},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK/0123456789abcdefABCDEFGHIJKLMNOP", false},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK0123456789abcdefABCDEFGHIJKLMNO/", false},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK012345678/", false},
      {"SIP/2.0/UDP a.example.com;branch=z9hG4bK01234567/", false},
  };
  const std::string second = "SIP/2.0/UDP c.example.com";
  for (const Case& c : cases) {
    VRefPtr<ISipViaList> list;
    ASSERT_TRUE(Factory()->CreateSipViaList(&list));
    Cursor first(c.first);
    ASSERT_TRUE(list->Parse(first.Get())) << c.first;
    Cursor next(second);
    ASSERT_TRUE(list->Parse(next.Get())) << c.first;
    VRefPtr<ISipVia> top;
    ASSERT_TRUE(list->get_LastVia(&top));
    const std::string firstText = Encode(top.Get());
    const std::string expected =
        "Via: " + firstText + (c.joined ? "," : "\r\nVia: ") + second + "\r\n";
    EXPECT_EQ(Encode(list.Get()), expected) << c.first;
    // The same once the branch is held as a string of its own (as asking for it does).
    top->get_Branch();
    EXPECT_EQ(Encode(list.Get()), expected) << c.first;
    // Each written line read into one list, as the message reader reads them.
    std::string written = Encode(list.Get());
    VRefPtr<ISipViaList> again;
    ASSERT_TRUE(Factory()->CreateSipViaList(&again));
    for (size_t at = 0; at < written.size();) {
      size_t end = written.find("\r\n", at);
      Cursor line(written.substr(at + 5, end - at - 5));
      EXPECT_TRUE(again->Parse(line.Get())) << written;
      at = end + 2;
    }
    ASSERT_EQ(again->GetSize(), 2u) << written;
    EXPECT_EQ(Encode(again.Get()), written);
  }
}

TEST_F(SipViaListTest, EmptyListWritesNothing) {
  VRefPtr<ISipViaList> list;
  ASSERT_TRUE(Factory()->CreateSipViaList(&list));
  char buffer[16];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(list->Encode(buffer), 0);
  EXPECT_EQ(buffer[0], '#');
}

TEST_F(SipViaListTest, BadEntryFailsTheListAndKeepsTheEntriesBefore) {
  VRefPtr<ISipViaList> list;
  ASSERT_TRUE(Factory()->CreateSipViaList(&list));
  Cursor cursor("SIP/2.0/UDP a.example.com,garbage");
  EXPECT_FALSE(list->Parse(cursor.Get()));
  EXPECT_EQ(LoggedBy("Fail to parse via.", "Parse"), 1);
  EXPECT_EQ(list->GetSize(), 1u);
}

TEST_F(SipViaListTest, TopIsIndexZero) {
  VRefPtr<ISipViaList> list;
  ASSERT_TRUE(Factory()->CreateSipViaList(&list));
  VRefPtr<ISipVia> a = ParseVia("SIP/2.0/UDP a");
  VRefPtr<ISipVia> b = ParseVia("SIP/2.0/UDP b");
  VRefPtr<ISipVia> c = ParseVia("SIP/2.0/UDP c");
  EXPECT_TRUE(list->put_Via(b.Get()));
  EXPECT_TRUE(list->put_Via(c.Get()));
  EXPECT_TRUE(list->put_LastVia(a.Get()));
  EXPECT_EQ(Encode(list.Get()), "Via: SIP/2.0/UDP a,SIP/2.0/UDP b,SIP/2.0/UDP c\r\n");
  VRefPtr<ISipVia> top;
  ASSERT_TRUE(list->get_LastVia(&top));
  EXPECT_EQ(top.Get(), a.Get());
  VRefPtr<ISipVia> at;
  ASSERT_TRUE(list->get_ViaAt(2, &at));
  EXPECT_EQ(at.Get(), c.Get());
  VRefPtr<ISipVia> none;
  EXPECT_FALSE(list->get_ViaAt(3, &none));
  EXPECT_TRUE(list->RemoveLastVia());
  EXPECT_EQ(Encode(list.Get()), "Via: SIP/2.0/UDP b,SIP/2.0/UDP c\r\n");
}

TEST_F(SipViaListTest, RemovingFromAnEmptyListIsAnAssertion) {
  VRefPtr<ISipViaList> list;
  ASSERT_TRUE(Factory()->CreateSipViaList(&list));
  EXPECT_FALSE(list->RemoveLastVia());
  EXPECT_TRUE(AssertLogged("false"));
  VRefPtr<ISipVia> top;
  EXPECT_FALSE(list->get_LastVia(&top));
}

TEST_F(SipViaListTest, CopyHoldsTheSameViasAndLoopScanFindsAnEqualOne) {
  VRefPtr<ISipViaList> list;
  ASSERT_TRUE(Factory()->CreateSipViaList(&list));
  Cursor cursor("SIP/2.0/UDP a:5060,SIP/2.0/UDP b:5060");
  ASSERT_TRUE(list->Parse(cursor.Get()));
  VRefPtr<ISipViaList> copy;
  ASSERT_TRUE(list->CreateCopy(&copy));
  ASSERT_EQ(copy->GetSize(), 2u);
  for (unsigned i = 0; i < 2; ++i) {
    VRefPtr<ISipVia> x;
    VRefPtr<ISipVia> y;
    ASSERT_TRUE(list->get_ViaAt(i, &x));
    ASSERT_TRUE(copy->get_ViaAt(i, &y));
    EXPECT_EQ(x.Get(), y.Get());
  }
  EXPECT_TRUE(list->ScanViaLoop(ParseVia("SIP/2.0/UDP b:5060;branch=z9hG4bKother").Get()));
  EXPECT_FALSE(list->ScanViaLoop(ParseVia("SIP/2.0/UDP b:5061").Get()));
  EXPECT_FALSE(list->ScanViaLoop(ParseVia("SIP/2.0/TCP a:5060").Get()));
}

}  // namespace
