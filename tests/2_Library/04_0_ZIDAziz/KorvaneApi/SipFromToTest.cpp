#include <gtest/gtest.h>
#include <string.h>

#include <cstddef>
#include <new>
#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "CContentType.h"
#include "CSipAuthenticate.h"
#include "CSipBaseFromTo.h"
#include "CSipCallID.h"
#include "CSipHdrFrom.h"
#include "CSipHdrTo.h"
#include "CSipUri.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipCallID.h"
#include "KorvaneApi/ISipFromTo.h"
#include "KorvaneApi/ISipMaxForwards.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipTag.h"
#include "KorvaneApi/ISipTransport.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "android/log_capture.h"

namespace {

using korvanetest::Cursor;
using korvanetest::LoggedBy;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

VRefPtr<ISipFromTo> Pair(const char* from, const char* to) {
  VRefPtr<ISipFromTo> pair;
  EXPECT_TRUE(Factory()->CreateSipFromTo(&pair));
  if (from) {
    VString text(from);
    EXPECT_TRUE(pair->ParseFrom(text)) << from;
  }
  if (to) {
    VString text(to);
    EXPECT_TRUE(pair->ParseTo(text)) << to;
  }
  return pair;
}

std::string Lines(ISipFromTo* pair) {
  char buffer[1024];
  memset(buffer, '#', sizeof buffer);
  int n = pair->Encode(buffer);
  EXPECT_EQ(n, static_cast<int>(strlen(buffer)));
  EXPECT_EQ(pair->Encode(nullptr), n);
  return buffer;
}

std::string TagText(bool found, ISipTag* tag) { return found ? tag->GetTag().GetConstData() : "<none>"; }

std::string ClientTag(ISipFromTo* pair) {
  VRefPtr<ISipTag> tag;
  bool found = pair->get_ClientTag(&tag);
  return TagText(found, tag.Get());
}

std::string ServerTag(ISipFromTo* pair) {
  VRefPtr<ISipTag> tag;
  bool found = pair->get_ServerTag(&tag);
  return TagText(found, tag.Get());
}

std::string Digest(ISipFromTo* pair) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  pair->MD5Update(md5.Get());
  VString hex;
  EXPECT_TRUE(md5->Encode(hex));
  return hex.GetConstData();
}

std::string DigestOf(const char* text) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  md5->Update(text);
  VString hex;
  EXPECT_TRUE(md5->Encode(hex));
  return hex.GetConstData();
}

VRefPtr<ISipTag> Tag(const char* text) {
  VRefPtr<ISipTag> tag;
  EXPECT_TRUE(Factory()->CreateSipTag(&tag));
  tag->put_Tag(VString(text));
  return tag;
}

class SipFromToTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

// Everything a From and To pair read from two values answers, in one text: each reading's
// result, the tags, the To's parameters (name, number, value), the digest and the written
// lines. order 0 writes before asking for the list, 1 asks first, 2 sets the tags and adds a
// parameter before anything else.
std::string FromToAnswers(const std::string& from, const std::string& to, int order) {
  VRefPtr<ISipFromTo> pair;
  EXPECT_TRUE(Factory()->CreateSipFromTo(&pair));
  std::string out;
  VString fromText(from.c_str());
  VString toText(to.c_str());
  out += pair->ParseFrom(fromText) ? "from read" : "from refused";
  out += pair->ParseTo(toText) ? " to read" : " to refused";
  // The texts read are gone before any question.
  fromText = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  toText = fromText;
  if (order == 2) {
    VRefPtr<ISipTag> tag;
    EXPECT_TRUE(Factory()->CreateSipTag(&tag));
    tag->put_Tag("set");
    pair->put_ServerTag(tag.Get());
    if (ISipParamList* params = pair->GetToParamList()) params->put_Param("added", "1");
  }
  out += " client=" + ClientTag(pair.Get()) + " server=" + ServerTag(pair.Get());
  if (order != 1) out += " lines=" + Lines(pair.Get());
  ISipParamList* params = pair->GetToParamList();
  out += " params:";
  for (unsigned i = 0; params && i < params->get_ParamCount(); ++i) {
    ISipParam* param = params->get_Param(i);
    out += " " + std::string(param->GetName().GetConstData()) + "#" +
           std::to_string(param->c_enum()) + "=" + param->GetValue().GetConstData();
  }
  return out + " digest=" + Digest(pair.Get()) + " lines=" + Lines(pair.Get());
}

