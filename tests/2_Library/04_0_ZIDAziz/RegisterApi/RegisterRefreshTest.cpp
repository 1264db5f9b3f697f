// Refresh and retry on the fake clock: the refresh period from the granted expiry, refreshes
// when the timer ends, pause and resume, the retry intervals with Retry-After (RFC 3261
// 21.5.4, 20.33) and the never-retried codes, 423 with Min-Expires (RFC 3261 10.2.8), the
// transaction time-out (Timer F, 64*T1 = 32 s) and the paced refresh of every identity.
#include <gtest/gtest.h>

#include <string>

#include "RegisterTestSupport.h"

namespace {

using regtest::HeaderOf;
using regtest::Logged;
using regtest::Manager;

class RegisterRefreshTest : public regtest::RegisterFixture {
 protected:
  RegisterRefreshTest() : RegisterFixture(true) {}
  void Intervals(std::initializer_list<int> seconds) {
    Vector<int> list;
    for (int s : seconds) list.PushBack(s);
    Vector<int> codes;
    codes.PushBack(403);
    Manager()->SetRegisterRetryTimes(list, codes);
  }
  std::string Ours(int expires) {
    return "Contact: " + OurContact() + ";expires=" + std::to_string(expires) + "\r\n";
  }
  // The default identity and sip:two@example.com registered for 1200 s; when both refreshes
  // fall due together, all but the one to `silent` are answered. That one is returned, and
  // the first REGISTER in first.
  std::string BothRefreshedButOne(const std::string& silent, std::string& first) {
    first = Registered(1200);
    EXPECT_EQ(Manager()->AddRegister("sip:two@example.com"), 0);
    Answer(Next(), "200 OK", Ours(1200));
    EXPECT_TRUE(Await("addregister"));
    Run(600000);
    std::string unanswered;
    for (int i = 0; i < 2; ++i) {
      std::string r = Next();
      EXPECT_FALSE(r.empty()) << "refresh " << i;
      if (HeaderOf(r, "To") == silent) {
        unanswered = r;
      } else if (!r.empty()) {
        Answer(r, "200 OK", Ours(1200));
      }
    }
    return unanswered;
  }
  // Nothing new within ms of the fake clock, then the next REGISTER within 1.5 s more.
  std::string AfterExactly(int ms) {
    Run(ms - 500);
    EXPECT_TRUE(Quiet()) << "too early";
    Run(1500);
    return Next();
  }
};

TEST_F(RegisterRefreshTest, TheRefreshPeriodFollowsIntervalRatioOrTheGrantedExpiry) {
  Registered();
  RegisterManager* m = Manager();
  struct Case {
    int interval;
    int ratio;
    unsigned expires;
    int period;
  } const cases[] = {
      {0, -1, 3600, 3000000},  {0, -1, 1200, 600000},   {0, -1, 1799, 899000},
      {0, -1, 1800, 1200000},  {0, 80, 3600, 2880000},  {300, 80, 3600, 300000},
      {0, 80, 86400, 69120000},  // 80 % of a day does not wrap
      // A grant too short for the rule: half of it.
      {0, 0, 1, 500},          {0, -1, 1, 500},         {0, 80, 1, 500},
      {0, 1, 60, 30000},       {0, -1, 3, 1000},        {0, -1, 0, 500},
      // RFC 3261 10.2.4: a setting that would refresh at or after the end of the grant
      // refreshes by the grant's own rule instead; one that comes before it is kept.
      {3600, -1, 60, 30000},   {60, -1, 60, 30000},
      {7200, 80, 3600, 3000000}, {-1, -1, 3600, 3000000},
      {0, 150, 600, 300000},   {0, 100, 600, 300000},
      {0, 200, 86400, 85800000},
      // Whatever the setting, the refresh leaves at least Timer F (64*T1 = 32 s, every
      // re-send of a REGISTER over UDP) before the grant ends, and by half a grant too
      // short for that.
      {0, 99, 600, 568000},    {599, -1, 600, 568000},  {0, 99, 3600, 3564000},
      {3599, -1, 3600, 3568000}, {59, -1, 60, 30000},   {0, 99, 64, 32000},
      {0, 99, 100, 68000},     {0, 99, 5, 2500},        {4, -1, 5, 2500},
      {0, 99, 1, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expires);
    config.refreshInterval = c.interval;
    config.refreshRatio = c.ratio;
    ASSERT_TRUE(m->ChangeRegConfig(&config));
    EXPECT_EQ(m->SetRefreshTimer("sip:alice@example.com", c.expires), c.period);
  }
  EXPECT_EQ(m->SetRefreshTimer("sip:nobody@example.com", 3600), 0);
}

// The interval set to an hour and a grant of a minute: the refresh leaves at half the grant,
// while the binding still holds.
TEST_F(RegisterRefreshTest, AnIntervalLongerThanTheGrantRefreshesWithinIt) {
  config.refreshInterval = 3600;
  Registered(60);
  EXPECT_EQ(listener.Last("register")->interval, 30000);
  EXPECT_FALSE(AfterExactly(30000).empty()) << "no refresh within the 60 s grant";
}

TEST_F(RegisterRefreshTest, AOneSecondGrantRefreshesEveryHalfSecondNotBackToBack) {
  Registered(1);
  EXPECT_EQ(listener.Last("register")->interval, 500);
  int refreshes = 0;
  for (int step = 0; step < 20; ++step) {
    Run(100);
    Take(peer.Collect(40));
    for (size_t i = 0; i < _inbox.size(); ++i) {
      if (_inbox[i].rfind("REGISTER ", 0) != 0 || !_seen.insert(KeyOf(_inbox[i])).second) continue;
      ++refreshes;
      Answer(_inbox[i], "200 OK", Ours(1));
    }
    _inbox.clear();
  }
  EXPECT_GE(refreshes, 3);
  EXPECT_LE(refreshes, 4) << "REGISTERs in two seconds";
}

// On the wire: short grants with RefreshRatio 99 or an interval of the grant less a second.
// The refresh leaves by half the grant (its 200 came at 0), so that its first re-sends
// (T1 = 500 ms, then 1 s later) still reach the registrar before the grant ends.
TEST_F(RegisterRefreshTest, ShortGrantsAreRefreshedWithRoomForTheResends) {
  struct Case {
    int grant;
    int ratio;
    int interval;
    int resendsBeforeTheEnd;
  } const cases[] = {{1, 99, 0, 0}, {5, 99, 0, 2}, {5, -1, 4, 2}, {9, 99, 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.grant) + " s");
    config.refreshRatio = c.ratio;
    config.refreshInterval = c.interval;
    Registered(c.grant);
    _inbox.clear();
    std::string refresh;
    int at = 0;
    for (; at < c.grant * 1000 && refresh.empty(); at += 100) {
      Run(100);
      Take(peer.Collect(40));
      for (const std::string& one : _inbox) {
        if (one.rfind("REGISTER ", 0) == 0 && _seen.insert(KeyOf(one)).second) refresh = one;
      }
      _inbox.clear();
    }
    ASSERT_FALSE(refresh.empty()) << "no refresh within the grant";
    EXPECT_LE(at, c.grant * 500) << "refresh left " << c.grant * 1000 - at << " ms before the end";
    // Unanswered, the refresh is sent again before the grant ends.
    int resends = 0;
    for (; at < c.grant * 1000; at += 100) {
      Run(100);
      Take(peer.Collect(40));
      for (const std::string& one : _inbox) resends += KeyOf(one) == KeyOf(refresh);
      _inbox.clear();
    }
    EXPECT_GE(resends, c.resendsBeforeTheEnd);
    Answer(refresh, "200 OK", Ours(3600));
    ASSERT_TRUE(Await("refresh"));
    listener.events.clear();
    Manager()->Stop();
  }
}

