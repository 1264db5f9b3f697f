// The channel multiplexer: the two-byte channel header both ways in function-call mode (bytes
// worked out by hand), bare payloads with one channel, refusals, and loopback mode with the
// application's datagrams on real 127.0.0.1 sockets.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "AgentTestUtil.h"
#include "ZTMultiplexer.h"
#include "ZtTestLog.h"

namespace {

using agenttest::Eventually;
using agenttest::UdpPeer;
typedef std::vector<unsigned char> Bytes;

struct Recorder {
  std::mutex lock;
  std::vector<Bytes> muxed;
  std::vector<std::pair<zt_channel_id, std::string>> names;
  std::vector<Bytes> demuxed;
  size_t MuxCount() {
    std::lock_guard<std::mutex> g(lock);
    return muxed.size();
  }
};

void OnMux(const unsigned char* d, zt_u32 n, void* ctx) {
  Recorder* r = static_cast<Recorder*>(ctx);
  std::lock_guard<std::mutex> g(r->lock);
  r->muxed.emplace_back(d, d + n);
}

void OnDemux(zt_channel_id id, ZTString name, const unsigned char* d, zt_u32 n, void* ctx) {
  Recorder* r = static_cast<Recorder*>(ctx);
  std::lock_guard<std::mutex> g(r->lock);
  r->names.emplace_back(id, name.getString());
  r->demuxed.emplace_back(d, d + n);
}

const char* const kNames[] = {"audio_rtp", "audio_rtcp", "video_rtp", "video_rtcp", "custom_data"};

class ZTMultiplexerTest : public ZtLogTest {
 protected:
  void Build(int local, int remote) {
    m.create(7);
    for (int i = 0; i < local; ++i) ASSERT_TRUE(m.addChannel(true, static_cast<zt_channel_id>(i + 1), kNames[i]));
    for (int i = 0; i < remote; ++i) ASSERT_TRUE(m.addChannel(false, static_cast<zt_channel_id>(i + 1), kNames[i]));
    ASSERT_TRUE(m.setMuxCallback(OnMux, &rec, OnDemux, &rec));
  }
  static Bytes Payload(size_t n) {
    Bytes p(n);
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);
    return p;
  }
  ZTMultiplexer m;
  Recorder rec;
};

TEST_F(ZTMultiplexerTest, FiveChannelsGetTheFunctionCallHeader) {
  Build(5, 5);
  ASSERT_TRUE(m.start());
  Bytes p = Payload(100);
  m.mux(3, p.data(), 100);
  ASSERT_EQ(rec.muxed.size(), 1u);
  ASSERT_EQ(rec.muxed[0].size(), 102u);
  EXPECT_EQ(rec.muxed[0][0], 0xC0);
  EXPECT_EQ(rec.muxed[0][1], 0x03);
  EXPECT_EQ(Bytes(rec.muxed[0].begin() + 2, rec.muxed[0].end()), p);
  m.mux(9, p.data(), 100);  // no such channel
  EXPECT_EQ(rec.muxed.size(), 1u);
}

TEST_F(ZTMultiplexerTest, OneLocalChannelSendsThePayloadBare) {
  Build(1, 5);
  ASSERT_TRUE(m.start());
  Bytes p = Payload(100);
  m.mux(1, p.data(), 100);
  ASSERT_EQ(rec.muxed.size(), 1u);
  EXPECT_EQ(rec.muxed[0], p);
}

TEST_F(ZTMultiplexerTest, ReceivedHeaderNamesTheChannelWhateverItsFlags) {
  Build(5, 5);
  ASSERT_TRUE(m.start());
  Bytes p = Payload(100);
  for (unsigned char flags : {0xC0, 0x00}) {
    Bytes packet = {flags, 0x03};
    packet.insert(packet.end(), p.begin(), p.end());
    m.demux(packet.data(), static_cast<zt_u32>(packet.size()));
  }
  ASSERT_EQ(rec.demuxed.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(rec.demuxed[i], p);
    EXPECT_EQ(rec.names[i].first, 3);
    EXPECT_EQ(rec.names[i].second, "video_rtp");
  }
  const unsigned char unknown[] = {0xC0, 0x09, 1};
  m.demux(unknown, sizeof unknown);
  EXPECT_TRUE(Logged("( KICE)invalid id"));
  const unsigned char shortPacket[] = {0xC0};
  m.demux(shortPacket, sizeof shortPacket);
  EXPECT_EQ(rec.demuxed.size(), 2u);
}

