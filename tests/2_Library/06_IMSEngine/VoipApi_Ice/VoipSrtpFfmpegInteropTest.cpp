// SRTP calls of the call engine with ffmpeg as the other party (RFC 4568 keys in the SDP bodies,
// RFC 3711 packets): one set up from our offer, one from ffmpeg's. The negotiated keys key the
// media engine; a tone goes each way and is heard at the other end, so each side decrypts with
// the key the other wrote into its SDP. ffmpeg writes its session description with -sdp_file as
// it sends; it writes its key on an RTP/AVP line (best-effort SRTP). Both calls log at the most
// verbose level, and no line carries either key, in Base64 or hexadecimal.
#include <gtest/gtest.h>

#include <ctype.h>
#include <math.h>

#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "BaseApi/IVLogger.h"
#include "RtpPeers.h"
#include "TmeTestUtil.h"
#include "VoipCallFixtures.h"
#include "ZTLogger.h"
#include "android/log_capture.h"

namespace {

using apitest::WithPlayer;
using voiptest::Body;
using voiptest::NegotiationRecorder;
using voiptest::StatusRecorder;

// RFC 4568 section 8.1's key, ffmpeg's for its stream, and its bytes (python3's base64).
const char kPeerKey[] = "PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR";
const char kPeerKeyHex[] = "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051";

// ffmpeg sends a second of a tone at hz as PCMU over SRTP with kPeerKey and writes its session
// description to sdpPath; the packets it sent, in sequence order.
std::vector<std::string> FfmpegSrtpTone(int hz, const std::string& sdpPath) {
  tmetest::Collector c;
  qxtest::PeerProcess p;
  if (!p.Start({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                "sine=frequency=" + std::to_string(hz) + ":sample_rate=8000:duration=1", "-af",
                "volume=0.25,asetnsamples=n=160", "-c:a", "pcm_mulaw", "-ar", "8000", "-ac", "1",
                "-payload_type", "0", "-srtp_out_suite", "AES_CM_128_HMAC_SHA1_80", "-srtp_out_params",
                kPeerKey, "-sdp_file", sdpPath, "-f", "rtp",
                c.Url("srtp")})) {
    return {};
  }
  return tmetest::BySequence(c.Collect(p));
}

// The session lines of body and its first media section, that section's port set to port: what
// ffmpeg is to receive. Our side's packets reach ffmpeg through the test, so ffmpeg listens on a
// free port of its own.
std::string FirstSection(const std::string& body, int port) {
  size_t m = body.find("m=audio ");
  if (m == std::string::npos) return "";
  size_t next = body.find("\r\nm=", m);
  std::string section = next == std::string::npos ? body.substr(m) : body.substr(m, next + 2 - m);
  size_t portEnd = section.find(' ', 8);
  return body.substr(0, m) + "m=audio " + std::to_string(port) + section.substr(portEnd);
}

// Level, zero crossings and the power at hz against a neighbouring tone, over samples.
void ExpectTone(const std::vector<int16_t>& s, size_t from, size_t n, double hz, double peak) {
  ASSERT_GE(s.size(), from + n);
  int crossings = 0;
  double rms = 0;
  tmetest::ToneStats(s, from, n, &crossings, &rms);
  EXPECT_NEAR(crossings, static_cast<int>(2.0 * hz * static_cast<double>(n) / 8000.0), 8);
  EXPECT_NEAR(rms, peak / sqrt(2.0), peak / 10);
  EXPECT_GT(tmetest::Power(s, from, n, hz), 1000.0 * tmetest::Power(s, from, n, hz * 0.7));
}

// What the application does in a call: the negotiated audio, with its keys, given to the media
// engine, whose packets go through the test.
class SecureMedia {
  // The test plays the audio hardware itself (made first, so before the engine).
  qxplatform::SlesByHand byHand_;

