// Messages: recognition, the encoder's layout and generated attributes, the decoder's handling
// of unknown, malformed and trailing attributes, and the RFC 5769 sample messages decoded,
// verified and encoded again.
#include <string.h>

#include "StunTestSupport.h"

using namespace stuntest;

namespace {

const Bytes kId = FromHex("b7 e7 a7 01 bc 34 d6 86 fa 87 df ae");

StunCredentialInfo ShortTerm(const char* password) {
  StunCredentialInfo c;
  c.type = 1;
  c.localUsername = "evtj:h6vY";
  c.localPassword = password;
  c.remoteUsername = "evtj:h6vY";
  c.remotePassword = password;
  return c;
}

// Decodes bytes handed over in a stream of exactly their size.
int Decode(IStunMessage* m, const Bytes& wire) {
  VRefPtr<IVStream> in = StreamOf(wire);
  return m->Decode(in.Get());
}

std::vector<unsigned short> Types(IStunMessage* m, const Bytes& wire) {
  // The order of the attributes as they sit on the wire.
  std::vector<unsigned short> types;
  (void)m;
  size_t at = 20;
  while (at + 4 <= wire.size()) {
    unsigned short t = static_cast<unsigned short>(wire[at] << 8 | wire[at + 1]);
    unsigned short len = static_cast<unsigned short>(wire[at + 2] << 8 | wire[at + 3]);
    types.push_back(t);
    at += 4 + ((len + 3u) & ~3u);
  }
  return types;
}

class StunMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    // The ICE attributes of the sample request, kept as plain values.
    IStunConfig* config = Factory()->GetStunConfig();
    config->AddExtendedStunAttributeType(0x0024, BYTE_VALUE);
    config->AddExtendedStunAttributeType(0x8029, BYTE_VALUE);
  }
  void TearDown() override {
    IStunConfig* config = Factory()->GetStunConfig();
    config->RemoveExtendedStunAttributeType(0x0024);
    config->RemoveExtendedStunAttributeType(0x8029);
  }
};

TEST_F(StunMessageTest, BindingRequestWithoutAttributesIsItsHeader) {
  VRefPtr<IStunMessage> m = NewMessage();
  m->SetType(0x0001);
  m->SetTransactionId(const_cast<unsigned char*>(kId.data()));
  Bytes expected = FromHex("00 01 00 00 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae");
  for (int round = 0; round < 2; ++round) {
    VRefPtr<IVStream> out = NewStream();
    ASSERT_EQ(0, m->Encode(out.Get(), nullptr));
    EXPECT_EQ(expected, BytesOf(out.Get()));
  }
}

TEST_F(StunMessageTest, EncodeRefusesAMessageWithoutTypeOrId) {
  VRefPtr<IStunMessage> m = NewMessage();
  VRefPtr<IVStream> out = NewStream();
  m->SetTransactionId(const_cast<unsigned char*>(kId.data()));
  EXPECT_EQ(-1, m->Encode(out.Get(), nullptr));
  EXPECT_TRUE(Logged("Message Type is not set."));
  VRefPtr<IStunMessage> noId = NewMessage();
  noId->SetType(1);
  EXPECT_EQ(-1, noId->Encode(out.Get(), nullptr));
  EXPECT_TRUE(Logged("Transaction ID is not set."));
  EXPECT_EQ(0u, out->GetDataSize());
}

