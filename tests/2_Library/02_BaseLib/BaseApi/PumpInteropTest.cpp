// The IMS pump against real peers: one loop of the socket manager's walk then the timer
// manager's walk, with socat as the TCP and UDP echo peer (and as a connecting client), and the
// timers on the fake clock, advanced 10 ms per pass.
#include <gtest/gtest.h>

#include <poll.h>

#include <string>
#include <vector>

#include "BaseApi/IVTimer.h"
#include "BaseApi/IVTimerManager.h"
#include "PumpTestUtil.h"
#include "QH_TestClock.h"
#include "QH_Time.h"
#include "QH_Types.h"
#include "TestPeers.h"

namespace {

using pumptest::Loopback4;
using pumptest::NewSocket;
using pumptest::PortOf;
using pumptest::Recorder;
using pumptest::Sa;
using pumptest::Sockets;

// First reading of the fake clock. OnTimer subtracts it, so recorded send times count from zero.
constexpr uint64_t kStart = 1700000000000ull;

IVTimerManager* Timers() { return IBaseApi::GetBaseFactory()->GetTimerManager(); }

// One pass of the pump.
void Pass() {
  // Sockets go first, so an echo read in this pass can kill its timer before the timer walk below.
  // The clock moves between the two walks: a 100 ms timer needs ten passes to fall due.
  Sockets()->Walk(nullptr);
  QH_TestClockAdvance(10);
  Timers()->Walk(nullptr);
}

bool Pump(const std::function<bool()>& done, int timeoutMs = 8000) {
  return pumptest::PumpUntil(Pass, done, timeoutMs);
}

// A TCP connection that sends one message and collects what comes back.
class EchoClient : public IVSocketListener {
 public:
  explicit EchoClient(std::string message) : message_(std::move(message)) {}

  void Start(int port) {
    socket_ = NewSocket();
    socket_->SetListener(this);
    ASSERT_EQ(socket_->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
    sockaddr_in to = Loopback4(port);
    int ret = socket_->Connect(Sa(to), sizeof to);
    // A connect still in progress is accepted as well as an immediate one, because the message is
    // sent later, from the connect event in OnSocketEvent.
    ASSERT_TRUE(ret == 0 || ret == V_E_WOULDBLOCK) << ret;
  }

  int OnSocketEvent(IVSocket* socket, int event, int error) override {
    events.push_back(event);
    // An event that arrives on an already closed socket is only noted here; the tests check the
    // flag after pumping.
    if (socket->GetState() == V_SOCKET_CLOSED) deliveredClosed = true;
    if (event == V_SOCKET_EVENT_CONNECT) {
      int sent = 0;
      EXPECT_EQ(socket->Send(message_.data(), static_cast<int>(message_.size()), &sent), 0);
      EXPECT_EQ(sent, static_cast<int>(message_.size()));
    } else if (event == V_SOCKET_EVENT_READ) {
      char buf[256];
      int got = 0;
      // TCP may split the echo over several reads, so the pieces are appended and Done() compares
      // the whole text.
      if (socket->Receive(buf, sizeof buf, &got) == 0) received.append(buf, static_cast<size_t>(got));
      // Kept as the last step because the callback may call Finish() and close this very socket;
      // nothing after it touches the connection.
      if (onRead) onRead(this);
    }
    return 0;
  }

  bool Done() const { return received == message_; }
  void Finish() {
    // The listener is detached before closing, so the socket no longer refers to this object,
    // which may be destroyed soon after.
    socket_->SetListener(nullptr);
    socket_->Close();
  }
  IVSocket* Socket() const { return socket_.Get(); }

  std::vector<int> events;
  std::string received;
  bool deliveredClosed = false;
  std::function<void(EchoClient*)> onRead;

 private:
  std::string message_;
  VRefPtr<IVSocket> socket_;
};

// A UDP socket that sends a datagram on a repeating 100 ms timer until the echo comes back.
class UdpPinger : public IVSocketListener, public IVTimerListener {
 public:
  // Nothing is sent here. The first datagram leaves from OnTimer, once the pump has advanced the
  // fake clock by 100 ms.
  void Start(int peerPort, std::string message) {
    message_ = std::move(message);
    peer_ = Loopback4(peerPort);
    socket_ = NewSocket();
    socket_->SetListener(static_cast<IVSocketListener*>(this));
    ASSERT_EQ(socket_->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), 0);
    ASSERT_EQ(pumptest::BindUdpLoopback(socket_.Get()), 0);
    ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateTimer(&timer_));
    ASSERT_TRUE(Timers()->SetTimer(timer_.Get(), 100, static_cast<IVTimerListener*>(this), true));
  }

  int OnTimer(IVTimer* timer) override {
    EXPECT_EQ(timer, timer_.Get());
    // Time since kStart on the fake clock: a timer set at kStart and firing on the tenth pass
    // records 100.
    sendTimes.push_back(static_cast<uint64_t>(QH_TmGetMilisec()) - kStart);
    int sent = 0;
    EXPECT_EQ(socket_->SendTo(message_.data(), static_cast<int>(message_.size()), &sent, Sa(peer_),
                              sizeof peer_),
              0);
    return 0;
  }

