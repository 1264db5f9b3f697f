// One signalled call over the IMS stack: the refusals of each operation by state and argument,
// and against sipp (through kamailio for our own INVITE): an incoming call offered, rung,
// answered with our TSCP response and ended by sipp's BYE; one refused with our code; one hung
// up after our 200 (the BYE waits for sipp's ACK); one answered with a 183 first; an outgoing
// call whose CONNECT sipp answers in its 183 and 200, hung up by us; an H.264 line beside the
// audio, taken when it names the picture size of one of our codecs and refused otherwise. TSCP
// texts are the Python vector of the TSCP tests.
#include "SignalerTestSupport.h"

namespace signalertest {
namespace {

const char kOurIce[] = "a=kice-ufrag:Mine\r\na=kice-pwd:MinePasswordMinePass\r\n";
// What the IMS side hands over of sipp's offer: its a=kice lines, each ended by CR LF.
const std::string kDaveIce = std::string("a=kice-ufrag:Ufra\r\na=kice-pwd:PasswordPasswordPass\r\na=kice-tscp:") +
                             kConnectHead + "7|3\r\n";

ZTRefPtr<ZTSipSignalerConnectionAdapter> NewConnection() {
  return ZTRefPtr<ZTSipSignalerConnectionAdapter>(new ZTSipSignalerConnectionAdapter(Adapter()), true);
}

TEST_F(SignalerTest, ConnectionOperationsRefuseOutsideTheirState) {
  ZTRefPtr<ZTSipSignalerConnectionAdapter> c = NewConnection();
  EXPECT_EQ(c->getConnectionId(), 0xFFFFFFFFu);
  EXPECT_EQ(c->getProfileId(), 0xFFFFFFFFu);
  EXPECT_EQ(c->getState(), TSCS_IDLE);
  // No TSCP writer before the adapter's thread runs.
  EXPECT_FALSE(c->connect("sip:bob@example.com", 3, kOurIce, ""));
  StartAdapter();
  EXPECT_FALSE(c->connect("", 3, kOurIce, ""));
  EXPECT_TRUE(Logged("to_id is empty"));
  EXPECT_FALSE(c->connect("sip:bob@example.com", 3, "", ""));
  EXPECT_TRUE(Logged("local_desc is empty"));
  EXPECT_FALSE(c->accept(kOurIce));
  EXPECT_TRUE(Logged("Connection is not INCOMING state. Can't accept"));
  EXPECT_FALSE(c->alerting(180, kOurIce));
  EXPECT_FALSE(c->close(0));
  EXPECT_TRUE(Logged("Invalid state(-1)"));
  TS_CALL_AUDIO_NEGO_INFO audio;
  TS_CALL_VIDEO_NEGO_INFO video;
  EXPECT_FALSE(c->getAudioNegoInfo(&audio));
  EXPECT_FALSE(c->getVideoNegoInfo(&video));
  EXPECT_EQ(Adapter().getPendingRequestCount(), 0u);

  c->setState(TSCS_INCOMING);
  EXPECT_FALSE(c->connect("sip:bob@example.com", 3, kOurIce, ""));
  EXPECT_TRUE(Logged("Invalid state(0)"));
  // Only 180 and 183 are alerting codes.
  EXPECT_FALSE(c->alerting(181, kOurIce));
  // Dialling, closed and redirect are no states of a connection.
  for (zt_s32 s : {CALL_STATE_DIALING, CALL_STATE_CLOSED, CALL_STATE_REDIRECT}) {
    c->onConnectionState(s, 0);
    EXPECT_EQ(c->getState(), TSCS_INCOMING) << s;
  }
  EXPECT_TRUE(Logged("TS_CALL_STATE 7 is ignored"));
  c->setState(TSCS_DISCONNECTED);
  EXPECT_FALSE(c->close(0));
  EXPECT_FALSE(Heard().HasPrefix("state"));
}

// sipp's INVITE with a CONNECT for profile 3 and the given further media lines, then the given
// steps.
std::string IncomingCall(const std::string& steps, const std::string& moreMedia = "") {
  return Scenario(InviteTo(IceWith(std::string("      a=kice-tscp:") + kConnectHead + "7|3\n"), moreMedia) +
                  "  <recv response=\"100\" optional=\"true\" response_txn=\"invite\"/>\n" + steps);
}

// A response of ours whose body carries our TSCP answer to sipp's CONNECT and, when given, a
// match of bodyRegexp as well.
std::string RecvWithTscpAnswer(int code, bool optional = false, const std::string& bodyRegexp = "") {
  const std::string n = std::to_string(code);
  return "  <recv response=\"" + n + "\" response_txn=\"invite\"" + (optional ? " optional=\"true\"" : "") +
         ">\n    <action>\n"
         "      <ereg regexp=\"a=kice-tscp:1\\|AbCdEfGh12345678\\|200\\| \\|[0-9]+\\|\" search_in=\"body\""
         " check_it=\"true\" assign_to=\"answer" + n + "\"/>\n" +
         (bodyRegexp.empty() ? "" : "      <ereg regexp=\"" + bodyRegexp + "\" search_in=\"body\" check_it=\"true\""
                                    " assign_to=\"media" + n + "\"/>\n") +
         "    </action>\n  </recv>\n  <Reference variables=\"answer" + n +
         (bodyRegexp.empty() ? "" : ",media" + n) + "\"/>\n";
}

class ConnectionKamailioTest : public SignalerKamailioTest {
 protected:
  // Waits for the call sipp offers and checks what the connection holds of it.
  ZTRefPtr<ZTSipSignalerConnectionAdapter> Offered() {
    EXPECT_TRUE(Eventually([] { return !Heard().Incoming().isNull(); }, 15000)) << Heard().Dump();
    ZTRefPtr<ZTSignalerConnection> c = Heard().Incoming();
    if (c.isNull()) return ZTRefPtr<ZTSipSignalerConnectionAdapter>();
    EXPECT_EQ(c->getState(), TSCS_INCOMING);
    EXPECT_EQ(c->getProfileId(), 3u);
    // The remote contact of a received call is the caller's display name.
    EXPECT_EQ(S(c->getOppositeId()), "Dave");
    EXPECT_EQ(S(c->getRemoteDescription()), kDaveIce);
    return ZTRefPtr<ZTSipSignalerConnectionAdapter>(static_cast<ZTSipSignalerConnectionAdapter*>(c.get()));
  }
  // kamailio and the adapter brought up, then sipp calling us straight, its INVITE followed by
  // the given steps: the connection that the call made, or null.
  ZTRefPtr<ZTSipSignalerConnectionAdapter> CallFromSipp(const std::string& steps, const std::string& moreMedia = "") {
    Bring(kamailio, sippPort);
    if (HasFatalFailure()) return ZTRefPtr<ZTSipSignalerConnectionAdapter>();
    EXPECT_TRUE(sipp.Start(IncomingCall(steps, moreMedia), sippPort, kamailio.LocalPort()));
    return Offered();
  }
  std::string Line(ZTSignalerConnection* c, zt_signaler_connection_state s, int e) {
    return "state " + std::to_string(c->getConnectionId()) + " " + std::to_string(s) + " " + std::to_string(e);
  }

