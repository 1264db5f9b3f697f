// What a dialog learns from what it receives (RFC 3261 12.1, 12.2.2) and where the message
// goes: the founding request, the 500 to an out-of-order CSeq (checked on the bytes a kernel
// socket gets), responses to INVITE and SUBSCRIBE moving the state and route set, and messages
// that match no transaction.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteServerTransaction.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipRoute.h"
#include "KorvaneApi/ISipRouteList.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/ISipFactory.h"
#include "SipApiTestUtil.h"
#include "SipDialog.h"
#include "SipKernelPeer.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "SipStackRecorder.h"
#include "TestPeers.h"

namespace {

using siptest::KernelPeer;
using siptest::Logged;
using siptest::RequestOf;
using siptest::ResponseOf;
using siptest::Recorder;

std::string Text(ISipUri* uri) { return uri ? uri->Encode(0).GetConstData() : ""; }

// The hosts of a dialog's route set, in order.
std::string RouteHosts(SipDialog* d) {
  VRefPtr<ISipRouteList> routes;
  std::string hosts;
  if (!d->GetRouteList(&routes)) return hosts;
  for (unsigned i = 0; i < routes->GetSize(); ++i) {
    VRefPtr<ISipRoute> route;
    VRefPtr<ISipUri> uri;
    if (routes->get_Route(i, &route) && route->get_Uri(&uri)) hosts += Text(uri.Get()) + " ";
  }
  return hosts;
}

std::string Target(SipDialog* d) {
  VRefPtr<ISipUri> uri;
  d->GetRemoteTarget(&uri);
  return Text(uri.Get());
}

std::string Tag(SipDialog* d, bool local) {
  VRefPtr<ISipFromTo> pair;
  VRefPtr<ISipTag> tag;
  if (!d->GetFromTo(&pair)) return "";
  if (local ? pair->get_ClientTag(&tag) : pair->get_ServerTag(&tag)) {
    return tag.IsNull() ? "" : tag->GetTag().GetConstData();
  }
  return "";
}

std::string ToTag(IKorvaneResponse* response) {
  VRefPtr<ISipFromTo> pair;
  VRefPtr<ISipTag> tag;
  if (!response->get_FromTo(&pair) || pair.IsNull() || !pair->get_ServerTag(&tag) || tag.IsNull()) {
    return "";
  }
  return tag->GetTag().GetConstData();
}

class SipDialogReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    int port = 0;
    ASSERT_EQ(siptest::StartLoopbackStack(&port), 0);
    _stack = SipStackManager::Get()->GetSipStack();
    _stack->SetSipStackListener(&_recorder);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  VRefPtr<SipDialog> NewDialog() {
    VRefPtr<SipDialog> d;
    EXPECT_TRUE(_stack->CreateSipDialog(&d, nullptr));
    return d;
  }
  // A request from the peer (its Via the peer's socket).
  std::string From(KernelPeer& peer, const std::string& method, int cseq,
                   const std::string& toTag = "", const std::string& extra = "") {
    std::string p = std::to_string(peer.port);
    return method + " sip:alice@127.0.0.1 SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + p + ";branch=z9hG4bK" + method + std::to_string(++_n) +
           "\r\nMax-Forwards: 70\r\nFrom: <sip:bob@example.com>;tag=caller\r\n"
           "To: <sip:alice@example.com>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: recv-1\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n" + extra +
           "Content-Length: 0\r\n\r\n";
  }
  // A response to a request of ours.
  std::string Answer(int code, const std::string& method, const std::string& toTag,
                     const std::string& extra = "") {
    return "SIP/2.0 " + std::to_string(code) + " Reason\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKours" + std::to_string(++_n) + "\r\n"
           "From: <sip:alice@example.com>;tag=ours\r\n"
           "To: <sip:bob@example.com>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: recv-2\r\nCSeq: 1 " + method + "\r\n" + extra + "Content-Length: 0\r\n\r\n";
  }

