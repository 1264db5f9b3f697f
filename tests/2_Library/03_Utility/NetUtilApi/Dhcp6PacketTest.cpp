// DHCPv6 messages and options on hand-worked bytes of RFC 8415 (message layout 8, option
// layout 21.1, Option Request 21.7), RFC 3319 (SIP server names 21 and addresses 22) and
// RFC 3646 (DNS servers 23), and the factory's choice of option class by code.
#include <string.h>

#include "Dhcp6Informer.h"
#include "Dhcp6Option.h"
#include "DnsTestSupport.h"
#include "NetUtilApi/Dhcp6Packet.h"
#include "NetUtilFactory.h"
#include "android/log_capture.h"

using namespace dnstest;

namespace {

VRefPtr<IDhcp6Option> Option(int code, const Bytes& value, int* result) {
  VRefPtr<IDhcp6Option> o;
  Bytes copy = value;
  *result = NetUtilFactory::Get()->CreateDhcp6Option(&o, static_cast<Dhcp6OptionCode>(code),
                                                     copy.empty() ? nullptr : copy.data(),
                                                     static_cast<unsigned>(copy.size()));
  return o;
}

std::vector<std::string> Servers(IDhcp6Option* o) {
  Vector<VString> list;
  if (auto* d = dynamic_cast<IDhcp6OptionDns*>(o)) d->GetDnsServerList(list);
  if (auto* s = dynamic_cast<IDhcp6OptionSip*>(o)) s->GetSipServerList(list);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.Size(); ++i) out.push_back(list[i].GetConstData());
  return out;
}

// 2001:db8::1 and 2001:db8::53 (RFC 3849 documentation prefix).
const Bytes kAddr1 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
const Bytes kAddr53 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x53};

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(Dhcp6PacketTest, InformationRequestIsTypeElevenTheIdAndOneOptionRequestFor21To23) {
  Dhcp6Informer informer;
  VRefPtr<Dhcp6Packet> request;
  ASSERT_EQ(0, informer.CreateDhcpRequest(&request));
  VRefPtr<IVStream> out;
  IBaseApi::GetBaseFactory()->CreateStream(&out);
  out->Write(reinterpret_cast<const unsigned char*>("old"), 3);
  ASSERT_EQ(0, request->Encode(out.Get()));
  Bytes b = BytesOf(out.Get());
  ASSERT_EQ(14u, b.size()) << "the stream is replaced";
  EXPECT_EQ(11, b[0]);
  EXPECT_EQ(Bytes(request->transactionId, request->transactionId + 3), Bytes(b.begin() + 1, b.begin() + 4));
  EXPECT_EQ(Bytes({0x00, 0x06, 0x00, 0x06, 0x00, 0x15, 0x00, 0x16, 0x00, 0x17}), Bytes(b.begin() + 4, b.end()));
  EXPECT_EQ(12, request->Encode(nullptr));
}

