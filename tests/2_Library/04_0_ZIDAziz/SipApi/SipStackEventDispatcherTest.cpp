#include <gtest/gtest.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVSocketManager.h"
#include "ISipStackListener.h"
#include "InviteServerTransaction.h"
#include "NonInviteClientTransaction.h"
#include "NonInviteServerTransaction.h"
#include "SipApi/ISipFactory.h"
#include "SipApiTestUtil.h"
#include "SipDialog.h"
#include "SipFactory.h"
#include "SipStack.h"
#include "SipStackEventDispatcher.h"
#include "SipStackManager.h"
#include "TestPeers.h"

namespace {

using siptest::Logged;

// A usage that records what reached it and takes requests when told to.
class Usage : public ISipStackListener {
 public:
  explicit Usage(bool takes = false) : takes(takes) {}
  void OnReceiveResponse(SipDialog*, InviteClientTransaction*) override { ++responses; }
  void OnTimeoutResponse(SipDialog*, InviteClientTransaction*) override { ++timeouts; }
  void OnReceiveResponse(SipDialog*, NonInviteClientTransaction*) override { ++responses; }
  void OnTimeoutResponse(SipDialog*, NonInviteClientTransaction*) override { ++timeouts; }
  bool OnReceiveInvite(SipDialog*, InviteServerTransaction*) override {
    ++requests;
    return takes;
  }
  void OnTimeoutAck(SipDialog*, InviteServerTransaction*) override { ++timeouts; }
  bool OnReceiveRequest(SipDialog*, NonInviteServerTransaction*) override {
    ++requests;
    return takes;
  }
  void OnReceiveErrRequest(SipDialog*, int, int) override { ++errors; }
  void OnSendErrRequest(SipDialog*, InviteClientTransaction*) override { ++errors; }
  void OnSendErrRequest(SipDialog*, NonInviteClientTransaction*) override { ++errors; }
  void OnSendErrReliableResponse(SipDialog*, InviteServerTransaction*) override { ++errors; }
  bool takes;
  int requests = 0, responses = 0, timeouts = 0, errors = 0;
};

class StateListener : public ISipStackStateListener {
 public:
  void OnStackError(int) override {}
};

class SipStackEventDispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    QSipStackConfig c;
    ISipFactory::GetSipFactory()->InitSipStackConfig(&c);
    c.localIp = "127.0.0.1";
    c.localPort = static_cast<uint16_t>(qxtest::FreeLoopbackPort(true));
    c.publicUri = "sip:alice@example.com";
    ASSERT_EQ(SipStackManager::Get()->Start(c, &_state), 0);
    // Transactions without a request (of a dialog outside the stack's table): the dispatcher
    // passes them on and has none to answer.
    ASSERT_TRUE(SipFactory::Get()->CreateSipDialog(&_holder));
    ASSERT_TRUE(SipFactory::Get()->CreateNISTransaction(_holder.Get(), &_nist));
    ASSERT_TRUE(SipFactory::Get()->CreateISTransaction(_holder.Get(), &_ist));
    ASSERT_TRUE(SipFactory::Get()->CreateNICTransaction(_holder.Get(), &_nict));
    _dispatcher = SipStackManager::Get()->GetDispatcher();
    ASSERT_NE(_dispatcher, nullptr);
    _stack = SipStackManager::Get()->GetSipStack();
    EXPECT_EQ(_stack->GetSipStackListenerId(), static_cast<ISipStackListener*>(_dispatcher)->GetID());
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    _nist = nullptr;
    _ist = nullptr;
    _nict = nullptr;
    _holder = nullptr;
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  NonInviteServerTransaction* Nist() { return _nist.Get(); }
  InviteServerTransaction* Ist() { return _ist.Get(); }
  NonInviteClientTransaction* Nict() { return _nict.Get(); }
  VRefPtr<SipDialog> NewDialog() {
    VRefPtr<SipDialog> d;
    EXPECT_TRUE(_stack->CreateSipDialog(&d, nullptr));
    return d;
  }

  StateListener _state;
  SipStackEventDispatcher* _dispatcher = nullptr;
  SipStack* _stack = nullptr;
  VRefPtr<SipDialog> _holder;
  VRefPtr<NonInviteServerTransaction> _nist;
  VRefPtr<InviteServerTransaction> _ist;
  VRefPtr<NonInviteClientTransaction> _nict;
};

