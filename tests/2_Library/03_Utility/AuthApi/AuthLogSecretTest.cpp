// No log line of the component writes a password, an H(A1), K, OP, OPc, an AKA result or a
// computed response: the whole log of digest and AKA exchanges, at the most verbose level and
// with their failures, is scanned for each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "AuthApi/IAkaModule.h"
#include "AuthTestSupport.h"
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"

using authtest::Bytes;
using authtest::Manager;
using authtest::NewInfo;

namespace {

class QuietModule : public IAkaModule {
 public:
  bool OnReceiveRandAutn(unsigned char*, unsigned char*) override { return true; }
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

class AuthLogSecretTest : public ::testing::Test {
 protected:
  void SetUp() override {
    authtest::ResetManager();
    IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
    level_ = logger->GetLogLevel();
    logger->SetLogLevel(LogLevel::VERBOSE);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    IBaseApi::GetBaseFactory()->GetLogger()->SetLogLevel(level_);
    authtest::ResetManager();
  }
  LogLevel level_ = LogLevel::DEBUG;
};

void AkaExchange(const char* algorithm, const char* nonce, bool keyFromPassword) {
  VRefPtr<IAuthInfo> info = NewInfo();
  std::vector<unsigned char> k = Bytes("465b5ce8b199b49faa5f0a2ee238a6bc");
  std::string password(k.begin(), k.end());
  if (!keyFromPassword) info->SetKey("465b5ce8b199b49faa5f0a2ee238a6bc");
  std::string challenge = std::string("Digest realm=\"ims.example.net\", nonce=\"") + nonce +
                          "\", algorithm=" + algorithm + ", qop=\"auth\"";
  info->DecodeAuthentication("WWW-Authenticate", challenge.c_str());
  info->MakeAuthorization("sip:ims.example.net", "REGISTER", "001010000000001@ims.example.net",
                          keyFromPassword ? password.data() : nullptr,
                          keyFromPassword ? 16 : 0, "abcdef0123456789", nullptr, 0, false);
  VString name, value;
  info->EncodeAuthorization(name, value);
  info->SetUpdateInfo("sip:ims.example.net", "REGISTER");
  info->UpdateAuthorization(nullptr, 0, false);
}

TEST_F(AuthLogSecretTest, LogCarriesNoSecretOrComputedValue) {
  // Digest, with a clear password, with H(A1), and through the manager.
  {
    VRefPtr<IAuthInfo> info = NewInfo();
    info->DecodeAuthentication(
        "WWW-Authenticate",
        "Digest realm=\"testrealm@host.com\", qop=\"auth\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");
    info->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "Circle Of Life", 14, "0a4f113b",
                            nullptr, 0, false);
    VString name, value;
    info->EncodeAuthorization(name, value);
    info->SetPasswordType(1);
    info->MakeAuthorization("/dir/index.html", "GET", "Mufasa",
                            "939e7578ed9e3c518a452acee763bce9", 32, "0a4f113b", nullptr, 0,
                            false);
    info->MakeAuthorization("/dir/index.html", "GET", "Mufasa", "939e7578ed9e3c518a452acee763bc",
                            30, "0a4f113b", nullptr, 0, false);
    info->SetPasswordType(0);
    Manager()->SetPassword("Circle Of Life");
    info->MakeAuthorization("/dir/index.html", "GET", "Mufasa", nullptr, 0, "", nullptr, 0,
                            false);
  }
  // AKA: OP from the setting, K provisioned or from the password; AKAv1 and AKAv2; a MAC that
  // fails; refused key texts; the hand-over to a module.
  authtest::ConfigureOp("cdc202d5123e20f62b6d676ac72cb318");
  const char* nonce = "I1U8vpY3qJ0hiuZNrke/NVXzKLQ1d7m5Sp/6w1Tfr7M=";
  AkaExchange("AKAv1-MD5", nonce, false);
  AkaExchange("AKAv2-MD5-sess", nonce, true);
  AkaExchange("AKAv1-MD5", "I1U8vpY3qJ0hiuZNrke/NVXzKLQ1d7m5Sp/6w1Tfr7I=", false);
  authtest::ConfigureOp("cdc202d5123e20f62b6d676ac72cb31");
  {
    VRefPtr<IAuthInfo> info = NewInfo();
    info->SetKey("465b5ce8b199b49faa5f0a2ee238a6b");
    info->SetOpc("cd63cb71954a9f4e48a5994e37a02bafff");
    QuietModule module;
    info->SetAkaModule(&module);
    std::string challenge = std::string("Digest nonce=\"") + nonce + "\", algorithm=AKAv1-MD5";
    info->DecodeAuthentication("WWW-Authenticate", challenge.c_str());
    info->MakeAuthorization("sip:ims.example.net", "REGISTER", "u", nullptr, 0, "c", nullptr, 0,
                            false);
  }

  std::vector<qxplatform::LogLine> lines = qxplatform::LogCaptureLines();
  ASSERT_TRUE(qxplatform::LogCaptureContains("", "EncodeAuthorization, nc = 2"))
      << qxplatform::LogCaptureDump();
  ASSERT_TRUE(qxplatform::LogCaptureContains("", "MAC != XMAC"));
  ASSERT_TRUE(qxplatform::LogCaptureContains("", "Before _akaModule->OnReceiveRandAutn"));

  const char* secrets[] = {
      "Circle Of Life",                    // password
      "939e7578ed9e3c518a452acee763bce9",  // H(A1)
      "939e7578ed9e3c518a452acee763bc",    // a refused H(A1) text
      "6629fae49393a05397450978507c4ef1",  // digest response
      "465b5ce8b199b49faa5f0a2ee238a6b",   // K (and the refused key text)
      "cdc202d5123e20f62b6d676ac72cb31",   // OP (and the refused OP text)
      "cd63cb71954a9f4e48a5994e37a02baf",  // OPc
      "a54211d5e3ba50bf",                  // RES
      "b40ba9a3c58b2a05bbf0d987b21bf8cb",  // CK
      "f769bcd751044604127672711c6d3441",  // IK
      "aa689c648370",                      // AK
      "637c507064ebb89b63f9b4171298bb54",  // AKAv1 response
      "67bc4fa3a653a307828af4e5bfc34cee",  // AKAv2-MD5-sess response
  };
  for (const qxplatform::LogLine& line : lines) {
    std::string text = Lower(line.text);
    for (const char* secret : secrets) {
      EXPECT_EQ(text.find(Lower(secret)), std::string::npos)
          << "secret " << secret << " in: " << line.text;
    }
  }
}

}  // namespace
