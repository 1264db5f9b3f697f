/*
 * Runs the socket manager against real loopback UDP sockets and checks what a Walk hands to a
 * Recorder, how long a Wait sleeps and which descriptors stay registered. The usual path is to
 * create a socket with an event mask, queue a datagram from a plain descriptor, walk once and
 * compare the recorded events. The fixture opens and closes the shared manager around each test,
 * while a few tests build a private manager to see the unopened state or to use made-up descriptor
 * numbers. Captured log text tells apart refusals that return the same value. Several tests depend
 * on one rule: what a listener closes during a pass leaves the registry, and gives up its
 * descriptor, when that pass ends.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BaseApi/IVLogger.h"
#include "BaseTestUtil.h"
#include "PumpTestUtil.h"
#include "VSocket.h"
#include "VSocketManager.h"

// This executable is linked with the platform allocator wrapped, so a test can make one
// growth of a registry fail.
namespace {
// Works once: a test sets it and the wrapper clears it when it makes an allocation fail. A test
// that finds it false again knows that the failing path was really reached.
bool g_failNextVectorGrowth = false;
}

extern "C" void* __real_QH_MemAllocD(uint32_t size, const char* file, int line);
// With the linker's symbol wrapping, calls to QH_MemAllocD land here and the __real_ name reaches
// the allocator itself. Matching the caller's file name limits the failure to vector blocks, so an
// unrelated allocation in between neither fails nor uses up the flag. The null check on file comes
// first because strstr must not get a null pointer.
extern "C" void* __wrap_QH_MemAllocD(uint32_t size, const char* file, int line) {
  if (g_failNextVectorGrowth && file && strstr(file, "Vector.h")) {
    g_failNextVectorGrowth = false;
    return nullptr;
  }
  return __real_QH_MemAllocD(size, file, line);
}

namespace {

using pumptest::Loopback4;
using pumptest::NewSocket;
using pumptest::PortOf;
using pumptest::Recorder;
using pumptest::Sa;
using pumptest::Sockets;
using pumptest::WalkUntil;

// The capture keeps growing until LogCaptureClear, so a test that must not match an earlier line
// clears it first.
bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("TsZIDAZIZ", text); }

// Looks up the number, not the object. If another socket has taken the number meanwhile, this says
// true for that one.
bool Registered(int fd) {
  Vector<int> alive;
  Sockets()->GetAliveSockets(alive);
  return alive.Have(fd);
}

// F_GETFD changes nothing and fails when the number is not an open descriptor, so it serves as a
// plain probe.
bool DescriptorOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Descriptors up to at least `highest` must be possible for the limit tests.
bool AllowDescriptorsUpTo(int highest) {
  // The limit is one above the greatest possible descriptor: to allow 1031 it must be at least
  // 1032. That is why equality is not enough in either comparison below. Just the soft limit is
  // raised, and it stays raised for the rest of the process.
  rlimit lim;
  if (getrlimit(RLIMIT_NOFILE, &lim) != 0) return false;
  if (lim.rlim_cur > static_cast<rlim_t>(highest)) return true;
  if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max <= static_cast<rlim_t>(highest)) return false;
  lim.rlim_cur = static_cast<rlim_t>(highest) + 1;
  return setrlimit(RLIMIT_NOFILE, &lim) == 0;
}

// Opens the shared manager for each test and closes it afterwards, which also drops sockets that a
// test left attached. Tests may close it themselves, since closing an unopened manager returns 0
// and logs. The log is cleared after Open, so a test starts without the lines of its own setup.
class SocketManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sockets()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { Sockets()->Close(); }

  // The listener is set before the socket is attached, so no event can come without one when rec
  // is given. A bound UDP socket with room to send counts as writable, so with the write bit in
  // its mask it gets a write event on a walk even when nobody sends to it. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  VRefPtr<IVSocket> Udp(Recorder* rec, long mask = V_SOCKET_MASK_ALL) {
    VRefPtr<IVSocket> s = NewSocket();
    if (rec) s->SetListener(rec);
    EXPECT_EQ(s->Socket(AF_INET, SOCK_DGRAM, 0, mask), 0);
    EXPECT_EQ(pumptest::BindUdpLoopback(s.Get()), 0);
    return s;
  }

  // Puts a datagram in s's queue (so it is readable) and waits until the system says so.
  void MakeReadable(IVSocket* s) {
    // The sender is a plain descriptor outside the manager, so it adds no events of its own to the
    // walk under test.
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback4(PortOf(s));
    ASSERT_EQ(sendto(fd, "x", 1, 0, Sa(to), sizeof to), 1);
    close(fd);
    // Waiting for the datagram here lets the tests call Walk once and compare exact events instead
    // of polling. Two seconds is just an upper bound; select returns as soon as the datagram is
    // there.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s->GetSocket(), &set);
    timeval wait{2, 0};
    ASSERT_EQ(select(s->GetSocket() + 1, &set, nullptr, nullptr, &wait), 1);
  }
};

TEST_F(SocketManagerTest, NothingWorksBeforeOpen) {
  VRefObject<VSocketManager> manager;
  // 77 is a marker that no walk here would produce, so finding it again proves that Walk did not
  // touch the count.
  int count = 77;
  EXPECT_FALSE(manager.Walk(&count));
  EXPECT_TRUE(Logged("socket manager is not opened"));
  auto s = NewSocket();
  EXPECT_FALSE(manager.Attach(3, s.Get()));
  EXPECT_TRUE(Logged("socket manger is not opened"));
  EXPECT_EQ(manager.Close(), 0);
  EXPECT_TRUE(Logged("SocketManager has not opened."));
  EXPECT_EQ(manager.Open(), 0);
  EXPECT_EQ(manager.Open(), 0);
  EXPECT_TRUE(Logged("Already opened."));
  EXPECT_TRUE(manager.Walk(&count));  // empty: no select, nothing written
  EXPECT_EQ(count, 77);

  // A socket cannot be created while the shared manager is closed.
  Sockets()->Close();
  // A failed Attach undoes the whole creation: the new object goes back to closed with descriptor
  // -1, as if Socket had never been called.
  auto refused = NewSocket();
  EXPECT_EQ(refused->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), -1);
  EXPECT_TRUE(Logged("Attach fail"));
  EXPECT_EQ(refused->GetState(), V_SOCKET_CLOSED);
  EXPECT_EQ(refused->GetSocket(), -1);
  EXPECT_FALSE(Sockets()->Walk(nullptr));
}

TEST_F(SocketManagerTest, AttachAndDetachRefuseWhatTheyCannotDo) {
  // A private manager that is never walked, so 5 and 9999 are mere numbers and need not be open
  // descriptors.
  VRefObject<VSocketManager> manager;
  ASSERT_EQ(manager.Open(), 0);
  auto s = NewSocket();
  EXPECT_FALSE(manager.Attach(5, nullptr));
  EXPECT_TRUE(Logged("<Bad Param> (pSocket), ret:0(0x0)"));
  EXPECT_TRUE(manager.Attach(5, s.Get()));
  // A second Attach of the same number is refused even for the same socket, so one descriptor has
  // one entry. The entry made first stays, at index 0.
  EXPECT_FALSE(manager.Attach(5, s.Get()));
  EXPECT_TRUE(Logged("socket is already attached(5)"));
  EXPECT_EQ(manager.FindIndex(5), 0);
  EXPECT_EQ(manager.FindIndex(6), -1);
  EXPECT_FALSE(manager.Detach(9999));
  EXPECT_TRUE(Logged("socket (9999) is not attached"));
  EXPECT_TRUE(manager.Detach(5));
  EXPECT_EQ(manager.FindIndex(5), -1);
}

TEST_F(SocketManagerTest, AttachReportsARegistryThatCannotGrow) {
  VRefObject<VSocketManager> manager;  // empty: its first entry needs a block
  ASSERT_EQ(manager.Open(), 0);
  auto s = NewSocket();
  g_failNextVectorGrowth = true;
  EXPECT_FALSE(manager.Attach(5, s.Get()));
  // The flag was used up, so the refusal came from the failed growth and no later allocation will
  // fail by surprise.
  EXPECT_FALSE(g_failNextVectorGrowth);
  EXPECT_TRUE(Logged("socket (5) add failed"));
  EXPECT_EQ(manager.FindIndex(5), -1);
  EXPECT_EQ(s->GetRefCnt(), 1);  // no reference left behind
  Vector<int> alive;
  manager.GetAliveSockets(alive);
  EXPECT_TRUE(alive.Empty());
}

TEST_F(SocketManagerTest, DescriptorsBeyondTheSelectSetsAreRefused) {
  // The number lies past the end of an fd_set, where FD_SET would write outside the set. The
  // assertion below keeps that premise true on a platform with larger sets.
  const int high = 1030;
  ASSERT_GE(high, FD_SETSIZE);
  ASSERT_TRUE(AllowDescriptorsUpTo(high + 1)) << "RLIMIT_NOFILE does not reach " << high;
  int base = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(base, 0);
  // dup2 places a descriptor at the wanted number directly, without filling the lower ones first.
  ASSERT_EQ(dup2(base, high), high);
  close(base);

  auto s = NewSocket();
  EXPECT_FALSE(static_cast<VSocketManager*>(Sockets())->Attach(high, s.Get()));
  EXPECT_TRUE(Logged("socket (1030) cannot be watched, select holds descriptors below 1024"));
  EXPECT_FALSE(Registered(high));

  // Adopted through accept: refused, closed at once (exactly once), the socket stays closed.
  qxplatform::LogCaptureClear();
  auto adopter = NewSocket();
  // ProcessAccept takes the descriptor over, so when the attach is refused it must also close it;
  // the caller has no further hold on it. A second close from the object's destructor could hit an
  // unrelated descriptor that had received the number since.
  EXPECT_FALSE(static_cast<VSocket*>(adopter.Get())->ProcessAccept(high, 4));
  EXPECT_TRUE(Logged("Attach fail"));
  EXPECT_EQ(adopter->GetState(), V_SOCKET_CLOSED);
  EXPECT_EQ(adopter->GetSocket(), -1);
  EXPECT_FALSE(DescriptorOpen(high));
  adopter.SafeRelease();  // nothing left to close

  // Made by Socket once every lower descriptor is taken: refused and closed again.
  ASSERT_TRUE(AllowDescriptorsUpTo(FD_SETSIZE + 16));
  std::vector<int> fillers;
  int source = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(source, 0);
  fillers.push_back(source);
  // The system gives out the lowest free number, so duplicating until FD_SETSIZE comes back fills
  // every gap below it. That last duplicate is closed again, which makes FD_SETSIZE the number the
  // next socket gets. With sets of 1024, the fillers end at 1023 and Socket below receives 1024.
  for (;;) {
    int fd = dup(source);
    ASSERT_GE(fd, 0);
    if (fd >= FD_SETSIZE) {
      close(fd);
      break;
    }
    fillers.push_back(fd);
  }
  qxplatform::LogCaptureClear();
  auto late = NewSocket();
  EXPECT_EQ(late->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), -1);
  EXPECT_TRUE(Logged(basetest::Format("socket (%d) cannot be watched", FD_SETSIZE)));
  EXPECT_TRUE(Logged("Attach fail"));
  EXPECT_EQ(late->GetSocket(), -1);
  EXPECT_FALSE(DescriptorOpen(FD_SETSIZE));
  // The low numbers must be free again before the next socket is made, or it would be refused as
  // well.
  for (int fd : fillers) close(fd);
  // The registry still works for descriptors it can hold.
  auto fine = Udp(nullptr);
  EXPECT_LT(fine->GetSocket(), FD_SETSIZE);
  EXPECT_TRUE(Registered(fine->GetSocket()));
}

TEST_F(SocketManagerTest, WalkWithNothingReadyDeliversAndWritesNothing) {
  Recorder rec;
  // Watched for reading alone and with an empty queue, the socket has nothing to report; the write
  // bit would make it ready at once.
  auto quiet = Udp(&rec, V_SOCKET_MASK_READ);
  int count = 77;
  EXPECT_TRUE(Sockets()->Walk(&count));
  EXPECT_EQ(count, 77);
  EXPECT_TRUE(rec.events.empty());
  EXPECT_TRUE(Registered(quiet->GetSocket()));
}

TEST_F(SocketManagerTest, MaskDecidesWhichReadinessIsDelivered) {
  // deliveries counts events, not sockets: one socket that is both readable and writable adds 2.
  // The expected order also fixes that reading comes before writing for the same socket.
  struct Case {
    long mask;
    std::vector<int> expected;
    int deliveries;
  };
  const Case cases[] = {
      {V_SOCKET_MASK_READ, {V_SOCKET_EVENT_READ}, 1},
      {V_SOCKET_MASK_WRITE, {V_SOCKET_EVENT_WRITE}, 1},
      {V_SOCKET_MASK_ALL, {V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}, 2},
  };
  for (const Case& c : cases) {
    Recorder rec;
    auto s = Udp(&rec, c.mask);
    MakeReadable(s.Get());
    int count = -1;
    EXPECT_TRUE(Sockets()->Walk(&count));
    EXPECT_EQ(rec.EventsOf(s.Get()), c.expected) << c.mask;
    EXPECT_EQ(count, c.deliveries) << c.mask;
    // Closed before the next case, so that the next count holds the events of its own socket
    // alone.
    s->Close();
  }
}

TEST_F(SocketManagerTest, WalkFollowsAMaskChangedBetweenWalks) {
  Recorder rec;
  auto s = Udp(&rec, V_SOCKET_MASK_WRITE);
  // Nobody reads this datagram, so the socket stays readable and writable through all four steps
  // and the mask is the one thing that changes. The last step returns to the first mask to show
  // that a bit once set does not linger.
  MakeReadable(s.Get());
  const struct {
    long mask;
    std::vector<int> expected;
  } steps[] = {{V_SOCKET_MASK_WRITE, {V_SOCKET_EVENT_WRITE}},
               {V_SOCKET_MASK_READ, {V_SOCKET_EVENT_READ}},
               {V_SOCKET_MASK_ALL, {V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}},
               {V_SOCKET_MASK_WRITE, {V_SOCKET_EVENT_WRITE}}};
  for (const auto& step : steps) {
    s->SetEventMask(step.mask);
    rec.events.clear();
    int count = -1;
    EXPECT_TRUE(Sockets()->Walk(&count));
    EXPECT_EQ(rec.EventsOf(s.Get()), step.expected) << step.mask;
  }
}

TEST_F(SocketManagerTest, DescriptorReusedAfterACloseIsWatchedForItsNewSocket) {
  Recorder rec;
  auto first = Udp(&rec, V_SOCKET_MASK_READ);
  const int fd = first->GetSocket();
  first->Close();
  // Close alone is not enough for this test: the object would keep its descriptor open and the
  // second socket would get another number.
  first = nullptr;  // the descriptor goes with the object
  auto second = Udp(&rec, V_SOCKET_MASK_READ);
  ASSERT_EQ(second->GetSocket(), fd) << "the lowest free descriptor comes back";
  MakeReadable(second.Get());
  EXPECT_TRUE(Sockets()->Walk(nullptr));
  EXPECT_EQ(rec.EventsOf(second.Get()), std::vector<int>{V_SOCKET_EVENT_READ});
}

TEST_F(SocketManagerTest, EveryReadySocketOfManyIsDeliveredInOrderOfAttachment) {
  Recorder rec;
  std::vector<VRefPtr<IVSocket> > all;
  for (int i = 0; i < 100; ++i) all.push_back(Udp(&rec, V_SOCKET_MASK_READ));
  for (size_t i = 0; i < all.size(); i += 3) MakeReadable(all[i].Get());
  int count = -1;
  EXPECT_TRUE(Sockets()->Walk(&count));
  // Sockets 0, 3, 6 up to 99 have a datagram, which makes 34 of the 100. The event at position k
  // must then belong to socket 3 * k, so position 33 is socket 99.
  EXPECT_EQ(count, 34);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(rec.EventsOf(all[i].Get()).size(), i % 3 == 0 ? 1u : 0u) << i;
  }
  ASSERT_EQ(rec.events.size(), 34u);
  for (size_t k = 0; k < rec.events.size(); ++k) EXPECT_EQ(rec.events[k].socket, all[3 * k].Get()) << k;
}

TEST_F(SocketManagerTest, ListenerClosingSocketsMidPassLosesNothingAndReachesNoClosedSocket) {
  Recorder rec;
  VRefPtr<IVSocket> s[4];
  for (auto& x : s) x = Udp(&rec);
  for (auto& x : s) MakeReadable(x.Get());
  const int fd0 = s[0]->GetSocket();
  const int fd2 = s[2]->GetSocket();
  // Runs inside the pass, while the manager is still going through its sockets. The read event of
  // s[0] comes before its write event, so closing here must also stop that write.
  rec.action = [&](IVSocket* socket, int event) {
    if (socket == s[0].Get() && event == V_SOCKET_EVENT_READ) {
      s[0]->Close();  // its own socket
      s[2]->Close();  // one later in the registry
    }
  };
  int count = 0;
  ASSERT_TRUE(Sockets()->Walk(&count));
  EXPECT_EQ(rec.EventsOf(s[0].Get()), std::vector<int>{V_SOCKET_EVENT_READ});
  EXPECT_EQ(rec.EventsOf(s[1].Get()), (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}));
  EXPECT_TRUE(rec.EventsOf(s[2].Get()).empty());
  EXPECT_EQ(rec.EventsOf(s[3].Get()), (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}));
  // One read for s[0], a read and a write for both s[1] and s[3], and nothing for s[2]: 1 + 2 + 2
  // = 5. Events held back because of a close are not counted.
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(rec.NoneDeliveredClosed());
  // The closed ones left the registry at the end of the pass; the others go on.
  EXPECT_FALSE(Registered(fd0));
  EXPECT_FALSE(Registered(fd2));
  EXPECT_TRUE(Registered(s[1]->GetSocket()));
  EXPECT_TRUE(Registered(s[3]->GetSocket()));
  rec.events.clear();
  rec.action = nullptr;
  // The datagrams are still queued, so the two open sockets report the same pair again. This shows
  // that removing their neighbours did not disturb their entries.
  ASSERT_TRUE(Sockets()->Walk(nullptr));
  EXPECT_EQ(rec.EventsOf(s[1].Get()), (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}));
  EXPECT_EQ(rec.EventsOf(s[3].Get()), (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}));
  EXPECT_TRUE(rec.EventsOf(s[0].Get()).empty());
  EXPECT_TRUE(rec.EventsOf(s[2].Get()).empty());
}

TEST_F(SocketManagerTest, ClosingAnEarlierSocketAfterItsEventsChangesNothingForTheRest) {
  Recorder rec;
  VRefPtr<IVSocket> s[3];
  for (auto& x : s) x = Udp(&rec);
  for (auto& x : s) MakeReadable(x.Get());
  rec.action = [&](IVSocket* socket, int event) {
    // The pass is at the third entry when the first one closes. If that entry were taken out at
    // once, the later ones would move down and the pass could lose its place.
    if (socket == s[2].Get() && event == V_SOCKET_EVENT_READ) s[0]->Close();
  };
  ASSERT_TRUE(Sockets()->Walk(nullptr));
  for (auto& x : s) {
    EXPECT_EQ(rec.EventsOf(x.Get()), (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}));
  }
  // The object is still held by the array, so it still knows its number after Close.
  EXPECT_FALSE(Registered(s[0]->GetSocket()));
}

TEST_F(SocketManagerTest, SocketDroppedInsideItsListenerKeepsItsDescriptorUntilThePassEnds) {
  Recorder rec;
  VRefPtr<IVSocket> victim = Udp(&rec);
  VRefPtr<IVSocket> other = Udp(&rec);
  MakeReadable(victim.Get());
  const int fd = victim->GetSocket();
  VRefPtr<IVSocket> made;
  rec.action = [&](IVSocket* socket, int event) {
    if (socket != victim.Get() || event != V_SOCKET_EVENT_READ) return;
    victim->SetListener(nullptr);
    victim->Close();
    // The registry's own reference keeps the object alive from here to the end of the pass. victim
    // is now empty, so the check at the top of this lambda turns away later events.
    victim.SafeRelease();  // the owner's last reference
    EXPECT_TRUE(DescriptorOpen(fd));
    // A socket made now cannot get the number that this pass still looks at, and it waits
    // for the next walk.
    made = NewSocket();
    made->SetListener(&rec);
    EXPECT_EQ(made->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), 0);
    EXPECT_NE(made->GetSocket(), fd);
  };
  ASSERT_TRUE(Sockets()->Walk(nullptr));
  ASSERT_TRUE(made);
  // The new socket is writable from the start, so an empty list means that this pass did not take
  // it in. The second walk below delivers its write event.
  EXPECT_TRUE(rec.EventsOf(made.Get()).empty());
  EXPECT_TRUE(rec.Has(other.Get(), V_SOCKET_EVENT_WRITE));
  EXPECT_FALSE(Registered(fd));
  EXPECT_FALSE(DescriptorOpen(fd));  // closed with the object at the end of the pass
  ASSERT_TRUE(Sockets()->Walk(nullptr));
  EXPECT_TRUE(rec.Has(made.Get(), V_SOCKET_EVENT_WRITE));
}

// An accepted connection whose handshake fails at once is made and closed inside one pass;
// the walks after it may find nothing ready, and it must not stay behind to be named on each.
TEST_F(SocketManagerTest, SocketMadeAndClosedInsideAPassLeavesWithThatPass) {
  Recorder rec;
  VRefPtr<IVSocket> trigger = Udp(&rec, V_SOCKET_MASK_READ);
  MakeReadable(trigger.Get());
  // Also serves as a once-only switch: as soon as it holds a number, the listener makes no further
  // socket.
  int fd = -1;
  rec.action = [&](IVSocket* socket, int event) {
    if (socket != trigger.Get() || event != V_SOCKET_EVENT_READ || fd >= 0) return;
    VRefPtr<IVSocket> made = NewSocket();
    ASSERT_EQ(made->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_READ), 0);
    fd = made->GetSocket();
    // The local reference ends with the lambda, so after this the registry alone can be holding
    // the object.
    made->Close();
  };
  ASSERT_TRUE(Sockets()->Walk(nullptr));
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Registered(fd));
  EXPECT_FALSE(DescriptorOpen(fd));
  char c;
  // Empties the queue, so the five walks below find nothing ready. An entry cleaned up merely by
  // passes that deliver something would survive here and show in the log.
  ASSERT_EQ(recv(trigger->GetSocket(), &c, 1, 0), 1);
  qxplatform::LogCaptureClear();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(Sockets()->Walk(nullptr));
  EXPECT_FALSE(Logged("is not valid"));
}

TEST_F(SocketManagerTest, ManagerClosedInsideAPassFinishesThePassThenClosesEverything) {
  Recorder rec;
  VRefPtr<IVSocket> s[3];
  for (auto& x : s) x = Udp(&rec);
  for (auto& x : s) MakeReadable(x.Get());
  rec.action = [&](IVSocket* socket, int event) {
    if (socket == s[0].Get() && event == V_SOCKET_EVENT_READ) {
      // Close reports success at once although the work is put off. The pass still delivers the
      // second event of s[0] and both events of the other two, and then the sockets are closed.
      EXPECT_EQ(Sockets()->Close(), 0);
    }
  };
  ASSERT_TRUE(Sockets()->Walk(nullptr));
  EXPECT_TRUE(Logged("socket manager closes while on walking"));
  for (auto& x : s) {
    EXPECT_EQ(rec.EventsOf(x.Get()), (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE}));
    EXPECT_EQ(x->GetState(), V_SOCKET_CLOSED);
  }
  Vector<int> alive;
  Sockets()->GetAliveSockets(alive);
  EXPECT_TRUE(alive.Empty());
  EXPECT_FALSE(Sockets()->Walk(nullptr));  // closed now
}

TEST_F(SocketManagerTest, CloseOutsideAWalkClosesTheLastAttachedFirst) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  // The closing order is read from verbose log lines. The logger is shared, so its level is put
  // back right after the Close.
  LogLevel level = logger->GetLogLevel();
  VRefPtr<IVSocket> s[3];
  for (auto& x : s) x = Udp(nullptr);
  logger->SetLogLevel(LogLevel::VERBOSE);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(Sockets()->Close(), 0);
  logger->SetLogLevel(level);
  std::vector<int> order;
  for (const std::string& line : basetest::LinesContaining("TsZIDAZIZ", ", Close. socket=")) {
    // Skips the 7 characters of "socket=", and atoi stops at the first character that is not a
    // digit.
    order.push_back(atoi(line.substr(line.find("socket=") + 7).c_str()));
  }
  EXPECT_EQ(order, (std::vector<int>{s[2]->GetSocket(), s[1]->GetSocket(), s[0]->GetSocket()}));
  for (auto& x : s) EXPECT_EQ(x->GetState(), V_SOCKET_CLOSED);
  EXPECT_TRUE(Logged("Socket manager closed"));
  Vector<int> alive;
  Sockets()->GetAliveSockets(alive);
  EXPECT_TRUE(alive.Empty());
}

// Milliseconds a Wait took, and its result.
std::pair<int, long> TimedWait(int timeoutMs) {
  auto began = std::chrono::steady_clock::now();
  int r = Sockets()->Wait(timeoutMs);
  long ms = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - began)
                                  .count());
  return {r, ms};
}

TEST_F(SocketManagerTest, WaitReturnsAtOnceForWhatTheMaskAsksAndDeliversNothing) {
  struct Case {
    long mask;
    bool queued;  // a datagram waits in the socket's queue
    int result;
  };
  const Case cases[] = {
      {V_SOCKET_MASK_READ, true, 1},  {V_SOCKET_MASK_WRITE, false, 1},
      {V_SOCKET_MASK_ALL, false, 1},  {V_SOCKET_MASK_READ, false, 0},
  };
  for (const Case& c : cases) {
    Recorder rec;
    auto s = Udp(&rec, c.mask);
    if (c.queued) MakeReadable(s.Get());
    // A ready case gets a long timeout, so a time under 2000 ms cannot come from the timeout
    // running out. The case with nothing ready gets a short one, since the test has to sit through
    // it.
    auto [result, ms] = TimedWait(c.result ? 5000 : 40);
    EXPECT_EQ(result, c.result) << c.mask << " queued " << c.queued;
    if (c.result) {
      EXPECT_LT(ms, 2000) << "a ready socket ends the wait at once";
    } else {
      EXPECT_GE(ms, 30) << "nothing ready: the wait lasts its time";
    }
    EXPECT_TRUE(rec.events.empty()) << "the wait delivers nothing";
    if (c.queued) {
      int count = -1;
      EXPECT_TRUE(Sockets()->Walk(&count));
      EXPECT_EQ(rec.EventsOf(s.Get()), std::vector<int>{V_SOCKET_EVENT_READ}) << "the walk still does";
    }
    // Without this the socket would remain registered, and its readiness could end the wait of the
    // next case.
    s->Close();
  }
}

TEST_F(SocketManagerTest, WaitEndsWhenADatagramArrivesMeanwhile) {
  Recorder rec;
  auto s = Udp(&rec, V_SOCKET_MASK_READ);
  const int port = PortOf(s.Get());
  // The thread gets the port by value and uses a descriptor of its own, so it shares neither the
  // manager nor the recorder with the test. The pause lets the wait begin first; a datagram that
  // came earlier would give the same result.
  std::thread sender([port] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback4(port);
    sendto(fd, "x", 1, 0, Sa(to), sizeof to);
    close(fd);
  });
  auto [result, ms] = TimedWait(10000);
  sender.join();
  EXPECT_EQ(result, 1);
  EXPECT_LT(ms, 5000);
  EXPECT_TRUE(Sockets()->Walk(nullptr));
  EXPECT_EQ(rec.EventsOf(s.Get()), std::vector<int>{V_SOCKET_EVENT_READ});
}

TEST_F(SocketManagerTest, WaitWithSelectAnswersForADescriptorEpollCannotHold) {
  // A regular file cannot join an epoll set; with one registered the wait uses select.
  char path[] = "/tmp/qx_wait_XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  // The name is removed at once; the file lives on through its descriptor and vanishes when that
  // is closed.
  unlink(path);
  auto holder = NewSocket();
  VSocketManager* manager = static_cast<VSocketManager*>(Sockets());
  // The file is registered under a fresh socket, whose event mask is 0. select reports a regular
  // file as ready at any time, so with a mask that asked for it the 40 ms wait below would return
  // at once instead of giving 0.
  ASSERT_TRUE(manager->Attach(file, holder.Get()));
  Recorder rec;
  auto s = Udp(&rec, V_SOCKET_MASK_READ);
  EXPECT_EQ(TimedWait(40).first, 0);
  MakeReadable(s.Get());
  auto [result, ms] = TimedWait(5000);
  EXPECT_EQ(result, 1);
  EXPECT_LT(ms, 2000);
  EXPECT_TRUE(rec.events.empty());
  // Detached before the descriptor is closed, so the registry does not hold a number that is no
  // longer open.
  EXPECT_TRUE(manager->Detach(file));
  close(file);
}

TEST_F(SocketManagerTest, WaitRefusesAClosedManagerAndSleepsWithNoSocket) {
  VRefObject<VSocketManager> manager;
  EXPECT_EQ(manager.Wait(10), -1);
  EXPECT_TRUE(Logged("socket manager is not opened"));
  ASSERT_EQ(manager.Open(), 0);
  auto began = std::chrono::steady_clock::now();
  // With nothing to watch, the manager still sleeps for the time asked and returns 0, so a loop
  // around Wait does not spin. An unopened manager answers -1 instead. The check allows 25 ms for
  // the 30 asked.
  EXPECT_EQ(manager.Wait(30), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - began, std::chrono::milliseconds(25));
  EXPECT_EQ(manager.Close(), 0);
}

}  // namespace