  SipStack* _stack = nullptr;
  Recorder _recorder;
  int _n = 0;
};

TEST_F(SipDialogReceiveTest, FoundingInviteGivesTheDialogItsIdentityAndAServerTransaction) {
  KernelPeer bob(true);
  VRefPtr<SipDialog> d = NewDialog();
  d->ReceiveRequest(RequestOf(From(bob, "INVITE", 7, "",
                                   "Contact: <sip:bob@192.0.2.9:5070>\r\n"
                                   "Record-Route: <sip:a.example.com;lr>, <sip:b.example.com;lr>\r\n"))
                        .Get());
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(d->GetCallID(&callId));
  EXPECT_STREQ(callId->GetLocal(), "recv-1");
  EXPECT_EQ(Tag(d.Get(), false), "caller") << "the caller's tag is the dialog's remote tag";
  EXPECT_EQ(Tag(d.Get(), true), "");
  EXPECT_EQ(d->GetRemoteCSeqNumber(), 7u);
  EXPECT_EQ(Target(d.Get()), "sip:bob@192.0.2.9:5070");
  EXPECT_EQ(RouteHosts(d.Get()), "sip:a.example.com;lr sip:b.example.com;lr ")
      << "the UAS keeps the Record-Route order";
  VRefPtr<ISipUri> requestUri;
  ASSERT_TRUE(d->GetRequestUri(&requestUri));
  EXPECT_EQ(Text(requestUri.Get()), "sip:alice@127.0.0.1");
  VRefPtr<InviteServerTransaction> ist;
  EXPECT_TRUE(d->GetTransaction(2, &ist)) << "a new INVITE server transaction numbered 2";
  EXPECT_EQ(d->GetTransactionCount(), 1u);
}

TEST_F(SipDialogReceiveTest, OutOfOrderCSeqIsAnswered500WithRetryAfterAndReported) {
  KernelPeer bob(true);
  VRefPtr<SipDialog> d = NewDialog();
  d->ReceiveRequest(RequestOf(From(bob, "INVITE", 5)).Get());
  d->SetState(SipDialog::DIALOG_CONFIRMED);
  uint32_t transactions = d->GetTransactionCount();
  bob.Collect(100);  // whatever the INVITE server transaction answered

  d->ReceiveRequest(RequestOf(From(bob, "BYE", 4, "ours")).Get());
  std::string got = bob.Collect();
  ASSERT_EQ(got.rfind("SIP/2.0 500 ", 0), 0u) << got;
  size_t at = got.find("\r\nRetry-After: ");
  ASSERT_NE(at, std::string::npos) << got;
  int seconds = std::stoi(got.substr(at + 15));
  EXPECT_GE(seconds, 0);
  EXPECT_LE(seconds, 10);
  EXPECT_EQ(d->GetTransactionCount(), transactions) << "no transaction for the refused BYE";
  EXPECT_EQ(d->GetRemoteCSeqNumber(), 5u);
  ASSERT_FALSE(_recorder.events.empty());
  EXPECT_EQ(_recorder.events.back(), "error 1 2");
  EXPECT_EQ(_recorder.dialog, d.Get());

  // The same number again is in order; ACK and CANCEL are never compared.
  struct Case {
    const char* method;
    int cseq;
  } const accepted[] = {{"INFO", 5}, {"ACK", 1}, {"CANCEL", 1}};
  for (const Case& c : accepted) {
    uint32_t before = d->GetTransactionCount();
    d->ReceiveRequest(RequestOf(From(bob, c.method, c.cseq, "ours")).Get());
    EXPECT_EQ(d->GetTransactionCount(), before + 1) << c.method;
  }
  EXPECT_EQ(d->GetRemoteCSeqNumber(), 5u);
  EXPECT_EQ(bob.Collect(100).find("SIP/2.0 500"), std::string::npos);
}

