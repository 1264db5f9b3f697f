// The listeners of the register manager: added once, held by identifier (a listener that has
// gone is skipped), and the side effects around the events (records removed, refresh timer
// and reg-event subscription stopped) in the order the listeners can rely on.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "RegisterTestSupport.h"

namespace {

using regtest::Logged;
using regtest::Manager;

class RegisterEventsTest : public regtest::RegisterFixture {};

TEST_F(RegisterEventsTest, AListenerIsKeptOnceAndOneThatHasGoneIsSkipped) {
  RegisterManager* m = Manager();
  // The fixture's listener is already registered here, so this repeat call returns true but only
  // logs. The single "fetcherror" counted below shows that no second entry was made.
  EXPECT_TRUE(m->AddListener(&listener));
  EXPECT_TRUE(Logged("Already added listener"));
  EXPECT_FALSE(m->AddListener(nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (listener != NULL)"));
  regtest::Listener never;
  EXPECT_FALSE(m->RemoveListener(&never));
  auto gone = std::make_unique<regtest::Listener>();
  regtest::Listener last;
  ASSERT_TRUE(m->AddListener(gone.get()));
  ASSERT_TRUE(m->AddListener(&last));
  // Destroys the middle of three entries without removing it: listener is index 0, gone is 1, last
  // is 2. The fire below must log idx:1 and still go on to reach last.
  gone.reset();
  m->FireOnFetchBindingsError(RE_REQUEST_FAILED);
  EXPECT_TRUE(Logged("listener is NULL, idx:1"));
  ASSERT_EQ(listener.Count("fetcherror"), 1);
  EXPECT_EQ(listener.Last("fetcherror")->error, RE_REQUEST_FAILED);
  EXPECT_EQ(last.Count("fetcherror"), 1);
  EXPECT_TRUE(m->RemoveListener(&last));
  m->FireOnAddRegistering("sip:x@example.com");
  EXPECT_EQ(last.Count("addregistering"), 0);
  EXPECT_EQ(listener.Count("addregistering"), 1);
}

TEST_F(RegisterEventsTest, UnregisteringAnAssociatedUriKeepsTheRecordAndItsTimer) {
  Registered(3600, "P-Associated-URI: <sip:alice@example.com>, <sip:alias@example.com>\r\n");
  RegisterManager* m = Manager();
  // Only the alias is dropped. The record is registered under alice, so it stays with one
  // associated URI and a running timer.
  m->FireOnUnregister("sip:alias@example.com", RE_REGINFO_TERMINATED);
  ASSERT_EQ(listener.Count("unregister"), 1);
  EXPECT_EQ(listener.Last("unregister")->puid, "sip:alias@example.com");
  EXPECT_EQ(listener.Last("unregister")->error, RE_REGINFO_TERMINATED);
  ASSERT_EQ(m->RecordCount(), 1u);
  EXPECT_EQ(m->RecordAt(0)->associatedUris.Size(), 1u);
  EXPECT_TRUE(m->RecordAt(0)->refreshTimer->IsSet());

  // The identity itself: its timer is stopped before the listeners hear of it.
  bool timerSetWhenHeard = true;
  // Holding a reference of its own lets the test query the timer even after the record has been
  // removed.
  VRefPtr<IVTimer> timer = m->RecordAt(0)->refreshTimer;
  // The flag starts as true, so the check below also fails if the event never arrives. The lambda
  // captures locals by reference, which is why it is cleared before they go out of scope.
  listener.then = [&](const regtest::Event& e) {
    if (e.what == "unregister") timerSetWhenHeard = timer->IsSet();
  };
  m->FireOnUnregister("sip:alice@example.com", RE_REGINFO_TERMINATED);
  listener.then = nullptr;
  // The count is cumulative: one event for the alias plus one for alice.
  EXPECT_EQ(listener.Count("unregister"), 2);
  EXPECT_FALSE(timerSetWhenHeard);
  EXPECT_EQ(m->RecordCount(), 0u);
  // With the record gone, a repeat is logged and no listener is called, so the count stays at 2.
  m->FireOnUnregister("sip:alice@example.com", RE_REGINFO_TERMINATED);
  EXPECT_EQ(listener.Count("unregister"), 2);
  EXPECT_TRUE(Logged("Can't find RegistrationSet for sip:alice@example.com"));
}

TEST_F(RegisterEventsTest, ARegisterErrorStopsTheRefreshBeforeTheListenersHearIt) {
  Registered();
  RegisterManager* m = Manager();
  VRefPtr<IVTimer> timer = m->RecordAt(0)->refreshTimer;
  bool timerSetWhenHeard = true;
  listener.then = [&](const regtest::Event& e) {
    if (e.what == "registererror") timerSetWhenHeard = timer->IsSet();
  };
  m->FireOnRegisterError("sip:alice@example.com", 500, RE_ERROR_RESPONSE, nullptr);
  listener.then = nullptr;
  ASSERT_EQ(listener.Count("registererror"), 1);
  EXPECT_FALSE(timerSetWhenHeard);
  // No record matches this identity, so the error is not passed on and the count stays at 1.
  m->FireOnRegisterError("sip:nobody@example.com", 500, RE_ERROR_RESPONSE, nullptr);
  EXPECT_EQ(listener.Count("registererror"), 1);
}

TEST_F(RegisterEventsTest, AListenerMayRegisterAgainFromInsideItsEvent) {
  Registered();
  listener.then = [&](const regtest::Event& e) {
    if (e.what == "unregister") {
      EXPECT_TRUE(Manager()->Register(&config, true, false));
    }
  };
  // The unregister event is delivered during this call, so the nested Register runs before it
  // returns. Cleanup after the listeners must not take the new record with it.
  Manager()->OnStunNatRefreshResult(SNR_TIMEOUT);
  listener.then = nullptr;
  EXPECT_EQ(listener.Count("unregister"), 1);
  // The new registration's record stays.
  ASSERT_EQ(Manager()->RecordCount(), 1u);
  // Still waiting for a response, so this is the record made inside the callback and not the
  // earlier, completed registration.
  EXPECT_TRUE(Manager()->RecordAt(0)->waitingResponse);
  EXPECT_FALSE(Next().empty());
}

}  // namespace
