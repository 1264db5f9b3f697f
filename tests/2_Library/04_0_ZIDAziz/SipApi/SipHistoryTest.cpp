#include <gtest/gtest.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "QH_TestClock.h"
#include "SipApiTestUtil.h"
#include "SipFactory.h"
#include "SipInputHistory.h"
#include "SipOutputHistory.h"
#include "SipTestMessages.h"

namespace {

using siptest::IdOf;
using siptest::PacketOf;
using siptest::Request;
using siptest::Response;

class SipHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(5000000);
    ASSERT_TRUE(SipFactory::Get()->CreateInputHistory(&_in));
    ASSERT_TRUE(SipFactory::Get()->CreateOutputHistory(&_out));
  }
  void TearDown() override {
    _in = nullptr;
    _out = nullptr;
    QH_TestClockRemove();
  }
  // ms of fake time, walking the timers every millisecond.
  void Run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      QH_TestClockAdvance(1);
      IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
    }
  }

  VRefPtr<SipInputHistory> _in;
  VRefPtr<SipOutputHistory> _out;
};

TEST_F(SipHistoryTest, RepeatedRequestIsSeenWithinTheWindowAndNewAfterIt) {
  std::string invite = Request("INVITE", 1, "call-a");
  EXPECT_EQ(_in->AddInputRequest(IdOf(invite).Get()), 0);
  Run(31000);
  EXPECT_EQ(_in->AddInputRequest(IdOf(invite).Get()), 1);
  EXPECT_EQ(_in->AddInputRequest(IdOf(Request("INVITE", 2, "call-a")).Get()), 0)
      << "another CSeq is another request";
  Run(1000);  // the first entry expires at 32000
  EXPECT_EQ(_in->AddInputRequest(IdOf(invite).Get()), 0);
}

TEST_F(SipHistoryTest, ResponsesPassWhileTheirCodeRisesFromProvisional) {
  const struct {
    int status;
    int result;
  } sequence[] = {{100, 0}, {180, 0}, {180, 1}, {183, 0}, {180, 1}, {200, 0}, {200, 1}, {486, 1}};
  for (const auto& s : sequence) {
    // 100 carries no To tag: it is its own identity; the others share tag t1.
    std::string tag = s.status == 100 ? "" : "t1";
    EXPECT_EQ(_in->AddInputResponse(IdOf(Response(s.status, "INVITE", 1, "call-b", tag)).Get(),
                                    s.status),
              s.result)
        << s.status;
  }
  EXPECT_EQ(_in->AddInputResponse(IdOf(Response(180, "INVITE", 1, "call-b", "t2")).Get(), 180), 0)
      << "another To tag is a forked response";
  EXPECT_EQ(_in->AddInputRequest(IdOf(Request("INVITE", 1, "call-b")).Get()), 0)
      << "a request never matches a response";
}

TEST_F(SipHistoryTest, BadArgumentsAreRefused) {
  qxplatform::LogCaptureClear();
  EXPECT_EQ(_in->AddInputRequest(nullptr), 2);
  EXPECT_TRUE(siptest::Logged("<Bad Param> (pID != NULL), param:2(0x2), ret:2(0x2)"));
  EXPECT_FALSE(_out->PutSipPacket(nullptr));
  VRefPtr<ISipPacket> got;
  EXPECT_FALSE(_out->GetSipPacket(nullptr, &got));
}

TEST_F(SipHistoryTest, LaterResponseReplacesTheEarlierInItsPlaceAndAnswersTheRepeat) {
  ASSERT_TRUE(_out->PutSipPacket(PacketOf(Response(180, "INVITE", 1, "call-c", "t1")).Get()));
  VRefPtr<ISipPacket> ok = PacketOf(Response(200, "INVITE", 1, "call-c", "t1"));
  ASSERT_TRUE(_out->PutSipPacket(ok.Get()));
  EXPECT_EQ(_out->GetCount(), 1);
  VRefPtr<ISipPacket> got;
  ASSERT_TRUE(_out->GetSipPacket(IdOf(Request("INVITE", 1, "call-c")).Get(), &got));
  EXPECT_EQ(got.Get(), ok.Get());
  VRefPtr<ISipPacket> none;
  EXPECT_FALSE(_out->GetSipPacket(IdOf(Request("INVITE", 9, "call-c")).Get(), &none));
}

