/*
 * Checks a doubly linked list of untyped pointers through its interface: order in both directions,
 * positions, removal, block allocation and behaviour on misuse. Most tests build a list, change it
 * and compare a full walk with the expected addresses. Memory tests read the allocator's total
 * before and after, and misuse tests search the captured log for assertion texts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVPtrList.h"
#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"

namespace {

// The factory writes the new list into the holder's slot, and the holder releases it when the test
// ends.
VRefPtr<IVPtrList> NewList() {
  VRefPtr<IVPtrList> list;
  EXPECT_TRUE(IBaseApi::GetBaseFactory()->CreatePtrList(&list));
  return list;
}

// GetNext returns the current element and moves p on, so the loop has no step of its own. An empty
// list has a null head position and gives an empty vector.
std::vector<void*> Forward(IVPtrList* list) {
  std::vector<void*> out;
  for (__VPOSITION* p = list->GetHeadPosition(); p;) out.push_back(list->GetNext(p));
  return out;
}

// Follows the backward links, so a node linked correctly in one direction only shows up as a
// difference from Forward.
std::vector<void*> Backward(IVPtrList* list) {
  std::vector<void*> out;
  for (__VPOSITION* p = list->GetTailPosition(); p;) out.push_back(list->GetPrev(p));
  return out;
}

// The total covers whatever else is allocated as well, so the tests use it for differences, not as
// an absolute number.
int HeapTotal() {
  int total = 0;
  IVMemAlloc_Get()->GetHeapSize(&total, nullptr);
  return total;
}

// Looks for at least one matching line, so the log must be cleared beforehand or an older
// assertion would satisfy it.
bool Asserted(const char* text) {
  return !basetest::LinesContaining("ZIDAZIZ", std::string("<ASSERT> exp:") + text).empty();
}

// Just the addresses matter, since the list stores pointers. At file scope they can also be used
// in the lambdas below, which may not capture anything.
int a, b, c, p, q;

TEST(VPtrListTest, HeadAndTailAdditionsKeepTheirOrder) {
  auto list = NewList();
  list->AddTail(&a);
  list->AddTail(&b);
  list->AddHead(&c);
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&c, &a, &b}));
  EXPECT_EQ(Backward(list.Get()), (std::vector<void*>{&b, &a, &c}));
  EXPECT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetSize(), 3);
  EXPECT_EQ(list->GetHead(), &c);
  EXPECT_EQ(list->GetTail(), &b);
  EXPECT_EQ(list->FindIndex(3), nullptr);
  EXPECT_EQ(list->FindIndex(-1), nullptr);
  EXPECT_EQ(list->GetAt(list->FindIndex(1)), &a);
  EXPECT_EQ(list->Find(&a, nullptr), list->FindIndex(1));
  // The search starts behind the given position, so a start on the element itself does not find it
  // again.
  EXPECT_EQ(list->Find(&a, list->FindIndex(1)), nullptr);
  EXPECT_EQ(list->Find(&p, nullptr), nullptr);
}

TEST(VPtrListTest, InsertWithNullPositionGoesToTheEnds) {
  auto list = NewList();
  list->AddTail(&a);
  list->InsertBefore(nullptr, &b);
  list->InsertAfter(nullptr, &c);
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&b, &a, &c}));
  // The position stays valid while neighbours are inserted, so one lookup serves both calls.
  __VPOSITION* mid = list->Find(&a, nullptr);
  list->InsertBefore(mid, &p);
  list->InsertAfter(mid, &q);
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&b, &p, &a, &q, &c}));
  EXPECT_EQ(Backward(list.Get()), (std::vector<void*>{&c, &q, &a, &p, &b}));
  // Inserting before the head or behind the tail through a real position must also move the list's
  // own end pointers.
  list->InsertBefore(list->GetHeadPosition(), &c);
  list->InsertAfter(list->GetTailPosition(), &b);
  EXPECT_EQ(list->GetHead(), &c);
  EXPECT_EQ(list->GetTail(), &b);
}

TEST(VPtrListTest, AddingAnotherListKeepsItsOrder) {
  auto list = NewList();
  auto other = NewList();
  list->AddTail(&a);
  other->AddTail(&p);
  other->AddTail(&q);
  // The other list goes in as a block: p, q, a and not q, p, a, which adding its elements to the
  // head one by one would give.
  list->AddHead(other.Get());
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&p, &q, &a}));
  list->AddTail(other.Get());
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&p, &q, &a, &p, &q}));
  EXPECT_EQ(other->GetCount(), 2);
}

// The source grows while it is being copied, so the copy must stop at the original elements. A
// walk to the current end would chase its own additions; here the count goes from 2 to 4 to 8.
TEST(VPtrListTest, AddingTheListToItselfDoublesItOnce) {
  auto list = NewList();
  list->AddTail(&a);
  list->AddTail(&b);
  list->AddTail(list.Get());
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&a, &b, &a, &b}));
  list->AddHead(list.Get());
  EXPECT_EQ(list->GetCount(), 8);
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&a, &b, &a, &b, &a, &b, &a, &b}));
}

TEST(VPtrListTest, RemovalsFromEveryPlace) {
  auto list = NewList();
  int items[6];
  for (int& i : items) list->AddTail(&i);
  EXPECT_EQ(list->RemoveHead(), &items[0]);
  EXPECT_EQ(list->RemoveTail(), &items[5]);
  // Items 1 to 4 are left at this point, so this unlinks a node with neighbours on both sides.
  list->RemoveAt(list->Find(&items[2], nullptr));
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&items[1], &items[3], &items[4]}));
  list->RemoveAt(list->GetHeadPosition());
  list->RemoveAt(list->GetTailPosition());
  EXPECT_EQ(Forward(list.Get()), (std::vector<void*>{&items[3]}));
  EXPECT_EQ(Backward(list.Get()), (std::vector<void*>{&items[3]}));
  list->RemoveAt(list->GetHeadPosition());
  EXPECT_TRUE(list->IsEmpty());
  EXPECT_EQ(list->GetHeadPosition(), nullptr);
  EXPECT_EQ(list->GetTailPosition(), nullptr);
}

TEST(VPtrListTest, AccessorsStoreThroughTheirReference) {
  auto list = NewList();
  __VPOSITION* pos = list->AddTail(&a);
  list->GetHead() = &b;
  EXPECT_EQ(list->GetAt(pos), &b);
  list->GetAt(pos) = &c;
  EXPECT_EQ(list->GetTail(), &c);
  list->SetAt(pos, &p);
  // GetNext moves the variable it is given, so a copy keeps pos usable. The store goes to the
  // element being left, while walk becomes null behind the last one.
  __VPOSITION* walk = pos;
  list->GetNext(walk) = &q;
  EXPECT_EQ(walk, nullptr);
  EXPECT_EQ(list->GetHead(), &q);
}

// Nodes come in blocks of ten, and the blocks are returned together once the last element goes,
// not as single nodes become free.
TEST(VPtrListTest, ElevenElementsTakeTwoBlocksThatGoBackWhenTheListEmpties) {
  int before = HeapTotal();
  auto list = NewList();
  int afterCreate = HeapTotal();
  int items[11];
  for (int i = 0; i < 10; ++i) list->AddTail(&items[i]);
  // The block size is measured and not assumed, so the test holds for any node layout.
  int oneBlock = HeapTotal() - afterCreate;
  EXPECT_GT(oneBlock, 0);
  list->AddTail(&items[10]);
  EXPECT_EQ(HeapTotal() - afterCreate, 2 * oneBlock);
  for (int i = 0; i < 10; ++i) list->RemoveHead();
  EXPECT_EQ(HeapTotal() - afterCreate, 2 * oneBlock);  // freed nodes are kept for reuse
  list->RemoveHead();
  EXPECT_EQ(HeapTotal(), afterCreate);
  // Dropping the last reference must give back the list object too, which the emptied list still
  // occupied.
  list.SafeRelease();
  EXPECT_EQ(HeapTotal(), before);
}

TEST(VPtrListTest, FreedNodesAreReusedNewestFirst) {
  auto list = NewList();
  list->AddTail(&a);
  __VPOSITION* second = list->AddTail(&b);
  list->AddTail(&c);
  // A position is tied to its node, so after a removal the same value can stand for a new element.
  // Saved positions must not outlive their element.
  list->RemoveAt(second);
  EXPECT_EQ(list->AddTail(&p), second);
}

TEST(VPtrListTest, MisuseIsLoggedAndTouchesNoMissingNode) {
  auto list = NewList();
  struct Case {
    const char* text;
    // A plain function pointer, so the lambdas in the table cannot capture; the list comes in as
    // the argument.
    void (*run)(IVPtrList*);
  };
  // The texts are the asserted expressions after macro expansion. __null is how GCC and Clang
  // headers spell NULL, so the match depends on the compiler.
  const Case cases[] = {
      {"m_pNodeHead != __null", [](IVPtrList* l) { EXPECT_EQ(l->GetHead(), nullptr); }},
      {"m_pNodeTail != __null", [](IVPtrList* l) { EXPECT_EQ(l->GetTail(), nullptr); }},
      {"((m_pNodeHead) != __null)", [](IVPtrList* l) { EXPECT_EQ(l->RemoveHead(), nullptr); }},
      {"((m_pNodeTail) != __null)", [](IVPtrList* l) { EXPECT_EQ(l->RemoveTail(), nullptr); }},
      {"((pOldNode) != __null)", [](IVPtrList* l) { l->RemoveAt(nullptr); }},
      {"((pNode) != __null)",
       [](IVPtrList* l) {
         // GetNext and GetPrev take the position by reference, so a bare nullptr cannot be passed.
         __VPOSITION* none = nullptr;
         EXPECT_EQ(l->GetNext(none), nullptr);
         EXPECT_EQ(l->GetPrev(none), nullptr);
         EXPECT_EQ(l->GetAt(nullptr), nullptr);
         l->SetAt(nullptr, &a);
       }},
      {"pNewList != __null",
       [](IVPtrList* l) {
         // The cast selects the overload that adds a whole list; a bare nullptr would not say
         // which one is meant.
         l->AddHead(static_cast<IVPtrList*>(nullptr));
         l->AddTail(static_cast<IVPtrList*>(nullptr));
       }},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    c.run(list.Get());
    EXPECT_TRUE(Asserted(c.text)) << c.text;
    EXPECT_TRUE(list->IsEmpty()) << c.text;
  }
  // A store through a missing head lands in a spare slot, never in the list.
  list->GetHead() = &a;
  // Reading again gives null, so the address stored in the spare slot does not leak into a later
  // call.
  EXPECT_EQ(list->GetHead(), nullptr);
}

TEST(VPtrListTest, NullOutParameterIsRefused) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreatePtrList(nullptr));
  EXPECT_TRUE(qxplatform::LogCaptureContains("TsZIDAZIZ", "CreatePtrList, ptrList is NULL"));
}

}  // namespace
