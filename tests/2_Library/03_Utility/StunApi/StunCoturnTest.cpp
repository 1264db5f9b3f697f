// A session over a real UDP socket, with the retransmitter behind it, against coturn's
// turnserver started here on loopback: the Binding response gives our own address; with
// --secure-stun a long-term user of the test's own is challenged once and then accepted, and a
// wrong password fails after one signed retry (two when coturn, just started, hands the client a
// second nonce with a 438).
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "BaseApi/IVSockAddr.h"
#include "StunSessionTestSupport.h"
#include "TestPeers.h"

using namespace stuntest;

namespace {

using Clock = std::chrono::steady_clock;

// Transceiver, retransmission handler and session listener over one UDP socket.
class UdpStunClient : public IStunTransceiver,
                      public IStunRetransmissionHandler,
                      public RecordingListener {
 public:
  UdpStunClient() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    socklen_t len = sizeof local;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len);
    localPort = ntohs(local.sin_port);
    Factory()->CreateStunRetransmitter(&retransmitter);
    retransmitter->SetRetransmissionHandler(this);
    Factory()->CreateSession(&session);
    session->SetListener(this);
    session->SetTranceiver(this);
    session->Init(1, 500, 7, 16);
  }
  ~UdpStunClient() override {
    retransmitter->ResetAllNode();
    close(fd_);
  }

  void SetListener(IStunTransceiverListener* l) override { sessionSide_ = l; }
  bool SendData(StunPeerInfo* peer, unsigned char* id, void* data, unsigned int length, int rto,
                int rc, int rm) override {
    if (!Send(peer->port, data, length)) return false;
    ++requestsSent;
    retransmitter->AddRequestNode(id, static_cast<unsigned char*>(data), length,
                                  static_cast<unsigned>(rto), static_cast<unsigned>(rc),
                                  static_cast<unsigned>(rm), peer->channel, peer->ip, peer->port);
    return true;
  }
  bool RetransmitPacket(unsigned char* data, unsigned int length, int, VString,
                        unsigned short port) override {
    return Send(port, data, length);
  }
  void SetRetransmissionTimer(unsigned int ms, IStunRetransmitter*) override {
    timerArmed_ = true;
    timerDue_ = Clock::now() + std::chrono::milliseconds(ms);
  }
  void FireOnTimeout(unsigned char* id, int channel, VString ip, unsigned short port) override {
    StunTransactionID t;
    memcpy(t.id, id, 12);
    StunPeerInfo p;
    p.channel = channel;
    p.ip = ip;
    p.port = port;
    sessionSide_->OnError(&t, &p, 0);
  }

  // Walks socket and timer until the listener has heard count events or the time is up.
  bool PumpUntil(size_t count, int timeoutMs) {
    Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (heard.size() < count && Clock::now() < end) {
      pollfd p = {fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        unsigned char buffer[1500];
        sockaddr_in from = {};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 20) {
          // The datagram is handed over in a buffer of its exact size.
          Bytes datagram(buffer, buffer + n);
          retransmitter->CheckResponse(datagram.data());
          StunPeerInfo peer = Peer();
          peer.port = ntohs(from.sin_port);
          sessionSide_->OnReceiveData(&peer, datagram.data(), static_cast<unsigned>(datagram.size()));
        }
      }
      if (timerArmed_ && Clock::now() >= timerDue_) {
        timerArmed_ = false;
        retransmitter->OnTimer();
      }
    }
    return heard.size() >= count;
  }

  IStunMessage* ResponseOf(size_t event) {
    StunTransactionID id;
    memcpy(id.id, heard[event].id.data(), 12);
    IStunTransaction* record = session->GetTransaction(&id);
    return record ? record->GetResponse() : nullptr;
  }

  VRefPtr<IStunSession> session;
  VRefPtr<IStunRetransmitter> retransmitter;
  unsigned short localPort = 0;
  int requestsSent = 0;

 private:
  bool Send(unsigned short port, const void* data, unsigned int length) {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    return sendto(fd_, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(length);
  }
  int fd_ = -1;
  IStunTransceiverListener* sessionSide_ = nullptr;
  bool timerArmed_ = false;
  Clock::time_point timerDue_;
};

