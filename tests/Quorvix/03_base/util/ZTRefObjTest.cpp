#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "ZTArray.h"
#include "ZTBuildInfo.h"
#include "ZTLogger.h"
#include "ZTRefObj.h"
#include "ZTRefPtr.h"
#include "android/log_capture.h"

namespace {

// Counts its deletions and shows its reference count.
class Counted : public ZTRefObj {
 public:
  explicit Counted(int* deleted) : m_deleted(deleted) {}
  zt_s32 refs() const { return m_refCount; }

 private:
  ~Counted() override { ++*m_deleted; }
  int* m_deleted;
};

class ZTRuntimeObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ZTLogger::getSingleton().start();
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { ZTLogger::getSingleton().stop(); }
};

TEST_F(ZTRuntimeObjects, ReleaseFromOneHolderDeletesObject) {
  int deleted = 0;
  {
    ZTRefPtr<Counted> p(new Counted(&deleted), true);
    EXPECT_EQ(p->refs(), 1);
    p.decrease_ref();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(p.isNull());
  }
  EXPECT_EQ(deleted, 1);
}

TEST_F(ZTRuntimeObjects, SecondHolderKeepsObjectAliveUntilItReleases) {
  int deleted = 0;
  ZTRefPtr<Counted> a(new Counted(&deleted), true);
  ZTRefPtr<Counted> b(a);
  EXPECT_EQ(a->refs(), 2);
  a = nullptr;
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(b->refs(), 1);
  b = nullptr;
  EXPECT_EQ(deleted, 1);
}

TEST_F(ZTRuntimeObjects, AssigningTheHeldPointerChangesNoCount) {
  int deleted = 0;
  ZTRefPtr<Counted> p(new Counted(&deleted), true);
  Counted* raw = p.get();
  p = raw;
  EXPECT_EQ(raw->refs(), 1);
  p = p;
  EXPECT_EQ(raw->refs(), 1);
  p.attach(raw);
  EXPECT_EQ(raw->refs(), 1);
  EXPECT_EQ(deleted, 0);
}

TEST_F(ZTRuntimeObjects, ConstructWithoutAttachTakesAReference) {
  int deleted = 0;
  Counted* raw = new Counted(&deleted);
  {
    ZTRefPtr<Counted> p(raw);
    EXPECT_EQ(raw->refs(), 2);
  }
  EXPECT_EQ(raw->refs(), 1);
  raw->decrease();
  EXPECT_EQ(deleted, 1);
}

TEST_F(ZTRuntimeObjects, DetachHandsTheReferenceToTheCaller) {
  int deleted = 0;
  ZTRefPtr<Counted> p(new Counted(&deleted), true);
  Counted* raw = p.detach();
  EXPECT_TRUE(p.isNull());
  EXPECT_FALSE(static_cast<bool>(p));
  EXPECT_EQ(raw->refs(), 1);
  EXPECT_EQ(deleted, 0);
  ZTRefPtr<Counted> q;
  q.attach(raw);  // adopts without a new reference
  EXPECT_EQ(raw->refs(), 1);
  EXPECT_TRUE(q == raw);
}

TEST_F(ZTRuntimeObjects, AddressOfReleasesAndLetsACreatorStoreANewObject) {
  int deleted = 0;
  ZTRefPtr<Counted> p(new Counted(&deleted), true);
  Counted** slot = &p;
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(*slot, nullptr);
  *slot = new Counted(&deleted);
  EXPECT_EQ(p->refs(), 1);
  p.decrease_ref();
  EXPECT_EQ(deleted, 2);
}

TEST_F(ZTRuntimeObjects, ArrowOnEmptyHolderReportsTheCheck) {
  ZTRefPtr<Counted> p;
  EXPECT_EQ(p.operator->(), nullptr);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "*ERR*<<ASSERT>> exp: m_p != NULL"))
      << qxplatform::LogCaptureDump();
}