TEST_F(RegisterRefreshTest, RefreshGoesOutWhenItsTimerEndsAndPauseHoldsIt) {
  std::string first = Registered(1200);
  std::string refresh = AfterExactly(600000);
  ASSERT_FALSE(refresh.empty());
  EXPECT_EQ(HeaderOf(refresh, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(listener.Count("refreshing"), 1);
  Answer(refresh, "200 OK", Ours(1200));
  ASSERT_TRUE(Await("refresh"));
  EXPECT_EQ(listener.Last("refresh")->interval, 600000);

  Manager()->PauseRefresh("sip:alice@example.com");
  EXPECT_TRUE(Manager()->IsRefreshPaused("sip:alice@example.com"));
  Run(601000);
  EXPECT_TRUE(Quiet());
  EXPECT_TRUE(Logged("Refresh() paused!"));
  ASSERT_TRUE(Manager()->ResumeRefresh("sip:alice@example.com"));
  EXPECT_FALSE(Manager()->IsRefreshPaused("sip:alice@example.com"));
  std::string resumed = Next();
  ASSERT_FALSE(resumed.empty());
  // A refresh that cannot go out on resume is reported.
  EXPECT_FALSE(Manager()->ResumeRefresh("sip:alice@example.com"));
  ASSERT_TRUE(listener.Last("refresherror"));
  EXPECT_EQ(listener.Last("refresherror")->code, 0);
  EXPECT_EQ(listener.Last("refresherror")->error, RE_REQUEST_FAILED);
  // Errors of a paused identity's refresh are not reported.
  Manager()->PauseRefresh("sip:alice@example.com");
  int errors = listener.Count("refresherror");
  Answer(resumed, "500 Server Internal Error");
  Run(300);
  EXPECT_EQ(listener.Count("refresherror"), errors);
  EXPECT_TRUE(Logged("Error callback ignored by _refreshingPause"));
  // StopRefresh disarms the timer.
  Registered(1200);
  EXPECT_TRUE(Manager()->StopRefresh("sip:alice@example.com"));
  EXPECT_FALSE(Manager()->RecordAt(0)->refreshTimer->IsSet());
  EXPECT_FALSE(Manager()->StopRefresh("sip:nobody@example.com"));
}

TEST_F(RegisterRefreshTest, FailedInitialRegistersAreRetriedOnTheIntervalsTheLastRepeating) {
  Intervals({30, 60, 120});
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  for (int wait : {30, 60, 120, 120}) {
    SCOPED_TRACE(wait);
    Answer(r, "503 Service Unavailable");
    ASSERT_TRUE(Await("registererror"));
    listener.events.clear();
    r = AfterExactly(wait * 1000);
    ASSERT_FALSE(r.empty());
  }
  // Every retry is a new registration: a new Call-ID.
  Answer(r, "200 OK", Ours(3600));
  ASSERT_TRUE(Await("register"));
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "503 Service Unavailable");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_FALSE(AfterExactly(30000).empty());
}

TEST_F(RegisterRefreshTest, RetryAfterWinsAndNeverRetriedCodesNeedIt) {
  Intervals({30, 60});
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "403 Forbidden");
  ASSERT_TRUE(Await("registererror"));
  Run(200000);
  EXPECT_TRUE(Quiet());

  listener.events.clear();
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "403 Forbidden", "Retry-After: 20 (maintenance)\r\n");
  ASSERT_TRUE(Await("registererror"));
  std::string retry = AfterExactly(20000);
  ASSERT_FALSE(retry.empty());
  listener.events.clear();
  Answer(retry, "500 Server Internal Error");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_FALSE(AfterExactly(60000).empty());

  // Retry-After 0 leaves the intervals in charge.
  Intervals({30});
  listener.events.clear();
  ASSERT_TRUE(Manager()->Register(&config, true, false));
  Answer(Next(), "503 Service Unavailable", "Retry-After: 0\r\n");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_FALSE(AfterExactly(30000).empty());
}