TEST_F(ZTMultiplexerTest, OneRemoteChannelTakesThePacketWhole) {
  Build(5, 1);
  ASSERT_TRUE(m.start());
  const unsigned char packet[] = {0xC0, 0x03, 1, 2, 3};
  m.demux(packet, sizeof packet);
  ASSERT_EQ(rec.demuxed.size(), 1u);
  EXPECT_EQ(rec.demuxed[0], Bytes(packet, packet + sizeof packet));
  EXPECT_EQ(rec.names[0].first, 1);
}

TEST_F(ZTMultiplexerTest, ChannelRulesAndInfo) {
  m.create(1);
  zt_u32 count = 99;
  EXPECT_EQ(m.getChannelInfo(false, &count), nullptr);
  EXPECT_EQ(count, 0u);
  EXPECT_FALSE(m.addChannel(true, 16384, "x"));
  EXPECT_TRUE(Logged("channel_id MUST be less than 16384"));
  EXPECT_TRUE(m.addChannel(true, 16383, "last"));
  EXPECT_FALSE(m.addChannel(true, 16383, "again"));
  EXPECT_TRUE(Logged("( KICE)duplicated channel id"));
  EXPECT_TRUE(m.addChannel(false, 16383, "other side"));
  EXPECT_TRUE(m.addChannel(true, 2, "two"));
  ZTChannel* info = m.getChannelInfo(true, &count);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(info[0].m_id, 16383);
  EXPECT_STREQ(info[0].m_name, "last");
  EXPECT_EQ(info[1].m_local, 1);
  EXPECT_STREQ(info[1].m_name, "two");
  EXPECT_TRUE(m.hasChannel());
  EXPECT_FALSE(m.start());
  EXPECT_TRUE(Logged("( KICE)mux cbs are NULL, call setMuxCallback() before call start()"));
  EXPECT_EQ(m.getSocketPort(), 0);
  EXPECT_TRUE(Logged("( KICE)not use socket"));
  ZTMultiplexer bare;
  EXPECT_FALSE(bare.addChannel(true, 1, "x"));
  EXPECT_TRUE(Logged("( KICE)not created"));
}

zt_u16 g_source_ports[6];
zt_u16 g_sink_port;

zt_u16 SourcePort(zt_s32 connection, zt_channel_id id, void*) { return connection == 7 ? g_source_ports[id] : 0; }
zt_u16 SinkPort(zt_s32, const char*, void*) { return g_sink_port; }

TEST_F(ZTMultiplexerTest, LoopbackModeCarriesTheApplicationsDatagrams) {
  Build(5, 5);
  std::vector<UdpPeer> sources(5);
  for (int i = 0; i < 5; ++i) g_source_ports[i + 1] = sources[i].Port();
  UdpPeer sink, stranger;
  g_sink_port = sink.Port();
  ASSERT_TRUE(m.setNeedPortCallback(SourcePort, nullptr, SinkPort, nullptr, 524288, 524288));
  zt_u16 port = m.getSocketPort();
  ASSERT_NE(port, 0);
  ASSERT_TRUE(m.start());
  sources[1].SendTo({'r', 't', 'c', 'p'}, port);
  ASSERT_TRUE(Eventually([&] { return rec.MuxCount() == 1; })) << Dump();
  EXPECT_EQ(rec.muxed[0], (Bytes{0x00, 0x02, 'r', 't', 'c', 'p'}));
  stranger.SendTo({'x'}, port);
  ASSERT_TRUE(Eventually([&] { return Logged("( KICE)recv from unregistered src"); })) << Dump();
  EXPECT_EQ(rec.MuxCount(), 1u);
  // Received packets go to the application's sink port.
  const unsigned char packet[] = {0xC0, 0x04, 'v', 'i', 'd'};
  m.demux(packet, sizeof packet);
  zt_u16 from = 0;
  EXPECT_EQ(sink.Receive(2000, &from), (Bytes{'v', 'i', 'd'}));
  EXPECT_EQ(from, port);
  m.mux(1, packet, sizeof packet);
  EXPECT_TRUE(Logged("( KICE)not use function call"));
  EXPECT_EQ(rec.MuxCount(), 1u);
  // An empty datagram ends the loopback thread.
  sources[0].SendTo({}, port);
  ASSERT_TRUE(Eventually([&] { return Logged("( KICE)recv wake packet"); })) << Dump();
  m.parking();
}

}  // namespace