TEST(Dhcp6PacketTest, ServerListsOfTheThreeOptions) {
  struct Case {
    const char* what;
    int code;
    Bytes value;
    int result;
    std::vector<std::string> servers;
  } cases[] = {
      {"23, two addresses", 23, Cat({kAddr1, kAddr53}), 0, {"2001:db8::1", "2001:db8::53"}},
      {"23, 20 bytes", 23, Cat({kAddr1, {1, 2, 3, 4}}), 9, {}},
      {"23, empty", 23, {}, 9, {}},
      {"22, one address", 22, kAddr53, 0, {"2001:db8::53"}},
      {"22, 17 bytes", 22, Cat({kAddr53, {0}}), 9, {}},
      {"22, empty", 22, {}, 9, {}},
      {"21, two names of three labels", 21,
       Cat({Labels("sip1.example.com"), Labels("pcscf.ims.test")}), 0, {"sip1.example.com", "pcscf.ims.test"}},
      {"21, an empty name between two", 21, Cat({Labels("a.b"), {0}, Labels("c")}), 0, {"a.b", "", "c"}},
      {"21, label running past the end", 21, {3, 's', 'i', 'p', 5, 'x'}, 9, {}},
      {"21, no final zero", 21, {3, 's', 'i', 'p'}, 9, {}},
      {"21, a pointer is no label", 21, Cat({Labels("a.b"), {0xC0, 0x00}}), 9, {"a.b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = -1;
    VRefPtr<IDhcp6Option> o = Option(c.code, c.value, &result);
    EXPECT_EQ(c.result, result);
    ASSERT_FALSE(o.IsNull()) << "the option comes back also when its list fails";
    EXPECT_EQ(c.code, o->GetCode());
    EXPECT_EQ(c.value, BytesOf(o->GetValue())) << "the value stays as received";
    EXPECT_EQ(c.servers, Servers(o.Get()));
  }
}

TEST(Dhcp6PacketTest, FactoryChoosesTheClassByCodeAndRefusesOthers) {
  int result = -1;
  VRefPtr<IDhcp6Option> oro = Option(6, {0, 21, 0, 22}, &result);
  EXPECT_EQ(0, result);
  ASSERT_FALSE(oro.IsNull());
  EXPECT_EQ(nullptr, dynamic_cast<IDhcp6OptionDns*>(oro.Get()));
  EXPECT_EQ(nullptr, dynamic_cast<IDhcp6OptionSip*>(oro.Get()));
  EXPECT_EQ(Bytes({0, 21, 0, 22}), BytesOf(oro->GetValue()));
  EXPECT_NE(nullptr, dynamic_cast<IDhcp6OptionSip*>(Option(21, Labels("a"), &result).Get()));
  EXPECT_NE(nullptr, dynamic_cast<IDhcp6OptionSip*>(Option(22, kAddr1, &result).Get()));
  EXPECT_NE(nullptr, dynamic_cast<IDhcp6OptionDns*>(Option(23, kAddr1, &result).Get()));
  qxplatform::LogCaptureClear();
  VRefPtr<IDhcp6Option> none = Option(24, Labels("example.com"), &result);
  EXPECT_EQ(11, result);
  EXPECT_TRUE(none.IsNull());
  EXPECT_TRUE(Logged("Unknown option code (24)"));
  // A list decoder refuses a code that is not its own.
  VRefObject<Dhcp6OptionDns> dns;
  dns.SetCode(static_cast<Dhcp6OptionCode>(22));
  dns.SetValue(const_cast<unsigned char*>(kAddr1.data()), 16);
  EXPECT_EQ(12, dns.DecodeServerList());
  VRefObject<Dhcp6OptionSip> sip;
  sip.SetCode(static_cast<Dhcp6OptionCode>(23));
  EXPECT_EQ(12, sip.DecodeServerList());
}

TEST(Dhcp6PacketTest, ReplyKeepsOnlyOptions21To23InMessageOrder) {
  // Reply, id 0a0b0c: CLIENTID (1), 23, SERVERID (2), 21, domain list (24), 22.
  Bytes reply = Cat({{7, 0x0a, 0x0b, 0x0c},
                     {0, 1, 0, 4, 0, 1, 0, 1},
                     {0, 23, 0, 16}, kAddr53,
                     {0, 2, 0, 2, 0xAA, 0xBB},
                     {0, 21, 0, 12}, Labels("pcscf.test"),
                     {0, 24, 0, 6}, Labels("test"),
                     {0, 22, 0, 16}, kAddr1});
  VRefPtr<Dhcp6Packet> p;
  ASSERT_EQ(0, NetUtilFactory::Get()->CreateDhcp6Packet(&p));
  VRefPtr<IVStream> s = StreamOf(reply);
  ASSERT_EQ(0, p->Decode(s.Get()));
  EXPECT_EQ(7, p->messageType);
  EXPECT_EQ(Bytes({0x0a, 0x0b, 0x0c}), Bytes(p->transactionId, p->transactionId + 3));
  ASSERT_EQ(3u, p->options.Size());
  EXPECT_EQ(23, p->options[0]->GetCode());
  EXPECT_EQ(std::vector<std::string>({"2001:db8::53"}), Servers(p->options[0].Get()));
  EXPECT_EQ(21, p->options[1]->GetCode());
  EXPECT_EQ(std::vector<std::string>({"pcscf.test"}), Servers(p->options[1].Get()));
  EXPECT_EQ(22, p->options[2]->GetCode());
  p->RemoveOption(DHCP6_CODE_SIP_SERVER_DOMAIN_NAME);
  ASSERT_EQ(2u, p->options.Size());
  EXPECT_EQ(22, p->options[1]->GetCode());
}

TEST(Dhcp6PacketTest, OtherTypesStopAfterTheTypeAndCutMessagesFail) {
  struct Case {
    const char* what;
    Bytes bytes;
    int result;
    int type;
  } cases[] = {
      {"Advertise is not read further", {2, 1, 2, 3, 0, 23, 0xFF, 0xFF}, 0, 2},
      {"empty datagram", {}, 9, 0},
      {"id cut short", {7, 1}, 9, 7},
      {"option header cut short", {7, 1, 2, 3, 0, 23, 0}, 9, 7},
      {"option value past the end", {7, 1, 2, 3, 0, 1, 0, 9, 1, 2}, 9, 7},
      {"undecodable 23", {7, 1, 2, 3, 0, 23, 0, 4, 1, 2, 3, 4}, 9, 7},
      {"Reply without options", {7, 1, 2, 3}, 0, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VRefPtr<Dhcp6Packet> p;
    ASSERT_EQ(0, NetUtilFactory::Get()->CreateDhcp6Packet(&p));
    VRefPtr<IVStream> s = StreamOf(c.bytes);
    EXPECT_EQ(c.result, p->Decode(s.Get()));
    EXPECT_EQ(c.type, p->messageType);
    EXPECT_EQ(0u, p->options.Size());
  }
  VRefPtr<Dhcp6Packet> p;
  NetUtilFactory::Get()->CreateDhcp6Packet(&p);
  EXPECT_EQ(12, p->Decode(nullptr));
}

TEST(Dhcp6PacketTest, RetransmissionIntervalsOfRfc8415Section15) {
  struct Case {
    int previous;
    int rand;
    unsigned long long now;
    unsigned long long deadline;
    int next;
  } cases[] = {
      {1000, 0, 0, 60000, 2000},
      {1000, 10, 0, 60000, 2100},
      {1000, -10, 0, 60000, 1900},
      {64000, 5, 0, 1000000, 126000},   // past MRT: 120000 + 5 % of it
      {64000, -10, 0, 1000000, 108000},
      {16000, 0, 31000, 60000, 29000},  // cut to the deadline
      {2000, 0, 3000, 5000, 2000},      // reaching the deadline exactly is cut too
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.next, Dhcp6Informer::NextInterval(c.previous, c.rand, c.now, c.deadline))
        << c.previous << " " << c.rand;
  }
}

}  // namespace
