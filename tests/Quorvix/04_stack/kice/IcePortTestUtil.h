// Shared by the port tests: a connection and a checker that record what a port reports (the
// checker may answer checks like the real one), one port on its own event driver with its
// candidates, and STUN messages built by hand for a test to play a STUN server with.
#pragma once

#include <arpa/inet.h>
#include <sched.h>
#include <stdlib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "AgentTestUtil.h"
#include "ZTClockSeam.h"
#include "ZTIceChecker.h"
#include "ZTIceConnection.h"
#include "ZTIceP2pPort.h"
#include "ZTIceRelayPort.h"
#include "ZtTestLog.h"

namespace icetest {

using agenttest::Eventually;
using agenttest::Runner;
using agenttest::UdpPeer;

struct Gather {
  zt_candidate_type type;
  std::string base, address;
  zt_u16 port;
  zt_gather_state state;
  zt_gather_code code;
};

class RecConnection : public ZTIceConnection {
 public:
  std::mutex lock;
  std::vector<Gather> gathers;
  std::vector<std::string> data;
  std::vector<zt_u16> dataPorts;
  std::vector<zt_connection_error> keepaliveErrors, connectionErrors;
  std::vector<zt_s32> keepaliveThreads;
  int permissionFails = 0, refreshFails = 0;
  std::atomic<ZTCandidatePair*> connected{nullptr};
  std::atomic<int> established{0}, failed{0};

  bool setConnectedPair(ZTCandidatePair* pair) override {
    connected = pair;
    return true;
  }
  void handleConnectionEstablished() override { ++established; }
  void handleConnectionFailed() override { ++failed; }

  void handleGatherState(ZTIcePort*, zt_candidate_type type, ZTString base, ZTString address, zt_u16 port,
                         zt_gather_state state, zt_gather_code code) override {
    std::lock_guard<std::mutex> g(lock);
    gathers.push_back(Gather{type, base.getString(), address.getString(), port, state, code});
  }
  void fireReceiveData(const unsigned char* d, zt_u32 n, zt_s32 family, sockaddr* source) override {
    std::lock_guard<std::mutex> g(lock);
    data.emplace_back(reinterpret_cast<const char*>(d), n);
    dataPorts.push_back(family == AF_INET && source ? ntohs(reinterpret_cast<sockaddr_in*>(source)->sin_port) : 0);
  }
  void handleKeepaliveError(zt_connection_error e) override {
    std::lock_guard<std::mutex> g(lock);
    keepaliveErrors.push_back(e);
    keepaliveThreads.push_back(static_cast<zt_s32>(ZT_thread_gettid()));
  }
  void handleConnectionError(zt_connection_error e) override {
    std::lock_guard<std::mutex> g(lock);
    connectionErrors.push_back(e);
  }
  void handleCreatePermissionFail() override {
    std::lock_guard<std::mutex> g(lock);
    ++permissionFails;
  }
  void handleAllocationRefreshFail() override {
    std::lock_guard<std::mutex> g(lock);
    ++refreshFails;
  }
  size_t GatherCount() {
    std::lock_guard<std::mutex> g(lock);
    return gathers.size();
  }
  size_t DataCount() {
    std::lock_guard<std::mutex> g(lock);
    return data.size();
  }
  // Copies taken under the lock: the receiving thread may append more meanwhile (ordered after
  // a read only by datagrams, which ThreadSanitizer does not see).
  std::vector<std::string> Data() {
    std::lock_guard<std::mutex> g(lock);
    return data;
  }
  std::vector<zt_u16> DataPorts() {
    std::lock_guard<std::mutex> g(lock);
    return dataPorts;
  }
  size_t KeepaliveCount() {
    std::lock_guard<std::mutex> g(lock);
    return keepaliveErrors.size();
  }
};

struct CheckResult {
  ZTCandidatePair* pair;
  std::string mapped;
  zt_u16 mappedPort;
  std::string source;
  zt_u16 sourcePort;
  bool success;
};

struct Received {
  ZTIcePort* port;
  ZTRefPtr<ZTSturnMessage> request;
  std::string source;
  zt_u16 sourcePort;
};

struct Dummy {
  ZTIcePort* port;
  std::string source;
  zt_u16 sourcePort;
  std::string text;
};

class RecChecker : public ZTIceChecker {
 public:
  std::mutex lock;
  std::vector<Received> requests;
  std::vector<CheckResult> results;
  std::vector<Dummy> dummies;
  bool answer = true;
  // Takes a dummy as the real controlled checker does: the port goes connected at once.
  bool acceptDummy = false;

