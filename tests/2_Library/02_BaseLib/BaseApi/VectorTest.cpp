/*
 * Checks an array that keeps its elements in one growing block, and a variant that holds its first
 * elements inside the object. Comparing Begin() before and after a call shows whether the block
 * was replaced. Element lifetime is seen in two ways: Tracked counts its live objects, and the
 * reference count of a VString tells how many copies share its buffer. Misuse is read from the
 * log, because a failed assertion is reported there and the call still returns.
 */
#include "BaseApi/Vector.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "BaseApi/VString.h"
#include "android/log_capture.h"

namespace {

// The argument has to match the asserted expression character by character, since the log line
// carries its source text.
bool Asserted(const char* text) {
  return qxplatform::LogCaptureContains("ZIDAZIZ", std::string("<ASSERT> exp:") + text);
}

// The count includes the string passed in, so an unshared string gives 1.
int Refs(const VString& s) { return s.GetStringData()->nRefs; }

std::vector<int> Items(const Vector<int>& v) {
  std::vector<int> out;
  for (uint32_t i = 0; i < v.Size(); ++i) out.push_back(v[i]);
  return out;
}

// Counts its live copies, so tests see elements constructed and destroyed.
struct Tracked {
  // Shared by all instances, so a test sets it to zero before it creates any.
  static int live;
  int value;
  explicit Tracked(int v = 0) : value(v) { ++live; }
  Tracked(const Tracked& o) : value(o.value) { ++live; }
  // Assignment changes a value but neither creates nor ends an object, so it must leave the count
  // alone.
  Tracked& operator=(const Tracked& o) = default;
  ~Tracked() { --live; }
  bool operator==(const Tracked& o) const { return value == o.value; }
};
int Tracked::live = 0;

class VectorTest : public ::testing::Test {
 protected:
  void SetUp() override { qxplatform::LogCaptureClear(); }
};

TEST_F(VectorTest, NewVectorHasNoBlock) {
  Vector<int> v;
  EXPECT_EQ(0u, v.Size());
  EXPECT_TRUE(v.Empty());
  // Nothing is allocated before the first element, and both ends are null, so a loop from Begin to
  // End does nothing.
  EXPECT_EQ(nullptr, v.Begin());
  EXPECT_EQ(nullptr, v.End());
}

TEST_F(VectorTest, GrowthStartsAtEightAndDoublesKeepingTheElements) {
  Vector<int> v;
  ASSERT_TRUE(v.PushBack(0));
  int* firstBlock = v.Begin();
  ASSERT_NE(nullptr, firstBlock);
  for (int i = 1; i < 8; ++i) {
    ASSERT_TRUE(v.PushBack(i));
    EXPECT_EQ(firstBlock, v.Begin()) << "element " << i << " fits the first 8 places";
  }
  // Eight places exist already, so this succeeds without moving the elements.
  EXPECT_TRUE(v.Reserve(8));
  EXPECT_EQ(firstBlock, v.Begin());
  ASSERT_TRUE(v.PushBack(8));
  int* secondBlock = v.Begin();
  EXPECT_NE(firstBlock, secondBlock) << "the ninth element grows the block";
  for (int i = 9; i < 16; ++i) {
    ASSERT_TRUE(v.PushBack(i));
    EXPECT_EQ(secondBlock, v.Begin()) << "capacity 16 holds element " << i;
  }
  // The seventeenth element exceeds the 16 places, and the comparison below shows that both moves
  // kept values and order.
  ASSERT_TRUE(v.PushBack(16));
  EXPECT_NE(secondBlock, v.Begin());
  std::vector<int> expected;
  for (int i = 0; i <= 16; ++i) expected.push_back(i);
  EXPECT_EQ(expected, Items(v));
}

TEST_F(VectorTest, ReserveRoundsUpToAPowerOfTwoTimesEight) {
  Vector<int> v;
  ASSERT_TRUE(v.Reserve(20));  // 8 -> 16 -> 32
  int* block = v.Begin();
  EXPECT_EQ(0u, v.Size());
  // Exactly the 32 reserved places are filled without a move; the next element needs a new block.
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(v.PushBack(i));
  EXPECT_EQ(block, v.Begin());
  ASSERT_TRUE(v.PushBack(32));
  EXPECT_NE(block, v.Begin());
}

TEST_F(VectorTest, InsertAndRemoveClampTheirIndexes) {
  struct Case {
    const char* name;
    // A lambda without captures converts to this function pointer. Each row builds its own vector,
    // so the rows do not affect one another.
    std::vector<int> (*run)();
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"insert beyond the size appends",
       [] {
         Vector<int> v;
         v.PushBack(1);
         // An index beyond the size is taken as the size, here 1, so the element goes to the end.
         v.InsertAt(99, 2);
         return Items(v);
       },
       {1, 2}},
      {"insert in the middle shifts the tail",
       [] {
         Vector<int> v;
         v.PushBack(1);
         v.PushBack(3);
         v.InsertAt(1, 2);
         return Items(v);
       },
       {1, 2, 3}},
      {"push front",
       [] {
         Vector<int> v;
         v.PushBack(2);
         v.PushFront(1);
         return Items(v);
       },
       {1, 2}},
      {"remove beyond the last removes the last",
       [] {
         Vector<int> v;
         for (int i = 1; i <= 3; ++i) v.PushBack(i);
         // Index 42 is taken as the last one, 2, so the 3 goes.
         v.RemoveAt(42);
         return Items(v);
       },
       {1, 2}},
      {"remove in the middle shifts the tail",
       [] {
         Vector<int> v;
         for (int i = 1; i <= 4; ++i) v.PushBack(i);
         v.RemoveAt(1);
         return Items(v);
       },
       {1, 3, 4}},
      {"pop front and back",
       [] {
         Vector<int> v;
         for (int i = 1; i <= 4; ++i) v.PushBack(i);
         v.PopFront();
         v.PopBack();
         return Items(v);
       },
       {2, 3}},
      {"remove takes only the first equal element",
       [] {
         Vector<int> v;
         for (int i : {5, 7, 5}) v.PushBack(i);
         v.Remove(5);
         return Items(v);
       },
       {7, 5}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.run()) << c.name;
}

// Clamping needs a last element to fall back on; without one the removals report failure and leave
// the size at 0.
TEST_F(VectorTest, RemovalsOnAnEmptyVectorFail) {
  Vector<int> v;
  EXPECT_FALSE(v.PopBack());
  EXPECT_FALSE(v.PopFront());
  EXPECT_FALSE(v.RemoveAt(0));
  EXPECT_FALSE(v.Remove(1));
  EXPECT_FALSE(v.Have(1));
  EXPECT_EQ(0u, v.Size());
}

TEST_F(VectorTest, RemoveAndHave) {
  Vector<int> v;
  for (int i : {4, 9, 4}) v.PushBack(i);
  EXPECT_TRUE(v.Have(9));
  EXPECT_FALSE(v.Have(3));
  EXPECT_FALSE(v.Remove(3));
  EXPECT_TRUE(v.Remove(4));
  // The second 4 is still there, since Remove stops at the first match.
  EXPECT_TRUE(v.Have(4));
  EXPECT_EQ((std::vector<int>{9, 4}), Items(v));
}

// Clearing ends the elements but not the capacity, so eight more fit without a new allocation.
TEST_F(VectorTest, ClearKeepsTheBlock) {
  Vector<int> v;
  for (int i = 0; i < 5; ++i) v.PushBack(i);
  int* block = v.Begin();
  v.Clear();
  EXPECT_EQ(0u, v.Size());
  EXPECT_EQ(block, v.Begin());
  for (int i = 0; i < 8; ++i) v.PushBack(i);
  EXPECT_EQ(block, v.Begin()) << "capacity 8 is still there";
}

TEST_F(VectorTest, ElementsAreConstructedOnInsertAndDestroyedOnRemoval) {
  Tracked::live = 0;
  {
    Vector<Tracked> v;
    Tracked one(1);
    for (int i = 0; i < 20; ++i) v.PushBack(Tracked(i));  // moves bitwise while growing
    // Twenty elements and the local one; each temporary has ended with its own statement, and
    // growth has left no extra objects.
    EXPECT_EQ(21, Tracked::live);
    v.RemoveAt(3);
    EXPECT_EQ(20, Tracked::live);
    // Matches by value, so the element holding 1 goes, not the local object. With 3 removed before
    // it, the vector starts 0, 2, 4.
    EXPECT_TRUE(v.Remove(one));
    EXPECT_EQ(19, Tracked::live);
    EXPECT_EQ(0, v[0].value);
    EXPECT_EQ(2, v[1].value);
    EXPECT_EQ(4, v[2].value);
    Vector<Tracked> copy(v);
    // The local object, 18 elements in v and 18 in the copy: 1 + 18 + 18 = 37.
    EXPECT_EQ(37, Tracked::live);
    copy.Clear();
    EXPECT_EQ(19, Tracked::live);
  }
  EXPECT_EQ(0, Tracked::live);
}

TEST_F(VectorTest, CopyOfStringsSharesEachBufferAndReleasesItAgain) {
  VString a("alpha");
  VString b("beta");
  Vector<VString> v;
  v.PushBack(a);
  v.PushBack(b);
  // One reference is held by the local string and one by the element. Each further vector holding
  // it adds one, which gives 3 and then 4 below.
  EXPECT_EQ(2, Refs(a));
  {
    Vector<VString> copy(v);
    EXPECT_EQ(3, Refs(a));
    EXPECT_EQ(3, Refs(b));
    Vector<VString> assigned;
    assigned.PushBack(VString("gone"));
    assigned = v;
    EXPECT_EQ(4, Refs(a));
    EXPECT_STREQ("beta", assigned[1]);
  }
  EXPECT_EQ(2, Refs(a));
  // An assignment that cleared the target before reading the source would lose everything here.
  v = v;  // self-assignment keeps the elements
  EXPECT_EQ(2u, v.Size());
  EXPECT_EQ(2, Refs(a));
  v.RemoveAt(0);
  EXPECT_EQ(1, Refs(a));
}

TEST_F(VectorTest, InsertingOneOfItsOwnElementsSurvivesGrowthAndShift) {
  Vector<VString> v;
  for (int i = 0; i < 8; ++i) v.PushBack(VString(i, "item%d"));
  // The argument refers into the old block, so its value must be secured before that block is
  // given up.
  ASSERT_TRUE(v.PushBack(v[0]));  // the ninth element grows the block under the reference
  EXPECT_STREQ("item0", v[8]);
  // After the shift the reference would name another element. The new item3 stands at 0 and the
  // original moves from 3 to 4.
  ASSERT_TRUE(v.InsertAt(0, v[3]));  // the shift moves the referenced element
  EXPECT_STREQ("item3", v[0]);
  EXPECT_STREQ("item3", v[4]);
  ASSERT_TRUE(v.InsertAt(5, v[2]));
  EXPECT_STREQ("item1", v[2]);
  EXPECT_STREQ("item1", v[5]);
  // Both item3 elements share one buffer, and the insertion has left no extra reference behind.
  EXPECT_EQ(2, Refs(v[0]));
}

TEST_F(VectorTest, EraseReturnsTheAddressOfTheNextElement) {
  Vector<int> v;
  for (int i = 0; i < 4; ++i) v.PushBack(i);
  int* at = v.Erase(v.Begin() + 1);
  EXPECT_EQ(v.Begin() + 1, at);
  EXPECT_EQ(2, *at);
  // Erasing the last element returns the new end, so a loop that continues from the result
  // finishes properly.
  at = v.Erase(v.End() - 1);
  EXPECT_EQ(v.End(), at);
  EXPECT_EQ((std::vector<int>{0, 2}), Items(v));

  // The end itself is a permitted argument: nothing is removed and nothing asserted. Addresses
  // outside the range are asserted and answered with the nearer end, again without a removal.
  EXPECT_EQ(v.End(), v.Erase(v.End()));
  EXPECT_EQ(2u, v.Size());
  EXPECT_FALSE(Asserted("it >= Begin() && it <= End()"));
  EXPECT_EQ(v.End(), v.Erase(v.End() + 1));
  EXPECT_TRUE(Asserted("it >= Begin() && it <= End()"));
  qxplatform::LogCaptureClear();
  EXPECT_EQ(v.Begin(), v.Erase(v.Begin() - 1));
  EXPECT_TRUE(Asserted("it >= Begin() && it <= End()"));
  EXPECT_EQ((std::vector<int>{0, 2}), Items(v));
}

TEST_F(VectorTest, FrontAndBackOfAnEmptyVectorAssert) {
  Vector<int> v;
  // The assertion is logged and the call returns, so the test can go on; the result is not read.
  v.Front();
  EXPECT_TRUE(Asserted("!Empty()"));
  qxplatform::LogCaptureClear();
  v.Back();
  EXPECT_TRUE(Asserted("!Empty()"));
  v.PushBack(1);
  v.PushBack(2);
  EXPECT_EQ(1, *v.Front());
  EXPECT_EQ(2, *v.Back());
}

TEST_F(VectorTest, IndexOutsideTheElementsAssertsAndStaysInsideTheBlock) {
  Vector<int> v;
  // This vector has no block yet, so the index must be refused without reading from one.
  v[0];
  EXPECT_TRUE(Asserted("index < _size"));
  v.PushBack(7);
  qxplatform::LogCaptureClear();
  v[1] = 99;  // goes to a spare value, not past the element
  EXPECT_TRUE(Asserted("index < _size"));
  qxplatform::LogCaptureClear();
  v.SetAt(5, 1);
  EXPECT_TRUE(Asserted("index < _size"));
  v.SetAt(0, 8);
  // Neither the write to index 1 nor SetAt(5, 1) has left a trace in the elements.
  EXPECT_EQ((std::vector<int>{8}), Items(v));
  const Vector<int>& cv = v;
  EXPECT_EQ(8, cv[0]);
}

TEST_F(VectorTest, ResizeZeroFillsAndTakesTheNewSize) {
  Vector<void*> v;
  // Unlike Reserve, this raises the size itself, and the new pointers read as null.
  ASSERT_TRUE(v.Resize(5));
  EXPECT_EQ(5u, v.Size());
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(nullptr, v[i]);
  int x = 0;
  v.SetAt(2, &x);
  // Shrinking is refused with an assertion, and both size and contents stay.
  EXPECT_FALSE(v.Resize(3));
  EXPECT_TRUE(Asserted("capacity >= _capacity"));
  EXPECT_EQ(5u, v.Size());
  EXPECT_EQ(&x, v[2]);
}

// Sizes are 32-bit, so the places and their bytes must both fit. For chars, doubling from 8
// reaches 2^31 and cannot go on. For doubles, 2^29 * 8 is 2^32, which would wrap to 0 and give a
// block far too small for the size claimed. The records pass the limit as well: 0x00100001 * 4096
// is 2^32 + 4096.
TEST_F(VectorTest, CapacityWhoseByteSizeOverflowsIsRefused) {
  struct Case {
    const char* name;
    bool (*run)();
  };
  const Case cases[] = {
      {"places beyond 2^31", [] { return Vector<char>().Reserve(0x80000001u); }},
      {"2^31 ints do not fit 32-bit sizes", [] { return Vector<int>().Reserve(0x40000001u); }},
      {"2^29 doubles make exactly 2^32 bytes", [] { return Vector<double>().Resize(0x20000000u); }},
      {"large records", [] {
         struct Big {
           char bytes[4096];
         };
         return Vector<Big>().Reserve(0x00100001u);
       }},
  };
  for (const Case& c : cases) EXPECT_FALSE(c.run()) << c.name;

  Vector<int> v;
  v.PushBack(1);
  int* block = v.Begin();
  // A refused request must leave the existing block and its element untouched.
  EXPECT_FALSE(v.Reserve(0x40000001u));
  EXPECT_EQ(block, v.Begin());
  EXPECT_EQ(1u, v.Size());
}

// A vector with room for two elements inside it.
using Room2 = RoomVector<VString, 2>;

// Compares as integers, because ordering pointers to unrelated objects has no defined result. The
// end is exclusive.
bool InsideOf(const void* object, size_t size, const void* p) {
  auto at = reinterpret_cast<uintptr_t>(p);
  auto begin = reinterpret_cast<uintptr_t>(object);
  return at >= begin && at < begin + size;
}

TEST_F(VectorTest, RoomVectorKeepsItsFirstElementsInsideThenGrowsToEight) {
  Room2 v;
  EXPECT_TRUE(v.Empty());
  // Even when empty, Begin is not null here, unlike in a plain vector without a block.
  ASSERT_NE(nullptr, v.Begin());
  EXPECT_TRUE(InsideOf(&v, sizeof v, v.Begin()));
  ASSERT_TRUE(v.PushBack(VString("a")));
  ASSERT_TRUE(v.PushBack(VString("b")));
  EXPECT_TRUE(InsideOf(&v, sizeof v, v.Begin())) << "two elements fit the room";
  EXPECT_TRUE(v.Reserve(2));
  EXPECT_TRUE(InsideOf(&v, sizeof v, v.Begin()));
  // The third element exceeds the room, and the first block has 8 places rather than 4, as
  // doubling the room would give.
  ASSERT_TRUE(v.PushBack(VString("c")));
  VString* block = v.Begin();
  EXPECT_FALSE(InsideOf(&v, sizeof v, block)) << "the third grows into a block";
  for (int i = 3; i < 8; ++i) {
    ASSERT_TRUE(v.PushBack(VString(i, "%d")));
    EXPECT_EQ(block, v.Begin()) << "the first block has 8 places, element " << i;
  }
  ASSERT_TRUE(v.PushBack(VString("8")));
  EXPECT_NE(block, v.Begin());
  const char* expected[] = {"a", "b", "c", "3", "4", "5", "6", "7", "8"};
  ASSERT_EQ(9u, v.Size());
  for (uint32_t i = 0; i < 9; ++i) EXPECT_STREQ(expected[i], v[i]) << i;
}

TEST_F(VectorTest, RoomVectorInsertsRemovesAndReleasesEachElementOnce) {
  VString kept("kept");
  // Each size up to past the room, filled, shifted, emptied and refilled: every element's
  // buffer is shared exactly once while it is in the vector and released when it leaves.
  for (uint32_t count = 0; count <= 5; ++count) {
    {
      Room2 v;
      for (uint32_t i = 0; i < count; ++i) ASSERT_TRUE(v.PushFront(kept));
      // One reference for each element and one for the local string.
      EXPECT_EQ(static_cast<int>(count) + 1, Refs(kept)) << count;
      // With two elements this insertion is the one that leaves the room, so shifting and moving
      // to a block happen together.
      ASSERT_TRUE(v.InsertAt(count / 2, VString("mid")));
      EXPECT_STREQ("mid", v[count / 2]);
      ASSERT_TRUE(v.RemoveAt(count / 2));
      EXPECT_EQ(static_cast<int>(count) + 1, Refs(kept));
      if (count > 0) {
        // The argument refers to the last element, which the shift moves, so its value must be
        // taken first.
        ASSERT_TRUE(v.InsertAt(0, v[count - 1]));  // one of its own, while it may grow
        EXPECT_EQ(static_cast<int>(count) + 2, Refs(kept));
        ASSERT_TRUE(v.PopFront());
      }
      v.Clear();
      EXPECT_EQ(1, Refs(kept)) << count;
      // Refilling after Clear shows that the storage is still usable, whether it is the room or a
      // block.
      ASSERT_TRUE(v.PushBack(kept));
      EXPECT_STREQ("kept", v[0]);
      EXPECT_EQ(2, Refs(kept));
    }
    EXPECT_EQ(1, Refs(kept)) << "the vector's end releases what it holds, " << count;
  }
}

TEST_F(VectorTest, RoomVectorCopiesTakeTheirOwnRoom) {
  VString a("alpha");
  for (uint32_t count = 1; count <= 4; ++count) {
    Room2 v;
    for (uint32_t i = 0; i < count; ++i) v.PushBack(a);
    {
      Room2 copy(v);
      ASSERT_EQ(count, copy.Size());
      // Up to two elements must lie inside the copy itself. Had the source's address been taken
      // over, the copy would point into another object.
      EXPECT_EQ(count <= 2, InsideOf(&copy, sizeof copy, copy.Begin())) << count;
      // With count 3 this is 7: three in v, three in the copy and the local string. The assigned
      // vector below raises it to 10.
      EXPECT_EQ(static_cast<int>(2 * count) + 1, Refs(a));
      Room2 assigned;
      assigned.PushBack(VString("gone"));
      assigned = v;
      ASSERT_EQ(count, assigned.Size());
      EXPECT_STREQ("alpha", assigned[count - 1]);
      EXPECT_EQ(static_cast<int>(3 * count) + 1, Refs(a));
      copy.RemoveAt(0);
      EXPECT_EQ(count, v.Size()) << "the copy's change leaves the source";
    }
    EXPECT_EQ(static_cast<int>(count) + 1, Refs(a));
    Vector<VString>& plain = v;  // seen as a plain vector
    // Copying through the base type yields a plain vector with its own storage. The final count of
    // 1 shows that its references are released once as well.
    Vector<VString> other(plain);
    EXPECT_EQ(count, other.Size());
  }
  EXPECT_EQ(1, Refs(a));
}

}  // namespace