TEST_F(SipDialogReceiveTest, ResponsesToInviteAndSubscribeMoveStateRouteSetAndTarget) {
  struct Step {
    const char* method;
    int code;
    const char* extra;
    int state;
    const char* routes;  // expected route set
    const char* target;
  };
  const char* ab = "Record-Route: <sip:a.example.com;lr>, <sip:b.example.com;lr>\r\n";
  const struct {
    const char* what;
    std::vector<Step> steps;
  } flows[] = {
      // RFC 3261 12.1: a 100 founds no dialog, so one after the 180 changes nothing.
      {"100 then 180 then 100: route set reversed, the early dialog kept",
       {{"INVITE", 100, "", SipDialog::DIALOG_TRYING, "", ""},
        {"INVITE", 180, "Contact: <sip:bob@192.0.2.4>\r\n", SipDialog::DIALOG_EARLY,
         "sip:b.example.com;lr sip:a.example.com;lr ", "sip:bob@192.0.2.4"},
        {"INVITE", 100, "", SipDialog::DIALOG_EARLY,
         "sip:b.example.com;lr sip:a.example.com;lr ", "sip:bob@192.0.2.4"}}},
      {"486 after 180 keeps the route set; later responses only move the target",
       {{"INVITE", 180, "", SipDialog::DIALOG_EARLY, "sip:b.example.com;lr sip:a.example.com;lr ",
         ""},
        {"INVITE", 486, "", SipDialog::DIALOG_TERMINATED,
         "sip:b.example.com;lr sip:a.example.com;lr ", ""},
        {"INVITE", 200, "Contact: <sip:bob@192.0.2.5>\r\n", SipDialog::DIALOG_TERMINATED,
         "sip:b.example.com;lr sip:a.example.com;lr ", "sip:bob@192.0.2.5"}}},
      {"SUBSCRIBE confirmed; a 2xx to UPDATE changes nothing",
       {{"SUBSCRIBE", 202, "Contact: <sip:bob@192.0.2.6>\r\n", SipDialog::DIALOG_CONFIRMED,
         "sip:b.example.com;lr sip:a.example.com;lr ", "sip:bob@192.0.2.6"},
        {"UPDATE", 200, "Contact: <sip:bob@192.0.2.7>\r\n", SipDialog::DIALOG_CONFIRMED,
         "sip:b.example.com;lr sip:a.example.com;lr ", "sip:bob@192.0.2.6"}}},
  };
  for (const auto& f : flows) {
    VRefPtr<SipDialog> d = NewDialog();
    for (const Step& s : f.steps) {
      // Every step but the 100 carries the same Record-Route, as a proxy would keep it.
      std::string extra = std::string(s.extra) + (s.code == 100 ? "" : ab);
      d->ReceiveResponse(ResponseOf(Answer(s.code, s.method, s.code == 100 ? "" : "peer", extra)).Get());
      EXPECT_EQ(d->GetState(), s.state) << f.what << " at " << s.code;
      EXPECT_EQ(RouteHosts(d.Get()), s.routes) << f.what << " at " << s.code;
      EXPECT_EQ(Target(d.Get()), s.target) << f.what << " at " << s.code;
      if (s.code != 100) {
        EXPECT_EQ(Tag(d.Get(), false), "peer") << f.what << " at " << s.code;
      }
    }
    EXPECT_TRUE(Logged("GetTransaction Fail")) << "no client transaction sent these";
    _stack->ReleaseSipDialog(d.Get());
  }
}

