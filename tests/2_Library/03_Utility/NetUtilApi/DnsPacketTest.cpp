// The DNS message codec on hand-worked messages: the query layout of RFC 1035 4.1, A and AAAA
// (RFC 3596), SRV (RFC 2782), NAPTR with the examples of RFC 3403 6.2, CNAME with compression,
// other types kept raw, error responses and records that do not fit the message.
#include <arpa/inet.h>

#include "DnsTestSupport.h"
#include "NetUtilApi/DnsPacket.h"
#include "NetUtilFactory.h"
#include "android/log_capture.h"

using namespace dnstest;

namespace {

VRefPtr<DnsPacket> NewPacket() {
  VRefPtr<DnsPacket> p;
  EXPECT_EQ(0, NetUtilFactory::Get()->CreateDnsPacket(&p));
  return p;
}

// A response to a question for name and type, with the given counts, records appended after.
Msg Response(const std::string& name, unsigned type, unsigned an, unsigned ns = 0, unsigned ar = 0,
             unsigned flags = 0x8180) {
  Msg m;
  m.Header(0xBEEF, flags, 1, an, ns, ar).Name(name).U16(type).U16(1);
  return m;
}

int Decode(const Msg& m, VRefPtr<DnsPacket>& packet) {
  packet = NewPacket();
  VRefPtr<IVStream> s = StreamOf(m.b);
  return packet->Decode(s.Get());
}

template <class T>
T* As(const VRefPtr<IDnsResourceRecord>& r) {
  return dynamic_cast<T*>(r.Get());
}

TEST(DnsPacketTest, QueryIsTheHeaderTheNameAsLabelsTypeAndClass) {
  VRefPtr<DnsPacket> q = NewPacket();
  q->messageId = 0x1234;
  q->flags[0] = 0x01;
  q->questionCount = 1;
  q->questionName = "www.example.com";
  q->questionType = 33;
  q->questionClass = 1;
  VRefPtr<IVStream> out;
  IBaseApi::GetBaseFactory()->CreateStream(&out);
  EXPECT_EQ(0, q->Encode(out.Get()));
  Bytes expected = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0,
                    3, 'w', 'w', 'w', 7, 'e', 'x', 'a', 'm', 'p', 'l', 'e', 3, 'c', 'o', 'm', 0,
                    0, 33, 0, 1};
  EXPECT_EQ(expected, BytesOf(out.Get()));
  EXPECT_EQ(33u, out->GetDataSize()) << "15 characters + 18";
}

