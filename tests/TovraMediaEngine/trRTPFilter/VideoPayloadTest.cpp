// Video payload formats: H.264 single NAL units and FU-A (RFC 3984), reordering within a frame,
// loss, STAP-A; H.263 (RFC 2190, RFC 4629), MPEG-4 and VP8 cutting and reassembly; the RTP
// controller's choice of format by codec id.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CRtp3984.h"
#include "CRtpH263Mp4Vp8.h"
#include "ZtTestLog.h"
#include "trController.h"

namespace {

using VideoPayloadTest = ZtLogTest;

struct Capture {
  std::vector<std::string> items;
  static void Cb(int, void* p, int n, void* ctx) {
    static_cast<Capture*>(ctx)->items.emplace_back(static_cast<char*>(p), static_cast<size_t>(n));
  }
};

TR_RTPInfo VideoInfo(qx_u32 codec, qx_u32 w = 640, qx_u32 h = 480) {
  TR_RTPInfo i = {};
  i.codecId = codec;
  i.payloadType = 96;
  i.width = w;
  i.height = h;
  i.frameRate = 30;
  return i;
}

std::string Payload(const std::string& pkt) { return pkt.substr(12); }
bool Marker(const std::string& pkt) { return (static_cast<uint8_t>(pkt[1]) & 0x80) != 0; }
uint32_t Ts(const std::string& p) {
  return static_cast<uint32_t>(static_cast<uint8_t>(p[4])) << 24 | static_cast<uint8_t>(p[5]) << 16 |
         static_cast<uint8_t>(p[6]) << 8 | static_cast<uint8_t>(p[7]);
}

std::string Sc4() { return std::string("\0\0\0\1", 4); }

std::string AccessUnit(size_t idrSize) {
  std::string idr(idrSize, '\x42');
  idr[0] = '\x65';
  return Sc4() + std::string("\x67\x42\xC0\x1E\xDA", 5) + Sc4() + std::string("\x68\xCE\x3C\x80", 4) + Sc4() + idr;
}

TEST_F(VideoPayloadTest, H264AccessUnitGoesOutAsParameterSetsAndFuAFragments) {
  CRtp3984Enc enc;
  Capture c;
  TR_RTPInfo info = VideoInfo(19);
  ASSERT_EQ(enc.CreateEnc(info), 2200);
  EXPECT_EQ(enc.GetTimestampIncrement(), 3000u);
  enc.SetTRControlCB(&Capture::Cb, &c);
  const std::string au = AccessUnit(3000);
  ASSERT_EQ(enc.Encode(au.data(), static_cast<int>(au.size()), nullptr, nullptr, 0), static_cast<int>(au.size()));
  ASSERT_EQ(c.items.size(), 5u);
  EXPECT_EQ(Payload(c.items[0]), std::string("\x67\x42\xC0\x1E\xDA", 5));
  EXPECT_EQ(Payload(c.items[1]), std::string("\x68\xCE\x3C\x80", 4));
  const uint8_t headers[3] = {0x85, 0x05, 0x45};
  const size_t sizes[3] = {1201, 1202, 602};
  for (int i = 0; i < 3; ++i) {
    const std::string p = Payload(c.items[2 + i]);
    EXPECT_EQ(static_cast<uint8_t>(p[0]), 0x7C);
    EXPECT_EQ(static_cast<uint8_t>(p[1]), headers[i]);
    EXPECT_EQ(p.size(), sizes[i]);
  }
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Ts(c.items[i]), Ts(c.items[0])) << "one timestamp for the access unit";
    EXPECT_EQ(Marker(c.items[i]), i == 4);
  }
  // The next access unit is 3000 ticks of 90 kHz later, from the random first timestamp.
  const uint32_t first = Ts(c.items[0]);
  c.items.clear();
  ASSERT_GT(enc.Encode(au.data(), static_cast<int>(au.size()), nullptr, nullptr, 0), 0);
  ASSERT_FALSE(c.items.empty());
  EXPECT_EQ(Ts(c.items[0]), first + 3000u);
  EXPECT_EQ(enc.Encode("\0\0\1", 3, nullptr, nullptr, 0), 0) << "3 bytes refused";
}

