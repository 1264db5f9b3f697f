// The out-of-dialog manager against sipp on loopback: our MESSAGE challenged 401 or 407 and
// sent again by the manager with digest credentials that sipp checks (RFC 3261 22.2, RFC 2617)
// and the next CSeq, then accepted; an OPTIONS from sipp answered 200 by our request listener.
#include <gtest/gtest.h>

#include "AuthApi/IAuthFactory.h"
#include "AuthApi/IAuthManager.h"
#include "OutDialogTestUtil.h"

namespace {

class OutDialogSippInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("sipp")) << "sipp is needed";
    ASSERT_TRUE(_stack.Start());
    _manager = IOutDialogFactory::GetOutDialogFactory()->GetOutDialogManager();
    ASSERT_TRUE(_manager->Start());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _manager->Stop();
    _stack.Stop();
  }
  refertest::LoopbackStack _stack;
  IOutDialogManager* _manager = nullptr;
  int _sippPort = qxtest::FreeLoopbackPort(true);
  outtest::ResponseListener _responses;
};

// The manager answers the challenge itself: the listener hears only the final 200.
TEST_F(OutDialogSippInteropTest, MessageChallengedIsSentAgainWithCredentialsAndAccepted) {
  IAuthManager* auth = IAuthFactory::GetAuthFactory()->GetAuthManager();
  auth->SetUsername("alice");
  auth->SetPassword("secret");
  for (const char* scenario : {"message_challenge", "message_proxy_challenge"}) {
    SCOPED_TRACE(scenario);
    _responses.heard.clear();
    VRefPtr<ISipRequest> message;
    ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateRequest(6, &message));
    std::string uri = "sip:bob@127.0.0.1:" + std::to_string(_sippPort);
    message->SetRequestUri(uri.c_str());
    message->AddHeader("To", ("<" + uri + ">").c_str());
    VRefPtr<ISipContents> body;
    ASSERT_TRUE(IOutDialogFactory::GetOutDialogFactory()->CreateSipContents(&body));
    body->SetContentType("text", "plain");
    body->SetContent("hello from the manager");
    message->SetContents(body.Get());
    EXPECT_EQ(siptest::RunSipp("OutDialog", scenario, _sippPort, 0, [&] {
                EXPECT_TRUE(_manager->SendRequest(message.Get(), &_responses, nullptr));
              }),
              0);
    ASSERT_EQ(_responses.heard.size(), 1u);
    EXPECT_EQ(_responses.heard[0].code, 200u);
    EXPECT_EQ(_stack.Dialogs(), 0u);
  }
  auth->SetUsername("");
  auth->SetPassword("");
}

TEST_F(OutDialogSippInteropTest, OptionsFromSippIsAnsweredByOurListener) {
  outtest::RequestListener listener(0);
  listener.respond = [&](ISipRequest* request) {
    EXPECT_TRUE(_manager->SendResponse(request, 200, "Allow", "MESSAGE, OPTIONS", nullptr));
  };
  _manager->AddRequestListener(&listener, nullptr);
  EXPECT_EQ(siptest::RunSipp("OutDialog", "options_answered", _sippPort, _stack.port, nullptr), 0);
  ASSERT_EQ(listener.offered.size(), 1u);
  EXPECT_EQ(listener.offered[0]->GetMethod(), 8);
}

}  // namespace