// RFC 3261 12.1, 12.1.1: a call we are asked for is confirmed by the 2xx to its INVITE only.
// A 200 to the caller's PRACK, UPDATE or CANCEL while it rings (or before it does) leaves the
// dialog where the INVITE's responses put it, and the INVITE's refusal then ends it.
TEST_F(SipDialogReceiveTest, AnswersToOtherRequestsLeaveAPendingCallToItsInvite) {
  struct Row {
    int ringing;       // our provisional response to the INVITE
    const char* other; // the caller's request we answer 200 meanwhile
    int early;         // the state the INVITE's provisional response gave
    int final;         // our final response to the INVITE
    int ended;         // the state it leaves
  } const rows[] = {
      {180, "PRACK", SipDialog::DIALOG_EARLY, 486, SipDialog::DIALOG_TERMINATED},
      {183, "UPDATE", SipDialog::DIALOG_EARLY, 486, SipDialog::DIALOG_TERMINATED},
      {180, "CANCEL", SipDialog::DIALOG_EARLY, 487, SipDialog::DIALOG_TERMINATED},
      {100, "CANCEL", SipDialog::DIALOG_TRYING, 487, SipDialog::DIALOG_TERMINATED},
      {180, "UPDATE", SipDialog::DIALOG_EARLY, 200, SipDialog::DIALOG_CONFIRMED},
  };
  for (const Row& r : rows) {
    std::string what = std::to_string(r.ringing) + " " + r.other + " " + std::to_string(r.final);
    KernelPeer bob(true);
    VRefPtr<SipDialog> d = NewDialog();
    VRefPtr<IKorvaneRequest> invite = RequestOf(From(bob, "INVITE", 1));
    d->ReceiveRequest(invite.Get());
    VRefPtr<IKorvaneResponse> provisional;
    ASSERT_TRUE(invite->CreateResponse(r.ringing, &provisional)) << what;
    ASSERT_TRUE(d->SendResponse(provisional.Get())) << what;
    ASSERT_EQ(d->GetState(), r.early) << what;
    std::string local = Tag(d.Get(), true);
    VRefPtr<IKorvaneResponse> ok;
    ASSERT_TRUE(RequestOf(From(bob, r.other, strcmp(r.other, "CANCEL") ? 2 : 1,
                               r.ringing == 100 ? "" : local))
                    ->CreateResponse(200, &ok))
        << what;
    ASSERT_TRUE(d->SendResponse(ok.Get())) << what;
    EXPECT_EQ(d->GetState(), r.early) << what;
    // RFC 3261 8.2.6.2, 9.2: the 200 has a To tag, the one the INVITE's responses carry.
    std::string tag = ToTag(ok.Get());
    EXPECT_NE(tag, "") << what;
    if (!local.empty()) {
      EXPECT_EQ(tag, local) << what;
    }
    VRefPtr<IKorvaneResponse> final;
    ASSERT_TRUE(invite->CreateResponse(r.final, &final)) << what;
    ASSERT_TRUE(d->SendResponse(final.Get())) << what;
    EXPECT_EQ(d->GetState(), r.ended) << what;
    EXPECT_EQ(ToTag(final.Get()), tag) << what;
    _stack->ReleaseSipDialog(d.Get());
  }
}

// RFC 3261 12.1 and 13.2.2.4: only a response with a To tag (other than 100) establishes or
// changes a dialog; one without a tag leaves tags, route set, target and state as they were.
TEST_F(SipDialogReceiveTest, ResponsesWithoutToTagChangeNoDialog) {
  const char* rr = "Record-Route: <sip:c.example.com;lr>\r\nContact: <sip:bob@192.0.2.8>\r\n";
  struct Case {
    const char* what;
    int before;  // 0 none, 180 or 200 with tag "peer", Record-Route A, B and Contact .4
    const char* method;
    int code;
    int state;
  } const cases[] = {
      {"a 100 in a new dialog", 0, "INVITE", 100, SipDialog::DIALOG_TRYING},
      {"a 180 without tag in a new dialog", 0, "INVITE", 180, SipDialog::DIALOG_INIT},
      {"a 183 without tag in an early dialog", 180, "INVITE", 183, SipDialog::DIALOG_EARLY},
      {"a 200 without tag in an early dialog", 180, "INVITE", 200, SipDialog::DIALOG_EARLY},
      {"a 200 without tag to a re-INVITE", 200, "INVITE", 200, SipDialog::DIALOG_CONFIRMED},
      {"a 202 without tag in a new subscription", 0, "SUBSCRIBE", 202, SipDialog::DIALOG_INIT},
  };
  for (const Case& c : cases) {
    VRefPtr<SipDialog> d = NewDialog();
    std::string routes, target, tag;
    if (c.before) {
      d->ReceiveResponse(ResponseOf(Answer(c.before, "INVITE", "peer",
                                           "Contact: <sip:bob@192.0.2.4>\r\n"
                                           "Record-Route: <sip:a.example.com;lr>, "
                                           "<sip:b.example.com;lr>\r\n"))
                             .Get());
      routes = "sip:b.example.com;lr sip:a.example.com;lr ";
      target = "sip:bob@192.0.2.4";
      tag = "peer";
    }
    d->ReceiveResponse(ResponseOf(Answer(c.code, c.method, "", rr)).Get());
    EXPECT_EQ(d->GetState(), c.state) << c.what;
    EXPECT_EQ(RouteHosts(d.Get()), routes) << c.what;
    EXPECT_EQ(Target(d.Get()), target) << c.what;
    EXPECT_EQ(Tag(d.Get(), false), tag) << c.what;
    _stack->ReleaseSipDialog(d.Get());
  }
}

