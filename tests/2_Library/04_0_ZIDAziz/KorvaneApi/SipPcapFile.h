// A pcap capture file of IPv4/UDP datagrams built in the test (raw IP link type), so that
// tshark can dissect exactly what the library wrote; and the tshark run over it.
#ifndef QX_TESTS_KORVANEAPI_SIPPCAPFILE_H
#define QX_TESTS_KORVANEAPI_SIPPCAPFILE_H

#include <arpa/inet.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/time.h>

#include <string>
#include <vector>

namespace korvanetest {

class SipPcapFile {
 public:
  explicit SipPcapFile(const std::string& path) : m_path(path) {
    m_file = fopen(path.c_str(), "wb");
    if (!m_file) return;
    const uint32_t magic = 0xa1b2c3d4u;
    const uint16_t major = 2, minor = 4;
    const int32_t zone = 0;
    const uint32_t sigfigs = 0, snaplen = 65535, linkType = 101;  // raw IPv4
    fwrite(&magic, 4, 1, m_file);
    fwrite(&major, 2, 1, m_file);
    fwrite(&minor, 2, 1, m_file);
    fwrite(&zone, 4, 1, m_file);
    fwrite(&sigfigs, 4, 1, m_file);
    fwrite(&snaplen, 4, 1, m_file);
    fwrite(&linkType, 4, 1, m_file);
  }
  ~SipPcapFile() { Close(); }
  SipPcapFile(const SipPcapFile&) = delete;
  SipPcapFile& operator=(const SipPcapFile&) = delete;

  bool IsOpen() const { return m_file != nullptr; }
  const std::string& Path() const { return m_path; }
  int Count() const { return m_count; }
  void Close() {
    if (m_file) fclose(m_file);
    m_file = nullptr;
  }

  // One datagram from 127.0.0.1:fromPort to 127.0.0.1:toPort.
  void Add(uint16_t fromPort, uint16_t toPort, const void* data, size_t length) {
    if (!m_file || length > 65507) return;
    std::vector<uint8_t> packet(28 + length);
    uint8_t* ip = packet.data();
    uint16_t total = static_cast<uint16_t>(packet.size());
    ip[0] = 0x45;
    ip[2] = static_cast<uint8_t>(total >> 8);
    ip[3] = static_cast<uint8_t>(total);
    ip[4] = static_cast<uint8_t>(m_count >> 8);
    ip[5] = static_cast<uint8_t>(m_count);
    ip[8] = 64;
    ip[9] = 17;  // UDP
    const uint8_t loopback[4] = {127, 0, 0, 1};
    for (int i = 0; i < 4; ++i) ip[12 + i] = ip[16 + i] = loopback[i];
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(ip[i] << 8 | ip[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFFu) + (sum >> 16);
    uint16_t check = static_cast<uint16_t>(~sum);
    ip[10] = static_cast<uint8_t>(check >> 8);
    ip[11] = static_cast<uint8_t>(check);
    uint8_t* udp = ip + 20;
    uint16_t udpLength = static_cast<uint16_t>(8 + length);
    udp[0] = static_cast<uint8_t>(fromPort >> 8);
    udp[1] = static_cast<uint8_t>(fromPort);
    udp[2] = static_cast<uint8_t>(toPort >> 8);
    udp[3] = static_cast<uint8_t>(toPort);
    udp[4] = static_cast<uint8_t>(udpLength >> 8);
    udp[5] = static_cast<uint8_t>(udpLength);
    // Checksum 0: none, allowed over IPv4.
    std::copy(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length,
              udp + 8);
    timeval now;
    gettimeofday(&now, nullptr);
    uint32_t record[4] = {static_cast<uint32_t>(now.tv_sec), static_cast<uint32_t>(now.tv_usec),
                          static_cast<uint32_t>(packet.size()),
                          static_cast<uint32_t>(packet.size())};
    fwrite(record, 4, 4, m_file);
    fwrite(packet.data(), 1, packet.size(), m_file);
    ++m_count;
  }

 private:
  std::string m_path;
  FILE* m_file = nullptr;
  int m_count = 0;
};

// Everything a command printed (standard output and error), and its exit status.
inline int RunCommand(const std::string& command, std::string* output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  return pclose(pipe);
}

// tshark's verdict on a capture whose SIP runs on the given UDP ports: the number of SIP
// messages it dissected, and the lines that name a malformed packet or an expert error
// (empty when the capture is clean).
struct TsharkVerdict {
  int status = -1;
  int sipMessages = 0;
  std::string problems;
  std::string detail;  // the full dissection, for the failure message
};

inline TsharkVerdict DissectWithTshark(const std::string& path, const std::vector<int>& sipPorts) {
  TsharkVerdict v;
  std::string decode;
  for (int port : sipPorts) decode += " -d udp.port==" + std::to_string(port) + ",sip";
  std::string verbose;
  v.status = RunCommand("tshark -n -r " + path + decode + " -V", &verbose);
  v.detail = verbose;
  size_t at = 0;
  while ((at = verbose.find("Session Initiation Protocol", at)) != std::string::npos) {
    ++v.sipMessages;
    at += 27;
  }
  size_t lineStart = 0;
  while (lineStart < verbose.size()) {
    size_t end = verbose.find('\n', lineStart);
    if (end == std::string::npos) end = verbose.size();
    std::string line = verbose.substr(lineStart, end - lineStart);
    if (line.find("Malformed") != std::string::npos ||
        line.find("Expert Info (Error") != std::string::npos ||
        line.find("Expert Info (Warning") != std::string::npos) {
      v.problems += line + "\n";
    }
    lineStart = end + 1;
  }
  std::string expert;
  RunCommand("tshark -n -q -r " + path + decode + " -z expert,warn", &expert);
  // The summary lists each severity it found with its count; errors and warnings are
  // problems, notes and chats are not.
  for (const char* severity : {"Errors (", "Warns ("}) {
    size_t found = expert.find(severity);
    if (found != std::string::npos) {
      size_t end = expert.find('\n', found);
      v.problems += "expert: " + expert.substr(found, end - found) + "\n";
    }
  }
  return v;
}

}  // namespace korvanetest

#endif