// The answers of both readings: parameters kept as text, and read into their list at once.
void ExpectFromToReadingsAgree(const std::string& from, const std::string& to) {
  for (int order = 0; order < 3; ++order) {
    CSipBaseFromTo::KeepParamText(false);
    std::string listed = FromToAnswers(from, to, order);
    CSipBaseFromTo::KeepParamText(true);
    EXPECT_EQ(FromToAnswers(from, to, order), listed)
        << "[" << from << "] [" << to << "] order " << order;
  }
}

// From and To parameters kept as text answer as the list read at once does: the tags, the
// list, the digest and the written lines, whichever is asked first.
TEST_F(SipFromToTest, ParametersKeptAsTextAnswerAsTheListReadAtOnce) {
  const std::string longValue(300, 'v');
  const std::string values[] = {
      "<sip:a@h>",
      "<sip:a@h>;tag=1",
      "<sip:a@h>;tag=1;x=2",
      "<sip:a@h>;x=2;tag=1",
      "<sip:a@h>;x=2;TAG=1;tag=;y",
      "<sip:a@h>;x=2;tag",
      "<sip:a@h>;x=2;tag=3;Tag=4",
      "<sip:a@h>;x;x;X;x=1;x=1",
      "<sip:a@h> ; x = 1 ; tag = 2",
      "<sip:a@h>;\r\n x=1;tag =\r\n\t2",
      "<sip:a@h>;x=\"quoted ; , value\" ;tag=q",
      "<sip:a@h>;fromParam''~+*_!.-%=\"\xd1\x80\xd0\xb0\";tag=_token~1'+`*%!-.",
      "<sip:a@h>;x=\"open",
      "<sip:a@h>;x=[::1];y=::1;z=[::1",
      "<sip:a@h>;x=a/b;tag=1",
      "<sip:a@h>;x=a`b;y",
      "<sip:a@h>;x=tok:en",
      "<sip:a@h>;;x",
      "<sip:a@h>;x;",
      "<sip:a@h>;x=",
      "<sip:a@h>;tag=\"quoted\";x",
      "<sip:a@h;tag=inside>;x=1",
      "sip:a@h;x=1;tag=5",
      "tel:+1-212-555-0100;x=1;tag=5",
      "<sip:a@h>;x=" + longValue + ";tag=" + longValue,
  };
  for (const std::string& value : values) {
    ExpectFromToReadingsAgree(value, "<sip:b@h>;tag=t");
    ExpectFromToReadingsAgree("<sip:b@h>;tag=f", value);
  }
}

// A tag inside the URI is found alike when the URI's own parameters are kept as text, and a
// list with no tag in it answers the same whether or not it was made for the question.
TEST_F(SipFromToTest, TagsInsideUrisKeptAsTextAnswerAsTheListReadAtOnce) {
  const std::string values[] = {
      "<sip:a@h;tag=in>",          "<sip:a@h;x;tag=in>;tag=out", "<sip:a@h;t%61g=in;x>",
      "<sip:a@h;TAG=in;x>",        "<sip:a@h;tagx=1;x>",         "<sip:a@h;x=tag>",
      "<sip:a@h;lr;tag=in>",       "<sip:a@h;lr;x;tag=in>",      "<sip:a@h;transport=tcp;tag=in>",
      "<sip:a@h;x=%41>;tag=out",   "<sip:a@h;tag=;x>",           "<sip:a@h;tag;x>",
      "<sip:a@h;x;tag=1;tag=2>",   "<sip:a@h;x;%74ag=1>",        "<sip:a@h;x;y=1>;tag=out"};
  for (const std::string& value : values) {
    for (int order = 0; order < 3; ++order) {
      for (int from = 0; from < 2; ++from) {
        const std::string other = from ? "<sip:b@h>;tag=t" : "<sip:b@h>;tag=f";
        CSipUri::KeepParamText(false);
        std::string listed = from ? FromToAnswers(value, other, order) : FromToAnswers(other, value, order);
        CSipUri::KeepParamText(true);
        EXPECT_EQ(from ? FromToAnswers(value, other, order) : FromToAnswers(other, value, order), listed)
            << "[" << value << "] order " << order << " from " << from;
      }
    }
  }
}