TEST_F(StunMessageTest, CredentialsAddTheirAttributesInOrder) {
  struct Case {
    const char* name;
    unsigned short type;
    int credentialType;
    const char* realm;
    const char* nonce;
    std::vector<unsigned short> expected;
  };
  const Case cases[] = {
      {"short-term request", 0x0001, 1, "", "", {0x0006, 0x0008}},
      {"short-term response", 0x0101, 1, "", "", {0x0008}},
      {"long-term request", 0x0001, 2, "example.org", "n1", {0x0006, 0x0014, 0x0015, 0x0008}},
      {"long-term without nonce", 0x0001, 2, "example.org", "", {0x0014}},
  };
  for (const Case& c : cases) {
    VRefPtr<IStunMessage> m = NewMessage();
    m->SetType(c.type);
    m->SetTransactionId(const_cast<unsigned char*>(kId.data()));
    StunCredentialInfo cred = ShortTerm("pass");
    cred.type = c.credentialType;
    cred.realm = c.realm;
    cred.nonce = c.nonce;
    VRefPtr<IVStream> out = NewStream();
    ASSERT_EQ(0, m->Encode(out.Get(), &cred)) << c.name;
    Bytes wire = BytesOf(out.Get());
    EXPECT_EQ(c.expected, Types(m.Get(), wire)) << c.name;
    EXPECT_EQ(wire.size() - 20, static_cast<size_t>(wire[2] << 8 | wire[3])) << c.name;
  }
}

TEST_F(StunMessageTest, IntegrityCoversALengthEndingAtItselfAndFingerprintCountsToo) {
  VRefPtr<IStunMessage> m = NewMessage();
  m->SetType(0x0001);
  m->SetTransactionId(const_cast<unsigned char*>(kId.data()));
  m->AddAttributeString(0x8022, "STUN test client");
  m->SetUseFingerPrint(true);
  StunCredentialInfo cred = ShortTerm(kRfc5769Password);
  VRefPtr<IVStream> out = NewStream();
  ASSERT_EQ(0, m->Encode(out.Get(), &cred));
  Bytes wire = BytesOf(out.Get());
  // SOFTWARE 20, USERNAME 16, MESSAGE-INTEGRITY 24, FINGERPRINT 8.
  ASSERT_EQ(20u + 20 + 16 + 24 + 8, wire.size());
  EXPECT_EQ(68, wire[2] << 8 | wire[3]);
  // The receiving side (remote password = the sender's local one) accepts it.
  VRefPtr<IStunMessage> back = NewMessage();
  ASSERT_EQ(0, Decode(back.Get(), wire));
  auto* mi = static_cast<IStunAttributeMsgIntegrity*>(back->GetAttribute(0x0008));
  auto* fp = static_cast<IStunAttributeFingerprint*>(back->GetAttribute(0x8028));
  ASSERT_NE(nullptr, mi);
  ASSERT_NE(nullptr, fp);
  mi->SetCredential(&cred);
  EXPECT_TRUE(mi->IsCorrect());
  EXPECT_TRUE(fp->IsCorrect());
  StunCredentialInfo wrong = ShortTerm("wrong");
  mi->SetCredential(&wrong);
  EXPECT_FALSE(mi->IsCorrect());
}

TEST_F(StunMessageTest, Rfc5769SamplesDecodeAndVerify) {
  struct Case {
    const char* name;
    const char* hex;
    int credentialType;
    bool fingerprint;
  };
  const Case cases[] = {{"2.1 request", kRfc5769Request, 1, true},
                        {"2.2 IPv4 response", kRfc5769Ipv4Response, 1, true},
                        {"2.3 IPv6 response", kRfc5769Ipv6Response, 1, true},
                        {"2.4 long-term request", kRfc5769LongTerm, 2, false}};
  for (const Case& c : cases) {
    Bytes wire = FromHex(c.hex);
    VRefPtr<IStunMessage> m = NewMessage();
    ASSERT_EQ(0, Decode(m.Get(), wire)) << c.name;
    auto* mi = static_cast<IStunAttributeMsgIntegrity*>(m->GetAttribute(0x0008));
    ASSERT_NE(nullptr, mi) << c.name;
    StunCredentialInfo cred = ShortTerm(kRfc5769Password);
    if (c.credentialType == 2) {
      cred.type = 2;
      cred.localUsername = "\xe3\x83\x9e\xe3\x83\x88\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x82\xb9";
      cred.localPassword = "TheMatrIX";  // the password after SASLprep
      cred.realm = "example.org";
      cred.nonce = "f//499k954d6OL34oL9FSTvy64sA";
    }
    mi->SetCredential(&cred);
    EXPECT_TRUE(mi->IsCorrect()) << c.name;
    auto* fp = static_cast<IStunAttributeFingerprint*>(m->GetAttribute(0x8028));
    EXPECT_EQ(c.fingerprint, fp != nullptr) << c.name;
    if (fp) {
      EXPECT_TRUE(fp->IsCorrect()) << c.name;
    }
    // A damaged byte is caught by both.
    Bytes damaged = wire;
    damaged[30] ^= 0x01;
    VRefPtr<IStunMessage> bad = NewMessage();
    ASSERT_EQ(0, Decode(bad.Get(), damaged)) << c.name;
    auto* badMi = static_cast<IStunAttributeMsgIntegrity*>(bad->GetAttribute(0x0008));
    badMi->SetCredential(&cred);
    EXPECT_FALSE(badMi->IsCorrect()) << c.name;
    if (c.fingerprint) {
      EXPECT_FALSE(static_cast<IStunAttributeFingerprint*>(bad->GetAttribute(0x8028))->IsCorrect());
    }
  }
}