// After a 100 that followed the 180, an UPDATE of the early dialog is still a request inside
// it: its route set and tags stay the ones the 180 gave.
TEST_F(SipDialogReceiveTest, UpdateAfterLate100IsAnInDialogRequest) {
  KernelPeer bob(true);
  VRefPtr<SipDialog> d = NewDialog();
  d->ReceiveResponse(ResponseOf(Answer(180, "INVITE", "peer",
                                       "Contact: <sip:bob@192.0.2.4>\r\n"
                                       "Record-Route: <sip:a.example.com;lr>, "
                                       "<sip:b.example.com;lr>\r\n"))
                         .Get());
  d->ReceiveResponse(ResponseOf(Answer(100, "INVITE", "")).Get());
  ASSERT_EQ(d->GetState(), SipDialog::DIALOG_EARLY);
  std::string p = std::to_string(bob.port);
  d->ReceiveRequest(RequestOf("UPDATE sip:alice@127.0.0.1 SIP/2.0\r\n"
                              "Via: SIP/2.0/UDP 127.0.0.1:" + p + ";branch=z9hG4bKupd1\r\n"
                              "Max-Forwards: 70\r\nFrom: <sip:bob@example.com>;tag=peer\r\n"
                              "To: <sip:alice@example.com>;tag=ours\r\nCall-ID: recv-2\r\n"
                              "CSeq: 4 UPDATE\r\nContact: <sip:bob@192.0.2.9>\r\n"
                              "Content-Length: 0\r\n\r\n")
                        .Get());
  EXPECT_EQ(RouteHosts(d.Get()), "sip:b.example.com;lr sip:a.example.com;lr ");
  EXPECT_EQ(Tag(d.Get(), false), "peer");
  EXPECT_EQ(Tag(d.Get(), true), "ours");
  EXPECT_EQ(Target(d.Get()), "sip:bob@192.0.2.9") << "UPDATE refreshes the target";
  EXPECT_EQ(d->GetRemoteCSeqNumber(), 4u);
  EXPECT_EQ(d->GetTransactionCount(), 1u);
}

TEST_F(SipDialogReceiveTest, NotifyInASubscriptionIsNoTargetRefresh) {
  KernelPeer bob(true);
  VRefPtr<SipDialog> d = NewDialog();
  d->ReceiveResponse(ResponseOf(Answer(200, "SUBSCRIBE", "peer", "Contact: <sip:bob@192.0.2.6>\r\n")).Get());
  ASSERT_EQ(d->GetState(), SipDialog::DIALOG_CONFIRMED);
  uint32_t before = d->GetTransactionCount();
  d->ReceiveRequest(RequestOf(From(bob, "NOTIFY", 1, "ours", "Contact: <sip:bob@192.0.2.99>\r\n")).Get());
  EXPECT_EQ(d->GetTransactionCount(), before + 1) << "passes the CSeq check";
  EXPECT_EQ(Target(d.Get()), "sip:bob@192.0.2.6");
}