TEST_F(SipFromToTest, TagsInsideAndOutsideTheUriBecomeTheHeaderTag) {
  struct Case {
    const char* value;
    bool from;
    const char* encoded;
    const char* tag;
    int otherParams;  // -1: no list
  };
  const Case cases[] = {
      {"\"Alice\" <sip:alice@atlanta.com>;x=1;tag=1928301774", true,
       "\"Alice\" <sip:alice@atlanta.com>;tag=1928301774;x=1", "1928301774", 1},
      {"tel:+1-212-555-0100;tag=abc", false, "<tel:+1-212-555-0100>;tag=abc", "abc", -1},
      {"tel:+1-212-555-0100;phone-context=home;tag=abc", false,
       "<tel:+1-212-555-0100;phone-context=home>;tag=abc", "abc", -1},
      {"<sip:bob@biloxi.com;tag=in>;tag=out", false, "<sip:bob@biloxi.com>;tag=out", "out", 0},
      {"<sip:bob@biloxi.com;lr;tag=in>", false, "<sip:bob@biloxi.com;lr>;tag=in", "in", -1},
      {"<sip:a@h>;tag=", true, "<sip:a@h>", "<none>", 0},
      {"<sip:a@h;tag=>", true, "<sip:a@h>", "<none>", -1},
      {"<sip:a@h>;tag=1;tag=2", true, "<sip:a@h>;tag=2", "2", 0},
      {"sip:bob@biloxi.com", false, "<sip:bob@biloxi.com>", "<none>", -1},
      {"Bob <sips:bob@biloxi.com;transport=tcp;maddr=10.0.0.1>;tag=a", true,
       "\"Bob\" <sips:bob@biloxi.com>;tag=a", "a", 0},
      // The name in any letter case; values ended by each byte that can end them, or not.
      {"<sip:a@h>;TAG=Xy", true, "<sip:a@h>;tag=Xy", "Xy", 0},
      {"<sip:a@h>;Tag=1;x=y", false, "<sip:a@h>;tag=1;x=y", "1", 1},
      {"<sip:a@h>;tag=1 ;x=y", true, "<sip:a@h>;tag=1;x=y", "1", 1},
      {"<sip:a@h>;tag = 1", false, "<sip:a@h>;tag=1", "1", 0},
      {"<sip:a@h>;tag=1;", true, "<sip:a@h>;tag=1", "1", 0},
      {"<sip:a@h>;tags=1", true, "<sip:a@h>;tags=1", "<none>", 1},
      {"<sip:a@h>;tag=a%41b", false, "<sip:a@h>;tag=a%41b", "a%41b", 0},
      {"<sip:a@h>;tag=\"q\"", true, "<sip:a@h>;tag=\"q\"", "\"q\"", 0},
      {"<sip:a@h>;x=1;tag=2;tag=3", true, "<sip:a@h>;tag=3;x=1", "3", 1},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipFromTo> pair = Pair(k.from ? k.value : nullptr, k.from ? nullptr : k.value);
    char buffer[512];
    int n = 0;
    ISipParamList* params = nullptr;
    if (k.from) {
      VRefPtr<CSipHdrFrom> from;
      ASSERT_TRUE(pair->get_From(&from));
      n = from->Encode(buffer);
      EXPECT_EQ(from->Encode(nullptr), n);
      params = from->GetParamList();
      EXPECT_EQ(ClientTag(pair.Get()), k.tag) << k.value;
    } else {
      VRefPtr<CSipHdrTo> to;
      ASSERT_TRUE(pair->get_To(&to));
      n = to->Encode(buffer);
      EXPECT_EQ(to->Encode(nullptr), n);
      params = pair->GetToParamList();
      EXPECT_EQ(params, to->GetParamList());
      EXPECT_EQ(ServerTag(pair.Get()), k.tag) << k.value;
    }
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), k.encoded) << k.value;
    EXPECT_EQ(params ? static_cast<int>(params->get_ParamCount()) : -1, k.otherParams) << k.value;
  }
}

TEST_F(SipFromToTest, PairWritesBothLinesAndTheFirstHeaderWins) {
  VRefPtr<ISipFromTo> pair =
      Pair("\"Alice\" <sip:alice@atlanta.com>;tag=88", "Bob <sip:bob@biloxi.com>");
  VString second("<sip:carol@chicago.com>;tag=9");
  EXPECT_TRUE(pair->ParseFrom(second));
  EXPECT_TRUE(pair->ParseTo(second));
  EXPECT_EQ(Lines(pair.Get()),
            "From: \"Alice\" <sip:alice@atlanta.com>;tag=88\r\nTo: \"Bob\" <sip:bob@biloxi.com>\r\n");
  EXPECT_EQ(ClientTag(pair.Get()), "88");
  EXPECT_EQ(ServerTag(pair.Get()), "<none>");
  VRefPtr<ISipUri> to;
  ASSERT_TRUE(pair->get_To(&to));
  EXPECT_STREQ(to->Encode(0).GetConstData(), "sip:bob@biloxi.com");

  VRefPtr<ISipFromTo> bad;
  ASSERT_TRUE(Factory()->CreateSipFromTo(&bad));
  VString broken("<sip:alice@atlanta.com");
  EXPECT_FALSE(bad->ParseFrom(broken));
  EXPECT_EQ(LoggedBy("_nameAddress Parse Fail", "Parse"), 1);
  // A header the pair lacks, or one without its name-address, writes no line.
  VRefPtr<ISipFromTo> empty;
  ASSERT_TRUE(Factory()->CreateSipFromTo(&empty));
  EXPECT_EQ(Lines(empty.Get()), "");
  empty->put_ClientTag(Tag("c").Get());
  EXPECT_EQ(Lines(empty.Get()), "");
}

