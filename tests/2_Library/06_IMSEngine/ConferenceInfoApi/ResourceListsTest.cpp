// Resource lists (RFC 4826) with copy control (RFC 5364): the document as written, byte for
// byte and as xmllint reads it, and the entries read back from a document in the form of RFC
// 5366's example.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IResourceLists.h"

namespace {

std::string S(const VString& v) { return std::string(v.GetConstData(), v.GetLength()); }

VRefPtr<IResourceLists> NewList() {
  IResourceLists* made = nullptr;
  EXPECT_TRUE(IConferenceInfoFactory::GetConferenceInfoFactory()->CreateResourceLists(&made));
  return VRefPtr<IResourceLists>(made, true);
}

const char kTwoEntries[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\" "
    "xmlns:cp=\"urn:ietf:params:xml:ns:copyControl\">\n"
    "<list>\n"
    "<entry uri=\"sip:bill@example.com\" cp:copyControl=\"to\" cp:anonymize=\"true\" />\n"
    "<entry uri=\"sip:joe@example.org\" cp:copyControl=\"cc\"  />\n"
    "</list>\n"
    "</resource-lists>\n";

TEST(ResourceListsTest, EncodingWritesTheFixedRowsAndOneEntryLinePerEntry) {
  VRefPtr<IResourceLists> list = NewList();
  EXPECT_EQ(list->Add("sip:bill@example.com", "to", true), 1);
  EXPECT_EQ(list->Add("sip:joe@example.org", "cc", false), 1);
  VString text;
  EXPECT_EQ(list->Encode(text), 1);
  EXPECT_EQ(S(text), kTwoEntries);
}

TEST(ResourceListsTest, EmptyListWritesNothingAndEncodingAppends) {
  VRefPtr<IResourceLists> list = NewList();
  VString text("kept");
  EXPECT_EQ(list->Encode(text), 0);
  EXPECT_EQ(S(text), "kept");
  list->Add("sip:a@x", "bcc", false);
  EXPECT_EQ(list->Encode(text), 1);
  EXPECT_EQ(S(text).rfind("kept<?xml ", 0), 0u);
}

TEST(ResourceListsTest, DecodingReadsEveryEntryWithItsCopyControlAndAnonymize) {
  // RFC 5366 section 9 (example), entries as there; RFC 5364 4: anonymize is an xs:boolean
  // ("true" or "1"), false when absent.
  const char doc[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\"\n"
      "   xmlns:cp=\"urn:ietf:params:xml:ns:copyControl\">\n"
      "  <list>\n"
      "    <entry uri=\"sip:bill@example.com\" cp:copyControl=\"to\" />\n"
      "    <entry uri=\"sip:randy@example.net\" cp:copyControl=\"to\" cp:anonymize=\"true\"/>\n"
      "    <entry uri=\"sip:eddy@example.com\" />\n"
      "    <entry cp:copyControl=\"cc\" />\n"
      "    <entry uri=\"sip:joe@example.org\" cp:copyControl=\"bcc\" cp:anonymize=\" 1 \"/>\n"
      "    <entry uri=\"sip:ann@example.org\" cp:copyControl=\"cc\" cp:anonymize=\"false\"/>\n"
      "  </list>\n"
      "</resource-lists>\n";
  VRefPtr<IResourceLists> list = NewList();
  list->Add("sip:old@x", "to", true);
  ASSERT_TRUE(list->Decode(doc));
  ASSERT_EQ(list->Size(), 5);
  const struct {
    const char* uri;
    const char* cc;
    bool anonymize;
  } want[] = {{"sip:bill@example.com", "to", false}, {"sip:randy@example.net", "to", true},
              {"sip:eddy@example.com", "", false},   {"sip:joe@example.org", "bcc", true},
              {"sip:ann@example.org", "cc", false}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    VString uri, cc;
    bool anonymize = !want[i].anonymize;
    ASSERT_EQ(list->Get(uri, cc, anonymize, i), 1);
    EXPECT_EQ(S(uri), want[i].uri);
    EXPECT_EQ(S(cc), want[i].cc);
    EXPECT_EQ(anonymize, want[i].anonymize);
  }
}

TEST(ResourceListsTest, DecodingTextThatIsNotXmlLeavesTheListEmpty) {
  VRefPtr<IResourceLists> list = NewList();
  list->Add("sip:a@x", "to", false);
  EXPECT_FALSE(list->Decode("<resource-lists><list>"));
  EXPECT_EQ(list->Size(), 0);
}

TEST(ResourceListsTest, RemovalTakesTheFirstOfTwoEqualUrisAndIndexesAreChecked) {
  VRefPtr<IResourceLists> list = NewList();
  list->Add("sip:a@x", "to", false);
  list->Add("sip:b@x", "cc", false);
  list->Add("sip:a@x", "bcc", false);
  EXPECT_EQ(list->Add(nullptr, "to", false), 0);
  EXPECT_EQ(list->Remove("sip:a@x"), 1);
  EXPECT_EQ(list->Remove("sip:none@x"), 0);
  EXPECT_EQ(list->Remove(static_cast<const char*>(nullptr)), 0);
  VString uri, cc;
  bool anonymize = false;
  ASSERT_EQ(list->Get(uri, cc, anonymize, 1), 1);
  EXPECT_EQ(S(uri), "sip:a@x");
  EXPECT_EQ(S(cc), "bcc");
  EXPECT_EQ(list->Get(uri, cc, anonymize, 2), 0);
  EXPECT_EQ(list->Get(uri, cc, anonymize, -1), 0);
  EXPECT_EQ(list->Remove(5), 0);
  EXPECT_EQ(list->Remove(0), 1);
  EXPECT_EQ(list->Clear(), 1);
  EXPECT_EQ(list->Size(), 0);
}

// xmllint as the outside reader: the written document is well-formed, and a URI with XML's
// special characters still gives one (they are escaped) and reads back as it was.
class ResourceListsXmllintTest : public ::testing::Test {};

std::string Xmllint(const std::string& document, int* status) {
  std::string path = "/tmp/qx_rl_" + std::to_string(getpid()) + ".xml";
  FILE* f = fopen(path.c_str(), "wb");
  fwrite(document.data(), 1, document.size(), f);
  fclose(f);
  std::string out;
  FILE* p = popen(("xmllint --xpath 'string(//*[local-name()=\"entry\"][2]/@uri)' " + path +
                   " 2>&1").c_str(),
                  "r");
  char line[512];
  while (p && fgets(line, sizeof line, p)) out += line;
  *status = p ? pclose(p) : -1;
  unlink(path.c_str());
  return out;
}

TEST_F(ResourceListsXmllintTest, WrittenDocumentIsWellFormedEvenWithSpecialCharacters) {
  VRefPtr<IResourceLists> list = NewList();
  list->Add("sip:bill@example.com", "to", true);
  list->Add("sip:joe@example.org?Subject=a&b=\"c\"<d>", "cc", false);
  VString text;
  ASSERT_EQ(list->Encode(text), 1);
  int status = 0;
  std::string uri = Xmllint(S(text), &status);
  EXPECT_EQ(status, 0) << uri;
  EXPECT_EQ(uri, "sip:joe@example.org?Subject=a&b=\"c\"<d>\n");  // xmllint ends its line
  VRefPtr<IResourceLists> back = NewList();
  ASSERT_TRUE(back->Decode(text.GetConstData()));
  VString u, cc;
  bool anonymize = false;
  ASSERT_EQ(back->Get(u, cc, anonymize, 1), 1);
  EXPECT_EQ(S(u), "sip:joe@example.org?Subject=a&b=\"c\"<d>");
}

}  // namespace