 public:
  SecureMedia() {
    qxplatform::SlesReset();
    created_ = tsMediaCreateEngine(nullptr) == 0;
  }
  ~SecureMedia() {
    WithPlayer([] { tsMediaDestroyEngine(); });
    qxplatform::SlesReset();
  }
  void Start(const SDP_MEDIA_FORMAT_AUDIO& a) {
    ASSERT_TRUE(created_);
    ASSERT_TRUE(a.srtp);
    ASSERT_EQ(a.codecId, AUDIO_CODEC_PCMU);
    ch_ = tsMediaCreateAudio();
    tsMediaSetAudioNegoInfo(ch_, TS_MEDIA_AUDIO_PCMU, static_cast<unsigned short>(a.payloadType), 20, 101,
                            TS_MEDIA_IPV4, "", "", 0, 0, 1, 1);
    TS_MEDIA_SRTP_ALGORITHM suite =
        a.srtpInfo.suite == 2 ? TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_32 : TS_MEDIA_SRTP_AES_CM_128_HMAC_SHA1_80;
    ASSERT_EQ(tsMediaSetAudioSecurity(ch_, suite, 1, 1, a.srtpInfo.key, a.srtpInfo.remoteKey), 0);
    ASSERT_EQ(tsMediaSetAudioExtTransportCallback(ch_, tmetest::ExtWire::Rtp, &wire_, tmetest::ExtWire::Rtcp,
                                                  &wire_),
              0);
    ASSERT_EQ(tsMediaStartAudio(ch_), 0);
  }
  // 50 frames of a tone at hz from the microphone; the SRTP packets sent.
  std::vector<std::string> Send(double hz) {
    for (int i = 0; i < 50; ++i) {
      std::vector<int16_t> f = apitest::Sine(hz, 160, 160u * static_cast<size_t>(i));
      if (qxplatform::SlesRecorderFill(f.data(), 320) != 320 || !wire_.WaitRtp(static_cast<size_t>(i) + 1)) break;
    }
    return wire_.TakeRtp();
  }
  // The received packets put in; what the speaker played.
  std::vector<int16_t> Play(const std::vector<std::string>& packets) {
    std::vector<int16_t> played, buf(160);
    qxplatform::SlesPlayerFinish(buf.data(), 320);  // the silent first buffer
    for (const std::string& p : packets) {
      const uint8_t pt = static_cast<uint8_t>(p[1]);
      if (pt >= 200 && pt <= 204) {
        tsMediaPutAudioData(ch_, 1, p.data(), static_cast<unsigned>(p.size()));
        continue;
      }
      tsMediaPutAudioData(ch_, 0, p.data(), static_cast<unsigned>(p.size()));
      if (qxplatform::SlesPlayerFinish(buf.data(), 320) == 320) played.insert(played.end(), buf.begin(), buf.end());
    }
    return played;
  }
  void Stop() {
    TS_CHANNEL_ID ch = ch_;
    WithPlayer([ch] { EXPECT_EQ(tsMediaStopAudio(ch), 0); });
  }