TEST_F(VideoPayloadTest, H264PictureOfTwelveHundredBytesIsOnePacket) {
  for (size_t size : {1200u, 1201u}) {
    CRtp3984Enc enc;
    Capture c;
    TR_RTPInfo info = VideoInfo(19);
    ASSERT_EQ(enc.CreateEnc(info), 2200);
    enc.SetTRControlCB(&Capture::Cb, &c);
    std::string pic(size, '\x11');
    pic[0] = '\x41';
    const std::string au = Sc4() + pic;
    enc.Encode(au.data(), static_cast<int>(au.size()), nullptr, nullptr, 0);
    if (size == 1200) {
      ASSERT_EQ(c.items.size(), 1u);
      EXPECT_EQ(Payload(c.items[0]), pic);
      EXPECT_TRUE(Marker(c.items[0]));
    } else {
      ASSERT_EQ(c.items.size(), 2u);
      EXPECT_EQ(Payload(c.items[0]).size(), 2u + 1199u);
      EXPECT_EQ(static_cast<uint8_t>(Payload(c.items[0])[1]), 0x81);
      EXPECT_EQ(Payload(c.items[1]).size(), 2u + 1u);
      EXPECT_EQ(static_cast<uint8_t>(Payload(c.items[1])[0]), 0x5C);
    }
  }
}

// Packets of two access units, for the depacketiser.
std::vector<std::string> TwoFrames(std::string* first, std::string* second) {
  CRtp3984Enc enc;
  Capture c;
  TR_RTPInfo info = VideoInfo(19);
  enc.CreateEnc(info);
  enc.SetTRControlCB(&Capture::Cb, &c);
  *first = AccessUnit(3000);
  std::string p(2500, '\x33');
  p[0] = '\x41';
  *second = Sc4() + p;
  enc.Encode(first->data(), static_cast<int>(first->size()), nullptr, nullptr, 0);
  enc.Encode(second->data(), static_cast<int>(second->size()), nullptr, nullptr, 0);
  return c.items;  // 5 + 3 packets
}

struct H264Receiver {
  CRtp3984Dec dec;
  Capture frames;
  H264Receiver() {
    TR_RTPInfo info = VideoInfo(19);
    EXPECT_EQ(dec.CreateDec(info), 460800);
    dec.SetTRControlCB(&Capture::Cb, &frames);
  }
  void Feed(const std::vector<std::string>& packets) {
    for (const std::string& p : packets) {
      std::vector<uint8_t> heap(p.begin(), p.end());
      dec.Decode(heap.data(), static_cast<int>(heap.size()), nullptr, nullptr);
    }
  }
};

TEST_F(VideoPayloadTest, H264PacketsOutOfOrderWithinAFrameRebuildTheAccessUnit) {
  std::string first, second;
  std::vector<std::string> pk = TwoFrames(&first, &second);
  ASSERT_EQ(pk.size(), 8u);
  // SPS, PPS, FU start, then FU end before FU middle; then the next frame in order.
  std::vector<std::string> order = {pk[0], pk[1], pk[2], pk[4], pk[3], pk[5], pk[6], pk[7]};
  H264Receiver r;
  r.Feed(order);
  ASSERT_EQ(r.frames.items.size(), 2u);
  EXPECT_EQ(r.frames.items[0], first) << "four-byte start codes, NAL header rebuilt";
  EXPECT_EQ(r.frames.items[1], second);
}

TEST_F(VideoPayloadTest, H264FrameWithALostPacketIsDroppedAndTheNextDelivered) {
  std::string first, second;
  std::vector<std::string> pk = TwoFrames(&first, &second);
  std::vector<std::string> lossy = {pk[0], pk[1], pk[2], pk[4], pk[5], pk[6], pk[7]};
  H264Receiver r;
  r.Feed(lossy);
  ASSERT_EQ(r.frames.items.size(), 1u);
  EXPECT_EQ(r.frames.items[0], second);
}

