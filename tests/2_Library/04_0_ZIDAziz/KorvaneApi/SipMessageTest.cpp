// The message object itself: its three views on one count, the stored values, the header
// text family, the typed accessors of requests and responses and their type checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/VRefPtr.h"
#include "CSipMessage.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRefList.h"
#include "KorvaneApi/ISipAuthenticate.h"
#include "KorvaneApi/ISipAuthorization.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipCredential.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMaxForwards.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipRecordRouteList.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneTestUtil.h"
#include "SipMessageSamples.h"

namespace {

const char kSource[] = "2_Library/04_0_ZIDAziz/KorvaneApi/CSipMessage.cpp";

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

VRefPtr<ISipMessage> NewMessage(int type = -1) {
  VRefPtr<ISipMessage> message;
  EXPECT_TRUE(Factory()->CreateSipMessage(&message));
  if (type >= 0) message->put_MessageType(type);
  return message;
}

VRefPtr<ISipMethod> Method(int number) {
  VRefPtr<ISipMethod> method;
  Factory()->CreateSipMethod(&method);
  method->put_Name(number);
  return method;
}

// A parser over text that lives as long as the holder.
struct ParserOver {
  explicit ParserOver(const std::string& value) : text(value) {
    Factory()->CreateSipParser(&parser);
    parser->put_Buffer(text.data(), text.size(), false);
  }
  korvanetest::ExactBuffer text;
  VRefPtr<ISipParser> parser;
};

template <class T>
VRefPtr<T> ParsedValue(bool (IKorvaneFactory::*create)(T**), const std::string& text,
                       bool parses = true) {
  VRefPtr<T> value;
  (Factory()->*create)(&value);
  ParserOver over(text);
  EXPECT_EQ(value->Parse(over.parser.Get()), parses) << text;
  return value;
}

class SipMessageTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipMessageTest, ANewMessageGivesOnlyItsCommonView) {
  VRefPtr<ISipMessage> message = NewMessage();
  IKorvaneRequest* request = nullptr;
  IKorvaneResponse* response = nullptr;
  EXPECT_FALSE(message->get_Request(&request));
  EXPECT_FALSE(message->get_Response(&response));
  EXPECT_EQ(request, nullptr);
  int type = 7;
  message->get_MessageType(&type);
  EXPECT_EQ(type, -1);
  EXPECT_FALSE(message->get_Request(nullptr));
}

TEST_F(SipMessageTest, TheThreeViewsShareOneCount) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  IKorvaneRequest* request = nullptr;
  ASSERT_TRUE(message->get_Request(&request));
  EXPECT_EQ(message->GetRefCnt(), 2);
  ISipMessage* back = nullptr;
  ASSERT_TRUE(request->get_SipMessage(&back));
  EXPECT_EQ(back, message.Get());
  EXPECT_EQ(request->GetRefCnt(), 3);
  back->Release();
  // get_SipMessage releases what the out-parameter held before.
  ISipMessage* held = message.Get();
  held->AddRef();
  EXPECT_TRUE(request->get_SipMessage(&held));
  EXPECT_EQ(message->GetRefCnt(), 3);
  held->Release();
  EXPECT_FALSE(request->get_SipMessage(nullptr));
  request->Release();
  EXPECT_EQ(message->GetRefCnt(), 1);

  VRefPtr<ISipMessage> answer = NewMessage(ISipMessage::RESPONSE);
  IKorvaneResponse* response = nullptr;
  ASSERT_TRUE(answer->get_Response(&response));
  IKorvaneRequest* none = nullptr;
  EXPECT_FALSE(answer->get_Request(&none));
  // Releasing through the response view counts on the same object.
  EXPECT_EQ(response->Release(), 1);
}

TEST_F(SipMessageTest, AViewSwitchWithAFilledOutParameterLogsTheAssertion) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  IKorvaneRequest* first = nullptr;
  ASSERT_TRUE(message->get_Request(&first));
  IKorvaneRequest* again = first;
  ASSERT_TRUE(message->get_Request(&again));
  EXPECT_TRUE(korvanetest::AssertionLogged("*ppRequest == NULL", kSource)) << korvanetest::Dump();
  first->Release();
  again->Release();
}

