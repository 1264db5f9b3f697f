// The audio send path frame by frame, in external transport mode: the RTP packets it sends
// (header fields read as RFC 3550 lays them out), telephone events (RFC 4733), the sender
// report's counts while paused, comfort noise under VAD, replacement by a file, by the
// application and by the tap, the recordings, and the refusals of missing parts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>

#include "AudioTxRig.h"
#include "RtcpClock.h"
#include "SLES/sles_test.h"
#include "TmeTestUtil.h"
#include "ZtTestLog.h"
#include "teController.h"

namespace {

using txtest::Rig;

class AudioTxTest : public ZtLogTest {
  qxplatform::SlesByHand byHand_;
};

std::string Payload(const std::string& p) { return p.substr(12); }

TEST_F(AudioTxTest, SpeechFramesBecomePcmuPacketsWithConsecutiveSequenceAndTimestamps) {
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  EXPECT_TRUE(r.tx.IsStarted());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  auto pk = r.rtp.Take();
  ASSERT_EQ(pk.size(), 5u);
  for (size_t i = 0; i < pk.size(); ++i) {
    ASSERT_EQ(pk[i].size(), 12u + 160u) << "one 20-ms frame of G.711 per packet";
    EXPECT_EQ(static_cast<uint8_t>(pk[i][0]) >> 6, 2) << "RTP version 2";
    EXPECT_EQ(txtest::Pt(pk[i]), 0) << "PCMU";
    if (i > 0) {
      EXPECT_EQ(static_cast<uint16_t>(txtest::Seq(pk[i]) - txtest::Seq(pk[i - 1])), 1);
      EXPECT_EQ(txtest::Ts(pk[i]) - txtest::Ts(pk[i - 1]), 160u);
      EXPECT_EQ(txtest::Be32(pk[i], 8), txtest::Be32(pk[0], 8)) << "one SSRC";
    }
  }
  EXPECT_EQ(r.tx.GetPacketCount(), 5);
  r.tx.Stop();
  EXPECT_FALSE(r.tx.IsStarted());
}

// At 30 and 60 ms per packet (the peer-call engine's ptime) the timestamp steps by the 240 and
// 480 samples each packet holds, not by 8000 / (1000 / ptime).
TEST_F(AudioTxTest, TimestampStepsByTheSamplesOfEachPacketAtEveryPtime) {
  for (uint32_t ptime : {10u, 30u, 60u}) {
    SCOPED_TRACE(ptime);
    Rig r;
    ASSERT_TRUE(r.Open());
    TS_Audio_Info info = txtest::Pcmu(101);
    info.ptime = ptime;
    ASSERT_EQ(r.tx.Start(info), 0);
    const size_t n = 8 * ptime;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, n, n * i)), 0);
    auto pk = r.rtp.Take();
    ASSERT_EQ(pk.size(), 4u);
    for (size_t i = 1; i < pk.size(); ++i) {
      EXPECT_EQ(pk[i].size(), 12u + n);
      EXPECT_EQ(txtest::Ts(pk[i]) - txtest::Ts(pk[i - 1]), n);
    }
    r.tx.Stop();
  }
}

TEST_F(AudioTxTest, FailedMicrophoneStartLeavesNothingBehindForTheNextStart) {
  Rig r;
  ASSERT_TRUE(r.Open());
  qxplatform::SlesFailRecorderCreates(2);
  EXPECT_EQ(r.tx.Start(txtest::Pcmu(101)), -1);
  EXPECT_TRUE(Logged("MIC Start Failed")) << Dump();
  EXPECT_FALSE(r.tx.IsStarted());
  qxplatform::SlesReset();
  qxplatform::LogCaptureClear();
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0) << Dump();
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  EXPECT_EQ(r.rtp.Size(), 1u);
  r.tx.Stop();
}

