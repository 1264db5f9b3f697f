// AMR payload format (RFC 4867): the codec mode request before the frame in both forms, the
// bandwidth-efficient bit fields of the RFC's examples, the frame lists of both forms with
// their ToC entries, and refusals of lists and frames that run past the payload.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "CRtp4867.h"
#include "ZtTestLog.h"

namespace {

using CRtp4867Test = ZtLogTest;

TR_RTPInfo AmrInfo(int rate = 8000) {
  TR_RTPInfo i = {};
  i.codecId = 5;
  i.payloadType = 97;
  i.framesPerSecond = 50;
  i.sampleRate = rate;
  i.eventPayloadType = 101;
  return i;
}

std::string Header(uint8_t pt, uint16_t seq) {
  std::string h("\x80", 1);
  h += static_cast<char>(pt);
  h += static_cast<char>(seq >> 8);
  h += static_cast<char>(seq & 0xFF);
  h += std::string("\0\0\0\xA0\0\0\0\x01", 8);
  return h;
}

int DecodeHeap(CRtp4867Dec& d, const std::string& pkt, uint8_t** data, int* len, int* frames) {
  std::vector<uint8_t> heap(pkt.begin(), pkt.end());
  static std::vector<uint8_t> keep;
  keep = heap;  // the output lies in the decoder's own buffer, not in the packet
  return d.Decode(keep.data(), static_cast<int>(keep.size()), data, len, frames);
}

TEST_F(CRtp4867Test, OctetAlignedPacketPutsTheModeRequestBeforeTheFrame) {
  std::vector<uint8_t> mem(1024);
  CRtp4867Enc enc(TR_AMR_OCTET_ALIGNED);
  TR_RTPInfo info = AmrInfo();
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  std::vector<uint8_t> frame(32, 0x5A);
  frame[0] = 0x3C;  // ToC: FT 7, Q 1
  uint8_t* pkt = nullptr;
  int len = 0;
  ASSERT_EQ(enc.Encode(frame.data(), 32, &pkt, &len, TR_FRAME_VOICE), 12 + 33);
  EXPECT_EQ(pkt[12], 0xF0) << "CMR 15, no request";
  EXPECT_EQ(memcmp(pkt + 13, frame.data(), 32), 0);
}

// Bit fields appended most significant first, as RFC 4867's figures draw them.
struct Bits {
  std::string bytes;
  int n = 0;
  void put(uint32_t v, int count) {
    for (int i = count - 1; i >= 0; --i, ++n) {
      if (n % 8 == 0) bytes += '\0';
      if ((v >> i) & 1) bytes.back() = static_cast<char>(bytes.back() | (0x80 >> (n % 8)));
    }
  }
};

// Speech bit i of frame k in the examples below.
uint32_t SpeechBit(int k, int i) { return (i * 7 + k) % 5 < 2 ? 1 : 0; }

// A frame in storage form: ToC byte, then the speech bits padded to an octet.
std::string StorageFrame(int ft, int q, int k, int bits) {
  Bits b;
  b.put(static_cast<uint32_t>(ft << 3 | q << 2), 8);
  for (int i = 0; i < bits; ++i) b.put(SpeechBit(k, i), 1);
  return b.bytes;
}

// RFC 4867 4.3.5.1 (one 7.4 kbit/s frame: CMR 15, F 0, FT 4, Q 1, d(0)..d(147), two padding
// bits) and the same layout for other modes: the 6-bit ToC and the speech bits follow the CMR
// without gaps.
TEST_F(CRtp4867Test, BandwidthEfficientPacksToCAndSpeechBitsWithoutGaps) {
  struct Case {
    int rate;
    int ft;
    int bits;
    int payloadBytes;
  } cases[] = {
      {8000, 4, 148, 20},   // 10 + 148 bits: the RFC's example
      {8000, 7, 244, 32},   // 12.2 kbit/s: 32 bytes, not 33
      {8000, 8, 39, 7},     // SID
      {16000, 2, 253, 33},  // AMR-WB 12.65 kbit/s
      {16000, 8, 477, 61},  // AMR-WB 23.85 kbit/s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate == 8000 ? c.ft : 100 + c.ft);
    std::vector<uint8_t> mem(1024);
    CRtp4867Enc enc(TR_AMR_BANDWIDTH_EFFICIENT);
    TR_RTPInfo info = AmrInfo(c.rate);
    ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
    const std::string frame = StorageFrame(c.ft, 1, 0, c.bits);
    uint8_t* pkt = nullptr;
    int len = 0;
    ASSERT_EQ(enc.Encode(frame.data(), static_cast<int>(frame.size()), &pkt, &len, TR_FRAME_VOICE),
              12 + c.payloadBytes);
    Bits want;
    want.put(15, 4);
    want.put(0, 1);
    want.put(static_cast<uint32_t>(c.ft), 4);
    want.put(1, 1);
    for (int i = 0; i < c.bits; ++i) want.put(SpeechBit(0, i), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(pkt) + 12, static_cast<size_t>(len - 12)), want.bytes);
    // Read back: the same frame in storage form.
    CRtp4867Dec dec(TR_AMR_BANDWIDTH_EFFICIENT);
    ASSERT_EQ(dec.CreateDec(info), 1);
    uint8_t* data = nullptr;
    int n = 0;
    int frames = 0;
    ASSERT_EQ(DecodeHeap(dec, std::string(reinterpret_cast<char*>(pkt), static_cast<size_t>(len)), &data, &n, &frames),
              static_cast<int>(frame.size()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(n)), frame);
    EXPECT_EQ(frames, 1);
  }
  // The RFC's example with every speech bit set, byte by byte.
  std::vector<uint8_t> mem(1024);
  CRtp4867Enc enc(TR_AMR_BANDWIDTH_EFFICIENT);
  TR_RTPInfo info = AmrInfo();
  ASSERT_EQ(enc.CreateEnc(info, mem.data()), 1);
  std::string ones(20, '\xFF');
  ones[0] = '\x24';       // FT 4, Q 1
  ones[19] = '\xF0';      // d(144)..d(147), then padding
  uint8_t* pkt = nullptr;
  int len = 0;
  ASSERT_EQ(enc.Encode(ones.data(), 20, &pkt, &len, TR_FRAME_VOICE), 32);
  EXPECT_EQ(pkt[12], 0xF2) << "CMR 1111, F 0, FT 010(0)";
  EXPECT_EQ(pkt[13], 0x7F) << "FT (010)0, Q 1, d(0)..d(5)";
  for (int i = 14; i < 31; ++i) EXPECT_EQ(pkt[i], 0xFF) << i;
  EXPECT_EQ(pkt[31], 0xFC) << "d(142)..d(147), two padding bits";
}