TEST_F(RegisterRefreshTest, IntervalTooBriefIsAnsweredWithMinExpiresOrNineHundredMore) {
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  std::string r = Next();
  Answer(r, "423 Interval Too Brief", "Min-Expires: 1800\r\n");
  std::string again = Next();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(HeaderOf(again, "Contact"), OurContact() + ";expires=1800");
  EXPECT_EQ(HeaderOf(again, "Call-ID"), HeaderOf(r, "Call-ID"));
  std::string cseq = HeaderOf(r, "CSeq");
  EXPECT_EQ(HeaderOf(again, "CSeq"), std::to_string(std::stoul(cseq) + 1) + " REGISTER");
  EXPECT_EQ(listener.Count("refreshing"), 1);
  Answer(again, "423 Interval Too Brief");
  std::string third = Next();
  EXPECT_EQ(HeaderOf(third, "Contact"), OurContact() + ";expires=2700");
}

TEST_F(RegisterRefreshTest, ATimeOutIsError5AndA408FromTheRegistrarError6BothRetried) {
  Intervals({30});
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  ASSERT_FALSE(Next().empty());
  Run(33000);
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->code, 408);
  EXPECT_EQ(listener.Last("registererror")->error, RE_TIMEOUT);
  EXPECT_TRUE(Manager()->RetryTimer()->IsSet());
  Manager()->Stop();

  listener.events.clear();
  ASSERT_TRUE(Manager()->Register(&config, false, false));
  Answer(Next(), "408 Request Timeout");
  ASSERT_TRUE(Await("registererror"));
  EXPECT_EQ(listener.Last("registererror")->error, RE_ERROR_RESPONSE);
  EXPECT_TRUE(Manager()->RetryTimer()->IsSet());
}

