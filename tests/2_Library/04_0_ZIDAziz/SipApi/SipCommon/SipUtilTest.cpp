#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "SipApi/ISipFactory.h"
#include "SipApi/ISipStackManager.h"
#include "TestPeers.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipMethod.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneApi/SipRequestBuilder.h"
#include "SipCommon/SipCommonFactory.h"
#include "SipMessageSamples.h"
#include "SipStackManager.h"
#include "SipUtil.h"
#include "SipUtilTestRequests.h"
#include "UsageTestUtil.h"
#include "android/log_capture.h"

namespace {

using usagetest::Encode;
using usagetest::Logged;
using usagetest::NewLibraryRequest;

std::string Text(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

struct Case {
  int method;
  const char* methodName;
  bool contact;      // the request carries a Contact from the list
  bool multipart;
};

const Case kCases[] = {
    {6, "MESSAGE", false, false},
    {8, "OPTIONS", true, false},
    {5, "INVITE", true, true},
    {14, "SUBSCRIBE", true, false},
    {1, "BYE", false, false},
};

TEST(SipUtilTest, RequestTurnedIntoSipMessageAndBackKeepsItsFields) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.methodName);
    VRefPtr<ISipHeaders> h;
    ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    h->AddHeader("Via", "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK776asdhds");
    h->AddHeader("from", "\"Al \\\"B\\\"\" <sip:alice@192.0.2.1>;tag=1928301774");
    h->AddHeader("To", "<sip:bob@192.0.2.2>");
    h->AddHeader("call-id", "a84b4c76e66710@192.0.2.1");
    h->AddHeader("CSeq", (std::to_string(314159) + " " + c.methodName).c_str());
    h->AddHeader("Max-Forwards", "70");
    h->AddHeader("Contact", "<sip:alice@192.0.2.1:5062>");
    h->AddHeader("Subject", "lunch");
    h->AddHeader("X-Note", "one two");
    if (c.method == 14) h->AddHeader("Event", "presence");
    VRefPtr<IKorvaneRequest> request = NewLibraryRequest(c.method, "<sip:bob@192.0.2.2>");
    ASSERT_TRUE(request);
    ASSERT_TRUE(SipUtil::SetHeader(h.Get(), request.Get()));
    EXPECT_EQ(Text(h->GetValue(VString("User-Agent"), 0)), "Tovra ZEFRAN Stack");