// RFC 4867 4.3.5.2: AMR-WB, CMR 1, four ToC entries (6.60 kbit/s, SID, no data, 8.85 kbit/s)
// and their 132, 40, 0 and 177 speech bits: the three frames with data are queued.
TEST_F(CRtp4867Test, BandwidthEfficientFrameBlockOfTheRfcIsQueuedFrameByFrame) {
  CRtp4867Dec dec(TR_AMR_BANDWIDTH_EFFICIENT);
  TR_RTPInfo info = AmrInfo(16000);
  ASSERT_EQ(dec.CreateDec(info), 1);
  struct Entry {
    int ft;
    int bits;
  } entries[] = {{0, 132}, {9, 40}, {15, 0}, {1, 177}};
  Bits b;
  b.put(1, 4);
  for (int i = 0; i < 4; ++i) {
    b.put(i < 3 ? 1 : 0, 1);
    b.put(static_cast<uint32_t>(entries[i].ft), 4);
    b.put(0, 1);
  }
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < entries[k].bits; ++i) b.put(SpeechBit(k, i), 1);
  }
  ASSERT_EQ(b.bytes.size(), 48u) << "377 bits and 7 padding bits";
  uint8_t* data = nullptr;
  int n = 0;
  int frames = 0;
  ASSERT_GT(DecodeHeap(dec, Header(97, 1) + b.bytes, &data, &n, &frames), 0) << Dump();
  EXPECT_EQ(dec.GetCodecModeRequest(), 1);
  ASSERT_EQ(frames, 3);
  for (int k : {0, 1, 3}) {
    uint8_t* f = nullptr;
    int size = 0;
    std::string want = StorageFrame(entries[k].ft, 0, k, entries[k].bits);
    want[0] = static_cast<char>(want[0] | 0x80);  // F: more frames follow
    if (k == 3) want[0] = static_cast<char>(want[0] & 0x7F);
    ASSERT_EQ(dec.DecodeFrame(&f, &size), static_cast<int>(want.size())) << k;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f), static_cast<size_t>(size)), want) << k;
  }
  EXPECT_EQ(dec.DecodeFrame(nullptr, nullptr), -1);
  // Cut short, or a frame type reserved for AMR-WB: nothing is queued.
  struct Bad {
    std::string payload;
    const char* line;
  } bad[] = {
      {b.bytes.substr(0, 40), "runs past the payload"},
      {std::string("\x15\x80\x00", 3), "frame type 11 unknown"},
  };
  for (const Bad& c : bad) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(DecodeHeap(dec, Header(97, 2) + c.payload, &data, &n, &frames), 0) << c.line;
    EXPECT_TRUE(Logged(c.line)) << Dump();
    EXPECT_EQ(dec.QueuedFrames(), 0);
  }
}