TEST_F(SipMessageTest, AMessageTypeOutsideRequestAndResponseIsLoggedAndKept) {
  VRefPtr<ISipMessage> message = NewMessage();
  message->put_MessageType(5);
  EXPECT_TRUE(korvanetest::AssertionLogged("nMessageType == REQUEST || nMessageType == RESPONSE",
                                           kSource));
  int type = 0;
  message->get_MessageType(&type);
  EXPECT_EQ(type, 5);
}

TEST_F(SipMessageTest, StoredValuesAreHandedOutWithAReferenceAndClearedByNull) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  VRefPtr<ISipMaxForwards> maxForwards;
  ASSERT_TRUE(Factory()->CreateSipMaxForwards(&maxForwards));
  EXPECT_TRUE(request->put_MaxForwards(maxForwards.Get()));
  EXPECT_EQ(maxForwards->GetRefCnt(), 2);
  ISipMaxForwards* out = nullptr;
  EXPECT_TRUE(request->get_MaxForwards(&out));
  EXPECT_EQ(out, maxForwards.Get());
  out->Release();
  EXPECT_TRUE(request->put_MaxForwards(nullptr));
  EXPECT_EQ(maxForwards->GetRefCnt(), 1);
  out = nullptr;
  EXPECT_FALSE(request->get_MaxForwards(&out));

  VRefPtr<ISipID> id;
  ASSERT_TRUE(Factory()->CreateSipID(&id));
  EXPECT_TRUE(request->put_SipID(id.Get()));
  ISipID* gotId = nullptr;
  EXPECT_TRUE(request->get_SipID(&gotId));
  EXPECT_EQ(gotId, id.Get());
  // The guard releases what the out-parameter held before it hands the value out.
  EXPECT_EQ(id->GetRefCnt(), 3);
  EXPECT_TRUE(message->get_SipID(&gotId));
  EXPECT_EQ(id->GetRefCnt(), 3);
  gotId->Release();
  EXPECT_FALSE(message->get_SipID(nullptr));
}

TEST_F(SipMessageTest, TheMethodAndCSeqNumberAreKeptAndGivenAsHeaderText) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  EXPECT_EQ(request->get_SipMethod(), nullptr);
  VRefPtr<ISipMethod> invite = Method(ISipMethod::INVITE);
  message->put_SipMethod(invite.Get());
  message->put_SipMethod(invite.Get());
  EXPECT_EQ(invite->GetRefCnt(), 2);
  EXPECT_EQ(request->get_SipMethod(), invite.Get());
  request->put_CSeqNumber(7);
  EXPECT_EQ(request->get_CSeqNumber(), 7u);
  VString text("old");
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::CSEQ, text));
  EXPECT_EQ(text, "7 INVITE");
  EXPECT_EQ(request->GetRequestHeader(ISipHeader::CSEQ), "7 INVITE");
  EXPECT_EQ(request->GetRequestHeader(ISipHeader::CALL_ID), "");
}

TEST_F(SipMessageTest, TextHeadersGoToTheExtensionListAndAreFoundByNumberAndName) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::SUBJECT), 0u);
  EXPECT_EQ(message->GetHeader(ISipHeader::SUBJECT), "");
  uint32_t number = 0;
  EXPECT_FALSE(message->get_Header(ISipHeader::RSEQ, &number));
  EXPECT_TRUE(message->put_Header(ISipHeader::SUBJECT, "first"));
  EXPECT_TRUE(message->put_Header("Subject", "second"));
  EXPECT_TRUE(message->put_Header(ISipHeader::RSEQ, "42"));
  EXPECT_TRUE(request->put_Header("X-Trace", "abc"));
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::SUBJECT), 2u);
  EXPECT_EQ(message->GetHeader(ISipHeader::SUBJECT), "first");
  EXPECT_EQ(message->GetHeader(ISipHeader::SUBJECT, 1), "second");
  EXPECT_EQ(message->GetHeader(ISipHeader::SUBJECT, 2), "");
  EXPECT_TRUE(message->get_Header(ISipHeader::RSEQ, &number));
  EXPECT_EQ(number, 42u);
  VString value;
  EXPECT_TRUE(request->GetHeaderValue("X-Trace", value));
  EXPECT_EQ(value, "abc");
  EXPECT_TRUE(message->get_HeaderEx(ISipHeader::RSEQ, value));
  EXPECT_EQ(value, "42");
  // A copy of the list: changing it leaves the message alone.
  VRefPtr<ISipCustomHeaderList> copy;
  ASSERT_TRUE(message->get_CustomHeaderList(&copy));
  copy->SetHeader(ISipHeader::SUBJECT, "third");
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::SUBJECT), 2u);
}