TEST_F(VideoPayloadTest, H264StapAGivesOneAccessUnitAndBadSizesAreRefused) {
  H264Receiver r;
  auto packet = [](const std::string& payload, uint16_t seq) {
    std::string h("\x80\xE0", 2);
    h += static_cast<char>(seq >> 8);
    h += static_cast<char>(seq & 0xFF);
    h += std::string("\0\0\x0B\xB8\0\0\0\x07", 8);
    return h + payload;
  };
  const std::string sps("\x67\x42\xC0\x1E", 4);
  const std::string pps("\x68\xCE\x3C\x80", 4);
  const std::string stap = std::string("\x18\x00\x04", 3) + sps + std::string("\x00\x04", 2) + pps;
  r.Feed({packet(stap, 1)});
  ASSERT_EQ(r.frames.items.size(), 1u);
  EXPECT_EQ(r.frames.items[0], Sc4() + sps + Sc4() + pps);
  qxplatform::LogCaptureClear();
  r.Feed({packet(std::string("\x18\x00\x09", 3) + sps, 2)});
  EXPECT_TRUE(Logged("STAP-A unit of 9 bytes past the payload")) << Dump();
  r.Feed({packet(std::string("\x18\x00\x04", 3) + sps + std::string(1, '\0'), 3)});
  EXPECT_TRUE(Logged("STAP-A size cut short")) << Dump();
  r.Feed({packet(std::string("\x7C", 1), 4)});
  EXPECT_TRUE(Logged("FU-A of 1 bytes")) << Dump();
  EXPECT_EQ(r.frames.items.size(), 1u);
}

TEST_F(VideoPayloadTest, H263Rfc2190CutsLongFramesIntoChunksWithOneHeader) {
  CRtp2190Enc bad;
  TR_RTPInfo qvga = VideoInfo(17, 320, 240);
  EXPECT_EQ(bad.CreateEnc(qvga), -1);
  CRtp2190Dec badDec;
  EXPECT_EQ(badDec.CreateDec(qvga), -2);

  CRtp2190Enc enc;
  Capture c;
  TR_RTPInfo cif = VideoInfo(17, 352, 288);
  ASSERT_EQ(enc.CreateEnc(cif), 2204);
  enc.SetTRControlCB(&Capture::Cb, &c);
  std::string frame(3000, '\x55');
  frame[4] = '\x02';  // inter picture
  ASSERT_EQ(enc.Encode(frame.data(), 3000, nullptr, nullptr, 0), 3000);
  ASSERT_EQ(c.items.size(), 3u);
  const size_t sizes[3] = {1200, 1200, 600};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c.items[i].size(), 16 + sizes[i]);
    EXPECT_EQ(c.items[i].substr(12, 4), std::string("\x00\x70\x00\x01", 4)) << "SRC 3, I set, one inter picture";
    EXPECT_EQ(Marker(c.items[i]), i == 2);
  }
  // Back through the depacketiser: a frame that starts with a picture start code.
  CRtp2190Dec dec;
  Capture frames;
  ASSERT_EQ(dec.CreateDec(cif), 38016);
  dec.SetTRControlCB(&Capture::Cb, &frames);
  CRtp2190Enc enc2;
  Capture c2;
  enc2.CreateEnc(cif);
  enc2.SetTRControlCB(&Capture::Cb, &c2);
  std::string pic(2600, '\x77');
  pic[0] = 0;
  pic[1] = 0;
  pic[2] = '\x80';
  pic[1300] = 0;
  pic[1301] = 0;  // a GOB start
  enc2.Encode(pic.data(), 2600, nullptr, nullptr, 0);
  for (const std::string& p : c2.items) {
    std::vector<uint8_t> heap(p.begin(), p.end());
    dec.Decode(heap.data(), static_cast<int>(heap.size()), nullptr, nullptr);
  }
  ASSERT_EQ(frames.items.size(), 1u);
  EXPECT_EQ(frames.items[0], pic);
}

