// The element binder: a tree of names matched level by level against a document, every
// matching element visited in document order, parents before their children.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BaseApi/VRefPtr.h"
#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceInfoApi/IXmlObject.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlElement.h"
#include "android/log_capture.h"

namespace {

// The context the callbacks write to: "name[id]" of each element visited.
class Visits : public IRef {
 public:
  int32_t AddRef() const override { return 2; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
  std::vector<std::string> seen;
};

bool Record(IXmlElement* element, IRef* context) {
  IXmlAttribute* id = element->GetAttribute("id");
  static_cast<Visits*>(context)->seen.push_back(std::string(element->GetName()) + "[" +
                                                (id ? id->GetValue() : "") + "]");
  return true;
}

VRefPtr<IXmlObject> NewBinder() {
  IXmlObject* made = nullptr;
  EXPECT_TRUE(IConferenceInfoFactory::GetConferenceInfoFactory()->CreateXmlObject(&made));
  return VRefPtr<IXmlObject>(made, true);
}

bool Logged(const std::string& text) {
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.text.find(text) != std::string::npos) return true;
  }
  return false;
}

const char kConference[] =
    "<?xml version=\"1.0\"?>"
    "<conference-info xmlns=\"urn:ietf:params:xml:ns:conference-info\" entity=\"sip:c@x\">"
    "<users>"
    "<user id=\"u1\"><endpoint id=\"e1\"/><endpoint id=\"e2\"/></user>"
    "<other id=\"o\"><endpoint id=\"no\"/></other>"
    "<user id=\"u2\"><endpoint id=\"e3\"/></user>"
    "</users>"
    "</conference-info>";

TEST(XmlObjectTest, EveryMatchingElementIsVisitedInDocumentOrderParentsFirst) {
  Visits visits;
  VRefPtr<IXmlObject> binder = NewBinder();
  EXPECT_EQ(binder->AddParserObject(nullptr, "conference-info", &Record, &visits), 0);
  binder->AddParserObject("conference-info", "users", nullptr, nullptr);
  binder->AddParserObject("users", "user", &Record, &visits);
  binder->AddParserObject("user", "endpoint", &Record, &visits);
  ASSERT_TRUE(binder->DoXmlParse(kConference));
  EXPECT_EQ(visits.seen, (std::vector<std::string>{"conference-info[]", "user[u1]", "endpoint[e1]",
                                                   "endpoint[e2]", "user[u2]", "endpoint[e3]"}));
}

TEST(XmlObjectTest, NodeUnderAnUnknownParentHangsBelowTheRootAndMatchesTheDocumentElement) {
  Visits visits;
  VRefPtr<IXmlObject> binder = NewBinder();
  binder->AddParserObject("no-such-node", "conference-info", &Record, &visits);
  // "users" is not matched at the top: names are matched level by level.
  binder->AddParserObject("Root", "users", &Record, &visits);
  ASSERT_TRUE(binder->DoXmlParse(kConference));
  EXPECT_EQ(visits.seen, (std::vector<std::string>{"conference-info[]"}));
}

TEST(XmlObjectTest, NamesAreComparedExactly) {
  Visits visits;
  VRefPtr<IXmlObject> binder = NewBinder();
  binder->AddParserObject(nullptr, "Conference-Info", &Record, &visits);
  ASSERT_TRUE(binder->DoXmlParse(kConference));
  EXPECT_TRUE(visits.seen.empty());
}

TEST(XmlObjectTest, TextThatIsNotXmlIsRefused) {
  VRefPtr<IXmlObject> binder = NewBinder();
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(binder->DoXmlParse("this is <not xml"));
  EXPECT_TRUE(Logged("** Failed to Use IXmlDocument's Function for Decoding **"));
  EXPECT_FALSE(binder->DoXmlParse(nullptr));
  EXPECT_FALSE(binder->DoXmlParse(""));
}

}  // namespace
