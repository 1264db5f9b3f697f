// The conference REFER handler (RFC 3515, RFC 4488 Refer-Sub, RFC 5368 multiple REFER): what
// the REFER carries for one participant and for several (a resource-lists recipient-list
// body referenced by Content-ID), with and without Refer-Sub; out of dialog on loopback with a
// kernel socket as the focus, in dialog through a recording session; results reported by
// their final code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IReferHandler.h"
#include "EngineTestUtil.h"
#include "ReferHandler.h"
#include "SipApi/IInviteSession.h"
#include "SipApi/IInviteSessionFactory.h"
#include "VoipApi/IVoipFactory.h"

namespace {

using enginetest::Body;
using enginetest::Contains;
using enginetest::HeaderOf;
using enginetest::Text;

// Records the in-dialog request it is asked to send.
class RecordingSession : public IInviteSession {
 public:
  int32_t AddRef() const override { return 2; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
  int GetSessionRole() override { return 0; }
  int GetSessionStatus() override { return 0; }
  void SetInviteSessionStateListener(IInviteSessionStateListener* listener,  void* userData) override {}
  bool Invite(const char* requestUri, ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool ReSendInvite(ISipResponse* response, const char* password) override { return false; }
  bool Cancel(const char* name, const char* value) override { return false; }
  bool Cancel(ISipHeaders* headers) override { return false; }
  bool Ack(const char* name, const char* value, ISipContents* contents) override { return false; }
  bool Ack(ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool Prack(const char* name, const char* value, ISipContents* contents) override { return false; }
  bool Prack(ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool PrackResponse(unsigned long code, const char* name, const char* value,  ISipContents* contents) override { return false; }
  bool PrackResponse(unsigned long code, ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool Provision(int code, const char* name, const char* value, ISipContents* contents) override { return false; }
  bool Provision(int code, ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool Accept(const char* name, const char* value, ISipContents* contents) override { return false; }
  bool Accept(ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool Unavailable(unsigned long code, const char* name, const char* value,  ISipContents* contents) override { return false; }
  bool Unavailable(unsigned long code, ISipHeaders* headers, ISipContents* contents) override { return false; }
  bool Bye(const char* name, const char* value) override { return false; }
  bool Bye(ISipHeaders* headers) override { return false; }
  void SetRefresher(IInviteSessionRefresher* refresher) override {}
  IInviteSessionRefresher* GetRefresher() override { return nullptr; }
  void SetInDialogRequestListener(IInDialogRequestListener* listener, void* userData) override {}
  bool SendRequest(ISipRequest* request, IInDialogResponseListener* l, void* userData) override { sent = request; listener = l; cookie = userData; return accept; }
  bool ResendRequest(ISipRequest* request, ISipResponse* response,  IInDialogResponseListener* listener, void* userData) override { return false; }
  bool SendResponse(ISipRequest* request, unsigned long code, const char* name,  const char* value, ISipContents* contents) override { return false; }
  bool SendResponse(ISipRequest* request, unsigned long code, ISipHeaders* headers,  ISipContents* contents) override { return false; }
  bool GetUse100rel() override { return false; }
  VString GetCallID() override { return VString(); }
  VString GetLocalTag() override { return VString(); }
  VString GetRemoteTag() override { return VString(); }
  VString GetRemoteTargetUri() override { return VString(); }
  VRefPtr<ISipRequest> sent;
  IInDialogResponseListener* listener = nullptr;
  void* cookie = nullptr;
  bool accept = true;
};

struct Result {
  std::string what;
  unsigned long code;
  void* userData;
};

class Listener : public IReferEventListener {
 public:
  void OnReferSuccess(IReferHandler*, void* u) override { results.push_back({"success", 0, u}); }
  void OnReferFailed(IReferHandler*, unsigned long code, void* u) override {
    results.push_back({"failed", code, u});
  }
  void OnReceiveRecipientStatus(IReferHandler*, VString, unsigned short, void*) override {}
  std::vector<Result> results;
};

class ReferHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(_sip.Start());
    IReferHandler* made = nullptr;
    ASSERT_TRUE(IConferenceInfoFactory::GetConferenceInfoFactory()->CreateReferHandler(&made));
    _handler = VRefPtr<IReferHandler>(made, true);
  }
  void TearDown() override {
    _handler = nullptr;
    _sip.Stop();
  }
  std::string SentOutOfDialog(bool referSub, const char* participants) {
    _handler->Init(referSub, &_listener, nullptr);
    _handler->SetRequestUri(_sip.PeerUri("conf").c_str());
    _handler->AddHeader("To", ("<" + _sip.PeerUri("conf") + ">").c_str());
    _handler->SetParticipant(participants);
    EXPECT_TRUE(_handler->Send(nullptr));
    return _sip.peer.Next("REFER ");
  }

  enginetest::StackFixture _sip;
  Listener _listener;
  VRefPtr<IReferHandler> _handler;
};

TEST_F(ReferHandlerTest, OneParticipantWithReferSubIsReferredWithMethodInvite) {
  std::string sent = SentOutOfDialog(true, "sip:bob@example.com");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.rfind("REFER " + _sip.PeerUri("conf") + " SIP/2.0\r\n", 0), 0u) << sent;
  EXPECT_EQ(HeaderOf(sent, "Refer-To"), "<sip:bob@example.com;method=INVITE>");
  EXPECT_EQ(HeaderOf(sent, "Refer-Sub"), "true");
  EXPECT_EQ(HeaderOf(sent, "Event"), "refer");
  EXPECT_EQ(HeaderOf(sent, "Require"), "");
  EXPECT_EQ(HeaderOf(sent, "Supported"), "");
  EXPECT_EQ(Body(sent), "");
}

TEST_F(ReferHandlerTest, WithoutReferSubTheReferRequiresAndSupportsNorefersub) {
  std::string sent = SentOutOfDialog(false, "sip:bob@example.com");
  EXPECT_EQ(HeaderOf(sent, "Refer-Sub"), "false");
  EXPECT_EQ(HeaderOf(sent, "Require"), "norefersub");
  EXPECT_EQ(HeaderOf(sent, "Supported"), "norefersub");
}

TEST_F(ReferHandlerTest, SeveralParticipantsGoAsARecipientListNamedByItsContentId) {
  std::string sent = SentOutOfDialog(false, "sip:bob@example.com;sip:carol@example.com");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(HeaderOf(sent, "Require"), "norefersub, multiple-refer");
  std::string referTo = HeaderOf(sent, "Refer-To");
  ASSERT_EQ(referTo.rfind("<cid:", 0), 0u) << referTo;
  std::string id = referTo.substr(5, referTo.size() - 6);
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(HeaderOf(sent, "Content-ID"), "<" + id + ">");
  EXPECT_EQ(HeaderOf(sent, "Content-Disposition"), "recipient-list");
  EXPECT_EQ(HeaderOf(sent, "Content-Type"), "application/resource-lists+xml");
  EXPECT_EQ(Body(sent),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\" "
            "xmlns:cp=\"urn:ietf:params:xml:ns:copyControl\">\n"
            "<list>\n"
            "<entry uri=\"sip:bob@example.com\" cp:copyControl=\"\"  />\n"
            "<entry uri=\"sip:carol@example.com\" cp:copyControl=\"\"  />\n"
            "</list>\n"
            "</resource-lists>\n");
}

TEST_F(ReferHandlerTest, AnAddedBodyWithTheRecipientListMakesAMultipartMixedBody) {
  _handler->Init(true, &_listener, nullptr);
  _handler->SetRequestUri(_sip.PeerUri("conf").c_str());
  _handler->AddHeader("To", ("<" + _sip.PeerUri("conf") + ">").c_str());
  VRefPtr<ISipContents> sdp;
  ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateSipContents(&sdp));
  sdp->SetContentType("application", "sdp");
  sdp->SetContent("v=0\r\n");
  _handler->AddContent(sdp.Get());
  _handler->AddContent(nullptr);
  EXPECT_TRUE(Contains("content is NULL!"));
  _handler->SetParticipant("sip:bob@example.com;sip:carol@example.com");
  ASSERT_TRUE(_handler->Send(nullptr));
  std::string sent = _sip.peer.Next("REFER ");
  std::string type = HeaderOf(sent, "Content-Type");
  EXPECT_EQ(type.rfind("multipart/mixed", 0), 0u) << type;
  size_t b = type.find("boundary=");
  ASSERT_NE(b, std::string::npos);
  std::string boundary = type.substr(b + 9);
  if (!boundary.empty() && boundary[0] == '"') boundary = boundary.substr(1, boundary.size() - 2);
  std::string body = Body(sent);
  // RFC 2046 5.1.1: two parts, each opened by the delimiter line, then the close delimiter.
  size_t parts = 0;
  for (size_t at = body.find("--" + boundary); at != std::string::npos;
       at = body.find("--" + boundary, at + 1)) {
    ++parts;
  }
  EXPECT_EQ(parts, 3u) << body;
  EXPECT_NE(body.find("application/sdp"), std::string::npos);
  EXPECT_NE(body.find("application/resource-lists+xml"), std::string::npos);
}

TEST_F(ReferHandlerTest, FinalAnswersAreReportedAndProvisionalOnesAreNot) {
  struct Case {
    const char* status;
    const char* what;
    unsigned long code;
  } const cases[] = {{"202 Accepted", "success", 0}, {"200 OK", "success", 0},
                     {"403 Forbidden", "failed", 403}};
  for (const Case& c : cases) {
    _listener.results.clear();
    std::string sent = SentOutOfDialog(true, "sip:bob@example.com");
    _sip.Answer(sent, "100 Trying");
    _sip.Answer(sent, c.status);
    _sip.peer.Collect(60);
    ASSERT_EQ(_listener.results.size(), 1u) << c.status;
    EXPECT_EQ(_listener.results[0].what, c.what);
    EXPECT_EQ(_listener.results[0].code, c.code);
    EXPECT_EQ(_listener.results[0].userData, nullptr);
  }
}

TEST_F(ReferHandlerTest, InDialogReferGoesThroughTheSessionWithTheCallersCookie) {
  RecordingSession session;
  int cookie = 4;
  _handler->Init(true, &_listener, &session);
  _handler->SetParticipant("sip:bob@example.com");
  ASSERT_TRUE(_handler->Send(&cookie));
  ASSERT_TRUE(session.sent);
  EXPECT_EQ(session.sent->GetMethod(), 12);
  EXPECT_EQ(Text(session.sent->GetValue("Refer-To")), "<sip:bob@example.com;method=INVITE>");
  EXPECT_EQ(session.cookie, &cookie);
  EXPECT_EQ(_sip.peer.Collect(100), "") << "nothing out of dialog";
  session.accept = false;
  EXPECT_FALSE(_handler->Send(&cookie));
  EXPECT_TRUE(Contains("Fail To send InDialog-REFER Request !!!"));
}

TEST_F(ReferHandlerTest, SendNeedsInitAndAParticipant) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(_handler->Send(nullptr));
  EXPECT_TRUE(Contains("Call Init() first."));
  _handler->Init(true, &_listener, nullptr);
  EXPECT_FALSE(_handler->Send(nullptr));
  EXPECT_EQ(_sip.peer.Collect(100), "");
}

TEST_F(ReferHandlerTest, ResponsesToOtherMethodsAreIgnored) {
  VRefPtr<ISipRequest> options;
  ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(8, &options));
  _handler->Init(true, &_listener, nullptr);
  static_cast<ReferHandler*>(_handler.Get())->OnReceiveResponse(options.Get(), nullptr, nullptr);
  EXPECT_TRUE(Contains("It's not REFER Response!!!"));
  EXPECT_TRUE(_listener.results.empty());
}

}  // namespace