  int OnSocketEvent(IVSocket* socket, int event, int error) override {
    if (socket->GetState() == V_SOCKET_CLOSED) deliveredClosed = true;
    if (event != V_SOCKET_EVENT_READ) return 0;  // always writable; nothing to do for it
    char buf[256];
    int got = 0;
    sockaddr_in from;
    int fromLen = sizeof from;
    if (socket->ReceiveFrom(buf, sizeof buf, &got, reinterpret_cast<sockaddr*>(&from), &fromLen) == 0) {
      // Unlike the TCP client this replaces the text, since one receive yields one whole datagram.
      // Echoes of repeated sends therefore leave the same value instead of piling up.
      echo.assign(buf, static_cast<size_t>(got));
      fromPort = ntohs(from.sin_port);
      // Only the full message stops the repeats; after any other datagram the timer keeps sending.
      if (echo == message_) Timers()->KillTimer(timer_.Get());
    }
    return 0;
  }

  void Finish() {
    // Usually the echo has killed the timer already. Repeating it here covers a run that ended
    // without an echo, so that no timer keeps pointing at this object.
    Timers()->KillTimer(timer_.Get());
    socket_->SetListener(nullptr);
    socket_->Close();
  }
  bool Done() const { return echo == message_; }
  IVTimer* Timer() const { return timer_.Get(); }

  std::vector<uint64_t> sendTimes;
  std::string echo;
  int fromPort = 0;
  bool deliveredClosed = false;

 private:
  std::string message_;
  sockaddr_in peer_{};
  VRefPtr<IVSocket> socket_;
  VRefPtr<IVTimer> timer_;
};

// Opens the socket manager and installs the fake clock around each test. The peer processes are
// members, so they outlive TearDown and are still there while the sockets close. TearDown also
// runs when an assertion in SetUp fails.
class PumpInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("socat")) << "socat is needed (tools/setup installs it)";
    ASSERT_EQ(Sockets()->Open(), 0);
    QH_TestClockInstall(kStart);
  }
  void TearDown() override {
    Sockets()->Close();
    QH_TestClockRemove();
  }

  // Waits until socat listens, as an earlier connect could be refused. The fork option lets one
  // socat serve several connections, which the test with four clients and a late one needs.
  int StartTcpEcho() {
    int port = qxtest::FreeLoopbackPort(false);
    EXPECT_TRUE(tcpEcho_.Start({"socat", "TCP4-LISTEN:" + std::to_string(port) +
                                             ",bind=127.0.0.1,reuseaddr,fork",
                                "PIPE"}));
    EXPECT_TRUE(qxtest::WaitForTcpListen(port, 5000)) << "socat TCP echo on " << port;
    return port;
  }

  // There is no wait for readiness here: a datagram lost before socat has bound the port is made
  // good by the pinger's next timer beat.
  int StartUdpEcho() {
    int port = qxtest::FreeLoopbackPort(true);
    EXPECT_TRUE(udpEcho_.Start({"socat", "-T", "2",
                                "UDP4-RECVFROM:" + std::to_string(port) + ",bind=127.0.0.1,fork",
                                "PIPE"}));
    return port;
  }

  qxtest::PeerProcess tcpEcho_;
  qxtest::PeerProcess udpEcho_;
  qxtest::PeerProcess client_;
};

TEST_F(PumpInteropTest, ConnectsAndEchoesOverTcpAndUdpInOnePump) {
  int tcpPort = StartTcpEcho();
  int udpPort = StartUdpEcho();
  EchoClient tcp("hello over tcp through the pump");
  tcp.Start(tcpPort);
  UdpPinger udp;
  udp.Start(udpPort, "hello over udp through the pump");
  // Both echoes must arrive under the same loop, so neither manager's walk may starve the other.
  ASSERT_TRUE(Pump([&] { return tcp.Done() && udp.Done(); }))
      << "tcp got '" << tcp.received << "', udp got '" << udp.echo << "'";
  ASSERT_FALSE(tcp.events.empty());
  EXPECT_EQ(tcp.events[0], V_SOCKET_EVENT_CONNECT);
  // The reply has to come from the port that was addressed, not from some other port of the peer.
  EXPECT_EQ(udp.fromPort, udpPort);
  // The datagram went out on the fake clock's 100 ms beat, and stopped once echoed.
  ASSERT_FALSE(udp.sendTimes.empty());
  for (size_t i = 0; i < udp.sendTimes.size(); ++i) EXPECT_EQ(udp.sendTimes[i] % 100, 0u) << i;
  EXPECT_FALSE(udp.Timer()->IsSet());
  EXPECT_FALSE(tcp.deliveredClosed);
  EXPECT_FALSE(udp.deliveredClosed);
  tcp.Finish();
  udp.Finish();
}

