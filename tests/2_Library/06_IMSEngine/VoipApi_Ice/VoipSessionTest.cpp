// The call object on its own: listeners kept by identifier (a gone one is skipped), the call
// type of its parameters, negotiation listeners called once per entry, and the operations that
// need no dialog.
#include <gtest/gtest.h>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthInfo.h"
#include "AuthApi/IAuthManager.h"
#include "SipApi/IInviteSessionFactory.h"
#include "VoipSession.h"
#include "VoipTestUtil.h"

namespace {

using voiptest::Logged;
using voiptest::NegotiationRecorder;
using voiptest::StatusRecorder;

VRefPtr<VoipSession> NewCall() {
  VRefPtr<IVoipSession> made;
  EXPECT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&made));
  return VRefPtr<VoipSession>(static_cast<VoipSession*>(made.Get()));
}

class Requests : public IVoipRequestListener {
 public:
  bool OnReceiveRequest(IVoipSession*, ISipRequest*, void*) override { return false; }
};

TEST(VoipSessionTest, RequestListenerLeavesTheStatusListenerAlone) {
  VRefPtr<VoipSession> call = NewCall();
  StatusRecorder status;
  Requests requests;
  int data = 0;
  call->SetStatusListener(&status, &data);
  call->SetRequestListener(&requests);
  EXPECT_EQ(call->GetRequestListenerId(), requests.GetID());
  call->SetRequestListener(nullptr);
  EXPECT_EQ(call->GetRequestListenerId(), 0u);
  EXPECT_EQ(call->GetStatusListenerId(), status.GetID());
  EXPECT_EQ(call->GetStatusUserData(), &data);
  call->SetStatusListener(nullptr, &data);
  EXPECT_EQ(call->GetStatusListenerId(), 0u);
  EXPECT_EQ(call->GetStatusUserData(), nullptr);
}

TEST(VoipSessionTest, CallTypeIsZeroUntilTheParametersNameOne) {
  VRefPtr<VoipSession> call = NewCall();
  EXPECT_EQ(call->GetCallType(), 0);
  EXPECT_EQ(call->GetParam(), nullptr);
  EXPECT_EQ(call->GetRole(), 0);
  EXPECT_EQ(call->GetConnectionState(), 0);
}

TEST(VoipSessionTest, OperationsWithoutADialogRefuseAndSendNothing) {
  VRefPtr<VoipSession> call = NewCall();
  EXPECT_FALSE(call->SendHookFlash());
  VRefPtr<ISipRequest> request;
  EXPECT_FALSE(call->SendRequest(request.Get(), nullptr, nullptr));
  EXPECT_EQ(call->GetSentRequestCount(), 0u);
  EXPECT_FALSE(call->HangUp(false));
  EXPECT_EQ(call->GetRemoteHeaders(), nullptr);
  EXPECT_EQ(call->GetRecivedRecipientList(), nullptr);
  EXPECT_EQ(call->GetNegotiator(), nullptr);
}

TEST(VoipSessionTest, NegotiationListenerAddedTwiceIsToldTwice) {
  VRefPtr<VoipSession> call = NewCall();
  NegotiationRecorder a, b;
  int data = 0;
  StatusRecorder status;
  call->SetStatusListener(&status, &data);
  call->AddVoipNegotiationListener(&a);
  call->AddVoipNegotiationListener(&a);
  call->AddVoipNegotiationListener(&b);
  SDP_MEDIA_FORMAT f;
  call->FireOnMediaNegotiated(f, true, false);
  ASSERT_EQ(a.reports.size(), 2u);
  EXPECT_EQ(a.reports[0], "1 0");
  EXPECT_EQ(a.data[0], &data);
  call->RemoveNegotiationListener(&a);
  call->FireOnMediaNegotiated(f, false, true);
  EXPECT_EQ(a.reports.size(), 3u);
  EXPECT_EQ(b.reports.back(), "0 1");
  NegotiationRecorder never;
  call->RemoveNegotiationListener(&never);
  EXPECT_TRUE(Logged("Removing listener GUID is failed"));
  call->AddVoipNegotiationListener(nullptr);
  EXPECT_TRUE(Logged("listener guid is invalid"));
}

