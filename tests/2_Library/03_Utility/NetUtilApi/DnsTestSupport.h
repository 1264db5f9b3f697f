// DNS messages built byte by byte for the codec tests, and a stream that holds exactly them.
#ifndef QX_TESTS_NETUTILAPI_DNSTESTSUPPORT_H
#define QX_TESTS_NETUTILAPI_DNSTESTSUPPORT_H

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseApi/IVSocketManager.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVTimerManager.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilFactory.h"
#include "QH_Time.h"
#include "TestPeers.h"
#include "android/log_capture.h"

namespace dnstest {

using Bytes = std::vector<unsigned char>;

inline bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// The one local address the clients bind to (the main one), replacing any other.
inline void SetLocal(const char* text) {
  IVLocalAddrManager* locals = IBaseApi::GetBaseFactory()->GetLocalAddrManager();
  locals->RemoveAllLocalIPs();
  V_LocalIP ip = {};
  ip.version = IVSockAddr::CheckInetVersion(text);
  ip.ipString = text;
  ASSERT_GE(locals->AddLocalIP(&ip, true), 0);
}

// Opens the socket walk with text as the local address (a fixture's SetUp); CloseNetwork after.
inline void OpenNetwork(const char* text) {
  ASSERT_EQ(0, IBaseApi::GetBaseFactory()->GetSocketManager()->Open());
  SetLocal(text);
}

inline void CloseNetwork() {
  IBaseApi::GetBaseFactory()->GetLocalAddrManager()->RemoveAllLocalIPs();
  IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
}

// One pass of the socket walk and of the timers.
inline void WalkOnce() {
  IBaseApi::GetBaseFactory()->GetSocketManager()->Walk(nullptr);
  IBaseApi::GetBaseFactory()->GetTimerManager()->Walk(nullptr);
}

struct Msg {
  Bytes b;
  Msg& U8(unsigned v) {
    b.push_back(static_cast<unsigned char>(v));
    return *this;
  }
  Msg& U16(unsigned v) { return U8(v >> 8).U8(v); }
  Msg& U32(unsigned long v) { return U16(static_cast<unsigned>(v >> 16)).U16(static_cast<unsigned>(v & 0xFFFF)); }
  Msg& Raw(const Bytes& r) {
    b.insert(b.end(), r.begin(), r.end());
    return *this;
  }
  Msg& Text(const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  // Dotted text as labels and the final zero.
  Msg& Name(const std::string& dotted) {
    size_t start = 0;
    while (!dotted.empty() && start <= dotted.size()) {
      size_t dot = dotted.find('.', start);
      if (dot == std::string::npos) dot = dotted.size();
      U8(static_cast<unsigned>(dot - start)).Text(dotted.substr(start, dot - start));
      start = dot + 1;
    }
    return U8(0);
  }
  Msg& Header(unsigned id, unsigned flags, unsigned qd, unsigned an, unsigned ns, unsigned ar) {
    return U16(id).U16(flags).U16(qd).U16(an).U16(ns).U16(ar);
  }
  // A record whose owner is the pointer to the question name at 12.
  Msg& Record(unsigned type, unsigned long ttl, const Bytes& rdata) {
    return U16(0xC00C).U16(type).U16(1).U32(ttl).U16(static_cast<unsigned>(rdata.size())).Raw(rdata);
  }
};

inline Bytes Labels(const std::string& dotted) { return Msg().Name(dotted).b; }

// A stream holding exactly the bytes.
inline VRefPtr<IVStream> StreamOf(const Bytes& bytes) {
  VRefPtr<IVStream> s;
  IBaseApi::GetBaseFactory()->CreateStream(&s);
  s->Allocate(static_cast<uint32_t>(bytes.size()));
  if (!bytes.empty()) s->Write(bytes.data(), static_cast<int>(bytes.size()));
  return s;
}

// A kernel UDP socket on 127.0.0.1 playing a server: what arrives, and answers to its sender.
class LoopbackPeer {
 public:
  LoopbackPeer() {
    _fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    port = qxtest::BindLoopbackUdp(_fd);
  }
  ~LoopbackPeer() { close(_fd); }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;
  // Every datagram waiting, in order, to take; the last sender is answered by Send.
  void Receive(const std::function<void(const Bytes&)>& take) {
    unsigned char b[2048];
    sockaddr_in from;
    socklen_t len = sizeof from;
    ssize_t n;
    while ((n = recvfrom(_fd, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &len)) > 0) {
      _client = from;
      take(Bytes(b, b + n));
    }
  }
  void Send(const Bytes& m) { SendTo(_client, m); }
  void SendTo(const sockaddr_in& to, const Bytes& m) {
    sendto(_fd, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  const sockaddr_in& Client() const { return _client; }
  int ClientPort() const { return ntohs(_client.sin_port); }
  int port = 0;

 private:
  int _fd = -1;
  sockaddr_in _client = {};
};

// One record of owner name, type, TTL and RDATA, read from a response made for it.
inline VRefPtr<IDnsResourceRecord> Rec(const std::string& name, unsigned type, unsigned long ttl,
                                       const Bytes& rdata) {
  Msg m;
  m.Header(1, 0x8180, 1, 1, 0, 0).Name(name).U16(type).U16(1).Record(type, ttl, rdata);
  VRefPtr<DnsPacket> p;
  NetUtilFactory::Get()->CreateDnsPacket(&p);
  VRefPtr<IVStream> s = StreamOf(m.b);
  EXPECT_EQ(0, p->Decode(s.Get()));
  EXPECT_EQ(1u, p->answers.Size());
  return p->answers.Size() ? p->answers[0] : VRefPtr<IDnsResourceRecord>();
}

// A loopback DNS server of the tests: the queries with their time since start, and responses
// built on the last one.
class FakeDnsServer : public LoopbackPeer {
 public:
  explicit FakeDnsServer(uint64_t start) : _start(start) {}
  struct Query {
    uint64_t at;
    Bytes bytes;
    sockaddr_in from;
  };
  void Poll() {
    Receive([this](const Bytes& b) {
      queries.push_back({static_cast<uint64_t>(QH_TmGetMilisec()) - _start, b, Client()});
    });
  }
  // A response to the last query with rcode, for answer records the caller appends.
  Msg Answer(unsigned an, unsigned rcode = 0) const {
    const Bytes& q = queries.back().bytes;
    Msg m;
    m.U16(static_cast<unsigned>(q[0] << 8 | q[1])).U16(0x8180 | rcode).U16(1).U16(an).U16(0).U16(0);
    m.Raw(Bytes(q.begin() + 12, q.end()));
    return m;
  }
  // The question name of a query, dotted.
  static std::string QuestionName(const Bytes& q) {
    std::string name;
    for (size_t i = 12; i < q.size() && q[i] != 0; i += 1 + q[i]) {
      if (!name.empty()) name += ".";
      name.append(reinterpret_cast<const char*>(&q[i + 1]), q[i]);
    }
    return name;
  }
  std::vector<Query> queries;

 private:
  uint64_t _start;
};

inline Bytes BytesOf(IVStream* s) { return Bytes(s->GetBasePtr(), s->GetBasePtr() + s->GetDataSize()); }

}  // namespace dnstest

#endif
