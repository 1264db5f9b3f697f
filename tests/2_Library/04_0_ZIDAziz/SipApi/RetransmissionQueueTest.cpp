#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "IRetransmissionListener.h"
#include "KorvaneApi/ISipMethod.h"
#include "QH_TestClock.h"
#include "QH_Time.h"
#include "RetransmissionQueue.h"
#include "SipApi/ISipTimeoutSetter.h"
#include "SipApiTestUtil.h"
#include "SipFactory.h"
#include "SipTestMessages.h"

namespace {

using siptest::IdOf;
using siptest::PacketOf;
using siptest::Request;
using siptest::Response;

const uint64_t kStart = 7000000;

// What the queue told its transceiver, with the time since the start of the test.
struct Event {
  char kind;  // 'R' retransmit, 'T' time-out, 'E' send error
  uint64_t at;
  bool isRequest;
  ISipPacket* packet;
};

class Recorder : public IRetransmissionListener {
 public:
  void OnRetransmit(ISipPacket* packet) override { Add('R', true, packet); }
  void OnTimeout(ISipID*, ISipMessage*, bool isRequest) override { Add('T', isRequest, nullptr); }
  void OnSendError(ISipID*, ISipMessage*, bool isRequest) override {
    Add('E', isRequest, nullptr);
  }
  std::vector<uint64_t> Times(char kind) const {
    std::vector<uint64_t> out;
    for (const Event& e : events) {
      if (e.kind == kind) out.push_back(e.at);
    }
    return out;
  }
  std::vector<Event> events;

 private:
  void Add(char kind, bool isRequest, ISipPacket* packet) {
    events.push_back({kind, static_cast<uint64_t>(QH_TmGetMilisec()) - kStart, isRequest, packet});
  }
};

std::vector<uint64_t> Ten() {
  // RFC 3261 17.1.1.2 with the interval held at T2 (4000): 500, 1000, 2000, 4000, 4000, ...
  return {500, 1500, 3500, 7500, 11500, 15500, 19500, 23500, 27500, 31500};
}

class RetransmissionQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QH_TestClockInstall(kStart);
    Setter()->RemoveAllMethodTimers();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _queue = nullptr;
    Setter()->RemoveAllMethodTimers();
    QH_TestClockRemove();
  }
  static ISipTimeoutSetter* Setter() { return SipFactory::Get()->GetSipTimeoutSetter(); }

  void MakeQueue(TransportLayer layer) {
    _queue = nullptr;
    ASSERT_TRUE(SipFactory::Get()->CreateRetransmissionQueue(layer, &_queue));
    _queue->SetRetransmitListener(&_recorder);
  }
  void Run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      QH_TestClockAdvance(1);
      IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
    }
  }

  Recorder _recorder;
  VRefPtr<RetransmissionQueue> _queue;
};

TEST_F(RetransmissionQueueTest, SchedulesFollowTheTimersToTheMillisecond) {
  const struct {
    const char* what;
    TransportLayer layer;
    std::string message;
    RetransmissionQueue::PacketType type;
    std::vector<uint64_t> retransmits;
    bool isRequest;
  } cases[] = {
      {"INVITE over UDP", TRANSPORT_LAYER_UDP, Request("INVITE", 1, "s1"),
       RetransmissionQueue::INVITE_REQUEST, Ten(), true},
      {"MESSAGE over UDP", TRANSPORT_LAYER_UDP, Request("MESSAGE", 1, "s2"),
       RetransmissionQueue::NON_INVITE_REQUEST, Ten(), true},
      {"2xx to INVITE over UDP", TRANSPORT_LAYER_UDP, Response(200, "INVITE", 1, "s3", "t"),
       RetransmissionQueue::RELIABLE_RESPONSE, Ten(), false},
      {"INVITE over TCP", TRANSPORT_LAYER_TCP, Request("INVITE", 1, "s4"),
       RetransmissionQueue::INVITE_REQUEST, {}, true},
      {"MESSAGE over TCP", TRANSPORT_LAYER_TCP, Request("MESSAGE", 1, "s5"),
       RetransmissionQueue::NON_INVITE_REQUEST, {}, true},
  };
  for (const auto& c : cases) {
    SetUp();
    _recorder.events.clear();
    MakeQueue(c.layer);
    VRefPtr<ISipPacket> packet = PacketOf(c.message);
    _queue->StartRetransmission(packet.Get(), c.type);
    EXPECT_EQ(_queue->GetTransCount(packet.Get()), 2) << c.what;
    Run(40000);
    EXPECT_EQ(_recorder.Times('R'), c.retransmits) << c.what;
    EXPECT_EQ(_recorder.Times('T'), std::vector<uint64_t>{32000}) << c.what;
    ASSERT_FALSE(_recorder.events.empty());
    EXPECT_EQ(_recorder.events.back().isRequest, c.isRequest) << c.what;
    EXPECT_EQ(_queue->GetCount(), 0) << c.what;
    TearDown();
  }
}