TEST_F(StunMessageTest, Rfc5769SamplesDecodeTheirAddresses) {
  VRefPtr<IStunMessage> v4 = NewMessage();
  ASSERT_EQ(0, Decode(v4.Get(), FromHex(kRfc5769Ipv4Response)));
  auto* a4 = static_cast<IStunAttributeSockAddr*>(v4->GetAttribute(0x0020));
  ASSERT_NE(nullptr, a4);
  EXPECT_STREQ("192.0.2.1", a4->GetAddress()->GetAddressString().GetConstData());
  EXPECT_EQ(32853, a4->GetAddress()->GetPort());
  VRefPtr<IStunMessage> v6 = NewMessage();
  ASSERT_EQ(0, Decode(v6.Get(), FromHex(kRfc5769Ipv6Response)));
  auto* a6 = static_cast<IStunAttributeSockAddr*>(v6->GetAttribute(0x0020));
  ASSERT_NE(nullptr, a6);
  EXPECT_STREQ("2001:db8:1234:5678:11:2233:4455:6677",
               a6->GetAddress()->GetAddressString().GetConstData());
  VString software;
  static_cast<IStunAttributeValue*>(v6->GetAttribute(0x8022))->GetValueAsString(software);
  EXPECT_STREQ("test vector", software.GetConstData());
}

// Encoding a decoded sample anew gives the sample's bytes, padding written as zeros (RFC 8489
// requires zero padding; the samples pad some values with spaces to show receivers ignore it).
TEST_F(StunMessageTest, Rfc5769SamplesEncodeAgainByteForByte) {
  struct Case {
    const char* name;
    const char* hex;
    bool spacePadded;
  };
  const Case cases[] = {{"2.1 request", kRfc5769Request, true},
                        {"2.2 IPv4 response", kRfc5769Ipv4Response, true},
                        {"2.3 IPv6 response", kRfc5769Ipv6Response, true},
                        {"2.4 long-term request", kRfc5769LongTerm, false}};
  for (const Case& c : cases) {
    Bytes wire = FromHex(c.hex);
    VRefPtr<IStunMessage> m = NewMessage();
    ASSERT_EQ(0, Decode(m.Get(), wire)) << c.name;
    StunCredentialInfo cred = ShortTerm(kRfc5769Password);
    if (!c.spacePadded) {
      cred.type = 2;
      cred.localUsername = "\xe3\x83\x9e\xe3\x83\x88\xe3\x83\xaa\xe3\x83\x83\xe3\x82\xaf\xe3\x82\xb9";
      cred.localPassword = "TheMatrIX";
      cred.realm = "example.org";
      cred.nonce = "f//499k954d6OL34oL9FSTvy64sA";
    }
    static_cast<IStunAttributeMsgIntegrity*>(m->GetAttribute(0x0008))->SetCredential(&cred);
    VRefPtr<IVStream> fresh = NewStream();
    ASSERT_EQ(0, m->Encode(fresh.Get(), nullptr)) << c.name;
    Bytes encoded = BytesOf(fresh.Get());
    ASSERT_EQ(wire.size(), encoded.size()) << c.name;
    if (!c.spacePadded) {
      EXPECT_EQ(ToHex(wire.data(), wire.size()), ToHex(encoded.data(), encoded.size())) << c.name;
    } else {
      // Same bytes up to the integrity, with the spaces of the padding as zeros; the integrity
      // and fingerprint computed anew verify.
      Bytes zeroPadded = wire;
      for (size_t i = 0; i < zeroPadded.size(); ++i) {
        if (zeroPadded[i] == 0x20 && encoded[i] == 0) zeroPadded[i] = 0;
      }
      size_t integrityAt = wire.size() - 24 - 8;
      EXPECT_EQ(ToHex(zeroPadded.data(), integrityAt), ToHex(encoded.data(), integrityAt))
          << c.name;
      VRefPtr<IStunMessage> again = NewMessage();
      ASSERT_EQ(0, Decode(again.Get(), encoded)) << c.name;
      auto* mi = static_cast<IStunAttributeMsgIntegrity*>(again->GetAttribute(0x0008));
      mi->SetCredential(&cred);
      EXPECT_TRUE(mi->IsCorrect()) << c.name;
      EXPECT_TRUE(static_cast<IStunAttributeFingerprint*>(again->GetAttribute(0x8028))->IsCorrect());
    }
    // Encoded once more, unchanged, the message goes out exactly as it was received.
    VRefPtr<IVStream> repeat = NewStream();
    ASSERT_EQ(0, m->Encode(repeat.Get(), nullptr)) << c.name;
    EXPECT_EQ(wire, BytesOf(repeat.Get())) << c.name;
  }
}