    VRefPtr<ISipContents> body;
    if (c.multipart) {
      VRefPtr<ISipMultipartContents> m;
      ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipMultiContents(&m));
      m->SetContentType("multipart", "mixed");
      m->SetBoundary("b1");
      VRefPtr<ISipContents> part;
      ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipContents(&part));
      part->SetContentType("application", "sdp");
      part->SetContent("v=0\r\n");
      m->Add(part.Get());
      body = m.Get();
    } else {
      ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipContents(&body));
      body->SetContentType("text", "plain");
      body->AddContentParam("charset", "utf-8");
      body->SetContent("hello");
    }
    VRefPtr<ISipContent> content;
    ASSERT_TRUE(SipUtil::SipToKorvaneContent(body.Get(), &content));
    ASSERT_TRUE(request->put_Content(content.Get()));

    std::string text = Encode(request.Get());
    ASSERT_FALSE(text.empty());
    auto parsed = sipsamples::AsRequest(sipsamples::Parse(text));
    ASSERT_TRUE(parsed) << text;
    VRefPtr<ISipRequest> back;
    ASSERT_TRUE(SipUtil::ToISipRequest(parsed.Get(), &back)) << text;
    EXPECT_EQ(back->GetMethod(), c.method);
    EXPECT_EQ(Text(back->GetRequestUri()), "sip:bob@192.0.2.2");
    EXPECT_EQ(Text(back->GetValue("Subject")), "lunch");
    EXPECT_EQ(Text(back->GetValue("X-Note")), "one two");
    EXPECT_EQ(Text(back->GetValue("User-Agent")), "Tovra ZEFRAN Stack");
    EXPECT_EQ(Text(back->GetValue("Max-Forwards")), "70");
    // The dialog-forming headers as the written text carries them.
    EXPECT_NE(text.find("\r\nCall-ID: a84b4c76e66710@192.0.2.1\r\n"), std::string::npos);
    EXPECT_NE(text.find(std::string("\r\nCSeq: 314159 ") + c.methodName + "\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("\r\nFrom: \"Al \\\"B\\\"\" <sip:alice@192.0.2.1>;tag=1928301774\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\r\nTo: <sip:bob@192.0.2.2>\r\n"), std::string::npos);
    VRefPtr<ISipCallID> id;
    ASSERT_TRUE(parsed->get_CallID(&id));
    EXPECT_EQ(Text(id->GetLocal()), "a84b4c76e66710");
    EXPECT_EQ(parsed->get_CSeqNumber(), 314159u);
    EXPECT_EQ(text.find("\r\nContact: <sip:alice@192.0.2.1:5062>\r\n") != std::string::npos,
              c.contact)
        << text;
    if (c.method == 14) {
      EXPECT_NE(text.find("\r\nEvent: presence\r\n"), std::string::npos);
    }
    ISipContents* got = back->GetContents();
    ASSERT_NE(got, nullptr) << text;
    VString type, subtype;
    got->GetContentType(type, subtype);
    if (c.multipart) {
      EXPECT_EQ(Text(type) + "/" + Text(subtype), "multipart/mixed");
      VRefPtr<ISipMultipartContents> m;
      ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipMultiContents(&m));
      ASSERT_TRUE(m->ConvertSipContents(got));
      ASSERT_EQ(m->GetContentsCount(), 1);
      EXPECT_EQ(Text(m->GetContents(0)->GetContent()), "v=0\r\n");
    } else {
      EXPECT_EQ(Text(type) + "/" + Text(subtype), "text/plain");
      VString charset;
      EXPECT_TRUE(got->GetContentParam(VString("charset"), charset));
      EXPECT_EQ(Text(charset), "utf-8");
      EXPECT_EQ(Text(got->GetContent()), "hello");
    }
  }
}

TEST(SipUtilTest, CallIdAndCSeqValuesAreSplitAsWritten) {
  struct {
    const char* callId;
    const char* local;
    const char* global;
  } const cases[] = {{"abc", "abc", ""}, {"a@b@c", "a", "b@c"}};
  for (const auto& c : cases) {
    VRefPtr<ISipHeaders> h;
    ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
    h->AddHeader("CALL-ID", c.callId);
    h->AddHeader("cseq", "42 MESSAGE");
    VRefPtr<IKorvaneRequest> request = NewLibraryRequest(6, "<sip:bob@192.0.2.2>");
    ASSERT_TRUE(SipUtil::SetHeader(h.Get(), request.Get()));
    VRefPtr<ISipCallID> id;
    ASSERT_TRUE(request->get_CallID(&id));
    EXPECT_EQ(Text(id->GetLocal()), c.local);
    EXPECT_EQ(Text(id->GetGlobal()), c.global);
    EXPECT_EQ(request->get_CSeqNumber(), 42u);
  }
}

TEST(SipUtilTest, ContactCompletionWithoutARunningStackFailsExceptForMessage) {
  qxplatform::LogCaptureClear();
  VRefPtr<ISipHeaders> h;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
  VRefPtr<IKorvaneRequest> invite = NewLibraryRequest(5, "<sip:bob@192.0.2.2>");
  EXPECT_FALSE(SipUtil::SetHeader(h.Get(), invite.Get()));
  EXPECT_TRUE(Logged("SipStackManager is not started (stack = NULL)", "SipApi"));
  VRefPtr<IKorvaneRequest> message = NewLibraryRequest(6, "<sip:bob@192.0.2.2>");
  EXPECT_TRUE(SipUtil::SetHeader(h.Get(), message.Get()));
  SipUtil::InsertUserAgent(h.Get());
  EXPECT_EQ(h->GetHeaderCount(), 1);
}