// The registrar down longer than Timer F (64*T1 = 32 s) during a refresh: the identity is
// registered anew on the retry intervals, and never-retried codes stop it as they stop an
// initial REGISTER.
TEST_F(RegisterRefreshTest, AFailedRefreshIsRetriedOnTheIntervalsUntilTheRegistrarAnswers) {
  Intervals({30, 60});
  std::string first = Registered(1200);
  ASSERT_FALSE(AfterExactly(600000).empty());  // sent at T; now T + 1 s
  Run(31500);                                   // Timer F ends at T + 32 s
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_EQ(listener.Last("refresherror")->code, 408);
  EXPECT_EQ(listener.Last("refresherror")->error, RE_TIMEOUT);
  std::string retry = AfterExactly(29500);  // 30 s after the time-out: T + 62 s
  ASSERT_FALSE(retry.empty()) << "nothing sent after the refresh failed";
  EXPECT_NE(HeaderOf(retry, "Call-ID"), HeaderOf(first, "Call-ID"));
  Answer(retry, "503 Service Unavailable");
  ASSERT_TRUE(Await("registererror"));
  retry = AfterExactly(60000);
  ASSERT_FALSE(retry.empty());
  Answer(retry, "200 OK", Ours(1200));
  ASSERT_TRUE(Await("register", 2));
  std::string again = AfterExactly(600000);
  ASSERT_FALSE(again.empty()) << "the registration refreshes again";

  // A refresh refused with a never-retried code is not retried.
  Answer(again, "403 Forbidden");
  ASSERT_TRUE(Await("refresherror", 2));
  EXPECT_FALSE(Manager()->RetryTimer()->IsSet());
  Run(200000);
  EXPECT_TRUE(Quiet());
}

// The identities share one Call-ID: the late 2xx of an older request must not take the CSeq
// back, or the next REGISTER would repeat a CSeq already used (RFC 3261 8.1.1.5, 10.2).
TEST_F(RegisterRefreshTest, TheLateAnswerOfAnOlderRefreshDoesNotTakeTheCSeqBack) {
  Registered();
  ASSERT_EQ(Manager()->AddRegister("sip:two@example.com"), 0);
  Answer(Next(), "200 OK", Ours(3600));
  ASSERT_TRUE(Await("addregister"));
  ASSERT_TRUE(Manager()->Refresh("sip:alice@example.com"));
  std::string older = Next();
  ASSERT_TRUE(Manager()->Refresh("sip:two@example.com"));
  std::string newer = Next();
  ASSERT_FALSE(older.empty() || newer.empty());
  Answer(newer, "200 OK", Ours(3600));
  ASSERT_TRUE(Await("refresh"));
  Answer(older, "200 OK", Ours(3600));
  ASSERT_TRUE(Await("refresh", 2));
  ASSERT_TRUE(Manager()->Refresh("sip:two@example.com"));
  std::string next = Next();
  ASSERT_FALSE(next.empty()) << "no REGISTER, or one that repeats a CSeq";
  EXPECT_EQ(HeaderOf(next, "Call-ID"), HeaderOf(newer, "Call-ID"));
  EXPECT_EQ(std::stoul(HeaderOf(next, "CSeq")), std::stoul(HeaderOf(newer, "CSeq")) + 1);
}