TEST_F(AudioTxTest, FramesFromTheMicrophoneReachTheNetwork) {
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  for (int i = 0; i < 3; ++i) {
    std::vector<int16_t> f = txtest::Sine(440, 160, 160u * i);
    ASSERT_EQ(qxplatform::SlesRecorderFill(f.data(), 320), 320);
  }
  for (int i = 0; i < 2000 && r.rtp.Size() < 3; ++i) usleep(5000);
  EXPECT_EQ(r.rtp.Size(), 3u);
  r.tx.Stop();
  EXPECT_FALSE(qxplatform::SlesRecorder(nullptr)) << "the microphone stops with the path";
}

TEST_F(AudioTxTest, KeyPressSendsOnlyTelephoneEventsWhileItRuns) {
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  ASSERT_EQ(r.dtmf.DtmfStart(5), 0);
  for (int i = 0; i < 14; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  auto pk = r.rtp.Take();
  ASSERT_EQ(pk.size(), 14u);
  // RFC 4733: nine packets of the event, then three end packets, all with the start's
  // timestamp; the audio resumes after.
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(txtest::Pt(pk[i]), 101);
    ASSERT_EQ(pk[i].size(), 16u) << "4-byte event payload";
    EXPECT_EQ(static_cast<uint8_t>(pk[i][12]), 5) << "event 5";
    EXPECT_EQ((static_cast<uint8_t>(pk[i][13]) & 0x80) != 0, i >= 9) << "end bit";
    EXPECT_EQ(txtest::Marker(pk[i]), i == 0);
    EXPECT_EQ(txtest::Ts(pk[i]), txtest::Ts(pk[0]));
  }
  EXPECT_EQ(txtest::Pt(pk[12]), 0);
}

// A paused sender sends nothing and its reports count only what went out (RFC 3550 6.4.1);
// once two reports have passed since its last packet it reports as a receiver (6.4, we_sent),
// under the SSRC its RTP had, and a sender again as soon as it sends.
TEST_F(AudioTxTest, PausedSenderCountsOnlyWhatWentOutAndReportsAsAReceiver) {
  tmetest::FakeClock clock;
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  const std::vector<std::string> before = r.rtp.Take();
  ASSERT_EQ(before.size(), 50u);
  r.tx.Pause();
  // What each report said: its type and, for a sender report, the counts.
  struct Expect {
    uint8_t type;
    uint32_t packets;
  } expect[] = {{200, 50}, {200, 50}, {201, 0}, {201, 0}};
  for (const Expect& e : expect) {
    for (int i = 0; i < 200; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
    EXPECT_EQ(r.rtp.Size(), 0u) << "paused";
    tmetest::ReportNow(r.rtcp);
    auto report = r.reports.Take();
    ASSERT_EQ(report.size(), 1u) << "the report due";
    ASSERT_GE(report[0].size(), 28u);
    EXPECT_EQ(static_cast<uint8_t>(report[0][1]), e.type);
    EXPECT_EQ(txtest::Be32(report[0], 4), txtest::Be32(before[0], 8)) << "the SSRC our RTP had";
    if (e.type == 200) {
      EXPECT_EQ(txtest::Be32(report[0], 20), e.packets) << "sender's packet count";
      EXPECT_EQ(txtest::Be32(report[0], 24), e.packets * 160u) << "sender's octet count: payload octets";
    }
  }
  r.tx.Resume();
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  EXPECT_EQ(r.rtp.Size(), 1u);
  tmetest::ReportNow(r.rtcp);
  auto report = r.reports.Take();
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(static_cast<uint8_t>(report[0][1]), 200) << "sending again";
  EXPECT_EQ(txtest::Be32(report[0], 20), 51u);
}

// A hold sends nothing for 12 s (600 frames of 20 ms): the first packet after it has the next
// sequence number, the last sent plus one (RFC 3550 5.1: one more for each packet sent), and a
// timestamp 601 frames of 160 samples on, the time that passed; so does a key press sent after.
TEST_F(AudioTxTest, AfterAPauseTheSequenceGoesOnByOneAndTheTimestampByTheTimeThatPassed) {
  Rig r;
  ASSERT_TRUE(r.Open());
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  r.tx.Pause();
  for (int i = 0; i < 600; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  EXPECT_EQ(r.rtp.Size(), 50u) << "nothing sent while paused";
  r.tx.Resume();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 160u * i)), 0);
  ASSERT_EQ(r.dtmf.DtmfStart(7), 0);
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  const std::vector<std::string> pk = r.rtp.Take();
  ASSERT_EQ(pk.size(), 54u);
  for (size_t i = 1; i < pk.size(); ++i) {
    EXPECT_EQ(static_cast<uint16_t>(txtest::Seq(pk[i]) - txtest::Seq(pk[i - 1])), 1) << "packet " << i;
  }
  EXPECT_EQ(txtest::Ts(pk[50]) - txtest::Ts(pk[49]), 601u * 160u);
  EXPECT_EQ(txtest::Ts(pk[52]) - txtest::Ts(pk[50]), 2u * 160u);
  EXPECT_EQ(txtest::Pt(pk[53]), 101) << "the key press";
  EXPECT_EQ(txtest::Ts(pk[53]) - txtest::Ts(pk[52]), 160u);
  r.tx.Stop();
}

