// A dialog completing what it sends from its state, checked on the bytes that reach kernel
// sockets on loopback: Call-ID, tags and CSeq numbers by dialog state, the initial route set,
// loose and strict routing (RFC 3261 12.2.1.1), and the state moved by the responses it sends.
#include <gtest/gtest.h>

#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/IKorvaneResponse.h"
#include "KorvaneApi/ISipRouteList.h"
#include "SipApi/ISipFactory.h"
#include "SipApiTestUtil.h"
#include "SipDialog.h"
#include "SipKernelPeer.h"
#include "SipStack.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "TestPeers.h"

namespace {

using siptest::KernelPeer;
using siptest::Line;
using siptest::Logged;
using siptest::RequestOf;
using siptest::ResponseOf;

std::string FirstLine(const std::string& text) { return text.substr(0, text.find("\r\n")); }

// The tag parameter of a From or To line.
std::string TagOf(const std::string& line) {
  size_t at = line.find(";tag=");
  if (at == std::string::npos) return "";
  size_t end = line.find_first_of(";>\r", at + 5);
  return line.substr(at + 5, end == std::string::npos ? std::string::npos : end - at - 5);
}

class SipDialogSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  void Start(const std::string& outboundProxy = "") {
    ASSERT_EQ(siptest::StartLoopbackStack(&_port, outboundProxy), 0);
    _stack = SipStackManager::Get()->GetSipStack();
  }
  VRefPtr<SipDialog> NewDialog() {
    VRefPtr<SipDialog> d;
    EXPECT_TRUE(_stack->CreateSipDialog(&d, nullptr));
    return d;
  }
  // A request from us to uri; fromTag and toTag empty for none.
  std::string Text(const std::string& method, const std::string& uri, int cseq,
                   const std::string& fromTag = "", const std::string& toTag = "",
                   const std::string& extra = "") {
    return method + " " + uri + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_port) + ";branch=z9hG4bK" + method +
           std::to_string(++_sent) + "\r\n"
           "Max-Forwards: 70\r\n"
           "From: <sip:alice@example.com>" + (fromTag.empty() ? "" : ";tag=" + fromTag) + "\r\n"
           "To: <sip:bob@example.com>" + (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n"
           "Call-ID: call-1@127.0.0.1\r\n"
           "CSeq: " + std::to_string(cseq) + " " + method + "\r\n" + extra +
           "Content-Length: 0\r\n\r\n";
  }
  // The dialog's state as the peer's 200 to our INVITE leaves it (Record-Route as given).
  void Confirm(SipDialog* d, const std::string& recordRoute, const std::string& target) {
    std::string ok = "SIP/2.0 200 OK\r\n"
                     "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_port) + ";branch=z9hG4bKx\r\n"
                     "From: <sip:alice@example.com>;tag=" + d->GetLocalTag()->GetTag().GetConstData() +
                     "\r\nTo: <sip:bob@example.com>;tag=peer\r\n"
                     "Call-ID: call-1@127.0.0.1\r\nCSeq: 1 INVITE\r\n"
                     "Contact: <" + target + ">\r\n" +
                     (recordRoute.empty() ? "" : "Record-Route: " + recordRoute + "\r\n") +
                     "Content-Length: 0\r\n\r\n";
    VRefPtr<IKorvaneResponse> response = ResponseOf(ok);
    ASSERT_FALSE(response.IsNull());
    d->ReceiveResponse(response.Get());
    ASSERT_EQ(d->GetState(), SipDialog::DIALOG_CONFIRMED);
  }

  SipStack* _stack = nullptr;
  int _port = 0;
  int _sent = 0;
};

