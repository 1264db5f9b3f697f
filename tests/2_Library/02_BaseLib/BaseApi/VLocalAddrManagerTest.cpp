#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLocalAddrManager.h"
#include "BaseTestUtil.h"
#include "VLocalAddrManager.h"

namespace {

using basetest::LinesContaining;

IVLocalAddrManager* Manager() { return IBaseApi::GetBaseFactory()->GetLocalAddrManager(); }

V_LocalIP MakeIP(int version, const char* text, const char* bytesText = nullptr) {
  V_LocalIP ip;
  ip.version = version;
  ip.ipString = text;
  memset(ip.ipAddr, 0, sizeof ip.ipAddr);
  if (bytesText) inet_pton(strchr(bytesText, ':') ? AF_INET6 : AF_INET, bytesText, ip.ipAddr);
  return ip;
}

std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

std::string BytesText(const V_LocalIP& ip) {
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(ip.version == 6 ? AF_INET6 : AF_INET, ip.ipAddr, text, sizeof text);
  return text;
}

class LocalAddrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Manager()->RemoveAllLocalIPs();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { Manager()->RemoveAllLocalIPs(); }
  size_t Errors(const std::string& text) { return LinesContaining("TsZIDAZIZ", text).size(); }
};

TEST_F(LocalAddrTest, ManagerIsOneProcessWideObject) {
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Manager(), IBaseApi::GetBaseFactory()->GetLocalAddrManager());
}

struct AddCase {
  int version;
  const char* text;
  const char* bytes;   // given bytes (null: zero)
  const char* stored;  // expected text and bytes after the addition
};

TEST_F(LocalAddrTest, AdditionFillsTheTextFromTheBytesOrTheBytesFromTheText) {
  const AddCase cases[] = {
      {4, "10.0.0.5", nullptr, "10.0.0.5"},
      {4, "", "192.0.2.1", "192.0.2.1"},
      {4, "10.0.0.5", "1.2.3.4", "10.0.0.5"},
      {4, "255.255.255.255", nullptr, "255.255.255.255"},
      {6, "fe80::1", nullptr, "fe80::1"},
      {6, "", "::1", "::1"},
      {6, "2001:DB8:0::7", "::1", "2001:db8::7"},
  };
  for (const AddCase& c : cases) {
    V_LocalIP in = MakeIP(c.version, c.text, c.bytes);
    int index = Manager()->AddLocalIP(&in, false);
    ASSERT_GE(index, 0) << c.text;
    V_LocalIP* out = Manager()->GetLocalIP(index);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->version, c.version);
    EXPECT_EQ(BytesText(*out), c.stored) << c.text;
    EXPECT_EQ(Str(out->ipString), *c.text ? c.text : c.stored);
  }
  Vector<V_LocalIP*> all;
  ASSERT_TRUE(Manager()->GetLocalIPs(all));
  EXPECT_EQ(all.Size(), sizeof cases / sizeof cases[0]);
  EXPECT_EQ(Manager()->GetMainLocalIP(), nullptr);
}

struct RefusedCase {
  int version;
  const char* text;
  const char* bytes;
  const char* message;
};

TEST_F(LocalAddrTest, AdditionRefusesWhatIsNotALocalAddress) {
  const RefusedCase cases[] = {
      {4, "", nullptr, "invalid local IP"},
      {4, "0.0.0.0", nullptr, "invalid local IP"},
      {4, "sip.example.com", nullptr, "invalid local IP"},
      {4, "10.0.0", "10.0.0.1", "invalid local IP"},
      {4, "10.0.0.1 ", nullptr, "invalid local IP"},
      {6, "", nullptr, "invalid local IP"},
      {6, "::", nullptr, "invalid local IP"},
      {6, "not-an-address", "fe80::1", "invalid local IP"},
      {6, "10.0.0.1", nullptr, "invalid local IP"},
      {5, "10.0.0.1", nullptr, "invalid IP version. (5)"},
      {0, "", nullptr, "invalid IP version. (0)"},
  };
  for (const RefusedCase& c : cases) {
    qxplatform::LogCaptureClear();
    V_LocalIP in = MakeIP(c.version, c.text, c.bytes);
    EXPECT_EQ(Manager()->AddLocalIP(&in, true), -1) << c.text;
    EXPECT_EQ(Errors(c.message), 1u) << c.text;
  }
  EXPECT_EQ(Manager()->AddLocalIP(nullptr, true), -1);
  EXPECT_EQ(Errors("<Bad Param> (local_ip), ret:-1(0xffffffff)"), 1u);
  Vector<V_LocalIP*> all;
  EXPECT_FALSE(Manager()->GetLocalIPs(all));
  EXPECT_EQ(Manager()->GetMainLocalIP(), nullptr);
}