TEST_F(VideoPayloadTest, H263Rfc4629DropsAPictureStartsZeroBytesIntoThePBit) {
  CRtp4629Enc enc;
  Capture c;
  TR_RTPInfo info = VideoInfo(18, 352, 288);
  ASSERT_EQ(enc.CreateEnc(info), 2200);
  enc.SetTRControlCB(&Capture::Cb, &c);
  std::string frame = std::string("\x00\x00\x80\x02", 4) + std::string(100, '\x21');
  ASSERT_GT(enc.Encode(frame.data(), static_cast<int>(frame.size()), nullptr, nullptr, 0), 0);
  ASSERT_EQ(c.items.size(), 1u);
  EXPECT_EQ(c.items[0].substr(12, 2), std::string("\x04\x00", 2));
  EXPECT_EQ(c.items[0].substr(14), frame.substr(2));
  CRtp4629Dec dec;
  Capture frames;
  ASSERT_EQ(dec.CreateDec(info), 460800);
  dec.SetTRControlCB(&Capture::Cb, &frames);
  std::vector<uint8_t> heap(c.items[0].begin(), c.items[0].end());
  ASSERT_GT(dec.Decode(heap.data(), static_cast<int>(heap.size()), nullptr, nullptr), 0);
  ASSERT_EQ(frames.items.size(), 1u);
  EXPECT_EQ(frames.items[0], frame);
}

TEST_F(VideoPayloadTest, Mpeg4CutsIntoTwelveHundredBytePackets) {
  CRtp3016Enc enc;
  Capture c;
  TR_RTPInfo info = VideoInfo(21);
  ASSERT_EQ(enc.CreateEnc(info), 2200);
  enc.SetTRControlCB(&Capture::Cb, &c);
  EXPECT_EQ(enc.Encode("abcd", 4, nullptr, nullptr, 0), 0);
  std::string frame(2401, 'm');
  ASSERT_EQ(enc.Encode(frame.data(), 2401, nullptr, nullptr, 0), 2401);
  ASSERT_EQ(c.items.size(), 3u);
  EXPECT_EQ(Payload(c.items[0]).size(), 1200u);
  EXPECT_EQ(Payload(c.items[1]).size(), 1200u);
  EXPECT_EQ(Payload(c.items[2]).size(), 1u);
  EXPECT_TRUE(Marker(c.items[2]));
  EXPECT_FALSE(Marker(c.items[1]));
}

std::string Vp8Frame(bool key, size_t size, char fill) {
  std::string f(size, fill);
  f[0] = key ? '\x00' : '\x01';
  f[2] = '\x00';
  f[4] = key ? '\x01' : '\x10';
  return f;
}