  void handleCheckingReqeust(ZTIcePort* port, ZTSturnMessage* request, ZTString ip, zt_u16 p) override {
    {
      std::lock_guard<std::mutex> g(lock);
      requests.push_back(Received{port, ZTRefPtr<ZTSturnMessage>(request), ip.getString(), p});
    }
    if (answer) port->sendResponse(port, request, false);
  }
  void handleCheckingResponse(ZTCandidatePair* pair, ZTString mapped, zt_u16 mp, ZTString src, zt_u16 sp,
                              bool success) override {
    std::lock_guard<std::mutex> g(lock);
    results.push_back(CheckResult{pair, mapped.getString(), mp, src.getString(), sp, success});
  }
  void handleDummyData(ZTIcePort* port, ZTString ip, zt_u16 p, ZTString text) override {
    {
      std::lock_guard<std::mutex> g(lock);
      dummies.push_back(Dummy{port, ip.getString(), p, text.getString()});
    }
    if (acceptDummy) port->setState(ZT_PORT_CONNECTED);
  }
  size_t RequestCount() {
    std::lock_guard<std::mutex> g(lock);
    return requests.size();
  }
  size_t ResultCount() {
    std::lock_guard<std::mutex> g(lock);
    return results.size();
  }
  size_t DummyCount() {
    std::lock_guard<std::mutex> g(lock);
    return dummies.size();
  }
};

struct PortArgs {
  zt_connection_role role = ZT_ROLE_CONTROLLING;
  std::string local = "127.0.0.1";
  zt_candidate_type category = ZT_CAND_HOST;
  std::string server = "127.0.0.1";
  zt_u16 server_port = 3478;
  std::string user, password;
  std::string ufrag = "ufragA", pwd = "password-of-a";
  zt_u32 interval = 2500, timeout = 1000;
};

// One port on its own event driver (woken every 5 ms so fake-clock timers fire promptly).
template <class Port>
struct PortSide {
  ZTEventDriver driver;
  Runner runner;
  RecConnection connection;
  RecChecker checker;
  Port* port = new Port();
  ZTCandidate local, remote;
  ZTCandidatePair pair;

