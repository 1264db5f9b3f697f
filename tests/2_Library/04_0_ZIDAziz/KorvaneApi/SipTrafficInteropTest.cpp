// Real traffic: sipp (its built-in uac scenario) and sipsak send to a loopback UDP socket of
// this test, which answers every request with a 200 written here by hand (so the calls run
// to their end), parses every datagram with the library, writes the datagrams to a pcap file
// and has tshark read the same fields from it: Call-ID, CSeq number, From tag, top Via
// branch and Content-Length must agree for every message.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "KorvaneApi/ISipContent.h"
#include "KorvaneApi/ISipHeader.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipVia.h"
#include "SipMessageSamples.h"
#include "TestPeers.h"

namespace {

struct Datagram {
  std::string bytes;
  sockaddr_in from;
  timeval when;
};

// The fields both sides read, as text.
struct Fields {
  std::string callId, cseq, fromTag, branch, contentLength;
  bool operator==(const Fields& o) const {
    return callId == o.callId && cseq == o.cseq && fromTag == o.fromTag && branch == o.branch &&
           contentLength == o.contentLength;
  }
};

std::ostream& operator<<(std::ostream& out, const Fields& f) {
  return out << "[" << f.callId << "|" << f.cseq << "|" << f.fromTag << "|" << f.branch << "|"
             << f.contentLength << "]";
}

// A header line's value by its long or compact name, from the raw text (not our parser).
std::vector<std::string> RawHeaders(const std::string& text, const std::string& name,
                                    const std::string& compact) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    if (strcasecmp(key.c_str(), name.c_str()) != 0 && strcasecmp(key.c_str(), compact.c_str()) != 0) {
      continue;
    }
    size_t start = line.find_first_not_of(' ', colon + 1);
    out.push_back(start == std::string::npos ? "" : line.substr(start));
  }
  return out;
}

// A 200 to a request, built from its raw header lines.
std::string OkFor(const std::string& request, int port) {
  std::string out = "SIP/2.0 200 OK\r\n";
  for (const std::string& via : RawHeaders(request, "Via", "v")) out += "Via: " + via + "\r\n";
  for (const std::string& from : RawHeaders(request, "From", "f")) out += "From: " + from + "\r\n";
  for (std::string to : RawHeaders(request, "To", "t")) {
    if (to.find(";tag=") == std::string::npos) to += ";tag=sink42";
    out += "To: " + to + "\r\n";
  }
  for (const std::string& id : RawHeaders(request, "Call-ID", "i")) out += "Call-ID: " + id + "\r\n";
  for (const std::string& cseq : RawHeaders(request, "CSeq", "")) out += "CSeq: " + cseq + "\r\n";
  out += "Contact: <sip:sink@127.0.0.1:" + std::to_string(port) + ">\r\n";
  out += "Content-Length: 0\r\n\r\n";
  return out;
}

class UdpSink {
 public:
  UdpSink() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    port_ = qxtest::BindLoopbackUdp(fd_);
  }
  ~UdpSink() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }

  // Receives for as long as the peer runs (and a little after), answering each request that
  // is not an ACK with a 200.
  std::vector<Datagram> Serve(qxtest::PeerProcess& peer, int limitMs) {
    std::vector<Datagram> got;
    auto start = std::chrono::steady_clock::now();
    auto quietSince = start;
    bool peerDone = false;
    for (;;) {
      auto now = std::chrono::steady_clock::now();
      auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
      if (elapsed > limitMs) break;
      if (!peerDone && !peer.Running()) {
        peerDone = true;
        quietSince = now;
      }
      if (peerDone &&
          std::chrono::duration_cast<std::chrono::milliseconds>(now - quietSince).count() > 200) {
        break;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[65536];
      Datagram d{};
      socklen_t len = sizeof d.from;
      ssize_t n = recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&d.from), &len);
      if (n <= 0) continue;
      gettimeofday(&d.when, nullptr);
      d.bytes.assign(buffer, static_cast<size_t>(n));
      got.push_back(d);
      if (d.bytes.compare(0, 4, "SIP/") != 0 && d.bytes.compare(0, 4, "ACK ") != 0) {
        std::string ok = OkFor(d.bytes, port_);
        sendto(fd_, ok.data(), ok.size(), 0, reinterpret_cast<sockaddr*>(&d.from), sizeof d.from);
      }
    }
    return got;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

