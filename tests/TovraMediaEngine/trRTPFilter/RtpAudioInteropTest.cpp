// Audio RTP against real peers: ffmpeg sends PCMU, PCMA and AMR-NB (octet-aligned, frames
// encoded by sox) and our reader and depacketisers recover what ffmpeg's own decoders make of
// the same streams; ffmpeg reads the PCMU packets we write, described by an SDP file; tshark
// reads our telephone-event and comfort-noise packets and our bandwidth-efficient AMR.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CRtp1889.h"
#include "CRtp4867.h"
#include "PcapWriter.h"
#include "RtpPeers.h"
#include "TmeTestUtil.h"
#include "ZtTestLog.h"
#include "g711.h"

namespace {

using RtpAudioInterop = ZtLogTest;
using tmetest::Collector;
using tmetest::Ffmpeg;
using tmetest::FfmpegRtp;
using tmetest::UdpPortBound;

std::string SourceWav(const tmetest::ScratchDir& dir) {
  const std::string wav = dir.File("src.wav");
  std::string log;
  EXPECT_EQ(Ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=1,volume=0.7", "-ac", "1",
                    "-ar", "8000", "-c:a", "pcm_s16le", wav},
                   &log),
            0)
      << log;
  return wav;
}

// What other programs send to the collecting socket (RTP from another call on the host, sent
// before and while ffmpeg sends) is left out: only ffmpeg's stream is collected.
TEST_F(RtpAudioInterop, CollectorKeepsOnlyTheSendersStream) {
  tmetest::ScratchDir dir;
  const std::string wav = SourceWav(dir);
  Collector c;
  const std::string stranger =
      std::string("\x80\x00\x12\x34\x00\x00\x00\xa0\xde\xad\xbe\xef", 12) + std::string(160, '\x55');
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(c.port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto strangerSends = [&] {
    sendto(fd, stranger.data(), stranger.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  strangerSends();
  qxtest::PeerProcess sender;
  ASSERT_TRUE(sender.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-re", "-i", wav, "-c:a",
                            "pcm_mulaw", "-f", "rtp", c.Url("rtp")}));
  strangerSends();
  const std::vector<std::string> packets = c.Collect(sender);
  strangerSends();
  close(fd);
  ASSERT_GE(packets.size(), 2u);
  size_t samples = 0;
  for (const std::string& p : packets) {
    ASSERT_NE(p, stranger) << "the other program's packet is not collected";
    EXPECT_EQ(p.substr(8, 4), packets[0].substr(8, 4)) << "one SSRC, ffmpeg's";
    samples += p.size() - 12;
  }
  EXPECT_EQ(samples, 8000u) << "the second of PCMU ffmpeg sent, and nothing else";
}

TEST_F(RtpAudioInterop, FfmpegG711StreamsDecodeSampleForSampleAsFfmpegsOwn) {
  tmetest::ScratchDir dir;
  const std::string wav = SourceWav(dir);
  struct Law {
    const char* codec;
    const char* raw;
    uint32_t pt;
    int16_t (*decode)(uint8_t);
  } laws[] = {{"pcm_mulaw", "mulaw", 0, ulaw2linear}, {"pcm_alaw", "alaw", 8, alaw2linear}};
  for (const Law& law : laws) {
    const std::vector<std::string> packets = FfmpegRtp({"-i", wav}, {"-c:a", law.codec});
    ASSERT_GE(packets.size(), 2u) << law.codec;
    CRtp1889Dec dec;
    TR_RTPInfo info = {};
    info.payloadType = law.pt;
    info.eventPayloadType = 101;
    ASSERT_EQ(dec.CreateDec(info), 1);
    std::vector<int16_t> ours;
    for (const std::string& p : packets) {
      std::vector<uint8_t> heap(p.begin(), p.end());
      uint8_t* data = nullptr;
      int n = 0;
      ASSERT_GT(dec.Decode(heap.data(), static_cast<int>(heap.size()), &data, &n), 0) << law.codec;
      for (int i = 0; i < n; ++i) ours.push_back(law.decode(data[i]));
    }
    // ffmpeg's own decoding of the same encoding.
    const std::string coded = dir.File(std::string("ref.") + law.raw);
    const std::string ref = dir.File(std::string("ref-") + law.raw + ".s16");
    std::string log;
    ASSERT_EQ(Ffmpeg({"-i", wav, "-c:a", law.codec, "-f", law.raw, coded}, &log), 0) << log;
    ASSERT_EQ(Ffmpeg({"-f", law.raw, "-ar", "8000", "-ac", "1", "-i", coded, "-f", "s16le", ref}, &log), 0) << log;
    const std::string r = tmetest::ReadFile(ref);
    std::vector<int16_t> theirs(r.size() / 2);
    memcpy(theirs.data(), r.data(), theirs.size() * 2);
    ASSERT_EQ(ours.size(), theirs.size()) << law.codec;
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], theirs[i]) << law.codec << " sample " << i;
  }
}

