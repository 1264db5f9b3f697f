/*
 * Builds small XML element trees through IXmlElement and checks what the calls return, how the
 * child, attribute and namespace lists end up, how many references are held and what gets logged.
 * A parent's list holds a counted reference to a child, while the child's link back to its parent
 * holds no count and is cleared when the two part. Refused arguments are recognised by their text
 * in a captured log, which is cleared wherever earlier lines could upset a count. Cases that
 * differ only in their input run from tables, and the last two tests compare the live heap before
 * and after a tree's life.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XmlTestSupport.h"

using xmltest::AddChildren;
using xmltest::AnyLines;
using xmltest::ChildNames;
using xmltest::ErrorLines;
using xmltest::HeapLive;
using xmltest::NewAttribute;
using xmltest::NewElement;

namespace {

class XmlElementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The logger's line buffer is made on its first line; make it before heap totals count.
    NewElement("warm")->SetName(nullptr);
    // The null name above is refused with an error line; dropping it lets a test count its own
    // lines from zero.
    qxplatform::LogCaptureClear();
  }
};

// Creation cuts the text once: "a:b:c" gives prefix "a" and name "b:c", so a later colon belongs
// to the name. A leading colon is dropped with an empty prefix, and a trailing one leaves the name
// empty.
TEST_F(XmlElementTest, NameIsSplitAtTheFirstColon) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* local;
  } cases[] = {
      {"p:n", "p", "n"}, {"n", "", "n"}, {":n", "", "n"}, {"p:", "p", ""}, {"a:b:c", "a", "b:c"},
  };
  for (const Case& c : cases) {
    VRefPtr<IXmlElement> e = NewElement(c.name);
    ASSERT_FALSE(e.IsNull()) << c.name;
    EXPECT_STREQ(e->GetPrefix(), c.prefix) << c.name;
    EXPECT_STREQ(e->GetName(), c.local) << c.name;
    EXPECT_STREQ(e->GetValue(), "") << c.name;
    EXPECT_EQ(e->GetParent(), nullptr) << c.name;
  }
}

TEST_F(XmlElementTest, EmptyNameAssertsAndStillMakesTheElement) {
  VRefPtr<IXmlElement> e = NewElement("");
  ASSERT_FALSE(e.IsNull());
  EXPECT_STREQ(e->GetName(), "");
  // Once through the logger, once as the assertion line with its source position.
  EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", "<ASSERT> exp:name && name[0] != '\\0'"))
      << qxplatform::LogCaptureDump();
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZIDAZIZ", "<ASSERT> exp:name && name[0] != '\\0', "))
      << qxplatform::LogCaptureDump();
  // The shorter text begins both lines, so one search counts the logger's line and the assertion
  // line together.
  EXPECT_EQ(ErrorLines("<ASSERT> exp:name && name[0] != '\\0'"), 2);
}

// Only creation splits at a colon. SetName("a:b") leaves the colon in the name and the old prefix
// "p" in place, so a caller who wants a new prefix must set it separately. An empty prefix is
// accepted, unlike an empty name.
TEST_F(XmlElementTest, SetNameStoresTheWholeTextAndKeepsThePrefix) {
  VRefPtr<IXmlElement> e = NewElement("p:n");
  e->SetName("a:b");
  EXPECT_STREQ(e->GetName(), "a:b");
  EXPECT_STREQ(e->GetPrefix(), "p");
  e->SetPrefix("");
  EXPECT_STREQ(e->GetPrefix(), "");
}

TEST_F(XmlElementTest, RefusedSettersLogAndKeepTheOldText) {
  VRefPtr<IXmlElement> e = NewElement("p:n");
  e->SetValue("v", false);
  // Lambdas without captures convert to plain function pointers, which lets a table hold the
  // calls.
  struct Case {
    void (*call)(IXmlElement*);
    const char* logged;
  } cases[] = {
      {[](IXmlElement* x) { x->SetName(nullptr); }, "<Bad Param> (name != NULL), param:0(0x0)"},
      {[](IXmlElement* x) { x->SetName(""); }, "<Bad Param> (name[0] != '\\0'), param:0(0x0)"},
      {[](IXmlElement* x) { x->SetPrefix(nullptr); }, "<Bad Param> (prefix != NULL), param:0(0x0)"},
      {[](IXmlElement* x) { x->SetValue(nullptr, true); },
       "<Bad Param> (value != NULL), param:0(0x0)"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    // One element serves all the cases, so text changed by a refused call would also show up in
    // the cases after it.
    c.call(e.Get());
    EXPECT_EQ(ErrorLines(c.logged), 1) << c.logged << "\n" << qxplatform::LogCaptureDump();
    EXPECT_STREQ(e->GetName(), "n");
    EXPECT_STREQ(e->GetPrefix(), "p");
    EXPECT_STREQ(e->GetValue(), "v");
  }
}

TEST_F(XmlElementTest, SetValueDecodesOnlyWhenAsked) {
  VRefPtr<IXmlElement> e = NewElement("n");
  e->SetValue("a&amp;b&#233;", true);
  // Decoding turns &amp; into & and &#233; into U+00E9, which is the two bytes C3 A9 in UTF-8.
  // With false the text is stored exactly as given.
  EXPECT_STREQ(e->GetValue(), "a&b\xC3\xA9");
  e->SetValue("a&amp;b", false);
  EXPECT_STREQ(e->GetValue(), "a&amp;b");
}

// Counting and fetching by name treat "item" and "ITEM" as namesakes, but SearchElement and
// GetSameNamePos compare exactly. A name that GetElement finds can therefore be missed by
// SearchElement, as "Item" is here.
TEST_F(XmlElementTest, ChildLookupsByNameIgnoreCaseAndSearchesDoNot) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "item,Other,ITEM");
  EXPECT_EQ(root->GetElementCount("Item"), 2u);
  ASSERT_NE(root->GetElement("Item", 0), nullptr);
  EXPECT_EQ(root->GetElement("Item", 0), root->GetElement(0u));
  // The index counts matches, not children: the matches for "item" are children 0 and 2, so match
  // 1 is child 2 and match 2 does not exist.
  EXPECT_EQ(root->GetElement("item", 1), root->GetElement(2u));
  EXPECT_EQ(root->GetElement("item", 2), nullptr);
  EXPECT_EQ(root->SearchElement(0, "Item"), nullptr);
  EXPECT_EQ(root->SearchElement(0, "ITEM"), root->GetElement(2u));
  // The two positions among namesakes: case-sensitive, so each ITEM/item stands alone.
  EXPECT_EQ(root->GetElement(2u)->GetSameNamePos(), 1u);
  EXPECT_EQ(root->GetElement(0u)->GetSiblingCount("iTeM"), 2u);
}

// The prefix is kept apart from the name, so a qualified "p:item" matches nothing in a lookup,
// while "item" finds the child whatever its prefix.
TEST_F(XmlElementTest, LookupsCompareTheLocalNameOnly) {
  VRefPtr<IXmlElement> root = NewElement("r");
  root->AddElement("p:item", "", INDEX_LAST);
  EXPECT_EQ(root->GetElementCount("item"), 1u);
  EXPECT_EQ(root->GetElementCount("p:item"), 0u);
  EXPECT_NE(root->SearchElement(0, "item"), nullptr);
}

TEST_F(XmlElementTest, CountAndIndexLimits) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "a,b,c");
  // A null name gives -1 as an unsigned value, not zero. A loop that runs up to this count without
  // checking the name first would run far past the list.
  EXPECT_EQ(root->GetElementCount(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(ErrorLines("<Bad Param> (name != NULL), param:0(0x0), ret:-1(0xffffffff)"), 1)
      << qxplatform::LogCaptureDump();
  EXPECT_EQ(root->GetElement(nullptr, 0), nullptr);
  EXPECT_EQ(root->GetElement(5u), nullptr);
  EXPECT_EQ(root->GetElement(3u), nullptr);
  EXPECT_STREQ(root->GetElement(2u)->GetName(), "c");
  // Equal addresses show that both calls return a reference to one list, not a fresh copy.
  EXPECT_EQ(&root->GetElementAll(), &root->GetElementAll());
  EXPECT_EQ(root->GetElementAll().Size(), 3u);
  EXPECT_EQ(root->GetElementAll()[1].Get(), root->GetElement(1u));
}

// Without a parent there is no list to consult, so the element counts itself as one sibling and
// the name argument has no effect, even when it is null or differs from the element's own name.
TEST_F(XmlElementTest, RootIsItsOnlySibling) {
  VRefPtr<IXmlElement> root = NewElement("r");
  EXPECT_EQ(root->GetSiblingCount(), 1u);
  EXPECT_EQ(root->GetSiblingCount("other"), 1u);
  EXPECT_EQ(root->GetSiblingCount(nullptr), 1u);
  EXPECT_EQ(root->GetSibling(0), root.Get());
  EXPECT_EQ(root->GetSibling(1), nullptr);
  EXPECT_EQ(root->GetSameNamePos(), 1u);
}

// These queries go through the parent's list and include the element itself. For the last child of
// a,b,a the count is 3, the namesakes of "A" are 2 because case is ignored, and its own place
// among namesakes is 2, since that position starts at 1 while GetSibling starts at 0.
TEST_F(XmlElementTest, SiblingsComeFromTheParent) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "a,b,a");
  IXmlElement* secondA = root->GetElement(2u);
  EXPECT_EQ(secondA->GetParent(), root.Get());
  EXPECT_EQ(secondA->GetSiblingCount(), 3u);
  EXPECT_EQ(secondA->GetSiblingCount("A"), 2u);
  EXPECT_EQ(secondA->GetSibling(1), root->GetElement(1u));
  EXPECT_EQ(secondA->GetSibling(3), nullptr);
  EXPECT_EQ(secondA->GetSameNamePos(), 2u);
  EXPECT_EQ(root->GetElement(0u)->GetSameNamePos(), 1u);
  EXPECT_EQ(root->GetElement(1u)->GetSameNamePos(), 1u);
}

// An index at or past the end appends: with three children, 3, 99 and INDEX_LAST all give a,b,c,x.
// A smaller index puts the new child before the one now standing there.
TEST_F(XmlElementTest, AddElementInsertsAtTheIndexOrAppends) {
  struct Case {
    uint32_t index;
    const char* expected;
  } cases[] = {
      {INDEX_LAST, "a,b,c,x"}, {99, "a,b,c,x"}, {3, "a,b,c,x"}, {0, "x,a,b,c"}, {1, "a,x,b,c"},
  };
  for (const Case& c : cases) {
    VRefPtr<IXmlElement> root = NewElement("r");
    AddChildren(root.Get(), "a,b,c");
    VRefPtr<IXmlElement> x = NewElement("x");
    root->AddElement(x.Get(), c.index);
    EXPECT_EQ(ChildNames(root.Get()), c.expected) << c.index;
    EXPECT_EQ(x->GetParent(), root.Get());
    // One reference belongs to the local x and one to the parent's list.
    EXPECT_EQ(x->GetRefCnt(), 2);
  }
}

TEST_F(XmlElementTest, AddElementFrontAndByNameLinkTheChild) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "a,b");
  VRefPtr<IXmlElement> x = NewElement("x");
  root->AddElementFront(x.Get());
  EXPECT_EQ(ChildNames(root.Get()), "x,a,b");
  EXPECT_EQ(x->GetParent(), root.Get());

  // The form that takes a name splits it as creation does and returns a plain pointer, which stays
  // usable only while the tree, or a reference taken from it, keeps the child alive.
  IXmlElement* made = root->AddElement("p:y", "text", 1);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ChildNames(root.Get()), "x,y,a,b");
  EXPECT_STREQ(made->GetPrefix(), "p");
  EXPECT_STREQ(made->GetValue(), "text");
  EXPECT_EQ(made->GetParent(), root.Get());
  EXPECT_EQ(made->GetRefCnt(), 1);  // the tree holds the only reference

  // A null value is taken as empty text here, whereas a null name is refused and leaves the list
  // unchanged.
  EXPECT_STREQ(root->AddElement("z", nullptr, INDEX_LAST)->GetValue(), "");
  EXPECT_EQ(root->AddElement(nullptr, "v", INDEX_LAST), nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (name!= NULL)"), 1);
  EXPECT_EQ(ChildNames(root.Get()), "x,y,a,b,z");
}

TEST_F(XmlElementTest, MissingChildIsRefusedWithItsLine) {
  VRefPtr<IXmlElement> root = NewElement("r");
  root->AddElement(static_cast<IXmlElement*>(nullptr), INDEX_LAST);
  root->AddElementFront(nullptr);
  // The cast is needed because DeleteElement also takes a name, and a bare nullptr would fit
  // either pointer overload.
  root->DeleteElement(static_cast<IXmlElement*>(nullptr));
  EXPECT_EQ(ErrorLines("<Bad Param> (element != NULL), param:0(0x0)"), 3)
      << qxplatform::LogCaptureDump();
  EXPECT_EQ(root->GetElementCount(), 0u);
}

// The index picks a namesake to insert before, compared with case. In a,b,a the namesakes of "a"
// are children 0 and 2, so index 1 gives a,b,*a,a. An index past the last namesake goes right
// after it, so "b" with 2 gives a,b,*b,a. The upper limit is the number of children, not of
// namesakes: 3 is accepted and 4 refused. With no namesake the call fails, even for index 0.
TEST_F(XmlElementTest, AddElementSameNamePlacesAmongNamesakes) {
  struct Case {
    const char* newName;
    uint32_t index;
    bool ok;
    const char* expected;  // names, the new child marked with '*'
    const char* logged;
  } cases[] = {
      {"a", 0, true, "*a,a,b,a", nullptr},
      {"a", 1, true, "a,b,*a,a", nullptr},
      {"a", 2, true, "a,b,a,*a", nullptr},
      {"a", 3, true, "a,b,a,*a", nullptr},
      {"b", 0, true, "a,*b,b,a", nullptr},
      {"b", 2, true, "a,b,*b,a", nullptr},
      {"a", 4, false, "a,b,a", "bad index:4, total:3"},
      {"c", 0, false, "a,b,a", "can't find element, i:0, total3, name:c"},
      {"A", 0, false, "a,b,a", "can't find element, i:0, total3, name:A"},
      {"a", INDEX_LAST, false, "a,b,a",
       "<Bad Param> (index != INDEX_LAST), param:-1(0xffffffff), ret:0(0x0)"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    VRefPtr<IXmlElement> root = NewElement("r");
    AddChildren(root.Get(), "a,b,a");
    VRefPtr<IXmlElement> fresh = NewElement(c.newName);
    EXPECT_EQ(root->AddElementSameName(fresh.Get(), c.index), c.ok) << c.newName << c.index;
    std::string names;
    for (uint32_t i = 0; i < root->GetElementCount(); ++i) {
      if (i) names += ',';
      // The new child shares its name with others, so only its address tells it apart.
      if (root->GetElement(i) == fresh.Get()) names += '*';
      names += root->GetElement(i)->GetName();
    }
    EXPECT_EQ(names, c.expected) << c.newName << c.index;
    // A refused child must not keep a parent link, since it never entered the list.
    EXPECT_EQ(fresh->GetParent(), c.ok ? root.Get() : nullptr);
    if (c.logged) {
      EXPECT_EQ(ErrorLines(c.logged), 1) << c.logged << "\n" << qxplatform::LogCaptureDump();
    }
  }
  VRefPtr<IXmlElement> root = NewElement("r");
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(root->AddElementSameName(nullptr, 0));
  EXPECT_EQ(ErrorLines("<Bad Param> (element), ret:0(0x0)"), 1);
}

TEST_F(XmlElementTest, ReplaceElementSwapsTheChildAndItsLinks) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "a,b");
  // A counted reference keeps the old child alive after the list drops it, so its parent link and
  // count can still be read.
  VRefPtr<IXmlElement> oldB = root->GetElement(1u);
  VRefPtr<IXmlElement> x = NewElement("x");
  EXPECT_TRUE(root->ReplaceElement(x.Get(), 1u));
  EXPECT_EQ(ChildNames(root.Get()), "a,x");
  EXPECT_EQ(x->GetParent(), root.Get());
  EXPECT_EQ(oldB->GetParent(), nullptr);
  EXPECT_EQ(oldB->GetRefCnt(), 1);  // the list let go of it

  VRefPtr<IXmlElement> y = NewElement("y");
  EXPECT_TRUE(root->ReplaceElement(root->GetElement(0u), y.Get()));
  EXPECT_EQ(ChildNames(root.Get()), "y,x");
  // The old child is looked up in the list. It was replaced above, so the call fails and y is not
  // placed a second time.
  EXPECT_FALSE(root->ReplaceElement(oldB.Get(), y.Get()));  // not a child
  // The same object in its own place stays linked.
  EXPECT_TRUE(root->ReplaceElement(x.Get(), x.Get()));
  // Old and new are one object here. Clearing the old child's parent after linking the new one
  // would leave x listed but without a parent.
  EXPECT_EQ(x->GetParent(), root.Get());
  EXPECT_EQ(x->GetRefCnt(), 2);

  qxplatform::LogCaptureClear();
  // An index past the end returns false without a log line, while a null argument is logged.
  // Callers must check the result, because the log does not show this case.
  EXPECT_FALSE(root->ReplaceElement(x.Get(), 2u));
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  EXPECT_FALSE(root->ReplaceElement(static_cast<IXmlElement*>(nullptr), 0u));
  EXPECT_EQ(ErrorLines("<Bad Param> (element != NULL), param:0(0x0), ret:0(0x0)"), 1);
  EXPECT_FALSE(root->ReplaceElement(x.Get(), static_cast<IXmlElement*>(nullptr)));
  // The log was not cleared after the previous null argument, so this is a running total of 2.
  EXPECT_EQ(ErrorLines("<Bad Param> (element != NULL), param:0(0x0), ret:0(0x0)"), 2);
  EXPECT_FALSE(root->ReplaceElement(static_cast<IXmlElement*>(nullptr), x.Get()));
  EXPECT_EQ(ErrorLines("<Bad Param> (oldElement != NULL), param:0(0x0), ret:0(0x0)"), 1);
  EXPECT_EQ(ChildNames(root.Get()), "y,x");

  VRefPtr<IXmlElement> empty = NewElement("e");
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(empty->ReplaceElement(x.Get(), 0u));
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
}

TEST_F(XmlElementTest, DeleteElementRemovesOneChildAndUnlinksIt) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "a,b,A,c");
  VRefPtr<IXmlElement> firstA = root->GetElement(0u);
  // "A" removes the lower-case "a" at position 0, because the first match wins when case is
  // ignored. The exact "A" further on stays.
  root->DeleteElement("A");  // only the first namesake, case ignored
  EXPECT_EQ(ChildNames(root.Get()), "b,A,c");
  EXPECT_EQ(firstA->GetParent(), nullptr);

  VRefPtr<IXmlElement> c = root->GetElement(2u);
  root->DeleteElement(c.Get());
  EXPECT_EQ(ChildNames(root.Get()), "b,A");
  EXPECT_EQ(c->GetParent(), nullptr);
  EXPECT_EQ(c->GetRefCnt(), 1);

  // Deleting something that is not there, by pointer, name or index, leaves the list as it was.
  // For an index this differs from DeleteAttribute, which clamps to the last entry.
  root->DeleteElement(c.Get());  // no longer a child
  root->DeleteElement("zzz");
  root->DeleteElement(7u);
  EXPECT_EQ(ChildNames(root.Get()), "b,A");
  root->DeleteElement(1u);
  EXPECT_EQ(ChildNames(root.Get()), "b");
  qxplatform::LogCaptureClear();
  root->DeleteElement(static_cast<const char*>(nullptr));
  EXPECT_EQ(ErrorLines("<Bad Param> (name != NULL), param:0(0x0)"), 1);
}

// Children are tried in order and the first match wins: "Id" with "TWO" fits both child 1
// (ID="Two") and child 2 (id="two"), and child 1 is returned.
TEST_F(XmlElementTest, ElementByAttributeIgnoresCaseOfNameAndValue) {
  VRefPtr<IXmlElement> root = NewElement("r");
  AddChildren(root.Get(), "a,b,c");
  root->GetElement(0u)->AddAttribute("id", "one", false);
  root->GetElement(1u)->AddAttribute("ID", "Two", false);
  root->GetElement(2u)->AddAttribute("id", "two", false);
  EXPECT_EQ(root->GetElementByAttribute("Id", "TWO"), root->GetElement(1u));
  EXPECT_EQ(root->GetElementByAttribute("id", "one"), root->GetElement(0u));
  EXPECT_EQ(root->GetElementByAttribute("id", "three"), nullptr);
  EXPECT_EQ(root->GetElementByAttribute("name", "one"), nullptr);
  EXPECT_EQ(root->GetElementByAttribute("id", nullptr), nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (value != NULL)"), 1);
  EXPECT_EQ(root->GetElementByAttribute(nullptr, "one"), nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (name != NULL)"), 1);
}

// Attribute names are unique without regard to case. Adding "ID" to [id, x] first takes out "id"
// and then appends, giving [x, ID], so a replaced attribute loses its place and the encoded text
// shows the new order.
TEST_F(XmlElementTest, AttributeOfTheSameNameIsReplacedAndGoesLast) {
  VRefPtr<IXmlElement> e = NewElement("e");
  e->AddAttribute("id", "1", false);
  e->AddAttribute("x", "2", false);
  VRefPtr<IXmlAttribute> upper = NewAttribute("ID", "3");
  e->AddAttribute(upper.Get());
  ASSERT_EQ(e->GetAttributeCount(), 2u);
  EXPECT_STREQ(e->GetAttribute(0u)->GetName(), "x");
  EXPECT_EQ(e->GetAttribute(1u), upper.Get());
  EXPECT_EQ(e->GetAttribute("iD"), upper.Get());
  EXPECT_EQ(e->GetAttribute(2u), nullptr);
  VString out;
  e->Encode(out, false, false);
  EXPECT_STREQ(out, "<e x=\"2\" ID=\"3\"/>");
  // Adding the attribute it already holds keeps it alive and in the list.
  e->AddAttribute(upper.Get());
  EXPECT_EQ(e->GetAttributeCount(), 2u);
  EXPECT_EQ(e->GetAttribute(1u), upper.Get());
  // One reference is held by upper and one by the list. Adding the attribute again must neither
  // leak a reference nor drop one too many.
  EXPECT_EQ(upper->GetRefCnt(), 2);
}

// A null value is refused for an attribute, whereas AddElement takes a null value as empty text.
// The refused calls must leave the list empty.
TEST_F(XmlElementTest, AttributeArgumentsAreChecked) {
  VRefPtr<IXmlElement> e = NewElement("e");
  struct Case {
    void (*call)(IXmlElement*);
    const char* logged;
  } cases[] = {
      {[](IXmlElement* x) { x->AddAttribute(nullptr, "v", false); },
       "<Bad Param> (name != NULL), param:0(0x0)"},
      {[](IXmlElement* x) { x->AddAttribute("", "v", false); },
       "<Bad Param> (name[0] != '\\0'), param:0(0x0)"},
      {[](IXmlElement* x) { x->AddAttribute("n", nullptr, false); },
       "<Bad Param> (value != NULL), param:0(0x0)"},
      {[](IXmlElement* x) { x->AddAttribute(static_cast<IXmlAttribute*>(nullptr)); },
       "<Bad Param> (attribute != NULL), param:0(0x0)"},
      {[](IXmlElement* x) { (void)x->GetAttribute(static_cast<const char*>(nullptr)); },
       "<Bad Param> (name != NULL), param:0(0x0), ret:0(0x0)"},
      {[](IXmlElement* x) { (void)x->GetAttribute(""); },
       "<Bad Param> (name[0] != '\\0'), param:0(0x0), ret:0(0x0)"},
      {[](IXmlElement* x) { x->DeleteAttribute(static_cast<const char*>(nullptr)); },
       "<Bad Param> (name != NULL), param:0(0x0)"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    c.call(e.Get());
    EXPECT_EQ(ErrorLines(c.logged), 1) << c.logged << "\n" << qxplatform::LogCaptureDump();
    EXPECT_EQ(e->GetAttributeCount(), 0u);
  }
  // The last argument asks for decoding, as in SetValue, so the entity is stored as a plain &.
  e->AddAttribute("n", "a&amp;b", true);
  EXPECT_STREQ(e->GetAttribute("n")->GetValue(), "a&b");
}

TEST_F(XmlElementTest, DeleteAttributeByIndexClampsToTheLast) {
  VRefPtr<IXmlElement> e = NewElement("e");
  // The suffix matters: a plain 0 would convert to a null name pointer as readily as to an index.
  e->DeleteAttribute(0u);  // none: nothing happens
  e->AddAttribute("a", "1", false);
  e->AddAttribute("b", "2", false);
  e->AddAttribute("c", "3", false);
  // With three attributes, index 7 is cut to 2 and "c" goes. An index that is too large therefore
  // still removes an attribute, and only an empty list makes the call do nothing.
  e->DeleteAttribute(7u);
  ASSERT_EQ(e->GetAttributeCount(), 2u);
  EXPECT_STREQ(e->GetAttribute(1u)->GetName(), "b");
  e->DeleteAttribute(0u);
  ASSERT_EQ(e->GetAttributeCount(), 1u);
  EXPECT_STREQ(e->GetAttribute(0u)->GetName(), "b");
  e->DeleteAttribute("B");
  EXPECT_EQ(e->GetAttributeCount(), 0u);
}

// The lookup compares the namespace name without regard to case, never the prefix. With false it
// looks at the element alone; with true it also climbs through the parents, so the leaf reaches
// "urn:mid" one level up and "urn:Top" two levels up.
TEST_F(XmlElementTest, NamespacesAreFoundByNameHereOrAbove) {
  VRefPtr<IXmlElement> root = NewElement("r");
  EXPECT_TRUE(root->AddNamespace("", "urn:Top"));
  EXPECT_TRUE(root->AddNamespace(nullptr, "urn:dup"));
  IXmlElement* mid = root->AddElement("m", "", INDEX_LAST);
  EXPECT_TRUE(mid->AddNamespace("p", "urn:mid"));
  IXmlElement* leaf = mid->AddElement("l", "", INDEX_LAST);
  EXPECT_EQ(root->GetNamespaceCount(), 2u);
  EXPECT_STREQ(root->GetNamespace(0u)->GetLocalPart(), "urn:Top");
  EXPECT_EQ(root->GetNamespace(2u), nullptr);

  EXPECT_EQ(leaf->GetNamespace("urn:top", false), nullptr);
  EXPECT_EQ(leaf->GetNamespace("URN:TOP", true), root->GetNamespace(0u));
  EXPECT_EQ(leaf->GetNamespace("urn:mid", true), mid->GetNamespace(0u));
  EXPECT_EQ(mid->GetNamespace("urn:mid", false), mid->GetNamespace(0u));
  EXPECT_EQ(leaf->GetNamespace("p", true), nullptr);  // by name, not by prefix
  EXPECT_EQ(leaf->GetNamespace("urn:none", true), nullptr);

  qxplatform::LogCaptureClear();
  EXPECT_EQ(leaf->GetNamespace(nullptr, true), nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (localPart != NULL), param:0(0x0), ret:0(0x0)"), 1);
  EXPECT_EQ(leaf->GetNamespace("", true), nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (localPart[0] != '\\0'), param:0(0x0), ret:0(0x0)"), 1);
}

TEST_F(XmlElementTest, NamespaceListKeepsDuplicatesAndDeletesTheFirst) {
  VRefPtr<IXmlElement> e = NewElement("e");
  e->AddNamespace(static_cast<IXmlNamespace*>(nullptr));  // ignored
  EXPECT_TRUE(e->AddNamespace("a", "urn:x"));
  EXPECT_TRUE(e->AddNamespace("b", "URN:X"));
  EXPECT_EQ(e->GetNamespaceCount(), 2u);
  e->AddNamespace(e->GetNamespace(0u));  // shared again, no duplicate test
  EXPECT_EQ(e->GetNamespaceCount(), 3u);
  // The list holds a, b and a again, and all three match. Only the first entry goes, leaving b and
  // the second a, so the shared namespace object is still listed.
  e->DeleteNamespace("urn:X");
  ASSERT_EQ(e->GetNamespaceCount(), 2u);
  EXPECT_STREQ(e->GetNamespace(0u)->GetPrefix(), "b");
  e->DeleteNamespace("urn:none");
  EXPECT_EQ(e->GetNamespaceCount(), 2u);

  qxplatform::LogCaptureClear();
  e->DeleteNamespace(nullptr);
  EXPECT_EQ(ErrorLines("<Bad Param> (localPart != NULL), param:0(0x0)"), 1);
  // A namespace without a name cannot be created, so the call returns false and the list keeps its
  // two entries.
  EXPECT_FALSE(e->AddNamespace("p", nullptr));
  EXPECT_EQ(ErrorLines("CreateNamespace() fail"), 1);
  EXPECT_EQ(e->GetNamespaceCount(), 2u);
}

// Attributes, namespaces and children are added to what the target already has, while its name and
// value stay. Copied attributes follow the usual replacement rule: [ID, z] takes in "id" and
// becomes [z, id], then "k" is appended.
TEST_F(XmlElementTest, CopyElementSharesContentAndTakesThePrefix) {
  VRefPtr<IXmlElement> source = NewElement("s:src");
  source->SetValue("sv", false);
  source->AddAttribute("id", "new", false);
  source->AddAttribute("k", "v", false);
  source->AddNamespace("s", "urn:s");
  AddChildren(source.Get(), "a,b");

  VRefPtr<IXmlElement> target = NewElement("t");
  target->SetValue("tv", false);
  target->AddAttribute("ID", "old", false);
  target->AddAttribute("z", "1", false);
  AddChildren(target.Get(), "c");

  EXPECT_TRUE(target->CopyElement(source.Get()));
  EXPECT_STREQ(target->GetName(), "t");
  EXPECT_STREQ(target->GetValue(), "tv");
  EXPECT_STREQ(target->GetPrefix(), "s");
  ASSERT_EQ(target->GetAttributeCount(), 3u);
  EXPECT_STREQ(target->GetAttribute(0u)->GetName(), "z");
  EXPECT_EQ(target->GetAttribute(1u), source->GetAttribute(0u));  // shared, not duplicated
  EXPECT_EQ(target->GetAttribute(2u), source->GetAttribute(1u));
  EXPECT_EQ(target->GetNamespace(0u), source->GetNamespace(0u));
  EXPECT_EQ(ChildNames(target.Get()), "c,a,b");
  EXPECT_EQ(ChildNames(source.Get()), "a,b");
  // The two children now stand in both lists but have a single parent link. Walking up from them
  // leads to the target, even though the source still lists them.
  EXPECT_EQ(source->GetElement(0u)->GetParent(), target.Get());  // the last adder
  EXPECT_EQ(target->GetElement(1u), source->GetElement(0u));

  qxplatform::LogCaptureClear();
  EXPECT_FALSE(target->CopyElement(nullptr));
  EXPECT_EQ(ErrorLines("<Bad Param> (element != NULL), param:0(0x0), ret:0(0x0)"), 1);
}

// Mode 0 compares names and mode 1 compares values, both with case. At each level the children are
// tested before the search enters them: under a, x fails and t2 matches, so t2 is returned
// although t1 comes earlier in document order.
TEST_F(XmlElementTest, SearchElementTestsDirectChildrenBeforeGoingDeeper) {
  // r -> a -> [x -> t(v1), t(v2)], c -> t(v3)
  VRefPtr<IXmlElement> root = NewElement("r");
  IXmlElement* a = root->AddElement("a", "", INDEX_LAST);
  IXmlElement* x = a->AddElement("x", "", INDEX_LAST);
  IXmlElement* t1 = x->AddElement("t", "v1", INDEX_LAST);
  IXmlElement* t2 = a->AddElement("t", "v2", INDEX_LAST);
  IXmlElement* c = root->AddElement("c", "", INDEX_LAST);
  IXmlElement* t3 = c->AddElement("t", "v3", INDEX_LAST);

  EXPECT_EQ(root->SearchElement(0, "t"), t2);
  EXPECT_EQ(x->SearchElement(0, "t"), t1);
  EXPECT_EQ(c->SearchElement(0, "t"), t3);
  EXPECT_EQ(root->SearchElement(0, "c"), c);
  EXPECT_EQ(root->SearchElement(1, "v1"), t1);
  EXPECT_EQ(root->SearchElement(1, "v3"), t3);
  EXPECT_EQ(root->SearchElement(1, "V3"), nullptr);
  EXPECT_EQ(root->SearchElement(0, "r"), nullptr);  // never the start element
  EXPECT_EQ(t1->SearchElement(0, "t"), nullptr);
}

// A child's subtree is collected before the child itself, which puts the grandchild ahead of the
// child. The start element is left out despite its matching name, "X" fails on case, and new
// matches go after the entry already in the vector.
TEST_F(XmlElementTest, SearchElementsCollectsInPostOrderAfterWhatWasThere) {
  // x -> x -> x, and a sibling x with a value
  VRefPtr<IXmlElement> start = NewElement("x");
  IXmlElement* child = start->AddElement("x", "", INDEX_LAST);
  IXmlElement* grandchild = child->AddElement("x", "", INDEX_LAST);
  IXmlElement* sibling = start->AddElement("x", "val", INDEX_LAST);
  start->AddElement("X", "", INDEX_LAST);
  VRefPtr<IXmlElement> earlier = NewElement("earlier");

  Vector<VRefPtr<IXmlElement> > result;
  result.PushBack(earlier);
  start->SearchElements(0, "x", result);
  ASSERT_EQ(result.Size(), 4u);
  EXPECT_EQ(result[0].Get(), earlier.Get());
  EXPECT_EQ(result[1].Get(), grandchild);
  EXPECT_EQ(result[2].Get(), child);
  EXPECT_EQ(result[3].Get(), sibling);
  EXPECT_EQ(grandchild->GetRefCnt(), 2);  // the result holds references

  Vector<VRefPtr<IXmlElement> > byValue;
  start->SearchElements(1, "val", byValue);
  ASSERT_EQ(byValue.Size(), 1u);
  EXPECT_EQ(byValue[0].Get(), sibling);
}

TEST_F(XmlElementTest, UnknownSearchModeIsLogged) {
  VRefPtr<IXmlElement> root = NewElement("r");
  IXmlElement* a = root->AddElement("a", "", INDEX_LAST);
  a->AddElement("b", "", INDEX_LAST);
  root->AddElement("c", "", INDEX_LAST);
  const char* line = "XmlElement::SearchElement() Unknown type: 2";

  // The single search gives up after the first unknown mode, so one line is logged although three
  // elements lie below the root.
  EXPECT_EQ(root->SearchElement(2, "a"), nullptr);
  EXPECT_EQ(ErrorLines(line), 1);

  qxplatform::LogCaptureClear();
  VRefPtr<IXmlElement> leaf = NewElement("l");
  EXPECT_EQ(leaf->SearchElement(2, "a"), nullptr);
  // The mode is examined only when there is a child to compare, so a leaf returns null without
  // logging anything.
  EXPECT_EQ(AnyLines(line), 0);

  qxplatform::LogCaptureClear();
  Vector<VRefPtr<IXmlElement> > result;
  root->SearchElements(2, "a", result);
  EXPECT_EQ(result.Size(), 0u);
  EXPECT_EQ(ErrorLines(line), 3);  // once for every element below the start
}

// Null and empty search text are refused with different lines. The calls that return nothing log
// no ret part, and they must leave the result vector as it was.
TEST_F(XmlElementTest, SearchArgumentsAreChecked) {
  VRefPtr<IXmlElement> root = NewElement("r");
  root->AddElement("a", "", INDEX_LAST);
  Vector<VRefPtr<IXmlElement> > result;
  struct Case {
    void (*call)(IXmlElement*, Vector<VRefPtr<IXmlElement> >&);
    const char* logged;
  } cases[] = {
      {[](IXmlElement* e, Vector<VRefPtr<IXmlElement> >&) { (void)e->SearchElement(0, nullptr); },
       "<Bad Param> (source), ret:0(0x0)"},
      {[](IXmlElement* e, Vector<VRefPtr<IXmlElement> >&) { (void)e->SearchElement(0, ""); },
       "<Bad Param> ((V_STRLEN(source) > 0)), param:0(0x0), ret:0(0x0)"},
      {[](IXmlElement* e, Vector<VRefPtr<IXmlElement> >& r) { e->SearchElements(0, nullptr, r); },
       "<Bad Param> (source)"},
      {[](IXmlElement* e, Vector<VRefPtr<IXmlElement> >& r) { e->SearchElements(0, "", r); },
       "<Bad Param> ((V_STRLEN(source) > 0)), param:0(0x0)"},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    c.call(root.Get(), result);
    EXPECT_EQ(ErrorLines(c.logged), 1) << c.logged << "\n" << qxplatform::LogCaptureDump();
  }
  EXPECT_EQ(result.Size(), 0u);
}

TEST_F(XmlElementTest, DestroyedParentUnlinksItsSurvivingChildren) {
  VRefPtr<IXmlElement> kept;
  VRefPtr<IXmlElement> keptGrandchild;
  {
    VRefPtr<IXmlElement> root = NewElement("r");
    IXmlElement* a = root->AddElement("a", "", INDEX_LAST);
    // Only this reference outlives a, which is held by nothing but the root's list and is
    // destroyed along with it.
    keptGrandchild = a->AddElement("g", "", INDEX_LAST);
    kept = root->AddElement("b", "", INDEX_LAST);
    EXPECT_EQ(kept->GetParent(), root.Get());
  }
  // The root is gone by now. Had its destructor not cleared this link, GetParent would return a
  // pointer to freed memory.
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_EQ(kept->GetRefCnt(), 1);
  EXPECT_EQ(keptGrandchild->GetParent(), nullptr);  // its parent a died with the root
  EXPECT_EQ(keptGrandchild->GetRefCnt(), 1);
}

TEST_F(XmlElementTest, TreeIsFreedWithItsLastReference) {
  // Taken before the tree exists and compared after its scope ends, when the last reference has
  // been released. The fixture has already made the logger's buffer, which would otherwise count
  // as growth.
  const int before = HeapLive();
  {
    VRefPtr<IXmlElement> root = NewElement("r");
    root->AddNamespace("p", "urn:p");
    for (int i = 0; i < 20; ++i) {
      IXmlElement* c = root->AddElement("p:c", "value", INDEX_LAST);
      c->AddAttribute("id", "x", false);
      c->AddElement("leaf", "", INDEX_LAST);
    }
    // Removing a child halfway checks that its attribute and leaf are freed too, not just those of
    // children that live until the root goes.
    root->DeleteElement(3u);
    EXPECT_GT(HeapLive(), before);
  }
  EXPECT_EQ(HeapLive(), before);
}

TEST_F(XmlElementTest, VeryDeepTreeIsDestroyedWithoutDeepRecursion) {
  // A received body may nest far deeper than a thread's stack would allow recursive teardown.
  const int before = HeapLive();
  {
    VRefPtr<IXmlElement> root = NewElement("r");
    IXmlElement* at = root.Get();
    // The loop makes a chain of 200000 levels. At i = 0, 1000, 2000 and so on a side leaf is added
    // first, so at those 200 levels the chain continues through the second child. Teardown that
    // followed just the first child would miss the rest of the tree and leave the heap total
    // higher.
    for (int i = 0; i < 200000; ++i) {
      at = at->AddElement("d", "", INDEX_LAST);
      if (i % 1000 == 0) at->AddElement("side", "", INDEX_LAST);
    }
  }
  EXPECT_EQ(HeapLive(), before);
}

}  // namespace
