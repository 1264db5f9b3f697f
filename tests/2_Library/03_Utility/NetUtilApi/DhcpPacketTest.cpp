// DHCPv4 messages and options on hand-worked bytes of RFC 2131, RFC 2132 and RFC 3361: the
// client request layout, reply reading, and the DNS and SIP server lists.
#include <unistd.h>

#include <string.h>

#include "DhcpOption.h"
#include "DnsTestSupport.h"
#include "NetUtilApi/DhcpPacket.h"
#include "NetUtilFactory.h"
#include "android/log_capture.h"

using namespace dnstest;

namespace {

VRefPtr<IDhcpOption> Option(int code, const Bytes& value, int* result = nullptr) {
  VRefPtr<IDhcpOption> o;
  Bytes copy = value;
  int r = NetUtilFactory::Get()->CreateDhcpOption(&o, static_cast<DhcpOptionCode>(code),
                                                  copy.empty() ? nullptr : copy.data(),
                                                  static_cast<unsigned>(copy.size()));
  if (result) *result = r;
  return o;
}

std::vector<std::string> Servers(const VRefPtr<IDhcpOption>& o) {
  Vector<VString> list;
  if (auto* d = dynamic_cast<IDhcpOptionDns*>(o.Get())) d->GetDnsServerList(list);
  if (auto* s = dynamic_cast<IDhcpOptionSip*>(o.Get())) s->GetSipServerList(list);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < list.Size(); ++i) out.push_back(list[i].GetConstData());
  return out;
}

using Texts = std::vector<std::string>;

Bytes Reply(const Bytes& cookie, const Bytes& options) {
  Bytes b(236, 0);
  b[0] = 2;
  b.insert(b.end(), cookie.begin(), cookie.end());
  b.insert(b.end(), options.begin(), options.end());
  return b;
}

TEST(DhcpPacketTest, InformRequestLayout) {
  VRefPtr<DhcpPacket> p;
  ASSERT_EQ(0, NetUtilFactory::Get()->CreateDhcpPacket(&p));
  p->messageType = 8;
  p->op = 1;
  p->htype = 1;
  p->hlen = 6;
  p->xid = 0x01020304;
  p->flags = 0x8000;
  const unsigned char mac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  memcpy(p->chaddr, mac, 6);
  p->AddOption(Option(55, {6, 120}).Get());
  VRefPtr<IVStream> out;
  IBaseApi::GetBaseFactory()->CreateStream(&out);
  ASSERT_EQ(0, p->Encode(out.Get()));

  char host[256] = {};
  gethostname(host, 255);
  std::string h(host);
  Bytes expected(236, 0);
  const Bytes head = {0x01, 0x01, 0x06, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x00};
  std::copy(head.begin(), head.end(), expected.begin());
  std::copy(mac, mac + 6, expected.begin() + 28);
  Msg m;
  m.Raw(expected).Raw({0x63, 0x82, 0x53, 0x63, 0x35, 0x01, 0x08, 0x3D, 0x07, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55});
  m.U8(0x0C).U8(static_cast<unsigned>(h.size())).Text(h);
  m.U8(0x3C).U8(0x15).Text("TovraDHCPClientForIMS").Raw({0x37, 0x02, 0x06, 0x78, 0xFF});
  while (m.b.size() % 4) m.U8(0);
  EXPECT_EQ(m.b, BytesOf(out.Get()));
  EXPECT_EQ(0u, out->GetDataSize() % 4);
}

