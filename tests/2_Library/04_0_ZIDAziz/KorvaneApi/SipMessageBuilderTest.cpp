#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "CSipMessage.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IRouteInfo.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipEvent.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipOptionTags.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipViaList.h"
#include "KorvaneApi/SipRequestBuilder.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "PacketMemoryPool.h"
#include "SipMessageSamples.h"
#include "StubSipValues.h"

namespace {

using namespace korvanetest;

const char kBuilderSource[] = "2_Library/04_0_ZIDAziz/KorvaneApi/CSipMessageBuilder.cpp";

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

VRefPtr<TextUri> Uri(const char* text) {
  VRefPtr<TextUri> uri = Make<TextUri>();
  uri->text = text;
  return uri;
}

VRefPtr<TextFromTo> Pair(const char* from, const char* to) {
  VRefPtr<TextFromTo> pair = Make<TextFromTo>();
  pair->text = std::string("From: <") + from + ">;tag=f1\r\nTo: <" + to + ">\r\n";
  return pair;
}

VRefPtr<TextCallID> CallId(const char* text) {
  VRefPtr<TextCallID> id = Make<TextCallID>();
  id->text = std::string("Call-ID: ") + text + "\r\n";
  return id;
}

// A request of the method to bob, from alice, CSeq 1, with one Via.
struct Request {
  VRefPtr<IKorvaneRequest> view;
  VRefPtr<TextUri> uri = Uri("sip:bob@127.0.0.1");
  VRefPtr<TextFromTo> pair = Pair("sip:alice@a.example", "sip:bob@b.example");
  VRefPtr<TextCallID> callId = CallId("c1@a.example");
  CSipMessage* object() const { return dynamic_cast<CSipMessage*>(view.Get()); }
  std::string Text() const {
    std::vector<char> buffer(PacketMemoryPool::kBufferSize, '\0');
    int n = view->EncodeRequest(buffer.data());
    return std::string(buffer.data(), static_cast<size_t>(n));
  }
};

Request NewRequest(const char* method, uint32_t cseq = 1) {
  Request r;
  EXPECT_TRUE(
      CSipMessage::CreateRequest(method, r.uri.Get(), r.pair.Get(), r.callId.Get(), &r.view));
  if (r.view.IsNull()) return r;
  r.view->put_CSeqNumber(cseq);
  VRefPtr<ISipViaList> vias;
  EXPECT_TRUE(Factory()->CreateSipViaList(&vias));
  Cursor cursor("SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKa1");
  EXPECT_TRUE(vias->Parse(cursor.Get()));
  r.view->put_ViaList(vias.Get());
  return r;
}

VRefPtr<ISipVia> TopVia(IKorvaneRequest* r) {
  VRefPtr<ISipVia> via;
  r->get_LastVia(&via);
  return via;
}

// A failed check whose logger line and Android line spell the expression differently.
bool CheckLogged(const std::string& logText, const std::string& lineText) {
  bool logger = false;
  for (const auto& line : LinesWithTag("TsZIDAZIZ")) {
    if (line.rfind("<ASSERT> exp:" + logText + "        [KorvaneApi, ", 0) == 0) logger = true;
  }
  bool android = false;
  for (const auto& line : LinesWithTag("ZIDAZIZ")) {
    if (line.rfind("<ASSERT> exp:" + lineText + ", " + kBuilderSource + "(", 0) == 0) {
      android = true;
    }
  }
  return logger && android;
}

class SipMessageBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipMessageBuilderTest, CreateRequestHoldsMethodUriPairAndCallIdAndNothingElse) {
  Request r = NewRequest("OPTIONS", 0);
  ASSERT_FALSE(r.view.IsNull());
  ASSERT_NE(r.view->get_SipMethod(), nullptr);
  EXPECT_EQ(r.view->get_SipMethod()->c_enum(), ISipMethod::OPTIONS);
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(r.view->get_RequestURI(&uri));
  EXPECT_EQ(uri.Get(), static_cast<ISipUri*>(r.uri.Get()));
  VRefPtr<ISipFromTo> pair;
  ASSERT_TRUE(r.view->get_FromTo(&pair));
  EXPECT_EQ(pair.Get(), static_cast<ISipFromTo*>(r.pair.Get()));
  EXPECT_EQ(r.view->get_CSeqNumber(), 0u);
  VRefPtr<ISipID> id;
  EXPECT_FALSE(r.view->get_SipID(&id));
  // Written, it carries Max-Forwards 70 from the writer.
  EXPECT_NE(r.Text().find("Max-Forwards: 70\r\n"), std::string::npos);
}