TEST_F(ZTRuntimeObjects, ReferencesTakenOnManyThreadsDeleteOnce) {
  int deleted = 0;
  ZTRefPtr<Counted> p(new Counted(&deleted), true);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&p] {
      for (int k = 0; k < 2000; ++k) {
        ZTRefPtr<Counted> local(p);
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(p->refs(), 1);
  p = nullptr;
  EXPECT_EQ(deleted, 1);
}

TEST_F(ZTRuntimeObjects, ArrayAllocZeroResetsAndRefillIsRefused) {
  ZTArray<int> a;
  EXPECT_TRUE(a.alloc(0, nullptr));
  EXPECT_EQ(a.getSize(), 0u);
  ASSERT_TRUE(a.alloc(3, nullptr));
  EXPECT_EQ(a.getSize(), 3u);
  EXPECT_EQ(a[0], 0);  // elements are default-constructed
  a[2] = 7;
  EXPECT_EQ(a[2], 7);
  EXPECT_FALSE(a.alloc(5, nullptr));
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "already allocated"));
  EXPECT_EQ(a.getSize(), 3u);
  EXPECT_EQ(a[2], 7);
  EXPECT_TRUE(a.alloc(0, nullptr));
  EXPECT_EQ(a.getSize(), 0u);
  EXPECT_TRUE(a.alloc(5, nullptr));
  EXPECT_EQ(a.getSize(), 5u);
}

TEST_F(ZTRuntimeObjects, ArrayIndexAtOrAboveSizeReportsCheckAndTouchesNothing) {
  ZTArray<int> a;
  ASSERT_TRUE(a.alloc(2, nullptr));
  a[0] = 1;
  a[1] = 2;
  int& out = a[2];
  EXPECT_EQ(out, 0);
  out = 99;  // a scratch element, not memory after the array
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(a[1], 2);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "<<ASSERT>> exp: index < m_size"));
  ZTArray<int> empty;
  EXPECT_EQ(empty[0], 0);
}

// The list shape the array copies from: count, head position, next.
class FakeList {
 public:
  explicit FakeList(std::vector<void*> items) : m_items(std::move(items)) {}
  zt_u32 getCount() const { return static_cast<zt_u32>(m_items.size()); }
  zt_pos getHeadPos() { return m_items.empty() ? nullptr : &m_items[0]; }
  zt_data getNext(zt_pos& pos) {
    void** at = static_cast<void**>(pos);
    void* data = *at;
    pos = (at + 1 == m_items.data() + m_items.size()) ? nullptr : at + 1;
    return data;
  }

 private:
  std::vector<void*> m_items;
};

TEST_F(ZTRuntimeObjects, ArrayCopiesListElementsInOrder) {
  int x = 0, y = 0, z = 0;
  FakeList list({&x, nullptr, &z, &y});
  ZTArray<int*> a;
  ASSERT_TRUE(a.alloc(1, nullptr));
  ASSERT_TRUE(a.copyFromList(&list));
  ASSERT_EQ(a.getSize(), 4u);
  EXPECT_EQ(a[0], &x);
  EXPECT_EQ(a[1], nullptr);
  EXPECT_EQ(a[2], &z);
  EXPECT_EQ(a[3], &y);

  FakeList empty({});
  EXPECT_TRUE(a.copyFromList(&empty));
  EXPECT_EQ(a.getSize(), 0u);

  FakeList* none = nullptr;
  EXPECT_FALSE(a.copyFromList(none));
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "<WRN><<BAD PTR>> list(0x0)")) << qxplatform::LogCaptureDump();
}

TEST(ZTBuildInfoTest, IdentifiesTheSdkBuildAndTheHostOrder) {
  EXPECT_STREQ(zt_host, "Android");
  EXPECT_STREQ(zt_config, "Debug");
  EXPECT_STREQ(zt_version, "16081917");
  EXPECT_EQ(ZT_IS_BIG_ENDIAN, __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 1 : 0);
}

class Plain : public ZTObject {
 public:
  int v[4];
};

TEST(ZTObjectTest, AllocatesFromTheHeap) {
  Plain* p = new Plain;
  ASSERT_NE(p, nullptr);
  delete p;
  Plain* arr = new Plain[3];
  ASSERT_NE(arr, nullptr);
  delete[] arr;
}

}  // namespace