 private:
  bool created_ = false;
  TS_CHANNEL_ID ch_ = 0;
  tmetest::ExtWire wire_;
};

// Both ways of one call: our tone (our key) to ffmpeg reading our SDP body, ffmpeg's packets
// (ffmpeg's key) played by our speaker.
void ToneBothWays(const SDP_MEDIA_FORMAT_AUDIO& negotiated, const std::string& ourBody,
                  const std::vector<std::string>& fromFfmpeg, const tmetest::ScratchDir& dir) {
  SecureMedia media;
  media.Start(negotiated);
  const std::vector<std::string> sent = media.Send(1000);
  ASSERT_EQ(sent.size(), 50u);
  for (const std::string& p : sent) ASSERT_EQ(p.size(), 12u + 160u + 10u) << "PCMU with the 80-bit tag";
  const std::vector<int16_t> played = media.Play(fromFfmpeg);
  media.Stop();
  // ffmpeg's tone at 1/32 full scale (lavfi's 1/8, a quarter of it), past the prefill.
  ExpectTone(played, 20 * 160, 15 * 160, 600, 32767.0 / 32);

  const int port = tmetest::FreeRtpPort();
  ASSERT_NE(port, 0);
  const std::string sdp = FirstSection(ourBody, port);
  ASSERT_TRUE(tmetest::WriteFile(dir.File("ours.sdp"), sdp.data(), sdp.size()));
  std::string log;
  ASSERT_TRUE(tmetest::SendToFfmpeg(dir.File("ours.sdp"), port, sent,
                                    {"-t", "0.98", "-c:a", "pcm_s16le", "-ar", "8000", dir.File("heard.wav")}, &log,
                                    2, {"-reorder_queue_size", "0"}))
      << sdp << log;
  const std::vector<int16_t> heard = tmetest::WavSamples(tmetest::ReadFile(dir.File("heard.wav")));
  ExpectTone(heard, 800, 3200, 1000, 8000);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// The Base64 text after "inline:" in body, as far as a key runs.
std::string InlineKey(const std::string& body) {
  size_t at = body.find("inline:");
  if (at == std::string::npos) return "";
  at += 7;
  size_t end = body.find_first_of("|; \r\n", at);
  return body.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// A call fixture with SRTP wanted, set before the fixture starts the engine and taken away
// after, and both loggers at their most verbose level. Scan() fails on a captured line that
// holds a key: either whole in Base64, its first 20 Base64 characters, or the master key or salt
// in hexadecimal in either case.
template <class Fixture>
class WithSrtp : public Fixture {
 protected:
  void SetUp() override {
    IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
    config->SetAutoSave(false);
    config->SetValue("VoIP", "UseSRTP", "1");
    IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
    level_ = logger->GetLogLevel();
    logger->SetLogLevel(LogLevel::VERBOSE);
    ZTLogger& media = ZTLogger::getSingleton();
    mediaLevel_ = media.getLevel();
    mediaStarted_ = media.isStarted();
    if (!mediaStarted_) {
      ASSERT_TRUE(media.setLogOutput(ZT_LOG_OUTPUT_SYSTEM));
      ASSERT_TRUE(media.start());
    }
    media.setLevel(ZT_LOG_VBS);
    qxplatform::LogCaptureClear();
    Fixture::SetUp();
    AddKey(kPeerKey, kPeerKeyHex);
  }
  void TearDown() override {
    Fixture::TearDown();
    Scan("after the call");
    ZTLogger::getSingleton().setLevel(mediaLevel_);
    if (!mediaStarted_) ZTLogger::getSingleton().stop();
    IBaseApi::GetBaseFactory()->GetLogger()->SetLogLevel(level_);
    IBaseApi::GetBaseFactory()->GetConfig()->DeleteValue("VoIP", "UseSRTP");
  }
  void AddKey(const std::string& base64, const std::string& hex) {
    ASSERT_EQ(base64.size(), 40u) << base64;
    ASSERT_EQ(hex.size(), 60u) << hex;
    needles_.push_back(base64);
    needles_.push_back(base64.substr(0, 20));
    needles_.push_back(Lower(hex.substr(0, 32)));
    needles_.push_back(Lower(hex.substr(32)));
  }
  // The lines captured since the last scan, then cleared; the capture must not have lost any.
  void Scan(const char* phase) {
    const std::vector<qxplatform::LogLine> lines = qxplatform::LogCaptureLines();
    EXPECT_LT(lines.size(), qxplatform::kLogCaptureLines) << phase << ": lines were dropped, scan sooner";
    EXPECT_GT(lines.size(), 0u) << phase;
    for (const qxplatform::LogLine& l : lines) {
      const std::string text = Lower(l.text);
      for (const std::string& n : needles_) {
        const bool found = l.text.find(n) != std::string::npos || text.find(Lower(n)) != std::string::npos;
        EXPECT_FALSE(found) << phase << ": a key in the log: " << l.tag << ": " << l.text;
      }
    }
    qxplatform::LogCaptureClear();
  }

 private:
  LogLevel level_ = LogLevel::DEBUG;
  zt_s32 mediaLevel_ = ZT_LOG_VBS;
  bool mediaStarted_ = true;
  std::vector<std::string> needles_;
};

using SrtpOutgoingFfmpegInterop = WithSrtp<voiptest::OutgoingCallFixture>;
using SrtpIncomingFfmpegInterop = WithSrtp<voiptest::IncomingCallFixture>;

TEST_F(SrtpOutgoingFfmpegInterop, OurOfferAndFfmpegsSessionCarryToneBothWays) {
  // PCMU alone: ffmpeg decodes a received line with the last codec its rtpmap lines name.
  std::vector<int32_t> pcmu = {1};
  _VoipMediaInfo audio = {1, pcmu.data(), 1, 50000, 60000, 101, false};
  ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
  Dial();
  const std::string offer = Body(_invite);
  ASSERT_NE(offer.find(" RTP/SAVP 0"), std::string::npos) << offer;
  ASSERT_NE(offer.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << offer;
  EXPECT_EQ(offer.find("|"), std::string::npos) << "no lifetime, no MKI: " << offer;

  tmetest::ScratchDir dir;
  const std::vector<std::string> fromFfmpeg = FfmpegSrtpTone(600, dir.File("ffmpeg.sdp"));
  ASSERT_GE(fromFfmpeg.size(), 45u);
  const std::string answer = tmetest::ReadFile(dir.File("ffmpeg.sdp"));
  ASSERT_NE(answer.find(std::string("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:") + kPeerKey), std::string::npos)
      << answer;
  Respond("200 OK", answer);
  PumpUntil(1);
  ASSERT_EQ(_nego.formats.size(), 1u) << qxplatform::LogCaptureDump();
  const SDP_MEDIA_FORMAT_AUDIO& a = _nego.formats[0].audio;
  EXPECT_EQ(a.srtpInfo.tag, 1);
  EXPECT_EQ(a.srtpInfo.suite, 1);
  AddKey(InlineKey(offer), a.srtpInfo.key);
  Scan("offer and answer");
  ToneBothWays(a, offer, fromFfmpeg, dir);
  Scan("media");
}

TEST_F(SrtpIncomingFfmpegInterop, FfmpegsSessionAsOfferAndOurAnswerCarryToneBothWays) {
  tmetest::ScratchDir dir;
  const std::vector<std::string> fromFfmpeg = FfmpegSrtpTone(600, dir.File("ffmpeg.sdp"));
  ASSERT_GE(fromFfmpeg.size(), 45u);
  const std::string offer = tmetest::ReadFile(dir.File("ffmpeg.sdp"));
  ASSERT_NE(offer.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << offer;
  const std::string invite = Invite("srtp-1@127.0.0.1", offer);
  Send(invite);
  Pump();
  ASSERT_EQ(_calls.offered.size(), 1u) << qxplatform::LogCaptureDump();
  VoipSession* call = Offered();
  StatusRecorder status;
  NegotiationRecorder nego;
  call->SetStatusListener(&status, nullptr);
  call->AddVoipNegotiationListener(&nego);
  ASSERT_TRUE(call->Answer(nullptr));
  const std::string ok = _inbox.Next("SIP/2.0 200");
  ASSERT_FALSE(ok.empty());
  const std::string answer = Body(ok);
  // Our own key on the line, the offered tag and suite.
  ASSERT_NE(answer.find("a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"), std::string::npos) << answer;
  EXPECT_EQ(answer.find(kPeerKey), std::string::npos) << answer;
  ASSERT_EQ(nego.formats.size(), 1u);
  Send(Ack(invite, voiptest::Tag(invitetest::Value(ok, "To")), ""));
  for (int i = 0; i < 300 && status.events.empty(); ++i) siptest::PumpOnce();
  EXPECT_EQ(status.events, std::vector<std::string>({"connected"}));
  AddKey(InlineKey(answer), nego.formats[0].audio.srtpInfo.key);
  Scan("offer and answer");
  ToneBothWays(nego.formats[0].audio, answer, fromFfmpeg, dir);
  Scan("media");
}

}  // namespace