TEST_F(SipMessageTest, ExpiresIsAnExtensionHeaderOfItsOwnNumber) {
  VRefPtr<ISipMessage> message =
      sipsamples::Parse(sipsamples::Invite());  // its Contact has no expires
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  ASSERT_FALSE(request.IsNull());
  uint32_t expires = 0;
  EXPECT_FALSE(request->get_Expires(&expires));
  request->put_Expires(3600);
  EXPECT_TRUE(request->get_Expires(&expires));
  EXPECT_EQ(expires, 3600u);
  request->put_Expires(60);
  EXPECT_EQ(message->GetHeaderSize(ISipHeader::EXPIRES), 1u);
}

TEST_F(SipMessageTest, TypedListsOutsideZeroToFourAreRefused) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  VRefPtr<ISipTokenList> tokens;
  ASSERT_TRUE(Factory()->CreateSipTokenList(&tokens));
  request->put_List(5, tokens.Get());
  request->put_List(-1, tokens.Get());
  EXPECT_EQ(tokens->GetRefCnt(), 1);
  EXPECT_TRUE(korvanetest::AssertionLogged("nList >= 0 && nList < LIST_SIZE", kSource));
  request->put_List(ISipMessage::LIST_ALLOW_EVENTS, tokens.Get());
  EXPECT_EQ(tokens->GetRefCnt(), 2);
  request->put_List(ISipMessage::LIST_ALLOW_EVENTS, nullptr);
  EXPECT_EQ(tokens->GetRefCnt(), 1);
}

TEST_F(SipMessageTest, GetAuthenticateGivesTheFirstDigestChallenge) {
  struct Case {
    const char* what;
    std::vector<std::string> challenges;
    bool found;
  } cases[] = {
      {"Basic then Digest", {"Basic realm=\"a\"", "Digest realm=\"b\", nonce=\"n\""}, true},
      {"only Basic", {"Basic realm=\"a\""}, false},
      {"none", {}, false},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipMessage> message = NewMessage(ISipMessage::RESPONSE);
    VRefPtr<IKorvaneResponse> response = sipsamples::AsResponse(message);
    if (!c.challenges.empty()) {
      VRefPtr<ISipAuthenticateList> list;
      ASSERT_TRUE(Factory()->CreateSipAuthenticateList(&list));
      for (const std::string& text : c.challenges) {
        // A Basic challenge does not parse, but keeps the scheme it read.
        bool basic = text.rfind("Basic", 0) == 0;
        VRefPtr<ISipAuthenticate> challenge = ParsedValue<ISipAuthenticate>(
            &IKorvaneFactory::CreateSipAuthenticate, text, !basic);
        int scheme = -1;
        challenge->get_Scheme(&scheme);
        EXPECT_EQ(scheme, basic ? 0 : 1) << text;
        list->put_Element(challenge.Get());
      }
      static_cast<CSipMessage*>(message.Get())->put_List(ISipMessage::LIST_WWW_AUTHENTICATE,
                                                           list.Get());
    }
    VRefPtr<ISipAuthenticate> found;
    EXPECT_EQ(response->get_Authenticate(ISipHeader::WWW_AUTHENTICATE, &found), c.found)
        << c.what;
    if (c.found) {
      int scheme = -1;
      found->get_Scheme(&scheme);
      EXPECT_EQ(scheme, 1) << c.what;
    }
  }
}