TEST_F(VideoPayloadTest, Vp8RoundTripWaitsForAKeyFrameAfterStartAndAfterLoss) {
  CRtp7741Enc enc;
  Capture packets;
  TR_RTPInfo info = VideoInfo(20);
  ASSERT_EQ(enc.CreateEnc(info), 2200);
  enc.SetTRControlCB(&Capture::Cb, &packets);
  const std::vector<std::string> frames = {Vp8Frame(false, 900, 'a'), Vp8Frame(true, 3000, 'b'),
                                           Vp8Frame(false, 2500, 'c'), Vp8Frame(false, 1500, 'd'),
                                           Vp8Frame(true, 1300, 'e'), Vp8Frame(false, 700, 'f')};
  std::vector<size_t> firstPacket;
  for (const std::string& f : frames) {
    firstPacket.push_back(packets.items.size());
    enc.Encode(f.data(), static_cast<int>(f.size()), nullptr, nullptr, 0);
  }
  // Lose the first packet of frame 'c' (frames c and d are inter frames: both dropped), and
  // swap the two packets of frame 'e'.
  std::vector<std::string> wire;
  for (size_t i = 0; i < packets.items.size(); ++i) {
    if (i == firstPacket[2]) continue;
    wire.push_back(packets.items[i]);
  }
  const size_t e = firstPacket[4] - 1;  // one packet fewer before it
  std::swap(wire[e], wire[e + 1]);
  CRtp7741Dec dec;
  Capture got;
  ASSERT_EQ(dec.CreateDec(info), 38016);
  dec.SetTRControlCB(&Capture::Cb, &got);
  for (const std::string& p : wire) {
    std::vector<uint8_t> heap(p.begin(), p.end());
    dec.Decode(heap.data(), static_cast<int>(heap.size()), nullptr, nullptr);
  }
  // 'a' is dropped (inter frame at start), 'b' passes, 'c' and 'd' are lost, 'e' was
  // reordered (dropped), so 'f' waits for a key frame too.
  ASSERT_EQ(got.items.size(), 1u);
  EXPECT_EQ(got.items[0], frames[1]);
  // In order and complete, every frame after the first key frame arrives.
  CRtp7741Dec clean;
  Capture all;
  ASSERT_EQ(clean.CreateDec(info), 38016);
  clean.SetTRControlCB(&Capture::Cb, &all);
  for (const std::string& p : packets.items) {
    std::vector<uint8_t> heap(p.begin(), p.end());
    clean.Decode(heap.data(), static_cast<int>(heap.size()), nullptr, nullptr);
  }
  ASSERT_EQ(all.items.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(all.items[i], frames[i + 1]);
}

std::unique_ptr<TRVideoEncoder> EncoderOf(qx_u32 codec) {
  switch (codec) {
    case 17:
      return std::unique_ptr<TRVideoEncoder>(new CRtp2190Enc());
    case 18:
      return std::unique_ptr<TRVideoEncoder>(new CRtp4629Enc());
    case 20:
      return std::unique_ptr<TRVideoEncoder>(new CRtp7741Enc());
    default:
      return std::unique_ptr<TRVideoEncoder>(new CRtp3016Enc());
  }
}

std::unique_ptr<TRVideoDecoder> DecoderOf(qx_u32 codec) {
  switch (codec) {
    case 17:
      return std::unique_ptr<TRVideoDecoder>(new CRtp2190Dec());
    case 18:
      return std::unique_ptr<TRVideoDecoder>(new CRtp4629Dec());
    case 20:
      return std::unique_ptr<TRVideoDecoder>(new CRtp7741Dec());
    default:
      return std::unique_ptr<TRVideoDecoder>(new CRtp3016Dec());
  }
}

// Picture i of a stream in the format: each is cut into three packets; VP8's key frames are
// pictures 0, 2 and 4 (its receiver waits for a key frame after a loss).
std::string PictureOf(qx_u32 codec, int i) {
  const char fill = static_cast<char>('a' + i);
  if (codec == 20) return Vp8Frame(i % 2 == 0, 2500, fill);
  if (codec == 21) return std::string(2500, fill);
  // H.263: a picture start code, then an intra or inter picture's type (RFC 2190 5.1).
  std::string pic(2600, fill);
  pic[0] = 0;
  pic[1] = 0;
  pic[2] = '\x80';
  pic[4] = i % 2 == 0 ? '\x00' : '\x02';
  return pic;
}

// A lost last packet costs its own picture only: the next picture starts with its first packet
// (a new timestamp), also when the sender started again (a new SSRC, sequence number and
// timestamp, RFC 3550 5.1, 8.1). Every picture whose packets all arrived is rebuilt, in order.
TEST_F(VideoPayloadTest, H263Mpeg4Vp8EveryPictureWhosePacketsAllArriveIsRebuilt) {
  struct Format {
    const char* name;
    qx_u32 codec;
  } formats[] = {{"H.263 RFC 2190", 17}, {"H.263 RFC 4629", 18}, {"MPEG-4", 21}, {"VP8", 20}};
  struct Case {
    const char* what;
    int lose;       // the picture whose last packet is lost, or -1
    int restartAt;  // the picture from which the sender started again sends, or -1
    const char* shown;
  } cases[] = {
      {"in order", -1, -1, "abcdef"},
      {"the last packet of a picture lost", 1, -1, "acdef"},
      {"the last packet of the picture before a key frame lost", 3, -1, "abcef"},
      {"the sender started again", -1, 4, "abcdef"},
      {"the sender started again after a picture lost its last packet", 3, 4, "abcef"},
  };
  const int kPictures = 6;
  for (const Format& format : formats) {
    const TR_RTPInfo info = VideoInfo(format.codec, 352, 288);
    // Each picture's packets from one sender, and from another one started at picture 4.
    std::vector<std::vector<std::string>> once;
    std::vector<std::vector<std::string>> again;
    for (auto* out : {&once, &again}) {
      std::unique_ptr<TRVideoEncoder> enc = EncoderOf(format.codec);
      TR_RTPInfo i = info;
      ASSERT_GT(enc->CreateEnc(i), 0) << format.name;
      Capture c;
      enc->SetTRControlCB(&Capture::Cb, &c);
      for (int f = 0; f < kPictures; ++f) {
        const std::string pic = PictureOf(format.codec, f);
        ASSERT_GT(enc->Encode(pic.data(), static_cast<int>(pic.size()), nullptr, nullptr, 0), 0) << format.name;
        out->push_back(c.items);
        c.items.clear();
        ASSERT_EQ(out->back().size(), 3u) << format.name << " picture " << f;
      }
    }
    for (const Case& cs : cases) {
      std::vector<std::string> arrived;
      for (int f = 0; f < kPictures; ++f) {
        const auto& packets = cs.restartAt >= 0 && f >= cs.restartAt ? again[f] : once[f];
        arrived.insert(arrived.end(), packets.begin(), packets.end() - (f == cs.lose ? 1 : 0));
      }
      std::unique_ptr<TRVideoDecoder> dec = DecoderOf(format.codec);
      TR_RTPInfo i = info;
      ASSERT_GT(dec->CreateDec(i), 0) << format.name;
      Capture frames;
      dec->SetTRControlCB(&Capture::Cb, &frames);
      for (const std::string& p : arrived) {
        std::vector<uint8_t> heap(p.begin(), p.end());
        dec->Decode(heap.data(), static_cast<int>(heap.size()), nullptr, nullptr);
      }
      std::vector<std::string> expected;
      for (const char* f = cs.shown; *f; ++f) expected.push_back(PictureOf(format.codec, *f - 'a'));
      std::string got;
      for (const std::string& frame : frames.items) {
        char which = '?';
        for (int f = 0; f < kPictures; ++f) {
          if (frame == PictureOf(format.codec, f)) which = static_cast<char>('a' + f);
        }
        got += which;
      }
      EXPECT_EQ(frames.items, expected) << format.name << ", " << cs.what << ": rebuilt " << got << ", expected "
                                        << cs.shown;
    }
  }
}

TEST_F(VideoPayloadTest, ControllerChoosesTheFormatByCodecId) {
  struct Case {
    qx_u32 id;
    int kind;
  } cases[] = {{0, TR_KIND_NONE},   {16, TR_KIND_NONE},   {22, TR_KIND_NONE},       {1, TR_KIND_GENERIC_AUDIO},
               {9, TR_KIND_GENERIC_AUDIO}, {15, TR_KIND_GENERIC_AUDIO}, {5, TR_KIND_AMR}, {8, TR_KIND_AMR},
               {17, TR_KIND_H263_2190}, {18, TR_KIND_H263_4629}, {19, TR_KIND_H264}, {20, TR_KIND_VP8},
               {21, TR_KIND_MPEG4}};
  for (const Case& c : cases) EXPECT_EQ(trController::KindOf(c.id), c.kind) << c.id;
  trController t;
  TR_RTPInfo bad = VideoInfo(16);
  EXPECT_EQ(t.TR_EncCreate(bad, nullptr), -1);
  EXPECT_EQ(t.TR_DecCreate(bad), -2);
  EXPECT_EQ(t.TR_Decoding("x", 1, nullptr, nullptr, nullptr), -2);
  EXPECT_EQ(t.TR_GetRecvSeq(), 0xFFFEu);
  EXPECT_EQ(t.TR_GetRecvTimeStamp(), -2);
  TR_RTPInfo h264 = VideoInfo(19);
  EXPECT_EQ(t.TR_DecCreate(h264), 460800);
  EXPECT_EQ(t.GetKind(), TR_KIND_H264);
  EXPECT_EQ(t.TR_DecDestroy(), 0);
  trController a;
  std::vector<uint8_t> mem(1024);
  TR_RTPInfo pcmu = {};
  pcmu.codecId = 1;
  pcmu.framesPerSecond = 50;
  pcmu.sampleRate = 8000;
  EXPECT_EQ(a.TR_EncCreate(pcmu, mem.data()), 1);
  EXPECT_EQ(a.TR_GetEncBuffer(), mem.data() + 12);
  EXPECT_EQ(a.TR_EncCreate(pcmu, mem.data()), -1) << "a packetiser exists";
}

}  // namespace