class StateListener : public ISipStackStateListener {
 public:
  void OnStackError(int) override {}
};

TEST(SipUtilTest, ContactsComeFromTheRunningStackOrTheListsFirstEntry) {
  StateListener listener;
  ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
  ISipStackManager* manager = ISipFactory::GetSipFactory()->GetSipStackManager();
  QSipStackConfig config;
  ISipFactory::GetSipFactory()->InitSipStackConfig(&config);
  int port = qxtest::FreeLoopbackPort(true);
  config.localIp = "127.0.0.1";
  config.localPort = static_cast<uint16_t>(port);
  config.publicUri = "sip:alice@example.com";
  ASSERT_EQ(manager->Start(config, &listener), 0);
  VRefPtr<ISipHeaders> h;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
  h->AddHeader("Via", "SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bK776asdhds");
  h->AddHeader("From", "<sip:alice@example.com>;tag=1");
  h->AddHeader("To", "<sip:bob@192.0.2.2>");
  h->AddHeader("Call-ID", "c1@example.com");
  h->AddHeader("CSeq", "1 INVITE");
  VRefPtr<IKorvaneRequest> invite = NewLibraryRequest(5, "<sip:bob@192.0.2.2>");
  ASSERT_TRUE(SipUtil::SetHeader(h.Get(), invite.Get()));
  std::string text = Encode(invite.Get());
  EXPECT_NE(text.find("\r\nContact: <sip:alice@127.0.0.1:" + std::to_string(port) + ">"),
            std::string::npos)
      << text;

  auto parsed = sipsamples::AsRequest(sipsamples::Parse(text));
  ASSERT_TRUE(parsed);
  VRefPtr<IKorvaneResponse> ok;
  ASSERT_TRUE(parsed->CreateResponse(200, &ok));
  VRefPtr<ISipHeaders> rh;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&rh));
  rh->AddHeader("Contact", "<sip:bob@192.0.2.2:5070>, <sip:bob@192.0.2.9>");
  rh->AddHeader("X-Extra", "1");
  ASSERT_TRUE(SipUtil::SetHeader(rh.Get(), ok.Get()));
  VRefPtr<ISipResponse> back;
  ASSERT_TRUE(SipUtil::ToISipResponse(ok.Get(), &back));
  EXPECT_EQ(back->GetResponseCode(), 200u);
  EXPECT_EQ(back->GetMethod(), 5);
  EXPECT_EQ(Text(back->GetValue("X-Extra")), "1");
  EXPECT_EQ(Text(back->GetValue("User-Agent")), "Tovra ZEFRAN Stack");
  VRefPtr<ISipContact> contact;
  ASSERT_TRUE(ok->get_Contact(&contact));
  EXPECT_EQ(Text(ok->GetResponseHeader(ISipHeader::CONTACT)), "<sip:bob@192.0.2.2:5070>");
  manager->Stop();
  IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
}

