// The fixture of the provider's call tests: a loopback SIP stack, a kernel UDP peer playing
// the remote party, the provider started with audio media, and the messages the peer sends.
#ifndef QX_TESTS_VOIPENGINEPROVIDER_PROVIDERCALLFIXTURE_H
#define QX_TESTS_VOIPENGINEPROVIDER_PROVIDERCALLFIXTURE_H

#include <stdio.h>

#include <string>
#include <vector>

#include "BaseApi/IVConfig.h"
#include "InviteSessionTestUtil.h"
#include "ProviderTestUtil.h"
#include "SipKernelPeer.h"
#include "TovraApi/TsImsApiTypes.h"
#include "VoipTestUtil.h"

namespace provtest {

using invitetest::Value;
using siptest::Line;

inline std::string Body(const std::string& m) {
  size_t at = m.find("\r\n\r\n");
  return at == std::string::npos ? "" : m.substr(at + 4);
}
inline std::string Tag(const std::string& header) {
  size_t at = header.find(";tag=");
  return at == std::string::npos ? "" : header.substr(at + 5);
}

const char kOffer[] =
    "v=0\r\no=bob 2890844526 2890844526 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\na=kice-ufrag:Rf9\r\nm=audio 49170 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n";

// The called party's answer to the provider's INVITE, To tag "bt".
inline std::string Answer(const std::string& invite, const std::string& status, int port,
                   const std::string& sdp = "") {
  std::string r = "SIP/2.0 " + status + "\r\n" + Line(invite, "Via") + "\r\n" +
                  Line(invite, "From") + "\r\n" + Line(invite, "To") + ";tag=bt\r\n" +
                  Line(invite, "Call-ID") + "\r\n" + Line(invite, "CSeq") + "\r\n" +
                  "Contact: <sip:bob@127.0.0.1:" + std::to_string(port) + ">\r\n";
  if (!sdp.empty()) r += "Content-Type: application/sdp\r\n";
  return r + "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

const char kAnswer[] =
    "v=0\r\no=bob 2890844527 2890844527 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\na=kice-ufrag:Bb7\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

class CallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port, "", _mtu), 0);
    _bob.OnlyFrom(_port);
    voiptest::UseLoopbackAddress();
    IVConfig* config = IBaseApi::GetBaseFactory()->GetConfig();
    config->SetAutoSave(false);
    for (const char* key : {"AcceptContactFilterAudio", "AcceptContactFilterVideo",
                            "AcceptContactFilterAV", "UseCommunicationDeflection",
                            "UseTerminatingIdentificationRestriction", "Supported100REL",
                            "Require100REL", "UsePrecondition", "UseSessionExpire",
                            "IncomingCallRingTime", "IncomingCallsRinging"}) {
      config->DeleteValue("VoIP", key);
    }
    std::vector<int32_t> codecs = {1, 2};
    _VoipMediaInfo audio = {1, codecs.data(), 2, 50000, 60000, 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
    _p = VoipEngineProvider::Get();
    _p->Reset();
    ASSERT_EQ(_p->AddVoipEngineListener(&_reports), 0);
    ASSERT_EQ(_p->Init(), 0);
    ASSERT_EQ(_p->Start(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    for (int i = 0; _p->SessionAt(i) != nullptr; ++i) {
      if (_p->SessionAt(i)->GetSession()) {
        VoipManager::Get()->DeregisterSession(_p->SessionAt(i)->GetSession());
      }
    }
    _p->Reset();
    VoipManager::Get()->Stop();
    IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
    if (QH_TestClockInstalled()) QH_TestClockRemove();
  }
  std::string Invite(const std::string& callId, const std::string& extra = "") {
    std::string sdp = kOffer;
    return "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
           callId + "\r\nMax-Forwards: 70\r\n"
           "From: \"Bob\" <sip:bob@biloxi.example.com>;tag=bobtag\r\n"
           "To: <sip:alice@example.com>\r\nCall-ID: " + callId + "@127.0.0.1\r\n"
           "CSeq: 1 INVITE\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(_bob.port) +
           ">\r\n" + extra + "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  }
  // A request of the remote party inside the dialog the 2xx set up.
  std::string InDialog(const std::string& method, const std::string& invite,
                       const std::string& toTag, int cseq) {
    return method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
           "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) + ";branch=z9hG4bK" +
           method + toTag + "\r\nMax-Forwards: 70\r\n" + Line(invite, "From") + "\r\n" +
           Line(invite, "To") + ";tag=" + toTag + "\r\n" + Line(invite, "Call-ID") +
           "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\nContent-Length: 0\r\n\r\n";
  }
  void PumpUntil(size_t reports) {
    for (int i = 0; i < 400 && _reports.all.size() < reports; ++i) siptest::PumpOnce();
  }
  // Pumps until a call reports the state (voip ID TYPE STATE ...); the call's id, 0 for none.
  int PumpUntilState(int state) {
    for (int i = 0; i < 400; ++i) {
      for (const std::string& r : _reports.all) {
        int id = 0, type = 0, s = 0;
        if (sscanf(r.c_str(), "voip %d %d %d", &id, &type, &s) == 3 && s == state) return id;
      }
      siptest::PumpOnce();
    }
    return 0;
  }
  // An incoming call reported to the provider; its INVITE text.
  std::string Arrive(const std::string& callId) {
    std::string invite = Invite(callId);
    size_t before = _reports.all.size();
    _bob.SendTo(_port, invite);
    EXPECT_FALSE(_inbox.Next("SIP/2.0 100").empty());
    PumpUntil(before + 1);
    return invite;
  }
  // Answers call id and acknowledges the 200; the To tag of the answer.
  std::string Connect(int id, const std::string& invite) {
    EXPECT_EQ(_p->Answer(id), 0);
    std::string ok = _inbox.Next("SIP/2.0 200");
    EXPECT_FALSE(ok.empty());
    std::string tag = Tag(Value(ok, "To"));
    std::string ack = InDialog("ACK", invite, tag, 1);
    size_t before = _reports.all.size();
    _bob.SendTo(_port, ack);
    PumpUntil(before + 1);
    return tag;
  }

  // An outgoing call dialled by the provider to the peer: its INVITE.
  std::string DialOut(int* id, int callType = 1) {
    EXPECT_EQ(_p->CreateSession(callType, id), 0);
    _target = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
    TS_OUTGOING_CALL_INFO info;
    info.toUri = _target.c_str();
    info.audioOfferType = 0;
    info.videoOfferType = 0;
    EXPECT_EQ(_p->DialUp(*id, &info), 0);
    std::string invite = _inbox.Next("INVITE ");
    EXPECT_FALSE(invite.empty());
    return invite;
  }
  // An outgoing call dialled by the provider and answered with kAnswer: its INVITE.
  std::string Dialled(int* id, int callType = 1) {
    std::string invite = DialOut(id, callType);
    size_t before = _reports.all.size();
    _bob.SendTo(_port, Answer(invite, "200 OK", _bob.port, kAnswer));
    for (int i = 0; i < 400 && _reports.Last().find(" 4 0 -1") == std::string::npos; ++i) {
      siptest::PumpOnce();
    }
    EXPECT_GT(_reports.all.size(), before);
    EXPECT_FALSE(_inbox.Next("ACK ").empty());
    return invite;
  }
  // The peer's answer to a request of ours inside the dialog, with extra header lines.
  void RespondTo(const std::string& request, const std::string& status, const std::string& sdp,
                 const std::string& extra = "") {
    std::string r = "SIP/2.0 " + status + "\r\n" + Line(request, "Via") + "\r\n" +
                    Line(request, "From") + "\r\n" + Line(request, "To") + "\r\n" +
                    Line(request, "Call-ID") + "\r\n" + Line(request, "CSeq") + "\r\n" +
                    "Contact: <" + _target + ">\r\n" + extra;
    if (!sdp.empty()) r += "Content-Type: application/sdp\r\n";
    r += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    _bob.SendTo(_port, r);
  }

  uint32_t _mtu = 0;  // the stack's default
  std::string _target;
  siptest::KernelPeer _bob{true};
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  VoipEngineProvider* _p = nullptr;
  Reports _reports;
};

}  // namespace provtest

#endif
