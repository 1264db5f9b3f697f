#include <gtest/gtest.h>

#include <ctime>

#include <string>
#include <vector>

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "CSipParam.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipParam.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipVia.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTableNameCheck.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::Cursor;
using korvanetest::LoggedBy;

VRefPtr<ISipParam> Param(const char* name, const char* value) {
  VRefPtr<ISipParam> param;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParam(&param));
  param->SetName(VString(name));
  if (value) param->SetValue(VString(value));
  return param;
}

VRefPtr<ISipParamList> List() {
  VRefPtr<ISipParamList> list;
  EXPECT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipParamList(&list));
  return list;
}

std::string Encoded(ISipParamList* list) {
  char buffer[512];
  int n = list->Encode(buffer);
  EXPECT_EQ(n, static_cast<int>(strlen(buffer)));
  EXPECT_EQ(list->Encode(static_cast<char*>(nullptr)), n);
  VString text("<");
  EXPECT_EQ(list->Encode(text), n);
  EXPECT_EQ(std::string(text.GetConstData()), std::string("<") + buffer);
  return buffer;
}

// Takes "tag" parameters, as From and To do.
class TagTaker : public IParamArrayEvent {
 public:
  ~TagTaker() {
    for (ISipParam* p : taken) p->Release();
  }
  bool OnNewParam(int context, ISipParam* param) override {
    contexts.push_back(context);
    if (param->c_enum() != ISipParam::PARAM_TAG) return false;
    param->AddRef();
    taken.push_back(param);
    return true;
  }
  std::vector<ISipParam*> taken;
  std::vector<int> contexts;
};

class SipParamTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipParamTest, NamesOfTheTableTakeTheirNumberAndLowerCaseSpelling) {
  struct Case {
    const char* name;
    int number;
    const char* stored;
  };
  const Case cases[] = {
      {"Tag", ISipParam::PARAM_TAG, "tag"},
      {"BRANCH", ISipParam::PARAM_BRANCH, "branch"},
      {"retry-after", ISipParam::PARAM_RETRY_AFTER, "retry-after"},
      {"q", ISipParam::PARAM_Q, "q"},
      {"boundary", ISipParam::PARAM_BOUNDARY, "boundary"},
      {"ttl", ISipParam::PARAM_TTL, "ttl"},
      {"X-Foo", -1, "X-Foo"},
      {"tags", -1, "tags"},
      // Names of one to three bytes, compared byte by byte.
      {"Q", ISipParam::PARAM_Q, "q"},
      {"TTL", ISipParam::PARAM_TTL, "ttl"},
      {"kEy", ISipParam::PARAM_KEY, "key"},
      {"kay", -1, "kay"},
      {"ta", -1, "ta"},
      {"r", -1, "r"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipParam> param = Param(k.name, nullptr);
    EXPECT_EQ(param->c_enum(), k.number) << k.name;
    EXPECT_STREQ(param->GetName().GetConstData(), k.stored) << k.name;
  }
  for (int n = 0; n < CSipParam::PARAM_SIZE; ++n) {
    VRefPtr<ISipParam> param = Param("x", nullptr);
    param->SetName(n);
    EXPECT_EQ(param->c_enum(), n);
    EXPECT_STREQ(param->GetName().GetConstData(), CSipParam::m_Table[n]);
  }
  VRefPtr<ISipParam> bad = Param("x", nullptr);
  bad->SetName(20);
  EXPECT_TRUE(korvanetest::AssertLogged("name >= 0 && name < PARAM_SIZE"));
  EXPECT_EQ(bad->c_enum(), -1);
  EXPECT_STREQ(bad->GetName().GetConstData(), "x");
}

TEST_F(SipParamTest, TableNamesAreSharedWithoutABlockAndCopiedBeforeAnyChange) {
  struct Case {
    int number;
    const char* name;
    const char* upper;
  };
  const Case cases[] = {
      {ISipParam::PARAM_TAG, "tag", "TAG"},
      {ISipParam::PARAM_RPORT, "rport", "RPORT"},
      {ISipParam::PARAM_BRANCH, "branch", "BRANCH"},
      {ISipParam::PARAM_RETRY_AFTER, "retry-after", "RETRY-AFTER"},
      {ISipParam::PARAM_Q, "q", "Q"},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipParam> first = Param("ttl", nullptr);
    VRefPtr<ISipParam> second = Param(c.upper, nullptr);  // found whatever its case
    korvanetest::ExpectTableNameShared(first.Get(), second.Get(), c.name, c.upper,
                                       [&](ISipParam* p) { p->SetName(c.number); });
    VString longer = second->GetName();
    longer += "=1";
    EXPECT_EQ(longer, VString(c.name) + "=1") << c.name;
    EXPECT_STREQ(second->GetName().GetConstData(), c.name) << c.name;
    EXPECT_STREQ(CSipParam::m_Table[c.number], c.name) << c.name;
    EXPECT_TRUE(first->IsEqualName(second.Get())) << c.name;
    EXPECT_TRUE(first->IsEqualName(VString(c.name))) << c.name;
    first->SetName(VString("other"));
    EXPECT_STREQ(first->GetName().GetConstData(), "other") << c.name;
    EXPECT_STREQ(second->GetName().GetConstData(), c.name) << c.name;
  }
}

TEST_F(SipParamTest, ABoundaryLosesItsQuotesAndOtherValuesKeepThem) {
  struct Case {
    const char* name;
    const char* value;
    const char* stored;
  };
  const Case cases[] = {
      {"boundary", "\"xyz\"", "xyz"}, {"boundary", "\"", ""},      {"boundary", "xyz", "xyz"},
      {"boundary", "\"xyz", "\"xyz"}, {"x", "\"xyz\"", "\"xyz\""}, {"Boundary", "\"a\"", "a"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipParam> param = Param(k.name, k.value);
    EXPECT_STREQ(param->GetValue().GetConstData(), k.stored) << k.name << " " << k.value;
  }
  Cursor c("boundary=\"xyz\"");
  VRefPtr<ISipParamList> list = List();
  list->Parse(c.Get(), nullptr, 0);
  EXPECT_EQ(Encoded(list.Get()), ";boundary=xyz");
}

TEST_F(SipParamTest, ComparisonsAreExactAndABadNameIsRefused) {
  VRefPtr<ISipParam> param = Param("X-Foo", "Bar");
  EXPECT_TRUE(param->IsEqual("X-Foo", "Bar"));
  EXPECT_FALSE(param->IsEqual("x-foo", "Bar"));
  EXPECT_FALSE(param->IsEqual("X-Foo", "bar"));
  EXPECT_TRUE(param->IsEqualName(VString("X-Foo")));
  EXPECT_FALSE(param->IsEqualName(VString("x-foo")));
  EXPECT_FALSE(param->IsEqual(nullptr, "Bar"));
  EXPECT_FALSE(param->IsEqual("", "Bar"));
  EXPECT_EQ(LoggedBy("<Bad Param> (name != NULL && name[0] !='\\0'), param:0(0x0), ret:0(0x0)",
                     "IsEqual"),
            1)
      << korvanetest::Dump();
  VRefPtr<ISipParam> empty = Param("lr", nullptr);
  EXPECT_TRUE(empty->IsEqual("lr", nullptr));
  EXPECT_TRUE(empty->IsEqual("lr", ""));

  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case names[] = {
      {"tag", "TAG", true}, {"tag", "branch", false}, {"X-Foo", "X-Foo", true},
      {"X-Foo", "x-foo", false}, {"tag", "X-Foo", false},
  };
  for (const Case& k : names) {
    EXPECT_EQ(Param(k.a, "1")->IsEqualName(Param(k.b, "2").Get()), k.equal) << k.a << k.b;
  }
  EXPECT_FALSE(param->IsEqualName(static_cast<ISipParam*>(nullptr)));
}

TEST_F(SipParamTest, EncodeWritesTheValueOnlyWhenThereIsOne) {
  char buffer[64];
  EXPECT_EQ(Param("tag", "abc")->Encode(buffer), 8);
  EXPECT_STREQ(buffer, ";tag=abc");
  EXPECT_EQ(Param("lr", nullptr)->Encode(buffer), 3);
  EXPECT_STREQ(buffer, ";lr");
  VString text("x");
  EXPECT_EQ(Param("q", "0.5")->Encode(text), 6);
  EXPECT_STREQ(text.GetConstData(), "x;q=0.5");
  EXPECT_EQ(Param("q", "0.5")->Encode(static_cast<char*>(nullptr)), 6);
}

TEST_F(SipParamTest, GetTagMakesATagFromTheValue) {
  VRefPtr<ISipTag> tag;
  EXPECT_TRUE(Param("tag", "1928301774")->GetTag(&tag));
  EXPECT_STREQ(tag->GetTag().GetConstData(), "1928301774");
  // A filled holder is released first; any parameter with a value gives a tag.
  EXPECT_TRUE(Param("x", "7")->GetTag(&tag));
  EXPECT_STREQ(tag->GetTag().GetConstData(), "7");
  tag = nullptr;
  EXPECT_FALSE(Param("tag", nullptr)->GetTag(&tag));
  EXPECT_TRUE(tag.IsNull());
  EXPECT_FALSE(Param("tag", "1")->GetTag(nullptr));
}

TEST_F(SipParamTest, ParseKeepsParametersInOrderWithTheirSpelling) {
  Cursor c("Tag=abc;lr;x-Foo=\"q s\";TAG=2>");
  VRefPtr<ISipParamList> list = List();
  EXPECT_TRUE(list->Parse(c.Get(), nullptr, 0));
  ASSERT_EQ(list->get_ParamCount(), 4u);
  EXPECT_EQ(list->get_Param(0)->c_enum(), ISipParam::PARAM_TAG);
  EXPECT_STREQ(list->get_Param(0)->GetValue().GetConstData(), "abc");
  EXPECT_EQ(list->get_Param(1)->c_enum(), -1);
  EXPECT_STREQ(list->get_Param(1)->GetValue().GetConstData(), "");
  EXPECT_STREQ(list->get_Param(2)->GetValue().GetConstData(), "\"q s\"");
  EXPECT_EQ(list->get_Param(4), nullptr);
  EXPECT_EQ(Encoded(list.Get()), ";tag=abc;lr;x-Foo=\"q s\";tag=2");
  EXPECT_EQ(c.Rest(), ">");

  // Lookups by name are exact; table names are stored in lower case.
  EXPECT_EQ(list->FindElement("tag"), list->get_Param(0));
  EXPECT_EQ(list->FindElement("TAG"), nullptr);
  EXPECT_EQ(list->FindElement("x-foo"), nullptr);
  EXPECT_NE(list->FindElement("x-Foo"), nullptr);
  VRefPtr<ISipParam> found;
  EXPECT_TRUE(list->FindElement("lr", &found));
  EXPECT_EQ(found->GetRefCnt(), 2);
  found = nullptr;
  ISipParam* none = list->get_Param(0);
  EXPECT_FALSE(list->FindElement("nothing", &none));
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(list->HasElement("lr", nullptr));
  EXPECT_TRUE(list->HasElement("lr", ""));
  EXPECT_TRUE(list->HasElement("tag", "abc"));
  EXPECT_FALSE(list->HasElement("tag", "2"));  // only the first is looked at
  EXPECT_FALSE(list->HasElement("none", nullptr));
}

// A read files each parameter as put_Param does: an exact duplicate (name and value) keeps only
// its last copy, at its place; the same name with another value, or another spelling, stays.
// The short lists are settled pair by pair, the long ones through a table: both are here.
TEST_F(SipParamTest, AReadKeepsTheLastOfExactDuplicates) {
  const struct {
    std::string text;
    std::string encoded;
  } cases[] = {
      {"expires=60;q=1;expires=60", ";q=1;expires=60"},
      {"expires=60;q=1;expires=30", ";expires=60;q=1;expires=30"},
      {"x-a;X-A;x-a", ";X-A;x-a"},
      {"a;b;a;b;a", ";b;a"},
      {"x=1;x=\"1\";x=1", ";x=\"1\";x=1"},
      {"p1;p2;p3;p4;p5;p6;p7;p8;p9;p1;p5", ";p2;p3;p4;p6;p7;p8;p9;p1;p5"},
      {"p1;p2;p3;p4;p5;p6;p7;p8;p9;p10;p11;p12", ";p1;p2;p3;p4;p5;p6;p7;p8;p9;p10;p11;p12"},
  };
  for (const auto& c : cases) {
    Cursor cursor(c.text + ">");
    VRefPtr<ISipParamList> list = List();
    EXPECT_TRUE(list->Parse(cursor.Get(), nullptr, 0));
    EXPECT_EQ(Encoded(list.Get()), c.encoded) << c.text;
  }
  // Read into a list that holds parameters already: they take part as put_Param's do.
  VRefPtr<ISipParamList> list = List();
  list->put_Param("q", "1");
  list->put_Param("lr", nullptr);
  Cursor more("lr;q=2>");
  EXPECT_TRUE(list->Parse(more.Get(), nullptr, 0));
  EXPECT_EQ(Encoded(list.Get()), ";q=1;lr;q=2");
}

// A Via's 64 KB of parameters (16,580 distinct, then every one again and one repeated three
// times): read in linear time, the last copy of each kept. A search per parameter took seconds.
TEST_F(SipParamTest, AViaOfSixtyFourKilobytesOfParametersReadsInLinearTime) {
  std::string distinct;
  for (int i = 0; i < 16580; ++i) distinct += ";p" + std::to_string(i);
  std::string twice;
  for (int i = 0; i < 8000; ++i) twice += ";q" + std::to_string(i);
  const struct {
    std::string text;
    std::string encoded;
    uint32_t count;
  } cases[] = {
      {distinct, distinct, 16580},
      {twice + twice + ";q7;q7", twice.substr(0, twice.find(";q7;")) +
                                     twice.substr(twice.find(";q7;") + 3) + ";q7",
       8000},
  };
  for (const auto& c : cases) {
    VRefPtr<ISipVia> via;
    ASSERT_TRUE(IKorvaneFactory::GetKorvaneFactory()->CreateSipVia(&via));
    std::string text = "SIP/2.0/UDP 192.0.2.1;branch=z9hG4bKmany" + c.text + "\r\n";
    Cursor cursor(text);
    std::clock_t begin = std::clock();  // processor time: a loaded machine does not stretch it
    ASSERT_TRUE(via->Parse(cursor.Get()));
    double seconds = static_cast<double>(std::clock() - begin) / CLOCKS_PER_SEC;
    VRefPtr<ISipParamList> params;
    ASSERT_TRUE(via->get_ParamList(&params));
    ASSERT_EQ(params->get_ParamCount(), c.count);
    VString written;
    params->Encode(written);
    EXPECT_EQ(std::string(written.GetConstData()), c.encoded);
    EXPECT_LT(seconds, 2.0);
  }
}

// A parameter of another class, its name compared the way the library's own is (exactly).
class NamedParam : public ISipParam {
 public:
  explicit NamedParam(const char* n) : name(n) {}
  std::string name;
  int c_enum() const override { return -1; }
  bool IsEqual(char const*, char const*) const override { return false; }
  bool IsEqualName(ISipParam*) const override { return false; }
  bool IsEqualName(VString other) const override { return name == other.GetConstData(); }
  int Encode(char*) const override { return 0; }
  int Encode(VString&) const override { return 0; }
  bool GetTag(ISipTag**) const override { return false; }
  void SetName(int) override {}
  void SetName(VString) override {}
  VString GetName() const override { return VString(name.c_str()); }
  void SetValue(VString) override {}
  VString GetValue() const override { return VString("v"); }
};

// Lookups find the first parameter of the name wherever it lies, whether the list's
// parameters are the library's or of another class, in either order.
TEST_F(SipParamTest, LookupsFindParametersOfOtherClassesBesideTheLibrarysOwn) {
  VRefPtr<ISipParamList> list = List();
  VRefPtr<NamedParam> before(V_NEW(VRefObject<NamedParam>, "x-before"), true);
  VRefPtr<NamedParam> after(V_NEW(VRefObject<NamedParam>, "rport"), true);
  list->put_Param(before.Get());
  list->put_Param(Param("received", "192.0.2.1").Get());
  list->put_Param(after.Get());
  list->put_Param(Param("comp", "sigcomp").Get());
  struct Case {
    const char* name;
    int index;  // -1: none
  };
  const Case cases[] = {{"x-before", 0}, {"received", 1}, {"rport", 2}, {"comp", 3},
                        {"RPORT", -1},   {"Received", -1}, {"x", -1},   {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ISipParam* expected = c.index < 0 ? nullptr : list->get_Param(static_cast<unsigned>(c.index));
    EXPECT_EQ(list->FindElement(c.name), expected);
  }
  EXPECT_TRUE(list->HasElement("comp", "sigcomp"));
  EXPECT_TRUE(list->HasElement("rport", "v"));
  EXPECT_FALSE(list->HasElement("received", "192.0.2.2"));
}

TEST_F(SipParamTest, AnEventTakesItsParametersOutOfTheList) {
  Cursor c("tag=a6c85cf;x=1;tag=b");
  VRefPtr<ISipParamList> list = List();
  TagTaker taker;
  EXPECT_TRUE(list->Parse(c.Get(), &taker, 7));
  ASSERT_EQ(taker.taken.size(), 2u);
  EXPECT_STREQ(taker.taken[0]->GetValue().GetConstData(), "a6c85cf");
  EXPECT_EQ(taker.taken[0]->GetRefCnt(), 1);
  EXPECT_EQ(taker.contexts, (std::vector<int>{7, 7, 7}));
  EXPECT_EQ(Encoded(list.Get()), ";x=1");
}

// Takes the values of "tag" parameters (as the Via takes its branch), not the parameters.
class TagValueTaker : public IParamArrayEvent {
 public:
  bool OnNewParam(int, ISipParam* param) override {
    if (param->c_enum() != ISipParam::PARAM_TAG) return false;
    values.push_back(param->GetValue());
    return true;
  }
  std::vector<VString> values;
};

// A parsed message may go to another thread while its parser reads on: the parser keeps no
// share of what the list, an event or a value holds.
TEST_F(SipParamTest, AfterAParseOnlyTheirHoldersHoldTheParametersAndTheirValues) {
  {
    Cursor c("x=1;lr");
    VRefPtr<ISipParamList> list = List();
    EXPECT_TRUE(list->Parse(c.Get(), nullptr, 0));
    ASSERT_EQ(list->get_ParamCount(), 2u);
    EXPECT_EQ(list->get_Param(0)->GetRefCnt(), 1);
    EXPECT_EQ(list->get_Param(1)->GetRefCnt(), 1);
    EXPECT_EQ(Encoded(list.Get()), ";x=1;lr");
  }
  {
    Cursor c("tag=a6c85cf;x=1;tag=b");
    VRefPtr<ISipParamList> list = List();
    TagValueTaker taker;
    EXPECT_TRUE(list->Parse(c.Get(), &taker, 0));
    ASSERT_EQ(taker.values.size(), 2u);
    EXPECT_STREQ(taker.values[0].GetConstData(), "a6c85cf");
    EXPECT_STREQ(taker.values[1].GetConstData(), "b");
    EXPECT_EQ(taker.values[0].GetStringData()->nRefs, 1);
    EXPECT_EQ(taker.values[1].GetStringData()->nRefs, 1);
    ASSERT_EQ(list->get_ParamCount(), 1u);
    EXPECT_EQ(list->get_Param(0)->GetRefCnt(), 1);
    EXPECT_EQ(Encoded(list.Get()), ";x=1");
  }
  {
    Cursor c("tag=a6c85cf;x=1;tag=b");
    VRefPtr<ISipParamList> list = List();
    TagTaker taker;
    EXPECT_TRUE(list->Parse(c.Get(), &taker, 0));
    ASSERT_EQ(taker.taken.size(), 2u);
    EXPECT_NE(taker.taken[0], taker.taken[1]);
    EXPECT_EQ(taker.taken[0]->GetRefCnt(), 1);
    EXPECT_EQ(taker.taken[1]->GetRefCnt(), 1);
    EXPECT_STREQ(taker.taken[1]->GetValue().GetConstData(), "b");
  }
}

// The parser hands a taken parameter out again for the next one of the same table name (its
// name text kept) or for any other name: each comes out with the name and value it was read
// with, in the table's spelling for a table name.
TEST_F(SipParamTest, ParametersHandedOutAgainCarryTheNameTheyWereReadWith) {
  class NameKeeper : public IParamArrayEvent {
   public:
    bool OnNewParam(int, ISipParam* param) override {
      names.push_back(param->GetName());  // a share of the name, held past the parse
      return param->c_enum() == ISipParam::PARAM_TAG;
    }
    std::vector<VString> names;
  };
  Cursor c("tag=1");
  struct Case {
    const char* text;
    const char* kept;   // what the list keeps, written
    const char* names;  // every name the event saw, joined by ","
  };
  const Case cases[] = {
      {"tag=2;x=1", ";x=1", "tag,x"},
      {"TAG=3;Tag=4", "", "tag,tag"},
      {"x=5;tag=6;EXPIRES=7", ";x=5;expires=7", "x,tag,expires"},
      {"expires=8;tag=9;y", ";expires=8;y", "expires,tag,y"},
  };
  {
    VRefPtr<ISipParamList> first = List();
    NameKeeper keeper;
    EXPECT_TRUE(first->Parse(c.Get(), &keeper, 0));
  }
  for (const Case& k : cases) {
    std::string text(k.text);
    c->put_Buffer(&text[0], static_cast<unsigned int>(text.size()), true);
    VRefPtr<ISipParamList> list = List();
    NameKeeper keeper;
    EXPECT_TRUE(list->Parse(c.Get(), &keeper, 0));
    EXPECT_EQ(Encoded(list.Get()), k.kept) << k.text;
    std::string names;
    for (const VString& name : keeper.names) {
      if (!names.empty()) names += ",";
      names += name.GetConstData();
    }
    EXPECT_EQ(names, k.names) << k.text;
  }
}

// Separators with and without LWS, at the text's last bytes and before a line end that
// does or does not fold, and table names in other cases.
TEST_F(SipParamTest, SeparatorsAtTheTextsEndAndAroundLineEndsKeepEveryParameter) {
  struct Row {
    const char* text;
    const char* encoded;
    const char* rest;
  };
  const Row rows[] = {
      {"a=1;b", ";a=1;b", ""},
      {"a=1;", ";a=1", ""},
      {"a;b", ";a;b", ""},
      {"a=1 ;b", ";a=1;b", ""},
      {"a=1; b", ";a=1;b", ""},
      {"a=1;\r\n b=2", ";a=1;b=2", ""},
      {"a=1\r\n ;b", ";a=1;b", ""},
      {"a=1\r\nX", ";a=1", "\r\nX"},
      {"a;b\r\n", ";a;b", "\r\n"},
      // A lone LF or CR ends the line as CR LF does; followed by LWS it folds.
      {"a=1\nX", ";a=1", "\nX"},
      {"a=1\rX", ";a=1", "\rX"},
      {"a;b\n", ";a;b", "\n"},
      {"a=1\n ;b", ";a=1;b", ""},
      {"a=1;\n\tb=2", ";a=1;b=2", ""},
      {"a=1 \nX", ";a=1", " \nX"},
      {"a=1,b", ";a=1", ",b"},
      {"a = 1;b", ";a=1;b", ""},
      {"a=1;b=2>", ";a=1;b=2", ">"},
      {"TAG=x;Branch=z9;RPORT;Retry-After=5;retry_after=6", ";tag=x;branch=z9;rport;retry-after=5;retry_after=6", ""},
      {"DESCRIPTION=1;Q;Tg;abcdefghijklmnopq=2", ";description=1;q;Tg;abcdefghijklmnopq=2", ""},
  };
  for (const Row& row : rows) {
    Cursor c(row.text);
    VRefPtr<ISipParamList> list = List();
    EXPECT_TRUE(list->Parse(c.Get(), nullptr, 0));
    EXPECT_EQ(Encoded(list.Get()), row.encoded) << row.text;
    EXPECT_EQ(c.Rest(), row.rest) << row.text;
  }
}

TEST_F(SipParamTest, ParseOfTextThatCannotBeginAParameterKeepsTheCursor) {
  for (const char* text : {">", ";x", "", "=1"}) {
    Cursor c(std::string("|") + text);
    ASSERT_TRUE(c->Expect('|'));
    VRefPtr<ISipParamList> list = List();
    EXPECT_TRUE(list->Parse(c.Get(), nullptr, 0));
    EXPECT_EQ(list->get_ParamCount(), 0u);
    EXPECT_EQ(c.Rest(), text);
    char buffer[4] = "zzz";
    EXPECT_EQ(list->Encode(buffer), 0);
    EXPECT_STREQ(buffer, "");
  }
  VRefPtr<ISipParamList> list = List();
  EXPECT_TRUE(list->Parse(nullptr, nullptr, 0));
}

TEST_F(SipParamTest, PutParamMovesAnExactDuplicateToTheEnd) {
  VRefPtr<ISipParamList> list = List();
  list->put_Param("expires", "60");
  list->put_Param(ISipParam::PARAM_Q, "1");
  list->put_Param(Param("expires", "60").Get());
  EXPECT_EQ(Encoded(list.Get()), ";q=1;expires=60");
  list->put_Param("EXPIRES", "30");
  EXPECT_EQ(Encoded(list.Get()), ";q=1;expires=60;expires=30");
  list->put_Param(ISipParam::PARAM_RPORT, nullptr);
  EXPECT_EQ(Encoded(list.Get()), ";q=1;expires=60;expires=30;rport");
  // The same object put again stays once.
  ISipParam* q = list->get_Param(0);
  list->put_Param(q);
  EXPECT_EQ(Encoded(list.Get()), ";expires=60;expires=30;rport;q=1");
  EXPECT_EQ(list->get_Param(3)->GetRefCnt(), 1);
  list->put_Param(static_cast<ISipParam*>(nullptr));
  EXPECT_EQ(LoggedBy("<Bad Param> (pParam)", "put_Param"), 1);
  EXPECT_EQ(list->get_ParamCount(), 4u);
}

TEST_F(SipParamTest, RemoveParamDropsOnlyTheFirstMatch) {
  VRefPtr<ISipParamList> list = List();
  list->put_Param("a", "1");
  list->put_Param("b", nullptr);
  list->put_Param("a", "2");
  list->remove_Param("none");
  EXPECT_EQ(list->get_ParamCount(), 3u);
  list->remove_Param("a");
  EXPECT_EQ(Encoded(list.Get()), ";b;a=2");
  list->remove_Param(Param("a", "3").Get());
  EXPECT_EQ(list->get_ParamCount(), 2u);
  list->remove_Param(Param("a", "2").Get());
  EXPECT_EQ(Encoded(list.Get()), ";b");
  list->remove_Param(5u);
  EXPECT_EQ(list->get_ParamCount(), 1u);
  ISipParam* b = list->get_Param(0);
  list->remove_Param(b);
  EXPECT_EQ(list->get_ParamCount(), 0u);
  list->remove_Param(static_cast<ISipParam*>(nullptr));
  list->put_Param("c", nullptr);
  list->remove_Param(0u);
  EXPECT_EQ(list->get_ParamCount(), 0u);
}

}  // namespace