TEST(DnsPacketTest, AddressRecordsOwnedThroughAPointerToTheQuestion) {
  Msg m = Response("host.example.com", 1, 2);
  m.Record(1, 3600, {192, 0, 2, 1});
  m.Record(28, 0xFFFFFFFFul, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  VRefPtr<DnsPacket> p;
  ASSERT_EQ(0, Decode(m, p));
  EXPECT_EQ(0xBEEF, p->messageId);
  EXPECT_EQ(0x81, p->flags[0]);
  EXPECT_EQ(0x80, p->flags[1]);
  EXPECT_STREQ("host.example.com", p->questionName.GetConstData());
  EXPECT_EQ(1, p->questionType);
  ASSERT_EQ(2u, p->answers.Size());
  auto* a = As<IDnsResourceRecordA>(p->answers[0]);
  ASSERT_NE(nullptr, a);
  EXPECT_STREQ("host.example.com", a->GetName().GetConstData());
  EXPECT_EQ(DNS_TYPE_A, a->GetType());
  EXPECT_EQ(1, a->GetClass());
  EXPECT_EQ(3600u, a->GetTtl());
  EXPECT_STREQ("192.0.2.1", a->GetAddressString().GetConstData());
  EXPECT_EQ(htonl(0xC0000201u), a->GetAddress());
  auto* aaaa = As<IDnsResourceRecordAAAA>(p->answers[1]);
  ASSERT_NE(nullptr, aaaa);
  EXPECT_EQ(0u, aaaa->GetTtl()) << "the top bit set: kept for no time (RFC 2181 8)";
  EXPECT_STREQ("2001:db8::1", aaaa->GetAddressString().GetConstData());
}

// RFC 2181 8: a TTL is a value of 0 to 2^31 - 1; one with the top bit set is read as 0.
TEST(DnsPacketTest, TtlsWithTheTopBitSetReadAsZero) {
  const struct {
    unsigned long wire;
    uint32_t read;
  } cases[] = {{0, 0}, {86400, 86400}, {0x7FFFFFFFul, 0x7FFFFFFFu}, {0x80000000ul, 0}, {0xFFFFFFFFul, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wire);
    Msg m = Response("host.example.com", 1, 1);
    m.Record(1, c.wire, {192, 0, 2, 1});
    VRefPtr<DnsPacket> p;
    ASSERT_EQ(0, Decode(m, p));
    ASSERT_EQ(1u, p->answers.Size());
    EXPECT_EQ(c.read, p->answers[0]->GetTtl());
  }
}

TEST(DnsPacketTest, SrvTargetAndNaptrFieldsOfRfc2782AndRfc3403) {
  Msg m = Response("example.com", 35, 4);
  // _sip._udp SRV 0 5 5060 sipserver.example.com; SRV 1 0 9 . (root target).
  Msg srv;
  srv.U16(0).U16(5).U16(5060).Name("sipserver.example.com");
  m.Record(33, 60, srv.b);
  m.Record(33, 60, Msg().U16(1).U16(0).U16(9).U8(0).b);
  // RFC 3403 6.2: IN NAPTR 100 10 "" "" "!^urn:cid:.+@([^\.]+\.)(.*)$!\2!i" .
  const std::string regexp = "!^urn:cid:.+@([^\\.]+\\.)(.*)$!\\2!i";
  Msg n1;
  n1.U16(100).U16(10).U8(0).U8(0).U8(static_cast<unsigned>(regexp.size())).Text(regexp).U8(0);
  m.Record(35, 60, n1.b);
  // RFC 3263 4.1 style: 50 50 "S" "SIPS+D2T" "" _sips._tcp.example.com (flag case kept).
  Msg n2;
  n2.U16(50).U16(50).U8(1).Text("S").U8(8).Text("SIPS+D2T").U8(0).Name("_sips._tcp.example.com");
  m.Record(35, 60, n2.b);
  VRefPtr<DnsPacket> p;
  ASSERT_EQ(0, Decode(m, p));
  ASSERT_EQ(4u, p->answers.Size());
  auto* s1 = As<IDnsResourceRecordSRV>(p->answers[0]);
  ASSERT_NE(nullptr, s1);
  EXPECT_EQ(0, s1->GetPriority());
  EXPECT_EQ(5, s1->GetWeight());
  EXPECT_EQ(5060, s1->GetPort());
  EXPECT_STREQ("sipserver.example.com", s1->GetTarget().GetConstData());
  auto* s2 = As<IDnsResourceRecordSRV>(p->answers[1]);
  ASSERT_NE(nullptr, s2);
  EXPECT_STREQ("", s2->GetTarget().GetConstData());
  auto* a = As<IDnsResourceRecordNAPTR>(p->answers[2]);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(100, a->GetOrder());
  EXPECT_EQ(10, a->GetPreference());
  EXPECT_STREQ("", a->GetFlags().GetConstData());
  EXPECT_STREQ("", a->GetService().GetConstData());
  EXPECT_EQ(regexp, a->GetRegExp().GetConstData());
  EXPECT_STREQ("", a->GetReplacement().GetConstData());
  auto* b = As<IDnsResourceRecordNAPTR>(p->answers[3]);
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("S", b->GetFlags().GetConstData());
  EXPECT_STREQ("SIPS+D2T", b->GetService().GetConstData());
  EXPECT_STREQ("", b->GetRegExp().GetConstData());
  EXPECT_STREQ("_sips._tcp.example.com", b->GetReplacement().GetConstData());
}

TEST(DnsPacketTest, CnameFollowsCompressionAndMustFillItsRdata) {
  // www.example.com CNAME (pointer to "example.com" at 16 of the question), then an A.
  Msg m = Response("www.example.com", 1, 2);
  m.Record(5, 300, {0xC0, 16});
  m.U16(0xC0 << 8 | 16).U16(1).U16(1).U32(300).U16(4).Raw({198, 51, 100, 7});
  VRefPtr<DnsPacket> p;
  ASSERT_EQ(0, Decode(m, p));
  ASSERT_EQ(2u, p->answers.Size());
  auto* c = As<IDnsResourceRecordCNAME>(p->answers[0]);
  ASSERT_NE(nullptr, c);
  EXPECT_STREQ("example.com", c->GetCname().GetConstData());
  EXPECT_STREQ("example.com", p->answers[1]->GetName().GetConstData());

  Msg longer = Response("www.example.com", 1, 1);
  longer.Record(5, 300, {0xC0, 16, 0});
  EXPECT_EQ(9, Decode(longer, p)) << "RDLENGTH one byte longer than the name";
}

TEST(DnsPacketTest, OtherTypesKeepTheirRdataRaw) {
  Msg m = Response("example.com", 16, 1);
  m.Record(16, 60, {5, 'h', 'e', 'l', 'l', 'o'});
  VRefPtr<DnsPacket> p;
  ASSERT_EQ(0, Decode(m, p));
  ASSERT_EQ(1u, p->answers.Size());
  EXPECT_EQ(16, p->answers[0]->GetType());
  auto* o = As<IDnsResourceRecordOthers>(p->answers[0]);
  ASSERT_NE(nullptr, o);
  ASSERT_EQ(6u, o->GetRdata()->GetDataSize());
  EXPECT_EQ(Bytes({5, 'h', 'e', 'l', 'l', 'o'}), Bytes(o->GetRawData(), o->GetRawData() + 6));
}

TEST(DnsPacketTest, SectionsAreReadByTheirCounts) {
  Msg m = Response("example.com", 33, 0, 1, 1);
  m.Record(2, 60, Labels("ns.example.com"));
  m.Record(1, 60, {192, 0, 2, 53});
  VRefPtr<DnsPacket> p;
  ASSERT_EQ(0, Decode(m, p));
  EXPECT_EQ(0u, p->answers.Size());
  ASSERT_EQ(1u, p->authorities.Size());
  EXPECT_EQ(2, p->authorities[0]->GetType());
  ASSERT_EQ(1u, p->additionals.Size());
  EXPECT_NE(nullptr, As<IDnsResourceRecordA>(p->additionals[0]));
}

TEST(DnsPacketTest, ErrorResponsesAndEmptyQuestionGiveTen) {
  qxplatform::LogCaptureClear();
  Msg nx = Response("nowhere.example.com", 1, 1, 0, 0, 0x8183);
  nx.Record(1, 60, {192, 0, 2, 1});
  VRefPtr<DnsPacket> p;
  EXPECT_EQ(10, Decode(nx, p));
  EXPECT_EQ(0u, p->answers.Size());
  bool logged = false;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find("Server response with error( 3 )") != std::string::npos) logged = true;
  }
  EXPECT_TRUE(logged);
  Msg root;
  root.Header(1, 0x8180, 1, 0, 0, 0).U8(0).U16(1).U16(1);
  EXPECT_EQ(10, Decode(root, p));
}