TEST_F(SipMessageTest, RequestUriIsWrittenOnlyIntoABufferThatHoldsIt) {
  VRefPtr<ISipMessage> message = sipsamples::Parse(sipsamples::Invite());
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  ASSERT_FALSE(request.IsNull());
  const std::string uri = "sip:bob@biloxi.example.com";
  char exact[27];
  EXPECT_TRUE(request->get_RequestURI(exact, sizeof exact));
  EXPECT_EQ(std::string(exact), uri);
  char small[26];
  memset(small, 'z', sizeof small);
  EXPECT_FALSE(request->get_RequestURI(small, sizeof small));
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], 'z');
  EXPECT_FALSE(request->get_RequestURI(nullptr, 100));
  EXPECT_FALSE(request->get_RequestURI(small, 0));
  // A message without a Request-URI writes nothing.
  VRefPtr<IKorvaneRequest> empty = sipsamples::AsRequest(NewMessage(ISipMessage::REQUEST));
  char out[8] = "x";
  EXPECT_FALSE(empty->get_RequestURI(out, sizeof out));
  EXPECT_EQ(out[0], '\0');
}

TEST_F(SipMessageTest, TypeChecksOfTheAccessorsLogAndCarryOn) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::RESPONSE);
  CSipMessage* object = static_cast<CSipMessage*>(message.Get());
  object->put_Expires(10);
  EXPECT_TRUE(korvanetest::AssertionLogged("m_nMessageType == REQUEST", kSource));
  uint32_t expires = 0;
  EXPECT_TRUE(object->get_Expires(&expires));
  EXPECT_EQ(expires, 10u);
  qxplatform::LogCaptureClear();
  VRefPtr<ISipMessage> request = NewMessage(ISipMessage::REQUEST);
  CSipMessage* asked = static_cast<CSipMessage*>(request.Get());
  EXPECT_FALSE(asked->get_ResponseCode(nullptr));
  EXPECT_TRUE(korvanetest::LinesWithTag("ZIDAZIZ").empty());
  asked->put_StatusCode(404);
  EXPECT_TRUE(korvanetest::AssertionLogged("m_nMessageType == RESPONSE", kSource));
  qxplatform::LogCaptureClear();
  int code = 0;
  EXPECT_TRUE(object->get_StatusCode(&code) == false);
  EXPECT_TRUE(korvanetest::AssertionLogged("m_pStatusCode != NULL", kSource));
  object->put_StatusCode(486);
  EXPECT_TRUE(object->get_ResponseCode(&code));
  EXPECT_EQ(code, 486);
}

TEST_F(SipMessageTest, RouteListIsHeldItselfAndANullOneIsRefused) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(Factory()->CreateSipRouteList(&routes));
  EXPECT_TRUE(request->put_RouteList(routes.Get()));
  EXPECT_FALSE(request->put_RouteList(nullptr));
  VRefPtr<ISipRouteList> got;
  ASSERT_TRUE(request->get_RouteList(&got));
  EXPECT_EQ(got.Get(), routes.Get());
}