TEST_F(SipDialogSendTest, FirstRequestsOfANewDialogGetTheLocalTagAndNumbers) {
  Start();
  KernelPeer bob(true);
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(bob.port);
  VRefPtr<SipDialog> d = NewDialog();
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", uri, 0)).Get(), nullptr));
  std::string got = bob.Collect();
  EXPECT_EQ(FirstLine(got), "INVITE " + uri + " SIP/2.0") << got;
  EXPECT_TRUE(Logged("Clear Init Route Set!"));
  std::string tag = TagOf(Line(got, "From"));
  ASSERT_EQ(tag.size(), 8u) << got;
  EXPECT_STREQ(d->GetLocalTag()->GetTag(), tag.c_str());
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 1 INVITE") << "CSeq 0 is sent as 1";
  EXPECT_EQ(d->GetLocalCSeqNumber(), 1u);
  EXPECT_EQ(Line(got, "Route"), "");
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(d->GetCallID(&callId)) << "the request's Call-ID is the dialog's";
  EXPECT_STREQ(callId->GetLocal(), "call-1");

  // A refresh sent before any response: the next number, the same tag.
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("REGISTER", uri, 1)).Get(), nullptr));
  got = bob.Next("REGISTER ");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 2 REGISTER") << got;
  EXPECT_EQ(TagOf(Line(got, "From")), tag);
  // The found dialog is the sender's.
  VRefPtr<SipDialog> found;
  EXPECT_TRUE(_stack->GetLocalSipDialog(RequestOf(got).Get(), &found));
  EXPECT_EQ(found.Get(), d.Get());
}

TEST_F(SipDialogSendTest, NextHopOfAFirstRequestIsItsRouteAndTheInitialRouteSet) {
  Start();
  KernelPeer hop(true), bob(true);
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(bob.port);
  std::string hopUri = "sip:127.0.0.1:" + std::to_string(hop.port) + ";lr";
  VRefPtr<SipDialog> d = NewDialog();
  VString hopText(hopUri.c_str());
  VRefPtr<ISipUri> next(CSipParseUtil::ParseSipUri(hopText), true);
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", uri, 1)).Get(), next.Get()));
  std::string got = hop.Next("INVITE ");
  EXPECT_EQ(FirstLine(got), "INVITE " + uri + " SIP/2.0") << got;
  EXPECT_EQ(Line(got, "Route"), "Route: <" + hopUri + ">") << got;
  VRefPtr<ISipRouteList> initial;
  ASSERT_TRUE(d->GetInitRouteList(&initial));
  EXPECT_EQ(initial->GetSize(), 1u);
}

TEST_F(SipDialogSendTest, OutboundProxyIsTheInitialRouteOfEveryNewDialog) {
  KernelPeer proxy(true), bob(true);
  Start("sip:127.0.0.1:" + std::to_string(proxy.port) + ";lr");
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(bob.port);
  VRefPtr<SipDialog> d = NewDialog();
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", uri, 1)).Get(), nullptr));
  std::string got = proxy.Collect();
  EXPECT_EQ(FirstLine(got), "INVITE " + uri + " SIP/2.0") << got;
  EXPECT_EQ(Line(got, "Route"), "Route: <sip:127.0.0.1:" + std::to_string(proxy.port) + ";lr>")
      << got;
}

