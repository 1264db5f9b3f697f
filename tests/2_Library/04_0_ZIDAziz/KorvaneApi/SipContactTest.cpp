/*
 * Feeds SIP Contact values, Contact lists and Refer-To values through the factory's interfaces and
 * checks what they hold and write back. Text enters through a Cursor passed to Parse and comes out
 * through two Encode helpers, which also compare the buffer, null-buffer and string forms of the
 * same write. Parameter reading runs in two modes, kept as text or built into a list during the
 * read, and the static switch CSipContact::KeepParamText picks the mode before a contact is read.
 * The two modes must answer alike whatever is asked first. The fixture clears the captured log
 * before a test, so checks for logged assertions see that test's messages alone.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "BaseApi/VRefPtr.h"
#include "CSipContact.h"
#include "CSipContactList.h"
#include "KorvaneApi/CSipParseUtil.h"
#include "KorvaneApi/IKorvaneFactory.h"
#include "KorvaneApi/ISipContact.h"
#include "KorvaneApi/ISipContactList.h"
#include "KorvaneApi/ISipNameAddress.h"
#include "KorvaneApi/ISipParamList.h"
#include "KorvaneApi/ISipReferTo.h"
#include "KorvaneApi/ISipUri.h"
#include "KorvaneParserTestUtil.h"
#include "KorvaneTestUtil.h"

namespace {

using korvanetest::AssertLogged;
using korvanetest::Cursor;

IKorvaneFactory* Factory() { return IKorvaneFactory::GetKorvaneFactory(); }

// EXPECT is used here and in the other value-returning helpers because the ASSERT macros return
// void and would not compile. A failed creation is therefore recorded, and the pointer is returned
// as it stands.
VRefPtr<ISipContactList> NewList() {
  VRefPtr<ISipContactList> list;
  EXPECT_TRUE(Factory()->CreateSipContactList(&list));
  return list;
}

// Takes the header value without its "Contact:" name. Calling it again on the same list adds to
// what the list holds, which several tests use to stand for repeated header lines.
bool ParseLine(ISipContactList* list, const std::string& value) {
  Cursor cursor(value);
  return list->Parse(cursor.Get());
}

VRefPtr<ISipContact> ParseContact(const std::string& value) {
  VRefPtr<ISipContact> contact;
  EXPECT_TRUE(Factory()->CreateSipContact(&contact));
  Cursor cursor(value);
  // A refused value is reported with its text but the contact is still returned, so later checks
  // in the calling test run as well.
  EXPECT_TRUE(contact->Parse(cursor.Get())) << value;
  return contact;
}

VRefPtr<ISipUri> Uri(const char* text) {
  VString value(text);
  VRefPtr<ISipUri> uri(CSipParseUtil::ParseSipUri(value), true);
  EXPECT_FALSE(uri.IsNull()) << text;
  return uri;
}

std::string Encode(ISipContactList* list) {
  char buffer[2048];
  // The filler makes the returned count testable. The text is cut by that count and not at a
  // terminator, so a count that is too large would pull '#' characters into the comparison and one
  // that is too small would lose the end.
  memset(buffer, '#', sizeof buffer);
  int n = list->Encode(buffer);
  // A null buffer asks for the length alone, which must equal the count of the real write.
  EXPECT_EQ(list->Encode(nullptr), n);
  std::string text(buffer, static_cast<size_t>(n));
  // The string form writes the same text.
  VString appended("x");
  // The string starts as "x" to show that this form appends to what is there and still returns the
  // length of the added text only.
  EXPECT_EQ(list->Encode(appended), n);
  EXPECT_EQ("x" + text, appended.GetConstData());
  return text;
}

std::string Encode(ISipContact* contact) {
  char buffer[2048];
  int n = contact->Encode(buffer);
  EXPECT_EQ(contact->Encode(nullptr), n);
  // Unlike the list helper, this one reads up to the terminator and then compares sizes, so it
  // requires Encode to terminate the buffer and to leave the terminator out of its count.
  std::string text(buffer);
  EXPECT_EQ(static_cast<size_t>(n), text.size());
  VString appended;
  EXPECT_EQ(contact->Encode(appended), n);
  EXPECT_EQ(text, appended.GetConstData());
  return text;
}

class SipContactTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(SipContactTest, ContactValuesWriteBackOneLineEach) {
  struct Case {
    const char* line;
    const char* encoded;
    unsigned size;
  };
  // The rows pin the normal form. A bare URI gains angle brackets, and its ;expires=60 goes to the
  // contact and not into the URI. In the last row expires comes first in the input but is written
  // after foo=bar.
  const Case cases[] = {
      {"<sip:a@192.0.2.1>;q=0.5,\"Bob\" <sip:b@192.0.2.2>",
       "Contact: <sip:a@192.0.2.1>;q=0.5\r\nContact: \"Bob\" <sip:b@192.0.2.2>\r\n", 2},
      {"<sip:a@192.0.2.1>, <sip:b@192.0.2.2>",
       "Contact: <sip:a@192.0.2.1>\r\nContact: <sip:b@192.0.2.2>\r\n", 2},
      {"sip:a@192.0.2.1;expires=60", "Contact: <sip:a@192.0.2.1>;expires=60\r\n", 1},
      {"<sip:a@192.0.2.1>;expires=3600;foo=bar",
       "Contact: <sip:a@192.0.2.1>;foo=bar;expires=3600\r\n", 1},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipContactList> list = NewList();
    EXPECT_TRUE(ParseLine(list.Get(), c.line)) << c.line;
    EXPECT_EQ(list->GetSize(), c.size) << c.line;
    EXPECT_EQ(Encode(list.Get()), c.encoded) << c.line;
  }
}

TEST_F(SipContactTest, ContactLinesCollectInOneList) {
  VRefPtr<ISipContactList> list = NewList();
  EXPECT_TRUE(ParseLine(list.Get(), "<sip:a@192.0.2.1>"));
  EXPECT_TRUE(ParseLine(list.Get(), "<sip:b@192.0.2.2>"));
  // The second Parse must not replace the first contact. Contacts are written in the order they
  // were read.
  EXPECT_EQ(list->GetSize(), 2u);
  EXPECT_EQ(Encode(list.Get()), "Contact: <sip:a@192.0.2.1>\r\nContact: <sip:b@192.0.2.2>\r\n");
}

TEST_F(SipContactTest, WildcardWritesAloneAndRefusesMoreLines) {
  VRefPtr<ISipContactList> list = NewList();
  EXPECT_TRUE(ParseLine(list.Get(), "*"));
  EXPECT_TRUE(list->IsWildcardAtContact());
  // The wildcard is a state of the list and not an element, so the size stays 0 although a line is
  // written.
  EXPECT_EQ(list->GetSize(), 0u);
  EXPECT_EQ(Encode(list.Get()), "Contact: *\r\n");
  // Once the wildcard is set, a further line is refused as a whole and adds no contact.
  EXPECT_FALSE(ParseLine(list.Get(), "<sip:a@192.0.2.1>"));
  EXPECT_EQ(list->GetSize(), 0u);
  // Clear keeps the wildcard.
  list->Clear();
  EXPECT_TRUE(list->IsWildcardAtContact());
}

TEST_F(SipContactTest, WildcardAfterAContactIsTakenWithOrWithoutWhiteSpaceAroundTheComma) {
  VRefPtr<ISipContactList> direct = NewList();
  EXPECT_TRUE(ParseLine(direct.Get(), "<sip:a@192.0.2.1>,*"));
  EXPECT_TRUE(direct->IsWildcardAtContact());
  // The contact read before the asterisk stays in the list and is counted, yet the written form is
  // the wildcard alone.
  EXPECT_EQ(direct->GetSize(), 1u);
  EXPECT_EQ(Encode(direct.Get()), "Contact: *\r\n");

  // COMMA = SWS "," SWS (RFC 3261 section 25.1).
  VRefPtr<ISipContactList> spaced = NewList();
  EXPECT_TRUE(ParseLine(spaced.Get(), "<sip:a@192.0.2.1> , *"));
  EXPECT_TRUE(spaced->IsWildcardAtContact());
  EXPECT_EQ(spaced->GetSize(), 1u);
}

TEST_F(SipContactTest, EmptyListWritesNothing) {
  VRefPtr<ISipContactList> list = NewList();
  char buffer[8];
  memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(list->Encode(buffer), 0);
  // An empty list does not even write a terminator, so a caller cannot treat the buffer as a
  // string after a count of 0.
  EXPECT_EQ(buffer[0], '#');
}

TEST_F(SipContactTest, ExpiresIsTakenOutAndWrittenLast) {
  VRefPtr<ISipContact> contact = ParseContact("<sip:a@192.0.2.1>;expires=3600;foo=bar");
  uint32_t expires = 0;
  EXPECT_TRUE(contact->get_Expires(&expires));
  EXPECT_EQ(expires, 3600u);
  ISipParamList* params = contact->GetSipParamList();
  ASSERT_NE(params, nullptr);
  // The expiry is held apart from the parameter list, so searching the list for it finds nothing
  // and the count of 1 is foo alone.
  EXPECT_EQ(params->FindElement("expires"), nullptr);
  EXPECT_EQ(params->get_ParamCount(), 1u);
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1>;foo=bar;expires=3600");
}

TEST_F(SipContactTest, ExpiresAloneLeavesAnEmptyListToFill) {
  VRefPtr<ISipContact> contact = ParseContact("<sip:a@192.0.2.1>;expires=3600");
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1>;expires=3600");
  ISipParamList* params = contact->GetSipParamList();
  ASSERT_NE(params, nullptr);
  EXPECT_EQ(params->get_ParamCount(), 0u);
  // Asking twice must give the same object, since callers may keep the pointer while the contact
  // goes on changing.
  EXPECT_EQ(contact->GetSipParamList(), params);
  // The new parameter is written ahead of the expiry even though it was added later, because the
  // expiry goes last.
  EXPECT_TRUE(contact->AddParam("q", "0.5"));
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1>;q=0.5;expires=3600");
}

// The contact's expiry: none, or seconds.
void ExpectExpires(ISipContact* contact, bool has, uint32_t seconds, const char* text) {
  // No case expects 12345, so a getter that returned true without storing a value would be caught.
  // When there is no expiry the stored value is left unchecked.
  uint32_t expires = 12345;
  EXPECT_EQ(contact->get_Expires(&expires), has) << text;
  if (has) {
    EXPECT_EQ(expires, seconds) << text;
  }
}

TEST_F(SipContactTest, ExpiresValueIsItsLeadingDigits) {
  struct Case {
    const char* value;
    bool has;
    uint32_t expires;
  };
  // Reading stops at the first character that is not a digit, so 60abc gives 60 while abc and a
  // quoted number give nothing. The largest usable value is 4294967294, as the next one stands for
  // no expiry, and 4294967296 does not fit 32 bits and is dropped, not clamped. Leading zeros do
  // not count towards overflow, so the long row gives 42.
  const Case cases[] = {
      {"<sip:a@h>;expires=", false, 0},
      {"<sip:a@h>;expires=abc", false, 0},
      {"<sip:a@h>;expires=60abc", true, 60},
      {"<sip:a@h>;expires=0", true, 0},
      {"<sip:a@h>;expires=4294967294", true, 4294967294u},
      {"<sip:a@h>;expires=4294967295", false, 0},  // all bits: no expiry
      {"<sip:a@h>;expires=4294967296", false, 0},
      {"<sip:a@h>;expires=00000000000000000000042", true, 42},
      {"<sip:a@h>;expires=\"60\"", false, 0},
      {"<sip:a@h>", false, 0},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipContact> contact = ParseContact(c.value);
    ExpectExpires(contact.Get(), c.has, c.expires, c.value);
    // An expires parameter without a usable number vanishes from the written text. It is not kept
    // as an ordinary parameter.
    EXPECT_EQ(Encode(contact.Get()).find("expires") != std::string::npos, c.has) << c.value;
  }
}

TEST_F(SipContactTest, ExpiresInAnyLetterCaseAndPlaceLeavesTheOtherParametersInTheList) {
  struct Case {
    const char* value;
    bool has;
    uint32_t expires;
    unsigned params;
  };
  // The last number counts the parameters left once expires is taken out. With
  // expires=60;expires=70 the later one wins and both leave the list, giving 70 and 0. The name
  // must match in full, so expiresx stays as an ordinary parameter, and a trailing semicolon adds
  // none.
  const Case cases[] = {
      {"<sip:a@h>;EXPIRES=60", true, 60, 0},
      {"<sip:a@h>;Expires=60;q=0.5", true, 60, 1},
      {"<sip:a@h>;expires=60 ;q=0.5", true, 60, 1},
      {"<sip:a@h>;expires = 60", true, 60, 0},
      {"<sip:a@h>;q=0.5;expires=60", true, 60, 1},
      {"<sip:a@h>;expiresx=60", false, 0, 1},
      {"<sip:a@h>;expires=60;expires=70", true, 70, 0},
      {"<sip:a@h>;expires=60;", true, 60, 0},
  };
  for (const Case& c : cases) {
    VRefPtr<ISipContact> contact = ParseContact(c.value);
    ExpectExpires(contact.Get(), c.has, c.expires, c.value);
    ISipParamList* params = contact->GetSipParamList();
    ASSERT_NE(params, nullptr) << c.value;
    EXPECT_EQ(params->get_ParamCount(), c.params) << c.value;
  }
}

// Everything a contact read from value answers, in one text: the reading's result, where the
// cursor stopped, the expiry, the list's parameters (name, number, value) and the written
// text. order 0 writes before asking for the list, 1 asks first, 2 sets the expiry and adds
// a parameter before anything else. The text read is gone before any question.
std::string ContactAnswers(const std::string& value, int order) {
  VRefPtr<ISipContact> contact;
  EXPECT_TRUE(Factory()->CreateSipContact(&contact));
  std::string out;
  {
    Cursor cursor(value);
    out += contact->Parse(cursor.Get()) ? "read" : "refused";
    out += " rest=[" + cursor.Rest() + "]";
  }
  // Changing the contact straight after the read tests that a parameter added while earlier ones
  // may still be kept as text gives the same result as adding to a built list.
  if (order == 2) {
    contact->put_Expires(7);
    EXPECT_TRUE(contact->AddParam("added", "1"));
  }
  uint32_t expires = 0;
  out += contact->get_Expires(&expires) ? " expires=" + std::to_string(expires) : " none";
  // Order 1 skips this write so that the request for the list is the first thing that touches the
  // parameters.
  if (order != 1) out += " written=" + Encode(contact.Get());
  ISipParamList* params = contact->GetSipParamList();
  out += " params:";
  // The null test lets a contact without a list give an empty section instead of ending the run.
  for (unsigned i = 0; params && i < params->get_ParamCount(); ++i) {
    ISipParam* param = params->get_Param(i);
    out += " " + std::string(param->GetName().GetConstData()) + "#" +
           std::to_string(param->c_enum()) + "=" + param->GetValue().GetConstData();
  }
  // Writing again after the list was requested shows whether that request changed the output.
  return out + " written=" + Encode(contact.Get());
}

// The answers of both readings: parameters kept as text, and read into their list at once.
void ExpectContactReadingsAgree(const std::string& value) {
  for (int order = 0; order < 3; ++order) {
    // The list built during the read serves as the reference. The switch must be set before
    // ContactAnswers creates and reads its contact, and the loop ends with it on true, so later
    // tests run with parameters kept as text.
    CSipContact::KeepParamText(false);
    std::string listed = ContactAnswers(value, order);
    CSipContact::KeepParamText(true);
    EXPECT_EQ(ContactAnswers(value, order), listed) << "[" << value << "] order " << order;
  }
}

// Parameters kept as text answer as the list read at once does: every getter, the expiry, the
// cursor and the written text, whichever is asked first.
TEST_F(SipContactTest, ParametersKeptAsTextAnswerAsTheListReadAtOnce) {
  const std::string longValue(300, 'v');
  std::string many = "<sip:a@h>";
  // The names repeat after p149, so i = 150 gives p0=150 on top of the earlier p0=0. The value
  // thus has 200 parameters, 50 of which reuse a name.
  for (int i = 0; i < 200; ++i) many += ";p" + std::to_string(i % 150) + "=" + std::to_string(i);
  // Besides plain values the rows cover repeated names in mixed case, white space and folded
  // lines, open or escaped quotes, bracketed addresses, and values cut short by a comma, a line
  // end or the end of the text. Refused input counts too, since both modes must refuse alike and
  // stop at the same place.
  const std::string cases[] = {
      "<sip:a@h>",
      "<sip:a@h>;q=0.5",
      "<sip:a@h>;expires=60;q=0.5",
      "<sip:a@h>;q=0.5;expires=60",
      "<sip:a@h>;q=0.5;expires=60;expires=abc",
      "<sip:a@h>;q=0.5;Expires=1;EXPIRES=2;x",
      "<sip:a@h>;x;x;X;x=1;x=1;Q=1;q=1",
      "<sip:a@h> ; q = 0.5 ; x",
      "<sip:a@h>;\r\n q=0.5;x =\r\n\t1",
      "<sip:a@h>;x=\"quoted ; , value\" ;y",
      "<sip:a@h>;x=\"quoted\"\r\n ;y",
      "<sip:a@h>;x=\"pair \\\" \\\\\";y",
      "<sip:a@h>;x=\"open",
      "<sip:a@h>;x=[::1];y=::1;z=[::1",
      "<sip:a@h>;x=a/b;y",
      "<sip:a@h>;x=a`b;y",
      "<sip:a@h>;x=1:2,<sip:b@h>",
      "<sip:a@h>;x=tok:en",
      "<sip:a@h>;x=tok,",
      "<sip:a@h>;;x",
      "<sip:a@h>;x;",
      "<sip:a@h>;x=",
      "<sip:a@h>;x= ,y",
      "<sip:a@h>;x=\r\n",
      "<sip:a@h>;x=v\r\n",
      "<sip:a@h>;x=v\r\n y",
      "<sip:a@h>;x=v \r\n",
      "<sip:a@h>;+sip.instance=\"<urn:uuid:1>\";reg-id=1",
      "<sip:a@h>;boundary=\"b\";Boundary=\"c\"",
      "<sip:a@h>;q=0.5,sip:b@h;x",
      "sip:a@h;x=1;expires=5",
      "<sip:a@h>;expires=60;q",
      "<sip:a@h>;q;expires",
      "<sip:a@h>;expires=\"60\";x",
      "<sip:a@h>;expires;x",
      "<sip:a@h>;expires=60 ;x",
      "<sip:a@h>;x=" + longValue + ";y",
      "<sip:a@h>;" + longValue + "=1",
      many,
  };
  for (const std::string& value : cases) ExpectContactReadingsAgree(value);
}

TEST_F(SipContactTest, ParametersKeptAsTextAnswerAsTheListReadAtOnceOnMadeUpValues) {
  // The bytes and words the parameter readers turn on.
  const char* const fragments[] = {"x",  "q",  "expires", "=", ";", " ",  "\t", "\"", "\\", "\r\n ",
                                "\r\n", ",", "0",      "9", ":", "[",  "]",  "/",  "`",  "a",
                                ">",  "<",  "%",      "Expires", "boundary", "::1"};
  const size_t kinds = sizeof fragments / sizeof fragments[0];
  // A fixed seed gives the same 400 values on every run, so a failure can be repeated.
  uint32_t seed = 20261229;
  for (int n = 0; n < 400; ++n) {
    std::string value = n % 2 ? "<sip:a@h>;" : "sip:a@h;";
    // The product wraps at 32 bits, which is well defined for an unsigned type. The upper half is
    // used because the low bits of such a generator repeat after short periods. The result is a
    // length from 1 to 12 fragments.
    seed = seed * 1103515245u + 12345u;
    int length = 1 + static_cast<int>((seed >> 16) % 12);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      value += fragments[(seed >> 16) % kinds];
    }
    ExpectContactReadingsAgree(value);
  }
}

TEST_F(SipContactTest, PutExpiresWritesItAndAllBitsMeansNone) {
  VRefPtr<ISipContact> contact = ParseContact("<sip:a@192.0.2.1>");
  // Zero is a real expiry and is written. Only NO_EXPIRES takes the parameter away.
  contact->put_Expires(0);
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1>;expires=0");
  contact->put_Expires(ISipContact::NO_EXPIRES);
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1>");
  // A parameter named expires added by hand is an ordinary parameter.
  EXPECT_TRUE(contact->AddParam("expires", "5"));
  uint32_t expires = 0;
  EXPECT_FALSE(contact->get_Expires(&expires));
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1>;expires=5");
}

TEST_F(SipContactTest, ContactsMatchByUriAlone) {
  VRefPtr<ISipContactList> list = NewList();
  ASSERT_TRUE(ParseLine(list.Get(), "<sip:a@192.0.2.1>,\"Bob\" <sip:b@192.0.2.2>;q=1"));
  // The probe shares nothing with the second contact but its URI: display name, expiry and
  // parameters all differ.
  VRefPtr<ISipContact> probe = ParseContact("\"Robert\" <sip:b@192.0.2.2>;expires=30;x=y");
  VRefPtr<ISipContact> match;
  ASSERT_TRUE(list->GetMatchingContact(probe.Get(), &match));
  // The match is the list's own object and not a copy or the probe.
  EXPECT_EQ(match.Get(), list->get_ContactAt(1));
  VRefPtr<ISipContact> other = ParseContact("<sip:c@192.0.2.3>");
  VRefPtr<ISipContact> none;
  EXPECT_FALSE(list->GetMatchingContact(other.Get(), &none));
  EXPECT_FALSE(list->del_Contact(other.Get()));
  // Deleting also goes by URI, so a contact that was never put in the list can remove the one it
  // matches.
  EXPECT_TRUE(list->del_Contact(probe.Get()));
  EXPECT_EQ(list->GetSize(), 1u);
  VRefPtr<ISipContact> empty;
  ASSERT_TRUE(Factory()->CreateSipContact(&empty));
  // A contact without a URI matches nothing, whichever side it is on.
  EXPECT_FALSE(empty->IsMatch(probe.Get()));
  EXPECT_FALSE(probe->IsMatch(empty.Get()));
}

TEST_F(SipContactTest, DeleteByIndexClampsToTheLast) {
  VRefPtr<ISipContactList> list = NewList();
  // With an empty list there is no last contact to fall back on, so the call fails.
  EXPECT_FALSE(list->del_Contact(0u));
  ASSERT_TRUE(ParseLine(list.Get(), "<sip:a@192.0.2.1>,<sip:b@192.0.2.2>"));
  // Index 5 in a list of two removes the contact at index 1, leaving a. Reading does not clamp:
  // below, index 1 of the single contact left gives false and null.
  EXPECT_TRUE(list->del_Contact(5u));
  EXPECT_EQ(Encode(list.Get()), "Contact: <sip:a@192.0.2.1>\r\n");
  VRefPtr<ISipContact> at;
  EXPECT_FALSE(list->get_ContactAt(1u, &at));
  EXPECT_EQ(list->get_ContactAt(1u), nullptr);
  EXPECT_TRUE(list->get_ContactAt(0u, &at));
}

TEST_F(SipContactTest, WildcardOverContactsKeepsThemButWritesOnlyTheWildcard) {
  VRefPtr<ISipContactList> list = NewList();
  ASSERT_TRUE(ParseLine(list.Get(), "<sip:a@192.0.2.1>"));
  // The call succeeds although the list is not empty, and the broken expectation shows up only as
  // a logged assertion.
  EXPECT_TRUE(list->EnableWildcard());
  EXPECT_TRUE(AssertLogged("m_arrContact.Size() == 0"));
  EXPECT_EQ(list->GetSize(), 1u);
  EXPECT_EQ(Encode(list.Get()), "Contact: *\r\n");

  // Clearing here drops the messages of EnableWildcard, so the count of 1 below belongs to
  // put_Contact.
  qxplatform::LogCaptureClear();
  EXPECT_TRUE(list->put_Contact(ParseContact("<sip:b@192.0.2.2>").Get()));
  EXPECT_EQ(korvanetest::LoggedBy("put_Contact. m_bWildcard is true", "put_Contact"), 1);
  // The URI form adds its contact too, but reports the wildcard through an assertion with other
  // text than the contact form.
  EXPECT_TRUE(list->put_Contact(Uri("sip:c@192.0.2.3").Get()));
  EXPECT_TRUE(AssertLogged("m_bWildcard == false"));
  EXPECT_EQ(list->GetSize(), 3u);
}

TEST_F(SipContactTest, ContactFromUriHasNoDisplayName) {
  VRefPtr<ISipContactList> list = NewList();
  VRefPtr<ISipUri> uri = Uri("sip:c@192.0.2.3");
  EXPECT_TRUE(list->put_Contact(uri.Get()));
  EXPECT_EQ(Encode(list.Get()), "Contact: <sip:c@192.0.2.3>\r\n");
  VRefPtr<ISipUri> held;
  ASSERT_TRUE(list->get_ContactAt(0u)->get_Uri(&held));
  // The contact refers to the very URI object it was given, so a later change to that URI would
  // show in the list.
  EXPECT_EQ(held.Get(), uri.Get());
}

TEST_F(SipContactTest, CopyTakesTheWildcardOrSharesTheContacts) {
  VRefPtr<ISipContactList> from = NewList();
  ASSERT_TRUE(ParseLine(from.Get(), "<sip:a@192.0.2.1>,<sip:b@192.0.2.2>"));
  VRefPtr<ISipContactList> to = NewList();
  ASSERT_TRUE(ParseLine(to.Get(), "<sip:z@192.0.2.9>"));
  // Copy is called on the implementation class. The downcast relies on the factory creating its
  // lists as CSipContactList.
  auto* target = static_cast<CSipContactList*>(to.Get());
  EXPECT_TRUE(target->Copy(*static_cast<CSipContactList*>(from.Get())));
  // Copy appends to the target: one contact was there and two are added. The pointers compared
  // next show that the contacts are shared, so changing one through either list changes both.
  EXPECT_EQ(to->GetSize(), 3u);
  EXPECT_EQ(to->get_ContactAt(1u), from->get_ContactAt(0u));

  VRefPtr<ISipContactList> wild = NewList();
  ASSERT_TRUE(ParseLine(wild.Get(), "*"));
  EXPECT_TRUE(target->Copy(*static_cast<CSipContactList*>(wild.Get())));
  EXPECT_TRUE(to->IsWildcardAtContact());
  // Copying a wildcard list sets the flag on the target and leaves its three contacts in place.
  EXPECT_EQ(to->GetSize(), 3u);
}

// RFC 3515 2.1: a Refer-To URI may carry headers for the request it asks for.
TEST_F(SipContactTest, ContactAndReferToKeepUriHeaders) {
  VRefPtr<ISipContact> contact = ParseContact("<sip:a@192.0.2.1?Subject=hi>");
  EXPECT_EQ(Encode(contact.Get()), "<sip:a@192.0.2.1?Subject=hi>");

  VRefPtr<ISipReferTo> referTo;
  ASSERT_TRUE(Factory()->CreateSipReferTo(&referTo));
  Cursor cursor("<sip:a@192.0.2.1?Subject=hi>");
  ASSERT_TRUE(referTo->Parse(cursor.Get()));
  char buffer[256];
  EXPECT_GT(referTo->Encode(buffer), 0);
  EXPECT_STREQ(buffer, "<sip:a@192.0.2.1?Subject=hi>");
}

TEST_F(SipContactTest, ReferToReadsTheNameAddressAndLeavesItsParameters) {
  VRefPtr<ISipReferTo> referTo;
  ASSERT_TRUE(Factory()->CreateSipReferTo(&referTo));
  char buffer[256];
  memset(buffer, '#', sizeof buffer);
  // Before a successful read there is nothing to write, so the count is 0 and the buffer stays
  // untouched.
  EXPECT_EQ(referTo->Encode(buffer), 0);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(referTo->Encode(nullptr), 0);
  VRefPtr<ISipNameAddress> address;
  EXPECT_FALSE(referTo->get_NameAddress(&address));

  Cursor cursor("\"Carol\" <sip:carol@192.0.2.7>;method=INVITE");
  ASSERT_TRUE(referTo->Parse(cursor.Get()));
  // The read ends right after the closing bracket. The parameters stay under the cursor for the
  // caller to handle.
  EXPECT_EQ(cursor.Rest(), ";method=INVITE");
  int n = referTo->Encode(buffer);
  EXPECT_STREQ(buffer, "\"Carol\" <sip:carol@192.0.2.7>");
  EXPECT_EQ(static_cast<size_t>(n), strlen(buffer));
  ASSERT_TRUE(referTo->get_NameAddress(&address));

  VRefPtr<ISipReferTo> other;
  ASSERT_TRUE(Factory()->CreateSipReferTo(&other));
  EXPECT_TRUE(other->put_NameAddress(address.Get()));
  VRefPtr<ISipNameAddress> shared;
  ASSERT_TRUE(other->get_NameAddress(&shared));
  // The name address is handed over by reference, so both Refer-To objects now hold the same one.
  EXPECT_EQ(shared.Get(), address.Get());

  // A missing closing bracket makes the whole read fail.
  Cursor bad("<sip:carol@192.0.2.7");
  EXPECT_FALSE(referTo->Parse(bad.Get()));
}

}  // namespace
