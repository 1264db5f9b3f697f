#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "TestPeers.h"
#include "XmlTestSupport.h"

using xmltest::NewElement;
using xmltest::Str;

namespace {

std::string Encoded(const IXmlElement* e, bool indent, bool crlf) {
  VString out;
  EXPECT_TRUE(e->Encode(out, indent, crlf));
  return Str(out);
}

TEST(XmlWriterTest, LayoutFollowsTheIndentAndLineEndOptions) {
  VRefPtr<IXmlElement> root = NewElement("r");
  root->AddElement("c", "1", INDEX_LAST);
  struct Case {
    bool indent;
    bool crlf;
    const char* expected;
  } cases[] = {
      {true, true, "<r>\r\n    <c>1</c>\r\n</r>\r\n"},
      {false, false, "<r><c>1</c></r>"},
      {true, false, "<r>    <c>1</c></r>"},
      {false, true, "<r>\r\n<c>1</c>\r\n</r>\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Encoded(root.Get(), c.indent, c.crlf), c.expected) << c.indent << c.crlf;
  }
}

TEST(XmlWriterTest, NestedElementsIndentFourSpacesPerAncestor) {
  VRefPtr<IXmlElement> root = NewElement("r");
  IXmlElement* a = root->AddElement("a", "", INDEX_LAST);
  IXmlElement* b = a->AddElement("b", "", INDEX_LAST);
  b->AddElement("c", "v", INDEX_LAST);
  b->AddElement("e", "", INDEX_LAST);
  EXPECT_EQ(Encoded(root.Get(), true, true),
            "<r>\r\n"
            "    <a>\r\n"
            "        <b>\r\n"
            "            <c>v</c>\r\n"
            "            <e/>\r\n"
            "        </b>\r\n"
            "    </a>\r\n"
            "</r>\r\n");
  // Ancestors above the element written first still count.
  EXPECT_EQ(Encoded(b, true, false), "        <b>            <c>v</c>            <e/>        </b>");
}

TEST(XmlWriterTest, EmptyElementIsClosedRightAfterItsAttributes) {
  VRefPtr<IXmlElement> e = NewElement("p:e");
  EXPECT_EQ(Encoded(e.Get(), true, false), "<p:e/>");
  EXPECT_EQ(Encoded(e.Get(), false, true), "<p:e/>\r\n");
  e->AddNamespace("p", "urn:p");
  e->AddAttribute("b", "2", false);
  e->AddNamespace("", "urn:d");
  e->AddAttribute("a", "", false);
  EXPECT_EQ(Encoded(e.Get(), false, false),
            "<p:e b=\"2\" a=\"\" xmlns:p=\"urn:p\" xmlns=\"urn:d\"/>");
}

TEST(XmlWriterTest, ValueIsEscapedAndWrittenOnlyWithoutChildren) {
  VRefPtr<IXmlElement> e = NewElement("x:e");
  e->SetValue("a<b & \"c\" 'd' >", false);
  EXPECT_EQ(Encoded(e.Get(), true, true),
            "<x:e>a&lt;b &amp; &quot;c&quot; &apos;d&apos; &gt;</x:e>\r\n");
  e->AddElement("k", "", INDEX_LAST);
  EXPECT_EQ(Encoded(e.Get(), false, false), "<x:e><k/></x:e>");
}

TEST(XmlWriterTest, EncodeAppendsToTheText) {
  VRefPtr<IXmlElement> e = NewElement("e");
  e->SetValue("1", false);
  VString out("<!-- head -->");
  EXPECT_TRUE(e->Encode(out, false, false));
  EXPECT_TRUE(e->Encode(out, false, false));
  EXPECT_EQ(Str(out), "<!-- head --><e>1</e><e>1</e>");
}

// ---- Every written document is well-formed XML, as xmllint reads it. ----

class XmllintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(qxtest::HaveProgram("xmllint")) << "xmllint (libxml2-utils) is missing";
    char pattern[] = "/tmp/xmlmodel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) {
      std::string cmd = "rm -rf '" + dir_ + "'";
      EXPECT_EQ(system(cmd.c_str()), 0);
    }
  }

  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // xmllint's exit status and everything it printed.
  int Run(const std::string& args, std::string* output) {
    std::string cmd = "xmllint " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) output->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
};