TEST(SipUtilTest, CommonContactOfTheStackManagerFillsRequestsAndResponsesWithoutAStack) {
  qxplatform::LogCaptureClear();
  SipStackManager* manager = SipStackManager::Get();
  const char kCommon[] =
      "<sip:alice@192.0.2.5:5070;transport=tcp>;+sip.instance=\"<urn:uuid:00000000-0000-4000-8000-000000000001>\", "
      "<sip:alice@192.0.2.6>";
  ASSERT_TRUE(manager->SetContact(kCommon));
  ASSERT_EQ(manager->GetSipStack(), nullptr);
  VRefPtr<ISipHeaders> h;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&h));
  h->AddHeader("Via", "SIP/2.0/UDP 192.0.2.5:5070;branch=z9hG4bK776asdhds");
  h->AddHeader("From", "<sip:alice@example.com>;tag=1");
  h->AddHeader("To", "<sip:bob@192.0.2.2>");
  h->AddHeader("Call-ID", "c9@example.com");
  h->AddHeader("CSeq", "1 INVITE");
  VRefPtr<IKorvaneRequest> invite = NewLibraryRequest(5, "<sip:bob@192.0.2.2>");
  ASSERT_TRUE(SipUtil::SetHeader(h.Get(), invite.Get())) << "the common Contact needs no stack";
  std::string text = Encode(invite.Get());
  EXPECT_NE(text.find("\r\nContact: <sip:alice@192.0.2.5:5070;transport=tcp>;"
                      "+sip.instance=\"<urn:uuid:00000000-0000-4000-8000-000000000001>\"\r\n"
                      "Contact: <sip:alice@192.0.2.6>\r\n"),
            std::string::npos)
      << text;

  // What one request goes through (the transport marks a TCP request's Contact) stays in
  // that request.
  VRefPtr<ISipContact> sent;
  ASSERT_TRUE(invite->get_Contact(&sent));
  sent->AddParam("transport", "tcp");
  VString common, params;
  ASSERT_TRUE(manager->GetContact(common, params));
  EXPECT_EQ(Text(params), ";+sip.instance=\"<urn:uuid:00000000-0000-4000-8000-000000000001>\"");

  VRefPtr<IKorvaneRequest> message = NewLibraryRequest(6, "<sip:bob@192.0.2.2>");
  ASSERT_TRUE(SipUtil::SetHeader(h.Get(), message.Get()));
  EXPECT_EQ(Encode(message.Get()).find("Contact:"), std::string::npos) << "MESSAGE has none";

  auto parsed = sipsamples::AsRequest(sipsamples::Parse(text));
  ASSERT_TRUE(parsed);
  VRefPtr<IKorvaneResponse> ok;
  ASSERT_TRUE(parsed->CreateResponse(200, &ok));
  VRefPtr<ISipHeaders> rh;
  ASSERT_TRUE(SipCommonFactory::GetSipCommonFactory()->CreateSipHeaders(&rh));
  ASSERT_TRUE(SipUtil::SetHeader(rh.Get(), ok.Get()));
  VRefPtr<ISipContact> contact;
  ASSERT_TRUE(ok->get_Contact(&contact));
  VString one;
  contact->Encode(one);
  EXPECT_EQ(Text(one), "<sip:alice@192.0.2.5:5070;transport=tcp>;"
                       "+sip.instance=\"<urn:uuid:00000000-0000-4000-8000-000000000001>\"")
      << "the first common contact";
  contact->AddParam("x-one", "1");
  ASSERT_TRUE(manager->GetContact(common, params));
  EXPECT_EQ(Text(params).find("x-one"), std::string::npos) << "the response's Contact is its own";

  // A wildcard list holds no contact a response could take.
  ASSERT_TRUE(manager->SetContact("*"));
  VRefPtr<IKorvaneResponse> again;
  ASSERT_TRUE(parsed->CreateResponse(200, &again));
  EXPECT_FALSE(SipUtil::SetHeader(rh.Get(), again.Get()));
  EXPECT_TRUE(Logged("get_ContactAt() Fail", "SipApi"));
  manager->Stop();
  EXPECT_EQ(manager->GetContactAddr(), nullptr);
}

// The values the message library keeps typed (challenges, Call-ID, From, To ...) reach the
// usage-level list as well as the plain ones: a received 401 hands its challenge to the usage.
TEST(SipUtilTest, ReceivedResponseListsItsTypedHeadersToo) {
  const std::string text =
      "SIP/2.0 401 Unauthorized\r\n"
      "Via: SIP/2.0/UDP 192.0.2.1:5060;branch=z9hG4bKa1\r\n"
      "From: <sip:alice@example.com>;tag=77\r\n"
      "To: <sip:bob@example.com>;tag=k1\r\n"
      "Call-ID: c1@192.0.2.1\r\n"
      "CSeq: 3 MESSAGE\r\n"
      "WWW-Authenticate: Digest realm=\"example.com\", nonce=\"dcd98b7102dd2f0e\", qop=\"auth\"\r\n"
      "X-Extra: 1\r\n"
      "Content-Length: 0\r\n\r\n";
  auto parsed = sipsamples::AsResponse(sipsamples::Parse(text));
  ASSERT_TRUE(parsed);
  VRefPtr<ISipResponse> back;
  ASSERT_TRUE(SipUtil::ToISipResponse(parsed.Get(), &back));
  std::string challenge = Text(back->GetValue("WWW-Authenticate"));
  EXPECT_NE(challenge.find("realm=\"example.com\""), std::string::npos) << challenge;
  EXPECT_NE(challenge.find("nonce=\"dcd98b7102dd2f0e\""), std::string::npos) << challenge;
  EXPECT_EQ(challenge.rfind("Digest ", 0), 0u) << challenge;
  EXPECT_EQ(Text(back->GetValue("Call-ID")), "c1@192.0.2.1");
  EXPECT_NE(Text(back->GetValue("To")).find("tag=k1"), std::string::npos);
  EXPECT_EQ(Text(back->GetValue("X-Extra")), "1");
}

