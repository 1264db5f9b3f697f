// The session with a recording transceiver: settings, identifiers, credentials, requests and
// their answers, automatic 400/401/420 answers, challenges answered once, time-outs.
#include "StunSessionTestSupport.h"

using namespace stuntest;

namespace {

class StunSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    ASSERT_TRUE(Factory()->CreateSession(&session));
    session->SetListener(&listener);
    session->SetTranceiver(&transceiver);
    ASSERT_EQ(0, session->Init(1, 500, 7, 16));
  }
  // Delivers bytes to the session as the transceiver would.
  int Receive(const Bytes& wire) {
    StunPeerInfo p = Peer();
    return transceiver.listener->OnReceiveData(&p, const_cast<unsigned char*>(wire.data()),
                                               static_cast<unsigned>(wire.size()));
  }
  // A response of the given type to the request sent last, encoded with the credential.
  Bytes Answer(unsigned short type, StunCredentialInfo* cred, unsigned int code = 0,
               bool challenge = false, const char* nonce = "n-2") {
    VRefPtr<IStunMessage> m = NewMessage();
    m->SetType(type);
    m->SetTransactionId(transceiver.sent.back().id.data());
    if (code) m->AddAttributeErrorCode(0x0009, static_cast<unsigned short>(code), "x");
    if (challenge) {
      m->AddAttributeString(0x0014, "quorvix.test");
      m->AddAttributeValue(0x0015, reinterpret_cast<unsigned char*>(const_cast<char*>(nonce)),
                           static_cast<unsigned>(strlen(nonce)));
    }
    m->AddAttributeSockAddr(0x0020, "192.0.2.1", 32853, true);
    VRefPtr<IVStream> out = NewStream();
    EXPECT_EQ(0, m->Encode(out.Get(), cred));
    return BytesOf(out.Get());
  }
  VRefPtr<IStunMessage> Binding() {
    VRefPtr<IStunMessage> m = NewMessage();
    m->SetType(0x0001);
    return m;
  }
  VRefPtr<IStunSession> session;
  RecordingListener listener;
  RecordingTransceiver transceiver;
};

TEST_F(StunSessionTest, InitNeedsTransceiverAndListener) {
  VRefPtr<IStunSession> bare;
  ASSERT_TRUE(Factory()->CreateSession(&bare));
  EXPECT_EQ(-1, bare->Init(1, 500, 7, 16));
  EXPECT_TRUE(Logged("<Bad Param> (m_transceiver)"));
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> m = Binding();
  EXPECT_EQ(-1, bare->SendRequest(m.Get(), &p, 0));
  EXPECT_TRUE(Logged("<Bad Param> (peerInfo->channel < m_MaxChannel)"));
  RecordingTransceiver t;
  bare->SetTranceiver(&t);
  EXPECT_EQ(-1, bare->Init(1, 500, 7, 16));
  EXPECT_TRUE(Logged("<Bad Param> (m_listener != VINVALID_GUID)"));
}

TEST_F(StunSessionTest, RequestsCarryTheTimingAndAFreshRandomId) {
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> first = Binding();
  VRefPtr<IStunMessage> second = Binding();
  ASSERT_EQ(0, session->SendRequest(first.Get(), &p, 0));
  ASSERT_EQ(0, session->SendRequest(second.Get(), &p, 0));
  ASSERT_EQ(2u, transceiver.sent.size());
  EXPECT_EQ(500, transceiver.sent[0].rto);
  EXPECT_EQ(7, transceiver.sent[0].rc);
  EXPECT_EQ(16, transceiver.sent[0].rm);
  EXPECT_NE(transceiver.sent[0].id, transceiver.sent[1].id);
  EXPECT_NE(Bytes(12, 0), transceiver.sent[0].id);
  EXPECT_EQ(transceiver.sent[0].id, Bytes(transceiver.sent[0].wire.begin() + 8,
                                          transceiver.sent[0].wire.begin() + 20));
  // The same message again keeps its identifier: two records, the older one found first.
  ASSERT_EQ(0, session->SendRequest(first.Get(), &p, 0));
  EXPECT_EQ(transceiver.sent[0].id, transceiver.sent[2].id);
  StunPeerInfo other = Peer(1);
  EXPECT_EQ(-1, session->SendRequest(first.Get(), &other, 0));
}

