// SDES crypto attribute values (RFC 4568) written from and read into the negotiator's crypto
// settings. Base64 and hexadecimal texts were worked out with python3's base64 module.
#include <gtest/gtest.h>

#include <string.h>

#include "CNegotiator.h"
#include "android/log_capture.h"

namespace {

const char kKeyHex[] = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D";
const char kKeyBase64[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd";
// The key of the RFC 4568 section 4 example.
const char kRfcKeyBase64[] = "WVNfX19zZW1jdGwgKCkgewkyMjA7fQp9CnVubGVz";
const char kRfcKeyHex[] = "59535F5F5F73656D63746C202829207B093232303B7D0A7D0A756E6C6573";

// RFC 4568 section 9.1: "<tag> <suite> inline:<key||salt>", lifetime and MKI left out since the
// media engine applies neither.
TEST(NegotiatorSrtpTest, CryptoValueCarriesTagSuiteAndTheKeyAlone) {
  struct Case {
    int suite;
    const char* key;
    const char* value;
  } const cases[] = {
      {1, kKeyHex, "1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd"},
      {2, kKeyHex, "1 AES_CM_128_HMAC_SHA1_32 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd"},
      {1, "", "1 AES_CM_128_HMAC_SHA1_80 inline:"},
      {0, kKeyHex, ""},
      {3, kKeyHex, ""},
  };
  CNegotiator negotiator;
  for (const Case& c : cases) {
    tsmSRTPInfo info;
    info.tag = 1;
    info.suite = c.suite;
    strcpy(info.key, c.key);
    VString value = negotiator.SetSrtpInfo(&info);
    EXPECT_STREQ(value.GetConstData(), c.value) << c.suite;
  }
  tsmSRTPInfo info;
  info.tag = 1;
  info.suite = 1;
  strcpy(info.key, kKeyHex);
  EXPECT_EQ(negotiator.SetSrtpInfo(&info).GetLength(), 73);
}

// Which received crypto values the media engine can apply: a suite it knows, one inline key of
// 30 bytes (16 of master key, 14 of salt, RFC 4568 section 6.2), a lifetime at most, no MKI, and
// no session parameter it would ignore.
TEST(NegotiatorSrtpTest, CryptoLineIsUsableOnlyWithAThirtyByteKeyNoMkiAndNoParameterItIgnores) {
  struct Case {
    const char* value;
    bool read;
    bool usable;
    int tag;
    const char* log;  // the refusal logged, nullptr when usable or unread
  } const cases[] = {
      {"1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR", true, true, 1, nullptr},
      {"7 AES_CM_128_HMAC_SHA1_32 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj|2^20", true, true, 7,
       nullptr},
      {"2  AES_CM_128_HMAC_SHA1_80   inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|1048576", true, true, 2,
       nullptr},
      // Session parameters (RFC 4568 section 6.3): only those that state what the engine does
      // anyway (no key derivation, the default FEC order, libsrtp's replay window of 128).
      {"2 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR KDR=0", true, true, 2, nullptr},
      {"2 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR wsh=128 FEC_ORDER=FEC_SRTP", true,
       true, 2, nullptr},
      {"2  AES_CM_128_HMAC_SHA1_80   inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|1048576 KDR=1", true,
       false, 2, "crypto 2 AES_CM_128_HMAC_SHA1_80 not taken: a key derivation rate"},
      {"3 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR KDR=24", true, false, 3,
       "crypto 3 AES_CM_128_HMAC_SHA1_80 not taken: a key derivation rate"},
      {"4 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR UNENCRYPTED_SRTP", true, false, 4,
       "crypto 4 AES_CM_128_HMAC_SHA1_80 not taken: unencrypted packets"},
      {"5 AES_CM_128_HMAC_SHA1_32 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR WSH=128 UNENCRYPTED_SRTCP", true,
       false, 5, "crypto 5 AES_CM_128_HMAC_SHA1_32 not taken: unencrypted packets"},
      {"6 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR UNAUTHENTICATED_SRTP", true, false,
       6, "crypto 6 AES_CM_128_HMAC_SHA1_80 not taken: unauthenticated packets"},
      {"7 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR FEC_ORDER=SRTP_FEC", true, false, 7,
       "crypto 7 AES_CM_128_HMAC_SHA1_80 not taken: an FEC order"},
      {"8 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR WSH=64", true, false, 8,
       "crypto 8 AES_CM_128_HMAC_SHA1_80 not taken: a replay window other than 128"},
      {"9 AES_CM_128_HMAC_SHA1_80 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj "
       "FEC_KEY=inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR",
       true, false, 9, "crypto 9 AES_CM_128_HMAC_SHA1_80 not taken: an FEC key"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR",
       true, false, 1, "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: an unknown session parameter"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:QUJD", true, false, 1, "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key of 3 bytes, not 30"},
      // RFC 4568 section 9.2: key-salt is Base64 of exactly the suite's 30 bytes; a byte outside
      // the alphabet makes the line unusable, wherever it stands.
      {"1 AES_CM_128_HMAC_SHA1_80 inline:!!!!", true, false, 1, "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key that is not Base64"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:AAEC!AwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key that is not Base64"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd!!!!", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key that is not Base64"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMU\xC3\xA9" "FRYXGBkaGxwd", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key that is not Base64"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd====", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key that is not Base64"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxw=", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key of 29 bytes, not 30"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd", true, true, 1, nullptr},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBRPS1u", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key of 33 bytes, not 30"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:4", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: an MKI"},
      {"1 AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:4;"
       "inline:NzB4d1BINUAvLEw6UzF3WSJ+PSdFcGdUJShpX1Zj|2^20|2:4",
       true, false, 1, "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: more than one key"},
      {"1 F8_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR", true, false, 1,
       "crypto 1 not taken: a suite we do not know"},
      {"1 AES_CM_128_HMAC_SHA1_80 uri:https://keys.example.com/1", true, false, 1,
       "crypto 1 AES_CM_128_HMAC_SHA1_80 not taken: a key method other than inline"},
      {"AES_CM_128_HMAC_SHA1_80 inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR", false, false, -1, nullptr},
      {"1 AES_CM_128_HMAC_SHA1_80", false, false, -1, nullptr},
      {"", false, false, -1, nullptr},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    CNegotiator::CryptoLine line;
    EXPECT_EQ(CNegotiator::ReadCryptoLine(c.value, line), c.read) << c.value;
    EXPECT_EQ(line.usable, c.usable) << c.value;
    EXPECT_EQ(line.tag, c.tag) << c.value;
    if (c.log != nullptr) {
      EXPECT_TRUE(qxplatform::LogCaptureContains("", c.log)) << c.value << qxplatform::LogCaptureDump();
    }
    EXPECT_FALSE(qxplatform::LogCaptureContains("", "PS1uQCVeeCF")) << "keys are never logged";
  }
}

TEST(NegotiatorSrtpTest, ReceivedValueGoesIntoTheSettingOfItsMediaKind) {
  CNegotiator negotiator;
  VString value = VString("2 AES_CM_128_HMAC_SHA1_32 inline:") + kRfcKeyBase64 + "|2^20|1:4";
  EXPECT_TRUE(negotiator.GetSrtpInfo(value, MEDIA_TYPE_AUDIO));
  const tsmSRTPInfo& audio = negotiator.AudioSrtpInfo();
  EXPECT_EQ(audio.tag, 2);
  EXPECT_EQ(audio.suite, 2);
  EXPECT_STREQ(audio.remoteKey, kRfcKeyHex);
  EXPECT_STREQ(audio.key, kRfcKeyHex);
  EXPECT_EQ(audio.remoteKeyLength, 60);
  EXPECT_EQ(audio.keyLength, 60);
  EXPECT_EQ(negotiator.VideoSrtpInfo().tag, 0);
  EXPECT_STREQ(negotiator.VideoSrtpInfo().remoteKey, "");

  // Both kinds, a key without lifetime part.
  CNegotiator both;
  EXPECT_TRUE(both.GetSrtpInfo(VString("5 AES_CM_128_HMAC_SHA1_80 inline:") + kKeyBase64,
                               MEDIA_TYPE_BOTH));
  for (const tsmSRTPInfo* s : {&both.AudioSrtpInfo(), &both.VideoSrtpInfo()}) {
    EXPECT_EQ(s->tag, 5);
    EXPECT_EQ(s->suite, 1);
    EXPECT_STREQ(s->remoteKey, kKeyHex);
  }

  CNegotiator none;
  EXPECT_FALSE(none.GetSrtpInfo(value, MEDIA_TYPE_NONE));
  EXPECT_EQ(none.AudioSrtpInfo().tag, 0);
  EXPECT_EQ(none.VideoSrtpInfo().tag, 0);
}

TEST(NegotiatorSrtpTest, OffererKeepsItsKeyAndBadKeysClearOnlyTheLengths) {
  CNegotiator negotiator;
  tsmSRTPInfo own;
  own.tag = 1;
  own.suite = 1;
  strcpy(own.key, kKeyHex);
  VString written = negotiator.SetSrtpInfo(&own);
  // Our own value read back: same tag and suite, the written key as remote key.
  ASSERT_TRUE(negotiator.GetSrtpInfo(written, MEDIA_TYPE_VIDEO));
  EXPECT_EQ(negotiator.VideoSrtpInfo().tag, 1);
  EXPECT_EQ(negotiator.VideoSrtpInfo().suite, 1);
  EXPECT_STREQ(negotiator.VideoSrtpInfo().remoteKey, kKeyHex);

  ASSERT_TRUE(negotiator.GetSrtpInfo(VString("7 UNKNOWN_SUITE inline:") + kRfcKeyBase64, MEDIA_TYPE_VIDEO));
  EXPECT_EQ(negotiator.VideoSrtpInfo().suite, 1);  // kept
  EXPECT_STREQ(negotiator.VideoSrtpInfo().key, kKeyHex);  // a key of its own is kept
  EXPECT_STREQ(negotiator.VideoSrtpInfo().remoteKey, kRfcKeyHex);

  ASSERT_TRUE(negotiator.GetSrtpInfo("8 AES_CM_128_HMAC_SHA1_80 inline:abc", MEDIA_TYPE_VIDEO));
  EXPECT_EQ(negotiator.VideoSrtpInfo().remoteKeyLength, 0);
  EXPECT_EQ(negotiator.VideoSrtpInfo().keyLength, 0);
  EXPECT_STREQ(negotiator.VideoSrtpInfo().remoteKey, kRfcKeyHex);

  // 96 bytes of key material do not fit the 127-digit key fields: refused like bad Base64.
  VString longKey;
  CNegotiator::Encrypt(VString('k', 96), longKey);
  ASSERT_TRUE(negotiator.GetSrtpInfo(VString("9 AES_CM_128_HMAC_SHA1_80 inline:") + longKey, MEDIA_TYPE_VIDEO));
  EXPECT_EQ(negotiator.VideoSrtpInfo().remoteKeyLength, 0);
  EXPECT_STREQ(negotiator.VideoSrtpInfo().remoteKey, kRfcKeyHex);
}

TEST(NegotiatorSrtpTest, EncryptAndDecryptAreBase64AndHex) {
  VString out;
  CNegotiator::Encrypt("Man", out);
  EXPECT_STREQ(out.GetConstData(), "TWFu");  // RFC 4648 style example
  CNegotiator::Decrypt("TWFu", out);
  EXPECT_STREQ(out.GetConstData(), "4D616E");
  CNegotiator::Decrypt("TWF", out);
  EXPECT_STREQ(out.GetConstData(), "");
}

TEST(NegotiatorSrtpTest, StateStartsEmptyAndSrtpSwitchesBothKinds) {
  CNegotiator negotiator;
  EXPECT_EQ(negotiator.GetNegoState(), 0);
  EXPECT_EQ(negotiator.GetAudioState(), OFFER_NONE);
  EXPECT_EQ(negotiator.GetVideoState(), OFFER_NONE);
  negotiator.SetSRtp(true);
  EXPECT_TRUE(negotiator.IsSrtpAudio());
  EXPECT_TRUE(negotiator.IsSrtpVideo());
  const struct {
    OfferType type;
    int transport;
  } map[] = {{OFFER_SENDRECV, 0}, {OFFER_SENDONLY, 1}, {OFFER_RECVONLY, 2},
             {OFFER_INACTIVE, 3}, {OFFER_NONE, 3},     {static_cast<OfferType>(9), 0}};
  for (const auto& m : map) EXPECT_EQ(CNegotiator::GetTransportType(m.type), m.transport) << m.type;
}

}  // namespace
