// What RFC 3261's grammar allows a peer to send: white space and folds around separators
// (SEMI, EQUAL, COMMA, SLASH), compact and mixed-case names, escaped quoted strings, and the
// valid messages of RFC 4475 section 3.1.1 with the values that RFC gives for them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <ctime>
#include <string>

#include "BaseApi/VRefPtr.h"
#include "CSipHdrTo.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneTestUtil.h"
#include "SipMessageSamples.h"
#include "SipTortureMessages.h"

namespace {

using sipsamples::AsRequest;
using sipsamples::Parse;

std::string Tag(bool server, const VRefPtr<IKorvaneRequest>& request) {
  VRefPtr<ISipTag> tag;
  bool found = server ? request->get_ServerTag(&tag) : request->get_ClientTag(&tag);
  if (!found || tag.IsNull()) return "<none>";
  return tag->GetTag().GetConstData();
}

VRefPtr<ISipVia> ViaAt(const VRefPtr<ISipMessage>& message, unsigned index) {
  VRefPtr<ISipViaList> list;
  VRefPtr<ISipVia> via;
  if (!message->get_ViaList(&list) || list.IsNull() || !list->get_ViaAt(index, &via)) return {};
  return via;
}

unsigned ViaCount(const VRefPtr<ISipMessage>& message) {
  VRefPtr<ISipViaList> list;
  if (!message->get_ViaList(&list) || list.IsNull()) return 0;
  return list->GetSize();
}

std::string Name(ISipNameAddress* address) {
  if (!address) return "<none>";
  VString name = address->GetName();
  return std::string(name.GetConstData(), static_cast<size_t>(name.GetLength()));
}

class SipTortureTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipTortureTest, WhiteSpaceAndFoldsAroundSeparatorsKeepTagsAndBranches) {
  struct Case {
    const char* what;
    const char* via;
    const char* from;
    const char* to;
  } cases[] = {
      {"space before the semicolons", "Via: SIP/2.0/UDP 192.0.2.1 ;branch=z9hG4bKa1",
       "From: <sip:a@example.com> ;tag=1", "To: <sip:b@example.com> ;tag=2"},
      {"folds before and after the semicolons",
       "Via: SIP/2.0/UDP 192.0.2.1\r\n ;\r\n branch=z9hG4bKa1",
       "From: <sip:a@example.com>\r\n\t;tag=1", "To: <sip:b@example.com>;\r\n tag=2"},
      {"space around the equals signs", "Via: SIP/2.0/UDP 192.0.2.1;branch = z9hG4bKa1",
       "From: <sip:a@example.com>;tag =1", "To: <sip:b@example.com>;tag= 2"},
      {"space around the slashes", "Via: SIP / 2.0 / UDP 192.0.2.1;branch=z9hG4bKa1",
       "From: \"A\" <sip:a@example.com>;x=y ; tag=1", "To: B <sip:b@example.com> ; tag=2"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("BYE sip:b@example.com SIP/2.0\r\n") + c.via + "\r\n" + c.from +
                       "\r\n" + c.to +
                       "\r\nCall-ID: sws\r\nCSeq: 2 BYE\r\nContent-Length: 0\r\n\r\n";
    qxplatform::LogCaptureClear();
    VRefPtr<ISipMessage> message = Parse(text);
    ASSERT_FALSE(message.IsNull()) << c.what << "\n" << korvanetest::Dump();
    VRefPtr<IKorvaneRequest> request = AsRequest(message);
    EXPECT_EQ(Tag(false, request), "1") << c.what;
    EXPECT_EQ(Tag(true, request), "2") << c.what;
    VRefPtr<ISipVia> via = ViaAt(message, 0);
    ASSERT_FALSE(via.IsNull()) << c.what;
    EXPECT_STREQ(via->get_Branch().GetConstData(), "z9hG4bKa1") << c.what;
  }
}

TEST_F(SipTortureTest, TheShortTortuousInviteReadsToTheValuesOfRfc4475) {
  VRefPtr<ISipMessage> message = Parse(sipsamples::ShortTortuousInvite());
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<IKorvaneRequest> request = AsRequest(message);
  ASSERT_FALSE(request.IsNull());
  EXPECT_EQ(request->get_SipMethod()->c_enum(), ISipMethod::INVITE);
  char uri[128];
  ASSERT_TRUE(request->get_RequestURI(uri, sizeof uri));
  EXPECT_STREQ(uri, "sip:vivekg@chair-dnrc.example.com;unknownparam");
  EXPECT_EQ(Tag(true, request), "1918181833n");
  EXPECT_EQ(Tag(false, request), "98asjd8");
  VRefPtr<ISipFromTo> fromTo;
  ASSERT_TRUE(request->get_FromTo(&fromTo));
  VRefPtr<ISipNameAddress> from;
  ASSERT_TRUE(fromTo->get_From(&from));
  // The quoted string "J Rosenberg \\\"" holds an escaped backslash and an escaped quote.
  EXPECT_EQ(Name(from.Get()), "J Rosenberg \\\"");
  EXPECT_EQ(request->get_CSeqNumber(), 9u);
  EXPECT_EQ(strtoul(message->GetHeader(ISipHeader::MAX_FORWARDS).GetConstData(), nullptr, 10), 68u);
  VString callId;
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::CALL_ID, callId));
  EXPECT_STREQ(callId.GetConstData(), "wsinv.ndaksdj@192.0.2.1");
  // Three Via values: one header, then two more in one compact header.
  ASSERT_EQ(ViaCount(message), 3u);
  const char* branches[] = {"390skdjuw", "z9hG4bK9ikj8", "z9hG4bK30239"};
  const int transports[] = {2, 0, 2};
  for (unsigned i = 0; i < 3; ++i) {
    VRefPtr<ISipVia> via = ViaAt(message, i);
    ASSERT_FALSE(via.IsNull()) << i;
    EXPECT_STREQ(via->get_Branch().GetConstData(), branches[i]) << i;
    int transport = -1;
    EXPECT_TRUE(via->get_SentTransport(&transport));
    EXPECT_EQ(transport, transports[i]) << i;
  }
  VRefPtr<ISipContact> contact;
  ASSERT_TRUE(request->get_Contact(&contact));
  EXPECT_EQ(Name(contact->GetSipNameAddress()), "Quoted string \"\"");
  ISipParamList* params = contact->GetSipParamList();
  ASSERT_NE(params, nullptr);
  VRefPtr<ISipParam> param;
  ASSERT_TRUE(params->FindElement("newparam", &param));
  EXPECT_STREQ(param->GetValue().GetConstData(), "newvalue");
  EXPECT_TRUE(params->FindElement("secondparam", nullptr));
  VString route;
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::ROUTE, route));
  EXPECT_NE(strstr(route.GetConstData(), "sip:services.example.com;lr"), nullptr)
      << route.GetConstData();
  VString newFangled;
  ASSERT_TRUE(request->GetHeaderValue("NewFangledHeader", newFangled));
  EXPECT_STREQ(newFangled.GetConstData(), "newfangled value continued newfangled value");
  VRefPtr<ISipContent> content;
  ASSERT_TRUE(request->get_Content(&content));
  EXPECT_EQ(content->get_Body().GetLength(), 150);
}

