/*
 * Checks how a SIP name-address, a display name with a URI, is read from text, changed through its
 * setters, written back, compared and digested. The first tests give texts together with the
 * results expected of them. The later ones read one text twice, with
 * CSipNameAddress::KeepPlainUris off and then on, gather the answers into one long string per
 * reading and require the two strings to match. Difference does this for a lone name-address,
 * RequestDifference for the Request-URI of a whole OPTIONS request. The switch and the captured
 * log are shared state, so these helpers set the switch and clear the log before each reading.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVMD5.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VRefPtr.h"
#include "CSipNameAddress.h"
#include "CSipUri.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/IKorvaneRequest.h"
#include "KorvaneApi/ISipMessage.h"
#include "KorvaneApi/ISipParser.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"
#include "android/log_capture.h"

namespace {

using korvanetest::Cursor;
using korvanetest::LoggedBy;

// EXPECT stands here instead of ASSERT because the gtest ASSERT macros return without a value and
// so compile only in functions returning void. A failed creation marks the test as failed but does
// not end it.
VRefPtr<ISipNameAddress> NewAddress() {
  VRefPtr<ISipNameAddress> address;
  EXPECT_TRUE(ISipNameAddress::CreateInstance(&address));
  return address;
}

// Feeds the address into a fresh MD5 object and returns the hex text, so two addresses can be
// compared by what they contribute to a digest. The address must hold a URI: one without makes
// MD5Update return false, which fails the expectation here.
std::string Digest(ISipNameAddress* address) {
  VRefPtr<IVMD5> md5;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  EXPECT_TRUE(address->MD5Update(md5.Get()));
  VString hex;
  EXPECT_TRUE(md5->Encode(hex));
  return hex.GetConstData();
}

class SipNameAddressTest : public ::testing::Test {
 protected:
  // The captured log outlives a single test, so it is emptied first; otherwise messages of an
  // earlier test could be counted in a later one.
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipNameAddressTest, ReadsNameAndUriAndWritesThemQuotedAndBracketed) {
  struct Case {
    const char* text;
    int context;
    const char* name;
    const char* encoded;
    const char* rest;
  };
  // The context decides which URI parameters survive: "transport=tcp" is written back in context 3
  // but dropped in context 2. The written order is fixed too, since ";lr;transport=tcp" comes back
  // as ";transport=tcp;lr". Without angle brackets the URI ends at the first ";", so in
  // "sip:alice@host;tag=1" the tag belongs to the header and stays unread, and the address is
  // still written with brackets.
  const Case cases[] = {
      {"\"Alice Smith\" <sip:alice@host>", 2, "Alice Smith", "\"Alice Smith\" <sip:alice@host>",
       ""},
      {"Reception <sip:192.0.2.10>;tag=1", 1, "Reception", "\"Reception\" <sip:192.0.2.10>",
       ";tag=1"},
      {"Bob  Jones\t<sip:bob@host>", 1, "Bob  Jones", "\"Bob  Jones\" <sip:bob@host>", ""},
      {"sip:alice@host;tag=1", 2, "", "<sip:alice@host>", ";tag=1"},
      {"<sip:alice@host;lr;transport=tcp>;expires=5", 3, "", "<sip:alice@host;transport=tcp;lr>",
       ";expires=5"},
      {"<sip:alice@host;transport=tcp>", 2, "", "<sip:alice@host>", ""},
      // Quoted-strings with backslash escapes (RFC 3261 section 25.1); "%" is an ordinary byte.
      {"\"a\\\"b\" <sip:h>", 2, "a\"b", "\"a\\\"b\" <sip:h>", ""},
      {"\"100%25 sure\" <sip:h>", 2, "100%25 sure", "\"100%25 sure\" <sip:h>", ""},
      {"\"x\\\\y\" <tel:+1-212-555-0100>", 1, "x\\y", "\"x\\\\y\" <tel:+1-212-555-0100>", ""},
      {"<sip:[2001:db8::10]:5070>", 4, "", "<sip:[2001:db8::10]:5070>", ""},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipNameAddress> address = NewAddress();
    Cursor cursor(k.text);
    ASSERT_TRUE(address->Parse(k.context, cursor.Get())) << k.text;
    EXPECT_STREQ(address->GetName().GetConstData(), k.name) << k.text;
    EXPECT_STREQ(address->Encode(0).GetConstData(), k.encoded) << k.text;
    // The cursor has to stop right behind the address, because whoever parses the header goes on
    // from there with its parameters. White space between the name and "<" is consumed and not
    // kept, as the tab after "Bob  Jones" shows, while the two blanks inside that name stay.
    EXPECT_EQ(cursor.Rest(), k.rest) << k.text;
  }
}

// A parsed name shorter than 32 bytes is held in the object's own room, a longer one in a
// string: both sides of that edge, quoted and as words, read and write whole, written before
// the name is asked for and after.
TEST_F(SipNameAddressTest, NamesOnEitherSideOfTheRoomsEdgeReadAndWriteWhole) {
  struct Case {
    const char* text;
    const char* name;
    const char* written;
  };
  // The alphabet with "01234" makes 31 bytes, with "012345" 32 and with "0123456" 33, so the
  // quoted names step over the edge one byte at a time. The folded "Bob\r\n Smith" is shorter as a
  // name than as text: the line break and the blank behind it become one space.
  const Case cases[] = {
      {"\"abcdefghijklmnopqrstuvwxyz01234\" <sip:h>", "abcdefghijklmnopqrstuvwxyz01234",
       "\"abcdefghijklmnopqrstuvwxyz01234\" <sip:h>"},
      {"\"abcdefghijklmnopqrstuvwxyz012345\" <sip:h>", "abcdefghijklmnopqrstuvwxyz012345",
       "\"abcdefghijklmnopqrstuvwxyz012345\" <sip:h>"},
      {"\"abcdefghijklmnopqrstuvwxyz0123456\" <sip:h>", "abcdefghijklmnopqrstuvwxyz0123456",
       "\"abcdefghijklmnopqrstuvwxyz0123456\" <sip:h>"},
      {"abcdefghijklmnopqrstuvwxyz01234 <sip:h>", "abcdefghijklmnopqrstuvwxyz01234",
       "\"abcdefghijklmnopqrstuvwxyz01234\" <sip:h>"},
      {"abcdefghijklmnopqrstuvwxyz012345 <sip:h>", "abcdefghijklmnopqrstuvwxyz012345",
       "\"abcdefghijklmnopqrstuvwxyz012345\" <sip:h>"},
      {"abcdefghijklm nopqrstuvwxyz0123456 <sip:h>", "abcdefghijklm nopqrstuvwxyz0123456",
       "\"abcdefghijklm nopqrstuvwxyz0123456\" <sip:h>"},
      {"\"a\" <sip:h>", "a", "\"a\" <sip:h>"},
      {"a <sip:h>", "a", "\"a\" <sip:h>"},
      {"Bob\r\n Smith <sip:h>", "Bob Smith", "\"Bob Smith\" <sip:h>"},
      {"\"x\\\"y\" <sip:h>", "x\"y", "\"x\\\"y\" <sip:h>"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipNameAddress> address = NewAddress();
    Cursor cursor(k.text);
    ASSERT_TRUE(address->Parse(ISipUri::URI_FROM, cursor.Get())) << k.text;
    // Written before GetName is called, so the output has to come from the name as the parser left
    // it. The same check after GetName shows that asking for the name does not change what is
    // written.
    EXPECT_STREQ(address->Encode(0).GetConstData(), k.written) << k.text;
    EXPECT_STREQ(address->GetName().GetConstData(), k.name) << k.text;
    EXPECT_STREQ(address->Encode(0).GetConstData(), k.written) << k.text;
    // A name set afterwards replaces the one read.
    address->SetName(VString("Carol"));
    // Both the getter and the writer have to switch to the new name; neither may go on answering
    // from the name that was parsed, whichever way it was held.
    EXPECT_STREQ(address->GetName().GetConstData(), "Carol") << k.text;
    EXPECT_STREQ(address->Encode(0).GetConstData(), "\"Carol\" <sip:h>") << k.text;
  }
  // An empty quoted name is no name.
  VRefPtr<ISipNameAddress> address = NewAddress();
  Cursor cursor("\"\" <sip:h>");
  ASSERT_TRUE(address->Parse(ISipUri::URI_FROM, cursor.Get()));
  // No empty pair of quotes is written: the output starts directly with "<", just as for an
  // address that was given no name.
  EXPECT_STREQ(address->Encode(0).GetConstData(), "<sip:h>");
  EXPECT_STREQ(address->GetName().GetConstData(), "");
}

TEST_F(SipNameAddressTest, QuotedNamesWithPairsOnEitherSideOfTheRoomsEdgeReadWhole) {
  // The quoted text 31, 32 and 33 bytes long, each with a pair; an escaped backslash last.
  const std::string head = "abcdefghijklmnopqrstuvwxyz0";
  // The head is 27 bytes and the escaped quote adds 2, so the tails of 2, 3 and 4 bytes give
  // quoted texts of 31, 32 and 33 bytes. Unescaping takes one byte away, leaving names of 30, 31
  // and 32. With the tail "234" the quoted text has 32 bytes but the name only 31, so the two
  // lengths lie on different sides of the edge.
  const std::string tails[] = {"23", "234", "2345"};
  for (const std::string& tail : tails) {
    std::string quoted = head + "\\\"" + tail;
    std::string text = "\"" + quoted + "\" <sip:h>";
    VRefPtr<ISipNameAddress> address = NewAddress();
    Cursor cursor(text);
    ASSERT_TRUE(address->Parse(ISipUri::URI_FROM, cursor.Get())) << text;
    // Removing the escapes and putting them back has to give the text that was read, byte for
    // byte, both before and after the name is asked for.
    EXPECT_STREQ(address->Encode(0).GetConstData(), text.c_str());
    EXPECT_EQ(std::string(address->GetName().GetConstData()), head + "\"" + tail) << text;
    EXPECT_STREQ(address->Encode(0).GetConstData(), text.c_str());
  }
  VRefPtr<ISipNameAddress> address = NewAddress();
  // The quoted text is a, backslash, backslash. The reader has to take the two backslashes as one
  // pair; if it looked only at the byte before the closing quote, that quote would seem escaped
  // and the name would run on into the URI.
  Cursor cursor("\"a\\\\\" <sip:h>");
  ASSERT_TRUE(address->Parse(ISipUri::URI_FROM, cursor.Get()));
  EXPECT_STREQ(address->GetName().GetConstData(), "a\\");
}

TEST_F(SipNameAddressTest, NamesWithQuotesAndBackslashesRoundTrip) {
  // Each name is set, written, parsed by a second address and compared with the start value, so
  // the writer and the reader have to agree on the escaping. The third name is a backslash
  // followed by a quote, two bytes that both need a pair of their own.
  const char* const names[] = {"say \"hi\"", "back\\slash", "\\\"", "plain", "tab\there",
                               "caf\xc3\xa9"};
  for (const char* name : names) {
    VRefPtr<ISipNameAddress> address = NewAddress();
    address->SetName(VString(name));
    VRefPtr<ISipUri> uri(CSipUri::Parse("sip:alice@host"), true);
    address->SetUri(uri.Get());
    std::string text = address->Encode(0).GetConstData();
    // Names are escaped with backslashes, not with percent signs as in a URI. None of the names or
    // the URI holds a "%", so one in the output could only come from the wrong kind of escaping.
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    VRefPtr<ISipNameAddress> back = NewAddress();
    Cursor cursor(text);
    ASSERT_TRUE(back->Parse(ISipUri::URI_FROM, cursor.Get())) << text;
    EXPECT_STREQ(back->GetName().GetConstData(), name) << text;
    EXPECT_STREQ(back->Encode(0).GetConstData(), text.c_str());
  }
}

// Names of eight bytes and more are looked at eight bytes a step: a byte to escape in the first
// word, in the overlapping last one and at either end is escaped wherever it lies (RFC 3261
// quoted-pair); plain names of those lengths, non-ASCII bytes included, are written as they are.
TEST_F(SipNameAddressTest, LongerNamesAreEscapedWhereverTheByteLies) {
  struct Case {
    const char* name;
    const char* written;
  };
  // The lengths put the special byte where a step could miss it. In the nine bytes of "abcdefgh"
  // and a quote, the first step covers bytes 0 to 7 and the overlapping one bytes 1 to 8, so only
  // the second sees the quote. The control bytes 0x01 and 0x7f get a backslash, whereas a tab and
  // the bytes of a UTF-8 letter go out unchanged. CR and LF are dropped, so "line" and "break"
  // join.
  const Case cases[] = {
      {"\\bcdefgh", "\"\\\\bcdefgh\" <sip:alice@host>"},
      {"abcdefg\"", "\"abcdefg\\\"\" <sip:alice@host>"},
      {"abcdefgh\"", "\"abcdefgh\\\"\" <sip:alice@host>"},
      {"abcdefghijklmno\\", "\"abcdefghijklmno\\\\\" <sip:alice@host>"},
      {"abcdefghij\x7fk", "\"abcdefghij\\\x7fk\" <sip:alice@host>"},
      {"abcdefghij\x01k", "\"abcdefghij\\\x01k\" <sip:alice@host>"},
      {"Alice Liddell", "\"Alice Liddell\" <sip:alice@host>"},
      {"caf\xc3\xa9 au lait", "\"caf\xc3\xa9 au lait\" <sip:alice@host>"},
      {"tab\tinside it", "\"tab\tinside it\" <sip:alice@host>"},
      // A line break never goes out inside the name; several pairs in one name.
      {"line\r\nbreak\"", "\"linebreak\\\"\" <sip:alice@host>"},
      {"\"\"\\ and \\\"", "\"\\\"\\\"\\\\ and \\\\\\\"\" <sip:alice@host>"},
  };
  for (const Case& k : cases) {
    VRefPtr<ISipNameAddress> address = NewAddress();
    address->SetName(VString(k.name));
    VRefPtr<ISipUri> uri(CSipUri::Parse("sip:alice@host"), true);
    address->SetUri(uri.Get());
    EXPECT_STREQ(address->Encode(0).GetConstData(), k.written) << k.name;
  }
}

TEST_F(SipNameAddressTest, FailuresAreLoggedAndReportFalse) {
  struct Case {
    const char* text;
    const char* log;
  };
  // The first two texts lack the closing ">", so the URI is readable but the bracket is not found.
  // The last two have their brackets but nothing usable as a URI between them, and are reported by
  // the other message.
  const Case cases[] = {
      {"<sip:alice@host", "pParser->Expect() FALSE"},
      {"<sip:alice@host;lr", "pParser->Expect() FALSE"},
      {"\"Name\" <>", "_uri Parse Fail"},
      {"<tel:>", "_uri Parse Fail"},
  };
  for (const Case& k : cases) {
    // Cleared for each case because neighbouring cases expect the same message; without this the
    // record left by the first would be counted again for the second.
    qxplatform::LogCaptureClear();
    VRefPtr<ISipNameAddress> address = NewAddress();
    Cursor cursor(k.text);
    EXPECT_FALSE(address->Parse(ISipUri::URI_TO, cursor.Get())) << k.text;
    EXPECT_EQ(LoggedBy(k.log, "Parse"), 1) << k.text;
  }
}

TEST_F(SipNameAddressTest, ComparisonAndDigestIgnoreTheDisplayName) {
  VRefPtr<ISipNameAddress> a = NewAddress();
  VRefPtr<ISipNameAddress> b = NewAddress();
  {
    // Names and host spelling differ on purpose: host names compare without regard to case, so
    // "host" and "HOST" are equal. The cursors go out of scope before the comparison, so neither
    // address may still depend on the text it was read from.
    Cursor ca("\"Alice\" <sip:alice@host>");
    Cursor cb("Somebody Else <sip:alice@HOST>");
    ASSERT_TRUE(a->Parse(ISipUri::URI_FROM, ca.Get()));
    ASSERT_TRUE(b->Parse(ISipUri::URI_FROM, cb.Get()));
  }
  EXPECT_TRUE(a->IsEqual(b.Get()));
  // Addresses that compare equal must also give the same digest, so the differing case of the host
  // may not show in the bytes fed to MD5.
  EXPECT_EQ(Digest(a.Get()), Digest(b.Get()));
  EXPECT_FALSE(a->IsEqual(nullptr));

  // An address that was never given a URI writes an empty string and is unequal to a filled one
  // from either side. The getters answer false or null instead of making up a URI.
  VRefPtr<ISipNameAddress> empty = NewAddress();
  EXPECT_TRUE(empty->Encode(0).IsEmpty());
  EXPECT_FALSE(empty->IsEqual(a.Get()));
  EXPECT_FALSE(a->IsEqual(empty.Get()));
  VRefPtr<IVMD5> md5;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateMD5(&md5));
  EXPECT_FALSE(empty->MD5Update(md5.Get()));
  // The refusal has to come before anything is fed in: the digest object still reports that it was
  // not updated, so a caller can go on using it for other data.
  EXPECT_FALSE(md5->IsUpdate());
  VRefPtr<ISipUri> uri;
  EXPECT_FALSE(empty->GetUri(&uri));
  EXPECT_EQ(empty->GetUri(), nullptr);
  EXPECT_FALSE(empty->GetDomainUri(&uri));
}

TEST_F(SipNameAddressTest, UriIsSharedAndDomainUriComesFromIt) {
  VRefPtr<ISipNameAddress> address = NewAddress();
  VRefPtr<ISipUri> uri(CSipUri::Parse("sip:alice@host:5070;lr"), true);
  address->SetUri(uri.Get());
  // SetUri keeps the very object it is given, not a copy: both getters return the same pointer. A
  // change made to that URI through one holder is therefore seen by the other.
  EXPECT_EQ(address->GetUri(), uri.Get());
  VRefPtr<ISipUri> held;
  ASSERT_TRUE(address->GetUri(&held));
  EXPECT_EQ(held.Get(), uri.Get());
  VRefPtr<ISipUri> domain;
  ASSERT_TRUE(address->GetDomainUri(&domain));
  // The domain URI is reduced to scheme, host and port: the user "alice" and the "lr" parameter
  // are gone, while port 5070 stays.
  EXPECT_STREQ(domain->Encode(0).GetConstData(), "sip:host:5070");
  address->SetUri(nullptr);
  EXPECT_EQ(address->GetUri(), nullptr);

  // A second parse keeps the name when the text has none and takes a new URI object.
  address->SetName(VString("Kept"));
  address->SetUri(uri.Get());
  Cursor cursor("<sip:bob@host>");
  ASSERT_TRUE(address->Parse(ISipUri::URI_TO, cursor.Get()));
  // The test still holds its own reference to the first URI, so that object is alive and its
  // storage cannot be reused. A different pointer therefore proves that the parser made a new
  // object and did not write into the shared one.
  EXPECT_NE(address->GetUri(), uri.Get());
  EXPECT_STREQ(address->Encode(0).GetConstData(), "\"Kept\" <sip:bob@host>");
}

// A URI's own answers: its text, user, password, scheme, parameters and destination.
std::string UriAnswers(ISipUri* uri) {
  // Each answer carries a label, so a mismatch between two of these strings shows which question
  // was answered differently. Optional answers, such as the transport or the destination, are
  // added only when their getter returns true; whether a getter answers at all is thereby compared
  // as well. The parameters are listed in index order, so a changed order counts as a difference.
  std::string out = " uri " + std::string(uri->Encode(0).GetConstData());
  out += " user " + std::string(uri->get_User().GetConstData());
  out += " password " + std::string(uri->get_Password().GetConstData());
  out += " scheme " + std::to_string(uri->get_Scheme());
  out += uri->HasParams() ? " params" : " no params";
  VRefPtr<ISipUriParamList> params;
  if (uri->get_SipUriParamList(&params)) {
    out += " list " + std::to_string(params->GetParamCount());
    for (int i = 0; i < params->GetParamCount(); ++i) {
      ISipUriParam* param = params->get_UriParam(static_cast<unsigned>(i));
      out += " " + std::string(param->GetName().GetConstData()) + "#" +
             std::to_string(param->c_enum()) + "=" + param->GetValue().GetConstData();
    }
  }
  int transport = -1;
  out += uri->get_Transport(&transport) ? " transport " + std::to_string(transport) : "";
  VRefPtr<IVSockAddr> destination;
  if (uri->get_Destination(&destination)) {
    out += " to " + std::string(destination->GetAddressString().GetConstData()) + " v" +
           std::to_string(destination->GetInetVersion()) + " port " +
           std::to_string(destination->GetPort());
  }
  return out;
}

// What reading text in context gives: the answer, the cursor, the log, the text written
// before the URI is asked for (with uriFirst, after) and after, and the URI's own answers.
// The text read is gone before any question.
std::string Reading(const std::string& text, int context, bool uriFirst = false) {
  qxplatform::LogCaptureClear();
  VRefPtr<ISipNameAddress> address = NewAddress();
  std::string out;
  {
    Cursor cursor(text);
    out = address->Parse(context, cursor.Get()) ? "parsed" : "refused";
    out += " at " + std::to_string(cursor.Offset());
  }
  // Asked ahead of the first Encode, so that a URI first needed as an object and one first needed
  // as text are both exercised.
  if (uriFirst && address->GetUri()) out += UriAnswers(address->GetUri());
  // Written even after a refused parse, so what a failed reading leaves behind in the address is
  // compared too.
  out += " [" + std::string(address->Encode(0).GetConstData()) + "]";
  ISipUri* uri = address->GetUri();
  if (uri) {
    // GetUri has been called by now, and the address may answer from a URI object from here on;
    // writing it again shows whether that changes the text.
    out += " [" + std::string(address->Encode(0).GetConstData()) + "]";
    out += UriAnswers(uri);
    out += " digest " + Digest(address.Get());
  }
  // The log is taken last so that messages caused by the questions above, not just by the parse,
  // are part of the comparison.
  out += " log " + qxplatform::LogCaptureDump();
  return out;
}

// Every answer with the plain URIs kept as text as with each URI built while reading.
std::string Difference(const std::string& text, int context, bool uriFirst = false) {
  // The switch is static, so it holds for the whole process and not for one address. The function
  // leaves it on when it returns. An empty result means the two readings match; that includes
  // texts refused both times, provided the cursor offset and the log agree as well. Otherwise the
  // result shows both readings for the failure message.
  CSipNameAddress::KeepPlainUris(false);
  std::string built = Reading(text, context, uriFirst);
  CSipNameAddress::KeepPlainUris(true);
  std::string kept = Reading(text, context, uriFirst);
  return kept == built ? std::string() : "kept: " + kept + "\nbuilt: " + built;
}

TEST_F(SipNameAddressTest, PlainUrisKeptAsTextAnswerAsBuiltOnes) {
  // No expected values are needed here, so a new text can be added without working out its result.
  // Many entries sit on a limit: port 65535 beside 65536, four number groups beside three and
  // five, "lr" beside "LR" and "lr=1". In "sip:h;x=a@b" the host seems to be "h" until the "@"
  // shows that "h;x=a" may be a user.
  const char* const texts[] = {
      "<sip:alice@atlanta.example.com>", "Bob <sip:bob@biloxi.example.com>;tag=1",
      "\"A\" <sip:p1.example.com;lr>,<sip:p2>", "<sip:proxy.example.com:5060>",
      "<sip:bob@192.0.2.4>", "<sip:10.0.0.1:5060>;expires=60", "sip:user@host;q=0.5",
      "sip:user2@host2", "sip:host:5070 ;tag=x", "<SIP:Alice@Host.Example.COM>",
      "<sip:null-%00-null@example.com>", "<sip:%00@h>", "<sip:a;b@h>", "sip:a;b@h",
      "sip:h;x=a@b", "<sip:user:pw@host>", "<sip:host:0>", "<sip:host:05060>",
      "<sip:host:65535>", "<sip:host:65536>", "<sip:host:123456>", "<sip:host:>",
      "<sip:255.255.255.255>", "<sip:010.0.0.1>", "<sip:1.2.3>", "<sip:1host.example>",
      "<sip:1.2.3.4.5>", "<sip:host;LR>", "<sip:host;lr=1>", "<sip:host;lr;lr>",
      "<sip:host;lr >", "<sip:host >", "< sip:host>", "<sip: host>", "<sip:@host>",
      "<sip:-host>", "<sip:host->", "<sip:ho_st>", "<sip:host?x=1>", "<sip:host",
      "<sip:host:5060:5060>", "<sip:ab::1>", "sip:ab::1", "sip:ab:12a", "sip:ab:12.",
      "<sips:bob@host>", "<tel:+1-212>", "<sip:a@b@c>", "<sip:host.>", "<sip:.host>",
      "sip:host\r\n", "sip:host,sip:other", "<sip:host>>", "<sip:user@host:5060;lr>",
      "<sip:user@[2001:db8::1]>", "<sip:alice@pc33.example.com:5060;transport=udp>",
      "<sip:h;transport=tcp;lr>", "<sip:h;transport=UDP>", "<sip:h;TRANSPORT=udp>",
      "<sip:h;lr;transport=udp>", "<sip:h;transport=udpx>", "<sip:h;transport=sctp>",
      "<sip:h;transport=tls>x", "<sip:h;transport=>", "<sip:h;transport=tcp;transport=udp>",
      "sip:h;transport=tcp", "<sips:bob@192.0.2.4>", "<SIPS:bob@h>", "<sips:h:5061;lr>",
      "sips:h;tag=1", "<sipsx:h>", "<sips :h>", "<sips:>", "Bob <sips:b@h;transport=tls>",
      "<sip:0.0.0.0>", "<sip:a@0.0.0.0;x=1>", "<sip:192.0.2.9:5060;x;lr>",
      "<sip:a@192.0.2.9;transport=tcp;x>", "<sip:254.255.255.255;maddr=h>",
      "<sips:a@10.1.2.3:5061;lr;x>",
      // Passwords: a plain one is kept with its user, an empty one left to the full reader.
      "<sip:u:@h>", "<sip:u:p%41@h>", "<sip:u:p:q@h>", "sip:u:pw@h;x", "<sip:u:pw@h;x=1>",
      "<sip:u:pw@h:5060;transport=tcp>", "<sip::pw@h>", "<sip:u:pw@>", "<sip:u:pw>",
      "<sip:u:pw@10.0.0.1:5060;lr>", "<sip:u:p&=+$,@h>", "<sip:u:p;x@h>", "<sip:u:p@h@i>",
  };
  // Each text is read in every listed context because the context changes the result: it decides,
  // for example, whether a transport parameter is kept.
  const int contexts[] = {ISipUri::URI_TO, ISipUri::URI_FROM, ISipUri::URI_CONTACT,
                          ISipUri::URI_ROUTE, ISipUri::URI_EXTERNAL, ISipUri::URI_REQUEST};
  for (const char* text : texts) {
    for (int context : contexts) {
      EXPECT_EQ(Difference(text, context), "") << text << " in context " << context;
    }
  }
}

// A host and ";": user bytes that an "@" may end (user information after all) or a byte that
// ends every user text, at and around the sixteen-byte steps of the look for the "@".
TEST_F(SipNameAddressTest, PlainUrisWithUserBytesBehindAHostAnswerAsBuiltOnes) {
  // The stops holding an "@" directly behind the user bytes turn what came before into user
  // information: "<sip:h;xxx@k>" has the user "h;xxx" and the host "k". With ">" instead, as in
  // "<sip:h;xxx>k>", the host is "h" and "xxx" its parameter. In ">@" and " @" the "@" comes too
  // late to count.
  const char* const stops[] = {"@", ":pw@", ">", " ", "\t", "\r\n", "\x80", "\x01", "\"", "<", ",",
                               "?", "[", ">@", " @"};
  const int contexts[] = {ISipUri::URI_TO, ISipUri::URI_FROM, ISipUri::URI_CONTACT,
                          ISipUri::URI_ROUTE, ISipUri::URI_EXTERNAL, ISipUri::URI_REQUEST};
  // Forty consecutive lengths move the stop byte over two full sixteen-byte steps and part of a
  // third, so it meets every position within a step wherever the steps begin.
  for (size_t n = 0; n < 40; ++n) {
    for (const char* stop : stops) {
      std::string user = "h;" + std::string(n, 'x');
      for (const std::string& text : {"<sip:" + user + stop + "k>", "sip:" + user + stop + "k;x",
                                      "<sip:" + user + stop + "k;lr>;tag=1"}) {
        for (int context : contexts) {
          EXPECT_EQ(Difference(text, context), "") << text << " in context " << context;
        }
      }
    }
  }
}

// Texts made of the bytes the plain form turns on, with a fixed seed: kept and built answer
// alike.
TEST_F(SipNameAddressTest, PlainUrisKeptAsTextAnswerAsBuiltOnesOnMadeUpTexts) {
  const std::string heads[] = {"<sip:", "sip:", "\"n\" <sip:", "<sip:u@", "<sip:h;transport=",
                               "<sip:u@h:5;transport=tc", "<sips:", "sips:u", "<sip:u:"};
  const char alphabet[] = "ab09.-@:;lr>%_ 5,[]tcpu";
  // The standard fixes the numbers mt19937 gives for a seed, and a plain remainder is used because
  // the results of the library's distributions may differ between implementations. The same texts
  // thus come up everywhere. Adding a draw or changing a list changes the texts that follow.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    std::string text = heads[random() % (sizeof heads / sizeof heads[0])];
    size_t length = random() % 14;
    // The array ends in a NUL byte, which sizeof counts; taking one off keeps it from being drawn.
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % (sizeof alphabet - 1)];
    int context = static_cast<int>(random() % 5);
    std::string difference = Difference(text, context);
    // ASSERT ends the run at the first difference, so one cause does not fill the report with
    // thousands of made-up texts.
    ASSERT_EQ(difference, "") << text << " in context " << context;
  }
}

// A Contact's or Route's plain URI with other parameters is kept as its whole text: written
// first or asked first, it answers as the URI built while reading (parameters as their list
// writes them, typed ones filed, texts on either side of the name-address's room).
TEST_F(SipNameAddressTest, ContactUrisWithParametersKeptAsTextAnswerAsBuiltOnes) {
  // In the first text "%6C%72" spells "lr", "n%61me" spells "name" and "%25%34%31" decodes to
  // "%41". Decoding that a second time would turn it into "A", so the text tells one round of
  // decoding from two. Others escape a typed name, as "%74tl" does for "ttl", or repeat, misplace
  // or empty a parameter.
  std::vector<std::string> texts = {
      "<sip:cal%6Cer@192.168.0.2:5060;%6C%72;n%61me=v%61lue%25%34%31>",
      "<sip:a@h;x>", "<sip:a@h;x=1;y>", "<sip:a@h;transport=tcp;x>",
      "<sip:a@h;transport=tcp;lr;x>", "<sip:a@h;lr;x>", "<sip:a@h;x;lr>", "<sip:a@h;lr;lr>",
      "<sip:a@h;lr;x;lr>", "<sip:a@h;x;maddr=h2>", "<sip:a@h;x;%74tl=3>", "<sip:a@h;x;TTL=3>",
      "<sip:a@h;x;user=phone>", "<sip:a@h;x;method=INVITE>", "<sip:a@h;x;transport=tcp>",
      "<sip:a@h;x?h=v>", "<sip:a@h;x >", "<sip:a@h;x\r\n >", "<sip:a@h;x>;expires=5",
      "<sip:a@h;x>,<sip:b@h;y>", "<sips:a@h;x>", "<sips:a@10.0.0.1:5061;lr;x=%41>",
      "<sip:a@h;x;;y>", "<sip:a@h;x;>", "<sip:a@h;x=>", "<sip:a@h;x=%zz>", "<sip:a@h;x=%4>",
      "<sip:a@h;comp=sigcomp;x>", "<sip:a@h;X=1;x=2;X=3>", "<sip:a@h;x=1;x=2>", "<sip:a@h;tag=1>",
      "<sip:a@h;%00>", "<sip:a@h;x%00y=1>", "<sip:a@h;x", "<sip:a@h;x>>", "<sip:a@h;x=[::1]>",
      "<sip:a@h;x=\"q\">", "<sip:a;b@h;x>", "\"N\" <sip:a@h;x>", "N <sip:a@h:5060;x=1>",
      "<sip:h;transport=UDP;x>", "<sip:a@h;transport=tcp;transport=udp;x>",
      "<sip:a@h;transport=tcp;x;transport=udp>", "<sip:a@0.0.0.0;x=1>", "<sip:a@h:5060;%6C%72>",
      "<sip:a@h;LR;x>", "<sip:a@h;lr=1;x>", "<sip:a@h;%4C%52>", "<SIP:a@h;x>", "<sip:a@h.;x>",
      "<sip:a@h;x=a@b>", "<sip:a@h;x=a:b>", "<sip:a@h;x,y>",
  };
  // Texts on either side of the name-address's room and of the URI's room for its parameters.
  for (size_t n = 28; n < 62; ++n) {
    // With n from 28 to 61 the URI between the brackets runs from 38 to 71 bytes. In the line
    // below, the same lengths follow a transport and an "lr", so the whole URI and its remaining
    // parameters reach their limits at different values of n.
    texts.push_back("<sip:a@h;x=" + std::string(n, 'v') + ">");
    texts.push_back("<sip:a@h;transport=tcp;lr;" + std::string(n, 'n') + ">");
  }
  const int contexts[] = {ISipUri::URI_CONTACT, ISipUri::URI_ROUTE};
  for (const std::string& text : texts) {
    for (int context : contexts) {
      for (int uriFirst = 0; uriFirst < 2; ++uriFirst) {
        EXPECT_EQ(Difference(text, context, uriFirst != 0), "")
            << text << " in context " << context << " uri first " << uriFirst;
      }
    }
  }
  const std::string heads[] = {"<sip:u@h;", "<sip:10.0.0.1:5060;", "<sips:h;lr;",
                               "<sip:h;transport=tcp;", "N <sip:h;x;"};
  // Whole words are drawn because single letters would hardly ever spell "transport" or "maddr".
  // The ";" and ">" are listed twice, which doubles their chance and yields more texts with
  // several parameters or an early end.
  const char* const fragments[] = {"x", "lr", "=", ";", ";", "%", "%6C%72", "%74tl", "%00",
                                   "tcp", "1", " ", "?", ">", ">", ",", "\"", "%41", "transport",
                                   "maddr", "comp", "@", ":", "[", "v%61lue"};
  const size_t kinds = sizeof fragments / sizeof fragments[0];
  std::mt19937 random(29);
  for (int i = 0; i < 600; ++i) {
    std::string text = heads[random() % (sizeof heads / sizeof heads[0])];
    size_t length = 1 + random() % 8;
    for (size_t k = 0; k < length; ++k) text += fragments[random() % kinds];
    // Half the texts get a closing bracket; the rest have one only if it was drawn, so
    // unterminated addresses are covered as well.
    if (random() % 2) text += ">";
    bool uriFirst = random() % 2 != 0;
    int context = contexts[random() % 2];
    std::string difference = Difference(text, context, uriFirst);
    ASSERT_EQ(difference, "") << text << " in context " << context << " uri first " << uriFirst;
  }
}

// What reading a request whose line starts "OPTIONS " + line gives: the answer, the log, the
// request written and the Request-URI's answers, all after the parser's buffer is gone;
// uriFirst: the URI asked for before the request is written.
std::string RequestReading(const std::string& line, bool uriFirst) {
  qxplatform::LogCaptureClear();
  std::string text = "OPTIONS " + line +
                     "\r\nVia: SIP/2.0/UDP h;branch=z9hG4bK1\r\nFrom: <sip:a@h>;tag=1\r\n"
                     "To: <sip:b@h>\r\nCall-ID: c\r\nCSeq: 1 OPTIONS\r\nContent-Length: 0\r\n\r\n";
  VRefPtr<ISipMessage> message;
  {
    korvanetest::ExactBuffer buffer(text);
    VRefPtr<ISipParser> parser;
    if (!IKorvaneFactory::GetKorvaneFactory()->CreateSipParser(&parser)) return "no parser";
    parser->put_Buffer(buffer.data(), buffer.size(), false);
    ISipMessage* read = nullptr;
    // A refused request is described by its log alone, so both readings have to fail with the same
    // messages. Otherwise the message is kept past the block, while the parser and its buffer end
    // there.
    if (!parser->get_SipMessage(&read)) return "refused log " + qxplatform::LogCaptureDump();
    message = VRefPtr<ISipMessage>(read, true);
    // The buffer is written over before it goes: nothing may still read it.
    memset(buffer.data(), 'x', buffer.size());
  }
  VRefPtr<IKorvaneRequest> request;
  if (!message->get_Request(&request)) return "no request";
  std::string out;
  auto written = [&request, &out]() {
    // EncodeRequest is given a pointer and no size, so the buffer has to be larger than any
    // request used here. The longest request lines have little more than 600 bytes, which leaves
    // ample room.
    std::vector<char> bytes(70000, '\0');
    int n = request->EncodeRequest(bytes.data());
    out += " [" + (n > 0 ? std::string(bytes.data(), static_cast<size_t>(n)) : "") + "]";
  };
  auto asked = [&request, &out]() {
    // Hides the outer parameter of the same name, which the lambda does not capture. The 600 bytes
    // are also a limit under test: "sip:" with 600 letters needs 604, so the getter's answer for a
    // URI that does not fit is compared as well.
    char line[600];
    out += request->get_RequestURI(line, sizeof line) ? std::string(" line ") + line : " no line";
    int transport = -1;
    out += request->get_RequestTransport(&transport) ? " transport " + std::to_string(transport)
                                                      : " no transport";
    VRefPtr<ISipUri> uri;
    if (!request->get_RequestURI(&uri) || uri.IsNull()) {
      out += " no uri";
      return;
    }
    out += UriAnswers(uri.Get());
  };
  // The request is written both before and after the URI questions, so any effect of asking on the
  // written bytes shows up. With uriFirst the questions also come before the first writing, and
  // are then repeated.
  if (uriFirst) asked();
  written();
  asked();
  written();
  return out + " log " + qxplatform::LogCaptureDump();
}

// Every answer with plain Request-URIs kept as text as with each one built while reading.
std::string RequestDifference(const std::string& line) {
  std::string out;
  // Both orders go into one result, so an empty string means that neither of them showed a
  // difference. Like Difference, this leaves the static switch on.
  for (bool uriFirst : {false, true}) {
    CSipNameAddress::KeepPlainUris(false);
    std::string built = RequestReading(line, uriFirst);
    CSipNameAddress::KeepPlainUris(true);
    std::string kept = RequestReading(line, uriFirst);
    if (kept != built) out += "kept: " + kept + "\nbuilt: " + built + "\n";
  }
  return out;
}

TEST_F(SipNameAddressTest, PlainRequestUrisKeptAsTextAnswerAsBuiltOnes) {
  const std::string longHost(80, 'h');
  const std::string lines[] = {
      "sip:bob@biloxi.example.com SIP/2.0", "sip:ims.example.com SIP/2.0", "sip:user@foo SIP/2.0",
      "sip:10.0.0.1:5060 SIP/2.0", "sip:h;transport=tcp SIP/2.0", "sip:h;lr SIP/2.0",
      "sip:u@h;x=1;y SIP/2.0", "sip:h ;x SIP/2.0", "sip:h  SIP/2.0", "sip:h SIP/2.1",
      "sip:h:0 SIP/2.0", "sip:h:05 SIP/2.0", "sip:h:65535 SIP/2.0", "sip:h:65536 SIP/2.0",
      "sip:1_u@h SIP/2.0", "sip:%75@h SIP/2.0", "sip:u:pw@h SIP/2.0", "sip:+1212@h SIP/2.0",
      "sip:h:5060@h2 SIP/2.0", "sip:h?x=1 SIP/2.0", "SIP:Bob@H SIP/2.0", "sips:h SIP/2.0",
      "tel:+1 SIP/2.0", "sip:[::1] SIP/2.0", "sip:255.255.255.255 SIP/2.0", "sip:1.2.3 SIP/2.0",
      "sip:010.0.0.1 SIP/2.0", "sip:1h.example SIP/2.0", "sip: h SIP/2.0", "sip :h SIP/2.0",
      "sip:h\tSIP/2.0", "sip:-h SIP/2.0", "sip:h- SIP/2.0", "sip:h:5060:1 SIP/2.0",
      "sip:a@b@c SIP/2.0", "sip:@h SIP/2.0", "sip:h. SIP/2.0", "sip:h SIP/", "sip:h SIP",
      "sip:h\r\n SIP/2.0", "sip:h,x SIP/2.0", "sip:" + longHost + " SIP/2.0",
      "sip:u@" + longHost + ".example.com:5070 SIP/2.0",
      "sip:" + std::string(600, 'a') + " SIP/2.0",
      // Escaped users: plain ones kept, the others read by the full reader as before.
      "sip:sips%3Auser%40example.com@example.net SIP/2.0", "sip:%41@h SIP/2.0",
      "sip:a%4@h SIP/2.0", "sip:a%zz@h SIP/2.0", "sip:a%00b@h SIP/2.0", "sip:%@h SIP/2.0",
      "sip:a%41:pw@h SIP/2.0", "sip:a%41 SIP/2.0", "sip:a%41@h;x=1 SIP/2.0",
      "sip:a%41@h:5060 SIP/2.0", "sip:a%41@10.0.0.1 SIP/2.0", "sip:a%41_b!c@h SIP/2.0",
      "sip:a%41@[::1] SIP/2.0", "sip:a%41@h?x=1 SIP/2.0", "sip:a%41@h SIP/2.1",
      "sip:a%41@@h SIP/2.0", "sip:a%41@ SIP/2.0", "sip:a%41@-h SIP/2.0", "sips:a%41@h SIP/2.0",
      "sip:a%20b@h SIP/2.0", "sip:%E2%82%AC@h SIP/2.0", "sip:a%41%42%43@h:65536 SIP/2.0",
      "sip:" + std::string(40, 'u') + "%41@" + longHost + " SIP/2.0",
      // Passwords.
      "sip:1_unusual.URI~(to-be!sure)&isn't+it$/crazy?,/;;*:&it+has=1,weird!*pas$wo~d_too."
      "(doesn't-it)@example.com SIP/2.0",
      "sip:u:@h SIP/2.0", "sip:u:pw@h;x SIP/2.0", "sip:a:b:c@h SIP/2.0", "sip::pw@h SIP/2.0",
      "sip:u:p%zz@h SIP/2.0", "sip:u:pw@10.0.0.1:5060 SIP/2.0", "sip:u:pw SIP/2.0",
      "sip:u:pw@h?x=1 SIP/2.0", "sip:u:p;x@h SIP/2.0", "sip:u:" + std::string(40, 'p') + "@h SIP/2.0",
      "sip:u:" + std::string(600, 'p') + "@h SIP/2.0",
  };
  for (const std::string& line : lines) EXPECT_EQ(RequestDifference(line), "") << line;
}

// Request lines made of the bytes the plain form turns on, with a fixed seed.
TEST_F(SipNameAddressTest, PlainRequestUrisKeptAsTextAnswerAsBuiltOnesOnMadeUpLines) {
  // Two heads stop inside an escape, so the next byte drawn completes or spoils it: "sip:%4"
  // followed by "0" becomes "%40", an escaped "@" that must not end the user.
  const std::string heads[] = {"sip:", "sip:u@", "sips:", "sip:h:", "sip:u%", "sip:%4",
                               "sip:u:p"};
  const char alphabet[] = "ab09.-@:;%_ 5,[]?=+";
  std::mt19937 random(11);
  for (int i = 0; i < 600; ++i) {
    std::string line = heads[random() % (sizeof heads / sizeof heads[0])];
    size_t length = random() % 12;
    for (size_t k = 0; k < length; ++k) line += alphabet[random() % (sizeof alphabet - 1)];
    // One line in four gets an extra word behind the version, so malformed request lines are
    // compared along with sound ones.
    line += random() % 4 ? " SIP/2.0" : " SIP/2.0 x";
    ASSERT_EQ(RequestDifference(line), "") << line;
  }
}

// Request-URIs with parameters: those the URI keeps as text are kept with the plain text, the
// rest (a typed one anywhere, a leading bare "lr", headers, LWS) read as before.
TEST_F(SipNameAddressTest, PlainRequestUrisWithParametersKeptAsTextAnswerAsBuiltOnes) {
  // The runs of 38, 39 and 40 letters change the length of the parameters byte by byte; the pair
  // with a host of 30 letters does the same for the whole URI, at 68 and 69 bytes. The value of
  // 600 letters is longer than the 600-byte array the URI is asked into, while the host of 500
  // letters still fits with its parameter.
  const std::string lines[] = {
      "sip:vivekg@chair-dnrc.example.com;unknownparam SIP/2.0", "sip:h;x SIP/2.0",
      "sip:h;x=1 SIP/2.0", "sip:u@h:5060;x=1;y SIP/2.0", "sip:10.0.0.1;x SIP/2.0",
      "sip:10.0.0.1:5070;x=y SIP/2.0", "sip:u:pw@h;x SIP/2.0", "sip:%41@h;x SIP/2.0",
      "sip:h;X=Ab;y=\"q\" SIP/2.0", "sip:h;x=1@2 SIP/2.0", "sip:h;x;lr SIP/2.0",
      "sip:h;lr;x SIP/2.0", "sip:h;lr SIP/2.0", "sip:h;LR;x SIP/2.0", "sip:h;lr=1;x SIP/2.0",
      "sip:h;lrx;y SIP/2.0", "sip:h;transport=tcp SIP/2.0", "sip:h;x;transport=udp SIP/2.0",
      "sip:h;x;maddr=10.0.0.2 SIP/2.0", "sip:h;user=phone SIP/2.0", "sip:h;x;method=INVITE SIP/2.0",
      "sip:h;ttl=5;x SIP/2.0", "sip:h;x;ttl=5 SIP/2.0", "sip:h;x;comp=sigcomp SIP/2.0",
      "sip:h;x?a=b SIP/2.0", "sip:h;x ;y SIP/2.0", "sip:h; x SIP/2.0", "sip:h;x= 1 SIP/2.0",
      "sip:h;x =1 SIP/2.0", "sip:h;x\t SIP/2.0", "sip:h; SIP/2.0", "sip:h;; SIP/2.0",
      "sip:h;;x SIP/2.0", "sip:h;x; SIP/2.0", "sip:h;x;; SIP/2.0", "sip:h;= SIP/2.0",
      "sip:h;=1 SIP/2.0", "sip:h;x==1 SIP/2.0", "sip:h;x=[::1] SIP/2.0", "sip:h;x=%41 SIP/2.0",
      "sip:h;x=%4 SIP/2.0", "sip:h;x,y SIP/2.0", "sip:h;x SIP/2.1", "sip:h;x SIP/", "sip:h;x SIP",
      "sip:h;x  SIP/2.0", "sip:h;x\r\n SIP/2.0", "sip:h;x>y SIP/2.0", "sip:h;x\x80 SIP/2.0",
      "sip:h;" + std::string(30, 'p') + " SIP/2.0", "sip:h;" + std::string(38, 'p') + " SIP/2.0",
      "sip:h;" + std::string(39, 'p') + " SIP/2.0", "sip:h;" + std::string(40, 'p') + " SIP/2.0",
      "sip:" + std::string(30, 'h') + ";" + std::string(33, 'p') + " SIP/2.0",
      "sip:" + std::string(30, 'h') + ";" + std::string(34, 'p') + " SIP/2.0",
      "sip:h;x=" + std::string(600, 'v') + " SIP/2.0",
      "sip:" + std::string(500, 'h') + ";x=" + std::string(20, 'v') + " SIP/2.0",
      "sips:h;x SIP/2.0", "SIP:H;X SIP/2.0", "sip:h:65536;x SIP/2.0", "sip:h:05;x SIP/2.0",
      "sip:u:@h;x SIP/2.0", "sip:h;x@y SIP/2.0", "sip:h;x=y@z;w SIP/2.0",
  };
  for (const std::string& line : lines) EXPECT_EQ(RequestDifference(line), "") << line;
  // User bytes behind the host's ";" that an "@" or a space ends, around sixteen-byte steps.
  for (size_t n = 0; n < 40; ++n) {
    // The same bytes are parameters or a user depending on what ends them: "sip:h;xx@k" has the
    // user "h;xx", while "sip:h;xx" before a space has the host "h". The look for the "@" must
    // stop at the space, so " @k" gives no user.
    for (const char* stop : {"@k", "@k;y", ":pw@k", " ", "\t", ">@k", " @k"}) {
      EXPECT_EQ(RequestDifference("sip:h;" + std::string(n, 'x') + stop + " SIP/2.0"), "") << n;
    }
  }
}

// Request lines of a plain head and parameters made of the bytes the parameter reader turns
// on, with a fixed seed.
TEST_F(SipNameAddressTest, PlainRequestUrisWithParametersAnswerAsBuiltOnesOnMadeUpLines) {
  const std::string heads[] = {"sip:h;", "sip:u@h;", "sip:10.0.0.1:5060;", "sip:h;x;",
                               "sip:h;lr;", "sip:u:p@h:1;"};
  // Some pieces make sense only when joined: "t" and "ransport" give "transport", "%" and "41"
  // give an escaped "A". The parameter reader thus meets typed names, mere beginnings of them and
  // longer names that start alike, such as "ttltcp".
  const std::string bits[] = {"x", "lr", "=", "1", ";", "t", "ransport", "maddr", "user",
                              " ", "%", "41", "@", "?", "\"", "-", "ttl", "tcp"};
  std::mt19937 random(23);
  for (int i = 0; i < 800; ++i) {
    std::string line = heads[random() % (sizeof heads / sizeof heads[0])];
    size_t length = random() % 8;
    for (size_t k = 0; k < length; ++k) line += bits[random() % (sizeof bits / sizeof bits[0])];
    line += random() % 4 ? " SIP/2.0" : " SIP/2.0 x";
    ASSERT_EQ(RequestDifference(line), "") << line;
  }
}

}  // namespace