  PortSide() { driver.start(nullptr, 5, true); }
  ~PortSide() {
    Run([&] {
      port->destroy();
      delete port;
    });
    driver.stop();
  }
  void Run(std::function<void()> fn) { runner.Run(&driver, fn); }
  bool Create(const PortArgs& a) {
    bool ok = false;
    Run([&] {
      ok = port->create(a.role, a.local.c_str(), 0, 0, a.category, a.server.c_str(), a.server_port, a.user.c_str(),
                        a.password.c_str(), &driver, &connection, &checker, a.ufrag.c_str(), a.pwd.c_str(),
                        a.interval, a.timeout, 0, 0);
    });
    return ok;
  }
  bool Gather() {
    bool ok = false;
    Run([&] { ok = port->gather(); });
    return ok;
  }
  zt_u16 LocalPort() {
    ZTString ip;
    zt_u16 p = 0;
    port->getLocalAddress(ip, &p);
    return p;
  }
  // Pairs this port's host candidate with a remote address; remote ufrag and password set,
  // port in checking state.
  void PairWith(const std::string& ip, zt_u16 p, const char* ufrag, const char* pwd) {
    local.m_port = port;
    port->getLocalAddress(local.m_address, &local.m_port_number);
    local.m_type = ZT_CAND_HOST;
    remote.m_address = ip.c_str();
    remote.m_port_number = p;
    remote.m_type = ZT_CAND_HOST;
    pair.m_local_candidate = &local;
    pair.m_remote_candidate = &remote;
    Run([&] {
      port->setRemotefrag(ufrag, pwd);
      port->setState(ZT_PORT_CHECKING);
    });
  }
  bool Check(bool useCandidate) {
    bool ok = false;
    Run([&] { ok = port->sendCheck(&pair, useCandidate); });
    return ok;
  }
  bool SetState(zt_port_state s) {
    bool ok = false;
    Run([&] { ok = port->setState(s); });
    return ok;
  }
};

// Port A controlling (ufragA) and port B controlled (ufragB, "password-of-b"), both gathered.
inline void CreateControllingAndControlled(PortSide<ZTIceP2pPort>& a, PortSide<ZTIceP2pPort>& b) {
  ASSERT_TRUE(a.Create(PortArgs()));
  PortArgs pb;
  pb.role = ZT_ROLE_CONTROLLED;
  pb.ufrag = "ufragB";
  pb.pwd = "password-of-b";
  ASSERT_TRUE(b.Create(pb));
  ASSERT_TRUE(a.Gather()) << qxplatform::LogCaptureDump();
  ASSERT_TRUE(b.Gather()) << qxplatform::LogCaptureDump();
}

// Moves this process into a network namespace of its own, before any thread is made (the
// threads made later share it), with lo up and a veth pair: 10.77.0.1 on v0 and, when asked,
// 10.77.0.2 on v1. ICE connections gather on interfaces that are not loopback.
inline bool EnterVethNamespace(bool secondAddress) {
  if (unshare(CLONE_NEWNET) != 0) return false;
  std::string cmd =
      "ip link set lo up && ip link add v0 type veth peer name v1 && ip addr add 10.77.0.1/24 dev v0 && ";
  if (secondAddress) cmd += "ip addr add 10.77.0.2/24 dev v1 && ";
  cmd += "ip link set v0 up && ip link set v1 up";
  return system(cmd.c_str()) == 0;
}

// Bit-by-bit CRC-32 (ISO-HDLC), the checksum of STUN's FINGERPRINT (RFC 5389 15.5).
inline zt_u32 Crc32(const std::vector<unsigned char>& b) {
  zt_u32 c = 0xFFFFFFFFu;
  for (unsigned char x : b) {
    c ^= x;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

inline void Put16(std::vector<unsigned char>& b, size_t at, zt_u16 v) {
  b[at] = static_cast<unsigned char>(v >> 8);
  b[at + 1] = static_cast<unsigned char>(v);
}

// A STUN message (RFC 5389 6) of type with the transaction id, the given attribute bytes and a
// FINGERPRINT.
inline std::vector<unsigned char> StunMessage(zt_u16 type, const unsigned char* tid,
                                              const std::vector<unsigned char>& attrs) {
  std::vector<unsigned char> m(20, 0);
  Put16(m, 0, type);
  m[4] = 0x21;
  m[5] = 0x12;
  m[6] = 0xA4;
  m[7] = 0x42;
  for (int i = 0; i < 12; ++i) m[8 + i] = tid[i];
  m.insert(m.end(), attrs.begin(), attrs.end());
  Put16(m, 2, static_cast<zt_u16>(m.size() - 20 + 8));
  zt_u32 crc = Crc32(m) ^ 0x5354554Eu;
  unsigned char fp[8] = {0x80, 0x28, 0, 4, static_cast<unsigned char>(crc >> 24),
                         static_cast<unsigned char>(crc >> 16), static_cast<unsigned char>(crc >> 8),
                         static_cast<unsigned char>(crc)};
  m.insert(m.end(), fp, fp + 8);
  return m;
}

// XOR-MAPPED-ADDRESS of 127.0.0.1:port (RFC 5389 15.2).
inline std::vector<unsigned char> XorMapped(zt_u16 port) {
  zt_u16 xport = port ^ 0x2112;
  return {0x00, 0x20, 0, 8, 0, 0x01, static_cast<unsigned char>(xport >> 8), static_cast<unsigned char>(xport),
          0x7F ^ 0x21, 0x00 ^ 0x12, 0x00 ^ 0xA4, 0x01 ^ 0x42};
}

// Fake-clock run: advance in steps, wake the drivers, until pred or the limit.
template <class Pred>
bool AdvanceUntil(Pred pred, zt_u64 limitMs, zt_u64 stepMs = 50) {
  for (zt_u64 t = 0; t <= limitMs; t += stepMs) {
    if (pred()) return true;
    ZTFakeClockAdvance(stepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return Eventually(pred, 2000);
}

// The fake clock for one test, removed again however the test ends.
struct FakeClock {
  explicit FakeClock(zt_u64 startMs) { ZTFakeClockInstall(startMs); }
  ~FakeClock() { ZTFakeClockRemove(); }
  FakeClock(const FakeClock&) = delete;
  FakeClock& operator=(const FakeClock&) = delete;
};

}  // namespace icetest