TEST_F(CRtp4867Test, OctetAlignedFrameListQueuesEachFrame) {
  CRtp4867Dec dec(TR_AMR_OCTET_ALIGNED);
  TR_RTPInfo info = AmrInfo();
  ASSERT_EQ(dec.CreateDec(info), 1);
  // CMR 7 requested, ToC 0xBC (F=1, FT 7) then 0x3C (F=0, FT 7), two 31-byte speech blocks.
  std::string pkt = Header(97, 1) + "\x70" + "\xBC\x3C" + std::string(31, 'a') + std::string(31, 'b');
  uint8_t* data = nullptr;
  int n = 0;
  int frames = 0;
  ASSERT_EQ(DecodeHeap(dec, pkt, &data, &n, &frames), 64);
  EXPECT_EQ(frames, 2);
  EXPECT_EQ(dec.GetCodecModeRequest(), 7);
  uint8_t* f = nullptr;
  int size = 0;
  ASSERT_EQ(dec.DecodeFrame(&f, &size), 32);
  EXPECT_EQ(f[0], 0xBC);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f) + 1, 31), std::string(31, 'a'));
  ASSERT_EQ(dec.DecodeFrame(&f, &size), 32);
  EXPECT_EQ(f[0], 0x3C);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f) + 1, 31), std::string(31, 'b'));
  EXPECT_EQ(dec.DecodeFrame(&f, &size), -1);
}

TEST_F(CRtp4867Test, ListsAndFramesPastThePayloadAreRefused) {
  CRtp4867Dec dec(TR_AMR_OCTET_ALIGNED);
  TR_RTPInfo info = AmrInfo();
  ASSERT_EQ(dec.CreateDec(info), 1);
  struct Case {
    const char* what;
    std::string payload;
    const char* line;
  } cases[] = {
      {"every ToC has F set", std::string("\xF0\xBC\xBC\xBC", 4), "ToC list runs past the payload"},
      {"second frame cut short", std::string("\xF0\xBC\x3C", 3) + std::string(31 + 10, 'x'), "runs past the payload"},
      {"only the mode request", std::string("\xF0", 1), "CRtp4867Dec Decode m_data.cbData : 0 "},
  };
  for (const Case& c : cases) {
    uint8_t* data = nullptr;
    int n = 0;
    int frames = 0;
    qxplatform::LogCaptureClear();
    EXPECT_EQ(DecodeHeap(dec, Header(97, 2) + c.payload, &data, &n, &frames), 0) << c.what;
    EXPECT_TRUE(Logged(c.line)) << c.what << Dump();
    EXPECT_EQ(dec.QueuedFrames(), 0) << c.what;
  }
  // Twenty-one frames of FT 0 (13 bytes): only twenty are kept.
  std::string many("\xF0", 1);
  for (int i = 0; i < 20; ++i) many += '\x84';
  many += '\x04';
  many += std::string(21 * 12, 'z');
  uint8_t* data = nullptr;
  int n = 0;
  int frames = 0;
  qxplatform::LogCaptureClear();
  EXPECT_GT(DecodeHeap(dec, Header(97, 3) + many, &data, &n, &frames), 0);
  EXPECT_EQ(frames, 20);
  EXPECT_TRUE(Logged("frame queue full")) << Dump();
}

TEST_F(CRtp4867Test, NoiseAndEventPacketsGiveTheirLengthsOnly) {
  CRtp4867Dec dec(TR_AMR_OCTET_ALIGNED);
  TR_RTPInfo info = AmrInfo(16000);
  ASSERT_EQ(dec.CreateDec(info), 1);
  uint8_t* data = nullptr;
  int n = 0;
  int frames = 0;
  EXPECT_EQ(DecodeHeap(dec, Header(13, 4) + "\x28", &data, &n, &frames), 1);
  EXPECT_EQ(DecodeHeap(dec, Header(101, 5) + std::string("\x01\x0A\x00\xA0", 4), &data, &n, &frames), 4);
  EXPECT_EQ(data[0], 0) << "the output stays cleared";
}

}  // namespace
