// Media configuration through the provider and the negotiated media of a call flattened into
// the service structures: direction to send/receive as RFC 3264 6.1 reads sendrecv, sendonly,
// recvonly and inactive; IPv4 addresses in 4 bytes, IPv6 in 16; frame rate truncated; the call
// type of a media event while a call-type change is pending.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "ProviderTestUtil.h"
#include "SdpNegotiatorApi/ISDPNegotiator.h"
#include "TovraApi/TsImsApiTypes.h"

namespace {

using provtest::Logged;
using provtest::NewCall;

class VoipEngineProviderMediaTest : public provtest::ProviderFixture {
 protected:
  void SetUp() override {
    provtest::ProviderFixture::SetUp();
    Started();
    _call = NewCall();
    ASSERT_EQ(_p->CreateIncomingSession(_call.Get()), 0);
    _p->SessionAt(0)->SetCallType(1);
  }
  VRefPtr<IVoipSession> _call;
};

SDP_MEDIA_FORMAT Negotiated() {
  SDP_MEDIA_FORMAT f;
  f.audio.payloadType = 8;
  f.audio.codecId = AUDIO_CODEC_PCMA;
  f.audio.payloadTime = 20;
  f.audio.dtmfPayloadType = 101;
  f.audio.amrModeSet = 7;
  f.audio.transportType = TRANSPORT_SENDRECV;
  f.audio.transportAddr.ipVersion = 4;
  const uint8_t local[4] = {192, 0, 2, 10}, remote[4] = {198, 51, 100, 7};
  memcpy(f.audio.transportAddr.localAddr, local, 4);
  memcpy(f.audio.transportAddr.remoteAddr, remote, 4);
  f.audio.transportAddr.localPort = 50000;
  f.audio.transportAddr.remotePort = 49170;
  f.audio.srtpInfo.tag = 1;
  f.audio.srtpInfo.suite = 2;
  strcpy(f.audio.srtpInfo.key, "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz");
  strcpy(f.audio.srtpInfo.remoteKey, "QUJjZGVmMTIzNDU2Nzg5QUJDREUwMTIzNDU2Nzg5");
  f.video.payloadType = 97;
  f.video.codecId = VIDEO_CODEC_H264;
  f.video.width = 640;
  f.video.height = 480;
  f.video.frameRate = 14.99;
  f.video.bitRate = 384000;
  f.video.transportAddr.ipVersion = 6;
  for (int i = 0; i < 16; ++i) {
    f.video.transportAddr.localAddr[i] = static_cast<uint8_t>(0x20 + i);
    f.video.transportAddr.remoteAddr[i] = static_cast<uint8_t>(0x40 + i);
  }
  f.video.srtpInfo.tag = 3;
  f.video.srtpInfo.suite = 1;
  strcpy(f.video.srtpInfo.key, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D");
  strcpy(f.video.srtpInfo.remoteKey, "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051");
  f.video.transportAddr.localPort = 50002;
  f.video.transportAddr.remotePort = 49172;
  f.video.transportType = TRANSPORT_SENDONLY;
  return f;
}

TEST_F(VoipEngineProviderMediaTest, NegotiatedAudioAndVideoAreReadBackFieldByField) {
  _p->OnMediaNegotiated(_call.Get(), Negotiated(), true, true, nullptr);
  ASSERT_EQ(_reports.all, std::vector<std::string>({"media 1 1 1 1 1"}));
  TS_CALL_AUDIO_NEGO_INFO a;
  memset(&a, 0xEE, sizeof(a));
  ASSERT_EQ(_p->GetAudioNegoInfo(1, &a), 0);
  EXPECT_EQ(a.payloadType, 8);
  EXPECT_EQ(a.codec, 2);
  EXPECT_EQ(a.ptime, 20);
  EXPECT_EQ(a.localPort, 50000);
  EXPECT_EQ(a.remotePort, 49170);
  EXPECT_EQ(a.ipVersion, 4);
  const uint8_t local[5] = {192, 0, 2, 10, 0xEE}, remote[5] = {198, 51, 100, 7, 0xEE};
  EXPECT_EQ(memcmp(a.localAddr, local, 5), 0) << "4 bytes written, the fifth untouched";
  EXPECT_EQ(memcmp(a.remoteAddr, remote, 5), 0);
  EXPECT_EQ(a.telephoneEventPayloadType, 101);
  EXPECT_EQ(a.send, 1);
  EXPECT_EQ(a.receive, 1);
  EXPECT_EQ(a.cryptoTag, 1);
  EXPECT_STREQ(a.srtpKey1, "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz");
  EXPECT_STREQ(a.srtpKey2, "QUJjZGVmMTIzNDU2Nzg5QUJDREUwMTIzNDU2Nzg5");
  EXPECT_EQ(a.cryptoSuite, 2);
  EXPECT_EQ(a.amrModeSet, 7);

  TS_CALL_VIDEO_NEGO_INFO v;
  memset(&v, 0xEE, sizeof(v));
  ASSERT_EQ(_p->GetVideoNegoInfo(1, &v), 0);
  EXPECT_EQ(v.payloadType, 97);
  EXPECT_EQ(v.codec, 2);
  EXPECT_EQ(v.width, 640);
  EXPECT_EQ(v.height, 480);
  EXPECT_EQ(v.frameRate, 14) << "14.99 truncated";
  EXPECT_EQ(v.bitRate, 384000);
  EXPECT_EQ(v.localPort, 50002);
  EXPECT_EQ(v.remotePort, 49172);
  EXPECT_EQ(v.ipVersion, 6);
  EXPECT_EQ(v.localAddr[0], 0x20);
  EXPECT_EQ(v.localAddr[15], 0x2F);
  EXPECT_EQ(v.remoteAddr[15], 0x4F);
  EXPECT_EQ(v.send, 1);
  EXPECT_EQ(v.receive, 0) << "sendonly";
  // The video's own keys, so that a secure video stream can be keyed.
  EXPECT_EQ(v.cryptoTag, 3);
  EXPECT_STREQ(v.srtpKey1, "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D");
  EXPECT_STREQ(v.srtpKey2, "3D2D6E40255E7821426A75667239293F2C2335685C603D265D7B71695051");
  EXPECT_EQ(v.cryptoSuite, 1);
  EXPECT_EQ(_p->GetVideoNegoInfo(2, &v), -11);
}

TEST_F(VoipEngineProviderMediaTest, DirectionGivesSendAndReceive) {
  const struct {
    int32_t direction;
    int send, receive;
  } rows[] = {{TRANSPORT_SENDRECV, 1, 1}, {TRANSPORT_SENDONLY, 1, 0},
              {TRANSPORT_RECVONLY, 0, 1}, {TRANSPORT_INACTIVE, 0, 0}, {4, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.direction);
    SDP_MEDIA_FORMAT f = Negotiated();
    f.audio.transportType = row.direction;
    _p->OnMediaNegotiated(_call.Get(), f, false, true, nullptr);
    TS_CALL_AUDIO_NEGO_INFO a;
    ASSERT_EQ(_p->GetAudioNegoInfo(1, &a), 0);
    EXPECT_EQ(a.send, row.send);
    EXPECT_EQ(a.receive, row.receive);
  }
}

TEST_F(VoipEngineProviderMediaTest, PendingCallTypeChangeNamesTheMediaEventsTypeOnce) {
  _p->OnCallTypeChangingIncoming(_call.Get(), 4, nullptr);
  EXPECT_EQ(_p->GetPendingCallType(1), 4);
  _reports.all.clear();
  _p->OnMediaNegotiated(_call.Get(), Negotiated(), true, false, nullptr);
  EXPECT_EQ(_reports.all, std::vector<std::string>({"media 1 4 1 1 1"}));
  EXPECT_EQ(_p->GetPendingCallType(1), 0);
  _p->OnMediaNegotiated(_call.Get(), Negotiated(), false, false, nullptr);
  EXPECT_EQ(_reports.Last(), "media 1 1 1 1 0") << "the record's type once nothing is pending";
}

// A change under way on one call names neither the media of another call nor is cleared by it.
TEST_F(VoipEngineProviderMediaTest, PendingCallTypeBelongsToItsOwnCall) {
  VRefPtr<IVoipSession> other = NewCall();
  ASSERT_EQ(_p->CreateIncomingSession(other.Get()), 1) << "its table position";
  _p->SessionAt(1)->SetCallType(1);
  _p->OnCallTypeChangingIncoming(_call.Get(), 4, nullptr);
  _reports.all.clear();
  _p->OnMediaNegotiated(other.Get(), Negotiated(), true, false, nullptr);
  _p->FireOnMediaEvent(2, 1, 0, 0, 1);
  EXPECT_EQ(_reports.all, std::vector<std::string>({"media 2 1 1 1 1", "media 2 1 0 0 1"}));
  EXPECT_EQ(_p->GetPendingCallType(2), 0);
  EXPECT_EQ(_p->GetPendingCallType(1), 4) << "the other call's media left it pending";
  _p->OnMediaNegotiated(_call.Get(), Negotiated(), true, false, nullptr);
  EXPECT_EQ(_reports.Last(), "media 1 4 1 1 1");
  EXPECT_EQ(_p->GetPendingCallType(1), 0);
}

TEST_F(VoipEngineProviderMediaTest, NegotiatedInfoNeedsAStartedProvider) {
  TS_CALL_AUDIO_NEGO_INFO a;
  _p->Init();
  EXPECT_EQ(_p->GetAudioNegoInfo(1, &a), -3);
  EXPECT_TRUE(Logged("Voip is not ready (not init or already started"));
}

TEST_F(VoipEngineProviderMediaTest, MediaConfigurationGoesToTheCallManagerAndBack) {
  int32_t codecs[] = {1, 2, 4096};
  TS_CALL_MEDIA_INFO in = {2, codecs, 3, 52000, 53000, 101, 1};
  ASSERT_EQ(_p->SetMediaInfo(&in), 0);
  codecs[0] = 99;  // the manager keeps its own copy
  TS_CALL_MEDIA_INFO out;
  memset(&out, 0, sizeof(out));
  ASSERT_EQ(_p->GetMediaInfo(2, &out), 0);
  EXPECT_EQ(out.callType, 2);
  ASSERT_EQ(out.codecCount, 3);
  EXPECT_EQ(out.codecList[0], 1);
  EXPECT_EQ(out.codecList[2], 4096);
  EXPECT_EQ(out.minPort, 52000);
  EXPECT_EQ(out.maxPort, 53000);
  EXPECT_EQ(out.dtmf, 101);
  EXPECT_EQ(out.srtp, 1);
  TS_CALL_MEDIA_INFO none = {1, codecs, 0, 0, 0, 0, 0};
  EXPECT_EQ(_p->SetMediaInfo(&none), -1);
  EXPECT_EQ(_p->SetMediaInfo(nullptr), -1);
  EXPECT_EQ(_p->GetMediaInfo(2, nullptr), -1);
  EXPECT_EQ(_p->GetMediaInfo(0x44, &out), -1);
  EXPECT_TRUE(Logged("pMediaInfo == NULL"));
  _p->Reset();
  EXPECT_EQ(_p->SetMediaInfo(&in), -2);
  EXPECT_TRUE(Logged("Not init."));
}

// A port range the negotiator cannot use is refused and changes nothing, so that the caller
// does not believe its ports set while calls take others (an audio and video range with room
// for fewer than one RTP pair each).
TEST_F(VoipEngineProviderMediaTest, PortRangeTheNegotiatorRefusesIsReportedAndNotKept) {
  int32_t codecs[] = {1, 4096};
  const struct {
    int32_t type;
    uint16_t minPort, maxPort;
  } rows[] = {{4, 37200, 37203}, {2, 40000, 40001}, {1, 42000, 40000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    TS_CALL_MEDIA_INFO before;
    memset(&before, 0, sizeof(before));
    int had = _p->GetMediaInfo(row.type, &before);
    TS_CALL_MEDIA_INFO in = {row.type, codecs, 2, row.minPort, row.maxPort, 101, 0};
    qxplatform::LogCaptureClear();
    EXPECT_EQ(_p->SetMediaInfo(&in), -1);
    EXPECT_TRUE(qxplatform::LogCaptureContains(
        "", "Port range " + std::to_string(row.minPort) + "-" + std::to_string(row.maxPort) +
                " refused for type " + std::to_string(row.type)))
        << qxplatform::LogCaptureDump();
    TS_CALL_MEDIA_INFO after;
    memset(&after, 0, sizeof(after));
    EXPECT_EQ(_p->GetMediaInfo(row.type, &after), had);
    EXPECT_EQ(after.minPort, before.minPort);
    EXPECT_EQ(after.maxPort, before.maxPort);
  }
}

// One range for an audio and video call whose half holds an odd number of ports: split into
// two halves that both start on an even (RTP) port, and a call of that type is made.
TEST_F(VoipEngineProviderMediaTest, AudioAndVideoRangeWithAnOddHalfIsSplitIntoEvenHalves) {
  int32_t codecs[] = {1, 4096};
  TS_CALL_MEDIA_INFO in = {4, codecs, 2, 37200, 37298, 101, 0};
  ASSERT_EQ(_p->SetMediaInfo(&in), 0) << qxplatform::LogCaptureDump();
  ISDPNegoFactory* nego = ISDPNegoFactory::GetSingleton();
  EXPECT_EQ(nego->GetAudioMinPort(), 37200u);
  EXPECT_EQ(nego->GetAudioMaxPort(), 37246u);
  EXPECT_EQ(nego->GetVideoMinPort(), 37248u);
  EXPECT_EQ(nego->GetVideoMaxPort(), 37296u);
  int id = 0;
  EXPECT_EQ(_p->CreateSession(4, &id), 0);
}

}  // namespace