// One picture of a stream, as its sender cuts it: a key frame is SPS, PPS and three FU-A
// fragments, another picture two fragments; each fragment carries 100 bytes of the fill.
struct Picture {
  std::vector<std::string> packets;
  std::string accessUnit;  // what the receiver must rebuild (RFC 3984 5.8)
};

std::string RtpPacket(uint16_t seq, uint32_t ts, uint32_t ssrc, bool marker, const std::string& payload) {
  std::string h(12, '\0');
  h[0] = '\x80';
  h[1] = static_cast<char>((marker ? 0x80 : 0) | 96);
  h[2] = static_cast<char>(seq >> 8);
  h[3] = static_cast<char>(seq & 0xFF);
  for (int i = 0; i < 4; ++i) {
    h[4 + i] = static_cast<char>((ts >> (24 - 8 * i)) & 0xFF);
    h[8 + i] = static_cast<char>((ssrc >> (24 - 8 * i)) & 0xFF);
  }
  return h + payload;
}

Picture MakePicture(bool key, uint16_t* seq, uint32_t ts, uint32_t ssrc, char fill) {
  Picture p;
  const std::string sps("\x67\x42\xC0\x1E\xDA", 5);
  const std::string pps("\x68\xCE\x3C\x80", 4);
  if (key) {
    p.packets.push_back(RtpPacket((*seq)++, ts, ssrc, false, sps));
    p.packets.push_back(RtpPacket((*seq)++, ts, ssrc, false, pps));
    p.accessUnit = Sc4() + sps + Sc4() + pps;
  }
  // FU indicator: NRI 3 (key frame) or 2 and type 28; the header's type 5 (IDR slice) or 1.
  const char indicator = key ? '\x7C' : '\x5C';
  const int type = key ? 5 : 1;
  const int fragments = key ? 3 : 2;
  // The rebuilt NAL header: the indicator's F and NRI bits, the header's type.
  p.accessUnit += Sc4() + std::string(1, static_cast<char>((indicator & 0xE0) | type));
  for (int i = 0; i < fragments; ++i) {
    const int edge = (i == 0 ? 0x80 : 0) | (i == fragments - 1 ? 0x40 : 0);
    const std::string data(100, fill);
    p.packets.push_back(RtpPacket((*seq)++, ts, ssrc, i == fragments - 1,
                                  std::string(1, indicator) + static_cast<char>(edge | type) + data));
    p.accessUnit += data;
  }
  return p;
}