TEST_F(SipDialogSendTest, ConfirmedDialogRoutesLooselyStrictlyOrStraightToTheTarget) {
  Start();
  enum Reaches { FIRST, TARGET };
  struct Case {
    const char* what;
    // The 200's Record-Route as the proxies added it (last proxy first): $1, $2 the ports of
    // the first and second proxy, $t the remote target; the same in what is expected.
    std::string recordRoute;
    Reaches reaches;
    std::string requestLine;
    std::string route;
  } const cases[] = {
      {"loose: Record-Route reversed, Request-URI the remote target",
       "<sip:127.0.0.1:$2;lr>, <sip:127.0.0.1:$1;lr>", FIRST, "BYE $t SIP/2.0",
       "Route: <sip:127.0.0.1:$1;lr>, <sip:127.0.0.1:$2;lr>"},
      {"strict: the first route is the Request-URI, the remote target the last Route",
       "<sip:127.0.0.1:$2>, <sip:127.0.0.1:$1>", FIRST, "BYE sip:127.0.0.1:$1 SIP/2.0",
       "Route: <sip:127.0.0.1:$2>, <$t>"},
      {"no route set: straight to the remote target", "", TARGET, "BYE $t SIP/2.0", ""},
  };
  for (const Case& c : cases) {
    // Fresh sockets per case: a retransmission of the last case never mixes in.
    KernelPeer first(true), second(true), target(true);
    std::string targetUri = "sip:bob@127.0.0.1:" + std::to_string(target.port);
    auto fill = [&](std::string text) {
      const std::pair<std::string, std::string> marks[] = {
          {"$1", std::to_string(first.port)}, {"$2", std::to_string(second.port)}, {"$t", targetUri}};
      for (const auto& m : marks) {
        for (size_t at; (at = text.find(m.first)) != std::string::npos;) text.replace(at, 2, m.second);
      }
      return text;
    };
    KernelPeer* reaches = c.reaches == FIRST ? &first : &target;
    VRefPtr<SipDialog> d = NewDialog();
    ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", targetUri, 1)).Get(), nullptr));
    target.Collect();
    Confirm(d.Get(), fill(c.recordRoute), targetUri);
    // The BYE as a usage builds it: any Request-URI, the From and To of the call.
    ASSERT_TRUE(d->SendRequest(RequestOf(Text("BYE", "sip:placeholder@192.0.2.1", 0)).Get(),
                               nullptr))
        << c.what;
    std::string got = reaches->Next("BYE ");
    EXPECT_EQ(FirstLine(got), fill(c.requestLine)) << c.what << ":\n" << got;
    EXPECT_EQ(Line(got, "Route"), fill(c.route)) << c.what << ":\n" << got;
    EXPECT_EQ(Line(got, "CSeq"), "CSeq: 2 BYE") << c.what;
    EXPECT_EQ(TagOf(Line(got, "From")), d->GetLocalTag()->GetTag().GetConstData()) << c.what;
    EXPECT_EQ(TagOf(Line(got, "To")), "peer") << c.what;
    EXPECT_EQ(Line(got, "Call-ID"), "Call-ID: call-1@127.0.0.1") << c.what;
    _stack->ReleaseSipDialog(d.Get());
  }
}

TEST_F(SipDialogSendTest, RequestWithItsOwnRoutesKeepsThem) {
  Start();
  KernelPeer own(true), target(true);
  std::string targetUri = "sip:bob@127.0.0.1:" + std::to_string(target.port);
  VRefPtr<SipDialog> d = NewDialog();
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", targetUri, 1)).Get(), nullptr));
  target.Collect();
  Confirm(d.Get(), "<sip:192.0.2.50;lr>", targetUri);
  std::string route = "Route: <sip:127.0.0.1:" + std::to_string(own.port) + ";lr>\r\n";
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INFO", targetUri, 0, "", "", route)).Get(), nullptr));
  std::string got = own.Next("INFO ");
  EXPECT_EQ(Line(got, "Route") + "\r\n", route) << got;
}

TEST_F(SipDialogSendTest, LongFirstRouteIsReadWithoutAFixedBuffer) {
  // The loose-routing test reads the "lr" of the first route itself, so a route whose text is
  // far longer than 1024 bytes is applied whole (over TCP: larger than UDP allows). A URI
  // part the message library's URI writer refuses goes out as it was received, nothing
  // overrun, so the dialog can still be ended.
  Start();
  KernelPeer proxy(false), target(true);
  std::string targetUri = "sip:bob@127.0.0.1:" + std::to_string(target.port);
  std::string longRoute = "<sip:" + std::string(900, 'r') + "@127.0.0.1:" +
                          std::to_string(proxy.port) + ";transport=tcp;x=" +
                          std::string(900, 'p') + ";lr>";
  VRefPtr<SipDialog> d = NewDialog();
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", targetUri, 1)).Get(), nullptr));
  target.Collect();
  Confirm(d.Get(), longRoute, targetUri);
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("BYE", targetUri, 0)).Get(), nullptr));
  std::string got = proxy.Next("BYE ");
  EXPECT_EQ(FirstLine(got), "BYE " + targetUri + " SIP/2.0") << got;
  EXPECT_EQ(Line(got, "Route"), "Route: " + longRoute);

  KernelPeer other(false);
  std::string tooLongRoute = "<sip:" + std::string(1500, 'r') + "@127.0.0.1:" +
                             std::to_string(other.port) + ";transport=tcp;lr>";
  VRefPtr<SipDialog> tooLong = NewDialog();
  ASSERT_TRUE(tooLong->SendRequest(RequestOf(Text("INVITE", targetUri, 1)).Get(), nullptr));
  Confirm(tooLong.Get(), tooLongRoute, targetUri);
  EXPECT_TRUE(tooLong->SendRequest(RequestOf(Text("BYE", targetUri, 0)).Get(), nullptr));
  got = other.Next("BYE ");
  EXPECT_EQ(Line(got, "Route"), "Route: " + tooLongRoute);
  EXPECT_EQ(tooLong->GetLocalCSeqNumber(), 2u);
}

