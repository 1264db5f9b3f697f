#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "TlsApi/ITlsNegoManager.h"
#include "TlsFactory.h"
#include "TlsTestUtil.h"

// This executable is linked with the platform allocator wrapped, so a test can make the next
// allocation from one source file fail.
namespace {
const char* g_failAllocFrom = nullptr;
}

extern "C" void* __real_QH_MemAllocD(uint32_t size, const char* file, int line);
extern "C" void* __wrap_QH_MemAllocD(uint32_t size, const char* file, int line) {
  if (g_failAllocFrom && file && strstr(file, g_failAllocFrom)) {
    g_failAllocFrom = nullptr;
    return nullptr;
  }
  return __real_QH_MemAllocD(size, file, line);
}

namespace {

using tlstest::AsTls;
using tlstest::Factory;
using tlstest::Logged;
using tlstest::NewTls;

class TlsFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tlstest::Sockets()->Open(), 0);
    qxplatform::LogCaptureClear();
  }
  void TearDown() override {
    g_failAllocFrom = nullptr;
    Factory()->SetMinTlsVersion(TLS_API_VERSION_1_2);
    tlstest::Sockets()->Close();
  }
};

TEST_F(TlsFactoryTest, NullOutputIsRefusedAndCreatesNothing) {
  EXPECT_FALSE(Factory()->CreateTlsSocket(nullptr));
  EXPECT_FALSE(Factory()->CreateTlsSocket(nullptr, "localhost"));
  EXPECT_TRUE(Logged("<Bad Param> (newSocket != NULL), param:0(0x0), ret:0(0x0)"));
}

TEST_F(TlsFactoryTest, NewSocketIsSecureWithEmptySettingsAndTls12Minimum) {
  VRefPtr<IVSocket> s = NewTls();
  ASSERT_FALSE(s.IsNull());
  EXPECT_EQ(s->GetRefCnt(), 1);
  EXPECT_TRUE(s->IsSecure());
  TlsSocket* tls = AsTls(s.Get());
  EXPECT_TRUE(tls->GetCertPath().IsEmpty());
  EXPECT_TRUE(tls->GetKeyPath().IsEmpty());
  EXPECT_TRUE(tls->GetCAPath().IsEmpty());
  EXPECT_TRUE(tls->GetRootCertPath().IsEmpty());
  EXPECT_TRUE(tls->GetPeerName().IsEmpty());
  EXPECT_EQ(tls->GetCipherType(), -1);
  EXPECT_EQ(tls->GetMinVersion(), 0x0303);
  EXPECT_EQ(tls->GetRole(), TlsSocket::ROLE_NONE);
  EXPECT_EQ(tls->GetHandshakeState(), TlsSocket::HANDSHAKE_NONE);
  // Not opened yet: the inner socket answers.
  EXPECT_EQ(s->GetState(), V_SOCKET_CLOSED);
  EXPECT_EQ(s->GetSocket(), -1);

  VRefPtr<IVSocket> named = NewTls("sip.example.net");
  ASSERT_FALSE(named.IsNull());
  EXPECT_STREQ(AsTls(named.Get())->GetPeerName(), "sip.example.net");
}

TEST_F(TlsFactoryTest, SettingsTakingCreationKeepsTheSettings) {
  TlsFactory* factory = static_cast<TlsFactory*>(Factory());
  VRefPtr<IVSocket> s;
  ASSERT_TRUE(factory->privateCreateTlsSocket(&s, "c.pem", "k.pem", "ca.pem", "root.pem",
                                              "secret", 9));
  TlsSocket* tls = AsTls(s.Get());
  EXPECT_STREQ(tls->GetCertPath(), "c.pem");
  EXPECT_STREQ(tls->GetKeyPath(), "k.pem");
  EXPECT_STREQ(tls->GetCAPath(), "ca.pem");
  EXPECT_STREQ(tls->GetRootCertPath(), "root.pem");
  EXPECT_EQ(tls->GetCipherType(), 9);

  VRefPtr<IVSocket> empty;
  ASSERT_TRUE(factory->privateCreateTlsSocket(&empty, nullptr, nullptr, nullptr, nullptr,
                                              nullptr, -1));
  EXPECT_TRUE(AsTls(empty.Get())->GetCertPath().IsEmpty());
}