TEST(DnsPacketTest, RecordsThatDoNotFitTheMessageGiveNine) {
  struct Case {
    const char* what;
    Msg message;
    int expected;
  };
  Msg exact = Response("example.com", 1, 1);
  exact.Record(1, 60, {192, 0, 2, 1});
  Msg overlong = exact;
  overlong.b[overlong.b.size() - 5] = 5;  // RDLENGTH one larger than what follows
  Msg sixBytes = Response("example.com", 1, 1);
  sixBytes.Record(1, 60, {192, 0, 2, 1, 0, 0});
  Msg fixedCut = Response("example.com", 1, 1);
  fixedCut.U16(0xC00C).U16(1).U16(1);
  Msg missing = Response("example.com", 1, 3);
  missing.Record(1, 60, {192, 0, 2, 1});
  Msg shortSrv = Response("example.com", 33, 1);
  shortSrv.Record(33, 60, {0, 1, 0, 2, 0x13});
  Msg naptrCut = Response("example.com", 35, 1);
  naptrCut.Record(35, 60, {0, 1, 0, 2, 1, 'S', 9, 'x'});
  Msg questionCut;
  questionCut.Header(1, 0x8180, 1, 0, 0, 0).Name("example.com").U16(1);
  Msg headerOnly;
  headerOnly.Header(1, 0x8180, 1, 0, 0, 0);
  Case cases[] = {
      {"RDATA ends exactly at the end", exact, 0},
      {"RDLENGTH one larger", overlong, 9},
      {"A of six bytes", sixBytes, 9},
      {"fixed fields cut", fixedCut, 9},
      {"answer count beyond the records", missing, 9},
      {"SRV shorter than its fields", shortSrv, 9},
      {"NAPTR character-string past the RDATA", naptrCut, 9},
      {"question without class", questionCut, 9},
      {"header only", headerOnly, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VRefPtr<DnsPacket> p;
    EXPECT_EQ(c.expected, Decode(c.message, p));
  }
}

TEST(DnsPacketTest, FactoryMakesRecordsByTypeSharingTheSourceRdata) {
  NetUtilFactory* f = NetUtilFactory::Get();
  VRefPtr<IDnsResourceRecord> empty;
  EXPECT_EQ(0, f->CreateDnsResourceRecord(&empty, DNS_TYPE_NONE, nullptr));
  ASSERT_FALSE(empty.IsNull());
  EXPECT_EQ(nullptr, empty->GetRdata());

  Msg m = Response("example.com", 15, 1);
  m.Record(15, 60, {0, 10, 2, 'm', 'x', 0});
  VRefPtr<DnsPacket> p;
  ASSERT_EQ(0, Decode(m, p));
  IDnsResourceRecord* source = p->answers[0].Get();
  VRefPtr<IDnsResourceRecord> copy;
  EXPECT_EQ(0, f->CreateDnsResourceRecord(&copy, static_cast<DnsType>(15), source));
  EXPECT_EQ(source->GetRdata(), copy->GetRdata());
  VRefPtr<IDnsResourceRecord> cname;
  EXPECT_EQ(0, f->CreateDnsResourceRecord(&cname, DNS_TYPE_CNAME, source));
  EXPECT_STREQ("", As<IDnsResourceRecordCNAME>(cname)->GetCname().GetConstData());
  VRefPtr<IDnsResourceRecord> a;
  EXPECT_EQ(9, f->CreateDnsResourceRecord(&a, DNS_TYPE_A, source)) << "six bytes are no A";
  EXPECT_NE(nullptr, As<IDnsResourceRecordA>(a));
  EXPECT_EQ(1, a->GetRefCnt()) << "one count whichever interface";
}

}  // namespace