// A Request-URI given as text keeps every parameter a Request-URI may have (RFC 3261 19.1.1),
// ;transport= among them; in a To the library keeps only those a To may have.
TEST(SipUtilTest, RequestUriTextKeepsItsParameters) {
  const struct {
    const char* text;
    int context;
    const char* kept;
  } cases[] = {
      {"sip:bob@127.0.0.1:5070;transport=tcp", ISipUri::URI_REQUEST,
       "sip:bob@127.0.0.1:5070;transport=tcp"},
      {"<sip:bob@example.com;transport=TLS;maddr=192.0.2.1;ttl=5;user=phone;x=1>",
       ISipUri::URI_REQUEST, "sip:bob@example.com;user=phone;maddr=192.0.2.1;ttl=5;transport=tls;x=1"},
      {"sip:bob@127.0.0.1:5070;transport=tcp", ISipUri::URI_TO, "sip:bob@127.0.0.1:5070"},
  };
  for (const auto& c : cases) {
    VRefPtr<ISipNameAddress> address;
    ASSERT_TRUE(SipUtil::StringToNameAddress(c.text, &address, c.context)) << c.text;
    VRefPtr<ISipUri> uri;
    ASSERT_TRUE(address->GetUri(&uri)) << c.text;
    VRefPtr<IKorvaneRequest> request = NewLibraryRequest(ISipMethod::OPTIONS, "sip:x@example.com");
    ASSERT_TRUE(request->put_RequestURI(address.Get())) << c.text;
    VRefPtr<ISipUri> requestUri;
    ASSERT_TRUE(request->get_RequestURI(&requestUri));
    EXPECT_EQ(Text(requestUri->Encode(0)), c.kept) << c.text;
  }
}

TEST(SipUtilTest, TextHelpers) {
  struct {
    const char* uri;
    const char* user;
  } const users[] = {{"sip:alice@example.com", "alice"}, {"sip:example.com", ""},
                     {"tel:+1555;phone-context=x", "+1555;phone-context=x"},
                     {"sips:bob@example.com", "bob"}, {"alice", "alice"}};
  for (const auto& u : users) EXPECT_EQ(Text(SipUtil::GetUserPart(u.uri)), u.user) << u.uri;
  EXPECT_EQ(Text(SipUtil::MakeFromToValue("sip:a@b", "A", "lr", "tag=x")), " \"A\" <sip:a@b;lr>;tag=x");
  EXPECT_EQ(Text(SipUtil::MakeFromToValue("", "A", nullptr, nullptr)), "");
  EXPECT_TRUE(Logged("URI must be inserted", "SipApi"));
  ISipNameAddress* raw = nullptr;
  EXPECT_FALSE(SipUtil::StringToNameAddress("<<<", &raw));
  ASSERT_NE(raw, nullptr);
  raw->Release();
  VRefPtr<ISipContent> empty;
  ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipContent(&empty));
  ISipContents* untouched = nullptr;
  EXPECT_TRUE(SipUtil::KorvaneToSipContent(empty.Get(), &untouched));
  EXPECT_EQ(untouched, nullptr);
  EXPECT_TRUE(Logged("No Contents", "SipApi"));
}

}  // namespace