TEST_F(SipDialogReceiveTest, ReportsThatMatchNoTransactionAreDropped) {
  VRefPtr<SipDialog> d = NewDialog();
  VRefPtr<IKorvaneResponse> busy = ResponseOf(Answer(486, "INVITE", "peer"));
  d->TimeoutAck(busy.Get());
  EXPECT_TRUE(Logged("pTransaction is NULL"));
  d->TimeoutResponse(RequestOf("OPTIONS sip:x@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKt\r\n"
                               "From: <sip:a@b>;tag=1\r\nTo: <sip:c@d>\r\nCall-ID: t\r\nCSeq: 1 OPTIONS\r\n"
                               "Content-Length: 0\r\n\r\n")
                         .Get());
  EXPECT_TRUE(Logged("GetTransaction Fail"));
  d->TimeoutResponse(nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (pRequest != NULL)"));
  EXPECT_TRUE(_recorder.events.empty());
}

TEST_F(SipDialogReceiveTest, TransportReportsReachTheDialogOfTheirCallIdUnlessStopped) {
  KernelPeer bob(true);
  VRefPtr<SipDialog> d = NewDialog();
  std::string ours = "OPTIONS sip:bob@127.0.0.1 SIP/2.0\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKr1\r\n"
                     "From: <sip:alice@example.com>;tag=ours\r\nTo: <sip:bob@example.com>\r\n"
                     "Call-ID: rep-1\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  VRefPtr<IKorvaneRequest> request = RequestOf(ours);
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(request->get_CallID(&callId));
  d->SetCallID(callId.Get());
  _stack->OnTimeoutRequest(request.Get());
  EXPECT_TRUE(Logged("GetTransaction Fail")) << "the dialog of the Call-ID looked for it";
  qxplatform::LogCaptureClear();
  std::string other = ours;
  other.replace(other.find("rep-1"), 5, "rep-2");
  _stack->OnSendErrRequest(RequestOf(other).Get());
  EXPECT_TRUE(Logged("GetSipDialog Fail"));
  _stack->OnTimeoutRequest(nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (request != NULL)"));
  VRefPtr<SipStack> stack(_stack);
  SipStackManager::Get()->Stop();
  qxplatform::LogCaptureClear();
  stack->OnSendErrRequest(request.Get());
  stack->OnSendErrReliableResponse(ResponseOf(Answer(200, "INVITE", "peer")).Get());
  EXPECT_EQ(siptest::CountLogged("Stack State is STOP(localAddr & outboundProxy is NULL)"), 2);
  EXPECT_FALSE(Logged("GetSipDialog Fail"));
}

TEST_F(SipDialogReceiveTest, OverLongRequestUriIsRefusedByTheRecordNotOverrun) {
  // The received-request record writes the Request-URI into 1024 bytes: a longer one is
  // refused there; the request still founds its dialog.
  KernelPeer bob(true);
  std::string text = From(bob, "MESSAGE", 1);
  std::string longUri = "sip:" + std::string(1500, 'u') + "@127.0.0.1";
  text.replace(text.find("sip:alice@127.0.0.1"), 19, longUri);
  uint32_t dialogs = _stack->GetDialogCount();
  _stack->ReceiveRequest(RequestOf(text).Get());
  EXPECT_TRUE(Logged("get_RequestURI Fail"));
  EXPECT_EQ(_stack->GetDialogCount(), dialogs + 1);
  VRefPtr<SipDialog> d;
  VRefPtr<ISipCallID> callId;
  IKorvaneFactory::GetKorvaneFactory()->CreateSipCallID(&callId);
  callId->SetLocal("recv-1");
  ASSERT_TRUE(_stack->GetSipDialog(callId.Get(), nullptr, nullptr, &d));
  VRefPtr<ISipUri> requestUri;
  EXPECT_TRUE(d->GetRequestUri(&requestUri));
}

}  // namespace