TEST_F(SipFromToTest, ReverseSwapsHeadersAndTagsAndDropsOtherParameters) {
  VRefPtr<ISipFromTo> pair = Pair("<sip:alice@atlanta.com>;x=1;tag=a", "<sip:bob@biloxi.com>;y=2;tag=b");
  VRefPtr<ISipFromTo> reverse;
  ASSERT_TRUE(pair->CreateReverse(&reverse));
  EXPECT_EQ(ClientTag(reverse.Get()), "b");
  EXPECT_EQ(ServerTag(reverse.Get()), "a");
  EXPECT_EQ(Lines(reverse.Get()),
            "From: <sip:bob@biloxi.com>;tag=b\r\nTo: <sip:alice@atlanta.com>;tag=a\r\n");
  EXPECT_EQ(reverse->GetToParamList(), nullptr);
  // The name-address objects are shared.
  VRefPtr<ISipNameAddress> from;
  VRefPtr<ISipNameAddress> reversedTo;
  ASSERT_TRUE(pair->get_From(&from));
  VRefPtr<CSipHdrTo> to;
  ASSERT_TRUE(reverse->get_To(&to));
  ASSERT_TRUE(to->get_NameAddress(&reversedTo));
  EXPECT_EQ(from.Get(), reversedTo.Get());

  VRefPtr<ISipFromTo> half = Pair("<sip:alice@atlanta.com>;tag=a", nullptr);
  VRefPtr<ISipFromTo> halfReverse;
  ASSERT_TRUE(half->CreateReverse(&halfReverse));
  VRefPtr<CSipHdrFrom> none;
  EXPECT_FALSE(halfReverse->get_From(&none));
  EXPECT_EQ(ServerTag(halfReverse.Get()), "a");
}

TEST_F(SipFromToTest, CopyFromToSharesTheChosenPartsOrFailsAsAWhole) {
  VRefPtr<ISipFromTo> pair = Pair("<sip:alice@atlanta.com>;x=1;tag=a", "<sip:bob@biloxi.com>;y=2");
  struct Case {
    bool flags[4];
    bool ok;
    const char* lines;
    const char* log;
  };
  const Case cases[] = {
      {{true, true, true, false}, true,
       "From: <sip:alice@atlanta.com>;tag=a\r\nTo: <sip:bob@biloxi.com>\r\n", nullptr},
      {{true, true, false, false}, true,
       "From: <sip:alice@atlanta.com>\r\nTo: <sip:bob@biloxi.com>\r\n", nullptr},
      {{false, true, false, false}, true, "To: <sip:bob@biloxi.com>\r\n", nullptr},
      {{true, true, true, true}, false, nullptr, "get_Tag Fail"},
      {{false, false, false, true}, false, nullptr, "get_Tag Fail"},
  };
  for (const Case& k : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<ISipFromTo> copy;
    EXPECT_EQ(pair->CopyFromTo(&copy, k.flags[0], k.flags[1], k.flags[2], k.flags[3]), k.ok);
    if (k.ok) {
      ASSERT_FALSE(copy.IsNull());
      EXPECT_EQ(Lines(copy.Get()), k.lines);
    } else {
      EXPECT_TRUE(copy.IsNull());
      EXPECT_EQ(LoggedBy(k.log, "CopyFromTo"), 1);
    }
  }
  VRefPtr<ISipFromTo> toOnly = Pair(nullptr, "<sip:bob@biloxi.com>");
  VRefPtr<ISipFromTo> copy;
  EXPECT_FALSE(toOnly->CopyFromTo(&copy, true, false, false, false));
  EXPECT_EQ(LoggedBy("get_NameAddress Fail", "CopyFromTo"), 1);
  // A change inside a shared name-address shows in the copy.
  ASSERT_TRUE(pair->CopyFromTo(&copy, true, false, true, false));
  VRefPtr<ISipNameAddress> from;
  ASSERT_TRUE(pair->get_From(&from));
  from->SetName(VString("Alice"));
  EXPECT_EQ(Lines(copy.Get()), "From: \"Alice\" <sip:alice@atlanta.com>;tag=a\r\n");
}

