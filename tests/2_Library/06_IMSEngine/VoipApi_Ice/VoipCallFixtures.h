// Fixtures of the call tests: the SIP stack on loopback with the call manager started, and a
// kernel UDP socket playing the other party (the called party of an outgoing call, the caller
// of an incoming one), with helpers that write its messages by hand.
#ifndef QX_TESTS_VOIPAPI_VOIPCALLFIXTURES_H
#define QX_TESTS_VOIPAPI_VOIPCALLFIXTURES_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVConfig.h"
#include "BaseApi/IVSocketManager.h"
#include "InviteSessionTestUtil.h"
#include "SipApi/IInviteSessionFactory.h"
#include "SipKernelPeer.h"
#include "SipStackManager.h"
#include "SipStackTestUtil.h"
#include "VoipManager.h"
#include "VoipSession.h"
#include "VoipTestUtil.h"

namespace voiptest {

using invitetest::Value;
using siptest::Line;

inline std::string FirstLine(const std::string& t) { return t.substr(0, t.find("\r\n")); }
inline std::string Body(const std::string& m) {
  size_t at = m.find("\r\n\r\n");
  return at == std::string::npos ? "" : m.substr(at + 4);
}

// An answer of the called party: PCMU on port 49172 (RFC 3551 payload type 0).
const char kAnswer[] =
    "v=0\r\no=bob 2890844527 2890844527 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49172 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n";

class OutgoingCallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _bob.OnlyFrom(_port);
    voiptest::UseLoopbackAddress();
    _config = IBaseApi::GetBaseFactory()->GetConfig();
    _config->SetAutoSave(false);
    for (const char* key : {"Supported100REL", "Require100REL", "UsePrecondition",
                            "UseSessionExpire", "SessionExpireRole", "UseInitialAuth",
                            "UseOriginatingIdentityRestriction"}) {
      _config->DeleteValue("VoIP", key);
    }
    std::vector<int32_t> codecs = {1, 2};
    _VoipMediaInfo audio = {1, codecs.data(), 2, static_cast<uint16_t>(voiptest::MediaPortBase()),
                            voiptest::MediaPortLast(), 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
    ASSERT_TRUE(VoipManager::Get()->Start());
    VRefPtr<IVoipSession> made;
    ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&made));
    _call = static_cast<VoipSession*>(made.Get());
    _call->SetStatusListener(&_status, &_data);
    _call->AddVoipNegotiationListener(&_nego);
    _param = voiptest::NewParam();
    _param->SetValue("VP_CallType", 1);
    _param->SetValue("AudioOfferType", 0);
    _param->SetValue("VideoOfferType", 0);
    _uri = "sip:bob@127.0.0.1:" + std::to_string(_bob.port);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    if (_call) VoipManager::Get()->DeregisterSession(_call.Get());
    _call = nullptr;
    VoipManager::Get()->Stop();
    IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  // A new call in place of the one the fixture holds (which goes unless kept elsewhere).
  void NewCall() {
    VRefPtr<IVoipSession> made;
    ASSERT_TRUE(IVoipFactory::GetVoipFactory()->CreateVoipSession(&made));
    _call = static_cast<VoipSession*>(made.Get());
    _call->SetStatusListener(&_status, &_data);
  }
  void Dial() {
    ASSERT_TRUE(_call->DialUp(_uri.c_str(), _param.Get()));
    _invite = _inbox.Next("INVITE ");
    ASSERT_FALSE(_invite.empty());
  }
  // The called party's response to the INVITE, To tag "bt", with an SDP body when given.
  void Respond(const std::string& status, const std::string& sdp = "",
               const std::string& extra = "") {
    RespondTo(_invite, status, sdp, extra, "bt");
  }
  // Dialled and answered: the call connected and its ACK sent, the events cleared.
  void Connect() {
    Dial();
    Respond("200 OK", kAnswer);
    PumpUntil(1);
    ASSERT_EQ(_status.events, std::vector<std::string>({"connected"}));
    ASSERT_FALSE(_inbox.Next("ACK ").empty());
    _status.events.clear();
  }
  // The peer's answer to a request of ours (inside the dialog, or toTag given), with extra
  // header lines.
  void RespondTo(const std::string& request, const std::string& status,
                 const std::string& sdp = "", const std::string& extra = "",
                 const std::string& toTag = "") {
    std::string r = "SIP/2.0 " + status + "\r\n" + Line(request, "Via") + "\r\n" +
                    Line(request, "From") + "\r\n" + Line(request, "To") +
                    (toTag.empty() ? "" : ";tag=" + toTag) + "\r\n" + Line(request, "Call-ID") +
                    "\r\n" + Line(request, "CSeq") + "\r\n" + "Contact: <" + _uri + ">\r\n" +
                    extra;
    if (!sdp.empty()) r += "Content-Type: application/sdp\r\n";
    r += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    _bob.SendTo(_port, r);
  }
  void PumpUntil(size_t events) {
    for (int i = 0; i < 400 && _status.events.size() < events; ++i) siptest::PumpOnce();
  }
  // A request of the called party inside the dialog.
  void Request(const std::string& method, int cseq) {
    std::string from = Value(_invite, "To") + ";tag=bt";
    _bob.SendTo(_port, method + " sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                ";branch=z9hG4bKbob" + method + "\r\nMax-Forwards: 70\r\nFrom: " + from +
                "\r\nTo: " + Value(_invite, "From") + "\r\n" + Line(_invite, "Call-ID") +
                "\r\nCSeq: " + std::to_string(cseq) + " " + method + "\r\n"
                "Content-Length: 0\r\n\r\n");
  }

  siptest::KernelPeer _bob{true};
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  int _data = 0;
  std::string _uri;
  std::string _invite;
  IVConfig* _config = nullptr;
  StatusRecorder _status;
  NegotiationRecorder _nego;
  VRefPtr<IVParam> _param;
  VRefPtr<VoipSession> _call;
};

