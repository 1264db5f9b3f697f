// TRRtpPacket, the RTP header reader and TRRtpVideoFrame: header fields as RFC 3550 lays
// them out, CSRC lists, extensions and padding skipped, short packets refused, and frame
// reassembly with its drops and shared bytes.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "TRRtp.h"
#include "ZtTestLog.h"

namespace {

using TRRtpTest = ZtLogTest;

// A heap copy of exactly the packet's bytes, so a read past its end is caught.
struct HeapPacket {
  std::vector<uint8_t> bytes;
  explicit HeapPacket(const std::string& s) : bytes(s.begin(), s.end()) {}
  const uint8_t* data() const { return bytes.empty() ? nullptr : bytes.data(); }
  int size() const { return static_cast<int>(bytes.size()); }
};

// SSRC, first sequence number and first timestamp are random (RFC 3550 5.1, 8.1), drawn from
// the secure generator: two packets made at once differ in all three.
TEST_F(TRRtpTest, NewPacketHasVersionTwoAndRandomSsrcSequenceAndTimestamp) {
  TRRtpPacket a;
  TRRtpPacket b;
  TRRtpPacket c;
  ASSERT_TRUE(a.init(1024));
  ASSERT_TRUE(b.init(1024));
  ASSERT_TRUE(c.init(1024));
  EXPECT_EQ(a.GetPacket()[0], 0x80);
  EXPECT_EQ(a.GetPayload(), a.GetPacket() + 12);
  EXPECT_NE(a.Header()->SSRC(), b.Header()->SSRC()) << "two packetisers made at once differ";
  EXPECT_NE(a.Header()->TS(), b.Header()->TS());
  // 16 bits may meet by chance (1 in 65536); three alike would not.
  EXPECT_FALSE(a.Header()->Seq() == b.Header()->Seq() && b.Header()->Seq() == c.Header()->Seq());
  a.Header()->SetSeq(65535);
  a.Header()->IncSeq();
  EXPECT_EQ(a.Header()->Seq(), 0) << "65535 wraps to 0";
  a.Header()->SetSeq(0x1234);
  a.Header()->SetTS(0xA1B2C3D4);
  EXPECT_EQ(a.GetPacket()[2], 0x12);
  EXPECT_EQ(a.GetPacket()[3], 0x34);
  EXPECT_EQ(a.GetPacket()[4], 0xA1);
  EXPECT_EQ(a.GetPacket()[7], 0xD4);
}

TEST_F(TRRtpTest, PayloadMustFitTheCapacityLessTheHeader) {
  uint8_t memory[1024];
  TRRtpPacket p(memory);
  ASSERT_TRUE(p.init(1024));
  EXPECT_EQ(p.GetPacket(), memory) << "written into the caller's memory";
  std::vector<uint8_t> payload(1013, 7);
  EXPECT_EQ(p.Write(payload.data(), 1012), 1024u);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(p.Write(payload.data(), 1013), 0u);
  EXPECT_TRUE(Logged("TRRtpPacket Buffer Overflow")) << Dump();
}

TEST_F(TRRtpTest, ReaderSkipsCsrcListExtensionAndPadding) {
  // V=2 P=1 X=1 CC=2, M=1 PT=96, seq 0x0102, ts 0x03040506, SSRC 0x0708090A, two CSRCs, an
  // extension of one word, payload "abc", three bytes of padding (last one the count).
  std::string pkt("\xB2\xE0\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A", 12);
  pkt += std::string(8, '\x11');
  pkt += std::string("\xBE\xDE\x00\x01\x22\x22\x22\x22", 8);
  pkt += "abc";
  pkt += std::string("\0\0\x03", 3);
  HeapPacket h(pkt);
  TRRtpHeaderInfo info;
  ASSERT_TRUE(TRRtpReadHeader(h.data(), h.size(), &info, "test"));
  EXPECT_TRUE(info.marker);
  EXPECT_EQ(info.payloadType, 96u);
  EXPECT_EQ(info.seq, 0x0102);
  EXPECT_EQ(info.timestamp, 0x03040506u);
  EXPECT_EQ(info.ssrc, 0x0708090Au);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.payload), info.payloadLength), "abc");
}

