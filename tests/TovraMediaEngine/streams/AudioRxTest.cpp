// The audio receive path with hand-built RTP packets in external transport mode: speaker pulls
// of any size play one continuous stream, comfort noise and telephone events are not decoded,
// the tap takes the audio from the speaker, foreign payload types are refused, missing parts
// are refused with their messages.
#include <gtest/gtest.h>

#include "AudioTxRig.h"
#include "SLES/sles_test.h"
#include "ZtTestLog.h"

namespace {

using txtest::RxRig;
using txtest::Rtp;

// The speaker is pulled by the tests alone: no stand-in player thread pulls beside them.
class AudioRxTest : public ZtLogTest {
  qxplatform::SlesByHand byHand_;
};

// PCMU payloads of a ramp of codes, different in every packet.
std::string Payload(int k) {
  std::string s(160, '\0');
  for (int i = 0; i < 160; ++i) s[static_cast<size_t>(i)] = static_cast<char>(0x80 + ((k * 7 + i) % 100));
  return s;
}

std::vector<int16_t> Play(int requestBytes, int totalBytes) {
  RxRig r;
  EXPECT_TRUE(r.Open());
  EXPECT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
  EXPECT_EQ(r.rx.getStatus(), 2) << "receiving, speaker started";
  r.Pull(320);  // the first pull resets the jitter buffer
  for (int k = 0; k < 12; ++k) r.Put(Rtp(0, static_cast<uint16_t>(100 + k), 160u * k, Payload(k)));
  std::vector<int16_t> out;
  while (static_cast<int>(out.size() * 2) < totalBytes) {
    std::vector<int16_t> part = r.Pull(requestBytes);
    EXPECT_EQ(static_cast<int>(part.size() * 2), requestBytes);
    if (part.empty()) break;
    out.insert(out.end(), part.begin(), part.end());
  }
  r.Stop();
  EXPECT_EQ(r.rx.getStatus(), 0);
  return out;
}

TEST_F(AudioRxTest, SpeakerRequestsOfHalfOneOrTwoFramesPlayTheSameStream) {
  const std::vector<int16_t> one = Play(320, 3200);
  const std::vector<int16_t> half = Play(160, 3200);
  const std::vector<int16_t> two = Play(640, 3200);
  ASSERT_EQ(one.size(), 1600u);
  EXPECT_EQ(half, one) << "half a frame per pull: a frame every second pull";
  EXPECT_EQ(two, one) << "two frames per pull, each taken and processed once";
  // Past the prefill, the packets' audio comes out (not the prefill's -1 samples).
  size_t audible = 0;
  for (int16_t v : one) audible += v != -1 && v != 0;
  EXPECT_GT(audible, 800u);
}

TEST_F(AudioRxTest, ComfortNoiseThenAudioLogsVoiceActiveOnceAndEventsGoToDetection) {
  RxRig r;
  ASSERT_TRUE(r.Open());
  struct Keys {
    std::vector<int> got;
    static void Cb(TS_CHANNEL_ID, TS_MEDIA_DTMF_KEY key, void* user) { static_cast<Keys*>(user)->got.push_back(key); }
  } keys;
  r.dtmf.SetDTMFDetectCallback(0, Keys::Cb, &keys);
  ASSERT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
  r.Put(Rtp(0, 1, 0, Payload(0)));
  r.Put(Rtp(13, 2, 160, std::string(1, 70)));
  EXPECT_FALSE(Logged("Voice Active"));
  r.Put(Rtp(0, 3, 320, Payload(1)));
  r.Put(Rtp(0, 4, 480, Payload(2)));
  int voiceActive = 0;
  for (const auto& l : qxplatform::LogCaptureLines()) voiceActive += l.text.find("Voice Active") != std::string::npos;
  EXPECT_EQ(voiceActive, 1) << Dump();
  // RFC 4733 event 9, volume 10, duration 160; then its end packet.
  r.Put(Rtp(101, 5, 640, std::string("\x09\x0a\x00\xa0", 4), true));
  r.Put(Rtp(101, 6, 640, std::string("\x09\x8a\x01\x40", 4)));
  EXPECT_EQ(keys.got, std::vector<int>({9})) << "each event reported once";
  EXPECT_FALSE(Logged("AudioDecodingData Error")) << Dump();
  qxplatform::LogCaptureClear();
  r.Put(Rtp(8, 7, 800, Payload(3)));
  EXPECT_TRUE(Logged("TR_Decoding Error!!! code : ret = 0")) << "PCMA on a PCMU channel: " << Dump();
  r.Stop();
}

struct Tap {
  std::vector<int16_t> heard;
  int direction = -1;
  static void Cb(int direction, int, void* data, int length, void* user) {
    Tap* self = static_cast<Tap*>(user);
    self->direction = direction;
    const int16_t* s = static_cast<const int16_t*>(data);
    self->heard.assign(s, s + length / 2);
  }
};

TEST_F(AudioRxTest, TapTakesTheAudioAndTheSpeakerPlaysFFBytes) {
  RxRig r;
  ASSERT_TRUE(r.Open());
  Tap tap;
  r.rx.SetDataCallback(reinterpret_cast<void*>(&Tap::Cb), &tap);
  ASSERT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
  r.Pull(320);
  for (int k = 0; k < 12; ++k) r.Put(Rtp(0, static_cast<uint16_t>(k), 160u * k, Payload(k)));
  bool heardAudio = false;
  for (int i = 0; i < 10; ++i) {
    const std::vector<int16_t> played = r.Pull(320);
    ASSERT_EQ(played, std::vector<int16_t>(160, -1)) << "0xFF bytes to the speaker";
    for (int16_t v : tap.heard) heardAudio |= v != -1 && v != 0;
  }
  EXPECT_EQ(tap.direction, 2);
  EXPECT_TRUE(heardAudio) << "the tap gets the decoded audio";
  r.rx.Pause();
  r.rx.SetDataCallback(nullptr, nullptr);
  EXPECT_EQ(r.Pull(320), std::vector<int16_t>(160, -1)) << "paused";
  r.Stop();
}

// Another source taking over the stream (a transfer, a switch of the media) plays as soon as it
// has come twice in sequence (RFC 3550 A.1), even when its timestamps fall behind what was
// played: no run of late packets is dropped first. Its PCMU bytes 0x80 decode to +32124 (ITU-T
// G.711), the first source's 0xFF to 0.
TEST_F(AudioRxTest, AnotherSourceTakingOverTheStreamPlaysAtOnce) {
  RxRig r;
  ASSERT_TRUE(r.Open());
  Tap tap;
  r.rx.SetDataCallback(reinterpret_cast<void*>(&Tap::Cb), &tap);
  ASSERT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
  r.Pull(320);
  for (int k = 0; k < 12; ++k) r.Put(Rtp(0, static_cast<uint16_t>(k), 160u * k, std::string(160, '\xFF')));
  for (int i = 0; i < 6; ++i) r.Pull(320);
  qxplatform::LogCaptureClear();
  for (int k = 2; k < 10; ++k) {
    std::string p = Rtp(0, static_cast<uint16_t>(900 + k), 160u * k, std::string(160, '\x80'));
    p[8] = '\x0B';
    p[9] = '\xAD';
    p[10] = '\xF0';
    p[11] = '\x0D';
    r.Put(p);
  }
  EXPECT_TRUE(Logged("new source 0badf00d after 12345678, jitter buffer restarted")) << Dump();
  bool heard = false;
  for (int i = 0; i < 8 && !heard; ++i) {
    r.Pull(320);
    heard = tap.heard == std::vector<int16_t>(160, 32124);
  }
  EXPECT_TRUE(heard) << "the new source's audio";
  r.Stop();
}

// Packets of other sources while one plays (RFC 3550 A.1): a source is taken after two packets
// in sequence, so a single stranger's packet neither plays nor restarts the jitter buffer, and
// five late packets of the old source among the new one's first second are passed over; the
// buffer restarts once, when the new source is taken, and only the playing source is heard.
TEST_F(AudioRxTest, StrayPacketsOfAnotherSourceNeitherPlayNorRestartTheBuffer) {
  auto from = [](uint32_t ssrc, uint16_t seq, uint32_t ts, char byte) {
    std::string p = Rtp(0, seq, ts, std::string(160, byte));
    for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<char>(ssrc >> (24 - 8 * i));
    return p;
  };
  const uint32_t a = 0x12345678;
  const uint32_t b = 0x0BADF00D;
  struct Case {
    const char* what;
    // Each arrival: its source, sequence and byte (0x00 plays -32124, 0x80 +32124).
    struct Arrival {
      uint32_t ssrc;
      uint16_t seq;
      char byte;
    };
    std::vector<Arrival> arrivals;
    int restarts;
  } cases[] = {
      {"a single packet of a stranger",
       {{a, 12, '\x00'}, {0xC0FFEE, 7, '\x80'}, {a, 13, '\x00'}, {a, 14, '\x00'}, {a, 15, '\x00'}},
       0},
      {"five late packets of the old source among the new one's",
       {{b, 900, '\x80'}, {b, 901, '\x80'}, {a, 9, '\x00'}, {b, 902, '\x80'}, {a, 10, '\x00'}, {b, 903, '\x80'},
        {a, 11, '\x00'}, {a, 8, '\x00'}, {b, 904, '\x80'}, {a, 7, '\x00'}, {b, 905, '\x80'}, {b, 906, '\x80'}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RxRig r;
    ASSERT_TRUE(r.Open());
    Tap tap;
    r.rx.SetDataCallback(reinterpret_cast<void*>(&Tap::Cb), &tap);
    ASSERT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
    r.Pull(320);
    for (int k = 0; k < 12; ++k) r.Put(from(a, static_cast<uint16_t>(k), 160u * k, '\x00'));
    for (int i = 0; i < 6; ++i) r.Pull(320);
    qxplatform::LogCaptureClear();
    uint32_t ts = 160u * 12;
    const uint32_t playing = c.restarts ? b : a;
    for (const Case::Arrival& x : c.arrivals) {
      r.Put(from(x.ssrc, x.seq, x.ssrc == a ? 160u * x.seq : (ts += 160), x.byte));
    }
    int restarts = 0;
    for (const qxplatform::LogLine& l : qxplatform::LogCaptureLines()) {
      restarts += l.text.find("jitter buffer restarted") != std::string::npos;
    }
    EXPECT_EQ(restarts, c.restarts) << Dump();
    // What the speaker plays from here on: the playing source's samples, or the buffer's
    // silence and concealment, never the other sources'.
    const int16_t stranger = playing == a ? 32124 : -32124;
    bool heard = false;
    for (int i = 0; i < 12; ++i) {
      tap.heard.clear();
      r.Pull(320);
      for (int16_t v : tap.heard) ASSERT_NE(v, stranger) << "pull " << i;
      heard = heard || tap.heard == std::vector<int16_t>(160, static_cast<int16_t>(-stranger));
    }
    EXPECT_TRUE(heard) << "the playing source";
    r.Stop();
  }
}

TEST_F(AudioRxTest, MissingPartsAndOversizedRequestsAreRefused) {
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPAudio rtcp;
  QXMixerRecorder mixer;
  tsDTMFManager dtmf;
  tsRTPAudioRx rx;
  EXPECT_EQ(rx.Open(0, &tr, &tc, nullptr, &rtcp, &mixer, &dtmf), -1);
  EXPECT_TRUE(Logged("_ttControl is NULL")) << Dump();
  EXPECT_EQ(rx.Open(0, &tr, &tc, &tt, &rtcp, &mixer, nullptr), -1);
  EXPECT_TRUE(Logged("pDTMF is NULL")) << Dump();
  int16_t buf[160];
  int n = 320;
  EXPECT_EQ(tsRTPAudioRx::RxSPKCallBack(1, 1, buf, n, nullptr), -1);
  EXPECT_EQ(rx.RxSpkCallBack(1, 1, buf, n), 0);
  EXPECT_TRUE(Logged("RxSpkCallBack _tjControl is NULL")) << Dump();
  std::string p = Rtp(0, 1, 0, Payload(0));
  rx.RxCallBack(p.data(), static_cast<unsigned>(p.size()));
  EXPECT_TRUE(Logged("trControl is NULL")) << Dump();

  RxRig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.rx.Start(txtest::Pcmu(101)), 0);
  qxplatform::LogCaptureClear();
  std::vector<int16_t> big(2000);
  int len = 4000;
  EXPECT_EQ(tsRTPAudioRx::RxSPKCallBack(1, 1, big.data(), len, &r.rx), 0);
  EXPECT_TRUE(Logged("speaker request of 4000 bytes refused")) << Dump();
  r.Put(std::string("\x80\x00\x00", 3));
  r.Put(Rtp(0, 2, 0, ""));
  r.Stop();
}

}  // namespace