TEST_F(LocalAddrTest, LaterMainAddressTakesTheMarkAndDuplicatesAreKept) {
  V_LocalIP a = MakeIP(4, "10.0.0.5");
  V_LocalIP b = MakeIP(6, "fe80::1");
  EXPECT_EQ(Manager()->AddLocalIP(&a, true), 0);
  ASSERT_NE(Manager()->GetMainLocalIP(), nullptr);
  EXPECT_EQ(Str(Manager()->GetMainLocalIP()->ipString), "10.0.0.5");
  EXPECT_EQ(Manager()->AddLocalIP(&b, false), 1);
  EXPECT_EQ(Str(Manager()->GetMainLocalIP()->ipString), "10.0.0.5");
  EXPECT_EQ(Manager()->AddLocalIP(&b, true), 2);
  EXPECT_EQ(Manager()->GetMainLocalIP(), Manager()->GetLocalIP(2));
  EXPECT_EQ(Manager()->GetMainLocalIP()->version, 6);
  EXPECT_EQ(Manager()->AddLocalIP(&a, false), 3);
  EXPECT_EQ(Manager()->GetMainLocalIP(), Manager()->GetLocalIP(2));

  Vector<V_LocalIP*> all;
  V_LocalIP earlier = MakeIP(4, "1.1.1.1");
  all.PushBack(&earlier);
  ASSERT_TRUE(Manager()->GetLocalIPs(all));
  ASSERT_EQ(all.Size(), 5u);
  EXPECT_EQ(all[0], &earlier);
  const char* order[] = {"10.0.0.5", "fe80::1", "fe80::1", "10.0.0.5"};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Str(all[i + 1]->ipString), order[i]);

  EXPECT_TRUE(Manager()->RemoveAllLocalIPs());
  EXPECT_EQ(Manager()->GetMainLocalIP(), nullptr);
}

TEST_F(LocalAddrTest, IndexOutsideTheListIsRefused) {
  V_LocalIP a = MakeIP(4, "10.0.0.5");
  ASSERT_EQ(Manager()->AddLocalIP(&a, true), 0);
  EXPECT_EQ(Manager()->GetLocalIP(-1), nullptr);
  EXPECT_EQ(Errors("<Bad Param> (index >= 0), param:-1(0xffffffff), ret:0(0x0)"), 1u);
  EXPECT_EQ(Manager()->GetLocalIP(1), nullptr);
  EXPECT_EQ(Errors("invalid index"), 1u);
  EXPECT_NE(Manager()->GetLocalIP(0), nullptr);
}

TEST_F(LocalAddrTest, EmptyListHasNoAddresses) {
  Vector<V_LocalIP*> all;
  EXPECT_FALSE(Manager()->GetLocalIPs(all));
  EXPECT_EQ(LinesContaining("TsZIDAZIZ", "There is no local IP").size(), 1u);
  EXPECT_EQ(all.Size(), 0u);
  EXPECT_EQ(Manager()->GetMainLocalIP(), nullptr);
}

TEST_F(LocalAddrTest, ValidIPv6NeedsANonZeroByte) {
  unsigned char zero[16] = {};
  unsigned char one[16] = {};
  one[15] = 1;
  EXPECT_FALSE(VLocalAddrManager::IsValidIPv6(zero));
  EXPECT_TRUE(VLocalAddrManager::IsValidIPv6(one));
  EXPECT_FALSE(VLocalAddrManager::IsValidIPv6(nullptr));
}

// The list as the engine fills it: every address of the host's interfaces, the IPv4 ones by
// text and the IPv6 ones by their bytes, and then the configured main address.
TEST_F(LocalAddrTest, HostInterfaceAddressesGoInAndTheMainOneIsSet) {
  ifaddrs* list = nullptr;
  ASSERT_EQ(getifaddrs(&list), 0);
  std::vector<std::string> expected;
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr) continue;
    V_LocalIP ip = MakeIP(4, "");
    char text[INET6_ADDRSTRLEN] = {};
    if (it->ifa_addr->sa_family == AF_INET) {
      const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(it->ifa_addr);
      inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
      ip.ipString = text;
    } else if (it->ifa_addr->sa_family == AF_INET6) {
      const sockaddr_in6* sin6 = reinterpret_cast<const sockaddr_in6*>(it->ifa_addr);
      ip.version = 6;
      memcpy(ip.ipAddr, sin6->sin6_addr.s6_addr, 16);
      inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text);
    } else {
      continue;
    }
    ASSERT_EQ(Manager()->AddLocalIP(&ip, false), static_cast<int>(expected.size())) << text;
    expected.push_back(text);
  }
  freeifaddrs(list);
  ASSERT_FALSE(expected.empty()) << "the host lists no interface address";
  EXPECT_EQ(Manager()->GetMainLocalIP(), nullptr);

  V_LocalIP main = MakeIP(4, "127.0.0.1");
  int mainIndex = Manager()->AddLocalIP(&main, true);
  ASSERT_EQ(mainIndex, static_cast<int>(expected.size()));
  expected.push_back("127.0.0.1");

  Vector<V_LocalIP*> all;
  ASSERT_TRUE(Manager()->GetLocalIPs(all));
  ASSERT_EQ(all.Size(), expected.size());
  for (uint32_t i = 0; i < all.Size(); ++i) {
    EXPECT_EQ(Str(all[i]->ipString), expected[i]) << i;
    EXPECT_EQ(BytesText(*all[i]), expected[i]) << i;
  }
  ASSERT_NE(Manager()->GetMainLocalIP(), nullptr);
  EXPECT_EQ(Manager()->GetMainLocalIP(), Manager()->GetLocalIP(mainIndex));
  EXPECT_EQ(Manager()->GetMainLocalIP()->version, 4);
}

}  // namespace