inline std::string Tag(const std::string& header) {
  size_t at = header.find(";tag=");
  return at == std::string::npos ? "" : header.substr(at + 5);
}

const char kOffer[] =
    "v=0\r\no=bob 2890844526 2890844526 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\na=kice-ufrag:Rf9\r\nm=audio 49170 RTP/AVP 0 8\r\na=rtpmap:0 PCMU/8000\r\n"
    "a=rtpmap:8 PCMA/8000\r\n";
const char kAnswerInAck[] =
    "v=0\r\no=bob 2890844527 2890844527 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\n"
    "t=0 0\r\nm=audio 49174 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\n";

// The provider's place: keeps every call it is offered.
class Calls : public IVoipSessionListener {
 public:
  void OnVoipSessionIncoming(IVoipSession* call, ISipRequest*, void* d) override {
    offered.push_back(VRefPtr<IVoipSession>(call));
    data = d;
  }
  void OnVoipSessionAutoRejected(IVoipSession*, ISipRequest*, int code) override {
    rejected.push_back(code);
  }
  std::vector<VRefPtr<IVoipSession> > offered;
  std::vector<int> rejected;
  void* data = nullptr;
};

class IncomingCallFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(IBaseApi::GetBaseFactory()->GetSocketManager()->Open(), 0);
    ASSERT_EQ(siptest::StartLoopbackStack(&_port), 0);
    _bob.OnlyFrom(_port);
    voiptest::UseLoopbackAddress();
    _config = IBaseApi::GetBaseFactory()->GetConfig();
    _config->SetAutoSave(false);
    for (const char* key : {"AcceptContactFilterAudio", "AcceptContactFilterVideo",
                            "AcceptContactFilterAV", "UseCommunicationDeflection",
                            "UseTerminatingIdentificationRestriction"}) {
      _config->DeleteValue("VoIP", key);
    }
    std::vector<int32_t> codecs = {1, 2};
    _VoipMediaInfo audio = {1, codecs.data(), 2, static_cast<uint16_t>(voiptest::MediaPortBase()),
                            voiptest::MediaPortLast(), 101, false};
    ASSERT_TRUE(VoipManager::Get()->SetMediaInfo(&audio));
    VoipManager::Get()->SetVoipSessionListener(&_calls, &_data);
    ASSERT_TRUE(VoipManager::Get()->Start());
    VoipManager::Get()->SetVoipSessionListener(&_calls, &_data);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    for (auto& c : _calls.offered) VoipManager::Get()->DeregisterSession(c.Get());
    _calls.offered.clear();
    VoipManager::Get()->Stop();
    IInviteSessionFactory::GetInviteSessionFactory()->GetInviteSessionManager()->Stop();
    SipStackManager::Get()->Stop();
    IBaseApi::GetBaseFactory()->GetSocketManager()->Close();
  }
  std::string Invite(const std::string& callId, const std::string& sdp,
                     const std::string& extra = "") {
    std::string m = "INVITE sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                    ";branch=z9hG4bK" + callId.substr(0, callId.find('@')) + "\r\nMax-Forwards: 70\r\n"
                    "From: \"Bob\" <sip:bob@biloxi.example.com>;tag=bobtag\r\n"
                    "To: <sip:alice@example.com>\r\nCall-ID: " + callId + "\r\n"
                    "CSeq: 1 INVITE\r\nContact: <sip:bob@127.0.0.1:" + std::to_string(_bob.port) +
                    ">\r\n" + extra;
    if (!sdp.empty()) m += "Content-Type: application/sdp\r\n";
    m += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    return m;
  }
  void Send(const std::string& m) { _bob.SendTo(_port, m); }
  void Pump(int n = 200) {
    for (int i = 0; i < n; ++i) siptest::PumpOnce();
  }
  // The ACK for a 2xx whose To tag is given.
  std::string Ack(const std::string& invite, const std::string& toTag, const std::string& sdp) {
    std::string m = "ACK sip:alice@127.0.0.1:" + std::to_string(_port) + " SIP/2.0\r\n"
                    "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(_bob.port) +
                    ";branch=z9hG4bKack" + toTag + "\r\nMax-Forwards: 70\r\n" +
                    Line(invite, "From") + "\r\n" + Line(invite, "To") + ";tag=" + toTag +
                    "\r\n" + Line(invite, "Call-ID") + "\r\nCSeq: 1 ACK\r\n";
    if (!sdp.empty()) m += "Content-Type: application/sdp\r\n";
    m += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    return m;
  }
  VoipSession* Offered(size_t i = 0) {
    return i < _calls.offered.size() ? static_cast<VoipSession*>(_calls.offered[i].Get()) : nullptr;
  }

  siptest::KernelPeer _bob{true};
  invitetest::Inbox _inbox{_bob};
  int _port = 0;
  int _data = 0;
  IVConfig* _config = nullptr;
  Calls _calls;
};

}  // namespace voiptest

#endif