TEST_F(StunSessionTest, SuccessResponseReachesTheListenerOnce) {
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> m = Binding();
  ASSERT_EQ(0, session->SendRequest(m.Get(), &p, 0));
  ASSERT_EQ(0, Receive(Answer(0x0101, nullptr)));
  ASSERT_EQ(1u, listener.heard.size());
  EXPECT_EQ("response", listener.heard[0].event);
  IStunTransaction* record =
      session->GetTransaction(reinterpret_cast<StunTransactionID*>(transceiver.sent[0].id.data()));
  ASSERT_NE(nullptr, record);
  ASSERT_NE(nullptr, record->GetResponse());
  auto* mapped = static_cast<IStunAttributeSockAddr*>(record->GetResponse()->GetAttribute(0x0020));
  ASSERT_NE(nullptr, mapped);
  EXPECT_STREQ("192.0.2.1", mapped->GetAddress()->GetAddressString().GetConstData());
  // A response for no record, and one with a bad fingerprint, are dropped.
  Bytes stray = Answer(0x0101, nullptr);
  stray[10] ^= 0xff;
  EXPECT_EQ(-1, Receive(stray));
  EXPECT_TRUE(Logged("Warring!!! Can't find transaction (STUN_REQUEST_CLASS)"));
  EXPECT_EQ(1u, listener.heard.size());
}

TEST_F(StunSessionTest, ShortTermRequestsAreCheckedAndAnsweredByTheSession) {
  StunCredentialInfo mine;
  mine.type = 1;
  mine.localUsername = "B:A";
  mine.localPassword = "b-pass";
  mine.remoteUsername = "A:B";
  mine.remotePassword = "a-pass";
  ASSERT_NE(0ULL, session->AddCredential(&mine));
  StunCredentialInfo peer = mine;
  peer.localUsername = "A:B";
  peer.localPassword = "a-pass";
  peer.remotePassword = "b-pass";
  StunCredentialInfo wrong = peer;
  wrong.localPassword = "guess";
  StunCredentialInfo stranger = peer;
  stranger.localUsername = "C:B";
  struct Case {
    const char* name;
    StunCredentialInfo* cred;
    unsigned int answer;  // 0: reported to the listener
  };
  Case cases[] = {{"no USERNAME", nullptr, 400},
                  {"unknown user", &stranger, 401},
                  {"wrong integrity", &wrong, 401},
                  {"right integrity", &peer, 0}};
  unsigned char id[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 0};
  for (Case& c : cases) {
    transceiver.sent.clear();
    listener.heard.clear();
    ++id[11];
    VRefPtr<IStunMessage> req = Binding();
    req->SetTransactionId(id);
    VRefPtr<IVStream> out = NewStream();
    ASSERT_EQ(0, req->Encode(out.Get(), c.cred));
    EXPECT_EQ(0, Receive(BytesOf(out.Get()))) << c.name;
    if (c.answer) {
      ASSERT_EQ(1u, transceiver.sent.size()) << c.name;
      VRefPtr<IStunMessage> answer = Decoded(transceiver.sent[0].wire);
      EXPECT_EQ(0x0111, answer->GetType()) << c.name;
      EXPECT_EQ(c.answer, ErrorCodeOf(answer.Get())) << c.name;
      EXPECT_TRUE(listener.heard.empty()) << c.name;
    } else {
      EXPECT_TRUE(transceiver.sent.empty()) << c.name;
      ASSERT_EQ(1u, listener.heard.size()) << c.name;
      EXPECT_EQ("request", listener.heard[0].event);
    }
  }
}

TEST_F(StunSessionTest, UnknownRequiredAttributesGetA420AndStillReachTheListener) {
  Bytes wire = FromHex(
      "00 01 00 08 21 12 a4 42 01 02 03 04 05 06 07 08 09 0a 0b 0c 00 03 00 04 00 00 00 00");
  ASSERT_EQ(0, Receive(wire));
  ASSERT_EQ(1u, transceiver.sent.size());
  VRefPtr<IStunMessage> answer = Decoded(transceiver.sent[0].wire);
  EXPECT_EQ(0x0111, answer->GetType());
  EXPECT_EQ(420u, ErrorCodeOf(answer.Get()));
  auto* unknown = static_cast<IStunAttributeUnknown*>(answer->GetAttribute(0x000A));
  ASSERT_NE(nullptr, unknown);
  EXPECT_EQ(0x0003, unknown->GetUnknownAttributeType(0));
  ASSERT_EQ(1u, listener.heard.size());
  // One record is left for the listener's own answer, and only one.
  StunTransactionID id;
  memcpy(id.id, wire.data() + 8, 12);
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> ok = NewMessage();
  EXPECT_EQ(0, session->SendResponse(&id, ok.Get(), &p, 0));
  EXPECT_EQ(0x0101, Decoded(transceiver.sent[1].wire)->GetType());
  VRefPtr<IStunMessage> again = NewMessage();
  EXPECT_EQ(-1, session->SendResponse(&id, again.Get(), &p, 0));
  EXPECT_TRUE(Logged("Failed match-transaction-ID"));
}