TEST_F(SipMessageTest, ViaListIsCopiedInAndOutAndPutLastViaTakesTheRequestIdBranch) {
  VRefPtr<ISipMessage> message = sipsamples::Parse(sipsamples::Invite());
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  ASSERT_FALSE(request.IsNull());
  VRefPtr<ISipViaList> copy;
  ASSERT_TRUE(request->get_ViaList(&copy));
  VRefPtr<ISipVia> extra =
      ParsedValue<ISipVia>(&IKorvaneFactory::CreateSipVia, "SIP/2.0/TCP 10.9.9.9:5060");
  copy->put_Via(extra.Get());
  VRefPtr<ISipViaList> again;
  ASSERT_TRUE(request->get_ViaList(&again));
  EXPECT_EQ(again->GetSize(), 1u);

  // A Via with the same transport and sent-by as the one in the request is a loop.
  VRefPtr<ISipVia> same = ParsedValue<ISipVia>(
      &IKorvaneFactory::CreateSipVia, "SIP/2.0/UDP pc33.atlanta.example.com:5060;branch=other");
  EXPECT_TRUE(request->ScanViaLoop(same.Get()));
  EXPECT_FALSE(request->ScanViaLoop(extra.Get()));

  request->put_LastVia(extra.Get());
  VRefPtr<ISipVia> top;
  ASSERT_TRUE(request->get_LastVia(&top));
  EXPECT_NE(top.Get(), extra.Get());
  VString branch = top->get_Branch();
  EXPECT_EQ(branch.Find("z9hG4bK"), 0) << branch.GetConstData();
  VRefPtr<ISipViaList> now;
  ASSERT_TRUE(request->get_ViaList(&now));
  EXPECT_EQ(now->GetSize(), 2u);
}

// RFC 3261 8.1.1.7: a branch is unique across space and time; with ViaBranchLength N every
// one of the N digits after the cookie is its own random draw, so a longer branch is harder to
// guess, never a shorter one written twice; a length below the default still gets the
// default's digits, since fewer let the branches of live transactions collide. Over 64
// branches each digit position takes more than one value (a fixed digit would take one; the
// chance that a random one does is 16^-63).
TEST_F(SipMessageTest, EveryDigitOfANewBranchIsRandomAtEachConfiguredLength) {
  VKorvaneConfig* config = Factory()->GetConfig();
  const int savedLength = config->viaBranchLength;
  const bool savedDot = config->viaBranchDot;
  struct Case {
    int length;
    bool dot;
    size_t digits;
  } const cases[] = {{8, true, 8},  {16, true, 16}, {16, false, 16}, {23, true, 22},
                     {9, false, 8}, {1, true, 8},   {4, false, 8},   {7, true, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    config->viaBranchLength = c.length;
    config->viaBranchDot = c.dot;
    const std::string prefix = c.dot ? "z9hG4bK." : "z9hG4bK";
    std::vector<std::vector<bool> > seen(c.digits, std::vector<bool>(16, false));
    for (int n = 0; n < 64; ++n) {
      VRefPtr<ISipMessage> message = sipsamples::Parse(sipsamples::Invite());
      VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
      ASSERT_FALSE(request.IsNull());
      VRefPtr<ISipVia> ours =
          ParsedValue<ISipVia>(&IKorvaneFactory::CreateSipVia, "SIP/2.0/UDP 10.9.9.9:5060");
      request->put_LastVia(ours.Get());
      VRefPtr<ISipVia> top;
      ASSERT_TRUE(request->get_LastVia(&top));
      std::string branch = top->get_Branch().GetConstData();
      ASSERT_EQ(branch.size(), prefix.size() + c.digits) << branch;
      ASSERT_EQ(branch.compare(0, prefix.size(), prefix), 0) << branch;
      for (size_t i = 0; i < c.digits; ++i) {
        const char d = branch[prefix.size() + i];
        const size_t v = d >= '0' && d <= '9' ? static_cast<size_t>(d - '0')
                         : d >= 'a' && d <= 'f' ? static_cast<size_t>(d - 'a' + 10)
                                                : 16;
        ASSERT_LT(v, 16u) << branch;
        seen[i][v] = true;
      }
      if (c.digits > 8) {
        EXPECT_NE(branch.substr(prefix.size(), 8), branch.substr(prefix.size() + 8, 8)) << branch;
      }
    }
    for (size_t i = 0; i < c.digits; ++i) {
      int values = 0;
      for (bool b : seen[i]) values += b ? 1 : 0;
      EXPECT_GT(values, 1) << "digit " << i << " never changed";
    }
  }
  config->viaBranchLength = savedLength;
  config->viaBranchDot = savedDot;
}

TEST_F(SipMessageTest, ReferredByIsReadFromItsExtensionHeaderAsASipUri) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  ISipUri* uri = nullptr;
  EXPECT_FALSE(request->get_ReferredBy(&uri));
  message->put_Header(ISipHeader::REFERRED_BY, "sip:carol@chicago.example.com");
  ASSERT_TRUE(request->get_ReferredBy(&uri));
  EXPECT_EQ(uri->get_User(), "carol");
  EXPECT_EQ(uri->GetRefCnt(), 1);
  uri->Release();
}