  int sippPort = qxtest::FreeLoopbackPort(true);
  Registrar kamailio;
  Sipp sipp;
};

TEST_F(ConnectionKamailioTest, IncomingCallIsRungAnsweredAndEndedByThePeer) {
  ZTRefPtr<ZTSipSignalerConnectionAdapter> c =
      CallFromSipp("  <recv response=\"180\" response_txn=\"invite\"/>\n" + RecvWithTscpAnswer(200) +
                   InDialog("ACK", 1, " ack_txn=\"invite\"") +
                   "  <pause milliseconds=\"1500\"/>\n" +
                   InDialog("BYE", 2, " retrans=\"500\" start_txn=\"bye\"") +
                   "  <recv response=\"200\" response_txn=\"bye\"/>\n");
  ASSERT_FALSE(c.isNull()) << sipp.Errors();
  EXPECT_TRUE(Heard().Has(Line(c.get(), TSCS_INCOMING, 0)));
  EXPECT_TRUE(c->alerting(180, kOurIce));
  EXPECT_EQ(c->getState(), TSCS_INCOMING);
  ASSERT_TRUE(c->accept(kOurIce));
  // sipp acknowledges at once: its ACK may have connected the call before accept returned (the
  // held ACK's case pins the answered state).
  const zt_signaler_connection_state answered = c->getState();
  EXPECT_TRUE(answered == TSCS_ACCEPTED || answered == TSCS_CONNECTED) << answered;
  EXPECT_EQ(S(c->getLocalDescription()), std::string(kOurIce) + "a=kice-tscp:1|AbCdEfGh12345678|200| |" +
                                             std::to_string(c->getConnectionId()) + "|\r\n");
  ASSERT_TRUE(Eventually([&] { return Heard().Has(Line(c.get(), TSCS_CONNECTED, 0)); })) << Heard().Dump();
  // However late the caller's thread came back from accept, the ACK's state holds.
  EXPECT_EQ(c->getState(), TSCS_CONNECTED);
  // sipp offered PCMU only (RFC 3551: payload type 0) from the port of its m-line.
  TS_CALL_AUDIO_NEGO_INFO audio = {};
  EXPECT_TRUE(c->getAudioNegoInfo(&audio));
  EXPECT_EQ(audio.payloadType, 0);
  EXPECT_EQ(audio.remotePort, 40200);
  EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
  EXPECT_TRUE(Eventually([&] { return Heard().HasPrefix(Line(c.get(), TSCS_DISCONNECTED, 0).substr(0, 10)); }))
      << Heard().Dump();
  EXPECT_EQ(c->getState(), TSCS_DISCONNECTED);
  EXPECT_FALSE(c->close(0));
}

// sipp's H.264 line (RFC 6184: payload type 96, Constrained Baseline level 3.1, non-interleaved
// mode) beside its audio; sizeLine names the picture size or is empty.
std::string H264Line(const std::string& sizeLine) {
  return "      m=video 40202 RTP/AVP 96\n      a=rtpmap:96 H264/90000\n"
         "      a=fmtp:96 profile-level-id=42e01f;packetization-mode=1\n" + sizeLine;
}

class VideoKamailioTest : public ConnectionKamailioTest {
 protected:
  // Answers sipp's call with the given video line, whose answer line sipp matches with
  // answerLine, and reads the negotiated video once the call is connected; sipp then hangs up.
  void AnswerWithVideo(const std::string& videoLine, const std::string& answerLine) {
    ZTRefPtr<ZTSipSignalerConnectionAdapter> c =
        CallFromSipp(RecvWithTscpAnswer(200, false, answerLine) + InDialog("ACK", 1, " ack_txn=\"invite\"") +
                         "  <pause milliseconds=\"800\"/>\n" +
                         InDialog("BYE", 2, " retrans=\"500\" start_txn=\"bye\"") +
                         "  <recv response=\"200\" response_txn=\"bye\"/>\n",
                     videoLine);
    ASSERT_FALSE(c.isNull()) << sipp.Errors();
    ASSERT_TRUE(c->accept(kOurIce));
    ASSERT_TRUE(Eventually([&] { return Heard().Has(Line(c.get(), TSCS_CONNECTED, 0)); })) << Heard().Dump();
    EXPECT_TRUE(c->getVideoNegoInfo(&video));
    TS_CALL_AUDIO_NEGO_INFO audio = {};
    EXPECT_TRUE(c->getAudioNegoInfo(&audio));
    EXPECT_EQ(audio.payloadType, 0);
    EXPECT_EQ(audio.remotePort, 40200);
    EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
  }