TEST_F(AudioTxTest, SilenceUnderVadSendsComfortNoiseEveryHangOverAndSpeechResumesWithMarker) {
  teController& te = teController::getSingleton();
  te.setTxVADOn(true);
  ASSERT_TRUE(te.init(8000, 160));
  Rig r;
  ASSERT_TRUE(r.Open());
  r.tx.SetVAD(13, 60);
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  // Quiet noise: the VAD learns it as background after a second or so. What each frame sent:
  // 0 speech, 13 comfort noise (one byte, 70), -1 nothing; with the VAD's decision.
  std::vector<int> sent;
  std::vector<bool> voice;
  uint32_t seed = 11;
  for (int i = 0; i < 200; ++i) {
    std::vector<int16_t> f(160);
    for (int16_t& v : f) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<int16_t>(static_cast<int>((seed >> 16) % 61) - 30);
    }
    ASSERT_EQ(r.Frame(f), 0);
    voice.push_back(te.getTxVADState());
    auto pk = r.rtp.Take();
    ASSERT_LE(pk.size(), 1u);
    int kind = -1;
    if (!pk.empty()) {
      kind = txtest::Pt(pk[0]);
      if (kind == 13) {
        EXPECT_EQ(pk[0].size(), 13u);
        EXPECT_EQ(static_cast<uint8_t>(pk[0][12]), 70);
      }
    }
    sent.push_back(kind);
  }
  te.setTxVADOn(false);
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  auto speech = r.rtp.Take();
  te.uninit();
  size_t first = 0;
  while (first < voice.size() && voice[first]) ++first;
  size_t run = first;
  while (run < voice.size() && !voice[run]) ++run;
  ASSERT_GE(run - first, 9u) << "the VAD never judged nine frames in a row silent";
  for (size_t i = 0; i < first; ++i) EXPECT_EQ(sent[i], 0) << "speech frame " << i;
  // 60 ms / 20 ms: two silent frames still speech, the third comfort noise, then one every
  // third frame with nothing between.
  const std::vector<int> expected = {0, 0, 13, -1, -1, 13, -1, -1, 13};
  EXPECT_EQ(std::vector<int>(sent.begin() + static_cast<long>(first), sent.begin() + static_cast<long>(first) + 9),
            expected);
  ASSERT_EQ(speech.size(), 1u);
  EXPECT_EQ(txtest::Pt(speech[0]), 0);
  EXPECT_TRUE(txtest::Marker(speech[0])) << "first packet of a talkspurt";
}