TEST_F(VideoPayloadTest, H264EveryPictureWhosePacketsAllArriveIsRebuilt) {
  // Eight pictures of 15 frames/s, a key frame every fourth (pictures 0 and 4: packets 0-4 and
  // 11-15; the others two packets each, picture 3 at 9 and 10). A restart of the sender draws
  // a new SSRC, first sequence number and timestamp (RFC 3550 5.1, 8.1) and begins with a key
  // frame. What arrives is the sent packets with one change; what must come out is the access
  // unit of every picture all of whose packets arrived, in order.
  struct Case {
    const char* what;
    uint16_t firstSeq;
    int restartAt;  // picture from which a new source sends, or -1
    enum { kNone, kCopy, kSwap, kLose, kStartAt } change;
    int at;           // packet index the change is at
    const char* shown;  // the pictures whose access units come out
  };
  const Case cases[] = {
      {"in order", 1000, -1, Case::kNone, 0, "abcdefgh"},
      {"in order across the sequence wrap", 65530, -1, Case::kNone, 0, "abcdefgh"},
      {"a restart of the sender", 1000, 3, Case::kNone, 0, "abcdefgh"},
      {"a restart after the first picture", 1000, 1, Case::kNone, 0, "abcdefgh"},
      {"a copy of a picture's first packet", 1000, -1, Case::kCopy, 7, "abcdefgh"},
      {"a copy of a key frame's last packet", 1000, -1, Case::kCopy, 4, "abcdefgh"},
      {"a picture's end after the next one's start", 1000, -1, Case::kSwap, 4, "abcdefgh"},
      {"a swap across the sequence wrap", 65533, -1, Case::kSwap, 2, "abcdefgh"},
      {"the end of the picture before a key frame lost", 1000, -1, Case::kLose, 10, "abcefgh"},
      {"the start of the picture before a key frame lost", 1000, -1, Case::kLose, 9, "abcefgh"},
      {"the end of a picture lost after packet 0", 65527, -1, Case::kLose, 10, "abcefgh"},
      {"the receiver started inside a key frame", 1000, -1, Case::kStartAt, 3, "bcdefgh"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> sent;
    std::vector<std::string> units;
    uint16_t seq = c.firstSeq;
    uint32_t ts = 3000000000u;
    uint32_t ssrc = 0x11223344u;
    for (int f = 0; f < 8; ++f) {
      if (f == c.restartAt) {
        seq = 40000;
        ts = 12345;
        ssrc = 0x55667788u;
      }
      const Picture p = MakePicture(f % 4 == 0 || f == c.restartAt, &seq, ts, ssrc, static_cast<char>('a' + f));
      sent.insert(sent.end(), p.packets.begin(), p.packets.end());
      units.push_back(p.accessUnit);
      ts += 6000;
    }
    std::vector<std::string> arrived = sent;
    const size_t at = static_cast<size_t>(c.at);
    if (c.change == Case::kCopy) arrived.insert(arrived.begin() + c.at + 1, sent[at]);
    if (c.change == Case::kSwap) std::swap(arrived[at], arrived[at + 1]);
    if (c.change == Case::kLose) arrived.erase(arrived.begin() + c.at);
    if (c.change == Case::kStartAt) arrived.erase(arrived.begin(), arrived.begin() + c.at);
    H264Receiver r;
    r.Feed(arrived);
    std::vector<std::string> expected;
    for (const char* f = c.shown; *f; ++f) expected.push_back(units[static_cast<size_t>(*f - 'a')]);
    std::string got;
    for (const std::string& u : r.frames.items) {
      const size_t k = static_cast<size_t>(std::find(units.begin(), units.end(), u) - units.begin());
      got += k < units.size() ? static_cast<char>('a' + k) : '?';
    }
    EXPECT_EQ(r.frames.items, expected) << c.what << ": rebuilt " << got << ", expected " << c.shown;
  }
}
