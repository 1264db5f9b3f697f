#include <gtest/gtest.h>

#include "ZTRefObj.h"
#include "ZTRefObjList.h"
#include "ZtTestLog.h"

namespace {

// Counts its live instances so a test sees exactly when the last reference went.
class Counted : public ZTRefObj {
 public:
  explicit Counted(int* live) : m_live(live) { ++*m_live; }
  ~Counted() override { --*m_live; }

 private:
  int* m_live;
};

using ZTRefObjListTest = ZtLogTest;

TEST_F(ZTRefObjListTest, EachElementHoldsOneReference) {
  int live = 0;
  Counted* a = new Counted(&live);  // count 1: ours
  {
    ZTRefObjList<Counted> list;
    ASSERT_NE(list.addTail(a, false), nullptr);  // the list takes its own
    a->decrease();                               // ours goes
    EXPECT_EQ(live, 1);
    ASSERT_NE(list.addTail(new Counted(&live), true), nullptr);  // hands over the creator's
    EXPECT_EQ(live, 2);
    int n = 0;
    zt_pos pos = list.getHeadPos();
    EXPECT_EQ(list.getNext(pos), a);
    for (pos = list.getHeadPos(); pos; list.getNext(pos)) {
      ++n;
    }
    EXPECT_EQ(n, 2);
  }
  EXPECT_EQ(live, 0);
}

TEST_F(ZTRefObjListTest, ClearReleasesEveryElement) {
  int live = 0;
  ZTRefObjList<Counted> list;
  Counted* kept = new Counted(&live);
  list.addTail(kept, false);
  list.addTail(new Counted(&live), true);
  list.clear();
  EXPECT_EQ(live, 1);  // ours remains
  EXPECT_EQ(list.getHeadPos(), nullptr);
  kept->decrease();
  EXPECT_EQ(live, 0);
}

TEST_F(ZTRefObjListTest, RemoveAtMovesTheReferenceToTheHolder) {
  int live = 0;
  ZTRefObjList<Counted> list;
  Counted* first = new Counted(&live);
  zt_pos pos = list.addTail(first, true);
  list.addTail(new Counted(&live), true);
  {
    ZTRefPtr<Counted> out;
    ASSERT_TRUE(list.removeAt(pos, out));
    EXPECT_EQ(out.get(), first);
    EXPECT_EQ(live, 2);
  }
  EXPECT_EQ(live, 1);
  ZTRefPtr<Counted> out;
  EXPECT_FALSE(list.removeAt(nullptr, out));
  EXPECT_TRUE(out.isNull());
}

TEST_F(ZTRefObjListTest, RemoveAtIntoAHolderOfTheSameObjectKeepsOneReference) {
  int live = 0;
  ZTRefObjList<Counted> list;
  Counted* obj = new Counted(&live);
  ZTRefPtr<Counted> out(obj, true);
  zt_pos pos = list.addTail(obj, false);
  ASSERT_TRUE(list.removeAt(pos, out));
  EXPECT_EQ(live, 1);
  out.attach(nullptr);
  EXPECT_EQ(live, 0);
}

TEST_F(ZTRefObjListTest, NullElementIsRefused) {
  ZTRefObjList<Counted> list;
  EXPECT_EQ(list.addTail(nullptr, false), nullptr);
  EXPECT_TRUE(Logged("<<BAD PTR>> p(0x0)")) << Dump();
  EXPECT_EQ(list.getHeadPos(), nullptr);
}

}  // namespace