TEST_F(RetransmissionQueueTest, ProvisionalResponseToNonInviteRaisesTheIntervalToT2) {
  MakeQueue(TRANSPORT_LAYER_UDP);
  _queue->StartRetransmission(PacketOf(Request("MESSAGE", 1, "p1")).Get(),
                              RetransmissionQueue::NON_INVITE_REQUEST);
  Run(1600);
  _queue->SetIntervalToT2(IdOf(Response(100, "MESSAGE", 1, "p1")).Get());
  Run(40000);
  std::vector<uint64_t> want = {500, 1500, 5500, 9500, 13500, 17500, 21500, 25500, 29500};
  EXPECT_EQ(_recorder.Times('R'), want);
  EXPECT_EQ(_recorder.Times('T'), std::vector<uint64_t>{32000});
}

TEST_F(RetransmissionQueueTest, PerMethodTimersApplyToRequestsOnly) {
  ASSERT_EQ(Setter()->SetMethodTimers(ISipMethod::MESSAGE, 1000, 2000, 10000), 1);
  ASSERT_EQ(Setter()->SetMethodTimers(ISipMethod::INVITE, 1000, 2000, 10000), 1);
  MakeQueue(TRANSPORT_LAYER_UDP);
  _queue->StartRetransmission(PacketOf(Request("MESSAGE", 1, "m1")).Get(),
                              RetransmissionQueue::NON_INVITE_REQUEST);
  Run(12000);
  EXPECT_EQ(_recorder.Times('R'), (std::vector<uint64_t>{1000, 3000, 5000, 7000, 9000}));
  EXPECT_EQ(_recorder.Times('T'), std::vector<uint64_t>{10000});
  _recorder.events.clear();
  TearDown();
  SetUp();
  ASSERT_EQ(Setter()->SetMethodTimers(ISipMethod::INVITE, 1000, 2000, 10000), 1);
  MakeQueue(TRANSPORT_LAYER_UDP);
  _queue->StartRetransmission(PacketOf(Response(200, "INVITE", 1, "m2", "t")).Get(),
                              RetransmissionQueue::RELIABLE_RESPONSE);
  Run(33000);
  EXPECT_EQ(_recorder.Times('R'), Ten()) << "a reliable response keeps Timers G and H";
  EXPECT_EQ(_recorder.Times('T'), std::vector<uint64_t>{32000});
}