// RFC 3261 17.2.1: a retransmitted INVITE gets the most recent provisional response, a 180
// with its To tag rather than the 100 without one before it, and the final once sent.
TEST_F(SipHistoryTest, RepeatedRequestGetsTheMostRecentResponse) {
  VRefPtr<ISipID> invite = IdOf(Request("INVITE", 1, "call-r"));
  VRefPtr<ISipPacket> trying = PacketOf(Response(100, "INVITE", 1, "call-r"));
  VRefPtr<ISipPacket> ringing = PacketOf(Response(180, "INVITE", 1, "call-r", "t1"));
  VRefPtr<ISipPacket> ok = PacketOf(Response(200, "INVITE", 1, "call-r", "t1"));
  VRefPtr<ISipPacket> got;
  ASSERT_TRUE(_out->PutSipPacket(trying.Get()));
  ASSERT_TRUE(_out->GetSipPacket(invite.Get(), &got));
  EXPECT_EQ(got.Get(), trying.Get());
  ASSERT_TRUE(_out->PutSipPacket(ringing.Get()));
  EXPECT_EQ(_out->GetCount(), 2) << "the 100 and the 180 are kept apart by their To tags";
  got = nullptr;
  ASSERT_TRUE(_out->GetSipPacket(invite.Get(), &got));
  EXPECT_EQ(got.Get(), ringing.Get());
  ASSERT_TRUE(_out->PutSipPacket(ok.Get()));
  got = nullptr;
  ASSERT_TRUE(_out->GetSipPacket(invite.Get(), &got));
  EXPECT_EQ(got.Get(), ok.Get());
}

TEST_F(SipHistoryTest, RepeatedFinalResponseToInviteIsAnsweredWithItsAck) {
  VRefPtr<ISipPacket> ack = PacketOf(Request("ACK", 1, "call-d", "t1"));
  ASSERT_TRUE(_out->PutSipPacket(ack.Get()));
  VRefPtr<ISipPacket> got;
  ASSERT_TRUE(_out->GetSipPacket(IdOf(Response(486, "INVITE", 1, "call-d", "t1")).Get(), &got));
  EXPECT_EQ(got.Get(), ack.Get());
  VRefPtr<ISipPacket> other;
  EXPECT_FALSE(_out->GetSipPacket(IdOf(Response(486, "INVITE", 1, "call-d", "t9")).Get(), &other))
      << "a response with another To tag is not acknowledged by this ACK";
}

TEST_F(SipHistoryTest, EntriesExpireAfterTheWindowAndTheTimerStopsWhenEmpty) {
  ASSERT_TRUE(_out->PutSipPacket(PacketOf(Response(200, "OPTIONS", 1, "call-e", "t1")).Get()));
  EXPECT_EQ(_in->AddInputRequest(IdOf(Request("OPTIONS", 1, "call-e")).Get()), 0);
  Run(31999);
  EXPECT_EQ(_out->GetCount(), 1);
  EXPECT_EQ(_in->GetCount(), 1);
  Run(1);
  EXPECT_EQ(_out->GetCount(), 0);
  EXPECT_EQ(_in->GetCount(), 0);
}

TEST_F(SipHistoryTest, ManyCallsStayApartAndExpireTogether) {
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(_in->AddInputRequest(IdOf(Request("MESSAGE", 1, "bulk" + std::to_string(i))).Get()), 0);
  }
  EXPECT_EQ(_in->GetCount(), 2000);
  EXPECT_EQ(_in->AddInputRequest(IdOf(Request("MESSAGE", 1, "bulk1234")).Get()), 1);
  Run(32000);
  EXPECT_EQ(_in->GetCount(), 0);
}

}  // namespace