TEST_F(TlsFactoryTest, FailedAllocationLeavesNullOutput) {
  struct Case {
    const char* failFrom;  // source file whose next allocation fails
    const char* logged;
  };
  const Case cases[] = {
      {"TlsFactory.cpp", "Alloc Fail"},
      {"BaseFactory.cpp", "PreCreate Fail"},
  };
  // One socket first, so the shared objects made on first use already exist and the next
  // allocation from each file is the one this test means.
  ASSERT_FALSE(NewTls().IsNull());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failFrom);
    qxplatform::LogCaptureClear();
    g_failAllocFrom = c.failFrom;
    IVSocket* out = reinterpret_cast<IVSocket*>(0x1);
    EXPECT_FALSE(Factory()->CreateTlsSocket(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(Logged(c.logged));
  }
  EXPECT_TRUE(Logged(", CreateSocket() fail"));
}

TEST_F(TlsFactoryTest, MinimumVersionIsASettingOfTls12OrLater) {
  EXPECT_EQ(Factory()->GetMinTlsVersion(), TLS_API_VERSION_1_2);
  ASSERT_TRUE(Factory()->SetMinTlsVersion(TLS_API_VERSION_1_3));
  VRefPtr<IVSocket> s = NewTls("localhost");
  EXPECT_EQ(AsTls(s.Get())->GetMinVersion(), 0x0304);

  // TLS 1.0 and 1.1, and anything that is no version, are refused.
  for (int refused : {0x0301, 0x0302, 0, 0x0305}) {
    EXPECT_FALSE(Factory()->SetMinTlsVersion(refused)) << refused;
    EXPECT_EQ(Factory()->GetMinTlsVersion(), TLS_API_VERSION_1_3);
  }
  ASSERT_TRUE(Factory()->SetMinTlsVersion(TLS_API_VERSION_1_2));
  EXPECT_EQ(AsTls(NewTls().Get())->GetMinVersion(), 0x0303);
}

TEST_F(TlsFactoryTest, SettingsStoreNumbersFromOneAndNeverReusesAnIndex) {
  ITlsNegoManager* store = ITlsFactory::GetTlsNegoManager();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store, ITlsFactory::GetTlsNegoManager());

  EXPECT_EQ(store->AddTlsNegoConfig("c1", "k1", "ca1", "r1", "p1", 9), 1);
  EXPECT_EQ(store->AddTlsNegoConfig(nullptr, nullptr, nullptr, nullptr, nullptr, -1), 2);
  EXPECT_EQ(store->AddTlsNegoConfig("c3", "k3", "ca3", "r3", "p3", 3), 3);
  EXPECT_TRUE(Logged("AddTlsNegoConfig, negoIndex = 3"));

  Vector<int> indexes;
  indexes.PushBack(99);  // emptied first
  ASSERT_EQ(store->GetTlsNegoIndexes(indexes), 3);
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 2);
  EXPECT_EQ(indexes[2], 3);

  VString cert, key, ca, root, password;
  int cipher = 0;
  ASSERT_TRUE(store->GetTlsNegoConfig(2, cert, key, ca, root, password, cipher));
  EXPECT_TRUE(cert.IsEmpty() && key.IsEmpty() && ca.IsEmpty() && root.IsEmpty() &&
              password.IsEmpty());
  EXPECT_EQ(cipher, -1);

  EXPECT_TRUE(store->RemoveTlsNegoConfig(2));
  EXPECT_TRUE(Logged("RemoveTlsNegoConfig, negoIndex = 2"));
  EXPECT_FALSE(store->RemoveTlsNegoConfig(2));
  ASSERT_EQ(store->GetTlsNegoIndexes(indexes), 2);
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes[1], 3);

  EXPECT_EQ(store->AddTlsNegoConfig("c4", "k4", "ca4", "r4", "p4", 4), 4);

  cert = "kept";
  cipher = 77;
  EXPECT_FALSE(store->GetTlsNegoConfig(2, cert, key, ca, root, password, cipher));
  EXPECT_STREQ(cert, "kept");
  EXPECT_EQ(cipher, 77);

  ASSERT_TRUE(store->GetTlsNegoConfig(1, cert, key, ca, root, password, cipher));
  EXPECT_STREQ(cert, "c1");
  EXPECT_STREQ(key, "k1");
  EXPECT_STREQ(ca, "ca1");
  EXPECT_STREQ(root, "r1");
  EXPECT_STREQ(password, "p1");
  EXPECT_EQ(cipher, 9);
  ASSERT_TRUE(store->GetTlsNegoConfig(4, cert, key, ca, root, password, cipher));
  EXPECT_STREQ(cert, "c4");
  EXPECT_EQ(cipher, 4);
}

}  // namespace