TEST_F(RetransmissionQueueTest, AnswersStopTheirPacketsOnlyTheFirstOfACall) {
  MakeQueue(TRANSPORT_LAYER_UDP);
  VRefPtr<ISipPacket> invite = PacketOf(Request("INVITE", 1, "x1"));
  VRefPtr<ISipPacket> ok = PacketOf(Response(200, "INVITE", 2, "x2", "t"));
  VRefPtr<ISipPacket> info = PacketOf(Request("INFO", 3, "x2"));
  _queue->StartRetransmission(invite.Get(), RetransmissionQueue::INVITE_REQUEST);
  _queue->StartRetransmission(ok.Get(), RetransmissionQueue::RELIABLE_RESPONSE);
  _queue->StartRetransmission(info.Get(), RetransmissionQueue::NON_INVITE_REQUEST);
  EXPECT_EQ(_queue->GetCount(), 3);
  // A provisional response ends the INVITE's retransmission.
  _queue->StopRetransmission(IdOf(Response(180, "INVITE", 1, "x1", "t")).Get(), false);
  EXPECT_EQ(_queue->GetTransCount(invite.Get()), 1);
  // A BYE of call x2 removes only the first queued packet of the call.
  _queue->StopRetransmission(IdOf(Request("BYE", 4, "x2", "t")).Get(), false);
  EXPECT_EQ(_queue->GetTransCount(ok.Get()), 1);
  EXPECT_EQ(_queue->GetTransCount(info.Get()), 2);
  // A response of another request of the call does not stop it; its own does.
  _queue->StopRetransmission(IdOf(Response(200, "INFO", 9, "x2", "t")).Get(), false);
  EXPECT_EQ(_queue->GetCount(), 1);
  _queue->StopRetransmission(IdOf(Response(200, "INFO", 3, "x2", "t")).Get(), false);
  EXPECT_EQ(_queue->GetCount(), 0);
  Run(40000);
  EXPECT_TRUE(_recorder.events.empty() || _recorder.Times('T').empty());
}

// A reliable provisional response: the message with its RSeq (RFC 3262 7.1).
std::string WithRSeq(std::string message, int rseq) {
  return message.insert(message.find("Content-Length:"), "RSeq: " + std::to_string(rseq) + "\r\n");
}

