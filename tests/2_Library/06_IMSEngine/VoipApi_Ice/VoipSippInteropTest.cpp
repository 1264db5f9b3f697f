// Calls against sipp on loopback: an outgoing call that sipp rings and answers with PCMU (the
// call reports ringing, connection and the negotiated media, and ends with its own BYE), a
// call from sipp offering PCMA first that is rung, answered keeping PCMA and ended by BYE, and
// calls from sipp whose secure or AMR offers hold what the media engine cannot honour.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "android/log_capture.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "SippRun.h"
#include "TestPeers.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipTestUtil.h"

namespace {

using voiptest::NegotiationRecorder;
using voiptest::StatusRecorder;

// The scenarios live beside this file; RunSipp looks under the SIP stack's test folder.
const char kFolder[] = "../../06_IMSEngine/VoipApi_Ice";

class VoipSippInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    voiptest::UseLoopbackAddress();
    std::vector<int32_t> codecs = {1, 2};
    _VoipMediaInfo audio = {1, codecs.data(), 2, 50000, 60000, 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
    ASSERT_TRUE(VoipManager::Get()->Start());
    _sippPort = qxtest::FreeLoopbackPort(true);
  }
  void TearDown() override {
    VoipManager::Get()->Stop();
    IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  int _port = 0;
  int _sippPort = 0;
};

// An audio call's parameters: PCMU or PCMA offered, no video.
VRefPtr<IVParam> AudioCall() {
  VRefPtr<IVParam> param = voiptest::NewParam();
  param->SetValue("VP_CallType", 1);
  param->SetValue("AudioOfferType", 0);
  param->SetValue("VideoOfferType", 4);
  return param;
}

// Our call to sipp, which rings and answers with PCMU (uas_answer_pcmu), hung up once
// connected; sipp's exit status, hungUp whether the hang-up was made.
int DialSippAndHangUp(IVoipSession* call, int sippPort, StatusRecorder& status, bool& hungUp) {
  VRefPtr<IVParam> param = AudioCall();
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(sippPort);
  hungUp = false;
  return siptest::RunSipp(kFolder, "uas_answer_pcmu", sippPort, 0,
                          [&] { EXPECT_TRUE(call->DialUp(uri.c_str(), param.Get())); },
                          [&] {
                            if (!hungUp && !status.events.empty() && status.events.back() == "connected") {
                              hungUp = call->HangUp(true);
                            }
                          });
}

TEST_F(VoipSippInteropTest, OutgoingCallIsAnsweredNegotiatedAndHungUp) {
  VRefPtr<IVoipSession> call;
  ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&call));
  StatusRecorder status;
  NegotiationRecorder nego;
  call->SetStatusListener(&status, nullptr);
  call->AddVoipNegotiationListener(&nego);
  bool hungUp = false;
  EXPECT_EQ(DialSippAndHangUp(call.Get(), _sippPort, status, hungUp), 0);
  EXPECT_TRUE(hungUp);
  ASSERT_GE(status.events.size(), 2u);
  EXPECT_EQ(status.events[0], "provisional 180");
  EXPECT_EQ(status.events[1], "connected");
  ASSERT_FALSE(nego.reports.empty());
  EXPECT_EQ(nego.reports.back(), "1 1");
  EXPECT_EQ(nego.formats.back().audio.payloadType, 0);
  EXPECT_EQ(nego.formats.back().audio.transportAddr.remotePort, 49172);
  EXPECT_LT(VoipManager::Get()->FindSession(call.Get()), 0);
}

// The ports of our offer are held for its media: with every RTP pair of the range in use by
// another program there is no offer and the dial fails, the reason logged, instead of a call
// whose media could not start; with a pair free again the call takes it and connects.
TEST_F(VoipSippInteropTest, DialFailsWhileEveryMediaPortOfTheRangeIsInUseElsewhere) {
  const int base = qxtest::FreeLoopbackBlock(4);
  ASSERT_GT(base, 0);
  std::vector<int32_t> codecs = {1, 2};
  _VoipMediaInfo audio = {1, codecs.data(), 2, static_cast<uint16_t>(base), static_cast<uint16_t>(base + 2), 101,
                          false};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
  int rtp = qxtest::HoldLoopbackUdp(base);       // the first pair's RTP port
  int rtcp = qxtest::HoldLoopbackUdp(base + 3);  // the second pair's RTCP port
  ASSERT_GE(rtp, 0);
  ASSERT_GE(rtcp, 0);
  std::string uri = "sip:bob@127.0.0.1:" + std::to_string(_sippPort);
  {
    VRefPtr<IVoipSession> refused;
    ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&refused));
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(refused->DialUp(uri.c_str(), AudioCall().Get()));
    std::string reason = "no free audio port in " + std::to_string(base) + "-" + std::to_string(base + 2) +
                         " (0 in use, 2 by other programs)";
    EXPECT_TRUE(qxplatform::LogCaptureContains("", reason.c_str())) << qxplatform::LogCaptureDump();
  }
  close(rtcp);
  VRefPtr<IVoipSession> call;
  ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&call));
  StatusRecorder status;
  NegotiationRecorder nego;
  call->SetStatusListener(&status, nullptr);
  call->AddVoipNegotiationListener(&nego);
  bool hungUp = false;
  EXPECT_EQ(DialSippAndHangUp(call.Get(), _sippPort, status, hungUp), 0);
  close(rtp);
  EXPECT_TRUE(hungUp);
  ASSERT_FALSE(nego.formats.empty());
  EXPECT_EQ(nego.formats.back().audio.transportAddr.localPort, base + 2);
}