// An added identity whose refresh fails is retried on the same intervals as an added
// registration of that identity alone: the default identity keeps its own registration.
TEST_F(RegisterRefreshTest, AFailedRefreshOfAnAddedIdentityIsRetriedForThatIdentityAlone) {
  Intervals({30, 60});
  const std::string two = "<sip:two@example.com>";
  std::string first;
  std::string refresh = BothRefreshedButOne(two, first);
  ASSERT_FALSE(refresh.empty()) << "no refresh of the added identity";
  Run(31500);  // Timer F
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_EQ(listener.Last("refresherror")->puid, "sip:two@example.com");
  EXPECT_EQ(listener.Last("refresherror")->error, RE_TIMEOUT);
  std::string retry = AfterExactly(29500);
  ASSERT_FALSE(retry.empty()) << "nothing sent after the added identity's refresh failed";
  EXPECT_EQ(HeaderOf(retry, "To"), two);
  EXPECT_EQ(HeaderOf(retry, "Call-ID"), HeaderOf(first, "Call-ID"));
  EXPECT_EQ(listener.Count("addregistering"), 2);
  Answer(retry, "503 Service Unavailable");
  ASSERT_TRUE(Await("addregistererror"));
  retry = AfterExactly(60000);
  ASSERT_FALSE(retry.empty()) << "a failed retry is retried";
  EXPECT_EQ(HeaderOf(retry, "To"), two);
  Answer(retry, "200 OK", Ours(1200));
  ASSERT_TRUE(Await("addregister", 2));
  EXPECT_EQ(listener.Count("register"), 1) << "the default identity was registered anew";
  EXPECT_EQ(listener.Count("registererror"), 0);

  // Registered again, it keeps refreshing; a refresh refused with a never-retried code ends it.
  RegisterManager::RegistrationSet* back = Manager()->FindRegistrationSet("sip:two@example.com");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->refreshTimer->IsSet());
  ASSERT_TRUE(Manager()->Refresh("sip:two@example.com"));
  refresh = Next();
  Answer(refresh, "403 Forbidden");
  ASSERT_TRUE(Await("refresherror", 2));
  Run(200000);
  EXPECT_TRUE(Quiet());
}

// Unregistered while it waits for its retry, an added identity is not registered again.
TEST_F(RegisterRefreshTest, AnAddedIdentityUnregisteredWhileItWaitsForItsRetryStaysAway) {
  std::string first;
  ASSERT_FALSE(BothRefreshedButOne("<sip:two@example.com>", first).empty());
  Run(31500);  // Timer F
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_FALSE(Manager()->Unregister("sip:two@example.com"));  // no record to unregister
  Run(200000);
  EXPECT_TRUE(Quiet());
  EXPECT_EQ(listener.Count("addregistering"), 1);
}

// The default identity's retry after its failed refresh brings back its own record and leaves
// an added identity's record as it is.
TEST_F(RegisterRefreshTest, TheDefaultIdentitysRetryLeavesTheAddedIdentitysRecord) {
  Intervals({30});
  std::string first;
  std::string refresh = BothRefreshedButOne("<sip:alice@example.com>", first);
  ASSERT_FALSE(refresh.empty()) << "no refresh of the default identity";
  Run(31500);  // Timer F
  ASSERT_TRUE(Await("refresherror"));
  EXPECT_EQ(listener.Last("refresherror")->puid, "sip:alice@example.com");
  std::string retry = AfterExactly(29500);
  ASSERT_FALSE(retry.empty());
  EXPECT_EQ(HeaderOf(retry, "To"), "<sip:alice@example.com>");
  EXPECT_NE(HeaderOf(retry, "Call-ID"), HeaderOf(first, "Call-ID"));
  Answer(retry, "200 OK", Ours(1200));
  ASSERT_TRUE(Await("register", 2));
  RegisterManager::RegistrationSet* two = Manager()->FindRegistrationSet("sip:two@example.com");
  ASSERT_NE(two, nullptr) << "the added identity's record was taken over";
  EXPECT_FALSE(two->refreshTimer.IsNull());
  EXPECT_TRUE(!two->refreshTimer.IsNull() && two->refreshTimer->IsSet());
  EXPECT_EQ(Manager()->RecordCount(), 2u);
}

TEST_F(RegisterRefreshTest, RefreshAllGoesOneIdentityAtATimeAHundredMillisecondsApart) {
  Registered();
  for (const char* puid : {"sip:two@example.com", "sip:three@example.com"}) {
    ASSERT_EQ(Manager()->AddRegister(puid), 0);
    Answer(Next(), "200 OK", Ours(3600));
    ASSERT_TRUE(Await("addregister", puid[4] == 't' && puid[5] == 'w' ? 1 : 2));
  }
  Run(500);
  qxplatform::LogCaptureClear();
  ASSERT_TRUE(Manager()->RefreshAll());
  const char* order[] = {"<sip:alice@example.com>", "<sip:two@example.com>",
                         "<sip:three@example.com>"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    std::string r = Next();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(HeaderOf(r, "To"), order[i]);
    EXPECT_TRUE(Quiet());
    Answer(r, "200 OK", Ours(3600));
    ASSERT_TRUE(Await("refresh", i + 1));
  }
  Run(300);
  EXPECT_TRUE(Logged("No more puid to be refreshed."));
}

}  // namespace