TEST_F(SipFromToTest, AParsedTagIsOneObjectForEveryAskerAndForTheReversedHeader) {
  VRefPtr<ISipFromTo> pair = Pair("<sip:alice@atlanta.com>;tag=a", "<sip:bob@biloxi.com>;tag=b");
  // Reversed before anyone asked for a tag: the new headers hold the very tag objects that
  // the pair answers with afterwards.
  VRefPtr<ISipFromTo> reverse;
  ASSERT_TRUE(pair->CreateReverse(&reverse));
  VRefPtr<ISipTag> client;
  VRefPtr<ISipTag> clientAgain;
  VRefPtr<ISipTag> server;
  VRefPtr<ISipTag> reversedServer;
  VRefPtr<ISipTag> reversedClient;
  ASSERT_TRUE(pair->get_ClientTag(&client));
  ASSERT_TRUE(pair->get_ClientTag(&clientAgain));
  ASSERT_TRUE(pair->get_ServerTag(&server));
  ASSERT_TRUE(reverse->get_ServerTag(&reversedServer));
  ASSERT_TRUE(reverse->get_ClientTag(&reversedClient));
  EXPECT_EQ(client.Get(), clientAgain.Get());
  EXPECT_EQ(client.Get(), reversedServer.Get());
  EXPECT_EQ(server.Get(), reversedClient.Get());
  EXPECT_STREQ(client->GetTag().GetConstData(), "a");
  EXPECT_STREQ(server->GetTag().GetConstData(), "b");

  // A tag put in replaces the parsed one, and null removes it, whether or not it was asked for.
  VRefPtr<ISipFromTo> other = Pair("<sip:alice@atlanta.com>;tag=a", "<sip:bob@biloxi.com>;tag=b");
  other->put_ClientTag(Tag("c").Get());
  other->put_ServerTag(nullptr);
  EXPECT_EQ(Lines(other.Get()), "From: <sip:alice@atlanta.com>;tag=c\r\nTo: <sip:bob@biloxi.com>\r\n");
  EXPECT_EQ(ClientTag(other.Get()), "c");
  EXPECT_EQ(ServerTag(other.Get()), "<none>");
}

TEST_F(SipFromToTest, DigestTakesTheFromTagButNeverTheToTag) {
  VRefPtr<ISipFromTo> request = Pair("<sip:alice@atlanta.com>;tag=a", "<sip:bob@biloxi.com>");
  VRefPtr<ISipFromTo> answer = Pair("\"A\" <sip:alice@atlanta.com>;tag=a", "<sip:bob@biloxi.com>;tag=b");
  VRefPtr<ISipFromTo> otherFromTag = Pair("<sip:alice@atlanta.com>;tag=c", "<sip:bob@biloxi.com>");
  EXPECT_EQ(Digest(request.Get()), Digest(answer.Get()));
  EXPECT_NE(Digest(request.Get()), Digest(otherFromTag.Get()));
  VRefPtr<ISipFromTo> swapped = Pair("<sip:bob@biloxi.com>;tag=a", "<sip:alice@atlanta.com>");
  EXPECT_NE(Digest(request.Get()), Digest(swapped.Get()));
}

TEST_F(SipFromToTest, RequestAndContactUrisComeFromTheRightHeader) {
  VRefPtr<ISipFromTo> pair = Pair("<sip:alice@atlanta.com;comp=sigcomp>;tag=a",
                                  "<sip:bob@biloxi.com:5070;user=phone;lr>");
  VRefPtr<ISipUri> uri;
  ASSERT_TRUE(pair->CreateRequestURI(&uri));
  EXPECT_STREQ(uri->Encode(0).GetConstData(), "sip:bob@biloxi.com:5070;user=phone;lr");
  VRefPtr<ISipUri> domain;
  ASSERT_TRUE(pair->CreateDomainRequestURI(&domain));
  EXPECT_STREQ(domain->Encode(0).GetConstData(), "sip:biloxi.com:5070");

  VRefPtr<IVSockAddr> local;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateSockAddr(&local, 4));
  local->SetAddress(VString("192.0.2.1"));
  local->SetPort(5062);
  VRefPtr<ISipTransport> tcp;
  ASSERT_TRUE(Factory()->CreateSipTransport(&tcp));
  tcp->put_Value(static_cast<int>(ISipTransport::TCP));
  VRefPtr<ISipUri> client;
  ASSERT_TRUE(pair->CreateClientContact(local.Get(), tcp.Get(), &client));
  EXPECT_STREQ(client->Encode(0).GetConstData(), "sip:192.0.2.1:5062;transport=tcp;comp=sigcomp");
  VRefPtr<ISipUri> server;
  ASSERT_TRUE(pair->CreateServerContact(local.Get(), tcp.Get(), &server));
  EXPECT_STREQ(server->Encode(0).GetConstData(), "sip:192.0.2.1:5062;transport=tcp");

  VRefPtr<ISipFromTo> tel = Pair(nullptr, "tel:+1-212-555-0100");
  VRefPtr<ISipUri> none;
  EXPECT_FALSE(tel->CreateDomainRequestURI(&none));
  EXPECT_FALSE(tel->CreateClientContact(local.Get(), tcp.Get(), &none));
  ASSERT_TRUE(tel->CreateRequestURI(&none));
  EXPECT_STREQ(none->Encode(0).GetConstData(), "tel:+1-212-555-0100");
}

