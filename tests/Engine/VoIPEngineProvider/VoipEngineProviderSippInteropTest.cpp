// Calls by call identifier against sipp on loopback: the provider dials, sipp checks the
// offer and the MMTel Accept-Contact, rings and answers, and the provider hangs up; sipp calls,
// the provider rings and answers, and sipp's BYE ends and removes the call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProviderTestUtil.h"
#include "SippRun.h"
#include "TestPeers.h"
#include "TovraApi/TsImsApiTypes.h"
#include "VoipTestUtil.h"

namespace {

// The scenarios live beside this file; RunSipp looks under the SIP stack's test folder.
const char kFolder[] = "../../../Engine/VoIPEngineProvider";

class VoipEngineProviderSippInteropTest : public provtest::ProviderFixture {
 protected:
  void SetUp() override {
    ProviderFixture::SetUp();
    voiptest::UseLoopbackAddress();
    Started();
    _sippPort = qxtest::FreeLoopbackPort(true);
  }
  int _sippPort = 0;
};

TEST_F(VoipEngineProviderSippInteropTest, DialledCallIsRungAnsweredAndHungUp) {
  int id = 0;
  ASSERT_EQ(_p->CreateSession(1, &id), 0);
  std::string target = "sip:carol@127.0.0.1:" + std::to_string(_sippPort);
  TS_OUTGOING_CALL_INFO info;
  info.toUri = target.c_str();
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  bool hungUp = false;
  EXPECT_EQ(siptest::RunSipp(kFolder, "uas_ring_answer", _sippPort, 0,
                             [&] { EXPECT_EQ(_p->DialUp(id, &info), 0); },
                             [&] {
                               if (!hungUp && _reports.Last() == "voip 1 1 4 0 -1") {
                                 hungUp = _p->HangUp(id, false) == 0;
                               }
                             }),
            0);
  EXPECT_TRUE(hungUp);
  std::vector<std::string> calls;
  for (const auto& r : _reports.all) {
    if (r.rfind("voip ", 0) == 0) calls.push_back(r);
  }
  EXPECT_EQ(calls, std::vector<std::string>({"voip 1 1 3 1 180", "voip 1 1 4 0 -1",
                                             "voip 1 1 5 0 -1", "voip 1 1 7 0 -1"}));
  EXPECT_EQ(_p->CheckSessionValidity(id), -11);
}

TEST_F(VoipEngineProviderSippInteropTest, IncomingCallIsRungAnsweredAndEndedBySipp) {
  bool answered = false;
  EXPECT_EQ(siptest::RunSipp(kFolder, "uac_call_bye", _sippPort, _port, nullptr, [&] {
              if (answered || _reports.Last() != "voip 1 1 1 0 -1") return;
              EXPECT_STREQ(_p->GetCaller(1), "Dave");
              EXPECT_EQ(_p->Ringing(1), 0);
              answered = _p->Answer(1) == 0;
            }),
            0);
  EXPECT_TRUE(answered);
  std::vector<std::string> calls;
  for (const auto& r : _reports.all) {
    if (r.rfind("voip ", 0) == 0) calls.push_back(r);
  }
  EXPECT_EQ(calls, std::vector<std::string>({"voip 1 1 1 0 -1", "voip 1 1 4 0 -1",
                                             "voip 1 1 5 0 -1", "voip 1 1 7 0 -1"}));
  EXPECT_STREQ(_p->GetCaller(1), "") << "removed when closed";
  EXPECT_EQ(_p->GetValidSessionCount(), 0);
}

}  // namespace