void Le16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v & 0xFF));
  s->push_back(static_cast<char>(v >> 8));
}
void Le32(std::string* s, uint32_t v) {
  Le16(s, static_cast<uint16_t>(v & 0xFFFF));
  Le16(s, static_cast<uint16_t>(v >> 16));
}

// A canonical 44-byte-header WAV file, 8 kHz mono 16-bit.
std::string Wav(const std::vector<int16_t>& samples) {
  std::string s = "RIFF";
  Le32(&s, static_cast<uint32_t>(36 + samples.size() * 2));
  s += "WAVEfmt ";
  Le32(&s, 16);
  Le16(&s, 1);
  Le16(&s, 1);
  Le32(&s, 8000);
  Le32(&s, 16000);
  Le16(&s, 2);
  Le16(&s, 16);
  s += "data";
  Le32(&s, static_cast<uint32_t>(samples.size() * 2));
  for (int16_t v : samples) Le16(&s, static_cast<uint16_t>(v));
  return s;
}

struct FileEnd {
  int calls = 0;
  int direction = -1;
  static void Cb(TS_CHANNEL_ID, int direction, void* user) {
    FileEnd* self = static_cast<FileEnd*>(user);
    ++self->calls;
    self->direction = direction;
  }
};

TEST_F(AudioTxTest, ShortUserFileFillsOneFrameWithZerosNotifiesOnceAndEnds) {
  tmetest::ScratchDir dir;
  const std::string wav = Wav(std::vector<int16_t>(100, 1000));
  ASSERT_TRUE(tmetest::WriteFile(dir.File("u.wav"), wav.data(), wav.size()));
  Rig r;
  ASSERT_TRUE(r.Open());
  FileEnd end;
  EXPECT_EQ(r.tx.ReplaceDataStart("", false, FileEnd::Cb, &end), -1);
  EXPECT_TRUE(Logged("path is empty")) << Dump();
  EXPECT_EQ(r.tx.ReplaceDataStart(dir.File("none.wav").c_str(), false, FileEnd::Cb, &end), -1);
  EXPECT_TRUE(Logged("strFilePath open fail")) << Dump();
  ASSERT_EQ(r.tx.ReplaceDataStart(dir.File("u.wav").c_str(), false, FileEnd::Cb, &end), 0);
  EXPECT_EQ(r.tx.ReplaceDataStart(dir.File("u.wav").c_str(), false, FileEnd::Cb, &end), -1);
  EXPECT_TRUE(Logged("already Open")) << Dump();
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  ASSERT_EQ(r.Frame(std::vector<int16_t>(160, -12000)), 0);
  EXPECT_EQ(end.calls, 1);
  EXPECT_EQ(end.direction, 0) << "the sent direction";
  ASSERT_EQ(r.Frame(std::vector<int16_t>(160, -12000)), 0);
  ASSERT_EQ(r.Frame(std::vector<int16_t>(160, -12000)), 0);
  EXPECT_EQ(end.calls, 1);
  auto pk = r.rtp.Take();
  ASSERT_EQ(pk.size(), 3u);
  const std::string first = Payload(pk[0]);
  // mu-law: 0 is 0xFF; the file's 100 samples share one code, the microphone's another.
  EXPECT_EQ(first.substr(100), std::string(60, '\xFF')) << "the frame completed with zeros";
  EXPECT_EQ(first.substr(0, 100), std::string(100, first[0]));
  EXPECT_NE(first[0], '\xFF');
  const std::string mic = Payload(pk[2]);
  EXPECT_EQ(mic, std::string(160, mic[0]));
  EXPECT_NE(mic[0], first[0]) << "replacement ended: the microphone is heard again";
}

struct Tap {
  int calls = 0;
  int direction = -1;
  int length = 0;
  static void Cb(int direction, int, void* data, int length, void* user) {
    Tap* self = static_cast<Tap*>(user);
    ++self->calls;
    self->direction = direction;
    self->length = length;
    memset(data, 0, static_cast<size_t>(length));
  }
};