TEST_F(SipStackEventDispatcherTest, BoundDialogEventsGoToItsUsageOnly) {
  Usage bound, other(true);
  SipStackManager::Get()->AddNewDialogListener(&other);
  VRefPtr<SipDialog> d = NewDialog();
  SipStackManager::Get()->AddSipStackListener(d.Get(), &bound);
  SipStackManager::Get()->AddSipStackListener(d.Get(), &bound);
  EXPECT_EQ(_dispatcher->GetNodeCount(), 1u);
  _dispatcher->OnReceiveResponse(d.Get(), Nict());
  EXPECT_TRUE(_dispatcher->OnReceiveRequest(d.Get(), Nist()));
  EXPECT_EQ(bound.responses, 1);
  EXPECT_EQ(bound.requests, 1);
  EXPECT_EQ(other.requests, 0);
  // Rebinding to another usage replaces the binding with two warnings.
  SipStackManager::Get()->AddSipStackListener(d.Get(), &other);
  EXPECT_TRUE(Logged("Dialog already has another listener"));
  EXPECT_EQ(_dispatcher->GetNodeCount(), 1u);
  SipStackManager::Get()->RemoveSipStackListener(d.Get(), &bound);
  EXPECT_EQ(_dispatcher->GetNodeCount(), 1u) << "bound elsewhere: nothing removed";
}

TEST_F(SipStackEventDispatcherTest, RequestsOfUnboundDialogsAreOfferedToEveryNewDialogListener) {
  Usage first(true), second, third;
  SipStackManager::Get()->AddNewDialogListener(&first);
  SipStackManager::Get()->AddNewDialogListener(&second);
  SipStackManager::Get()->AddNewDialogListener(&second);
  SipStackManager::Get()->AddNewDialogListener(&third);
  VRefPtr<SipDialog> d = NewDialog();
  uint32_t dialogs = _stack->GetDialogCount();
  EXPECT_TRUE(_dispatcher->OnReceiveInvite(d.Get(), Ist()));
  EXPECT_EQ(first.requests, 1);
  EXPECT_EQ(second.requests, 1) << "offered once although added twice";
  EXPECT_EQ(third.requests, 1) << "offered after the first took it";
  EXPECT_EQ(_stack->GetDialogCount(), dialogs) << "taken: the dialog stays";
  first.takes = false;
  VRefPtr<SipDialog> unwanted = NewDialog();
  EXPECT_TRUE(_dispatcher->OnReceiveRequest(unwanted.Get(), Nist()));
  EXPECT_EQ(_stack->GetDialogCount(), dialogs) << "nobody took it: released from the table";
}

TEST_F(SipStackEventDispatcherTest, UsageGoneReleasesTheDialogAndItsNextRequestIsNew) {
  Usage keeper(true);
  SipStackManager::Get()->AddNewDialogListener(&keeper);
  VRefPtr<SipDialog> d = NewDialog();
  uint32_t dialogs = _stack->GetDialogCount();
  {
    Usage gone;
    SipStackManager::Get()->AddSipStackListener(d.Get(), &gone);
  }
  EXPECT_TRUE(_dispatcher->OnReceiveRequest(d.Get(), Nist()));
  EXPECT_EQ(keeper.requests, 1) << "a vanished binding counts as none";
  _dispatcher->OnReceiveResponse(d.Get(), Nict());
  EXPECT_TRUE(Logged("No Listener"));
  EXPECT_EQ(_dispatcher->GetNodeCount(), 0u);
  EXPECT_EQ(_stack->GetDialogCount(), dialogs - 1);
}

TEST_F(SipStackEventDispatcherTest, NoListenersAtAllReleasesAndStartClears) {
  VRefPtr<SipDialog> d = NewDialog();
  uint32_t dialogs = _stack->GetDialogCount();
  EXPECT_TRUE(_dispatcher->OnReceiveRequest(d.Get(), Nist()));
  EXPECT_TRUE(Logged("No Dialog Listeners"));
  EXPECT_EQ(_stack->GetDialogCount(), dialogs - 1);
  Usage u;
  VRefPtr<SipDialog> e = NewDialog();
  SipStackManager::Get()->AddSipStackListener(e.Get(), &u);
  EXPECT_TRUE(_dispatcher->Start());
  EXPECT_EQ(_dispatcher->GetNodeCount(), 0u);
  _dispatcher->OnReceiveResponse(nullptr, Nict());
  EXPECT_TRUE(Logged("<Bad Param> (dialog != NULL), param:0(0x0)"));
}

}  // namespace
