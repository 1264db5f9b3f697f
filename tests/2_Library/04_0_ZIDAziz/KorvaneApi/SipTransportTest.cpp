#include <gtest/gtest.h>

#include "BaseApi/VRefPtr.h"
#include "CSipTransport.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneTestUtil.h"

namespace {

VRefPtr<ISipTransport> Transport(const char* name) {
  VRefPtr<ISipTransport> transport;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipTransport(&transport));
  if (name) transport->put_Value(name);
  return transport;
}

class SipTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipTransportTest, TransportsAreFoundWithoutRegardToLetterCase) {
  struct Case {
    const char* text;
    int number;
    const char* name;
  };
  const Case cases[] = {
      {"tcp", 0, "tcp"},    {"TCP", 0, "tcp"},    {"Tcp", 0, "tcp"},    {"tls", 1, "tls"},
      {"TLS", 1, "tls"},    {"tLs", 1, "tls"},    {"udp", 2, "udp"},    {"UDP", 2, "udp"},
      {"Udp", 2, "udp"},    {"sctp", -1, "sctp"}, {"SCTP", -1, "SCTP"}, {"ud", -1, "ud"},
      {"udp ", -1, "udp "}, {"", -1, ""},       {"uDP", 2, "udp"},    {"tc", -1, "tc"},
      {"u\xc4p", -1, "u\xc4p"}, {"tlsx", -1, "tlsx"}, {"5dp", -1, "5dp"},
  };
  for (const Case& c : cases) {
    int number = 99;
    EXPECT_EQ(CSipTransport::Search(c.text, &number), c.number >= 0) << c.text;
    EXPECT_EQ(number, c.number) << c.text;
    VRefPtr<ISipTransport> transport = Transport(c.text);
    EXPECT_EQ(transport->c_enum(), c.number) << c.text;
    EXPECT_STREQ(transport->c_str(), c.name) << c.text;
  }
}

TEST_F(SipTransportTest, SetByNumberTakesTheTableName) {
  const char* names[] = {"tcp", "tls", "udp"};
  for (int n = ISipTransport::TCP; n <= ISipTransport::UDP; ++n) {
    VRefPtr<ISipTransport> transport = Transport(nullptr);
    transport->put_Value(n);
    EXPECT_EQ(transport->c_enum(), n);
    EXPECT_STREQ(transport->c_str(), names[n]);
    EXPECT_TRUE(transport->IsEqual(n));
    EXPECT_FALSE(transport->IsEqual(n == 2 ? 0 : n + 1));
  }
}

TEST_F(SipTransportTest, ComparisonUsesNumbersAndOtherwiseTheNameIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {{"udp", "UDP", true},
                        {"tcp", "udp", false},
                        {"SCTP", "sctp", true},
                        {"sctp", "ws", false},
                        {"tls", "sctp", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(Transport(c.a)->IsEqual(Transport(c.b).Get()), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_FALSE(Transport("udp")->IsEqual(nullptr));
}

TEST_F(SipTransportTest, NewTransportIsNone) {
  VRefPtr<ISipTransport> transport = Transport(nullptr);
  EXPECT_EQ(transport->c_enum(), ISipTransport::TRANSPORT_UNKNOWN);
  EXPECT_STREQ(transport->c_str(), "");
}

}  // namespace