TEST_F(SipFromToTest, PutOperationsCreateTheHeaderTheyNeed) {
  VRefPtr<ISipFromTo> pair;
  ASSERT_TRUE(Factory()->CreateSipFromTo(&pair));
  pair->put_ClientTag(Tag("c").Get());
  pair->put_ServerTag(Tag("s").Get());
  VRefPtr<ISipNameAddress> address;
  ASSERT_TRUE(ISipNameAddress::CreateInstance(&address));
  VRefPtr<ISipUri> uri(CSipUri::Parse("sip:alice@atlanta.com"), true);
  address->SetUri(uri.Get());
  EXPECT_TRUE(pair->put_From(address.Get()));
  EXPECT_TRUE(pair->put_To(address.Get()));
  EXPECT_EQ(Lines(pair.Get()),
            "From: <sip:alice@atlanta.com>;tag=c\r\nTo: <sip:alice@atlanta.com>;tag=s\r\n");
  pair->put_ServerTag(nullptr);
  EXPECT_EQ(ServerTag(pair.Get()), "<none>");
  VRefPtr<CSipHdrTo> to;
  ASSERT_TRUE(CSipHdrTo::CreateInstance(&to));
  EXPECT_TRUE(pair->put_To(to.Get()));
  VRefPtr<CSipHdrTo> held;
  ASSERT_TRUE(pair->get_To(&held));
  EXPECT_EQ(held.Get(), to.Get());
}

TEST_F(SipFromToTest, CallIdPartsOnEitherSideOfTheRoomsEdgeReadWriteAndCompareWhole) {
  // Parts of 1, 47, 48 and 49 bytes (the object's room holds 47).
  const size_t lengths[] = {1, 47, 48, 49};
  for (size_t localLength : lengths) {
    for (size_t globalLength : lengths) {
      std::string local(localLength, 'l');
      local[0] = 'L';
      std::string global(globalLength, 'g');
      global[globalLength - 1] = 'G';
      std::string text = local + "@" + global;
      std::string line = "Call-ID: " + text + "\r\n";
      VRefPtr<ISipCallID> id;
      ASSERT_TRUE(Factory()->CreateSipCallID(&id));
      Cursor cursor(text + "\r\n");
      ASSERT_TRUE(id->Parse(cursor.Get())) << text;
      EXPECT_EQ(cursor.Rest(), "\r\n") << text;
      char buffer[256];
      // Written, compared and digested before and after the parts are asked for as strings.
      VRefPtr<ISipCallID> built;
      ASSERT_TRUE(Factory()->CreateSipCallID(&built));
      built->SetLocal(VString(local.c_str()));
      built->SetGlobal(VString(global.c_str()));
      for (int round = 0; round < 2; ++round) {
        int n = id->Encode(buffer);
        EXPECT_EQ(std::string(buffer), line) << text;
        EXPECT_EQ(n, static_cast<int>(line.size())) << text;
        EXPECT_EQ(id->Encode(nullptr), n) << text;
        EXPECT_TRUE(id->IsEqual(built.Get())) << text;
        EXPECT_TRUE(built->IsEqual(id.Get())) << text;
        VRefPtr<IVMD5> mine;
        VRefPtr<IVMD5> theirs;
        ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&mine));
        ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&theirs));
        id->MD5Update(mine.Get());
        theirs->Update(text.c_str());
        VString a;
        VString b;
        ASSERT_TRUE(mine->Encode(a));
        ASSERT_TRUE(theirs->Encode(b));
        EXPECT_STREQ(a.GetConstData(), b.GetConstData()) << text;
        EXPECT_EQ(std::string(id->GetLocal().GetConstData()), local) << text;
        EXPECT_EQ(id->GetLocal().GetLength(), static_cast<int>(localLength)) << text;
        EXPECT_EQ(std::string(id->GetGlobal().GetConstData()), global) << text;
      }
      // A part set afterwards replaces the one read.
      id->SetGlobal(VString());
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(id->Encode(buffer))),
                "Call-ID: " + local + "\r\n") << text;
      EXPECT_FALSE(id->IsEqual(built.Get())) << text;
    }
  }
}