TEST_F(SipMessageTest, ContactWildcardStaysWhenFalseIsPut) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  EXPECT_FALSE(request->IsWildcardAtContact());
  request->put_Contact(true);
  EXPECT_TRUE(request->IsWildcardAtContact());
  request->put_Contact(false);
  EXPECT_TRUE(request->IsWildcardAtContact());
}

}  // namespace

namespace {

// One header line handed to the message the way the parser does: the name made from text,
// the parser standing at the value.
int PutHeader(const VRefPtr<ISipMessage>& message, const char* name, const std::string& value) {
  VRefPtr<ISipHeader> header;
  Factory()->CreateSipHeader(&header);
  header->put_Name(name);
  ParserOver over(value + "\r\n");
  return message->put_Header(header.Get(), over.parser.Get());
}

int Logged(const std::string& prefix) {
  int count = 0;
  for (const auto& line : korvanetest::LinesWithTag("TsZIDAZIZ")) {
    if (line.rfind(prefix, 0) == 0) ++count;
  }
  return count;
}

TEST_F(SipMessageTest, PutHeaderResultsFollowTheKindAndWhatIsAlreadyHeld) {
  const std::string auth =
      "Digest username=\"a\", realm=\"r\", nonce=\"n\", uri=\"sip:x\", response=\"0\"";
  struct Step {
    const char* name;
    std::string value;
    int result;
    const char* line;  // logged once by this step, or null
  };
  struct Case {
    const char* what;
    int type;
    std::vector<Step> steps;
  } cases[] = {
      {"a second Call-ID",
       ISipMessage::REQUEST,
       {{"Call-ID", "one@host", 1, nullptr},
        {"Call-ID", "two@host", -1, "'Call-ID' header is already existed"}}},
      {"a second Event and Call-Info",
       ISipMessage::REQUEST,
       {{"Event", "presence", 1, nullptr},
        {"Event", "dialog", 0, "'Event' header is already existed"},
        {"Call-Info", "<http://example.com/a.jpg>;purpose=icon", 1, nullptr},
        {"Call-Info", "<http://example.com/b.jpg>", 0, "'Call-Info' header is already existed"}}},
      {"a second Authorization",
       ISipMessage::REQUEST,
       {{"Authorization", auth, 1, nullptr},
        {"Authorization", auth, -1, nullptr},
        {"Proxy-Authorization", auth, 1, nullptr},
        {"Proxy-Authorization", auth, -1, nullptr}}},
      {"request-only headers in a response",
       ISipMessage::RESPONSE,
       {{"Authorization", auth, 0, "The message is not request"},
        {"Route", "<sip:p.example.com;lr>", 0, "The message is not request"}}},
      {"challenges in a request",
       ISipMessage::REQUEST,
       {{"WWW-Authenticate", "Digest realm=\"r\", nonce=\"n\"", 0, "The message is not response"},
        {"Proxy-Authenticate", "Digest realm=\"r\", nonce=\"n\"", 0,
         "The message is not response"}}},
      {"values that do not read",
       ISipMessage::REQUEST,
       {{"Via", "nonsense", -1, nullptr}, {"CSeq", "abc INVITE", -1, nullptr}}},
      {"headers kept as text",
       ISipMessage::REQUEST,
       {{"Allow", "INVITE, BYE", 1, nullptr},
        {"X-Unknown", "anything at all", 1, nullptr},
        {"Expires", "30", 1, nullptr}}},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipMessage> message = NewMessage(c.type);
    ASSERT_TRUE(message->StartParse());
    for (const Step& s : c.steps) {
      qxplatform::LogCaptureClear();
      EXPECT_EQ(PutHeader(message, s.name, s.value), s.result) << c.what << ": " << s.name;
      if (s.line) {
        EXPECT_EQ(Logged(s.line), 1) << c.what << ": " << s.name;
      }
    }
  }
}

TEST_F(SipMessageTest, TheFirstOfTwoSingleValuesStays) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  message->StartParse();
  PutHeader(message, "Call-ID", "one@host");
  PutHeader(message, "Call-ID", "two@host");
  PutHeader(message, "Event", "presence");
  PutHeader(message, "Event", "dialog");
  VString text;
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::CALL_ID, text));
  EXPECT_EQ(text, "one@host");
  ASSERT_TRUE(message->get_HeaderEx(ISipHeader::EVENT, text));
  EXPECT_EQ(text, "presence");
  // Extension headers are found by number, and the unknown one by name.
  PutHeader(message, "Allow", "INVITE, BYE");
  PutHeader(message, "X-Unknown", "anything at all");
  EXPECT_EQ(message->GetHeader(ISipHeader::ALLOW), "INVITE, BYE");
  VString unknown;
  EXPECT_TRUE(sipsamples::AsRequest(message)->GetHeaderValue("X-Unknown", unknown));
  EXPECT_EQ(unknown, "anything at all");
}