uint16_t IpChecksum(const unsigned char* header, size_t length) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < length; i += 2) sum += (header[i] << 8) | header[i + 1];
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// Each datagram as an Ethernet/IPv4/UDP frame from its sender to the sink.
void WritePcap(const std::string& path, const std::vector<Datagram>& datagrams, int sinkPort) {
  std::ofstream out(path, std::ios::binary);
  auto put32 = [&out](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto put16 = [&out](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  put32(0xa1b2c3d4);
  put16(2);
  put16(4);
  put32(0);
  put32(0);
  put32(65535);
  put32(1);  // Ethernet
  for (const Datagram& d : datagrams) {
    std::vector<unsigned char> frame(14 + 20 + 8);
    frame[12] = 0x08;  // IPv4
    unsigned char* ip = &frame[14];
    size_t ipLength = 20 + 8 + d.bytes.size();
    ip[0] = 0x45;
    ip[2] = static_cast<unsigned char>(ipLength >> 8);
    ip[3] = static_cast<unsigned char>(ipLength);
    ip[6] = 0x40;
    ip[8] = 64;
    ip[9] = 17;
    memcpy(ip + 12, &d.from.sin_addr, 4);
    uint32_t loopback = htonl(INADDR_LOOPBACK);
    memcpy(ip + 16, &loopback, 4);
    uint16_t sum = IpChecksum(ip, 20);
    ip[10] = static_cast<unsigned char>(sum >> 8);
    ip[11] = static_cast<unsigned char>(sum);
    unsigned char* udp = ip + 20;
    memcpy(udp, &d.from.sin_port, 2);
    udp[2] = static_cast<unsigned char>(sinkPort >> 8);
    udp[3] = static_cast<unsigned char>(sinkPort);
    size_t udpLength = 8 + d.bytes.size();
    udp[4] = static_cast<unsigned char>(udpLength >> 8);
    udp[5] = static_cast<unsigned char>(udpLength);
    uint32_t length = static_cast<uint32_t>(frame.size() + d.bytes.size());
    put32(static_cast<uint32_t>(d.when.tv_sec));
    put32(static_cast<uint32_t>(d.when.tv_usec));
    put32(length);
    put32(length);
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    out.write(d.bytes.data(), static_cast<std::streamsize>(d.bytes.size()));
  }
}

std::string Normalised(std::string length) { return length.empty() ? "0" : length; }

// tshark's reading of every frame, in order.
std::vector<Fields> TsharkFields(const std::string& pcap, int sinkPort) {
  std::string command = "tshark -r " + pcap + " -d udp.port==" + std::to_string(sinkPort) +
                        ",sip -T fields -E separator=/t -E occurrence=f -e sip.Call-ID "
                        "-e sip.CSeq.seq -e sip.from.tag -e sip.Via.branch -e sip.Content-Length "
                        "2>/dev/null";
  std::vector<Fields> out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::vector<std::string> columns;
    size_t start = 0;
    for (;;) {
      size_t tab = text.find('\t', start);
      columns.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    columns.resize(5);
    out.push_back({columns[0], columns[1], columns[2], columns[3], Normalised(columns[4])});
  }
  pclose(pipe);
  return out;
}

// Our reading of one message.
Fields OurFields(const VRefPtr<ISipMessage>& message) {
  Fields f;
  VString text;
  if (message->get_HeaderEx(ISipHeader::CALL_ID, text)) f.callId = text.GetConstData();
  VRefPtr<ISipTag> tag;
  VRefPtr<ISipContent> content;
  uint32_t cseq = 0;
  VRefPtr<IKorvaneRequest> request = sipsamples::AsRequest(message);
  VRefPtr<IKorvaneResponse> response = sipsamples::AsResponse(message);
  if (!request.IsNull()) {
    cseq = request->get_CSeqNumber();
    request->get_ClientTag(&tag);
    request->get_Content(&content);
  } else if (!response.IsNull()) {
    cseq = response->get_CSeqNumber();
    response->get_ClientTag(&tag);
    response->get_Content(&content);
  }
  f.cseq = std::to_string(cseq);
  if (!tag.IsNull()) f.fromTag = tag->GetTag().GetConstData();
  VRefPtr<ISipVia> via;
  if (message->get_LastVia(&via)) f.branch = via->get_Branch().GetConstData();
  text.Clear();
  f.contentLength =
      Normalised(message->get_HeaderEx(ISipHeader::CONTENT_LENGTH, text) ? text.GetConstData() : "");
  return f;
}

std::string TempPcap() {
  char path[] = "/tmp/qx-sip-traffic-XXXXXX";
  int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  return path;
}

// Parses every datagram and compares our fields with tshark's, frame by frame.
void CheckTraffic(const std::vector<Datagram>& datagrams, int sinkPort, size_t atLeast) {
  ASSERT_GE(datagrams.size(), atLeast);
  std::vector<Fields> ours;
  for (const Datagram& d : datagrams) {
    VRefPtr<ISipMessage> message = sipsamples::Parse(d.bytes);
    ASSERT_FALSE(message.IsNull()) << "did not parse:\n" << d.bytes;
    ours.push_back(OurFields(message));
  }
  std::string pcap = TempPcap();
  WritePcap(pcap, datagrams, sinkPort);
  std::vector<Fields> theirs = TsharkFields(pcap, sinkPort);
  unlink(pcap.c_str());
  ASSERT_EQ(theirs.size(), ours.size()) << "tshark read another number of frames";
  for (size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i], theirs[i]) << "frame " << i + 1 << ":\n" << datagrams[i].bytes;
  }
}

class SipTrafficInteropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("sipp"));
    ASSERT_TRUE(qxtest::HaveProgram("sipsak"));
    ASSERT_TRUE(qxtest::HaveProgram("tshark"));
    ASSERT_GT(sink_.Port(), 0);
  }
  UdpSink sink_;
};

TEST_F(SipTrafficInteropTest, EverySippUacMessageParsesAndMatchesTshark) {
  int sippPort = qxtest::FreeLoopbackPort(true);
  qxtest::PeerProcess sipp;
  ASSERT_TRUE(sipp.Start({"sipp", "-sn", "uac", "127.0.0.1:" + std::to_string(sink_.Port()), "-m",
                          "5", "-r", "10", "-i", "127.0.0.1", "-p", std::to_string(sippPort),
                          "-timeout", "15s", "-nostdin", "-d", "10"}));
  std::vector<Datagram> got = sink_.Serve(sipp, 15000);
  // Five calls: an INVITE, an ACK and a BYE each, retransmissions aside.
  int invites = 0, acks = 0, byes = 0;
  for (const Datagram& d : got) {
    invites += d.bytes.compare(0, 7, "INVITE ") == 0;
    acks += d.bytes.compare(0, 4, "ACK ") == 0;
    byes += d.bytes.compare(0, 4, "BYE ") == 0;
  }
  EXPECT_GE(invites, 5);
  EXPECT_GE(acks, 5);
  EXPECT_GE(byes, 5);
  CheckTraffic(got, sink_.Port(), 15);
}

TEST_F(SipTrafficInteropTest, EverySipsakMessageParsesAndMatchesTshark) {
  std::vector<Datagram> all;
  const std::string target = "sip:sink@127.0.0.1:" + std::to_string(sink_.Port());
  // A MESSAGE with a body, sent from a file (sipsak puts its own Via on top).
  char file[] = "/tmp/qx-sipsak-message-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  const std::string message =
      "MESSAGE " + target +
      " SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 127.0.0.1:9;branch=z9hG4bK.m1\r\n"
      "From: <sip:sipsak@127.0.0.1>;tag=m1\r\n"
      "To: <" +
      target +
      ">\r\n"
      "Call-ID: msg-1@127.0.0.1\r\n"
      "CSeq: 1 MESSAGE\r\n"
      "Content-Type: text/plain\r\n"
      "Content-Length: 17\r\n\r\n"
      "hello from sipsak";
  ASSERT_EQ(write(fd, message.data(), message.size()), static_cast<ssize_t>(message.size()));
  close(fd);
  const std::vector<std::vector<std::string>> runs = {
      {"sipsak", "-H", "127.0.0.1", "-s", target},
      {"sipsak", "-H", "127.0.0.1", "-f", file, "-s", target},
      {"sipsak", "-U", "-H", "127.0.0.1", "-C", "sip:me@127.0.0.1", "-s", target},
  };
  for (const auto& argv : runs) {
    qxtest::PeerProcess sipsak;
    ASSERT_TRUE(sipsak.Start(argv));
    std::vector<Datagram> got = sink_.Serve(sipsak, 10000);
    EXPECT_FALSE(got.empty()) << argv[argv.size() - 3];
    all.insert(all.end(), got.begin(), got.end());
  }
  unlink(file);
  CheckTraffic(all, sink_.Port(), 3);
}

}  // namespace