struct UserFill {
  int calls = 0;
  static void Zero(TS_CHANNEL_ID, void* data, unsigned length, void* user) {
    ++static_cast<UserFill*>(user)->calls;
    memset(data, 0, length);
  }
};

TEST_F(AudioTxTest, TapAndUserDataReplaceTheSentAudioButNotWhenMuted) {
  Rig r;
  ASSERT_TRUE(r.Open());
  Tap tap;
  r.tx.SetDataCallback(reinterpret_cast<void*>(&Tap::Cb), &tap);
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  EXPECT_EQ(tap.calls, 1);
  EXPECT_EQ(tap.direction, 1);
  EXPECT_EQ(tap.length, 320);
  r.tx.SetDataCallback(nullptr, nullptr);
  UserFill a, b;
  EXPECT_EQ(r.tx.ReplaceUserDataCallbackStart(UserFill::Zero, &a), 0);
  EXPECT_EQ(r.tx.ReplaceUserDataCallbackStart(UserFill::Zero, &b), 0);
  EXPECT_TRUE(Logged("Replace UserData callback is Started!! ")) << Dump();
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  EXPECT_EQ(a.calls, 1);
  EXPECT_EQ(b.calls, 0) << "the first callback is kept";
  r.tx.SetMute(true);
  ASSERT_EQ(r.Frame(txtest::Sine(1000, 160, 0)), 0);
  EXPECT_EQ(a.calls, 1) << "a muted frame bypasses replacement";
  auto pk = r.rtp.Take();
  ASSERT_EQ(pk.size(), 3u);
  EXPECT_EQ(Payload(pk[0]), std::string(160, '\xFF')) << "the tap zeroed the frame";
  EXPECT_EQ(Payload(pk[1]), std::string(160, '\xFF')) << "the application zeroed the frame";
  const std::string muted = Payload(pk[2]);
  EXPECT_EQ(muted, std::string(160, muted[0])) << "every sample -1";
  EXPECT_NE(muted[0], '\xFF');
}

// Reads a little-endian field of a WAV header.
uint32_t WavField(const std::string& f, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(f[at + i])) << (8 * i);
  return v;
}

TEST_F(AudioTxTest, RecordingsArmedBeforeStartHoldTheRawAndProcessedFrames) {
  tmetest::ScratchDir dir;
  Rig r;
  ASSERT_TRUE(r.Open());
  EXPECT_EQ(r.tx.StartRecord(""), -1);
  EXPECT_TRUE(Logged("path is empty")) << Dump();
  const std::string prefix = dir.File("call-");
  ASSERT_EQ(r.tx.StartRecord(prefix.c_str()), 0);
  EXPECT_EQ(r.tx.StartRecord(prefix.c_str()), -1);
  EXPECT_TRUE(Logged("already recording")) << Dump();
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(r.Frame(std::vector<int16_t>(160, static_cast<int16_t>(100 * (i + 1)))), 0);
  r.tx.Stop();
  for (const char* suffix : {"tx_raw.wav", "tx_enh.wav"}) {
    SCOPED_TRACE(suffix);
    const std::string f = tmetest::ReadFile(prefix + suffix);
    ASSERT_EQ(f.size(), 44u + 4u * 320u);
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    EXPECT_EQ(WavField(f, 22, 2), 1u) << "mono";
    EXPECT_EQ(WavField(f, 24, 4), 8000u);
    EXPECT_EQ(WavField(f, 34, 2), 16u);
    EXPECT_EQ(WavField(f, 40, 4), 4u * 320u);
    EXPECT_EQ(static_cast<int16_t>(WavField(f, 44 + 3 * 320, 2)), 400) << "the fourth frame";
  }
}

