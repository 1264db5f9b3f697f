/*
 * Checks a single socket object through its life: creation, bind, connect, accept, data transfer,
 * close and destruction, over real loopback TCP and UDP. Calls on the socket return their result
 * directly, while readiness reaches the listener when the shared manager is walked, so a
 * connection is complete after a walk and not when Connect returns. The tests therefore walk until
 * a Recorder has seen the awaited event and then go on. Refused calls are checked twice, by return
 * code and by log line, because many share the result -1.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "BaseApi/IVLogger.h"
#include "BaseTestUtil.h"
#include "PumpTestUtil.h"
#include "QH_Types.h"
#include "VSocket.h"

namespace {

using pumptest::Loopback4;
using pumptest::NewSocket;
using pumptest::PortOf;
using pumptest::Recorder;
using pumptest::Sa;
using pumptest::Sockets;
using pumptest::WalkUntil;

// Matches against the log collected since the last clear; the fixture clears it before each test.
bool Logged(const std::string& text) { return qxplatform::LogCaptureContains("TsZIDAZIZ", text); }

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Sockets()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  // Whatever a test left attached goes with the manager's Close.
  void TearDown() override { Sockets()->Close(); }

  // A UDP socket bound to an ephemeral loopback port.
  VRefPtr<IVSocket> Udp(long mask = V_SOCKET_MASK_ALL) {
    VRefPtr<IVSocket> s = NewSocket();
    EXPECT_EQ(s->Socket(AF_INET, SOCK_DGRAM, 0, mask), 0);
    EXPECT_EQ(pumptest::BindUdpLoopback(s.Get()), 0);
    return s;
  }

  // A listening TCP socket on an ephemeral loopback port.
  VRefPtr<IVSocket> Listening() {
    VRefPtr<IVSocket> s = NewSocket();
    EXPECT_EQ(s->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
    // Port 0 lets the system pick a free port, which PortOf reads back afterwards, so tests do not
    // collide over a fixed number.
    sockaddr_in a = Loopback4(0);
    EXPECT_EQ(s->Bind(Sa(a), sizeof a), 0);
    EXPECT_EQ(s->Listen(5), 0);
    return s;
  }

  // A connected pair through a listening socket: client (connect event seen) and the
  // accepted socket, both with rec as listener.
  void Connect(Recorder& rec, VRefPtr<IVSocket>& client, VRefPtr<IVSocket>& accepted,
               long clientMask = V_SOCKET_MASK_ALL) {
    VRefPtr<IVSocket> server = Listening();
    server->SetListener(&rec);
    client = NewSocket();
    client->SetListener(&rec);
    ASSERT_EQ(client->Socket(AF_INET, SOCK_STREAM, 0, clientMask), 0);
    sockaddr_in to = Loopback4(PortOf(server.Get()));
    // The connection may be made at once or still be under way. The state is connecting in both
    // cases, because the change to connected is left to the connect event of a later walk.
    int ret = client->Connect(Sa(to), sizeof to);
    ASSERT_TRUE(ret == 0 || ret == V_E_WOULDBLOCK) << ret;
    ASSERT_EQ(client->GetState(), V_SOCKET_CONNECTING);
    // Accepting before this event could find no connection waiting and return V_E_WOULDBLOCK.
    ASSERT_TRUE(WalkUntil([&] { return rec.Has(server.Get(), V_SOCKET_EVENT_ACCEPT); }));
    accepted = NewSocket();
    ASSERT_EQ(server->Accept(accepted.Get(), nullptr, nullptr), 0);
    accepted->SetListener(&rec);
    // Without the connect bit the listener is not told, and waiting for the event would just run
    // into the timeout.
    if (clientMask & V_SOCKET_MASK_CONNECT) {
      ASSERT_TRUE(WalkUntil([&] { return rec.Has(client.Get(), V_SOCKET_EVENT_CONNECT); }));
    }
    // The server has done its part. The accepted socket has a descriptor of its own and goes on
    // without it, and rec gets no more events from the server.
    server->SetListener(nullptr);
    server->Close();
  }
};

TEST_F(SocketTest, FreshSocketIsClosedAndRefusesWorkWithoutADescriptor) {
  auto s = NewSocket();
  EXPECT_EQ(s->GetState(), V_SOCKET_CLOSED);
  EXPECT_EQ(s->GetInetVersion(), -1);
  EXPECT_EQ(s->GetSocket(), -1);
  EXPECT_EQ(s->GetEventMask(), 0);
  EXPECT_FALSE(s->IsSecure());
  sockaddr_in a = Loopback4(9);
  int len = sizeof a;
  char buf[4] = {};
  int n = 0;
  auto other = NewSocket();
  // The calls run in the order written, so index 0 in a failure message is Bind and 10 is
  // GetPeerName. All must give V_E_NOSOCKET, the answer for an object that never had a descriptor.
  const int results[] = {
      s->Bind(Sa(a), sizeof a),
      s->Connect(Sa(a), sizeof a),
      s->Listen(1),
      s->Accept(other.Get(), nullptr, nullptr),
      s->Send(buf, 1, &n),
      s->Receive(buf, 1, &n),
      s->ShutDown(2),
      s->SendTo(buf, 1, &n, Sa(a), sizeof a),
      s->ReceiveFrom(buf, 1, &n, reinterpret_cast<sockaddr*>(&a), &len),
      s->GetSockName(reinterpret_cast<sockaddr*>(&a), &len),
      s->GetPeerName(reinterpret_cast<sockaddr*>(&a), &len),
  };
  for (size_t i = 0; i < sizeof results / sizeof results[0]; ++i) {
    EXPECT_EQ(results[i], V_E_NOSOCKET) << "operation " << i;
  }
  // Eleven calls, eleven lines: each refusal is logged once. Close below is different and succeeds
  // with nothing to close.
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "socket is invalid").size(), 11u);
  EXPECT_EQ(s->Close(), 0);
}

TEST_F(SocketTest, SocketMakesADescriptorOnceForAKnownFamily) {
  auto v6 = NewSocket();
  ASSERT_EQ(v6->Socket(AF_INET6, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  EXPECT_EQ(v6->GetState(), V_SOCKET_CREATED);
  EXPECT_EQ(v6->GetInetVersion(), 6);
  EXPECT_GE(v6->GetSocket(), 0);
  EXPECT_EQ(v6->GetEventMask(), V_SOCKET_MASK_ALL);
  sockaddr_in6 a6;
  // 16 is the size of an IPv4 address; this socket needs the 28 bytes of sockaddr_in6. A length
  // that does not fit the family is refused, so the buffer is not filled in part.
  int len = 16;
  EXPECT_EQ(v6->GetSockName(reinterpret_cast<sockaddr*>(&a6), &len), -1);
  EXPECT_TRUE(Logged("sa_len is not match"));
  len = sizeof a6;
  EXPECT_EQ(v6->GetSockName(reinterpret_cast<sockaddr*>(&a6), &len), 0);
  EXPECT_EQ(len, 28);
  // An object makes one descriptor in its life. A second call must not replace the first, whose
  // number is what the manager has registered.
  EXPECT_EQ(v6->Socket(AF_INET6, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), -1);
  EXPECT_TRUE(Logged("socket is already created"));

  // An unknown family is refused and leaves the object without a descriptor.
  auto odd = NewSocket();
  EXPECT_EQ(odd->Socket(99, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), -1);
  EXPECT_TRUE(Logged("invalid address family"));
  EXPECT_EQ(odd->GetSocket(), -1);
  v6->Close();
}

TEST_F(SocketTest, CallsOfTheWrongKindOrStateAreRefused) {
  auto udp = Udp();
  auto tcp = NewSocket();
  ASSERT_EQ(tcp->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  sockaddr_in a = Loopback4(9);
  char buf[8] = {};
  int n = 1234;
  // Has a descriptor already, so it is a wrong target for Accept, which wants a socket still in
  // the closed state.
  auto created = NewSocket();
  ASSERT_EQ(created->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  struct Case {
    const char* expectLine;
    int result;
  };
  // The calls are made while this table is being filled, from top to bottom, so all of them have
  // run before the first check. The number in a status line is the socket's current state: 1 for
  // the bound UDP socket, 0 for the TCP socket that was just created.
  const Case cases[] = {
      {"UDP socket cannot connect", udp->Connect(Sa(a), sizeof a)},
      {"UDP socket cannot listen", udp->Listen(1)},
      {"UDP socket cannot accept", udp->Accept(NewSocket().Get(), nullptr, nullptr)},
      {"UDP socket cannot send", udp->Send(buf, 1, &n)},
      {"invalid status to bind (1)", udp->Bind(Sa(a), sizeof a)},
      {"sa_len is not match", udp->SendTo(buf, 1, &n, Sa(a), 28)},
      {"TCP socket cannot sendto", tcp->SendTo(buf, 1, &n, Sa(a), sizeof a)},
      {"invalid status to listen (0)", tcp->Listen(1)},
      {"invalid status to send (0)", tcp->Send(buf, 1, &n)},
      {"invalid status to receive (0)", tcp->Receive(buf, 1, &n)},
      {"invalid status to accept (0)", tcp->Accept(NewSocket().Get(), nullptr, nullptr)},
      {"socket must be in closed state", tcp->Accept(created.Get(), nullptr, nullptr)},
      {"UDP socket does not support getpeername",
       [&] {
         // GetPeerName takes the length through a pointer, so the entry needs a variable; the
         // lambda supplies one and is called on the spot.
         int len = sizeof a;
         return udp->GetPeerName(reinterpret_cast<sockaddr*>(&a), &len);
       }()},
      {"<Bad Param> (data_len > 0), param:0(0x0), ret:-1(0xffffffff)", tcp->Send(buf, 0, &n)},
      {"<Bad Param> (buffer_len > 0), param:-5(0xfffffffb)", udp->Receive(buf, -5, &n)},
      {"<Bad Param> (sa), ret:-1(0xffffffff)", udp->SendTo(buf, 1, &n, nullptr, 16)},
      {"<Bad Param> (sent_len), ret:-1(0xffffffff)", tcp->Send(buf, 1, nullptr)},
      {"<Bad Param> (socket), ret:-1(0xffffffff)", tcp->Accept(nullptr, nullptr, nullptr)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, -1) << c.expectLine;
    EXPECT_TRUE(Logged(c.expectLine)) << c.expectLine;
  }
  EXPECT_EQ(n, 1234);  // no refused call wrote a count
  // Refusals leave the state alone: a failed Bind or Listen does not move the socket on.
  EXPECT_EQ(udp->GetState(), V_SOCKET_BOUND);
  EXPECT_EQ(tcp->GetState(), V_SOCKET_CREATED);
  udp->Close();
  tcp->Close();
  created->Close();
}

TEST_F(SocketTest, ConnectAcceptAndTalkOverLoopbackTcp) {
  Recorder rec;
  auto server = Listening();
  server->SetListener(&rec);
  auto client = NewSocket();
  client->SetListener(&rec);
  ASSERT_EQ(client->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  sockaddr_in to = Loopback4(PortOf(server.Get()));
  int ret = client->Connect(Sa(to), sizeof to);
  EXPECT_TRUE(ret == 0 || ret == V_E_WOULDBLOCK) << ret;
  EXPECT_EQ(client->GetState(), V_SOCKET_CONNECTING);

  // Both ends need a walk: the server to learn of the waiting connection, the client to move from
  // connecting to connected. The two events may come in either order or in different walks.
  ASSERT_TRUE(WalkUntil([&] {
    return rec.Has(server.Get(), V_SOCKET_EVENT_ACCEPT) &&
           rec.Has(client.Get(), V_SOCKET_EVENT_CONNECT);
  }));
  EXPECT_FALSE(rec.Has(server.Get(), V_SOCKET_EVENT_READ));  // a listening socket accepts
  for (const auto& e : rec.events) {
    if (e.socket == client.Get() && e.event == V_SOCKET_EVENT_CONNECT) {
      EXPECT_EQ(e.state, V_SOCKET_CONNECTED);  // already connected when the listener hears
      EXPECT_EQ(e.error, 0);
    }
  }
  // The descriptor becomes writable when the connection stands, and that first readiness must
  // arrive as connect, not as write.
  EXPECT_EQ(rec.EventsOf(client.Get())[0], V_SOCKET_EVENT_CONNECT);

  auto accepted = NewSocket();
  sockaddr_in peer;
  int peerLen = sizeof peer;
  ASSERT_EQ(server->Accept(accepted.Get(), reinterpret_cast<sockaddr*>(&peer), &peerLen), 0);
  EXPECT_EQ(peerLen, 16);
  // The address that Accept fills in is the far end, so its port is the one the system gave to the
  // client.
  EXPECT_EQ(ntohs(peer.sin_port), PortOf(client.Get()));
  EXPECT_EQ(accepted->GetState(), V_SOCKET_CONNECTED);
  EXPECT_EQ(accepted->GetEventMask(), V_SOCKET_MASK_ALL);
  EXPECT_EQ(accepted->GetInetVersion(), 4);
  // No listener yet: its first events only warn.
  qxplatform::LogCaptureClear();
  // The accepted socket is attached and writable by now, so this walk has an event for it and
  // nobody to give it to.
  Sockets()->Walk(nullptr);
  EXPECT_TRUE(Logged("socket listener is not set"));
  accepted->SetListener(&rec);

  // The size includes the closing zero, 19 bytes in all, so the received buffer can be compared as
  // a string.
  const char text[] = "ping over loopback";
  int sent = 0;
  ASSERT_EQ(client->Send(text, sizeof text, &sent), 0);
  EXPECT_EQ(sent, static_cast<int>(sizeof text));
  ASSERT_TRUE(WalkUntil([&] { return rec.Has(accepted.Get(), V_SOCKET_EVENT_READ); }));
  char buf[64] = {};
  int got = 0;
  ASSERT_EQ(accepted->Receive(buf, sizeof buf, &got), 0);
  EXPECT_EQ(got, static_cast<int>(sizeof text));
  EXPECT_STREQ(buf, text);
  // Nothing more to read: would block, and the count is left alone.
  got = 777;
  EXPECT_EQ(accepted->Receive(buf, sizeof buf, &got), V_E_WOULDBLOCK);
  EXPECT_EQ(got, 777);

  sockaddr_in name;
  int nameLen = sizeof name;
  ASSERT_EQ(accepted->GetPeerName(reinterpret_cast<sockaddr*>(&name), &nameLen), 0);
  EXPECT_EQ(ntohs(name.sin_port), PortOf(client.Get()));

  // An orderly close by the peer reads as the end of the stream.
  ASSERT_EQ(client->ShutDown(SHUT_WR), 0);
  EXPECT_EQ(client->GetState(), V_SOCKET_SHUTDOWN);
  EXPECT_EQ(client->Send(text, 1, &sent), -1);
  EXPECT_TRUE(Logged("invalid status to send (5)"));
  size_t before = rec.EventsOf(accepted.Get()).size();
  ASSERT_TRUE(WalkUntil([&] { return rec.EventsOf(accepted.Get()).size() > before; }));
  // The end of the stream has its own code, so a caller can tell it from V_E_WOULDBLOCK, which
  // means that data may still come.
  EXPECT_EQ(accepted->Receive(buf, sizeof buf, &got), V_E_CLOSED);
  EXPECT_TRUE(rec.NoneDeliveredClosed());
  for (IVSocket* s : {server.Get(), client.Get(), accepted.Get()}) {
    // Removed before Close, so the recorder hears nothing more from these sockets.
    s->SetListener(nullptr);
    s->Close();
  }
}

TEST_F(SocketTest, AcceptChecksTheNewSocketAndTheAddressLength) {
  Recorder rec;
  auto server = Listening();
  server->SetListener(&rec);
  auto client = NewSocket();
  ASSERT_EQ(client->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_ALL), 0);
  sockaddr_in to = Loopback4(PortOf(server.Get()));
  // The result does not matter here, because the accept event awaited next shows that the
  // connection arrived.
  client->Connect(Sa(to), sizeof to);
  ASSERT_TRUE(WalkUntil([&] { return rec.Has(server.Get(), V_SOCKET_EVENT_ACCEPT); }));
  auto fresh = NewSocket();
  sockaddr_in6 big;
  // The server speaks IPv4, so it expects 16 and refuses 28. The check comes before a connection
  // is taken from the queue, which is why the same object can accept that connection below.
  int len = sizeof big;
  EXPECT_EQ(server->Accept(fresh.Get(), reinterpret_cast<sockaddr*>(&big), &len), -1);
  EXPECT_TRUE(Logged("sa_len is not match"));
  EXPECT_EQ(fresh->GetState(), V_SOCKET_CLOSED);
  // The connection is still waiting and goes to a socket that asks properly.
  sockaddr_in a;
  len = sizeof a;
  EXPECT_EQ(server->Accept(fresh.Get(), reinterpret_cast<sockaddr*>(&a), &len), 0);
  EXPECT_EQ(fresh->GetState(), V_SOCKET_CONNECTED);
  // Nothing more waits: would block.
  auto second = NewSocket();
  // The address and length may both be null when the caller does not need the peer. The object
  // passed in stays closed, so it can be offered again later.
  EXPECT_EQ(server->Accept(second.Get(), nullptr, nullptr), V_E_WOULDBLOCK);
  EXPECT_EQ(second->GetState(), V_SOCKET_CLOSED);
}

TEST_F(SocketTest, UdpSendToAndReceiveFrom) {
  Recorder rec;
  auto a = Udp();
  auto b = Udp();
  b->SetListener(&rec);
  const char text[] = "datagram";
  int sent = 0;
  sockaddr_in to = Loopback4(PortOf(b.Get()));
  ASSERT_EQ(a->SendTo(text, sizeof text, &sent, Sa(to), sizeof to), 0);
  // A datagram goes out whole: 8 letters and the closing zero, 9 bytes sent and 9 received below.
  EXPECT_EQ(sent, static_cast<int>(sizeof text));
  ASSERT_TRUE(WalkUntil([&] { return rec.Has(b.Get(), V_SOCKET_EVENT_READ); }));
  char buf[32] = {};
  int got = 0;
  sockaddr_in from;
  int fromLen = sizeof from;
  ASSERT_EQ(b->ReceiveFrom(buf, sizeof buf, &got, reinterpret_cast<sockaddr*>(&from), &fromLen), 0);
  EXPECT_EQ(got, static_cast<int>(sizeof text));
  EXPECT_STREQ(buf, text);
  EXPECT_EQ(fromLen, 16);
  // The sender's address comes with the datagram, so the port must be that of a, the socket it was
  // sent from.
  EXPECT_EQ(ntohs(from.sin_port), PortOf(a.Get()));
  // The queue is empty by now, yet the refusal is about the length, so the length is checked
  // before a read is tried.
  fromLen = 28;
  EXPECT_EQ(b->ReceiveFrom(buf, sizeof buf, &got, reinterpret_cast<sockaddr*>(&from), &fromLen), -1);
  EXPECT_TRUE(Logged("sa_len is not match"));
  a->Close();
  b->Close();
}

TEST_F(SocketTest, CloseDetachesOnceAndTheDescriptorLivesUntilTheObjectGoes) {
  auto s = Udp();
  int fd = s->GetSocket();
  Vector<int> alive;
  Sockets()->GetAliveSockets(alive);
  EXPECT_TRUE(alive.Have(fd));
  EXPECT_EQ(s->Close(), 0);
  EXPECT_EQ(s->GetState(), V_SOCKET_CLOSED);
  // Close leaves the number in the object and the descriptor open, while the registry entry is
  // gone. As long as the object lives, the system cannot give the same number to another socket.
  EXPECT_EQ(s->GetSocket(), fd);
  EXPECT_NE(fcntl(fd, F_GETFD), -1);  // still open
  Vector<int> after;
  Sockets()->GetAliveSockets(after);
  EXPECT_FALSE(after.Have(fd));
  EXPECT_EQ(s->Close(), 0);  // only logs
  // A closed object still owns its descriptor, so it cannot be used for a new socket; the caller
  // has to make a fresh object.
  EXPECT_EQ(s->Socket(AF_INET, SOCK_DGRAM, 0, V_SOCKET_MASK_ALL), -1);
  EXPECT_TRUE(Logged("socket is already created"));
  sockaddr_in a;
  int len = sizeof a;
  // A socket that was closed answers -1, while one that never had a descriptor answers
  // V_E_NOSOCKET.
  EXPECT_EQ(s->GetSockName(reinterpret_cast<sockaddr*>(&a), &len), -1);
  EXPECT_TRUE(Logged("socket is closed"));
  s.SafeRelease();
  // The last reference is gone and the destructor has closed the descriptor. No other one was
  // opened in between, so the number is not in use.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST_F(SocketTest, DestroyedOrClearedListenerGetsNothing) {
  auto gone = std::make_unique<Recorder>();
  auto s = Udp();
  s->SetListener(gone.get());
  // The recorder goes away while it is still set as the listener. The walk must find that out and
  // log it instead of calling into a destroyed object. The text differs from the one for a
  // listener that was cleared on purpose, checked further down.
  gone.reset();
  Sockets()->Walk(nullptr);  // writable at once
  EXPECT_TRUE(Logged("socket listener is NULL"));

  Recorder rec;
  s->SetListener(&rec);
  Sockets()->Walk(nullptr);
  EXPECT_TRUE(rec.Has(s.Get(), V_SOCKET_EVENT_WRITE));
  // Remembered because the recorder itself lives on: after the listener is cleared, this number
  // must not grow.
  size_t seen = rec.events.size();
  s->SetListener(nullptr);
  qxplatform::LogCaptureClear();
  Sockets()->Walk(nullptr);
  EXPECT_EQ(rec.events.size(), seen);
  EXPECT_TRUE(Logged("socket listener is not set"));
  s->Close();
}

TEST_F(SocketTest, ReadOnlyMaskSkipsWritesButStillDeliversTheCloseEvent) {
  Recorder rec;
  VRefPtr<IVSocket> client, accepted;
  Connect(rec, client, accepted);
  accepted->SetEventMask(V_SOCKET_MASK_READ);
  // Drops the events of the connection phase, some of them writes, which would spoil the check
  // that a read mask brings none.
  rec.events.clear();
  for (int i = 0; i < 3; ++i) Sockets()->Walk(nullptr);
  EXPECT_TRUE(rec.EventsOf(accepted.Get()).empty());  // writable, but not watched for it
  // Urgent data puts the descriptor in select's exception set, next to normal data.
  ASSERT_EQ(send(client->GetSocket(), "ab", 2, 0), 2);
  ASSERT_EQ(send(client->GetSocket(), "!", 1, MSG_OOB), 1);
  ASSERT_TRUE(WalkUntil([&] { return rec.Has(accepted.Get(), V_SOCKET_EVENT_READ); }));
  std::vector<int> got = rec.EventsOf(accepted.Get());
  ASSERT_GE(got.size(), 2u);
  // The close event does not depend on the mask and comes ahead of the read. It carries the error
  // -1, checked below.
  EXPECT_EQ(got[0], V_SOCKET_EVENT_CLOSE);
  EXPECT_EQ(got[1], V_SOCKET_EVENT_READ);
  for (const auto& e : rec.events) {
    if (e.event == V_SOCKET_EVENT_CLOSE) {
      EXPECT_EQ(e.error, -1);
    }
  }
  client->Close();
  accepted->Close();
}

TEST_F(SocketTest, ProcessEventTranslatesReadinessAndPassesErrorsOn) {
  Recorder rec;
  auto s = Udp();
  s->SetListener(&rec);
  // ProcessEvent and FireSocketEvent belong to the class behind the interface, so they are reached
  // through a cast and called without a walk.
  VSocket* impl = static_cast<VSocket*>(s.Get());
  // Codes 1, 2 and 3 become read, write and close, and -1 becomes an error that carries the second
  // argument along. The unknown code 7 is logged and not delivered, so five calls give four
  // events. Close gets the error -1 even though 0 was passed.
  impl->ProcessEvent(1, 0);
  impl->ProcessEvent(2, 0);
  impl->ProcessEvent(3, 0);
  impl->ProcessEvent(-1, -2011);
  impl->ProcessEvent(7, 0);
  EXPECT_EQ(rec.EventsOf(s.Get()),
            (std::vector<int>{V_SOCKET_EVENT_READ, V_SOCKET_EVENT_WRITE, V_SOCKET_EVENT_CLOSE,
                              V_SOCKET_EVENT_ERROR}));
  EXPECT_EQ(rec.events[2].error, -1);
  EXPECT_EQ(rec.events[3].error, -2011);
  EXPECT_TRUE(Logged("unknown event (7)"));
  // Masked events vanish; close and error always pass.
  rec.events.clear();
  // With an empty mask, five more calls leave one event, the close. Accept and connect are subject
  // to the mask too, even when fired directly.
  s->SetEventMask(0);
  impl->ProcessEvent(1, 0);
  impl->ProcessEvent(2, 0);
  impl->ProcessEvent(3, 0);
  impl->FireSocketEvent(V_SOCKET_EVENT_ACCEPT, 0);
  impl->FireSocketEvent(V_SOCKET_EVENT_CONNECT, 0);
  EXPECT_EQ(rec.EventsOf(s.Get()), std::vector<int>{V_SOCKET_EVENT_CLOSE});
  s->Close();
}

TEST_F(SocketTest, ConnectStateChangesEvenWithoutAListener) {
  Recorder rec;
  auto server = Listening();
  server->SetListener(&rec);
  auto client = NewSocket();
  // The client has no listener and is not watched for writing. A finished connection shows as
  // writability, so with this mask the manager has no way to notice it.
  ASSERT_EQ(client->Socket(AF_INET, SOCK_STREAM, 0, V_SOCKET_MASK_READ), 0);
  sockaddr_in to = Loopback4(PortOf(server.Get()));
  client->Connect(Sa(to), sizeof to);
  // Not watched for writing: the connect event never comes and the state stays connecting.
  ASSERT_TRUE(WalkUntil([&] { return rec.Has(server.Get(), V_SOCKET_EVENT_ACCEPT); }));
  for (int i = 0; i < 3; ++i) Sockets()->Walk(nullptr);
  EXPECT_EQ(client->GetState(), V_SOCKET_CONNECTING);
  // Adding the write bit to a living socket is enough: a later walk sees the descriptor writable
  // and sets the state, although nobody is there to be told.
  client->SetEventMask(V_SOCKET_MASK_READ | V_SOCKET_MASK_WRITE);
  ASSERT_TRUE(WalkUntil([&] { return client->GetState() == V_SOCKET_CONNECTED; }));
  server->Close();
  client->Close();
}

TEST_F(SocketTest, VerboseLinesNameTheSocketAndItsListener) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  // The level belongs to the shared logger, so it is saved here and put back once the socket is
  // gone.
  LogLevel level = logger->GetLogLevel();
  logger->SetLogLevel(LogLevel::VERBOSE);
  Recorder rec;
  int fd;
  {
    // The inner block makes the socket die while the level is still verbose. Declared outside, it
    // would be destroyed after the level was reset, and the destructor's line would be missing.
    auto s = Udp();
    fd = s->GetSocket();
    s->SetListener(&rec);
    s->Close();
  }
  logger->SetLogLevel(level);
  EXPECT_TRUE(Logged(basetest::Format(", SetListener _listener = (%p)", static_cast<void*>(&rec))));
  EXPECT_TRUE(Logged(basetest::Format(", Close. socket=%d", fd)));
  EXPECT_TRUE(Logged(basetest::Format(", ~VSocket, socket = %d, ret = 0", fd)));
  // This line and the next come from the manager's side, for attaching in Socket and detaching in
  // Close.
  EXPECT_TRUE(Logged(basetest::Format("socket (%d) added", fd)));
  EXPECT_TRUE(Logged(basetest::Format("Detach. socket (%d) removed", fd)));
}

TEST_F(SocketTest, NullOutParameterIsRefused) {
  // With nowhere to store the new socket, the factory returns false and logs instead of writing
  // through the null pointer.
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateSocket(nullptr));
  EXPECT_TRUE(Logged("CreateSocket, socket is NULL"));
}

}  // namespace