TEST_F(StunMessageTest, RecognitionNeedsCookieMethodAndAlignedLength) {
  struct Case {
    const char* hex;
    bool stun;
  };
  const Case cases[] = {
      {"00 01 00 00 21 12 a4 42", true},
      {"01 11 00 04 21 12 a4 42", true},
      {"00 01 00 02 21 12 a4 42", false},  // length not a multiple of 4
      {"40 01 00 00 21 12 a4 42", false},  // top bits set
      {"00 01 00 00 21 12 a4 43", false},  // classic format, no cookie
      {"00 03 00 00 21 12 a4 42", false},  // method 3 not in the table
  };
  for (const Case& c : cases) {
    Bytes b = FromHex(c.hex);
    EXPECT_EQ(c.stun, IStunMessage::IsStunMessage(b.data())) << c.hex;
  }
  EXPECT_FALSE(IStunMessage::IsStunMessage(nullptr));
  EXPECT_TRUE(Logged("NULL is inputed."));
  VRefPtr<IStunMessage> m = NewMessage();
  qxplatform::LogCaptureClear();
  EXPECT_EQ(-1, Decode(m.Get(), FromHex("00 01 00 00 21 12 a4 43 00 00 00 00 00 00 00 00 00 00 00 00")));
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
}

TEST_F(StunMessageTest, TypeNamesJoinMethodAndClass) {
  struct Case {
    unsigned short type;
    const char* name;
  };
  const Case cases[] = {{0x0001, "BINDING REQUEST"},
                        {0x0101, "BINDING RESPONSE"},
                        {0x0111, "BINDING ERROR RESPONSE"},
                        {0x0012, "SHARED SECRET INDICATION"},
                        {0x0003, "Extended or Unknown REQUEST"}};
  for (const Case& c : cases) {
    VString name;
    IStunMessage::GetTypeString(c.type, name);
    EXPECT_STREQ(c.name, name.GetConstData());
  }
}