TEST_F(RtpAudioInterop, FfmpegAmrStreamsGiveBackTheFramesFfmpegDecodes) {
  tmetest::ScratchDir dir;
  const std::string wav = SourceWav(dir);
  const std::string amr = dir.File("src.amr");
  std::string log;
  ASSERT_EQ(tmetest::RunTool({"sox", wav, "-C", "7", "-t", "amr-nb", amr}, &log), 0) << log;
  const std::string ref = dir.File("ref.s16");
  ASSERT_EQ(Ffmpeg({"-i", amr, "-f", "s16le", ref}, &log), 0) << log;
  const std::string theirs = tmetest::ReadFile(ref);
  ASSERT_GT(theirs.size(), 8000u);
  // One frame per packet, and five per packet (a ToC list).
  for (const char* delay : {"20000", "100000"}) {
    const std::vector<std::string> packets =
        FfmpegRtp({"-i", amr}, {"-c:a", "copy", "-max_delay", delay});
    ASSERT_GE(packets.size(), 9u) << delay;
    CRtp4867Dec dec(TR_AMR_OCTET_ALIGNED);
    TR_RTPInfo info = {};
    info.payloadType = 97;
    info.sampleRate = 8000;
    info.eventPayloadType = 101;
    ASSERT_EQ(dec.CreateDec(info), 1);
    std::string file = "#!AMR\n";
    for (const std::string& p : packets) {
      std::vector<uint8_t> heap(p.begin(), p.end());
      uint8_t* data = nullptr;
      int n = 0;
      int frames = 0;
      ASSERT_GT(dec.Decode(heap.data(), static_cast<int>(heap.size()), &data, &n, &frames), 0) << delay;
      if (!(heap[13] & 0x80)) {
        // A single frame: ToC and speech bits as they are.
        file += static_cast<char>(data[0] & 0x7F);
        file.append(reinterpret_cast<char*>(data) + 1, n - 1);
        continue;
      }
      uint8_t* f = nullptr;
      int size = 0;
      while (dec.DecodeFrame(&f, &size) > 0) {
        file += static_cast<char>(f[0] & 0x7F);  // storage form: F bit clear
        file.append(reinterpret_cast<char*>(f) + 1, size - 1);
      }
    }
    const std::string rebuilt = dir.File(std::string("ours-") + delay + ".amr");
    const std::string ours = dir.File(std::string("ours-") + delay + ".s16");
    tmetest::WriteFile(rebuilt, file.data(), file.size());
    ASSERT_EQ(Ffmpeg({"-i", rebuilt, "-f", "s16le", ours}, &log), 0) << log;
    const std::string got = tmetest::ReadFile(ours);
    // ffmpeg's RTP muxer keeps back a last, unfilled packet: the frames it sent are a prefix.
    ASSERT_GE(got.size(), 45u * 320) << "max_delay " << delay;
    EXPECT_TRUE(got == theirs.substr(0, got.size())) << "max_delay " << delay << ": decoded audio differs";
  }
}