TEST_F(SipFromToTest, TagsOnEitherSideOfTheRoomsEdgeReadAndWriteWhole) {
  // Tags of 31, 32 and 33 bytes (the header's room holds 31), ended by the line, ";" or
  // the text's end.
  for (size_t length : {1, 31, 32, 33}) {
    std::string tag(length, 't');
    tag[length - 1] = 'T';
    for (const char* behind : {"", ";x=1"}) {
      std::string value = "<sip:a@h>;tag=" + tag + behind;
      VRefPtr<ISipFromTo> pair = Pair(value.c_str(), value.c_str());
      std::string lines = "From: <sip:a@h>;tag=" + tag + behind + "\r\nTo: <sip:a@h>;tag=" +
                          tag + behind + "\r\n";
      EXPECT_EQ(Lines(pair.Get()), lines) << value;
      EXPECT_EQ(Digest(pair.Get()), Digest(Pair(value.c_str(), value.c_str()).Get())) << value;
      EXPECT_EQ(ClientTag(pair.Get()), tag) << value;
      EXPECT_EQ(ServerTag(pair.Get()), tag) << value;
      EXPECT_EQ(Lines(pair.Get()), lines) << value;
    }
  }
}

TEST_F(SipFromToTest, CallIdPartsLinesLengthsAndComparison) {
  struct Case {
    const char* text;
    const char* local;
    const char* global;
    const char* line;
  };
  const Case cases[] = {
      {"a84b4c76e66710@pc33.atlanta.com", "a84b4c76e66710", "pc33.atlanta.com",
       "Call-ID: a84b4c76e66710@pc33.atlanta.com\r\n"},
      {"f81d4fae-7dec-11d0-a765-00a0c91e6bf6", "f81d4fae-7dec-11d0-a765-00a0c91e6bf6", "",
       "Call-ID: f81d4fae-7dec-11d0-a765-00a0c91e6bf6\r\n"},
      {"  x(y)<z>:\"w\"?{}", "x(y)<z>:\"w\"?{}", "", "Call-ID: x(y)<z>:\"w\"?{}\r\n"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipCallID> id;
    ASSERT_TRUE(Factory()->CreateSipCallID(&id));
    Cursor cursor(k.text);
    ASSERT_TRUE(id->Parse(cursor.Get())) << k.text;
    EXPECT_STREQ(id->GetLocal().GetConstData(), k.local);
    EXPECT_STREQ(id->GetGlobal().GetConstData(), k.global);
    char buffer[256];
    int n = id->Encode(buffer);
    EXPECT_STREQ(buffer, k.line);
    EXPECT_EQ(n, static_cast<int>(strlen(k.line)));
    EXPECT_EQ(id->Encode(nullptr), n) << k.text;
  }
  for (const char* bad : {"", "@host", "abc@"}) {
    VRefPtr<ISipCallID> id;
    ASSERT_TRUE(Factory()->CreateSipCallID(&id));
    Cursor cursor(bad);
    EXPECT_FALSE(id->Parse(cursor.Get())) << bad;
  }
  VRefPtr<ISipCallID> a;
  VRefPtr<ISipCallID> b;
  ASSERT_TRUE(Factory()->CreateSipCallID(&a));
  ASSERT_TRUE(Factory()->CreateSipCallID(&b));
  a->SetLocal(VString("abc"));
  a->SetGlobal(VString("host"));
  b->SetLocal(VString("ABC"));
  b->SetGlobal(VString("host"));
  EXPECT_FALSE(a->IsEqual(b.Get()));
  b->SetLocal(VString("abc"));
  EXPECT_TRUE(a->IsEqual(b.Get()));
  b->SetGlobal(VString());
  EXPECT_FALSE(a->IsEqual(b.Get()));
  EXPECT_FALSE(a->IsEqual(nullptr));
  VRefPtr<IVMD5> md5;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  a->MD5Update(md5.Get());
  VString hex;
  ASSERT_TRUE(md5->Encode(hex));
  EXPECT_EQ(std::string(hex.GetConstData()), DigestOf("abc@host"));
}

TEST_F(SipFromToTest, MaxForwardsHoldsSeventyUntilSetOrRead) {
  VRefPtr<ISipMaxForwards> max;
  ASSERT_TRUE(Factory()->CreateSipMaxForwards(&max));
  int value = 0;
  ASSERT_TRUE(max->get_Value(&value));
  EXPECT_EQ(value, 70);
  char buffer[64];
  EXPECT_EQ(max->Encode(buffer), 18);
  EXPECT_STREQ(buffer, "Max-Forwards: 70\r\n");
  {
    Cursor cursor("x5");
    EXPECT_FALSE(max->Parse(cursor.Get()));
  }
  max->get_Value(&value);
  EXPECT_EQ(value, 70);
  {
    Cursor cursor(" 69");
    EXPECT_TRUE(max->Parse(cursor.Get()));
  }
  max->get_Value(&value);
  EXPECT_EQ(value, 69);
  for (int v : {0, -1, 2147483647}) {
    EXPECT_TRUE(max->put_Value(v));
    max->Encode(buffer);
    EXPECT_EQ(std::string(buffer), "Max-Forwards: " + std::to_string(v) + "\r\n");
  }
}

}  // namespace