TEST_F(StunMessageTest, UnknownRequiredAttributesAreListedAndOptionalOnesSkipped) {
  // 0x0003 (required, value length 5 with padding), SOFTWARE after it; 0x8030 optional.
  Bytes wire = FromHex(
      "00 01 00 20 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae"
      "00 03 00 05 01 02 03 04 05 00 00 00"
      "80 30 00 04 aa bb cc dd"
      "80 22 00 04 61 62 63 64"
      "00 0b 00 00");
  VRefPtr<IStunMessage> m = NewMessage();
  EXPECT_EQ(-7, Decode(m.Get(), wire));
  Vector<unsigned short> unknown;
  m->GetReceivedUnknownAttributeList(unknown);
  ASSERT_EQ(2u, unknown.Size());
  EXPECT_EQ(0x0003, unknown[0]);
  EXPECT_EQ(0x000B, unknown[1]);
  ASSERT_NE(nullptr, m->GetAttribute(0x8022));
  EXPECT_EQ(nullptr, m->GetAttribute(0x8030));
  VString text;
  static_cast<IStunAttributeValue*>(m->GetAttribute(0x8022))->GetValueAsString(text);
  EXPECT_STREQ("abcd", text.GetConstData());
}

// A request of 1,000 four-byte USERNAME attributes (as a stranger may send them) decodes
// without converting or logging each: ASCII is its own text, and other UTF-8 is converted into
// the local character set when asked for ("\xea\xb0\x80", U+AC00, is B0 A1 in windows-949).
TEST_F(StunMessageTest, TextAttributesDecodeWithoutAConverterOrALogLineEach) {
  Bytes attributes = FromHex("00 06 00 09 65 76 74 6a 3a 68 36 76 59 00 00 00");  // evtj:h6vY
  for (int i = 0; i < 1000; ++i) {
    Bytes name = FromHex("00 06 00 04 61 62 63 64");
    attributes.insert(attributes.end(), name.begin(), name.end());
  }
  Bytes tail = FromHex(
      "00 14 00 03 ea b0 80 00"                                      // REALM, U+AC00
      "00 15 00 04 61 00 62 63"                                      // NONCE, a NUL inside
      "80 22 00 10 53 54 55 4e 20 74 65 73 74 20 63 6c 69 65 6e 74");  // SOFTWARE
  attributes.insert(attributes.end(), tail.begin(), tail.end());
  Bytes wire = FromHex("00 01 00 00 21 12 a4 42");
  wire[2] = static_cast<unsigned char>(attributes.size() >> 8);
  wire[3] = static_cast<unsigned char>(attributes.size() & 0xff);
  wire.insert(wire.end(), kId.begin(), kId.end());
  wire.insert(wire.end(), attributes.begin(), attributes.end());
  VRefPtr<IStunMessage> m = NewMessage();
  qxplatform::LogCaptureClear();
  ASSERT_EQ(0, Decode(m.Get(), wire));
  EXPECT_LE(qxplatform::LogCaptureLines().size(), 1u) << qxplatform::LogCaptureDump().substr(0, 2000);
  struct Case {
    unsigned short type;
    std::string text;
  };
  const Case cases[] = {{0x0006, "evtj:h6vY"},
                        {0x8022, "STUN test client"},
                        {0x0014, "\xb0\xa1"},
                        {0x0015, "a"}};
  for (const Case& c : cases) {
    IStunAttribute* a = m->GetAttribute(c.type);
    ASSERT_NE(nullptr, a) << c.type;
    VString text;
    static_cast<IStunAttributeValue*>(a)->GetValueAsString(text);
    EXPECT_EQ(c.text, std::string(text.GetConstData(), static_cast<size_t>(text.GetLength())))
        << c.type;
  }
}

TEST_F(StunMessageTest, AttributesAfterIntegrityAreSkippedAndNothingAfterFingerprintRead) {
  Bytes wire = FromHex(kRfc5769Ipv4Response);
  // SOFTWARE moved behind MESSAGE-INTEGRITY is not listed.
  Bytes reordered(wire.begin(), wire.begin() + 20);
  reordered.insert(reordered.end(), wire.begin() + 36, wire.begin() + 48);   // XOR-MAPPED
  reordered.insert(reordered.end(), wire.begin() + 48, wire.begin() + 72);   // INTEGRITY
  reordered.insert(reordered.end(), wire.begin() + 20, wire.begin() + 36);   // SOFTWARE
  reordered.insert(reordered.end(), wire.begin() + 72, wire.end());          // FINGERPRINT
  VRefPtr<IStunMessage> m = NewMessage();
  ASSERT_EQ(0, Decode(m.Get(), reordered));
  EXPECT_EQ(nullptr, m->GetAttribute(0x8022));
  EXPECT_NE(nullptr, m->GetAttribute(0x8028));
}