TEST_F(SipMessageBuilderTest, TheRequestUriOfARegisterIsThePairsDomain) {
  VRefPtr<TextFromTo> pair = Pair("sip:alice@a.example", "sip:alice@a.example");
  pair->requestUri = Uri("sip:alice@a.example");
  pair->domainUri = Uri("sip:a.example");
  VRefPtr<TextCallID> id = CallId("r1");
  struct Case {
    const char* method;
    const char* uri;
  };
  const Case cases[] = {{"REGISTER", "sip:a.example"}, {"INVITE", "sip:alice@a.example"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    VRefPtr<IKorvaneRequest> request;
    ASSERT_TRUE(CSipMessage::CreateRequest(c.method, pair.Get(), id.Get(), &request));
    VRefPtr<ISipUri> uri;
    ASSERT_TRUE(request->get_RequestURI(&uri));
    EXPECT_EQ(static_cast<TextUri*>(uri.Get())->text, c.uri);
    // The free form by method number gives the same URI.
    VRefPtr<ISipUri> byNumber(
        CreateRequestUri(c.method[0] == 'R' ? ISipMethod::REGISTER : ISipMethod::INVITE,
                         pair.Get()),
        true);
    EXPECT_EQ(byNumber.Get(), uri.Get());
  }
  // No URI from the pair: no request.
  VRefPtr<TextFromTo> empty = Pair("sip:x@y", "sip:x@y");
  VRefPtr<IKorvaneRequest> request;
  EXPECT_FALSE(CSipMessage::CreateRequest("INVITE", empty.Get(), id.Get(), &request));
  EXPECT_EQ(CreateRequestUri(ISipMethod::INVITE, empty.Get()), nullptr);
  EXPECT_EQ(LoggedBy("CreateRequestUri() fail", "CreateRequestUri"), 1) << Dump();
}

TEST_F(SipMessageBuilderTest, FreeCreateRequestTakesAMethodNumber) {
  VRefPtr<TextUri> uri = Uri("sip:bob@b");
  VRefPtr<IKorvaneRequest> request;
  ASSERT_TRUE(CreateRequest(ISipMethod::MESSAGE, uri.Get(), nullptr, nullptr, &request));
  EXPECT_STREQ(request->get_SipMethod()->c_str(), "MESSAGE");
  EXPECT_FALSE(CreateRequest(ISipMethod::MESSAGE, uri.Get(), nullptr, nullptr, nullptr));
  EXPECT_EQ(LoggedBy("CreateRequest() fail", "CreateRequest"), 1) << Dump();
}

TEST_F(SipMessageBuilderTest, CreateResponseSharesPairCallIdAndViasOfTheRequest) {
  Request r = NewRequest("INVITE", 3);
  VRefPtr<ISipEvent> event;
  ASSERT_TRUE(Factory()->CreateSipEvent(&event));
  event->put_Package("dialog");
  r.view->put_Event(event.Get());
  VRefPtr<IKorvaneResponse> response;
  ASSERT_TRUE(r.view->CreateResponse(180, &response)) << Dump();
  VRefPtr<ISipMessage> common;
  ASSERT_TRUE(response->get_SipMessage(&common));
  int type = -1;
  common->get_MessageType(&type);
  EXPECT_EQ(type, ISipMessage::RESPONSE);
  EXPECT_EQ(response->get_StatusCode(), 180);
  EXPECT_EQ(response->get_SipMethod()->c_enum(), ISipMethod::INVITE);
  EXPECT_EQ(response->get_CSeqNumber(), 3u);
  VRefPtr<ISipFromTo> pair;
  ASSERT_TRUE(response->get_FromTo(&pair));
  EXPECT_EQ(pair.Get(), static_cast<ISipFromTo*>(r.pair.Get()));
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(response->get_CallID(&callId));
  EXPECT_EQ(callId.Get(), static_cast<ISipCallID*>(r.callId.Get()));
  VRefPtr<ISipVia> via;
  ASSERT_TRUE(response->get_LastVia(&via));
  EXPECT_EQ(via.Get(), TopVia(r.view.Get()).Get());
  VRefPtr<ISipID> id;
  EXPECT_TRUE(response->get_SipID(&id));
  // A To tag set through the response's pair is the request's too.
  VRefPtr<ISipTag> tag;
  ASSERT_TRUE(Factory()->CreateSipTag(&tag));
  tag->put_Tag(VString("t9"));
  pair->put_ServerTag(tag.Get());
  VRefPtr<ISipTag> seen;
  ASSERT_TRUE(r.view->get_ServerTag(&seen));
  EXPECT_EQ(seen.Get(), tag.Get());
  // The response writes the request's Event.
  VRefPtr<ISipPacket> packet;
  ASSERT_TRUE(response->CreateResponsePacket(&packet)) << Dump();
}

TEST_F(SipMessageBuilderTest, CreateResponseAndItsCopyCarryNoMaxForwardsOrAllow) {
  Request r = NewRequest("INVITE");
  auto maxForwards = Make<TextMaxForwards>();
  maxForwards->text = "Max-Forwards: 5\r\n";
  r.view->put_MaxForwards(maxForwards.Get());
  VRefPtr<IKorvaneResponse> response;
  ASSERT_TRUE(r.view->CreateResponse(200, &response));
  VRefPtr<ISipMaxForwards> held;
  EXPECT_FALSE(dynamic_cast<CSipMessage*>(response.Get())->get_MaxForwards(&held));
  VRefPtr<ISipMessage> target;
  ASSERT_TRUE(Factory()->CreateSipMessage(&target));
  ASSERT_TRUE(response->CopyResponseTo(target.Get()));
  VRefPtr<IKorvaneResponse> copy;
  ASSERT_TRUE(target->get_Response(&copy));
  EXPECT_EQ(copy->get_StatusCode(), 200);
  EXPECT_EQ(copy->get_CSeqNumber(), 1u);
  EXPECT_EQ(copy->get_SipMethod(), response->get_SipMethod());
  VRefPtr<ISipID> id;
  EXPECT_TRUE(copy->get_SipID(&id));
  EXPECT_FALSE(response->CopyResponseTo(nullptr));
}

TEST_F(SipMessageBuilderTest, CopyResponseToRefusesAResponseToAck) {
  Request ack = NewRequest("ACK");
  VRefPtr<IKorvaneResponse> response;
  ASSERT_TRUE(ack.view->CreateResponse(200, &response));
  VRefPtr<ISipMessage> target;
  ASSERT_TRUE(Factory()->CreateSipMessage(&target));
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(response->CopyResponseTo(target.Get()));
  EXPECT_TRUE(AssertionLogged("false", kBuilderSource)) << Dump();
}

TEST_F(SipMessageBuilderTest, AckFromAnErrorGoesToTheGivenUriWithTheSameCSeq) {
  struct Case {
    int code;
    bool asserted;
  };
  const Case cases[] = {{486, false}, {200, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    qxplatform::LogCaptureClear();
    Request r = NewRequest("INVITE", 4);
    VRefPtr<IKorvaneResponse> response;
    ASSERT_TRUE(r.view->CreateResponse(c.code, &response));
    VRefPtr<TextUri> target = Uri("sip:bob@10.0.0.1");
    VRefPtr<IKorvaneRequest> ack;
    ASSERT_TRUE(response->CreateAckFromError(target.Get(), &ack));
    EXPECT_STREQ(ack->get_SipMethod()->c_str(), "ACK");
    EXPECT_EQ(ack->get_CSeqNumber(), 4u);
    VRefPtr<ISipUri> uri;
    ASSERT_TRUE(ack->get_RequestURI(&uri));
    EXPECT_EQ(uri.Get(), static_cast<ISipUri*>(target.Get()));
    VRefPtr<ISipID> id;
    EXPECT_TRUE(ack->get_SipID(&id));
    EXPECT_EQ(CheckLogged("QSIP_RCLASS_ERROR(m_pStatusCode->c_enum()) && pRequestURI != NULL",
                          "( (m_pStatusCode->c_enum()) >= 300 ) && pRequestURI != __null"),
              c.asserted)
        << Dump();
  }
}

TEST_F(SipMessageBuilderTest, AckAndByeFromAnOkGoToItsContact) {
  Request r = NewRequest("INVITE", 1);
  VRefPtr<IKorvaneResponse> ok;
  ASSERT_TRUE(r.view->CreateResponse(200, &ok));
  VRefPtr<IKorvaneRequest> none;
  EXPECT_FALSE(ok->CreateRequestFromOk(ISipMethod::ACK, &none));  // no Contact yet

  auto contacts = Make<TextContactList>();
  auto contact = Make<TextContact>();
  VRefPtr<TextUri> remote = Uri("sip:bob@10.0.0.2:5062");
  contact->uri = remote;
  contacts->put_Contact(contact.Get());
  dynamic_cast<CSipMessage*>(ok.Get())->put_ContactList(contacts.Get());
  struct Case {
    int method;
    const char* name;
    uint32_t cseq;
  };
  const Case cases[] = {{ISipMethod::ACK, "ACK", 1}, {ISipMethod::BYE, "BYE", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qxplatform::LogCaptureClear();
    VRefPtr<IKorvaneRequest> request;
    ASSERT_TRUE(ok->CreateRequestFromOk(c.method, &request)) << Dump();
    EXPECT_STREQ(request->get_SipMethod()->c_str(), c.name);
    EXPECT_EQ(request->get_CSeqNumber(), c.cseq);
    VRefPtr<ISipUri> uri;
    ASSERT_TRUE(request->get_RequestURI(&uri));
    EXPECT_EQ(uri.Get(), static_cast<ISipUri*>(remote.Get()));
    VRefPtr<ISipID> id;
    EXPECT_TRUE(request->get_SipID(&id));
    EXPECT_TRUE(korvanetest::LinesWithTag("ZIDAZIZ").empty()) << Dump();
  }
  // Any other method is asserted and still built.
  VRefPtr<IKorvaneRequest> other;
  ok->CreateRequestFromOk(ISipMethod::INFO, &other);
  EXPECT_TRUE(
      AssertionLogged("nMethod == ISipMethod::ACK || nMethod == ISipMethod::BYE", kBuilderSource));
}

TEST_F(SipMessageBuilderTest, CancelCarriesTheCSeqRoutesAndAcceptContactOfTheRequest) {
  Request r = NewRequest("INVITE", 7);
  r.view->put_Header("Accept-Contact", "*;audio");
  auto routes = Make<TextRouteList>();
  routes->text = "Route: <sip:p1;lr>\r\n";
  r.view->put_RouteList(routes.Get());
  VRefPtr<IKorvaneRequest> cancel;
  ASSERT_TRUE(r.view->CreateCancel(&cancel)) << Dump();
  EXPECT_STREQ(cancel->get_SipMethod()->c_str(), "CANCEL");
  EXPECT_EQ(cancel->get_CSeqNumber(), 7u);
  EXPECT_STREQ(cancel->GetHeader(ISipHeader::ACCEPT_CONTACT).GetConstData(), "*;audio");
  VRefPtr<ISipRouteList> held;
  EXPECT_TRUE(cancel->get_RouteList(&held));
  VRefPtr<ISipViaList> vias;
  EXPECT_FALSE(cancel->get_ViaList(&vias));  // the caller gives it the request's top Via
  VRefPtr<ISipID> id;
  EXPECT_TRUE(cancel->get_SipID(&id));
  for (const char* method : {"ACK", "CANCEL"}) {
    SCOPED_TRACE(method);
    qxplatform::LogCaptureClear();
    Request other = NewRequest(method);
    VRefPtr<IKorvaneRequest> refused;
    EXPECT_FALSE(other.view->CreateCancel(&refused));
    EXPECT_TRUE(AssertionLogged("nMethod != ISipMethod::CANCEL && nMethod != ISipMethod::ACK",
                                kBuilderSource))
        << Dump();
  }
}

TEST_F(SipMessageBuilderTest, CopyRequestKeepsSupportedOnlyForSubscribe) {
  struct Case {
    const char* method;
    bool supported;
  };
  // An extension method (RFC 3261 section 7.1) is copied by its name, with no assertion.
  const Case cases[] = {{"SUBSCRIBE", true}, {"INVITE", false}, {"FROB", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    qxplatform::LogCaptureClear();
    Request r = NewRequest(c.method, 9);
    VRefPtr<ISipSupported> supported;
    ASSERT_TRUE(Factory()->CreateSipSupported(&supported));
    supported->put_Option("eventlist");
    r.view->put_Supported(supported.Get());
    r.view->put_Header("X-Kept", "1");
    r.view->SetHostAddress(VString("10.1.1.1"));
    r.view->SetHostPort(5099);
    VRefPtr<IKorvaneRequest> copy;
    ASSERT_TRUE(r.view->CopyRequest(&copy));
    EXPECT_NE(copy->get_SipMethod(), r.view->get_SipMethod());  // a method object of its own
    EXPECT_STREQ(copy->get_SipMethod()->c_str(), c.method);
    EXPECT_EQ(copy->get_CSeqNumber(), 9u);
    EXPECT_STREQ(copy->GetHostAddress().GetConstData(), "10.1.1.1");
    EXPECT_EQ(copy->GetHostPort(), 5099);
    EXPECT_EQ(TopVia(copy.Get()).Get(), TopVia(r.view.Get()).Get());
    Request written;
    written.view = copy;
    std::string text = written.Text();
    EXPECT_EQ(text.find("Supported: eventlist") != std::string::npos, c.supported) << text;
    EXPECT_NE(text.find("X-Kept: 1\r\n"), std::string::npos) << text;
    VRefPtr<ISipID> id;
    EXPECT_FALSE(copy->get_SipID(&id));

    // Into a message of the caller's: everything but the Via list.
    VRefPtr<ISipMessage> target;
    ASSERT_TRUE(Factory()->CreateSipMessage(&target));
    target->put_MessageType(ISipMessage::REQUEST);
    VRefPtr<IKorvaneRequest> into;
    ASSERT_TRUE(target->get_Request(&into));
    ASSERT_TRUE(r.view->CopyRequest(into.Get()));
    EXPECT_STREQ(into->get_SipMethod()->c_str(), c.method);
    EXPECT_EQ(into->get_CSeqNumber(), 9u);
    VRefPtr<ISipViaList> vias;
    EXPECT_FALSE(into->get_ViaList(&vias));
    EXPECT_FALSE(qxplatform::LogCaptureContains("", "<ASSERT>")) << Dump();
  }
}

TEST_F(SipMessageBuilderTest, ReverseRequestGoesFromTheOldToToTheOldFrom) {
  Request r = NewRequest("INVITE", 5);
  VRefPtr<TextFromTo> reverse = Pair("sip:bob@b.example", "sip:alice@a.example");
  reverse->requestUri = Uri("sip:alice@a.example");
  r.pair->reverse = reverse;
  VRefPtr<IKorvaneRequest> back;
  ASSERT_TRUE(r.view->CreateReverseRequest(&back)) << Dump();
  EXPECT_STREQ(back->get_SipMethod()->c_str(), "INVITE");
  EXPECT_EQ(back->get_CSeqNumber(), 0u);
  VRefPtr<ISipFromTo> pair;
  ASSERT_TRUE(back->get_FromTo(&pair));
  EXPECT_EQ(pair.Get(), static_cast<ISipFromTo*>(reverse.Get()));
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(back->get_RequestURI(&uri));
  EXPECT_EQ(static_cast<TextUri*>(uri.Get())->text, "sip:alice@a.example");
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(back->get_CallID(&callId));
  EXPECT_EQ(callId.Get(), static_cast<ISipCallID*>(r.callId.Get()));

  Request bye = NewRequest("BYE");
  bye.pair->reverse = reverse;
  qxplatform::LogCaptureClear();
  VRefPtr<IKorvaneRequest> refused;
  EXPECT_FALSE(bye.view->CreateReverseRequest(&refused));
  EXPECT_TRUE(AssertionLogged("false", kBuilderSource)) << Dump();
}

TEST_F(SipMessageBuilderTest, RoutedSubRequestsOfInviteAndRefer) {
  struct Case {
    const char* own;
    const char* method;
    bool built;
  };
  const Case cases[] = {
      {"INVITE", "UPDATE", true},  {"INVITE", "INFO", true},  {"INVITE", "INVITE", false},
      {"INVITE", "CANCEL", false}, {"REFER", "NOTIFY", true}, {"REFER", "INVITE", true},
      {"OPTIONS", "INFO", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.own) + " -> " + c.method);
    qxplatform::LogCaptureClear();
    Request r = NewRequest(c.own, 11);
    auto routes = Make<TextRouteList>();
    routes->text = "Route: <sip:p1;lr>\r\n";
    r.view->put_RouteList(routes.Get());
    VRefPtr<IKorvaneRequest> sub;
    EXPECT_EQ(r.view->CreateRoutedSubRequest(c.method, &sub), c.built) << Dump();
    if (!c.built) {
      EXPECT_TRUE(AssertionLogged("false", kBuilderSource)) << Dump();
      continue;
    }
    EXPECT_STREQ(sub->get_SipMethod()->c_str(), c.method);
    EXPECT_EQ(sub->get_CSeqNumber(), 11u);
    VRefPtr<ISipRouteList> held;
    EXPECT_TRUE(sub->get_RouteList(&held));
  }
  qxplatform::LogCaptureClear();
  Request r = NewRequest("INVITE");
  VRefPtr<IKorvaneRequest> sub;
  r.view->CreateRoutedSubRequest("CANCEL", &sub);
  EXPECT_TRUE(CheckLogged("V_STRCMP(szNewMethod, QSIP_METHOD_CANCEL) != 0",
                          "strcmp(szNewMethod, \"CANCEL\") != 0"))
      << Dump();
}

TEST_F(SipMessageBuilderTest, RouteInfoIsNeverAppliedToARegister) {
  Request r = NewRequest("REGISTER");
  VRefPtr<IRouteInfo> info;
  ASSERT_TRUE(Factory()->CreateRouteInfo(&info));
  VRefPtr<ISipUri> before;
  r.view->get_RequestURI(&before);
  EXPECT_FALSE(r.view->put_RouteInfo(info.Get()));
  VRefPtr<ISipUri> after;
  r.view->get_RequestURI(&after);
  EXPECT_EQ(before.Get(), after.Get());
}

TEST_F(SipMessageBuilderTest, BuildersOnTheWrongKindAssertAndGoOn) {
  Request r = NewRequest("INVITE");
  VRefPtr<IKorvaneResponse> response;
  ASSERT_TRUE(r.view->CreateResponse(200, &response));
  qxplatform::LogCaptureClear();
  CSipMessage* object = dynamic_cast<CSipMessage*>(response.Get());
  VRefPtr<IKorvaneResponse> again;
  object->CreateResponse(200, &again);
  EXPECT_TRUE(AssertionLogged("m_nMessageType == REQUEST", kBuilderSource)) << Dump();
  qxplatform::LogCaptureClear();
  VRefPtr<IKorvaneRequest> ack;
  r.object()->CreateAckFromError(r.uri.Get(), &ack);
  EXPECT_TRUE(AssertionLogged("m_nMessageType == RESPONSE", kBuilderSource)) << Dump();
}

}  // namespace

namespace {

VRefPtr<IVSockAddr> Address(const char* host, unsigned short port) {
  VRefPtr<IVSockAddr> address;
  IBaseApi::GetBaseFactory()->CreateSockAddr(&address, 4);
  address->SetAddress(VString(host));
  address->SetPort(port);
  return address;
}

// The URI text of the message's first Contact, or "<none>".
template <class View>
std::string ContactUri(View* view) {
  VRefPtr<ISipContact> contact;
  VRefPtr<ISipUri> uri;
  if (!view->get_Contact(&contact) || !contact->get_Uri(&uri)) return "<none>";
  return uri->Encode(0).GetConstData();
}

TEST_F(SipMessageBuilderTest, ClientContactTakesTheUserOfTheFromUri) {
  struct Case {
    const char* from;  // null: the pair has no From
    const char* contact;
  };
  const Case cases[] = {{"<sip:alice@a.example>;tag=1", "sip:alice@127.0.0.1:5070"},
                        {"\"Bob\" <sip:bob@b.example:5080>", "sip:bob@127.0.0.1:5070"},
                        {nullptr, "sip:127.0.0.1:5070"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from ? c.from : "no From");
    VRefPtr<ISipFromTo> pair;
    ASSERT_TRUE(Factory()->CreateSipFromTo(&pair));
    if (c.from) {
      VString from(c.from);
      ASSERT_TRUE(pair->ParseFrom(from));
    }
    VRefPtr<IKorvaneRequest> request;
    ASSERT_TRUE(
        CSipMessage::CreateRequest("INVITE", Uri("sip:x@y").Get(), pair.Get(), nullptr, &request));
    EXPECT_TRUE(request->put_ClientContact(Address("127.0.0.1", 5070).Get()));
    EXPECT_EQ(ContactUri(request.Get()), c.contact);
    VRefPtr<ISipMessage> common;
    ASSERT_TRUE(request->get_SipMessage(&common));
    VRefPtr<ISipContactList> contacts;
    ASSERT_TRUE(common->get_ContactList(&contacts));
    EXPECT_EQ(contacts->GetSize(), 1u);
    // A second call replaces the list: still one Contact.
    EXPECT_TRUE(request->put_ClientContact(VString("carol"), Address("10.0.0.9", 5099).Get()));
    EXPECT_EQ(ContactUri(request.Get()), "sip:carol@10.0.0.9:5099");
    VRefPtr<ISipContactList> again;
    ASSERT_TRUE(common->get_ContactList(&again));
    EXPECT_EQ(again->GetSize(), 1u);
  }
}

TEST_F(SipMessageBuilderTest, ServerContactIsTheGivenUserAtTheGivenAddress) {
  Request r = NewRequest("INVITE");
  VRefPtr<IKorvaneResponse> response;
  ASSERT_TRUE(r.view->CreateResponse(200, &response));
  EXPECT_TRUE(response->put_ServerContact(VString("uas"), Address("127.0.0.1", 5062).Get()));
  EXPECT_EQ(ContactUri(response.Get()), "sip:uas@127.0.0.1:5062");
  // The request keeps its own Contact (none).
  VRefPtr<ISipContact> none;
  EXPECT_FALSE(r.view->get_Contact(&none));
}

}  // namespace

namespace {

TEST_F(SipMessageBuilderTest, RouteInfoOfAnOkRoutesTheByeThroughTheRecordedProxies) {
  VRefPtr<ISipMessage> ok = sipsamples::Parse(
      "SIP/2.0 200 OK\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKr1\r\n"
      "Record-Route: <sip:p1.example.com;lr>,<sip:p2.example.com;lr>\r\n"
      "From: <sip:alice@a.example>;tag=1\r\n"
      "To: <sip:bob@b.example>;tag=2\r\n"
      "Call-ID: route-call\r\n"
      "CSeq: 1 INVITE\r\n"
      "Contact: <sip:bob@192.0.2.4:5062>\r\n"
      "Content-Length: 0\r\n\r\n");
  ASSERT_FALSE(ok.IsNull()) << Dump();
  VRefPtr<IKorvaneResponse> response = sipsamples::AsResponse(ok);
  VRefPtr<IRouteInfo> info;
  ASSERT_TRUE(response->CreateRouteInfoFromResponse(&info));
  VRefPtr<IKorvaneRequest> bye;
  ASSERT_TRUE(response->CreateRequestFromOk(ISipMethod::BYE, &bye));
  EXPECT_TRUE(bye->put_RouteInfo(info.Get()));
  Request written;
  written.view = bye;
  std::string text = written.Text();
  EXPECT_EQ(text.rfind("BYE sip:bob@192.0.2.4:5062 SIP/2.0\r\n", 0), 0u) << text;
  size_t route = text.find("\r\nRoute: ");
  ASSERT_NE(route, std::string::npos) << text;
  std::string line = text.substr(route + 2, text.find("\r\n", route + 2) - route - 2);
  EXPECT_NE(line.find("p1.example.com"), std::string::npos) << line;
  EXPECT_NE(line.find("p2.example.com"), std::string::npos) << line;
  EXPECT_NE(text.find("CSeq: 2 BYE\r\n"), std::string::npos) << text;
  // Without a Contact there is no route information.
  VRefPtr<ISipMessage> bare = sipsamples::Parse(
      "SIP/2.0 200 OK\r\nVia: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bKr2\r\n"
      "From: <sip:alice@a.example>;tag=1\r\nTo: <sip:bob@b.example>;tag=2\r\n"
      "Call-ID: route-call-2\r\nCSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n");
  ASSERT_FALSE(bare.IsNull());
  VRefPtr<IRouteInfo> none;
  EXPECT_FALSE(sipsamples::AsResponse(bare)->CreateRouteInfoFromResponse(&none));
}

}  // namespace