// Each packet ends by its own transaction's rules only; what is left keeps its schedule and
// reports its own time-out (RFC 3261 9.1, 9.2, 13.3.1.4, 17.1.1.2, 17.1.2.2; RFC 3262 3).
TEST_F(RetransmissionQueueTest, EachStopEndsAPacketOfItsOwnTransactionOnly) {
  using Q = RetransmissionQueue;
  struct Queued {
    std::string message;
    Q::PacketType type;
  };
  const struct {
    const char* what;
    std::vector<Queued> queued;
    std::string stop;  // empty: none
    std::vector<bool> left;
    const char* rack = nullptr;  // the stopping PRACK's RAck
  } cases[] = {
      {"a CANCEL that crosses our 2xx leaves it re-sent until its ACK",
       {{Response(200, "INVITE", 1, "k1", "t"), Q::RELIABLE_RESPONSE}},
       Request("CANCEL", 1, "k1"),
       {true}},
      {"a CANCEL leaves the INVITE it cancels to its own Timer B",
       {{Request("INVITE", 1, "k2"), Q::INVITE_REQUEST}},
       Request("CANCEL", 1, "k2"),
       {true}},
      {"a BYE ends the dialog's 2xx, not a request of ours queued before it",
       {{Request("INFO", 2, "k3", "t"), Q::NON_INVITE_REQUEST},
        {Response(200, "INVITE", 1, "k3", "t"), Q::RELIABLE_RESPONSE}},
       Request("BYE", 3, "k3", "t"),
       {true, false}},
      {"a PRACK ends the reliable provisional response, not an UPDATE before it",
       {{Request("UPDATE", 5, "k4", "t"), Q::NON_INVITE_REQUEST},
        {WithRSeq(Response(183, "INVITE", 1, "k4", "t"), 1), Q::RELIABLE_RESPONSE}},
       Request("PRACK", 2, "k4", "t"),
       {true, false},
       "1 1 INVITE"},
      {"a PRACK ends the provisional response its RAck names, not the first of the call",
       {{WithRSeq(Response(180, "INVITE", 1, "k10", "t"), 1), Q::RELIABLE_RESPONSE},
        {WithRSeq(Response(183, "INVITE", 1, "k10", "t"), 2), Q::RELIABLE_RESPONSE}},
       Request("PRACK", 2, "k10", "t"),
       {true, false},
       "2 1 INVITE"},
      {"a PRACK naming an RSeq never sent leaves the provisional response re-sent",
       {{WithRSeq(Response(180, "INVITE", 1, "k11", "t"), 1), Q::RELIABLE_RESPONSE}},
       Request("PRACK", 2, "k11", "t"),
       {true},
       "8 1 INVITE"},
      {"a PRACK naming another INVITE leaves the provisional response re-sent",
       {{WithRSeq(Response(180, "INVITE", 1, "k12", "t"), 1), Q::RELIABLE_RESPONSE}},
       Request("PRACK", 2, "k12", "t"),
       {true},
       "1 3 INVITE"},
      {"a PRACK without an RAck leaves the provisional response re-sent",
       {{WithRSeq(Response(180, "INVITE", 1, "k13", "t"), 1), Q::RELIABLE_RESPONSE}},
       Request("PRACK", 2, "k13", "t"),
       {true},
       ""},
      {"a PRACK leaves a final response alone",
       {{Response(200, "INVITE", 1, "k5", "t"), Q::RELIABLE_RESPONSE}},
       Request("PRACK", 2, "k5", "t"),
       {true},
       "1 1 INVITE"},
      {"a final response ends the reliable provisional one, its ACK the final",
       {{Response(183, "INVITE", 1, "k6", "t"), Q::RELIABLE_RESPONSE},
        {Response(486, "INVITE", 1, "k6", "t"), Q::RELIABLE_RESPONSE}},
       Request("ACK", 1, "k6", "t"),
       {false, false}},
      {"the response to a CANCEL ends the CANCEL, not the INVITE ahead of it",
       {{Request("INVITE", 1, "k7"), Q::INVITE_REQUEST},
        {Request("CANCEL", 1, "k7"), Q::NON_INVITE_REQUEST}},
       Response(200, "CANCEL", 1, "k7", "t"),
       {true, false}},
      {"the response to a PRACK ends the PRACK, not the UPDATE ahead of it",
       {{Request("UPDATE", 3, "k8", "t"), Q::NON_INVITE_REQUEST},
        {Request("PRACK", 2, "k8", "t"), Q::NON_INVITE_REQUEST}},
       Response(200, "PRACK", 2, "k8", "t"),
       {true, false}},
      {"the response to a BYE ends the BYE, not the INFO sent before it",
       {{Request("INFO", 2, "k9", "t"), Q::NON_INVITE_REQUEST},
        {Request("BYE", 3, "k9", "t"), Q::NON_INVITE_REQUEST}},
       Response(200, "BYE", 3, "k9", "t"),
       {true, false}},
  };
  for (const auto& c : cases) {
    SetUp();
    _recorder.events.clear();
    MakeQueue(TRANSPORT_LAYER_UDP);
    std::vector<VRefPtr<ISipPacket> > packets;
    for (const Queued& q : c.queued) {
      packets.push_back(PacketOf(q.message));
      _queue->StartRetransmission(packets.back().Get(), q.type);
    }
    Run(100);
    if (!c.stop.empty()) {
      _queue->StopRetransmission(IdOf(c.stop).Get(), false, VString(c.rack ? c.rack : ""));
    }
    size_t left = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
      EXPECT_EQ(_queue->GetTransCount(packets[i].Get()), c.left[i] ? 2 : 1)
          << c.what << ": packet " << i;
      left += c.left[i];
    }
    Run(40000);
    EXPECT_EQ(_recorder.Times('T'), std::vector<uint64_t>(left, 32000)) << c.what;
    EXPECT_EQ(_queue->GetCount(), 0) << c.what;
    TearDown();
  }
}

TEST_F(RetransmissionQueueTest, AckStopsTheReliableResponse) {
  MakeQueue(TRANSPORT_LAYER_UDP);
  VRefPtr<ISipPacket> ok = PacketOf(Response(200, "INVITE", 1, "a1", "t"));
  _queue->StartRetransmission(ok.Get(), RetransmissionQueue::RELIABLE_RESPONSE);
  Run(600);
  _queue->StopRetransmission(IdOf(Request("ACK", 1, "a1", "t")).Get(), false);
  EXPECT_EQ(_queue->GetCount(), 0);
  Run(40000);
  EXPECT_EQ(_recorder.Times('R'), std::vector<uint64_t>{500});
  EXPECT_TRUE(_recorder.Times('T').empty());
}