TEST(DhcpPacketTest, ShortMessagesAndWrongCookiesAreMalformed) {
  struct Case {
    const char* what;
    Bytes bytes;
    const char* log;
  } cases[] = {
      {"235 bytes", Bytes(235, 0), "Received DHCP Packet is malformed!"},
      {"fixed part only", Bytes(236, 0), "Reply's Magic Cookie value is Wrong!"},
      {"cookie 63 82 53 64", Reply({0x63, 0x82, 0x53, 0x64}, {0xFF}), "Reply's Magic Cookie value is Wrong!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qxplatform::LogCaptureClear();
    VRefPtr<DhcpPacket> p;
    NetUtilFactory::Get()->CreateDhcpPacket(&p);
    VRefPtr<IVStream> in = StreamOf(c.bytes);
    EXPECT_EQ(9, p->Decode(in.Get()));
    EXPECT_TRUE(Logged(c.log));
  }
}

TEST(DhcpPacketTest, ReplyOptionsAreReadInOrderWithPadsSkipped) {
  VRefPtr<DhcpPacket> p;
  NetUtilFactory::Get()->CreateDhcpPacket(&p);
  Bytes reply = Reply({0x63, 0x82, 0x53, 0x63},
                      {0x35, 0x01, 0x05, 0x00, 0x00, 0x06, 0x04, 0x0A, 0x00, 0x00, 0x01, 0xFF, 0x0C, 0x01, 'x'});
  VRefPtr<IVStream> in = StreamOf(reply);
  ASSERT_EQ(0, p->Decode(in.Get()));
  EXPECT_EQ(5, p->messageType);
  EXPECT_EQ(2, p->op);
  ASSERT_EQ(2u, p->options.Size()) << "nothing after the end byte";
  EXPECT_EQ(53, p->options[0]->GetCode());
  EXPECT_EQ(Texts({"10.0.0.1"}), Servers(p->options[1]));

  // An option whose length runs past the message keeps only the bytes there are.
  VRefPtr<DhcpPacket> q;
  NetUtilFactory::Get()->CreateDhcpPacket(&q);
  VRefPtr<IVStream> cut = StreamOf(Reply({0x63, 0x82, 0x53, 0x63}, {0x0C, 0x09, 'a', 'b'}));
  ASSERT_EQ(0, q->Decode(cut.Get()));
  ASSERT_EQ(1u, q->options.Size());
  EXPECT_EQ(Bytes({'a', 'b'}), BytesOf(q->options[0]->GetValue()));
}

TEST(DhcpPacketTest, ServerListsOfOptionsSixAndOneHundredTwenty) {
  struct Case {
    const char* what;
    int code;
    Bytes value;
    int result;
    Texts servers;
  } cases[] = {
      {"two DNS servers", 6, {0xC0, 0xA8, 0x01, 0x01, 0x0A, 0x00, 0x00, 0x02}, 0, {"192.168.1.1", "10.0.0.2"}},
      {"DNS value of six bytes", 6, {0xC0, 0xA8, 0x01, 0x01, 0x0A, 0x00}, 9, {}},
      {"SIP names", 120, {0x00, 0x01, 0x61, 0x02, 0x62, 0x63, 0x00, 0x01, 0x64, 0x00}, 0, {"a.bc", "d"}},
      {"SIP root name", 120, {0x00, 0x00}, 0, {""}},
      {"SIP name without its zero", 120, {0x00, 0x01, 0x61, 0x00, 0x01, 0x62}, 0, {"a"}},
      {"SIP label past the value", 120, {0x00, 0x01, 0x61, 0x00, 0x05, 0x62}, 0, {"a"}},
      {"SIP addresses", 120, {0x01, 0x0A, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x02}, 0, {"10.0.0.1", "10.0.0.2"}},
      {"SIP short last address", 120, {0x01, 0x0A, 0x00, 0x00, 0x01, 0x0A, 0x00}, 0, {"10.0.0.1"}},
      {"SIP encoding 2", 120, {0x02, 0x0A}, 9, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qxplatform::LogCaptureClear();
    int result = -1;
    VRefPtr<IDhcpOption> o = Option(c.code, c.value, &result);
    ASSERT_FALSE(o.IsNull()) << "the option comes back also when its list fails";
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(c.servers, Servers(o));
  }
  EXPECT_TRUE(Logged("enc value(2) is invalid!"));
}

TEST(DhcpPacketTest, PlainOptionsAndRemovingTheFirstOfACode) {
  VRefPtr<IDhcpOption> host = Option(12, {'h', 'o', 's', 't'});
  EXPECT_EQ(12, host->GetCode());
  EXPECT_EQ(nullptr, dynamic_cast<IDhcpOptionDns*>(host.Get()));
  EXPECT_EQ(Bytes({'h', 'o', 's', 't'}), BytesOf(host->GetValue()));
  VRefPtr<DhcpPacket> p;
  NetUtilFactory::Get()->CreateDhcpPacket(&p);
  VRefPtr<IDhcpOption> first = Option(55, {6});
  VRefPtr<IDhcpOption> second = Option(55, {120});
  p->AddOption(first.Get());
  p->AddOption(second.Get());
  p->RemoveOption(DHCP_CODE_PARAMETER_REQUEST_LIST);
  ASSERT_EQ(1u, p->options.Size());
  EXPECT_EQ(second.Get(), p->options[0].Get());
  EXPECT_EQ(1, first->GetRefCnt()) << "the packet dropped its reference";
}

}  // namespace
