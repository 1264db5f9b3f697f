/*
 * Exercises the IPv4 and IPv6 address objects behind IVSockAddr, its static text and raw
 * conversions, and the in-place copy, with the C library's own parsers and a really bound socket
 * as reference. Objects come from the base factory through MakeAddr, are filled by SetAddress,
 * SetSockAddr or Copy, and are read back through their getters. A refusal is mostly checked twice,
 * by the return value and by the number of captured log lines. The fixture clears that log before
 * each test, so within a test the counts add up unless a loop clears them again. The in-place
 * tests also share the global g_gone, which they empty before use.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VSockAddrInPlace.h"
#include "BaseApi/VInetText.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "HashTestUtil.h"

namespace {

using basetest::LinesContaining;

// The reference the factory hands out is adopted by the VRefPtr, not counted again: the factory
// test expects a count of 1 on the result. EXPECT is used because ASSERT macros cannot return from
// a function with a result, so a caller that needs the object must check it for null.
VRefPtr<IVSockAddr> MakeAddr(int version) {
  IVSockAddr* addr = nullptr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&addr, version));
  return VRefPtr<IVSockAddr>(addr, true);
}

// Unchecked downcasts: V4 needs an address made with version 4 and V6 one made with version 6,
// otherwise the behaviour is undefined.
IVSockAddr4* V4(const VRefPtr<IVSockAddr>& a) { return static_cast<IVSockAddr4*>(a.Get()); }
IVSockAddr6* V6(const VRefPtr<IVSockAddr>& a) { return static_cast<IVSockAddr6*>(a.Get()); }

// Copies by length and not up to a NUL, so a stray NUL inside the text would make a comparison
// fail instead of being cut off.
std::string Str(const VString& s) { return std::string(s.GetConstData(), s.GetLength()); }

// Renders 16 network-order bytes with the system's inet_ntop, which gives the tests a reading that
// does not depend on GetAddressString.
std::string V6Text(const unsigned char* bytes) {
  char text[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET6, bytes, text, sizeof text);
  return text;
}

class SockAddrTest : public ::testing::Test {
 protected:
  // Lines logged by an earlier test would otherwise be counted by this one.
  void SetUp() override { qxplatform::LogCaptureClear(); }
  // Counts since the last LogCaptureClear. Later expectations in the same test therefore include
  // earlier failures, such as "Version is not match" going from 1 to 2 in the SetSockAddr test.
  size_t Errors(const std::string& text) { return LinesContaining("TsZIDAZIZ", text).size(); }
};

TEST_F(SockAddrTest, FactoryMakesIPv6OnlyForVersion6) {
  // Only 6 gives an IPv6 object; 0, 5 and -1 are not refused but fall back to IPv4.
  for (int version : {4, 0, 5, -1, 6}) {
    VRefPtr<IVSockAddr> a = MakeAddr(version);
    ASSERT_FALSE(a.IsNull());
    int expected = version == 6 ? 6 : 4;
    EXPECT_EQ(a->GetInetVersion(), expected) << "version " << version;
    sockaddr* sa = nullptr;
    int len = 0;
    ASSERT_TRUE(a->GetSockAddr(&sa, &len));
    // 28 and 16 are the sizes of sockaddr_in6 and sockaddr_in.
    EXPECT_EQ(len, expected == 6 ? 28 : 16);
    EXPECT_EQ(sa->sa_family, expected == 6 ? AF_INET6 : AF_INET);
    EXPECT_EQ(a->GetPort(), 0);
    // A new object holds the all-zero address, which does not count as a valid IP.
    EXPECT_FALSE(a->IsValidIP());
    EXPECT_EQ(a->GetRefCnt(), 1);
  }
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateSockAddr(nullptr, 4));
  EXPECT_EQ(Errors("CreateSockAddr, addr is NULL"), 1u);
}

// One text for CheckInetVersion; version is -1 where the text is neither an IPv4 nor an IPv6
// address.
struct VersionCase {
  const char* text;
  int version;
  bool logsError;
};

TEST_F(SockAddrTest, CheckInetVersionTellsTheVersionOfAddressTexts) {
  // Brackets alone decide for 6, even around a host name, and a zone suffix such as %wlan0 does
  // not disturb the answer. The empty text gives -1 without a log line, while a host name gives -1
  // with one.
  const VersionCase cases[] = {
      {"10.0.0.1", 4, false},
      {"10.0.0.1:5060", 4, false},
      {"255.255.255.255", 4, false},
      {"255.255.255.255:5060", 4, false},
      {"0.0.0.0", 4, false},
      {"::1", 6, false},
      {"[::1]:5060", 6, false},
      {"[sip.example.com]", 6, false},
      {"fe80::1%wlan0", 6, false},
      {"2001:db8::1", 6, false},
      {"", -1, false},
      {"sip.example.com", -1, true},
      {"sip.example.com:5060", -1, true},
  };
  for (const VersionCase& c : cases) {
    // Cleared for each case so that the expected count is 0 or 1 and not a running sum.
    qxplatform::LogCaptureClear();
    EXPECT_EQ(IVSockAddr::CheckInetVersion(c.text), c.version) << c.text;
    EXPECT_EQ(Errors("CheckInetVersion. QH_NetInet_addr failed"), c.logsError ? 1u : 0u) << c.text;
  }
  // The log still holds the last case only, "sip.example.com:5060". The message names the host
  // without ":5060", so the port is cut off before the address is read.
  EXPECT_EQ(Errors("CheckInetVersion. QH_NetInet_addr failed (sip.example.com)"), 1u);
}

// Texts that are not IPv4 literals of the SIP grammar (four decimal numbers of 0 to 255).
const char* const kMalformedIPv4[] = {
    "10.0.0.256", "1.2.3",      "1.2.3.4.5",  "10..0.1",   "10.0.0.1 x", "0x7f.0.0.1",
    "a.b.c.d",    "-1.0.0.0",   "10.0.0.",    ".10.0.0.1", "4294967295", "1.2.3.4/24",
    " 10.0.0.1",  "10.0.0.1\t", "10.0.0.01a", ":5060",      "010.0.0.1",  "10.0.0.01",
    "10.00.0.1",  "1.2.3.4.",   "1000.0.0.1",
};

TEST_F(SockAddrTest, DottedQuadsReadAsTheSystemsInetPtonReadsThem) {
  // Every text of up to seven bytes over digits, dots and a letter, and longer random ones,
  // against the C library's own reading (same answer, same address).
  auto check = [](const std::string& text) {
    // Compares one text under both readers. The returned flag tells whether they agree on
    // accepting it; a differing address is reported by the inner expectation.
    in_addr expected{};
    bool system = ::inet_pton(AF_INET, text.c_str(), &expected) == 1;
    uint32_t got = 0;
    bool ours = V_ReadDottedQuad(text.data(), text.data() + text.size(), &got);
    EXPECT_EQ(ours, system) << "\"" << text << "\"";
    if (ours && system) {
      EXPECT_EQ(got, expected.s_addr) << text;
    }
    return ours == system;
  };
  const char alphabet[] = "0125.9a";
  // Leaves out the terminating NUL of the array.
  const int letters = static_cast<int>(sizeof alphabet - 1);
  std::string text;
  int wrong = 0;
  for (int length = 0; length <= 7 && wrong < 5; ++length) {
    // The indexes work as a base-7 counter with the lowest digit first. Each round builds the
    // text, then adds one and carries while a digit reaches 7.
    std::vector<int> at(static_cast<size_t>(length), 0);
    for (;;) {
      text.assign(static_cast<size_t>(length), ' ');
      for (int i = 0; i < length; ++i) text[static_cast<size_t>(i)] = alphabet[at[static_cast<size_t>(i)]];
      // Stopping after five disagreements keeps a broken reader from flooding the output; the
      // outer loop conditions test the same count.
      if (!check(text) && ++wrong >= 5) break;
      int i = 0;
      while (i < length && ++at[static_cast<size_t>(i)] == letters) at[static_cast<size_t>(i++)] = 0;
      // The carry ran past the last digit, so every text of this length has been seen. For length
      // 0 this happens right after the single empty text.
      if (i == length) break;
    }
  }
  // A fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(20251229);
  // The dot stands twice, which makes one character in six a dot and raises the share of texts
  // that look like addresses.
  const char wide[] = "0123456789..";
  for (int n = 0; n < 200000 && wrong < 5; ++n) {
    // Lengths run from 7 to 16. The longest valid address has 15 characters, so 16 is just too
    // long.
    size_t length = 7 + random() % 10;
    text.assign(length, ' ');
    for (char& c : text) c = wide[random() % (sizeof wide - 1)];
    if (!check(text)) ++wrong;
  }
  // Boundary texts checked by name, since the random part may not hit them. The result is not
  // needed because check reports by itself.
  for (const char* fixed : {"255.255.255.255", "192.168.100.200", "0.0.0.0", "256.1.1.1",
                            "1.2.3.4.5", "01.2.3.4", "1.2.3.04", "1000.1.1.1", "1.2.3.256"}) {
    check(fixed);
  }
}

TEST_F(SockAddrTest, DottedQuadIsReadFromItsRangeAlone) {
  // Each text in a heap block of exactly its bytes: a read past the range is an AddressSanitizer
  // error. A NUL inside the range is no end; the bytes behind the range are not looked at;
  // nothing is written on a refusal.
  struct Case {
    // A std::string, since some texts contain a NUL and need an explicit length.
    std::string text;
    size_t length;  // of the range read
    const char* address;  // what inet_pton gives, null for a refusal
  };
  const Case cases[] = {
      {std::string("1.2.3.4\0", 8), 8, nullptr},
      {std::string("1.2.3.4\0", 8), 7, "1.2.3.4"},
      {std::string("\0" "1.2.3.4", 8), 8, nullptr},
      {std::string("1.2\0.3.4", 8), 8, nullptr},
      {"10.20.30.40999", 11, "10.20.30.40"},
      {"10.20.30.40999", 12, nullptr},
      {"255.255.255.2555", 15, "255.255.255.255"},
      {"255.255.255.2555", 16, nullptr},
      {"1.2.3.4", 6, nullptr},
      {"1.2.3.4", 0, nullptr},
  };
  for (const Case& c : cases) {
    // The block has no terminator. Where the length is shorter than the text, the extra bytes stay
    // behind the range and would change the result if they were read.
    std::unique_ptr<char[]> block(new char[c.text.size()]);
    memcpy(block.get(), c.text.data(), c.text.size());
    // A recognisable preset, so that a write on a refused text shows up.
    uint32_t got = 0x01020304u;
    bool read = V_ReadDottedQuad(block.get(), block.get() + c.length, &got);
    EXPECT_EQ(read, c.address != nullptr) << c.text << " (" << c.length << " bytes)";
    in_addr expected{};
    if (c.address) {
      // Also proves that the expected address in the table is itself readable.
      ASSERT_EQ(::inet_pton(AF_INET, c.address, &expected), 1);
      EXPECT_EQ(got, expected.s_addr) << c.text;
    } else {
      EXPECT_EQ(got, 0x01020304u) << "nothing written for " << c.text;
    }
  }
}

TEST_F(SockAddrTest, MalformedIPv4TextsAreRefused) {
  // Every text goes through the version check and both forms of inet_pton, which all have to
  // refuse it.
  for (const char* text : kMalformedIPv4) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(IVSockAddr::CheckInetVersion(text), -1) << text;
    // Preset to show that a refused conversion leaves the caller's four bytes untouched.
    uint32_t raw = 0x01020304;
    EXPECT_FALSE(IVSockAddr::inet_pton(4, text, &raw)) << text;
    EXPECT_EQ(raw, 0x01020304u) << "nothing stored for " << text;
    // Left uninitialised because only the return value is looked at.
    sockaddr_in record;
    EXPECT_FALSE(IVSockAddr::inet_pton(4, text, 5060, reinterpret_cast<sockaddr*>(&record)))
        << text;
  }
}

TEST_F(SockAddrTest, MalformedIPv6TextsAreRefused) {
  const char* const texts[] = {"2001:db8::zz",      "1:2:3:4:5:6:7:8:9", ":::",      "1::2::3",
                               "2001:db8:::1",      "12345::1",          "::ffff:1.2.3", "[::1]",
                               "10.0.0.1",          "g::1"};
  for (const char* text : texts) {
    unsigned char raw[16];
    // The fill value makes a store visible; the first byte serves as the probe.
    memset(raw, 0xAB, sizeof raw);
    EXPECT_FALSE(IVSockAddr::inet_pton(6, text, raw)) << text;
    EXPECT_EQ(raw[0], 0xAB) << "nothing stored for " << text;
  }
  // The numeric form of SetAddress (two colons or more) refuses what is not an address.
  const char* const bare[] = {"2001:db8::zz", "1:2:3:4:5:6:7:8:9", ":::", "1::2::3", "g::1"};
  for (const char* text : bare) {
    qxplatform::LogCaptureClear();
    VRefPtr<IVSockAddr> a = MakeAddr(6);
    // A port other than the initial 0 shows that a failed SetAddress changes neither the port nor
    // the address nor the host name.
    a->SetPort(99);
    EXPECT_FALSE(a->SetAddress(text)) << text;
    EXPECT_EQ(Errors("QH_NetInet_pton fail"), 1u) << text;
    EXPECT_FALSE(a->IsValidIP()) << text;
    EXPECT_EQ(a->GetPort(), 99) << text;
    EXPECT_TRUE(a->GetHostName().IsEmpty()) << text;
  }
}

// One SetAddress text with the full state expected afterwards. If host is not empty,
// GetAddressString must give the host and numeric describes only the stored number.
struct SetCase {
  const char* text;
  bool ok;
  const char* numeric;  // GetAddressString of the numeric address (host name cleared)
  const char* host;
  unsigned short port;  // the port is preset to 99
};

TEST_F(SockAddrTest, IPv4SetAddressStoresAddressOrHostNameAndPort) {
  const SetCase cases[] = {
      {"10.0.0.1:5060", true, "10.0.0.1", "", 5060},
      {"10.0.0.1", true, "10.0.0.1", "", 99},
      {"sip.example.com:5061", true, "0.0.0.0", "sip.example.com", 5061},
      {"sip.example.com", true, "0.0.0.0", "sip.example.com", 99},
      {"255.255.255.255", true, "255.255.255.255", "", 99},
      {"10.0.0.1:abc", true, "10.0.0.1", "", 0},
      {"10.0.0.1:", true, "10.0.0.1", "", 0},
      {"10.0.0.1:70000", true, "10.0.0.1", "", 70000 & 0xFFFF},
      {"10.0.0.256:5060", true, "0.0.0.0", "10.0.0.256", 5060},
      {"", false, "0.0.0.0", "", 99},
  };
  for (const SetCase& c : cases) {
    VRefPtr<IVSockAddr> a = MakeAddr(4);
    a->SetPort(99);
    EXPECT_EQ(a->SetAddress(c.text), c.ok) << c.text;
    EXPECT_EQ(Str(a->GetHostName()), c.host) << c.text;
    EXPECT_EQ(a->GetPort(), c.port) << c.text;
    // A host name takes precedence over the number in the text form.
    EXPECT_EQ(Str(a->GetAddressString()), *c.host ? c.host : c.numeric) << c.text;
    uint32_t expected = inet_addr(c.numeric);
    EXPECT_EQ(V4(a)->GetAddress(), expected) << c.text;
    // Valid means a non-zero number, so an object that holds just a host name is not valid.
    EXPECT_EQ(a->IsValidIP(), expected != 0) << c.text;
  }
}

TEST_F(SockAddrTest, EmptyAddressTextFailsTheAssertion) {
  for (int version : {4, 6}) {
    qxplatform::LogCaptureClear();
    VRefPtr<IVSockAddr> a = MakeAddr(version);
    EXPECT_FALSE(a->SetAddress(""));
    // The refusal of an empty text goes through the assertion log, exactly once, for both
    // versions.
    EXPECT_EQ(Errors("<ASSERT> exp:false"), 1u);
    EXPECT_EQ(LinesContaining("ZIDAZIZ", "<ASSERT> exp:false, ").size(), 1u);
  }
}

TEST_F(SockAddrTest, IPv6SetAddressTakesBracketsPortsAndBareAddresses) {
  const SetCase cases[] = {
      {"[2001:db8::1]:5060", true, "2001:db8::1", "", 5060},
      {"[2001:DB8:0:0:0:0:0:1]", true, "2001:db8::1", "", 99},
      {"[sip.example.com]:5060", true, "::", "sip.example.com", 5060},
      {"[::1]x5060", true, "::1", "", 99},
      {"2001:db8::1", true, "2001:db8::1", "", 99},
      {"fe80::1%wlan0", true, "fe80::1", "", 99},
      {"::ffff:10.0.0.1", true, "::ffff:10.0.0.1", "", 99},
      {"10.0.0.1", true, "::", "10.0.0.1", 99},
      {"10.0.0.1:5060", true, "::", "10.0.0.1", 5060},
      {"sip.example.com:5062", true, "::", "sip.example.com", 5062},
      {"[2001:db8::1", false, "::", "", 99},
  };
  for (const SetCase& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<IVSockAddr> a = MakeAddr(6);
    a->SetPort(99);
    EXPECT_EQ(a->SetAddress(c.text), c.ok) << c.text;
    EXPECT_EQ(Str(a->GetHostName()), c.host) << c.text;
    EXPECT_EQ(a->GetPort(), c.port) << c.text;
    // Reads the stored bytes directly, because GetAddressString would show the host name instead.
    EXPECT_EQ(V6Text(V6(a)->GetAddress()), c.numeric) << c.text;
    EXPECT_EQ(Str(a->GetAddressString()), *c.host ? c.host : c.numeric) << c.text;
    // The missing "]" is the only failing case in the table and must log exactly once; the others
    // must not log it.
    EXPECT_EQ(Errors("There is a begin delimiter but isn't end delimiter"), c.ok ? 0u : 1u)
        << c.text;
  }
}

TEST_F(SockAddrTest, NumericTextLeavesAnEarlierHostNameInPlace) {
  // SetAddress with a number sets the number and port but does not clear the name.
  // GetAddressString therefore still shows the name, while IsValidIP looks at the number. Other
  // tests use this order, name first and number second, to get an object holding both.
  VRefPtr<IVSockAddr> a = MakeAddr(4);
  ASSERT_TRUE(a->SetAddress("sip.example.com"));
  ASSERT_TRUE(a->SetAddress("10.0.0.1:5060"));
  EXPECT_EQ(Str(a->GetHostName()), "sip.example.com");
  EXPECT_EQ(Str(a->GetAddressString()), "sip.example.com");
  EXPECT_TRUE(a->IsValidIP());
}

// Two addresses and the expected answers with and without the port. Up to two texts per side let
// an object hold a host name together with a number.
struct EqualCase {
  const char* name;
  int versionA;
  const char* a[2];  // SetAddress texts applied in order (null: none)
  int versionB;
  const char* b[2];
  bool equal;
  bool equalNoPort;
};

TEST_F(SockAddrTest, EqualityComparesPortAddressAndHostNameIgnoringItsCase) {
  // A differing host name makes two addresses unequal even if number and port agree, as in "one
  // has a host name". Letter case in names does not matter, and IPv6 texts are compared by their
  // bytes, so db8 and DB8 are the same.
  const EqualCase cases[] = {
      {"same v4", 4, {"10.0.0.1:5060"}, 4, {"10.0.0.1:5060"}, true, true},
      {"other port", 4, {"10.0.0.1:5060"}, 4, {"10.0.0.1:5061"}, false, true},
      {"other address", 4, {"10.0.0.1:5060"}, 4, {"10.0.0.2:5060"}, false, false},
      {"one has a host name", 4, {"10.0.0.1:5060"}, 4, {"proxy.example", "10.0.0.1:5060"}, false,
       false},
      {"host names in other case", 4, {"Proxy.Example.COM:5060"}, 4, {"proxy.example.com:5060"},
       true, true},
      {"other host names", 4, {"a.example:5060"}, 4, {"b.example:5060"}, false, false},
      {"same v6", 6, {"[2001:db8::1]:5060"}, 6, {"[2001:DB8::1]:5060"}, true, true},
      {"v6 other port", 6, {"[2001:db8::1]:5060"}, 6, {"[2001:db8::1]:5070"}, false, true},
      {"v6 other address", 6, {"[2001:db8::1]:5060"}, 6, {"[2001:db8::2]:5060"}, false, false},
      {"v6 host names", 6, {"[SIP.example]:1"}, 6, {"sip.EXAMPLE:1"}, true, true},
      {"v6 one has a host name", 6, {"::1"}, 6, {"[h]", "::1"}, false, false},
  };
  for (const EqualCase& c : cases) {
    VRefPtr<IVSockAddr> a = MakeAddr(c.versionA);
    VRefPtr<IVSockAddr> b = MakeAddr(c.versionB);
    for (const char* t : c.a) {
      // Entries left out of the initialiser are null and are skipped.
      if (t) {
        ASSERT_TRUE(a->SetAddress(t)) << c.name;
      }
    }
    for (const char* t : c.b) {
      if (t) {
        ASSERT_TRUE(b->SetAddress(t)) << c.name;
      }
    }
    EXPECT_EQ(a->IsEqual(b.Get()), c.equal) << c.name;
    // Checked in both directions, since equality has to be symmetric.
    EXPECT_EQ(b->IsEqual(a.Get()), c.equal) << c.name;
    EXPECT_EQ(a->IsEqualNoPort(b.Get()), c.equalNoPort) << c.name;
    EXPECT_TRUE(a->IsEqual(a.Get())) << c.name;
  }
}

TEST_F(SockAddrTest, EqualityAndCopyRefuseNullAndTheOtherVersion) {
  VRefPtr<IVSockAddr> a4 = MakeAddr(4);
  VRefPtr<IVSockAddr> a6 = MakeAddr(6);
  EXPECT_FALSE(a4->IsEqual(a6.Get()));
  EXPECT_FALSE(a6->IsEqualNoPort(a4.Get()));
  EXPECT_FALSE(a4->Copy(a6.Get()));
  // Two comparisons and one Copy across versions, each logging once.
  EXPECT_EQ(Errors("Version is not match"), 3u);
  EXPECT_FALSE(a4->IsEqual(nullptr));
  EXPECT_FALSE(a6->IsEqualNoPort(nullptr));
  EXPECT_EQ(Errors("<Bad Param> (addr), ret:0(0x0)"), 2u);
  EXPECT_FALSE(a6->Copy(nullptr));
  // Copy names its parameter dest: it writes from the object it is called on into the argument.
  EXPECT_EQ(Errors("<Bad Param> (dest), ret:0(0x0)"), 1u);
}

TEST_F(SockAddrTest, CopyTakesRecordAndHostName) {
  for (int version : {4, 6}) {
    VRefPtr<IVSockAddr> src = MakeAddr(version);
    VRefPtr<IVSockAddr> dst = MakeAddr(version);
    ASSERT_TRUE(src->SetAddress(version == 4 ? "Host.Example:5060" : "[Host.Example]:5060"));
    // The second text has no port and leaves the first one's 5060 and name in place, so the source
    // carries name, number and port.
    ASSERT_TRUE(src->SetAddress(version == 4 ? "10.1.2.3" : "2001:db8::7"));
    if (version == 6) {
      V6(src)->SetFlowInfo(0x12345);
      V6(src)->SetScopeId(3);
    }
    // The target starts with another name and port, which Copy has to replace and not merge.
    ASSERT_TRUE(dst->SetAddress(version == 4 ? "other:1" : "[other]:1"));
    ASSERT_TRUE(src->Copy(dst.Get()));
    EXPECT_TRUE(dst->IsEqual(src.Get()));
    EXPECT_EQ(Str(dst->GetHostName()), "Host.Example");
    EXPECT_EQ(dst->GetPort(), 5060);
    sockaddr* rs = nullptr;
    sockaddr* rd = nullptr;
    int ls = 0;
    int ld = 0;
    ASSERT_TRUE(src->GetSockAddr(&rs, &ls));
    ASSERT_TRUE(dst->GetSockAddr(&rd, &ld));
    ASSERT_EQ(ls, ld);
    // Comparing the whole record also covers flow information and scope, which the getters used
    // above do not show.
    EXPECT_EQ(memcmp(rs, rd, static_cast<size_t>(ls)), 0);
    // Copying an object onto itself must not lose its host name.
    EXPECT_TRUE(src->Copy(src.Get()));
    EXPECT_EQ(Str(src->GetHostName()), "Host.Example");
  }
}

// Storage of the caller's own and how often its hook was told the copy there is gone.
struct InPlaceStorage {
  // The copy is built inside these bytes, hence the pointer alignment. The storage has to outlive
  // the last Release of the copy.
  alignas(void*) unsigned char bytes[kSockAddrInPlaceSize];
};
// Filled by the hook in the order the copies go; global because the hook is a plain function
// pointer without a context argument.
std::vector<void*> g_gone;
void NoteGone(void* storage) { g_gone.push_back(storage); }

TEST_F(SockAddrTest, CopyInPlaceTakesRecordAndAHostNameOfItsOwnAndTellsWhenItIsGone) {
  struct Case {
    int version;
    const char* text;
    const char* host;  // expected host name, "" for a numeric address
  };
  const Case cases[] = {{4, "Host.Example:5062", "Host.Example"},
                        {4, "192.0.2.5:5070", ""},
                        {6, "[2001:db8::9]:5080", ""},
                        {6, "[Host6.Example]:5090", "Host6.Example"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_gone.clear();
    VRefPtr<IVSockAddr> src = MakeAddr(c.version);
    ASSERT_TRUE(src->SetAddress(c.text));
    InPlaceStorage storage;
    IVSockAddr* copy = VSockAddr_CopyInPlace(src.Get(), storage.bytes, NoteGone);
    ASSERT_NE(copy, nullptr);
    // The object must lie inside the storage but need not start at its first byte, so callers
    // should keep both pointers apart.
    EXPECT_GE(reinterpret_cast<unsigned char*>(copy), storage.bytes);
    EXPECT_LT(reinterpret_cast<unsigned char*>(copy), storage.bytes + sizeof storage.bytes);
    EXPECT_EQ(copy->GetInetVersion(), c.version);
    EXPECT_TRUE(copy->IsEqual(src.Get()));
    EXPECT_EQ(Str(copy->GetHostName()), c.host);
    // The host name is a copy of its own: a buffer shared with the source could be counted
    // from two threads.
    if (*c.host) {
      EXPECT_NE(copy->GetHostName().GetConstData(), src->GetHostName().GetConstData());
    }
    // Counted as any address; the hook is told once, when the last reference goes.
    copy->AddRef();
    // Release returns the remaining count: 2 goes to 1 without a call of the hook, then 1 goes to
    // 0 and calls it.
    EXPECT_EQ(copy->Release(), 1);
    EXPECT_TRUE(g_gone.empty());
    EXPECT_EQ(copy->Release(), 0);
    ASSERT_EQ(g_gone.size(), 1u);
    // The hook gets the storage address as it was passed in, not the object's address.
    EXPECT_EQ(g_gone[0], static_cast<void*>(storage.bytes));
  }
  g_gone.clear();
  InPlaceStorage storage;
  // A null source gives no copy, and the hook stays silent because nothing was built.
  EXPECT_EQ(VSockAddr_CopyInPlace(nullptr, storage.bytes, NoteGone), nullptr);
  EXPECT_TRUE(g_gone.empty());
}

// An address of another class copies itself, as Copy does; one that refuses gives no copy, and
// the storage is not handed back through the hook (it was never given out).
class RefusingAddr : public IVSockAddr4 {
 public:
  // Constant counts suit an object on the stack: no Release can ever destroy it.
  int32_t AddRef() const override { return 1; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
  int GetInetVersion() const override { return 4; }
  unsigned short GetPort() const override { return 0; }
  void SetPort(unsigned short) override {}
  VString GetAddressString() const override { return VString(); }
  bool SetAddress(VString) override { return false; }
  bool GetSockAddr(sockaddr**, int*) override { return false; }
  bool SetSockAddr(const sockaddr*, int) override { return false; }
  bool IsValidIP() const override { return false; }
  bool IsEqual(IVSockAddr*) const override { return false; }
  bool IsEqualNoPort(IVSockAddr*) const override { return false; }
  // The refusal the test is about; the other overrides mainly make the class concrete.
  bool Copy(IVSockAddr*) const override { return false; }
  VString GetHostName() const override { return VString(); }
  void MD5Update(IVMD5*) const override {}
  uint32_t GetAddress() const override { return 0; }
  bool SetAddress(uint32_t) override { return false; }
  bool GetSockAddr(sockaddr_in*) const override { return false; }
  bool SetSockAddr(const sockaddr_in*) override { return false; }
};

TEST_F(SockAddrTest, CopyInPlaceOfACopyAndOfAnAddressThatRefuses) {
  g_gone.clear();
  VRefPtr<IVSockAddr> src = MakeAddr(4);
  ASSERT_TRUE(src->SetAddress("Host.Example:5062"));
  InPlaceStorage first;
  InPlaceStorage second;
  IVSockAddr* copy = VSockAddr_CopyInPlace(src.Get(), first.bytes, NoteGone);
  ASSERT_NE(copy, nullptr);
  IVSockAddr* again = VSockAddr_CopyInPlace(copy, second.bytes, NoteGone);
  ASSERT_NE(again, nullptr);
  // The first copy goes before the second is read, which shows that the second does not depend on
  // the first one's storage.
  EXPECT_EQ(copy->Release(), 0);
  EXPECT_TRUE(again->IsEqual(src.Get()));
  EXPECT_EQ(Str(again->GetHostName()), "Host.Example");
  EXPECT_EQ(again->Release(), 0);
  ASSERT_EQ(g_gone.size(), 2u);
  EXPECT_EQ(g_gone[1], static_cast<void*>(second.bytes));
  RefusingAddr refusing;
  // The first storage may be used again because its copy was released above. The hook count stays
  // at 2 after the refusal.
  EXPECT_EQ(VSockAddr_CopyInPlace(&refusing, first.bytes, NoteGone), nullptr);
  EXPECT_EQ(g_gone.size(), 2u);
}

// A host name that fits the storage is copied there; every text handed out of the copy is a
// string of its own, so none of them reads the storage once the copy is gone (ASan sees any
// that still would). A longer name takes a block of its own, as before.
TEST_F(SockAddrTest, CopyInPlaceHostNameInTheStorageIsHandedOutAsCopies) {
  // 68 characters, the case of a name too long for the storage.
  const std::string longName = std::string(60, 'h') + ".example";
  struct Case {
    int version;
    std::string text;
    std::string host;
  };
  const Case cases[] = {{4, "Host.Example:5062", "Host.Example"},
                        {6, "[Host6.Example]:5090", "Host6.Example"},
                        {4, longName + ":5060", longName}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_gone.clear();
    VRefPtr<IVSockAddr> src = MakeAddr(c.version);
    ASSERT_TRUE(src->SetAddress(c.text.c_str()));
    InPlaceStorage storage;
    IVSockAddr* copy = VSockAddr_CopyInPlace(src.Get(), storage.bytes, NoteGone);
    ASSERT_NE(copy, nullptr);
    // Texts are taken by each route while the copy lives: both getters, a copied VString, Copy
    // into a factory object and a second in-place copy. All of them are read only after the copy
    // is gone.
    VString name = copy->GetHostName();
    VString text = copy->GetAddressString();
    VString copied = name;  // a copy of the copy, as callers pass names on
    VRefPtr<IVSockAddr> other = MakeAddr(c.version);
    ASSERT_TRUE(copy->Copy(other.Get()));
    InPlaceStorage again;
    IVSockAddr* second = VSockAddr_CopyInPlace(copy, again.bytes, NoteGone);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(copy->Release(), 0);
    // Overwriting the storage makes a text that still pointed there read as x characters, even in
    // a build without AddressSanitizer.
    memset(storage.bytes, 'x', sizeof storage.bytes);
    EXPECT_EQ(Str(name), c.host);
    EXPECT_EQ(Str(text), c.host);
    EXPECT_EQ(Str(copied), c.host);
    EXPECT_EQ(Str(other->GetHostName()), c.host);
    EXPECT_EQ(Str(second->GetHostName()), c.host);
    EXPECT_TRUE(second->IsEqual(src.Get()));
    // A name set again replaces the held one (nothing is freed from the storage).
    ASSERT_TRUE(second->SetAddress("Other.Example:5070"));
    EXPECT_EQ(Str(second->GetHostName()), "Other.Example");
    EXPECT_EQ(second->Release(), 0);
    // One call for the first copy and one for the second; the list is emptied for each case.
    EXPECT_EQ(g_gone.size(), 2u);
  }
}

TEST_F(SockAddrTest, IPv4RecordAndRawAddressAreNetworkOrder) {
  VRefPtr<IVSockAddr> a = MakeAddr(4);
  ASSERT_TRUE(a->SetAddress("192.0.2.10:5060"));
  sockaddr_in out;
  ASSERT_TRUE(V4(a)->GetSockAddr(&out));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&out);
  // The family is in host order, low byte first here, while port and address are in network order:
  // 5060 is 0x13C4, so 0x13 comes before 0xC4.
  const unsigned char expected[8] = {AF_INET & 0xFF, AF_INET >> 8, 0x13, 0xC4, 192, 0, 2, 10};
  EXPECT_EQ(memcmp(bytes, expected, sizeof expected), 0);
  // The padding after the address must be zero.
  for (int i = 8; i < 16; ++i) EXPECT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(V4(a)->GetAddress(), inet_addr("192.0.2.10"));
  ASSERT_TRUE(V4(a)->SetAddress(inet_addr("198.51.100.1")));
  EXPECT_EQ(Str(a->GetAddressString()), "198.51.100.1");
  sockaddr_in in = out;
  in.sin_port = htons(7);
  // Taking in a record replaces both the port and the number set just before.
  ASSERT_TRUE(V4(a)->SetSockAddr(&in));
  EXPECT_EQ(a->GetPort(), 7);
  EXPECT_EQ(Str(a->GetAddressString()), "192.0.2.10");
  EXPECT_FALSE(V4(a)->GetSockAddr(static_cast<sockaddr_in*>(nullptr)));
  EXPECT_FALSE(V4(a)->SetSockAddr(static_cast<const sockaddr_in*>(nullptr)));
  EXPECT_EQ(Errors("<Bad Param> (addr), ret:0(0x0)"), 2u);
}

TEST_F(SockAddrTest, IPv6FlowInformationAndScopeAreKeptAsStored) {
  VRefPtr<IVSockAddr> a = MakeAddr(6);
  // Both values come back bit for bit without a byte order conversion, so the caller has to supply
  // them in the order the system expects.
  V6(a)->SetFlowInfo(0xA1B2C3D4u);
  V6(a)->SetScopeId(0x01020304u);
  unsigned char raw[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};
  ASSERT_TRUE(V6(a)->SetAddress(raw));
  sockaddr_in6 out;
  ASSERT_TRUE(V6(a)->GetSockAddr(&out));
  EXPECT_EQ(out.sin6_flowinfo, 0xA1B2C3D4u);
  EXPECT_EQ(out.sin6_scope_id, 0x01020304u);
  EXPECT_EQ(memcmp(out.sin6_addr.s6_addr, raw, 16), 0);
  EXPECT_EQ(V6(a)->GetFlowInfo(), 0xA1B2C3D4u);
  EXPECT_EQ(V6(a)->GetScopeId(), 0x01020304u);
  EXPECT_EQ(Str(a->GetAddressString()), "fe80::9");
  EXPECT_TRUE(a->IsValidIP());
  out.sin6_port = htons(5061);
  // The object accepts its own record back with only the port changed.
  ASSERT_TRUE(V6(a)->SetSockAddr(&out));
  EXPECT_EQ(a->GetPort(), 5061);
}

TEST_F(SockAddrTest, SetSockAddrNeedsTheExactLengthAndFamily) {
  sockaddr_in6 r6;
  memset(&r6, 0, sizeof r6);
  r6.sin6_family = AF_INET6;
  sockaddr_in r4;
  memset(&r4, 0, sizeof r4);
  r4.sin_family = AF_INET;

  VRefPtr<IVSockAddr> a6 = MakeAddr(6);
  // An IPv4 record has 16 bytes where the IPv6 object needs 28; the message shows the length in
  // decimal and hex.
  EXPECT_FALSE(a6->SetSockAddr(reinterpret_cast<sockaddr*>(&r4), 16));
  EXPECT_EQ(
      Errors("<Bad Param> (len == sizeof(_addr)), param:16(0x10), ret:0(0x0)"), 1u);
  // Right length but wrong family, so the second check has to catch it.
  sockaddr_in6 wrongFamily = r6;
  wrongFamily.sin6_family = AF_INET;
  EXPECT_FALSE(a6->SetSockAddr(reinterpret_cast<sockaddr*>(&wrongFamily), 28));
  EXPECT_EQ(Errors("Version is not match"), 1u);

  VRefPtr<IVSockAddr> a4 = MakeAddr(4);
  EXPECT_FALSE(a4->SetSockAddr(reinterpret_cast<sockaddr*>(&r6), 28));
  EXPECT_EQ(Errors("param:28(0x1c)"), 1u);
  sockaddr_in wrong4 = r4;
  wrong4.sin_family = AF_INET6;
  EXPECT_FALSE(a4->SetSockAddr(reinterpret_cast<sockaddr*>(&wrong4), 16));
  // Includes the line the IPv6 object logged above.
  EXPECT_EQ(Errors("Version is not match"), 2u);
  EXPECT_FALSE(a4->SetSockAddr(nullptr, 16));
  sockaddr* sa = nullptr;
  int len = 0;
  EXPECT_FALSE(a4->GetSockAddr(nullptr, &len));
  // One from SetSockAddr with a null record and one from GetSockAddr with a null result pointer.
  EXPECT_EQ(Errors("<Bad Param> (addr), ret:0(0x0)"), 2u);
  EXPECT_FALSE(a4->GetSockAddr(&sa, nullptr));
  EXPECT_EQ(Errors("<Bad Param> (len), ret:0(0x0)"), 1u);

  // A record taken in keeps the host name the object held.
  ASSERT_TRUE(a4->SetAddress("sip.example"));
  r4.sin_port = htons(1);
  r4.sin_addr.s_addr = inet_addr("10.9.8.7");
  ASSERT_TRUE(a4->SetSockAddr(reinterpret_cast<sockaddr*>(&r4), 16));
  EXPECT_EQ(Str(a4->GetHostName()), "sip.example");
  EXPECT_EQ(V4(a4)->GetAddress(), inet_addr("10.9.8.7"));
}

TEST_F(SockAddrTest, RecordIsWhatTheSystemBindsAndReports) {
  struct {
    int version;
    // Port 0 lets the system pick a free one, so the test does not collide with a port in use.
    const char* text;
  } cases[] = {{4, "127.0.0.1:0"}, {6, "[::1]:0"}};
  for (const auto& c : cases) {
    VRefPtr<IVSockAddr> a = MakeAddr(c.version);
    ASSERT_TRUE(a->SetAddress(c.text));
    int fd = socket(c.version == 6 ? AF_INET6 : AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr* sa = nullptr;
    int len = 0;
    ASSERT_TRUE(a->GetSockAddr(&sa, &len));
    // The record goes to bind as it is, which proves its layout, family and length to the system.
    ASSERT_EQ(bind(fd, sa, static_cast<socklen_t>(len)), 0) << c.text;
    sockaddr_storage bound;
    socklen_t boundLen = sizeof bound;
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLen), 0);
    close(fd);
    VRefPtr<IVSockAddr> b = MakeAddr(c.version);
    ASSERT_TRUE(b->SetSockAddr(reinterpret_cast<sockaddr*>(&bound), static_cast<int>(boundLen)));
    EXPECT_NE(b->GetPort(), 0);
    // Compared without the port, because the bound record has the chosen port and the original
    // still has 0.
    EXPECT_TRUE(b->IsEqualNoPort(a.Get())) << c.text;
    VString text;
    unsigned short port = 0;
    ASSERT_TRUE(IVSockAddr::inet_ntop(c.version, reinterpret_cast<sockaddr*>(&bound), text, port));
    EXPECT_EQ(port, b->GetPort());
    EXPECT_EQ(Str(text), c.version == 6 ? "::1" : "127.0.0.1");
  }
}

TEST_F(SockAddrTest, RawConversionsRoundTrip) {
  uint32_t v4 = 0;
  ASSERT_TRUE(IVSockAddr::inet_pton(4, "10.20.30.40", &v4));
  EXPECT_EQ(v4, inet_addr("10.20.30.40"));
  ASSERT_TRUE(IVSockAddr::inet_pton(4, "255.255.255.255", &v4));
  // All ones is a proper address here. The separate return value keeps it apart from a failure.
  EXPECT_EQ(v4, 0xFFFFFFFFu);
  VString text;
  ASSERT_TRUE(IVSockAddr::inet_ntop(4, &v4, text));
  EXPECT_EQ(Str(text), "255.255.255.255");

  unsigned char v6[16];
  // The address has two zero runs of equal length; the text form shortens the first and writes out
  // the second.
  ASSERT_TRUE(IVSockAddr::inet_pton(6, "2001:db8:0:0:1:0:0:1", v6));
  ASSERT_TRUE(IVSockAddr::inet_ntop(6, v6, text));
  EXPECT_EQ(Str(text), "2001:db8::1:0:0:1");

  sockaddr_in6 r6;
  // Filled with a non-zero pattern so that fields the conversion leaves unset, such as flow
  // information and scope, would show.
  memset(&r6, 0xEE, sizeof r6);
  ASSERT_TRUE(IVSockAddr::inet_pton(6, "::1", 5060, reinterpret_cast<sockaddr*>(&r6)));
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&r6);
  // 10 is the value of AF_INET6 on Linux.
  EXPECT_EQ(r6.sin6_family, 10);
  EXPECT_EQ(b[2], 0x13);
  EXPECT_EQ(b[3], 0xC4);
  EXPECT_EQ(r6.sin6_flowinfo, 0u);
  EXPECT_EQ(r6.sin6_scope_id, 0u);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&r6.sin6_addr));

  sockaddr_in r4;
  memset(&r4, 0xEE, sizeof r4);
  ASSERT_TRUE(IVSockAddr::inet_pton(4, "192.0.2.1", 80, reinterpret_cast<sockaddr*>(&r4)));
  EXPECT_EQ(r4.sin_family, AF_INET);
  EXPECT_EQ(ntohs(r4.sin_port), 80);
  EXPECT_EQ(r4.sin_addr.s_addr, inet_addr("192.0.2.1"));
  for (unsigned char z : r4.sin_zero) EXPECT_EQ(z, 0);
  unsigned short port = 0;
  ASSERT_TRUE(IVSockAddr::inet_ntop(4, reinterpret_cast<sockaddr*>(&r4), text, port));
  EXPECT_EQ(Str(text), "192.0.2.1");
  EXPECT_EQ(port, 80);
}

TEST_F(SockAddrTest, RawConversionsRefuseNullAndOtherVersions) {
  VString text;
  unsigned short port = 0;
  unsigned char raw[16] = {};
  EXPECT_FALSE(IVSockAddr::inet_ntop(4, static_cast<void*>(nullptr), text));
  EXPECT_FALSE(IVSockAddr::inet_pton(6, "::1", static_cast<void*>(nullptr)));
  EXPECT_EQ(Errors("<Bad Param> (pIP), ret:0(0x0)"), 2u);
  EXPECT_FALSE(IVSockAddr::inet_ntop(4, static_cast<const sockaddr*>(nullptr), text, port));
  EXPECT_EQ(Errors("<Bad Param> (src), ret:0(0x0)"), 1u);
  EXPECT_FALSE(IVSockAddr::inet_pton(4, "10.0.0.1", 1, nullptr));
  EXPECT_EQ(Errors("<Bad Param> (dst), ret:0(0x0)"), 1u);
  EXPECT_FALSE(IVSockAddr::inet_ntop(5, raw, text));
  // Version 0 is refused here, although the factory treats it as IPv4.
  EXPECT_FALSE(IVSockAddr::inet_pton(0, "10.0.0.1", raw));
  EXPECT_EQ(Errors("invalid version (5)"), 1u);
  EXPECT_EQ(Errors("invalid version (0)"), 1u);
  EXPECT_FALSE(IVSockAddr::inet_pton(6, "10.0.0.1", raw));
  EXPECT_EQ(Errors("QH_NetInet_pton fail"), 1u);
}

TEST_F(SockAddrTest, CheckEqualIPsComparesFourOrSixteenBytes) {
  // The arrays differ at index 4, just behind an IPv4 address: version 4 sees them as equal and
  // version 6 does not.
  unsigned char a[16] = {1, 2, 3, 4, 5};
  unsigned char b[16] = {1, 2, 3, 4, 6};
  EXPECT_TRUE(IVSockAddr::CheckEqualIPs(4, a, b));
  EXPECT_FALSE(IVSockAddr::CheckEqualIPs(6, a, b));
  b[4] = 5;
  EXPECT_TRUE(IVSockAddr::CheckEqualIPs(6, a, b));
  // The contents are the same by now, so the false comes from the unknown version alone.
  EXPECT_FALSE(IVSockAddr::CheckEqualIPs(5, a, b));
  EXPECT_FALSE(IVSockAddr::CheckEqualIPs(4, nullptr, b));
  EXPECT_FALSE(IVSockAddr::CheckEqualIPs(4, a, nullptr));
  EXPECT_EQ(Errors("<Bad Param> (a), ret:0(0x0)"), 1u);
  EXPECT_EQ(Errors("<Bad Param> (b), ret:0(0x0)"), 1u);
}

// Returns the digest of what MD5Update feeds for one address. If Encode fails, the plain words
// returned match no hex digest.
std::string AddrDigest(const VRefPtr<IVSockAddr>& a) {
  IVMD5* md5 = nullptr;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  // Owns the hash object until the function returns, so the raw pointer stays usable below.
  VRefPtr<IVMD5> holder(md5, true);
  a->MD5Update(md5);
  VString out;
  if (!md5->Encode(out)) return "nothing fed";
  return Str(out);
}

// An address text and the exact bytes its MD5Update has to feed.
struct DigestCase {
  int version;
  const char* text;
  std::vector<unsigned char> fed;
};

TEST_F(SockAddrTest, MD5UpdateFeedsAddressOrFoldedHostNameAndPortBytes) {
  std::vector<unsigned char> v6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  std::vector<unsigned char> v6Port = v6;
  v6Port.insert(v6Port.end(), {0x13, 0xC4});
  // A number feeds its bytes in network order and then the two port bytes. A host name feeds its
  // lower-case letters, a colon and the port bytes, in place of the number. 5061 is 0x13C5, and an
  // unset port feeds two zero bytes.
  const DigestCase cases[] = {
      {4, "10.0.0.1:5060", {10, 0, 0, 1, 0x13, 0xC4}},
      {4, "192.0.2.200", {192, 0, 2, 200, 0, 0}},
      {4, "Sip.Example.COM:5061",
       {'s', 'i', 'p', '.', 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm', ':', 0x13, 0xC5}},
      {6, "[2001:db8::1]:5060", v6Port},
      {6, "[Host-A]:1", {'h', 'o', 's', 't', '-', 'a', ':', 0, 1}},
  };
  for (const DigestCase& c : cases) {
    VRefPtr<IVSockAddr> a = MakeAddr(c.version);
    ASSERT_TRUE(a->SetAddress(c.text));
    // Hashing the listed bytes in one piece must give the same digest, however MD5Update splits
    // its feeding.
    EXPECT_EQ(AddrDigest(a), hashtest::EvpHex("MD5", c.fed.data(), c.fed.size())) << c.text;
  }
}

TEST_F(SockAddrTest, AddressesEqualByIsEqualHashAlike) {
  // The version as a digit, then two spellings of one address. Equal objects have to hash alike,
  // so case folding in IsEqual and in MD5Update must stay in step.
  const char* const pairs[][3] = {
      {"4", "PROXY.example:5060", "proxy.EXAMPLE:5060"},
      {"4", "10.0.0.1:5060", "10.0.0.1:5060"},
      {"6", "[2001:db8::1]:5060", "[2001:DB8:0::1]:5060"},
      {"6", "[Proxy]:5060", "proxy:5060"},
  };
  for (const auto& p : pairs) {
    int version = p[0][0] - '0';
    VRefPtr<IVSockAddr> a = MakeAddr(version);
    VRefPtr<IVSockAddr> b = MakeAddr(version);
    ASSERT_TRUE(a->SetAddress(p[1]));
    ASSERT_TRUE(b->SetAddress(p[2]));
    ASSERT_TRUE(a->IsEqual(b.Get())) << p[1];
    EXPECT_EQ(AddrDigest(a), AddrDigest(b)) << p[1];
    // The port is part of the digest, so changing it must give another one.
    b->SetPort(1);
    EXPECT_NE(AddrDigest(a), AddrDigest(b)) << p[1];
  }
  VRefPtr<IVSockAddr> a = MakeAddr(4);
  // MD5Update has no result, so the log line is the only sign of the refusal.
  a->MD5Update(nullptr);
  EXPECT_EQ(Errors("<Bad Param> (md5)"), 1u);
}

}  // namespace