  // The VGA H.264 codec (the signaller's first) under sipp's number, both ways.
  void ExpectVgaUnderTheOfferedNumber() {
    EXPECT_EQ(video.payloadType, 96);
    EXPECT_EQ(video.remotePort, 40202);
    EXPECT_NE(video.localPort, 0);
    EXPECT_EQ(video.width, 640);
    EXPECT_EQ(video.height, 480);
    EXPECT_EQ(video.send, 1);
    EXPECT_EQ(video.receive, 1);
  }

  TS_CALL_VIDEO_NEGO_INFO video = {};
};

TEST_F(VideoKamailioTest, SizedH264LineIsAnsweredWithTheOfferedPayloadType) {
  // 640x480 is the picture size of the VGA H.264 codec the signaller gives the stack; the
  // answer keeps the offered number (RFC 3264 6.1).
  AnswerWithVideo(H264Line("      a=framesize:96 640-480\n"), "m=video [1-9][0-9]* RTP/AVP 96[^0-9]");
  ExpectVgaUnderTheOfferedNumber();
}

TEST_F(VideoKamailioTest, H264LineWithoutPictureSizeIsAnsweredWithTheFirstH264Codec) {
  // RFC 6184 leaves the size parameters optional (the sizes then come in-band): the line is
  // taken by the first H.264 codec the signaller gives the stack, VGA 640x480, under the
  // offered number.
  AnswerWithVideo(H264Line(""), "m=video [1-9][0-9]* RTP/AVP 96[^0-9]");
  ExpectVgaUnderTheOfferedNumber();
}

TEST_F(ConnectionKamailioTest, IncomingCallClosedWhileOfferedIsRefusedWithTheCode) {
  ZTRefPtr<ZTSipSignalerConnectionAdapter> c =
      CallFromSipp("  <recv response=\"486\" response_txn=\"invite\"/>\n" +
                   InDialog("ACK", 1, " ack_txn=\"invite\""));
  ASSERT_FALSE(c.isNull()) << sipp.Errors();
  EXPECT_TRUE(c->close(486));
  EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
}

TEST_F(ConnectionKamailioTest, AnsweredCallHungUpBeforeItsAckEndsWithBye) {
  // sipp holds its ACK back, so that our hang-up meets the call answered but not yet connected.
  ZTRefPtr<ZTSipSignalerConnectionAdapter> c =
      CallFromSipp(RecvWithTscpAnswer(200) + "  <pause milliseconds=\"800\"/>\n" +
                   InDialog("ACK", 1, " ack_txn=\"invite\"") +
                   "  <recv request=\"BYE\"/>\n" +
                   Answer("200 OK", false));
  ASSERT_FALSE(c.isNull()) << sipp.Errors();
  ASSERT_TRUE(c->accept(kOurIce));
  EXPECT_EQ(c->getState(), TSCS_ACCEPTED);
  EXPECT_TRUE(c->close(486));
  EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
  EXPECT_TRUE(Eventually([&] { return c->getState() == TSCS_DISCONNECTED; })) << Heard().Dump();
}

TEST_F(ConnectionKamailioTest, SessionProgressCarriesTheAnswerAndAHangUpThenDeclines) {
  ZTRefPtr<ZTSipSignalerConnectionAdapter> c =
      CallFromSipp(RecvWithTscpAnswer(183) + "  <recv response=\"603\" response_txn=\"invite\"/>\n" +
                   InDialog("ACK", 1, " ack_txn=\"invite\""));
  ASSERT_FALSE(c.isNull()) << sipp.Errors();
  ASSERT_TRUE(c->alerting(183, kOurIce));
  EXPECT_TRUE(Eventually([&] { return Heard().Has(Line(c.get(), TSCS_ALERTING, 0)); })) << Heard().Dump();
  EXPECT_EQ(c->getState(), TSCS_ALERTING);
  EXPECT_FALSE(c->accept(kOurIce));
  // Hung up before answering: refused, and a success code is no refusal (603 Decline instead).
  EXPECT_TRUE(c->close(200));
  EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
}

TEST_F(ConnectionKamailioTest, OutgoingCallIsAnsweredWithTheTscpResponseAndHungUp) {
  Bring(kamailio, sippPort);
  const std::string sdp =
      "      v=0\n      o=bob 1 1 IN IP4 [local_ip]\n      s=-\n      c=IN IP4 [local_ip]\n      t=0 0\n"
      "      a=kice-ufrag:Peer\n      a=kice-pwd:PeerPasswordPeerPass\n"
      "      a=kice-tscp:1|[$tid]|200| |9|\n"
      "      m=audio 40300 RTP/AVP 0\n      a=rtpmap:0 PCMU/8000\n";
  // sipp's answers keep kamailio on the dialog's route (RFC 3261 12.1.1).
  const std::string dialog = "      [last_Record-Route:]\n      Contact: <sip:bob@[local_ip]:[local_port]>\n";
  ASSERT_TRUE(sipp.Start(
      Scenario("  <recv request=\"INVITE\">\n    <action>\n"
               "      <ereg regexp=\"a=kice-tscp:0\\|([A-Za-z0-9+]{16})\\|5\\|[0-9a-f]{32}\\|[0-9]+\\|3\" search_in=\"body\""
               " check_it=\"true\" assign_to=\"line,tid\"/>\n    </action>\n  </recv>\n"
               "  <Reference variables=\"line\"/>\n" +
               Answer("180 Ringing", true, "", dialog) + Answer("183 Session Progress", true, "", dialog, sdp) +
               "  <pause milliseconds=\"300\"/>\n" + Answer("200 OK", true, " retrans=\"500\"", dialog, sdp) +
               "  <recv request=\"ACK\"/>\n  <recv request=\"BYE\"/>\n" +
               Answer("200 OK", false)),
      sippPort, 0));
  ASSERT_TRUE(siptest::WaitForUdpBound(sippPort, 10000));
  ZTRefPtr<ZTSignalerConnection> ref;
  ASSERT_TRUE(Adapter().createConnection(ref));
  ASSERT_FALSE(ref.isNull());
  ZTSignalerConnection* c = ref.get();
  EXPECT_EQ(c->getState(), TSCS_IDLE);
  ASSERT_TRUE(c->connect("sip:bob@example.com", 3, kOurIce, "unused"));
  EXPECT_EQ(c->getState(), TSCS_ALERTING);
  EXPECT_EQ(Adapter().getPendingRequestCount(), 1u);
  EXPECT_FALSE(c->accept(kOurIce));
  // Our description: the ICE lines, then the CONNECT (id|profile) last.
  std::string local = S(c->getLocalDescription());
  std::string head = std::string(kOurIce) + "a=kice-tscp:0|";
  ASSERT_EQ(local.compare(0, head.size(), head), 0) << local;
  std::string tail = "|" + std::to_string(c->getConnectionId()) + "|3\r\n";
  EXPECT_EQ(local.substr(local.size() - tail.size()), tail) << local;

  ASSERT_TRUE(Eventually([&] { return Heard().Has(Line(c, TSCS_CONNECTED, 0)); }, 15000))
      << Heard().Dump() << sipp.Errors() << kamailio.Log();
  // The 180 without ICE lines was no event; the 183 with them was.
  {
    std::lock_guard<std::mutex> g(Heard().mu);
    int alerting = 0;
    for (auto& l : Heard().lines) alerting += l == Line(c, TSCS_ALERTING, 0);
    EXPECT_EQ(alerting, 1) << Heard().Dump();
  }
  EXPECT_TRUE(Logged("Empty alert message is ignore.."));
  EXPECT_EQ(Adapter().getPendingRequestCount(), 0u);
  std::string peer = S(c->getRemoteDescription());
  EXPECT_EQ(peer.compare(0, 44, "a=kice-ufrag:Peer\r\na=kice-pwd:PeerPasswordPe"), 0) << peer;
  EXPECT_NE(peer.find("|200| |9|\r\n"), std::string::npos) << peer;
  ASSERT_TRUE(c->close(0));
  EXPECT_EQ(sipp.Wait(), 0) << sipp.Errors();
  EXPECT_TRUE(Eventually([&] { return c->getState() == TSCS_DISCONNECTED; })) << Heard().Dump();
  // The 200 to our BYE came back through kamailio on the dialog's route (RFC 3261 12.2.1.1):
  // the IMS side then closes the session (state 7), which no listed connection hears any more.
  std::string closed = "call " + std::to_string(c->getConnectionId()) + " state 7: no connection";
  EXPECT_TRUE(Eventually([&] { return Logged(closed); })) << Dump();
}

}  // namespace
}  // namespace signalertest