TEST_F(StunSessionTest, LongTermChallengeIsAnsweredOnceWithTheNewNonce) {
  StunCredentialInfo cred;
  cred.type = 2;
  cred.localUsername = "alice";
  cred.localPassword = "wonderland";
  unsigned long long key = session->AddCredential(&cred);
  ASSERT_NE(0ULL, key);
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> m = Binding();
  ASSERT_EQ(0, session->SendRequest(m.Get(), &p, key));
  EXPECT_EQ(nullptr, Decoded(transceiver.sent[0].wire)->GetAttribute(0x0008));
  Bytes challenge = Answer(0x0111, nullptr, 401, true);
  ASSERT_EQ(0, Receive(challenge));
  EXPECT_TRUE(listener.heard.empty());
  ASSERT_EQ(2u, transceiver.sent.size());
  // The same challenge again (the server answering a retransmission of the first request):
  // dropped, no third request, nothing heard.
  EXPECT_EQ(-1, Receive(challenge));
  EXPECT_EQ(2u, transceiver.sent.size());
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_NE(transceiver.sent[0].id, transceiver.sent[1].id);
  VRefPtr<IStunMessage> retry = Decoded(transceiver.sent[1].wire);
  ASSERT_NE(nullptr, retry->GetAttribute(0x0008));
  VString nonce;
  static_cast<IStunAttributeValue*>(retry->GetAttribute(0x0015))->GetValueAsString(nonce);
  EXPECT_STREQ("n-2", nonce.GetConstData());
  EXPECT_STREQ("n-2", session->GetCredential(key)->nonce.GetConstData());
  // A second challenge goes to the listener: no third request.
  ASSERT_EQ(0, Receive(Answer(0x0111, nullptr, 401, true)));
  EXPECT_EQ(2u, transceiver.sent.size());
  ASSERT_EQ(1u, listener.heard.size());
  EXPECT_EQ("response", listener.heard[0].event);
}

// The attribute types of an encoded message, in wire order.
std::vector<unsigned short> AttributeTypes(const Bytes& wire) {
  std::vector<unsigned short> types;
  for (size_t at = 20; at + 4 <= wire.size();) {
    types.push_back(static_cast<unsigned short>(wire[at] << 8 | wire[at + 1]));
    at += 4 + ((static_cast<size_t>(wire[at + 2] << 8 | wire[at + 3]) + 3) & ~size_t{3});
  }
  return types;
}