class StunCoturnTest : public ::testing::Test {
 protected:
  void Start(bool secureStun) {
    ASSERT_TRUE(qxtest::HaveProgram("turnserver")) << "coturn's turnserver is a test peer";
    port_ = qxtest::FreeLoopbackPort(true);
    dir_ = "stun_coturn_" + std::to_string(getpid()) + "_" + std::to_string(port_);
    mkdir(dir_.c_str(), 0700);
    std::vector<std::string> argv = {
        "turnserver", "-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
        "--listening-port=" + std::to_string(port_), "--lt-cred-mech",
        "--user=alice:wonderland", "--realm=quorvix.test", "--no-tls", "--no-dtls", "--no-cli",
        "--log-file=stdout", "--simple-log", "--pidfile=" + dir_ + "/pid",
        "--userdb=" + dir_ + "/turndb", "--min-port=49400", "--max-port=49500"};
    if (secureStun) argv.push_back("--secure-stun");
    ASSERT_TRUE(server_.Start(argv, dir_ + "/turnserver.log"));
    // It listens on TCP on the same port once its UDP listener is up.
    ASSERT_TRUE(qxtest::WaitForTcpListen(port_, 10000)) << "turnserver did not start listening";
  }
  void TearDown() override {
    server_.Stop();
    if (!dir_.empty()) {
      unlink((dir_ + "/pid").c_str());
      unlink((dir_ + "/turndb").c_str());
      unlink((dir_ + "/turnserver.log").c_str());
      rmdir(dir_.c_str());
    }
  }
  StunPeerInfo Server() {
    StunPeerInfo p = Peer();
    p.port = static_cast<unsigned short>(port_);
    return p;
  }
  VRefPtr<IStunMessage> Binding() {
    VRefPtr<IStunMessage> m = NewMessage();
    m->SetType(0x0001);
    return m;
  }
  unsigned long long LongTerm(UdpStunClient& client, const char* password) {
    StunCredentialInfo cred;
    cred.type = 2;
    cred.localUsername = "alice";
    cred.localPassword = password;
    return client.session->AddCredential(&cred);
  }

  qxtest::PeerProcess server_;
  int port_ = 0;
  std::string dir_;
};

TEST_F(StunCoturnTest, BindingResponseGivesOurMappedAddress) {
  Start(false);
  UdpStunClient client;
  StunPeerInfo server = Server();
  VRefPtr<IStunMessage> request = Binding();
  ASSERT_EQ(0, client.session->SendRequest(request.Get(), &server, 0));
  ASSERT_TRUE(client.PumpUntil(1, 8000));
  ASSERT_EQ("response", client.heard[0].event);
  IStunMessage* response = client.ResponseOf(0);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(0x0101, response->GetType());
  auto* mapped = static_cast<IStunAttributeSockAddr*>(response->GetAttribute(0x0020));
  ASSERT_NE(nullptr, mapped);
  EXPECT_STREQ("127.0.0.1", mapped->GetAddress()->GetAddressString().GetConstData());
  EXPECT_EQ(client.localPort, mapped->GetAddress()->GetPort());
}

TEST_F(StunCoturnTest, LongTermUserSucceedsAfterOneChallenge) {
  Start(true);
  UdpStunClient client;
  unsigned long long key = LongTerm(client, "wonderland");
  StunPeerInfo server = Server();
  VRefPtr<IStunMessage> request = Binding();
  ASSERT_EQ(0, client.session->SendRequest(request.Get(), &server, key));
  ASSERT_TRUE(client.PumpUntil(1, 8000));
  // The signed retry, and a second one when coturn answered it with a 438 and another nonce.
  EXPECT_GE(client.requestsSent, 2);
  EXPECT_LE(client.requestsSent, 3);
  IStunMessage* response = client.ResponseOf(0);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(0x0101, response->GetType());
  EXPECT_NE(nullptr, response->GetAttribute(0x0008)) << "coturn signs its answer";
  EXPECT_STREQ("quorvix.test", client.session->GetCredential(key)->realm.GetConstData());
  auto* mapped = static_cast<IStunAttributeSockAddr*>(response->GetAttribute(0x0020));
  ASSERT_NE(nullptr, mapped);
  EXPECT_EQ(client.localPort, mapped->GetAddress()->GetPort());
}

TEST_F(StunCoturnTest, WrongPasswordFailsWithoutALoop) {
  Start(true);
  UdpStunClient client;
  unsigned long long key = LongTerm(client, "looking-glass");
  StunPeerInfo server = Server();
  VRefPtr<IStunMessage> request = Binding();
  ASSERT_EQ(0, client.session->SendRequest(request.Get(), &server, key));
  ASSERT_TRUE(client.PumpUntil(1, 8000));
  IStunMessage* response = client.ResponseOf(0);
  ASSERT_NE(nullptr, response);
  EXPECT_EQ(0x0111, response->GetType());
  EXPECT_EQ(401u, ErrorCodeOf(response));
  const int sent = client.requestsSent;
  EXPECT_GE(sent, 2);
  EXPECT_LE(sent, 3);
  // Nothing more goes out after the final challenge.
  client.PumpUntil(2, 700);
  EXPECT_EQ(sent, client.requestsSent);
  EXPECT_EQ(1u, client.heard.size());
}

}  // namespace