TEST_F(SipDialogSendTest, EarlyAndEndedDialogsNumberCancelAckAndRetriesAsTheyMust) {
  KernelPeer proxy(true), bob(true);
  Start("sip:127.0.0.1:" + std::to_string(proxy.port) + ";lr");
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(bob.port);
  std::string initialRoute = "Route: <sip:127.0.0.1:" + std::to_string(proxy.port) + ";lr>";
  VRefPtr<SipDialog> d = NewDialog();
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", uri, 1)).Get(), nullptr));
  proxy.Collect();
  std::string tag = d->GetLocalTag()->GetTag().GetConstData();
  std::string ringing = "SIP/2.0 180 Ringing\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKx\r\n"
                        "From: <sip:alice@example.com>;tag=" + tag + "\r\n"
                        "To: <sip:bob@example.com>;tag=peer\r\nCall-ID: call-1@127.0.0.1\r\n"
                        "CSeq: 1 INVITE\r\nContact: <" + uri + ">\r\nContent-Length: 0\r\n\r\n";
  d->ReceiveResponse(ResponseOf(ringing).Get());
  ASSERT_EQ(d->GetState(), SipDialog::DIALOG_EARLY);

  // CANCEL keeps the INVITE's number and goes with the initial route set.
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("CANCEL", uri, 1, tag)).Get(), nullptr));
  std::string got = proxy.Next("CANCEL ");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 1 CANCEL") << got;
  EXPECT_EQ(Line(got, "Route"), initialRoute) << got;
  EXPECT_EQ(d->GetLocalCSeqNumber(), 1u);
  // PRACK built with 0 takes the next number.
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("PRACK", uri, 0, tag, "peer")).Get(), nullptr));
  got = bob.Next("PRACK ");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 2 PRACK") << got;
  EXPECT_EQ(d->GetLocalCSeqNumber(), 2u);

  std::string busy = "SIP/2.0 486 Busy\r\nVia: SIP/2.0/UDP 127.0.0.1;branch=z9hG4bKx\r\n"
                     "From: <sip:alice@example.com>;tag=" + tag + "\r\n"
                     "To: <sip:bob@example.com>;tag=peer\r\nCall-ID: call-1@127.0.0.1\r\n"
                     "CSeq: 1 INVITE\r\nContent-Length: 0\r\n\r\n";
  d->ReceiveResponse(ResponseOf(busy).Get());
  ASSERT_EQ(d->GetState(), SipDialog::DIALOG_TERMINATED);
  // The ACK of the error keeps its number and goes with the initial route set.
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("ACK", uri, 1, tag, "peer")).Get(), nullptr));
  got = proxy.Next("ACK ");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 1 ACK") << got;
  EXPECT_EQ(Line(got, "Route"), initialRoute) << got;
  EXPECT_EQ(d->GetLocalCSeqNumber(), 2u);
  // An INVITE sent again (after a challenge) takes the next number.
  ASSERT_TRUE(d->SendRequest(RequestOf(Text("INVITE", uri, 1)).Get(), nullptr));
  got = bob.Next("INVITE ");
  EXPECT_EQ(Line(got, "CSeq"), "CSeq: 3 INVITE") << got;
  EXPECT_EQ(TagOf(Line(got, "From")), tag);
}