TEST_F(TRRtpTest, ReaderRefusesPacketsShorterThanTheirHeader) {
  const std::string base("\x80\x00\x00\x01\0\0\0\0\0\0\0\1", 12);
  struct Case {
    const char* what;
    std::string packet;
  } cases[] = {
      {"11 bytes", base.substr(0, 11)},
      {"CSRC count past the end", std::string("\x83", 1) + base.substr(1) + std::string(8, '\0')},
      {"extension header cut", std::string("\x90", 1) + base.substr(1) + std::string("\xBE\xDE", 2)},
      {"extension length past the end", std::string("\x90", 1) + base.substr(1) + std::string("\xBE\xDE\x00\x05", 4)},
      {"padding larger than the payload", std::string("\xA0", 1) + base.substr(1) + std::string("\x01\x09", 2)},
      {"padding count zero", std::string("\xA0", 1) + base.substr(1) + std::string("\x01\x00", 2)},
  };
  for (const Case& c : cases) {
    HeapPacket h(c.packet);
    TRRtpHeaderInfo info;
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(TRRtpReadHeader(h.data(), h.size(), &info, "test")) << c.what;
    EXPECT_TRUE(Logged("test: ")) << c.what << Dump();
  }
}

// A piece of another source or timestamp is the first of a new frame: what was left of the one
// before (its last piece lost) makes way for it, and the new frame begins with that piece.
TEST_F(TRRtpTest, VideoFramePieceOfAnotherSourceOrTimestampStartsANewFrame) {
  TRRtpVideoFrame f;
  ASSERT_TRUE(f.Alloc(16));
  f.Reset();
  ASSERT_TRUE(f.Add("abc", 3, 1, 100, 1, 0));
  ASSERT_TRUE(f.Add("def", 3, 1, 100, 2, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.GetData()), f.GetLength()), "abcdef");
  EXPECT_TRUE(f.Add("xyz", 3, 2, 100, 3, 0)) << "another SSRC";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.GetData()), f.GetLength()), "xyz");
  EXPECT_TRUE(f.Add("ghi", 3, 2, 200, 4, 0)) << "another timestamp in a non-empty frame";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.GetData()), f.GetLength()), "ghi");
  // A byte shared with a next piece that never came is not merged into the new frame.
  const uint8_t shared[2] = {0x11, 0xAF};
  ASSERT_TRUE(f.Add(shared, 2, 2, 250, 5, 3));
  ASSERT_TRUE(f.Add("jkl", 3, 2, 300, 6, 0));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.GetData()), f.GetLength()), "jkl");
  ASSERT_TRUE(f.Add(std::string(40, 'g').data(), 40, 2, 300, 7, 0)) << "the buffer grows";
  EXPECT_EQ(f.GetLength(), 43u);
  f.SetMaxSize(50);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(f.Add(std::string(11, 'h').data(), 11, 2, 300, 8, 0));
  EXPECT_TRUE(Logged("video frame of more than 50 bytes dropped")) << Dump();
  EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(TRRtpTest, PiecesEndingInsideAByteShareIt) {
  TRRtpVideoFrame f;
  ASSERT_TRUE(f.Alloc(16));
  f.Reset();
  // The first piece's last byte 0b10101_111: its 5 high bits belong to the frame, the 3 low
  // bits come from the next piece's first byte 0b11111_010.
  const uint8_t first[2] = {0x11, 0xAF};
  const uint8_t second[2] = {0xFA, 0x22};
  ASSERT_TRUE(f.Add(first, 2, 9, 1, 1, 3));
  EXPECT_EQ(f.GetLength(), 1u) << "the shared byte waits for the next piece";
  ASSERT_TRUE(f.Add(second, 2, 9, 1, 2, 0));
  ASSERT_EQ(f.GetLength(), 3u);
  EXPECT_EQ(f.GetData()[0], 0x11);
  EXPECT_EQ(f.GetData()[1], 0xAA) << "10101 from the first, 010 from the second";
  EXPECT_EQ(f.GetData()[2], 0x22);
}

}  // namespace
