#include <gtest/gtest.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "XmlTestSupport.h"

using xmltest::ErrorLines;

namespace {

class XmlFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
  IXmlFactory* factory = IXmlFactory::GetXmlFactory();
};

TEST_F(XmlFactoryTest, GetterReturnsOneObjectWithoutCounting) {
  ASSERT_NE(factory, nullptr);
  const int32_t count = factory->GetRefCnt();
  EXPECT_EQ(IXmlFactory::GetXmlFactory(), factory);
  EXPECT_EQ(factory->GetRefCnt(), count);
}

TEST_F(XmlFactoryTest, CreatedObjectsHoldOneReferenceForTheCaller) {
  IXmlElement* e = nullptr;
  ASSERT_TRUE(factory->CreateElement("p:n", &e));
  EXPECT_EQ(e->GetRefCnt(), 1);
  EXPECT_EQ(e->Release(), 0);
  IXmlAttribute* a = nullptr;
  ASSERT_TRUE(factory->CreateAttribute("n", "v", false, &a));
  EXPECT_EQ(a->GetRefCnt(), 1);
  EXPECT_EQ(a->Release(), 0);
  IXmlNamespace* ns = nullptr;
  ASSERT_TRUE(factory->CreateNamespace("p", "urn:p", &ns));
  EXPECT_EQ(ns->GetRefCnt(), 1);
  EXPECT_EQ(ns->Release(), 0);
}

TEST_F(XmlFactoryTest, RefusedArgumentsLeaveTheOutParameterUntouched) {
  IXmlElement* const elementMark = reinterpret_cast<IXmlElement*>(0x10);
  IXmlAttribute* const attrMark = reinterpret_cast<IXmlAttribute*>(0x10);
  IXmlNamespace* const nsMark = reinterpret_cast<IXmlNamespace*>(0x10);
  IXmlElement* element = elementMark;
  IXmlAttribute* attr = attrMark;
  IXmlNamespace* ns = nsMark;
  IXmlDocument* dom = nullptr;
  struct Case {
    bool result;
    const char* logged;
  } cases[] = {
      {factory->CreateElement(nullptr, &element),
       "<Bad Param> (name!= NULL), param:0(0x0), ret:0(0x0)"},
      {factory->CreateElement(nullptr, nullptr), "(name!= NULL)"},  // the name comes first
      {factory->CreateElement("n", nullptr), "<Bad Param> (element!= NULL), param:0(0x0), ret:0(0x0)"},
      {factory->CreateAttribute(nullptr, "v", true, &attr), "<Bad Param> (name!= NULL)"},
      {factory->CreateAttribute("n", "v", true, nullptr), "<Bad Param> (attr!= NULL)"},
      {factory->CreateNamespace("p", nullptr, &ns), "<Bad Param> (localPart!= NULL)"},
      {factory->CreateNamespace("p", "urn:p", nullptr), "<Bad Param> (ns!= NULL)"},
      {factory->CreateDocument(nullptr), "<Bad Param> (dom!= NULL)"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.result) << c.logged;
    EXPECT_GE(ErrorLines(c.logged), 1) << c.logged << "\n" << qxplatform::LogCaptureDump();
  }
  EXPECT_EQ(ErrorLines("(element!= NULL)"), 1);  // not for the call that failed on its name
  EXPECT_EQ(element, elementMark);
  EXPECT_EQ(attr, attrMark);
  EXPECT_EQ(ns, nsMark);
  (void)dom;
}

TEST_F(XmlFactoryTest, AttributeValueIsDecodedOnRequest) {
  VRefPtr<IXmlAttribute> decoded = xmltest::NewAttribute("n", "a&amp;b", true);
  EXPECT_STREQ(decoded->GetValue(), "a&b");
  VRefPtr<IXmlAttribute> kept = xmltest::NewAttribute("n", "a&amp;b", false);
  EXPECT_STREQ(kept->GetValue(), "a&amp;b");
  VString out;
  kept->Encode(out);
  EXPECT_STREQ(out, "n=\"a&amp;amp;b\"");
}

TEST_F(XmlFactoryTest, AttributeWithoutValueIsMadeEmpty) {
  IXmlAttribute* a = nullptr;
  ASSERT_TRUE(factory->CreateAttribute("n", nullptr, false, &a));
  VRefPtr<IXmlAttribute> held(a, true);
  EXPECT_STREQ(a->GetValue(), "");
  EXPECT_EQ(ErrorLines("<Bad Param> (value != NULL)"), 1);
}

TEST_F(XmlFactoryTest, NamespaceWithoutPrefixIsADefaultDeclaration) {
  IXmlNamespace* ns = nullptr;
  ASSERT_TRUE(factory->CreateNamespace(nullptr, "urn:d", &ns));
  VRefPtr<IXmlNamespace> held(ns, true);
  EXPECT_STREQ(ns->GetPrefix(), "");
  EXPECT_STREQ(ns->GetLocalPart(), "urn:d");
}

}  // namespace

namespace {

TEST(XmlLogTest, LinesCarryTheModuleAndTheComponentSubMask) {
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  const uint32_t filter = logger->GetLogFilter(1);
  VRefPtr<IXmlElement> e = xmltest::NewElement("e");
  const char* line = "<Bad Param> (name != NULL), param:0(0x0)";

  logger->SetLogFilter(1, 0x40);
  qxplatform::LogCaptureClear();
  e->SetName(nullptr);
  EXPECT_EQ(ErrorLines(line), 1);
  EXPECT_EQ(ErrorLines("[XmlApi, SetName(), XmlElement.cpp("), 1) << qxplatform::LogCaptureDump();

  logger->SetLogFilter(1, ~0x40u);
  qxplatform::LogCaptureClear();
  e->SetName(nullptr);
  EXPECT_EQ(xmltest::AnyLines(line), 0);
  logger->SetLogFilter(1, filter);
}

}  // namespace