TEST_F(StunMessageTest, MalformedMessagesFailWithALogLine) {
  struct Case {
    const char* name;
    const char* hex;
    int result;
    const char* logged;
  };
  const Case cases[] = {
      {"length past the data", "00 01 00 08 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae 80 22 00 00",
       -1, "runs past the received data"},
      {"attribute past the message",
       "00 01 00 08 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae 80 22 00 08 41 42 43 44", -1,
       "runs past the message"},
      {"short header", "00 01 00 00 21 12 a4 42", -1, "Fail to Read STUN Message header data!"},
      {"bad required address",
       "00 01 00 0c 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae 00 01 00 08 00 03 00 01 01 02 03 04",
       -2, "NOT Supported Address family(0x03)"},
      {"odd unknown-attributes",
       "00 01 00 08 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae 00 0a 00 03 00 02 00 00", -2,
       "UNKNOWN-ATTRIBUTES of odd length 3!"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<IStunMessage> m = NewMessage();
    EXPECT_EQ(c.result, Decode(m.Get(), FromHex(c.hex))) << c.name;
    EXPECT_TRUE(Logged(c.logged)) << c.name << "\n" << qxplatform::LogCaptureDump();
  }
  // A bad optional address (ALTERNATE-SERVER) is dropped and decoding goes on.
  VRefPtr<IStunMessage> m = NewMessage();
  EXPECT_EQ(0, Decode(m.Get(), FromHex("00 01 00 14 21 12 a4 42 b7 e7 a7 01 bc 34 d6 86 fa 87 df ae"
                                        "80 23 00 08 00 03 00 01 01 02 03 04 80 22 00 04 61 62 63 64")));
  EXPECT_EQ(nullptr, m->GetAttribute(0x8023));
  EXPECT_NE(nullptr, m->GetAttribute(0x8022));
}

TEST_F(StunMessageTest, ListOperationsActOnTheFirstAttributeOfAType) {
  VRefPtr<IStunMessage> m = NewMessage();
  EXPECT_TRUE(m->AddAttributeString(0x0006, "first"));
  EXPECT_TRUE(m->AddAttributeString(0x8022, "soft"));
  VRefPtr<IStunAttributeValue> replacement;
  ASSERT_TRUE(Factory()->CreateStunAttributeValue(&replacement));
  replacement->SetType(0x0006);
  EXPECT_TRUE(m->UpdateAttribute(0x0006, replacement.Get()));
  EXPECT_EQ(replacement.Get(), m->GetAttribute(0x0006));
  EXPECT_FALSE(m->UpdateAttribute(0x0006, nullptr));
  EXPECT_TRUE(Logged("Source attribute is NULL!"));
  m->RemoveAttribute(0x0006);
  EXPECT_EQ(nullptr, m->GetAttribute(0x0006));
  EXPECT_TRUE(m->UpdateAttribute(0x0006, replacement.Get()));  // appended
  EXPECT_EQ(2, replacement->GetRefCnt());

  EXPECT_FALSE(m->AddAttributeSockAddr(0x0020, "192.0.2.1", 5060, false));
  EXPECT_TRUE(Logged("Attribute class of Type 32 is not SOCK_ADDR!"));
  EXPECT_FALSE(m->AddAttributeSockAddr(0x0020, "::1", 5060, true));
  EXPECT_TRUE(Logged("Wrong IP was inputed!"));
  EXPECT_TRUE(m->AddAttributeSockAddr(0x0020, "192.0.2.1", 5060, true));
  EXPECT_FALSE(m->AddAttributeValue(0x0006, nullptr, 0));
  EXPECT_TRUE(Logged("Attribute class of Type 6 is not BYTE_VALUE!"));
  EXPECT_FALSE(m->AddAttributeUnknown(0x000A, nullptr, 0));
  EXPECT_TRUE(Logged("Inputed unknown attribute list is empty!"));
}

}  // namespace