TEST_F(SipDialogSendTest, RegisterInAConfirmedDialogNeedsTheLocalTag) {
  Start();
  VRefPtr<SipDialog> d = NewDialog();
  VRefPtr<ISipCallID> callId;
  ASSERT_TRUE(_stack->CreateCallID(&callId));
  d->SetCallID(callId.Get());
  d->SetState(SipDialog::DIALOG_CONFIRMED);
  EXPECT_FALSE(d->SendRequest(RequestOf(Text("REGISTER", "sip:example.com", 1)).Get(), nullptr));
  EXPECT_TRUE(Logged("_localTag is NULL"));
}

TEST_F(SipDialogSendTest, SentResponsesMoveTheStateAndGiveTheLocalTag) {
  Start();
  struct Case {
    int code;
    int state;
    bool tagged;  // the dialog puts its local tag on the To
  } const cases[] = {
      {180, SipDialog::DIALOG_EARLY, true},
      {100, SipDialog::DIALOG_TRYING, false},
      {181, SipDialog::DIALOG_EARLY, false},
      {200, SipDialog::DIALOG_CONFIRMED, true},
      {486, SipDialog::DIALOG_TERMINATED, true},
  };
  for (const Case& c : cases) {
    KernelPeer caller(true);
    VRefPtr<SipDialog> d = NewDialog();
    std::string invite = "INVITE sip:alice@127.0.0.1 SIP/2.0\r\n"
                         "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(caller.port) +
                         ";branch=z9hG4bKin" + std::to_string(c.code) + "\r\n"
                         "From: <sip:bob@example.com>;tag=caller\r\nTo: <sip:alice@example.com>\r\n"
                         "Call-ID: in-" + std::to_string(c.code) + "\r\nCSeq: 1 INVITE\r\n"
                         "Contact: <sip:bob@127.0.0.1:" + std::to_string(caller.port) + ">\r\n"
                         "Content-Length: 0\r\n\r\n";
    VRefPtr<IKorvaneRequest> request = RequestOf(invite);
    VRefPtr<IKorvaneResponse> response;
    ASSERT_TRUE(request->CreateResponse(c.code, &response));
    VRefPtr<ISipFromTo> before;
    d->GetFromTo(&before);
    ASSERT_TRUE(d->SendResponse(response.Get())) << c.code;
    EXPECT_EQ(d->GetState(), c.state) << c.code;
    std::string got = caller.Collect();
    EXPECT_EQ(FirstLine(got).substr(0, 11), "SIP/2.0 " + std::to_string(c.code)) << got;
    std::string toTag = TagOf(Line(got, "To"));
    if (c.tagged) {
      ASSERT_NE(d->GetLocalTag(), nullptr) << c.code;
      EXPECT_EQ(toTag, d->GetLocalTag()->GetTag().GetConstData()) << c.code;
      VRefPtr<ISipFromTo> pair;
      VRefPtr<ISipTag> local, remote;
      ASSERT_TRUE(d->GetFromTo(&pair)) << c.code;
      ASSERT_TRUE(pair->get_ClientTag(&local) && pair->get_ServerTag(&remote)) << c.code;
      EXPECT_STREQ(local->GetTag(), toTag.c_str()) << "the dialog's From is us";
      EXPECT_STREQ(remote->GetTag(), "caller");
    } else {
      EXPECT_EQ(toTag, "") << c.code;
      VRefPtr<ISipFromTo> after;
      d->GetFromTo(&after);
      EXPECT_EQ(after.Get(), before.Get()) << c.code << ": From/To unchanged";
    }
  }
  // A confirmed dialog keeps its state and From/To whatever it answers.
  VRefPtr<SipDialog> d = NewDialog();
  d->SetState(SipDialog::DIALOG_CONFIRMED);
  VRefPtr<IKorvaneResponse> ok;
  ASSERT_TRUE(RequestOf(Text("UPDATE", "sip:alice@127.0.0.1", 3))->CreateResponse(200, &ok));
  d->SendResponse(ok.Get());
  EXPECT_EQ(d->GetState(), SipDialog::DIALOG_CONFIRMED);
  VRefPtr<ISipFromTo> pair;
  EXPECT_FALSE(d->GetFromTo(&pair));
}

}  // namespace