TEST_F(SipMessageTest, ARequestsCSeqNamesItsRequestLineMethodAResponseTakesTheCSeqMethod) {
  VRefPtr<ISipMessage> request = NewMessage(ISipMessage::REQUEST);
  request->put_SipMethod(Method(ISipMethod::INFO).Get());
  // RFC 3261 section 8.1.1.5: the CSeq method matches the request's.
  EXPECT_NE(PutHeader(request, "CSeq", "5 OPTIONS"), 1);
  EXPECT_NE(PutHeader(request, "CSeq", "5 info"), 1);
  EXPECT_EQ(PutHeader(request, "CSeq", "5 INFO"), 1);
  EXPECT_EQ(sipsamples::AsRequest(request)->get_SipMethod()->c_enum(), ISipMethod::INFO);
  EXPECT_EQ(sipsamples::AsRequest(request)->get_CSeqNumber(), 5u);
  // Any number below 2^31, 0 included.
  EXPECT_EQ(PutHeader(request, "CSeq", "0 INFO"), 1);
  EXPECT_EQ(sipsamples::AsRequest(request)->get_CSeqNumber(), 0u);
  EXPECT_EQ(PutHeader(request, "CSeq", "2147483647 INFO"), 1);
  EXPECT_NE(PutHeader(request, "CSeq", "2147483648 INFO"), 1);
  EXPECT_EQ(sipsamples::AsRequest(request)->get_CSeqNumber(), 2147483647u);
  VRefPtr<ISipMessage> response = NewMessage(ISipMessage::RESPONSE);
  EXPECT_EQ(PutHeader(response, "CSeq", "6 SUBSCRIBE"), 1);
  EXPECT_EQ(sipsamples::AsResponse(response)->get_SipMethod()->c_enum(), ISipMethod::SUBSCRIBE);
}

TEST_F(SipMessageTest, ARequestsCSeqNamesAnExtensionMethodWholeAndInItsCase) {
  VRefPtr<ISipMessage> request = NewMessage(ISipMessage::REQUEST);
  VRefPtr<ISipMethod> method;
  ASSERT_TRUE(Factory()->CreateSipMethod(&method));
  method->put_Name("FOO");
  request->put_SipMethod(method.Get());
  EXPECT_NE(PutHeader(request, "CSeq", "7 FO"), 1);
  EXPECT_NE(PutHeader(request, "CSeq", "7 FOOD"), 1);
  EXPECT_NE(PutHeader(request, "CSeq", "7 Foo"), 1);
  EXPECT_NE(PutHeader(request, "CSeq", "7"), 1);
  EXPECT_EQ(PutHeader(request, "CSeq", "7 FOO"), 1);
  EXPECT_EQ(sipsamples::AsRequest(request)->get_CSeqNumber(), 7u);
}