TEST_F(StunSessionTest, StaleNonceToTheRetryIsAnsweredWhileItsNonceIsFresh) {
  // The answers a server gives to each request in turn, the requests sent, and the code the
  // listener hears.
  struct Case {
    const char* name;
    std::vector<std::pair<unsigned, const char*>> answers;
    size_t requests;
    unsigned heard;
    bool fingerprint;
  };
  const std::vector<Case> cases = {
      {"second nonce, then wrong password", {{401, "n-1"}, {438, "n-2"}, {401, "n-2"}}, 3, 401, false},
      {"the same with a fingerprint", {{401, "n-1"}, {438, "n-2"}, {401, "n-2"}}, 3, 401, true},
      {"stale with the nonce just used", {{401, "n-1"}, {438, "n-1"}}, 2, 438, false},
      {"a fresh nonce every time", {{401, "n-1"}, {438, "n-2"}, {438, "n-3"}, {438, "n-4"}}, 4, 438, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StunCredentialInfo cred;
    cred.type = 2;
    cred.localUsername = "alice";
    cred.localPassword = "wonderland";
    unsigned long long key = session->AddCredential(&cred);
    const size_t sentBefore = transceiver.sent.size(), heardBefore = listener.heard.size();
    StunPeerInfo p = Peer();
    VRefPtr<IStunMessage> m = Binding();
    m->SetUseFingerPrint(c.fingerprint);
    ASSERT_EQ(0, session->SendRequest(m.Get(), &p, key));
    for (const auto& a : c.answers) {
      if (listener.heard.size() > heardBefore) break;
      ASSERT_EQ(0, Receive(Answer(0x0111, nullptr, a.first, true, a.second)));
    }
    EXPECT_EQ(c.requests, transceiver.sent.size() - sentBefore);
    ASSERT_EQ(heardBefore + 1, listener.heard.size());
    StunTransactionID id;
    memcpy(id.id, transceiver.sent.back().id.data(), 12);
    IStunTransaction* record = session->GetTransaction(&id);
    ASSERT_NE(nullptr, record);
    IStunMessage* last = record->GetResponse();
    ASSERT_NE(nullptr, last);
    auto* ec = static_cast<IStunAttributeErrorCode*>(last->GetAttribute(0x0009));
    EXPECT_EQ(c.heard, ec->GetError());
    // Each retry is signed once, with the nonce of the answer before it, and a fingerprint
    // comes last.
    std::vector<unsigned short> signedTail = {0x0006, 0x0014, 0x0015, 0x0008};
    if (c.fingerprint) signedTail.push_back(0x8028);
    for (size_t i = sentBefore + 1; i < transceiver.sent.size(); ++i) {
      EXPECT_EQ(signedTail, AttributeTypes(transceiver.sent[i].wire)) << "retry " << i - sentBefore;
      VString nonce;
      static_cast<IStunAttributeValue*>(Decoded(transceiver.sent[i].wire)->GetAttribute(0x0015))
          ->GetValueAsString(nonce);
      EXPECT_STREQ(c.answers[i - sentBefore - 1].second, nonce.GetConstData());
    }
  }
}

TEST_F(StunSessionTest, AuthenticatedRequestNeedsAnAuthenticatedAnswer) {
  StunCredentialInfo cred;
  cred.type = 2;
  cred.localUsername = "alice";
  cred.localPassword = "wonderland";
  cred.realm = "quorvix.test";
  cred.nonce = "n-1";
  unsigned long long key = session->AddCredential(&cred);
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> m = Binding();
  ASSERT_EQ(0, session->SendRequest(m.Get(), &p, key));
  // Without integrity: not taken.
  EXPECT_EQ(-1, Receive(Answer(0x0101, nullptr)));
  EXPECT_TRUE(Logged("Response without MESSAGE-INTEGRITY to an authenticated request!"));
  StunCredentialInfo forged = cred;
  forged.localPassword = "forged";
  EXPECT_EQ(-1, Receive(Answer(0x0101, &forged)));
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_EQ(0, Receive(Answer(0x0101, &cred)));
  ASSERT_EQ(1u, listener.heard.size());
}

TEST_F(StunSessionTest, TransceiverErrorsBecomeTimeouts) {
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> m = Binding();
  ASSERT_EQ(0, session->SendRequest(m.Get(), &p, 0));
  StunTransactionID id;
  memcpy(id.id, transceiver.sent[0].id.data(), 12);
  EXPECT_EQ(0, transceiver.listener->OnError(&id, &p, 5));
  ASSERT_EQ(1u, listener.heard.size());
  EXPECT_EQ("timeout", listener.heard[0].event);
  StunTransactionID none = {};
  EXPECT_EQ(-1, transceiver.listener->OnError(&none, &p, 0));
  EXPECT_TRUE(Logged("Error, I don't found transaction-node"));
  transceiver.accept = false;
  VRefPtr<IStunMessage> refused = Binding();
  EXPECT_EQ(-1, session->SendRequest(refused.Get(), &p, 0));
  EXPECT_TRUE(Logged("Failed SendData in Tranceiver!!!"));
}

TEST_F(StunSessionTest, IndicationsNeedAKeyAndKeepTheLastFour) {
  StunCredentialInfo cred;
  cred.type = 1;
  cred.localUsername = cred.remoteUsername = "u";
  cred.localPassword = cred.remotePassword = "p";
  StunPeerInfo p = Peer();
  VRefPtr<IStunMessage> plain = NewMessage();
  plain->SetType(0x0011);
  EXPECT_EQ(-1, session->SendIndication(plain.Get(), &p, 0));
  EXPECT_TRUE(transceiver.sent.empty());
  unsigned long long key = session->AddCredential(&cred);
  std::vector<VRefPtr<IStunMessage> > sent;
  for (int i = 0; i < 5; ++i) {
    VRefPtr<IStunMessage> ind = NewMessage();
    ind->SetType(0x0011);
    ASSERT_EQ(0, session->SendIndication(ind.Get(), &p, key));
    sent.push_back(ind);
  }
  StunTransactionID first, last;
  memcpy(first.id, sent[0]->GetTransactionId(), 12);
  memcpy(last.id, sent[4]->GetTransactionId(), 12);
  EXPECT_EQ(-1, transceiver.listener->OnError(&first, &p, 1));
  EXPECT_EQ(0, transceiver.listener->OnError(&last, &p, 1));
  ASSERT_EQ(1u, listener.heard.size());
  EXPECT_EQ("indication error", listener.heard[0].event);
}

TEST_F(StunSessionTest, CredentialsAreKeptByKeyAndIndex) {
  StunCredentialInfo cred;
  cred.type = 1;
  cred.localUsername = "u";
  unsigned long long key = session->AddCredential(&cred);
  ASSERT_NE(0ULL, key);
  EXPECT_EQ(1, session->GetCredentialSize());
  EXPECT_STREQ("u", session->GetCredential(0)->localUsername.GetConstData());
  EXPECT_EQ(nullptr, session->GetCredential(-1));
  EXPECT_TRUE(Logged("<Bad Param> (index < m_CredentialList.Size())"));
  EXPECT_EQ(nullptr, session->GetCredential(0ULL));
  EXPECT_EQ(1, session->RemoveCredential(key));
  EXPECT_EQ(0, session->RemoveCredential(key));
  EXPECT_EQ(0, session->GetCredentialSize());
}

}  // namespace