class Answering : public IVoipSessionListener {
 public:
  void OnVoipSessionIncoming(IVoipSession* call, ISipRequest*, void*) override {
    calls.push_back(VRefPtr<IVoipSession>(call));
  }
  void OnVoipSessionAutoRejected(IVoipSession*, ISipRequest*, int) override {}
  std::vector<VRefPtr<IVoipSession> > calls;
};

// A call from sipp rung and answered once it is offered; sipp's exit status.
struct AnsweredBySipp {
  int Run(const char* scenario, int sippPort, int usPort) {
    VoipManager::Get()->SetVoipSessionListener(&provider, nullptr);
    return siptest::RunSipp(kFolder, scenario, sippPort, usPort, nullptr, [&] {
      if (answered || provider.calls.empty()) return;
      IVoipSession* call = provider.calls[0].Get();
      call->SetStatusListener(&status, nullptr);
      call->AddVoipNegotiationListener(&nego);
      EXPECT_TRUE(call->Provision(180, ""));
      answered = call->Answer(nullptr);
    });
  }
  Answering provider;
  StatusRecorder status;
  NegotiationRecorder nego;
  bool answered = false;
};

TEST_F(VoipSippInteropTest, IncomingCallIsRungAnsweredAndEndedByThePeer) {
  AnsweredBySipp call;
  EXPECT_EQ(call.Run("uac_call_pcma", _sippPort, _port), 0);
  EXPECT_TRUE(call.answered);
  EXPECT_EQ(call.status.events, std::vector<std::string>({"connected", "disconnected", "closed"}));
  ASSERT_EQ(call.nego.reports.size(), 1u);
  EXPECT_EQ(call.nego.formats[0].audio.payloadType, 8);
  EXPECT_EQ(call.nego.formats[0].audio.transportAddr.remotePort, 49170);
  ASSERT_EQ(call.provider.calls.size(), 1u);
  EXPECT_LT(VoipManager::Get()->FindSession(call.provider.calls[0].Get()), 0);
}

void UseCodecs(std::vector<int32_t> codecs, bool srtp) {
  _VoipMediaInfo audio = {1, codecs.data(), static_cast<int32_t>(codecs.size()), 50000, 60000, 101, srtp};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
}

// RFC 4568 section 6.3: the media engine keys SRTP from the suite and key alone, so a crypto
// line with a session parameter it would ignore is passed over for the next one (sipp checks
// the 200 answers tag 8 alone), and a secure line with no other is refused with 488.
TEST_F(VoipSippInteropTest, CryptoLinesWithSessionParametersTheEngineIgnoresAreNotTaken) {
  UseCodecs({1}, true);
  {
    AnsweredBySipp call;
    EXPECT_EQ(call.Run("uac_srtp_session_params", _sippPort, _port), 0);
    EXPECT_TRUE(call.answered);
    ASSERT_EQ(call.nego.formats.size(), 1u);
    EXPECT_TRUE(call.nego.formats[0].audio.srtp);
    EXPECT_EQ(call.nego.formats[0].audio.srtpInfo.tag, 8);
  }
  AnsweredBySipp refused;
  EXPECT_EQ(refused.Run("uac_srtp_session_params_only", _sippPort, _port), 0);
  EXPECT_FALSE(refused.answered);
  EXPECT_TRUE(refused.nego.formats.empty());
}

// A plain re-offer of a secure call would carry its audio in the clear on the word of anyone
// who has the dialog's identifiers: refused with 488 (sipp checks), the call stays secure until
// sipp's BYE.
TEST_F(VoipSippInteropTest, ReInviteOfferingPlainRtpToASecureCallIsRefused) {
  UseCodecs({1}, true);
  AnsweredBySipp call;
  EXPECT_EQ(call.Run("uac_srtp_reinvite_plain", _sippPort, _port), 0);
  EXPECT_TRUE(call.answered);
  ASSERT_EQ(call.nego.formats.size(), 1u) << "no negotiation but the first";
  EXPECT_TRUE(call.nego.formats[0].audio.srtp);
  EXPECT_EQ(call.status.events, std::vector<std::string>({"connected", "disconnected", "closed"}));
}

// A re-INVITE without an offer: our offer in the 200 keeps the secure line and disables its clear
// alternative (RFC 3264 section 8; sipp checks both lines), and an ACK that answers on the clear
// line is refused: the call keeps its secure media until sipp's BYE.
TEST_F(VoipSippInteropTest, ClearAnswerInTheAckToOurReOfferLeavesTheCallSecure) {
  UseCodecs({1}, true);
  AnsweredBySipp call;
  EXPECT_EQ(call.Run("uac_srtp_reinvite_offerless", _sippPort, _port), 0);
  EXPECT_TRUE(call.answered);
  ASSERT_EQ(call.nego.formats.size(), 1u) << "no negotiation but the first";
  EXPECT_TRUE(call.nego.formats[0].audio.srtp);
  EXPECT_EQ(call.status.events, std::vector<std::string>({"connected", "disconnected", "closed"}));
}

// RFC 4867 section 8.3: AMR with CRCs, robust sorting or interleaving is not read by the media
// engine, so those formats are passed over; the answer's mode-set is one of the offered modes
// (sipp checks 99 with mode-set=2).
TEST_F(VoipSippInteropTest, AmrFormatsTheEngineCannotReadArePassedOverAndTheModeIsAnOfferedOne) {
  UseCodecs({0x80, 1}, false);
  AnsweredBySipp call;
  EXPECT_EQ(call.Run("uac_amr_params", _sippPort, _port), 0);
  EXPECT_TRUE(call.answered);
  ASSERT_EQ(call.nego.formats.size(), 1u);
  EXPECT_EQ(call.nego.formats[0].audio.payloadType, 99);
  EXPECT_EQ(call.nego.formats[0].audio.amrModeSet, 2);
}

}  // namespace