TEST_F(SipTortureTest, TheWideRangeOfValidCharactersReadsToTheValuesOfRfc4475) {
  VRefPtr<ISipMessage> message = Parse(sipsamples::WideRangeOfValidCharacters());
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  VRefPtr<IKorvaneRequest> request = AsRequest(message);
  ASSERT_FALSE(request.IsNull());
  EXPECT_STREQ(request->get_SipMethod()->c_str(), "!interesting-Method0123456789_*+`.%indeed'~");
  EXPECT_EQ(request->get_CSeqNumber(), 139122385u);
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(request->get_RequestURI(&uri));
  EXPECT_STREQ(uri->get_User().GetConstData(), "1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*");
  VRefPtr<ISipVia> via = ViaAt(message, 0);
  ASSERT_FALSE(via.IsNull());
  EXPECT_STREQ(via->get_Branch().GetConstData(), "z9hG4bK-.!%66*_+`'~");
  VString callId;
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::CALL_ID, callId));
  EXPECT_STREQ(callId.GetConstData(), "intmeth.word%ZK-!.*_+'@word`~)(><:\\/\"][?}{");
  EXPECT_EQ(Tag(false, request), "_token~1'+`*%!-.");
  VRefPtr<ISipFromTo> fromTo;
  ASSERT_TRUE(request->get_FromTo(&fromTo));
  VRefPtr<ISipNameAddress> from;
  ASSERT_TRUE(fromTo->get_From(&from));
  EXPECT_EQ(Name(from.Get()), "token1~` token2'+_ token3*%!.-");
  CSipHdrTo* to = nullptr;
  ASSERT_TRUE(fromTo->get_To(&to));
  VRefPtr<CSipHdrTo> toHolder(to, true);
  VRefPtr<ISipNameAddress> toAddress;
  ASSERT_TRUE(to->get_NameAddress(&toAddress));
  // The escaped control characters stand for themselves.
  EXPECT_EQ(Name(toAddress.Get()), std::string("BEL:\x07 NUL:\x00 DEL:\x7F", 17));
}

TEST_F(SipTortureTest, ValidMessagesLogNoStartLineFailure) {
  const std::string texts[] = {"\r\n\r\n" + sipsamples::ShortTortuousInvite(),
                               sipsamples::WideRangeOfValidCharacters(), sipsamples::Invite(),
                               sipsamples::Unauthorized()};
  for (const std::string& text : texts) {
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(Parse(text).IsNull()) << korvanetest::Dump();
    EXPECT_FALSE(qxplatform::LogCaptureContains("TsZIDAZIZ", "ProcessCommandLine"))
        << korvanetest::Dump();
  }
}

TEST_F(SipTortureTest, AViaWithTwentyThousandParametersReadsInLinearTime) {
  // One search per parameter made this take many seconds; linear reading takes milliseconds.
  std::string via = "Via: SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKmany";
  for (int i = 0; i < 20000; ++i) via += ";p" + std::to_string(i) + "=v";
  std::string text = "OPTIONS sip:b@example.com SIP/2.0\r\n" + via +
                     "\r\nFrom: <sip:a@example.com>;tag=1\r\nTo: <sip:b@example.com>\r\n"
                     "Call-ID: many\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  std::clock_t start = std::clock();  // processor time: a loaded machine does not stretch it
  VRefPtr<ISipMessage> message = Parse(text);
  double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  ASSERT_FALSE(message.IsNull()) << korvanetest::Dump();
  EXPECT_LT(seconds, 2.0);
  VRefPtr<ISipVia> top = ViaAt(message, 0);
  ASSERT_FALSE(top.IsNull());
  EXPECT_STREQ(top->get_Branch().GetConstData(), "z9hG4bKmany");
}

}  // namespace