TEST_F(RtpAudioInterop, FfmpegReadsOurPcmuPacketsFromAnSdpFile) {
  tmetest::ScratchDir dir;
  int port = 0;
  for (int tries = 0; tries < 50 && !port; ++tries) {
    const int p = qxtest::FreeLoopbackPort(true) & ~1;
    if (p > 1024 && !UdpPortBound(static_cast<uint16_t>(p)) && !UdpPortBound(static_cast<uint16_t>(p + 1))) port = p;
  }
  ASSERT_NE(port, 0);
  const std::string sdp = dir.File("ours.sdp");
  const std::string text = "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=test\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\nm=audio " +
                           std::to_string(port) + " RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";
  tmetest::WriteFile(sdp, text.data(), text.size());
  const std::string out = dir.File("got.s16");
  const std::string log = dir.File("ffmpeg.log");
  qxtest::PeerProcess ff;
  ASSERT_TRUE(ff.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-protocol_whitelist",
                        "file,udp,rtp", "-i", sdp, "-t", "1", "-f", "s16le", out},
                       log));
  for (int i = 0; i < 300 && !UdpPortBound(static_cast<uint16_t>(port)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(UdpPortBound(static_cast<uint16_t>(port))) << "ffmpeg listens";

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to = {};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::vector<uint8_t> mem(1024);
  CRtp1889Enc enc;
  TR_RTPInfo info = {};
  info.payloadType = 0;
  info.framesPerSecond = 50;
  info.sampleRate = 8000;
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  std::vector<uint8_t> sent;
  for (int f = 0; f < 70; ++f) {
    uint8_t* payload = enc.GetBuffer();
    for (int i = 0; i < 160; ++i) {
      const int n = f * 160 + i;
      payload[i] = linear2ulaw(static_cast<int>(12000 * ((n / 20) % 2 ? 1 : -1) * ((n % 20) / 20.0)));
      sent.push_back(payload[i]);
    }
    uint8_t* pkt = nullptr;
    int len = 0;
    ASSERT_EQ(enc.Encode(payload, 160, &pkt, &len, TR_FRAME_VOICE), 172);
    ASSERT_EQ(sendto(fd, pkt, static_cast<size_t>(len), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 172);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(fd);
  ASSERT_EQ(ff.Wait(10000), 0) << tmetest::ReadFile(log);
  EXPECT_EQ(tmetest::ReadFile(log), "") << "ffmpeg reports no error";
  const std::string got = tmetest::ReadFile(out);
  ASSERT_GE(got.size(), 2u * 7000) << "about a second of audio";
  std::vector<int16_t> samples(got.size() / 2);
  memcpy(samples.data(), got.data(), samples.size() * 2);
  for (size_t i = 0; i < samples.size() && i < sent.size(); ++i)
    ASSERT_EQ(samples[i], ulaw2linear(sent[i])) << "sample " << i;
}

std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      out.push_back(cur);
      cur.clear();
    } else if (c != '\n' && c != '\r') {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

TEST_F(RtpAudioInterop, TsharkReadsOurTelephoneEventAndComfortNoisePackets) {
  std::vector<uint8_t> mem(1024);
  CRtp1889Enc enc;
  TR_RTPInfo info = {};
  info.payloadType = 0;
  info.framesPerSecond = 50;
  info.sampleRate = 8000;
  info.eventPayloadType = 101;
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  enc.SetVAD(13, 200);
  std::vector<std::string> packets;
  auto add = [&](const uint8_t* d, int n, int kind) {
    uint8_t* pkt = nullptr;
    int len = 0;
    ASSERT_GT(enc.Encode(d, n, &pkt, &len, kind), 0);
    packets.emplace_back(reinterpret_cast<char*>(pkt), static_cast<size_t>(len));
  };
  const uint8_t voice[160] = {0xFF};
  const uint8_t noise[1] = {40};
  add(voice, 160, TR_FRAME_VOICE);
  enc.SetComfortNoise(true);
  add(noise, 1, TR_FRAME_CN);
  enc.SetComfortNoise(false);
  // Digit 9 at volume 10: durations 160, 320, then the end bit with 480 three times.
  const uint8_t ev1[4] = {9, 10, 0, 160};
  const uint8_t ev2[4] = {9, 10, 1, 64};
  const uint8_t end[4] = {9, 0x80 | 10, 1, 224};
  add(ev1, 4, TR_FRAME_EVENT_START);
  add(ev2, 4, TR_FRAME_EVENT);
  for (int i = 0; i < 3; ++i) add(end, 4, TR_FRAME_EVENT_END);
  tmetest::ScratchDir dir;
  const std::string pcap = dir.File("rtp.pcap");
  ASSERT_TRUE(tmetest::WritePcap(pcap, packets, 5004));
  std::string out;
  ASSERT_EQ(tmetest::RunTool({"tshark", "-r", pcap, "-d", "udp.port==5004,rtp", "-o",
                              "rtpevent.event_payload_type_value:101", "-T", "fields", "-E", "separator=;", "-e",
                              "rtp.p_type", "-e", "rtp.marker", "-e", "rtp.timestamp", "-e", "rtpevent.event_id", "-e",
                              "rtpevent.end_of_event", "-e", "rtpevent.volume", "-e", "rtpevent.duration", "-e",
                              "rtp.payload"},
                             &out),
            0)
      << out;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(out, '\n')) {
    if (line.find(';') != std::string::npos) rows.push_back(Split(line, ';'));
  }
  ASSERT_EQ(rows.size(), 7u) << out;
  auto flag = [](const std::string& v) { return v == "1" || v == "True"; };
  EXPECT_EQ(rows[1][0], "13") << "comfort noise";
  EXPECT_EQ(rows[1][7], "28") << "noise level 40";
  const char* durations[] = {"160", "320", "480", "480", "480"};
  for (int i = 0; i < 5; ++i) {
    const std::vector<std::string>& r = rows[2 + i];
    EXPECT_EQ(r[0], "101");
    EXPECT_EQ(flag(r[1]), i == 0) << "marker on the first event packet only";
    // Two 160-sample steps after the first packet's random timestamp.
    EXPECT_EQ(r[2], std::to_string(static_cast<uint32_t>(std::stoul(rows[0][2]) + 320u)))
        << "every packet of the event has its first timestamp";
    EXPECT_EQ(r[3], "9");
    EXPECT_EQ(flag(r[4]), i >= 2) << "end bit";
    EXPECT_EQ(r[5], "10");
    EXPECT_EQ(r[6], durations[i]);
  }
}

// tshark's AMR dissector, set to the bandwidth-efficient form, reads our packets (RFC 4867 4.3) as
// we meant them: CMR 15, one ToC entry with the frame type and the Q bit, the frame's bits and
// correct padding, nothing missing or left over.
TEST_F(RtpAudioInterop, TsharkReadsOurBandwidthEfficientAmr) {
  std::vector<uint8_t> mem(1024);
  CRtp4867Enc enc(TR_AMR_BANDWIDTH_EFFICIENT);
  TR_RTPInfo info = {};
  info.payloadType = 97;
  info.framesPerSecond = 50;
  info.ptime = 20;
  info.sampleRate = 8000;
  info.eventPayloadType = 101;
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  // Storage-form frames: ToC byte (FT, Q 1), then the speech bytes (12.2, 7.4 and SID).
  const struct {
    int ft;
    size_t bytes;
  } frames[] = {{7, 31}, {4, 19}, {8, 5}};
  std::vector<std::string> packets;
  for (const auto& f : frames) {
    std::string frame(1 + f.bytes, '\x5A');
    frame[0] = static_cast<char>(f.ft << 3 | 0x04);
    uint8_t* pkt = nullptr;
    int len = 0;
    ASSERT_GT(enc.Encode(frame.data(), static_cast<int>(frame.size()), &pkt, &len, TR_FRAME_VOICE), 0);
    packets.emplace_back(reinterpret_cast<char*>(pkt), static_cast<size_t>(len));
  }
  EXPECT_EQ(packets[0].size(), 12u + 32u) << "12.2 kbit/s: 32 bytes";
  tmetest::ScratchDir dir;
  const std::string pcap = dir.File("amr.pcap");
  ASSERT_TRUE(tmetest::WritePcap(pcap, packets, 5004));
  std::string out;
  ASSERT_EQ(tmetest::RunTool({"tshark", "-r", pcap, "-d", "udp.port==5004,rtp", "-d", "rtp.pt==97,amr", "-o",
                              "amr.encoding.version:RFC 3267 BW-efficient", "-T", "fields", "-E", "separator=;", "-e",
                              "amr.nb.cmr", "-e", "amr.toc.f", "-e", "amr.nb.toc.ft", "-e", "amr.toc.q", "-e",
                              "_ws.expert.message"},
                             &out),
            0)
      << out;
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : Split(out, '\n')) {
    if (line.find(';') != std::string::npos) rows.push_back(Split(line, ';'));
  }
  ASSERT_EQ(rows.size(), 3u) << out;
  auto flag = [](const std::string& v) { return v == "1" || v == "True"; };
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<std::string>& r = rows[i];
    EXPECT_EQ(r[0], "15") << i;
    EXPECT_FALSE(flag(r[1])) << "one frame: F 0";
    EXPECT_EQ(r[2], std::to_string(frames[i].ft)) << i;
    EXPECT_TRUE(flag(r[3])) << i;
    EXPECT_EQ(r[4].find("Not enough data"), std::string::npos) << r[4];
    EXPECT_EQ(r[4].find("Superfluous"), std::string::npos) << r[4];
    EXPECT_EQ(r[4].find("MUST be 0"), std::string::npos) << r[4];
  }
}

}  // namespace
