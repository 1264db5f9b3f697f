// The local network facts: the system's DNS servers from the "net.dns1".."net.dns4"
// properties, and hardware addresses, checked against the kernel's own record of each
// interface (/sys/class/net/<name>/address) and the pairs remembered.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include <fstream>

#include "DnsTestSupport.h"
#include "NetUtilApi/INetUtility.h"
#include "NetUtility.h"
#include "sys/system_properties_table.h"

using namespace dnstest;

namespace {

std::vector<std::string> Servers(const Vector<VString>& list) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.Size(); ++i) out.push_back(list[i].GetConstData());
  return out;
}

std::string Hex(const unsigned char* mac) {
  char b[18];
  snprintf(b, sizeof b, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
  return b;
}

TEST(NetUtilityTest, SystemDnsServersAreTheSetPropertiesInOrderAppended) {
  qxplatform::SystemPropertiesClear();
  qxplatform::SystemPropertySet("net.dns1", "192.0.2.53");
  qxplatform::SystemPropertySet("net.dns3", "2001:db8::53");
  qxplatform::SystemPropertySet("net.dns5", "192.0.2.99");
  NetUtility utility;
  Vector<VString> list;
  list.PushBack("kept");
  utility.GetDnsServer("127.0.0.1", list);
  EXPECT_EQ(std::vector<std::string>({"kept", "192.0.2.53", "2001:db8::53"}), Servers(list));
  qxplatform::SystemPropertiesClear();
  Vector<VString> none;
  utility.GetDnsServer("", none);
  EXPECT_EQ(0u, none.Size());
}

TEST(NetUtilityTest, HardwareAddressIsTheKernelsForTheInterfaceHoldingTheAddress) {
  NetUtility utility;
  EXPECT_EQ(nullptr, utility.GetMacAddress("127.0.0.1")) << "lo is skipped";
  EXPECT_EQ(nullptr, utility.GetMacAddress("198.51.100.77")) << "no interface holds it";
  // Every other interface with an IPv4 address this host has.
  ifaddrs* list = nullptr;
  ASSERT_EQ(0, getifaddrs(&list));
  int checked = 0;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || strcmp(a->ifa_name, "lo") == 0) continue;
    std::ifstream sys(std::string("/sys/class/net/") + a->ifa_name + "/address");
    std::string kernel;
    if (!(sys >> kernel)) continue;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
    unsigned char* mac = utility.GetMacAddress(text);
    ASSERT_NE(nullptr, mac) << a->ifa_name << " " << text;
    EXPECT_EQ(kernel, Hex(mac)) << a->ifa_name;
    ++checked;
  }
  freeifaddrs(list);
  RecordProperty("interfaces_checked", checked);
}

TEST(NetUtilityTest, RememberedPairsAnswerFirstAndOneMacHasOneAddress) {
  NetUtility utility;
  unsigned char mac[6] = {0x02, 0x00, 0x5E, 0x00, 0x53, 0x01};
  unsigned char other[6] = {0x02, 0x00, 0x5E, 0x00, 0x53, 0x02};
  VString found;
  EXPECT_EQ(-1, utility.FindIpAddress(mac, found)) << "no table yet";
  utility.SetMacAddress("127.0.0.1", mac);
  unsigned char* got = utility.GetMacAddress("127.0.0.1");
  ASSERT_NE(nullptr, got);
  EXPECT_EQ("02:00:5e:00:53:01", Hex(got));
  EXPECT_EQ(0, utility.FindIpAddress(mac, found));
  EXPECT_STREQ("127.0.0.1", found.GetConstData());
  // The same bytes under another address move there.
  utility.SetMacAddress("192.0.2.8", mac);
  EXPECT_EQ(nullptr, utility.GetMacAddress("127.0.0.1"));
  ASSERT_NE(nullptr, utility.GetMacAddress("192.0.2.8"));
  EXPECT_EQ(0, utility.FindIpAddress(mac, found));
  EXPECT_STREQ("192.0.2.8", found.GetConstData());
  // Other bytes for the same address replace them.
  utility.SetMacAddress("192.0.2.8", other);
  EXPECT_EQ("02:00:5e:00:53:02", Hex(utility.GetMacAddress("192.0.2.8")));
  EXPECT_EQ(-1, utility.FindIpAddress(mac, found));
}

}  // namespace
