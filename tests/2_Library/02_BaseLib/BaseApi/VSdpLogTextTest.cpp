#include <gtest/gtest.h>

#include <string>

#include "BaseApi/VSdpLogText.h"
#include "BaseApi/VString.h"

namespace {

std::string Shown(const std::string& text) {
  VString out = WithoutSdpSecrets(text.data(), static_cast<int>(text.size()));
  return std::string(out.GetConstData(), static_cast<size_t>(out.GetLength()));
}

TEST(SdpLogTextTest, PasswordsAndInlineKeysAreLeftOutAndAllElseStays) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"ice-pwd, CRLF",
       "a=ice-ufrag:8hhY\r\na=ice-pwd:asd88fgpdd777uzjYhagZg\r\nm=audio 4 RTP/AVP 0\r\n",
       "a=ice-ufrag:8hhY\r\na=ice-pwd:\r\nm=audio 4 RTP/AVP 0\r\n"},
      {"kice-pwd, LF", "v=0\na=kice-ufrag:u1\na=kice-pwd:secretpw1\nm=audio 4 RTP/AVP 0\n",
       "v=0\na=kice-ufrag:u1\na=kice-pwd:\nm=audio 4 RTP/AVP 0\n"},
      {"last line without end", "s=-\r\na=ice-pwd:tailsecret", "s=-\r\na=ice-pwd:"},
      {"last line CR only", "a=kice-pwd:tailsecret\r", "a=kice-pwd:\r"},
      {"several lines and both names",
       "a=ice-pwd:one1\r\nm=audio 1 RTP/AVP 0\r\na=kice-pwd:two2\r\na=ice-pwd:three3\n",
       "a=ice-pwd:\r\nm=audio 1 RTP/AVP 0\r\na=kice-pwd:\r\na=ice-pwd:\n"},
      {"name in upper case", "A=ICE-PWD:loud\r\n", "A=ICE-PWD:\r\n"},
      {"indented line", "      a=kice-pwd:PeerPass\n", "      a=kice-pwd:\n"},
      {"empty value", "a=ice-pwd:\r\nx\r\n", "a=ice-pwd:\r\nx\r\n"},
      {"none", "INVITE sip:b SIP/2.0\r\nContent-Length: 0\r\n\r\n",
       "INVITE sip:b SIP/2.0\r\nContent-Length: 0\r\n\r\n"},
      {"ufrag alone", "a=ice-ufrag:pwd\r\n", "a=ice-ufrag:pwd\r\n"},
      {"name cut short", "a=ice-pwd", "a=ice-pwd"},
      // RFC 4568 9.1's example key, its lifetime and MKI kept.
      {"crypto inline key",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_80 "
       "inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR|2^20|1:4\r\n",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:|2^20|1:4\r\n"},
      {"crypto keys and session parameter",
       "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:KeyOne;inline:KeyTwo|2^20 KDR=1\n",
       "a=crypto:2 AES_CM_128_HMAC_SHA1_32 inline:;inline:|2^20 KDR=1\n"},
      {"crypto key at the end", "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:KeyAtEnd",
       "a=crypto:1 AES_CM_128_HMAC_SHA1_80 inline:"},
      {"inline outside crypto", "a=fmtp:99 inline:notakey\r\n", "a=fmtp:99 inline:notakey\r\n"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.text), c.shown) << c.what;
  }
}

// RFC 2617 3.5's request credentials, folded as printed there, and RFC 3261's forms.
TEST(SdpLogTextTest, DigestResponseAndClientNonceOfCredentialsAreLeftOut) {
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"RFC 2617 3.5, folded",
       "Authorization: Digest username=\"Mufasa\",\r\n"
       "     realm=\"testrealm@host.com\",\r\n"
       "     nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",\r\n"
       "     uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=\"0a4f113b\",\r\n"
       "     response=\"6629fae49393a05397450978507c4ef1\",\r\n"
       "     opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
       "Content-Length: 0\r\n",
       "Authorization: Digest username=\"Mufasa\",\r\n"
       "     realm=\"testrealm@host.com\",\r\n"
       "     nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\",\r\n"
       "     uri=\"/dir/index.html\", qop=auth, nc=00000001, cnonce=,\r\n"
       "     response=,\r\n"
       "     opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"\r\n"
       "Content-Length: 0\r\n"},
      {"proxy credentials, one line, names in other case, blanks around =",
       "PROXY-AUTHORIZATION : Digest Response = \"abc\" , CNonce=\"x\\\"y\", username=\"a\"\n",
       "PROXY-AUTHORIZATION : Digest Response =  , CNonce=, username=\"a\"\n"},
      {"unquoted response, last parameter, no line end",
       "Authorization: Digest username=\"bob\", response=0123abcd",
       "Authorization: Digest username=\"bob\", response="},
      {"the names inside a quoted value stay",
       "Authorization: Digest username=\"response=1\", realm=\"a, cnonce=2\"\r\n",
       "Authorization: Digest username=\"response=1\", realm=\"a, cnonce=2\"\r\n"},
      {"a longer name that ends alike stays",
       "Authorization: Digest xresponse=\"k\", cnonces=1\r\n",
       "Authorization: Digest xresponse=\"k\", cnonces=1\r\n"},
      {"the challenge and other headers stay",
       "WWW-Authenticate: Digest realm=\"a\", nonce=\"n1\", qop=\"auth\"\r\n"
       "Subject: response=\"kept\"\r\n  cnonce=\"kept\"\r\n",
       "WWW-Authenticate: Digest realm=\"a\", nonce=\"n1\", qop=\"auth\"\r\n"
       "Subject: response=\"kept\"\r\n  cnonce=\"kept\"\r\n"},
      {"an unclosed quote ends at the line end",
       "Authorization: Digest response=\"abc\r\nVia: SIP/2.0/UDP h\r\n",
       "Authorization: Digest response=\r\nVia: SIP/2.0/UDP h\r\n"},
      {"a NUL byte before the name is no part of it",
       std::string("Authorization: Digest \0response=\"abc\"\r\n", 39),
       std::string("Authorization: Digest \0response=\r\n", 34)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.text), c.shown) << c.what;
  }
}

TEST(SdpLogTextTest, OnlyTheGivenLengthIsRead) {
  const char text[] = "a=ice-pwd:abc\r\nrest";
  VString out = WithoutSdpSecrets(text, 4);
  EXPECT_STREQ(out.GetConstData(), "a=ic");
  EXPECT_TRUE(WithoutSdpSecrets(nullptr, 10).IsEmpty());
  EXPECT_STREQ(WithoutSdpSecrets(VString("a=ice-pwd:x\r\n")).GetConstData(), "a=ice-pwd:\r\n");
}

}  // namespace