TEST_F(SipMessageTest, AuthorizationAccessorsReplaceRemoveAndForwardTheCredential) {
  VRefPtr<ISipMessage> message = NewMessage(ISipMessage::REQUEST);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  CSipMessage* object = static_cast<CSipMessage*>(message.Get());
  VRefPtr<ISipCredential> credential;
  ASSERT_TRUE(Factory()->CreateSipCredential(&credential));
  object->put_Authorization(credential.Get());  // nothing held: nothing happens
  EXPECT_EQ(credential->GetRefCnt(), 1);
  VRefPtr<ISipAuthorization> authorization;
  ASSERT_TRUE(Factory()->CreateSipAuthorization(&authorization));
  request->put_Authorization(authorization.Get());
  object->put_Authorization(credential.Get());
  VRefPtr<ISipCredential> held;
  EXPECT_TRUE(authorization->get_Credential(&held));
  EXPECT_EQ(held.Get(), credential.Get());
  request->put_Authorization(nullptr);
  VRefPtr<ISipAuthorization> none;
  EXPECT_FALSE(request->get_Authorization(&none));
  EXPECT_EQ(authorization->GetRefCnt(), 1);
}

TEST_F(SipMessageTest, ChangesToTheRouteListShowButChangesToCopiedListsDoNot) {
  std::string text =
      "INVITE sip:bob@example.com SIP/2.0\r\n"
      "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa\r\n"
      "From: <sip:alice@example.com>;tag=1\r\n"
      "To: <sip:bob@example.com>\r\n"
      "Call-ID: routes\r\n"
      "CSeq: 1 INVITE\r\n"
      "Route: <sip:p1.example.com;lr>\r\n"
      "Record-Route: <sip:r1.example.com;lr>\r\n"
      "Content-Length: 0\r\n\r\n";
  VRefPtr<ISipMessage> message = sipsamples::Parse(text);
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  ASSERT_FALSE(request.IsNull()) << korvanetest::Dump();
  VRefPtr<ISipRouteList> routes;
  ASSERT_TRUE(request->get_RouteList(&routes));
  VRefPtr<ISipRoute> extra;
  ASSERT_TRUE(Factory()->CreateSipRoute(&extra));
  routes->put_Route(extra.Get());
  VRefPtr<ISipRouteList> again;
  ASSERT_TRUE(request->get_RouteList(&again));
  EXPECT_EQ(again->GetSize(), 2u);
  VRefPtr<ISipRecordRouteList> records;
  ASSERT_TRUE(request->get_RecordRouteList(&records));
  records->put_Route(extra.Get());
  VRefPtr<ISipRecordRouteList> recordsAgain;
  ASSERT_TRUE(request->get_RecordRouteList(&recordsAgain));
  EXPECT_EQ(recordsAgain->GetSize(), 1u);
}

TEST_F(SipMessageTest, RequestTransportIsUdpForASipUriAndRefusedForTel) {
  struct Case {
    const char* uri;
    bool ok;
    int transport;
  } cases[] = {
      {"sip:bob@example.com", true, 2},
      {"sip:bob@example.com;transport=tcp", true, 0},
      {"tel:+15551234567", false, -1},
  };
  for (const Case& c : cases) {
    std::string text = std::string("OPTIONS ") + c.uri +
                       " SIP/2.0\r\n"
                       "Via: SIP/2.0/UDP a.example.com;branch=z9hG4bKa\r\n"
                       "From: <sip:alice@example.com>;tag=1\r\n"
                       "To: <sip:bob@example.com>\r\n"
                       "Call-ID: transport\r\n"
                       "CSeq: 1 OPTIONS\r\n\r\n";
    VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(sipsamples::Parse(text));
    ASSERT_FALSE(request.IsNull()) << c.uri << korvanetest::Dump();
    int transport = -1;
    EXPECT_EQ(request->get_RequestTransport(&transport), c.ok) << c.uri;
    if (c.ok) {
      EXPECT_EQ(transport, c.transport) << c.uri;
    }
  }
}

}  // namespace