namespace {

// An object made into storage full of fill, as the library makes it (VRefObject), then
// written fresh, after reading text, and written again; destroyed in place.
template <class T, class Read, class Write>
std::string MadeOver(unsigned char fill, const std::string& text, Read read, Write write) {
  alignas(alignof(std::max_align_t)) unsigned char room[sizeof(VRefObject<T>)];
  memset(room, fill, sizeof room);
  VRefObject<T>* made = new (room) VRefObject<T>();
  std::string written = write(made) + "|";
  {
    Cursor cursor(text + "\r\n");
    written += read(made, cursor.Get()) ? "read|" : "refused|";
  }
  written += write(made);
  made->~VRefObject<T>();
  return written;
}

template <class T>
std::string Encoded(T* object) {
  char buffer[512] = {};
  int n = object->Encode(buffer);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "<" + std::to_string(n) + ">";
}

}  // namespace

// The header objects of every message are made without zero-filling: each member must set
// itself. Made over zero bytes and over other bytes, each writes and reads alike.
TEST_F(SipFromToTest, HeaderObjectsMadeOverAnyBytesStartEmpty) {
  auto fromTo = [](CSipBaseFromTo* header, ISipParser* parser) {
    return header->Parse(0, parser);
  };
  auto callId = [](ISipCallID* id, ISipParser* parser) { return id->Parse(parser); };
  auto type = [](IContentType* t, ISipParser* parser) { return t->Parse(parser); };
  auto challenge = [](ISipAuthenticate* a, ISipParser* parser) { return a->Parse(parser); };
  const unsigned char fills[] = {0xA5, 0xFF, 0x01};
  for (unsigned char fill : fills) {
    SCOPED_TRACE(static_cast<int>(fill));
    for (const char* text : {"\"Bob\" <sip:bob@biloxi.example.com>;tag=a6c85cf;x=1",
                             "sip:bob@biloxi.example.com", "<sip:bob@biloxi.example.com>;tag="}) {
      EXPECT_EQ((MadeOver<CSipHdrTo>(fill, text, fromTo, Encoded<CSipHdrTo>)),
                (MadeOver<CSipHdrTo>(0, text, fromTo, Encoded<CSipHdrTo>)))
          << text;
      EXPECT_EQ((MadeOver<CSipHdrFrom>(fill, text, fromTo, Encoded<CSipHdrFrom>)),
                (MadeOver<CSipHdrFrom>(0, text, fromTo, Encoded<CSipHdrFrom>)))
          << text;
    }
    for (const char* text : {"a84b4c76e66710@pc33.atlanta.example.com", "only-local", "@"}) {
      EXPECT_EQ((MadeOver<CSipCallID>(fill, text, callId, Encoded<ISipCallID>)),
                (MadeOver<CSipCallID>(0, text, callId, Encoded<ISipCallID>)))
          << text;
    }
    for (const char* text :
         {"application/sdp", "multipart/mixed;boundary=b1", "text/plain ; a=1 ; b"}) {
      EXPECT_EQ((MadeOver<CContentType>(fill, text, type, Encoded<IContentType>)),
                (MadeOver<CContentType>(0, text, type, Encoded<IContentType>)))
          << text;
    }
    for (const char* text : {"Digest realm=\"ims.example.com\", nonce=\"abc\", algorithm=AKAv1-MD5",
                             "Digest realm=\"x\""}) {
      EXPECT_EQ((MadeOver<CSipAuthenticate>(fill, text, challenge, Encoded<ISipAuthenticate>)),
                (MadeOver<CSipAuthenticate>(0, text, challenge, Encoded<ISipAuthenticate>)))
          << text;
    }
  }
}