TEST_F(RetransmissionQueueTest, SendErrorIsReportedForTheVeryIdentityWhenAsked) {
  MakeQueue(TRANSPORT_LAYER_TCP);
  VRefPtr<ISipPacket> packet = PacketOf(Request("OPTIONS", 1, "e1"));
  _queue->StartRetransmission(packet.Get(), RetransmissionQueue::NON_INVITE_REQUEST);
  VRefPtr<ISipID> id;
  ASSERT_TRUE(packet->get_SipID(&id));
  _queue->StopRetransmission(id.Get(), true);
  ASSERT_EQ(_recorder.events.size(), 1u);
  EXPECT_EQ(_recorder.events[0].kind, 'E');
  EXPECT_TRUE(_recorder.events[0].isRequest);
  EXPECT_EQ(_queue->GetCount(), 0);
}

TEST_F(RetransmissionQueueTest, CountsTypesInitAndEmptyPasses) {
  MakeQueue(TRANSPORT_LAYER_UDP);
  VRefPtr<ISipPacket> packet = PacketOf(Request("OPTIONS", 1, "c1"));
  EXPECT_EQ(_queue->GetTransCount(packet.Get()), 1);
  _queue->StartRetransmission(packet.Get(), static_cast<RetransmissionQueue::PacketType>(3));
  EXPECT_TRUE(siptest::Logged("Unknown packet type"));
  EXPECT_EQ(_queue->GetCount(), 0);
  _queue->StartRetransmission(packet.Get(), RetransmissionQueue::NON_INVITE_REQUEST);
  EXPECT_EQ(_queue->GetTransCount(packet.Get()), 2);
  _queue->AddTransCount(packet.Get());
  EXPECT_EQ(_queue->GetTransCount(packet.Get()), 3);
  EXPECT_EQ(_queue->GetTransCount(nullptr), 0);
  _queue->StartRetransmission(PacketOf(Request("INVITE", 1, "c2")).Get(),
                              RetransmissionQueue::INVITE_REQUEST);
  _queue->RetransmissionInit();
  EXPECT_EQ(_queue->GetCount(), 0);
  Run(40000);
  EXPECT_TRUE(_recorder.events.empty());
  _queue->OnTimer(nullptr);  // a stale firing on an empty queue
  EXPECT_TRUE(_recorder.events.empty());
}

TEST_F(RetransmissionQueueTest, ListenerGoneMakesReportsSilentAndNodesStillExpire) {
  MakeQueue(TRANSPORT_LAYER_UDP);
  {
    Recorder gone;
    _queue->SetRetransmitListener(&gone);
  }
  _queue->StartRetransmission(PacketOf(Request("INVITE", 1, "g1")).Get(),
                              RetransmissionQueue::INVITE_REQUEST);
  Run(33000);
  EXPECT_EQ(_queue->GetCount(), 0);
  EXPECT_TRUE(_recorder.events.empty());
}

TEST_F(RetransmissionQueueTest, CallbacksMayQueueAndStopDuringAPass) {
  // A transceiver that answers each time-out with a new request on another call.
  class Requeue : public IRetransmissionListener {
   public:
    RetransmissionQueue* queue = nullptr;
    int timeouts = 0;
    void OnRetransmit(ISipPacket*) override {}
    void OnTimeout(ISipID*, ISipMessage*, bool) override {
      if (++timeouts < 3) {
        queue->StartRetransmission(PacketOf(Request("OPTIONS", 1, "r" + std::to_string(timeouts))).Get(),
                                   RetransmissionQueue::NON_INVITE_REQUEST);
      }
    }
    void OnSendError(ISipID*, ISipMessage*, bool) override {}
  } requeue;
  MakeQueue(TRANSPORT_LAYER_TCP);
  requeue.queue = _queue.Get();
  _queue->SetRetransmitListener(&requeue);
  _queue->StartRetransmission(PacketOf(Request("OPTIONS", 1, "r0")).Get(),
                              RetransmissionQueue::NON_INVITE_REQUEST);
  Run(100000);
  EXPECT_EQ(requeue.timeouts, 3);
  EXPECT_EQ(_queue->GetCount(), 0);
}

}  // namespace