// Trees as the system writes them: bodies with default and prefixed namespaces, attributes and
// values holding every markup character, decoded references, empty and nested elements.
std::vector<VRefPtr<IXmlElement> > SampleTrees() {
  std::vector<VRefPtr<IXmlElement> > trees;

  VRefPtr<IXmlElement> reginfo = NewElement("reginfo");
  reginfo->AddNamespace("", "urn:ietf:params:xml:ns:reginfo");
  reginfo->AddAttribute("version", "0", false);
  reginfo->AddAttribute("state", "full", false);
  IXmlElement* reg = reginfo->AddElement("registration", "", INDEX_LAST);
  reg->AddAttribute("aor", "sip:user@example.com", false);
  reg->AddAttribute("id", "a7", false);
  reg->AddAttribute("state", "active", false);
  IXmlElement* contact = reg->AddElement("contact", "", INDEX_LAST);
  contact->AddAttribute("id", "76", false);
  contact->AddAttribute("event", "registered", false);
  contact->AddElement("uri", "sip:user@192.0.2.1:5060;transport=tcp", INDEX_LAST);
  contact->AddElement("unknown-param", "", INDEX_LAST)->AddAttribute("name", "+sip.instance", false);
  trees.push_back(reginfo);

  VRefPtr<IXmlElement> doc = NewElement("doc");
  doc->AddNamespace("", "urn:test:doc");
  // Namespace names are held as written in the document (the reader keeps them verbatim).
  doc->AddNamespace("x", "urn:test:x?a=1&amp;b=2");
  doc->AddAttribute("q", "<&>'\"", false);
  doc->AddAttribute("xml:lang", "en", false);
  doc->AddAttribute("empty", "", false);
  IXmlElement* item = doc->AddElement("x:item", "", INDEX_LAST);
  item->AddAttribute("x:kind", "a&amp;b", true);
  item->SetValue("lt &lt; gt &gt; amp &amp; quot &quot; apos &apos; &#233;&#x20AC;&#x1F600;", true);
  IXmlElement* deep = doc->AddElement("level1", "", INDEX_LAST);
  for (int i = 2; i <= 5; ++i) {
    std::string name = "level" + std::to_string(i);
    deep = deep->AddElement(name.c_str(), "", INDEX_LAST);
  }
  deep->SetValue("  spaced   text  ", false);
  IXmlElement* mixed = doc->AddElement("mixed", "dropped <value>", INDEX_LAST);
  mixed->AddElement("x:child", "", INDEX_LAST);
  doc->AddElement("e", "", INDEX_LAST);
  trees.push_back(doc);

  VRefPtr<IXmlElement> lone = NewElement("lone");
  trees.push_back(lone);

  VRefPtr<IXmlElement> text = NewElement("p:text");
  text->AddNamespace("p", "urn:p");
  text->SetValue("]]> and -- and <!-- and <?pi?>", false);
  trees.push_back(text);
  return trees;
}

TEST_F(XmllintTest, EveryWrittenDocumentIsWellFormed) {
  std::vector<VRefPtr<IXmlElement> > trees = SampleTrees();
  int written = 0;
  for (size_t t = 0; t < trees.size(); ++t) {
    for (int layout = 0; layout < 4; ++layout) {
      const bool indent = layout & 1;
      const bool crlf = layout & 2;
      for (int declared = 0; declared < 2; ++declared) {
        // The document writer puts its declaration in front of the root's text.
        VString text(declared ? (crlf ? "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
                                      : "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>")
                              : "");
        ASSERT_TRUE(trees[t]->Encode(text, indent, crlf));
        std::string name = "doc" + std::to_string(t) + "-" + std::to_string(layout) + "-" +
                           std::to_string(declared) + ".xml";
        std::string path = Write(name, Str(text));
        std::string output;
        EXPECT_EQ(Run("--noout '" + path + "'", &output), 0)
            << name << ":\n" << Str(text) << "\nxmllint: " << output;
        // --noout reports namespace errors without failing; none may appear either.
        EXPECT_EQ(output, "") << name << ":\n" << Str(text);
        ++written;
      }
    }
  }
  EXPECT_EQ(written, 32);
}

TEST_F(XmllintTest, EscapedValuesReadBackAsTheOriginalText) {
  const std::string original = "<&>'\" \xC3\xA9 end";
  VRefPtr<IXmlElement> root = NewElement("r");
  root->AddAttribute("q", original.c_str(), false);
  root->AddElement("v", original.c_str(), INDEX_LAST);
  VString text;
  root->Encode(text, true, true);
  std::string path = Write("values.xml", Str(text));
  struct Case {
    const char* xpath;
  } cases[] = {{"string(/r/@q)"}, {"string(/r/v)"}};
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Run(std::string("--xpath '") + c.xpath + "' '" + path + "'", &output), 0) << output;
    EXPECT_EQ(output, original + "\n") << c.xpath;  // xmllint ends its result with a line
  }
}

TEST_F(XmllintTest, BrokenTextIsRejected) {
  // The check itself: xmllint must fail on what is not well-formed.
  std::string path = Write("broken.xml", "<r><c>a & b</c></r>");
  std::string output;
  EXPECT_NE(Run("--noout '" + path + "'", &output), 0);
}

}  // namespace
