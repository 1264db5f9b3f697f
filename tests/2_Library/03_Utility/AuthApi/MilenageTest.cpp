// Milenage against the design conformance test data of 3GPP TS 35.208 (test sets 1 to 6):
// f1, f1*, f2, f3, f4, f5, f5* and OPc, with OPc derived from OP and with OPc provisioned.
// The values were checked against an independent Python computation (expected_values.py).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AuthInfo.h"
#include "AuthTestSupport.h"
#include "BaseApi/VRijndael.h"

using authtest::Bytes;
using authtest::Hex;

namespace {

// Runs the Milenage functions of the context on six published test sets and compares each output
// as lower-case hex. Every row holds inputs and expected outputs as text; Bytes turns the inputs
// into arrays, ExpectSetOutputs calls the functions, and Hex turns the results back. The sets are
// run once with OPc calculated from OP and once with OPc provisioned through SetOpc, and both ways
// must give the same outputs.
struct MilenageSet {
  int number;
  const char* k;
  const char* rand;
  const char* sqn;
  const char* amf;
  const char* op;
  const char* opc;
  const char* f1;
  const char* f1star;
  const char* f2;
  // Rows are filled by position, and f5 stands between f2 and f3 here, so swapping members would
  // silently mix up the expected values.
  const char* f5;
  const char* f3;
  const char* f4;
  const char* f5star;
};

// Two hex digits make a byte: k, rand, op and opc are 16 bytes, sqn is 6, amf is 2. The digits
// must be lower case, because Hex writes them so and the comparison is textual.
const MilenageSet kSets[] = {
    {1, "465b5ce8b199b49faa5f0a2ee238a6bc", "23553cbe9637a89d218ae64dae47bf35", "ff9bb4d0b607",
     "b9b9", "cdc202d5123e20f62b6d676ac72cb318", "cd63cb71954a9f4e48a5994e37a02baf",
     "4a9ffac354dfafb3", "01cfaf9ec4e871e9", "a54211d5e3ba50bf", "aa689c648370",
     "b40ba9a3c58b2a05bbf0d987b21bf8cb", "f769bcd751044604127672711c6d3441", "451e8beca43b"},
    {2, "0396eb317b6d1c36f19c1c84cd6ffd16", "c00d603103dcee52c4478119494202e8", "fd8eef40df7d",
     "af17", "ff53bade17df5d4e793073ce9d7579fa", "53c15671c60a4b731c55b4a441c0bde2",
     "5df5b31807e258b0", "a8c016e51ef4a343", "d3a628ed988620f0", "c47783995f72",
     "58c433ff7a7082acd424220f2b67c556", "21a8c1f929702adb3e738488b9f5c5da", "30f1197061c1"},
    {3, "fec86ba6eb707ed08905757b1bb44b8f", "9f7c8d021accf4db213ccff0c7f71a6a", "9d0277595ffc",
     "725c", "dbc59adcb6f9a0ef735477b7fadf8374", "1006020f0a478bf6b699f15c062e42b3",
     "9cabc3e99baf7281", "95814ba2b3044324", "8011c48c0c214ed2", "33484dc2136b",
     "5dbdbb2954e8f3cde665b046179a5098", "59a92d3b476a0443487055cf88b2307b", "deacdd848cc6"},
    {4, "9e5944aea94b81165c82fbf9f32db751", "ce83dbc54ac0274a157c17f80d017bd6", "0b604a81eca8",
     "9e09", "223014c5806694c007ca1eeef57f004f", "a64a507ae1a2a98bb88eb4210135dc87",
     "74a58220cba84c49", "ac2cc74a96871837", "f365cd683cd92e96", "f0b9c08ad02e",
     "e203edb3971574f5a94b0d61b816345d", "0c4524adeac041c4dd830d20854fc46b", "6085a86c6f63"},
    {5, "4ab1deb05ca6ceb051fc98e77d026a84", "74b0cd6031a1c8339b2b6ce2b8c4a186", "e880a1b580b6",
     "9f07", "2d16c5cd1fdf6b22383584e3bef2a8d8", "dcf07cbd51855290b92a07a9891e523e",
     "49e785dd12626ef2", "9e85790336bb3fa2", "5860fc1bce351e7e", "31e11a609118",
     "7657766b373d1c2138f307e3de9242f9", "1c42e960d89b8fa99f2744e0708ccb53", "fe2555e54aa9"},
    {6, "6c38a116ac280c454f59332ee35c8c4f", "ee6466bc96202c5a557abbeff8babf63", "414b98222181",
     "4464", "1ba00a1a7c6700ac8c3ff3e96ad08725", "3803ef5363b947c6aaa225e58fae3934",
     "078adfb488241a57", "80246b8d0186bcf1", "16c8233f05a0ac28", "45b0f69ab06c",
     "3f8c7587fe8e4b233af676aede30ba3b", "a7466cc1e6b2a1337d49d3b66e95d7b4", "1f53cd2b1113"},
};

// The functions under test are called on the implementation class, not through the interface. The
// cast is unchecked and relies on the factory creating AuthInfo objects; the caller's VRefPtr has
// to stay alive while the pointer is in use.
AuthInfo* Impl(const VRefPtr<IAuthInfo>& info) { return static_cast<AuthInfo*>(info.Get()); }

// Runs every function on one set and compares with the published outputs.
void ExpectSetOutputs(AuthInfo* info, const MilenageSet& s, const unsigned char* op) {
  std::vector<unsigned char> k = Bytes(s.k), rand = Bytes(s.rand), sqn = Bytes(s.sqn),
                             amf = Bytes(s.amf);
  // Sizes are fixed by the functions, which receive no lengths: 8 bytes for the MACs and the
  // result, 16 for the keys, 6 for ak and akStar.
  unsigned char macA[8], macS[8], res[8], ck[16], ik[16], ak[6], akStar[6];
  info->f1(k.data(), rand.data(), sqn.data(), amf.data(), macA, op);
  info->f1star(k.data(), rand.data(), sqn.data(), amf.data(), macS, op);
  // One call fills four outputs, in the order f2, f3, f4, f5. Unlike the two MAC functions it
  // takes neither sqn nor amf.
  info->f2345(k.data(), rand.data(), res, ck, ik, ak, op);
  info->f5star(k.data(), rand.data(), akStar, op);
  EXPECT_EQ(Hex(macA, 8), s.f1);
  EXPECT_EQ(Hex(macS, 8), s.f1star);
  EXPECT_EQ(Hex(res, 8), s.f2);
  EXPECT_EQ(Hex(ck, 16), s.f3);
  EXPECT_EQ(Hex(ik, 16), s.f4);
  EXPECT_EQ(Hex(ak, 6), s.f5);
  EXPECT_EQ(Hex(akStar, 6), s.f5star);
}

TEST(MilenageTest, OpcDerivedFromOpMatchesThePublishedValue) {
  for (const MilenageSet& s : kSets) {
    SCOPED_TRACE("test set " + std::to_string(s.number));
    VRefPtr<IAuthInfo> info = authtest::NewInfo();
    std::vector<unsigned char> k = Bytes(s.k), op = Bytes(s.op);
    unsigned char opc[16];
    // ComputeOPc is given no key. The schedule prepared here is what it encrypts OP with, so this
    // call must come first and be repeated for each set's k.
    RijndaelKeySchedule(k.data());
    Impl(info)->ComputeOPc(opc, op.data());
    EXPECT_EQ(Hex(opc, 16), s.opc);
  }
}

TEST(MilenageTest, FunctionsMatchTheTestSetsWithOpcDerivedFromOp) {
  for (const MilenageSet& s : kSets) {
    SCOPED_TRACE("test set " + std::to_string(s.number));
    VRefPtr<IAuthInfo> info = authtest::NewInfo();
    std::vector<unsigned char> op = Bytes(s.op);
    ExpectSetOutputs(Impl(info), s, op.data());
  }
}

TEST(MilenageTest, FunctionsMatchTheTestSetsWithProvisionedOpcAndIgnoreOp) {
  for (const MilenageSet& s : kSets) {
    SCOPED_TRACE("test set " + std::to_string(s.number));
    VRefPtr<IAuthInfo> info = authtest::NewInfo();
    ASSERT_TRUE(info->SetOpc(s.opc));
    // Deliberately not the set's OP; the remaining bytes are zero. Matching outputs therefore show
    // that the provisioned OPc was used and this argument ignored.
    unsigned char otherOp[16] = {0xff, 0xee};
    ExpectSetOutputs(Impl(info), s, otherOp);
    unsigned char opc[16];
    Impl(info)->ComputeOPc(opc, otherOp);
    EXPECT_EQ(Hex(opc, 16), s.opc);
  }
}

TEST(MilenageTest, OpcTextIsReadInEitherCase) {
  VRefPtr<IAuthInfo> lower = authtest::NewInfo(), upper = authtest::NewInfo();
  ASSERT_TRUE(lower->SetOpc("cd63cb71954a9f4e48a5994e37a02baf"));
  ASSERT_TRUE(upper->SetOpc("CD63CB71954A9F4E48A5994E37A02BAF"));
  // The text is handed back as it was given; only the bytes read from it are independent of case.
  EXPECT_STREQ(upper->GetOpc(), "CD63CB71954A9F4E48A5994E37A02BAF");
  unsigned char a[16], b[16];
  // A null OP and no key schedule are enough here, because a provisioned OPc is returned without
  // any calculation.
  Impl(lower)->ComputeOPc(a, nullptr);
  Impl(upper)->ComputeOPc(b, nullptr);
  EXPECT_EQ(Hex(a, 16), Hex(b, 16));
  // Comparing the two results with each other would also pass if both were wrong in the same way,
  // so one is checked against the known value.
  EXPECT_EQ(Hex(a, 16), "cd63cb71954a9f4e48a5994e37a02baf");
}

}  // namespace