TEST(VoipSessionTest, GoneNegotiationListenerIsSkippedAndKept) {
  VRefPtr<VoipSession> call = NewCall();
  NegotiationRecorder stays;
  {
    NegotiationRecorder gone;
    call->AddVoipNegotiationListener(&gone);
  }
  call->AddVoipNegotiationListener(&stays);
  qxplatform::LogCaptureClear();
  SDP_MEDIA_FORMAT f;
  call->FireOnMediaNegotiated(f, true, true);
  EXPECT_TRUE(Logged("listener is NULL, idx:0"));
  EXPECT_EQ(stays.reports.size(), 1u);
  EXPECT_EQ(call->GetNegotiationListenerCount(), 2u);
}

// A replacing call's media are reported as this call's.
TEST(VoipSessionTest, MediaOfTheReplacingCallAreRelayed) {
  VRefPtr<VoipSession> call = NewCall();
  VRefPtr<VoipSession> replacing = NewCall();
  NegotiationRecorder mine;
  call->AddVoipNegotiationListener(&mine);
  replacing->AddVoipNegotiationListener(call.Get());
  SDP_MEDIA_FORMAT f;
  f.audio.payloadType = 8;
  replacing->FireOnMediaNegotiated(f, true, true);
  ASSERT_EQ(mine.reports.size(), 1u);
  EXPECT_EQ(mine.formats[0].audio.payloadType, 8);
  qxplatform::LogCaptureClear();
  static_cast<IVoipStatusListener*>(call.Get())->OnConnected(nullptr, nullptr);
  EXPECT_TRUE(Logged("<Bad Param> (session)"));
}

// The initial Proxy-Authorization of a first INVITE names the realm, user and opaque of the
// stored challenge (RFC 2617 3.2.2, its example challenge) but leaves nonce and response empty.
TEST(VoipSessionTest, InitialAuthorizationKeepsNonceAndResponseEmpty) {
  VRefPtr<VoipSession> call = NewCall();
  VRefPtr<ISipHeaders> headers;
  ASSERT_TRUE(IInviteSessionFactory::GetInviteSessionFactory()->CreateSipHeaders(&headers));
  IAuthInfo* info = IAuthFactory::GetAuthFactory()->GetAuthManager()->GetDefaultAuthInfo();
  ASSERT_NE(info, nullptr);
  info->Clear();
  ASSERT_TRUE(info->DecodeAuthentication(
      "Proxy-Authenticate",
      "Digest realm=\"testrealm@host.com\", qop=\"auth\", "
      "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
  call->SetInitialAuth(headers.Get(), "sip:bob@biloxi.example.com", "INVITE");
  EXPECT_TRUE(Logged("nonce count of default auth. info. is one(1)"));
  EXPECT_EQ(headers->GetHeaderCount(), 0);
  ASSERT_TRUE(info->MakeAuthorization("sip:bob@biloxi.example.com", "INVITE", "Mufasa",
                                      "Circle Of Life", 14, "0a4f113b", nullptr, 0, false));
  VString name, first;
  ASSERT_TRUE(info->EncodeAuthorization(name, first));
  call->SetInitialAuth(headers.Get(), "sip:bob@biloxi.example.com", "INVITE");
  std::string value = voiptest::Text(headers->GetValue("Proxy-Authorization", 0));
  EXPECT_NE(value.find("nonce=\"\""), std::string::npos) << value;
  EXPECT_NE(value.find("response=\"\""), std::string::npos) << value;
  EXPECT_NE(value.find("username=\"Mufasa\""), std::string::npos) << value;
  EXPECT_NE(value.find("realm=\"testrealm@host.com\""), std::string::npos) << value;
  EXPECT_NE(value.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos) << value;
  EXPECT_EQ(value.find("dcd98b7102dd2f0e8b11d0f600bfb0c093"), std::string::npos) << value;
  info->Clear();
}

}  // namespace