TEST_F(AudioTxTest, MissingPartsAreRefusedWithTheirMessages) {
  trController tr;
  tcController tc;
  ttController tt;
  tsRTCPAudio rtcp;
  QXMixerRecorder mixer;
  tsDTMFManager dtmf;
  struct Case {
    bool rtp, codec, transport, session, mix, events;
    const char* message;
  } cases[] = {
      {false, true, true, true, true, true, "trControl is NULL"},
      {true, false, true, true, true, true, "tcControl is NULL"},
      {true, true, false, true, true, true, "_ttControl is NULL"},
      {true, true, true, false, true, true, "pRTCP is NULL"},
      {true, true, true, true, false, true, "pMixer is NULL"},
      {true, true, true, true, true, false, "pDTMF is NULL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    qxplatform::LogCaptureClear();
    tsRTPAudioTx tx;
    EXPECT_EQ(tx.Open(0, c.rtp ? &tr : nullptr, c.codec ? &tc : nullptr, c.transport ? &tt : nullptr,
                      c.session ? &rtcp : nullptr, c.mix ? &mixer : nullptr, c.events ? &dtmf : nullptr),
              -1);
    EXPECT_TRUE(Logged(c.message)) << Dump();
  }
  tsRTPAudioTx tx;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(tx.Start(txtest::Pcmu(101)), -1);
  EXPECT_TRUE(Logged("trControl is NULL")) << Dump();
  int16_t frame[160] = {0};
  int n = sizeof frame;
  EXPECT_EQ(tsRTPAudioTx::TxStreamCallBack(1, 0, frame, n, nullptr), -1);

  Rig r;
  ASSERT_TRUE(r.Open());
  TS_Audio_Info bad = txtest::Pcmu(101);
  bad.codecId = 16;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(r.tx.Start(bad), -1) << "no audio encoder for a video id";
  EXPECT_TRUE(Logged("TC_AudioEncCreate Failed!!")) << Dump();
  bad = txtest::Pcmu(101);
  bad.ptime = 0;
  EXPECT_EQ(r.tx.Start(bad), -1);
  EXPECT_TRUE(Logged("AudioTxSetRTPInfo failed")) << Dump();
  ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
  EXPECT_EQ(r.Frame(std::vector<int16_t>(100, 0)), -1) << "a frame of another size";
  int other = 320;
  EXPECT_EQ(tsRTPAudioTx::TxStreamCallBack(2, 0, frame, other, &r.tx), 0) << "only event 1 is a frame";
  EXPECT_EQ(r.rtp.Size(), 0u);
}

// The microphone played by the stand-in's own audio thread, as on the platform.
class AudioTxStopTest : public ZtLogTest {};

// An application's transport object, which it frees once the send path's stop has returned.
struct AppTransport {
  std::atomic<int> calls{0};
  static void Cb(const void*, unsigned, void* user) { ++static_cast<AppTransport*>(user)->calls; }
};

// Stop joins the send thread before it returns: the transport object freed right after it is
// never called again (under ASan a later call is a use after free), round after round.
TEST_F(AudioTxStopTest, TransportCallbackIsNotCalledOnceTheSendPathHasStopped) {
  Rig r;
  ASSERT_EQ(r.rtcp.Open(txtest::Packets::Cb, &r.reports), 0);
  ASSERT_TRUE(r.tt.open(TT_MODE_EXTERNAL));
  ASSERT_EQ(r.tx.Open(0, &r.tr, &r.tc, &r.tt, &r.rtcp, &r.mixer, &r.dtmf), 0);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    AppTransport* app = new AppTransport;
    ASSERT_TRUE(r.tt.setSendCallback(AppTransport::Cb, app));
    ASSERT_EQ(r.tx.Start(txtest::Pcmu(101)), 0);
    // The send thread is handing microphone frames over when the stop comes.
    for (int i = 0; i < 2000 && app->calls < 2; ++i) usleep(1000);
    ASSERT_GE(app->calls.load(), 2) << "microphone frames reach the transport";
    r.tx.Stop();
    delete app;
  }
}

}  // namespace