TEST_F(PumpInteropTest, AcceptsAPeerAndEchoesThroughTheAcceptedSocket) {
  Recorder rec;
  auto server = NewSocket();
  server->SetListener(&rec);
  ASSERT_EQ(server->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  // Port 0 lets the system choose a free port, which PortOf reads back after Bind. Listen comes
  // before socat starts, so its connect finds an open port.
  sockaddr_in local = Loopback4(0);
  ASSERT_EQ(server->Bind(Sa(local), sizeof local), 0);
  ASSERT_EQ(server->Listen(5), 0);
  // socat connects to us and echoes what we send.
  ASSERT_TRUE(client_.Start({"socat", "TCP4:127.0.0.1:" + std::to_string(PortOf(server.Get())), "PIPE"}));

  VRefPtr<IVSocket> accepted;
  std::string got;
  const std::string text = "ping from the accepting side";
  // One recorder serves both sockets, so the action tells them apart by pointer. The first accept
  // event creates the connection and sends the text; later read events on that connection collect
  // the echo. A failed ASSERT in here leaves only the lambda, and the pump then runs on until its
  // timeout.
  rec.action = [&](IVSocket* socket, int event) {
    if (socket == server.Get() && event == V_SOCKET_EVENT_ACCEPT && !accepted) {
      accepted = NewSocket();
      ASSERT_EQ(server->Accept(accepted.Get(), nullptr, nullptr), 0);
      accepted->SetListener(&rec);
      int sent = 0;
      ASSERT_EQ(accepted->Send(text.data(), static_cast<int>(text.size()), &sent), 0);
    } else if (accepted && socket == accepted.Get() && event == V_SOCKET_EVENT_READ) {
      char buf[128];
      int n = 0;
      if (accepted->Receive(buf, sizeof buf, &n) == 0) got.append(buf, static_cast<size_t>(n));
    }
  };
  ASSERT_TRUE(Pump([&] { return got == text; })) << "got '" << got << "'";
  // The listening socket should report accepts only; data belongs to the accepted one.
  EXPECT_FALSE(rec.Has(server.Get(), V_SOCKET_EVENT_READ));
  EXPECT_TRUE(rec.NoneDeliveredClosed());
  accepted->SetListener(nullptr);
  accepted->Close();
  server->SetListener(nullptr);
  server->Close();
}

TEST_F(PumpInteropTest, ListenerClosingItsOwnAndOtherConnectionsMidPassLosesNothing) {
  int tcpPort = StartTcpEcho();
  const int kCount = 4;
  std::vector<std::unique_ptr<EchoClient>> clients;
  for (int i = 0; i < kCount; ++i) {
    clients.push_back(std::make_unique<EchoClient>("message " + std::to_string(i)));
    clients.back()->Start(tcpPort);
  }
  // Connect and send, but let every echo arrive before the pass that reads them.
  ASSERT_TRUE(Pump([&] {
    // A first event means the connect handler has run, and that handler also sends the message.
    for (auto& c : clients) {
      if (c->events.empty()) return false;
    }
    return true;
  }));
  std::vector<pollfd> fds;
  for (auto& c : clients) fds.push_back({c->Socket()->GetSocket(), POLLIN, 0});
  // The step is empty, so no walk consumes anything while poll waits for data on all four sockets.
  // The next single Pass then has four read events due at once.
  ASSERT_TRUE(pumptest::PumpUntil([] {}, [&] {
    poll(fds.data(), fds.size(), 10);
    for (const pollfd& p : fds) {
      if (!(p.revents & POLLIN)) return false;
    }
    return true;
  }));

  // Descriptors are noted while the sockets are open, for the lookup among the alive sockets after
  // the closes.
  const int ownFd = clients[0]->Socket()->GetSocket();
  const int otherFd = clients[2]->Socket()->GetSocket();
  // Client 0 closes itself and client 2 from inside its own read event, while clients 1 and 3 stay
  // open to show that the pass still reaches them.
  clients[0]->onRead = [&](EchoClient* self) {
    self->Finish();          // its own connection
    clients[2]->Finish();    // and one whose event is still due in this pass
  };
  // The count taken before the pass must still hold after it. This relies on client 0 being served
  // before client 2; in the opposite order the count would grow by one.
  size_t before2 = clients[2]->events.size();
  // Exactly one pass: a survivor skipped because of the closes would fail the checks below instead
  // of catching up later.
  Pass();
  EXPECT_TRUE(clients[0]->Done());
  EXPECT_TRUE(clients[1]->Done());
  EXPECT_TRUE(clients[3]->Done());
  EXPECT_EQ(clients[2]->events.size(), before2);  // closed before its turn: nothing delivered
  EXPECT_TRUE(clients[2]->received.empty());
  Vector<int> alive;
  Sockets()->GetAliveSockets(alive);
  EXPECT_FALSE(alive.Have(ownFd));
  EXPECT_FALSE(alive.Have(otherFd));
  // The pump goes on with the rest: a new connection still echoes.
  EchoClient late("after the closes");
  late.Start(tcpPort);
  ASSERT_TRUE(Pump([&] { return late.Done(); }));
  for (auto& c : clients) EXPECT_FALSE(c->deliveredClosed);
  EXPECT_EQ(clients[2]->events.size(), before2);
  late.Finish();
  // Clients 0 and 2 were already finished inside the callback, so only the two survivors remain.
  clients[1]->Finish();
  clients[3]->Finish();
}

}  // namespace
