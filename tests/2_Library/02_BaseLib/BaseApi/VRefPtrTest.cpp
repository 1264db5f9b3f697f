/*
 * Checks the counted base object and its holder together: creation, copying, assignment, adoption,
 * detaching and the guards for out parameters. A static count of living objects shows when
 * deletion happens, even after the pointer itself may no longer be used. The fixture resets that
 * count and the captured log before each test, so assertions can be counted exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "BaseApi/IRef.h"
#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"

namespace {

class IThing : public IRef {
 public:
  virtual int Value() const = 0;
};

// Adds no members; it gives the holder a second interface level to convert from.
class IDerivedThing : public IThing {};

// Has no counting of its own. The tests create it as VRefObject<Thing>, which makes AddRef and
// Release usable through IThing.
class Thing : public IDerivedThing {
 public:
  static int alive;
  Thing() { ++alive; }
  explicit Thing(int v) : m_value(v) { ++alive; }
  ~Thing() override { --alive; }
  int Value() const override { return m_value; }

 private:
  int m_value = 0;
};
int Thing::alive = 0;

class RefObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    Thing::alive = 0;
  }
  // The trailing comma and blank close the expression, so a search for "lRef > 1" does not also
  // count "lRef > 10".
  static size_t Asserts(const char* exp) {
    return basetest::LinesContaining("ZIDAZIZ", std::string("<ASSERT> exp:") + exp + ", ").size();
  }
};

TEST_F(RefObjectTest, NewObjectStartsWithOneReference) {
  IThing* t = V_NEW(VRefObject<Thing>, 5);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetRefCnt(), 1);
  EXPECT_EQ(t->Value(), 5);
  EXPECT_EQ(t->AddRef(), 2);
  EXPECT_EQ(t->Release(), 1);
  EXPECT_EQ(Thing::alive, 1);
  // This call deletes the object, so from here on the test reads the static counter and not t.
  EXPECT_EQ(t->Release(), 0);
  EXPECT_EQ(Thing::alive, 0);
  EXPECT_EQ(Asserts("lRef > 1"), 0u);
  EXPECT_EQ(Asserts("lRef >= 0"), 0u);
}

TEST_F(RefObjectTest, ReleaseFromOneDeletesObjectAndRecordsTheHeaderPosition) {
  // The level belongs to the shared allocator, so it is put back right after the one call that
  // needs it.
  int saved = IVMemAlloc_Get()->GetLogLevel();
  IVMemAlloc_Get()->SetLogLevel(2);
  IThing* t = V_NEW(VRefObject<Thing>);
  // Clears again after the creation, so that the single line expected below can only come from the
  // release.
  qxplatform::LogCaptureClear();
  EXPECT_EQ(t->Release(), 0);
  IVMemAlloc_Get()->SetLogLevel(saved);
  auto lines = basetest::LinesContaining("TsZIDAZIZ", "[-] ");
  ASSERT_EQ(lines.size(), 1u) << qxplatform::LogCaptureDump();
  EXPECT_NE(lines[0].find(", VRefPtr.h("), std::string::npos) << lines[0];
  EXPECT_EQ(Thing::alive, 0);
}

TEST_F(RefObjectTest, HolderWithoutAttachAddsAndDropsAReference) {
  IThing* t = V_NEW(VRefObject<Thing>);
  {
    // The creator keeps its own reference, so holder and copy raise the count to 2 and 3. Leaving
    // the block takes both back, and the creator still has to release.
    VRefPtr<IThing> holder(t);
    EXPECT_EQ(t->GetRefCnt(), 2);
    VRefPtr<IThing> copy(holder);
    EXPECT_EQ(t->GetRefCnt(), 3);
  }
  EXPECT_EQ(t->GetRefCnt(), 1);
  t->Release();
}

TEST_F(RefObjectTest, HolderWithAttachAdoptsAndDeletesOnDestruction) {
  {
    // With true the holder takes over the creator's reference, so nobody else may release it.
    VRefPtr<IThing> holder(V_NEW(VRefObject<Thing>), true);
    EXPECT_EQ(holder->GetRefCnt(), 1);
  }
  EXPECT_EQ(Thing::alive, 0);
}

TEST_F(RefObjectTest, HolderOfDerivedInterfaceConvertsUpwards) {
  VRefPtr<IDerivedThing> derived(V_NEW(VRefObject<Thing>, 3), true);
  // Both holders own a reference of their own to the same object, hence the count of 2.
  VRefPtr<IThing> base(derived);
  EXPECT_EQ(base.Get(), derived.Get());
  EXPECT_EQ(base->GetRefCnt(), 2);
  EXPECT_EQ(base->Value(), 3);
}

TEST_F(RefObjectTest, AssigningTheSamePointerKeepsTheCount) {
  VRefPtr<IThing> holder(V_NEW(VRefObject<Thing>), true);
  IThing* t = holder.Get();
  // Must be harmless at a count of 1: releasing before adding would delete the object that is
  // being assigned.
  holder = t;
  EXPECT_EQ(t->GetRefCnt(), 1);
  VRefPtr<IThing> same(holder);
  holder = same;
  EXPECT_EQ(t->GetRefCnt(), 2);
}

TEST_F(RefObjectTest, AssigningAnotherPointerReleasesTheOldFirst) {
  VRefPtr<IThing> holder(V_NEW(VRefObject<Thing>, 1), true);
  IThing* next = V_NEW(VRefObject<Thing>, 2);
  // Assignment adds a reference, so next has 2 and the creator's own one is dropped separately
  // below. Object 1 had no other owner and is gone.
  holder = next;
  EXPECT_EQ(Thing::alive, 1);
  EXPECT_EQ(holder->Value(), 2);
  EXPECT_EQ(next->GetRefCnt(), 2);
  next->Release();
  holder = static_cast<IThing*>(nullptr);
  EXPECT_EQ(Thing::alive, 0);
  EXPECT_TRUE(holder.IsNull());
}

TEST_F(RefObjectTest, AttachReleasesOldWithoutAddingAndDetachKeepsTheCount) {
  VRefPtr<IThing> holder(V_NEW(VRefObject<Thing>, 1), true);
  IThing* next = V_NEW(VRefObject<Thing>, 2);
  // Takes over the reference without adding one, so no release of next follows here, unlike after
  // an assignment.
  holder.Attach(next);
  EXPECT_EQ(Thing::alive, 1);
  EXPECT_EQ(next->GetRefCnt(), 1);
  // Hands the reference back to the caller, who must now release it; the holder's destructor finds
  // nothing.
  IThing* out = holder.Detach();
  EXPECT_EQ(out, next);
  EXPECT_TRUE(holder.IsNull());
  EXPECT_FALSE(holder);
  EXPECT_EQ(out->GetRefCnt(), 1);
  out->Release();
  EXPECT_EQ(Thing::alive, 0);
}

TEST_F(RefObjectTest, EmptyHolderReceivesACreatedObjectThroughItsAddress) {
  VRefPtr<IThing> holder;
  // The holder's address operator gives the inner pointer slot. Writing there bypasses the
  // counting, which suits a factory that returns an object with one reference, but the holder must
  // be empty or its old object would be lost.
  IThing** slot = &holder;
  *slot = V_NEW(VRefObject<Thing>, 9);
  EXPECT_TRUE(holder);
  EXPECT_EQ(holder->Value(), 9);
  EXPECT_EQ(holder->GetRefCnt(), 1);
  EXPECT_TRUE(holder == *slot);
  EXPECT_FALSE(holder != *slot);
  VRefPtr<IThing> other(holder);
  EXPECT_TRUE(holder == other);
}

TEST_F(RefObjectTest, ArrowOnEmptyHolderAssertsAndGivesNull) {
  VRefPtr<IThing> holder;
  const VRefPtr<IThing>& constHolder = holder;
  EXPECT_EQ(holder.operator->(), nullptr);
  EXPECT_EQ(constHolder.operator->(), nullptr);
  // Two, because the const and the non-const operator each assert once.
  EXPECT_EQ(Asserts("!IsNull()"), 2u) << qxplatform::LogCaptureDump();
}

TEST_F(RefObjectTest, HolderIsOnePointerWide) {
  // Its bytes are the held pointer and nothing else (std::addressof: operator& gives the slot).
  VRefPtr<IThing> holder;
  EXPECT_EQ(sizeof holder, sizeof(IThing*));
  // Starts as something other than null, so the null found afterwards must have come from the
  // holder's bytes.
  IThing* inside = reinterpret_cast<IThing*>(1);
  std::memcpy(&inside, std::addressof(holder), sizeof inside);
  EXPECT_EQ(inside, nullptr);
  IThing* t = V_NEW(VRefObject<Thing>, 7);
  holder = t;
  // Leaves the holder as the sole owner, so the later assignment of null deletes the object.
  t->Release();
  std::memcpy(&inside, std::addressof(holder), sizeof inside);
  EXPECT_EQ(inside, t);
  EXPECT_EQ(inside->Value(), 7);
  holder = nullptr;
  std::memcpy(&inside, std::addressof(holder), sizeof inside);
  EXPECT_EQ(inside, nullptr);
  EXPECT_EQ(Thing::alive, 0);
}

TEST_F(RefObjectTest, EnsureOutArgValidReleasesWhatTheSlotHeld) {
  IThing* slot = V_NEW(VRefObject<Thing>);
  // Releases the old object and then clears the slot, so a function can write its result without
  // leaking. The second call shows that an already empty slot is accepted too.
  EXPECT_TRUE(EnsureOutArgValid(&slot));
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(Thing::alive, 0);
  EXPECT_TRUE(EnsureOutArgValid(&slot));
  EXPECT_EQ(Asserts("ppRef != NULL"), 0u);
}

TEST_F(RefObjectTest, OutArgGuardsRefuseANullSlot) {
  IThing** none = nullptr;
  EXPECT_FALSE(CheckOutArg(none));
  EXPECT_FALSE(EnsureOutArgValid(none));
  // One assertion from each guard. The address of the slot is what must not be null; a null
  // pointer inside it passes.
  EXPECT_EQ(Asserts("ppRef != NULL"), 2u);
  IThing* slot = nullptr;
  EXPECT_TRUE(CheckOutArg(&slot));
}

}  // namespace
