/*
 * Tests a stream of numbered records kept in a memory area that the caller supplies, with plain
 * vectors standing in for shared memory. The area starts with a 12-byte header, and the records
 * follow back to back, each a 9-byte record header and its data. The tests attach an area with
 * SetShareStream, write, read, delete and collect through the share object, and look at the raw
 * integers to see what it stored. Damaged areas check that the attached length, and not the
 * numbers inside the area, limits every walk. Close must come before the vector is freed, as the
 * share object outlives it.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVShareStream.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"

namespace {

// A caller's area: header (size, attached, records) written as the owner would.
class Area {
 public:
  // The 0xCC fill makes unwritten space look like garbage instead of zeros. A negative statedSize
  // means the real size is stored; other values let a test store a false one. Below 12 bytes no
  // header is written, since SetInt would run past the vector.
  explicit Area(int bytes, int statedSize = -1) : m_bytes(static_cast<size_t>(bytes), 0xCC) {
    if (bytes >= 12) {
      SetInt(0, statedSize < 0 ? bytes : statedSize);
      SetInt(4, 1);
      SetInt(8, 0);
    }
  }
  unsigned char* Data() { return m_bytes.data(); }
  int Size() const { return static_cast<int>(m_bytes.size()); }
  // Copies with memcpy because records are packed, so their integers can sit at odd offsets:
  // behind the header and an empty record the next one starts at 12 + 9 = 21.
  int Int(size_t at) const {
    int v;
    memcpy(&v, m_bytes.data() + at, 4);
    return v;
  }
  // Has no bounds check; at + 4 must not exceed the area size.
  void SetInt(size_t at, int v) { memcpy(m_bytes.data() + at, &v, 4); }
  // A record written by hand at offset at; returns the offset behind it.
  size_t PutRecord(size_t at, int length, int id, unsigned char flag, unsigned char fill) {
    SetInt(at, length);
    SetInt(at + 4, id);
    m_bytes[at + 8] = flag;
    // The second condition keeps the fill inside the vector when the stated length is a false one
    // such as 1000. A negative length skips the loop.
    for (int i = 0; i < length && at + 9 + static_cast<size_t>(i) < m_bytes.size(); ++i) {
      m_bytes[at + 9 + static_cast<size_t>(i)] = fill;
    }
    // For a false length this offset is unusable: 1000 leads past the end, and -20 at offset 12
    // gives 12 + 9 - 20 = 1. Such a record must therefore be the last one a test puts.
    return at + 9 + static_cast<size_t>(length);
  }

 private:
  std::vector<unsigned char> m_bytes;
};

class ShareStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    // A failure here is fatal and gtest then skips the test body, so the tests can use m_share
    // without a null check.
    ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateShareStream(&m_share));
  }

  std::vector<int> Ids() {
    Vector<int> ids;
    m_share->GetIDs(ids);
    return std::vector<int>(ids.Begin(), ids.End());
  }

  // Allocates at least one byte so that the pointer is valid even for a length of 0 or -1. A
  // refusal then comes from the length and not from the pointer.
  int WriteBytes(int len, unsigned char fill) {
    std::vector<unsigned char> data(static_cast<size_t>(len > 0 ? len : 1), fill);
    return m_share->Write(data.data(), len);
  }

  // Lives as long as the fixture, so it outlives an Area declared in a test body. A test has to
  // close or detach it before that Area is destroyed.
  VRefPtr<IVShareStream> m_share;
};

TEST_F(ShareStreamTest, NewObjectIsDetached) {
  EXPECT_FALSE(m_share->IsOwner());
  EXPECT_STREQ(m_share->GetShareName(), "");
  EXPECT_EQ(m_share->GetMaxStreamLen(), 8192);
  EXPECT_EQ(m_share->GetShareStream(), nullptr);
  EXPECT_EQ(m_share->GetCount(), 0);
  EXPECT_TRUE(Ids().empty());
  int len = -1;
  EXPECT_EQ(m_share->GetData(1, len), nullptr);
  // A failed GetData leaves the caller's length as it was.
  EXPECT_EQ(len, -1);
  EXPECT_EQ(WriteBytes(4, 1), 0);
  EXPECT_EQ(m_share->Delete(1), 0);
  m_share->Collect();
}

TEST_F(ShareStreamTest, CreateFailsWithoutSharedMemory) {
  struct Case {
    const char* name;
    bool owner;
    int maxLen;
    const char* asked;  // the line that shows the platform was asked, or null
  };
  const Case cases[] = {{"area", true, 1024, "Create Shared Memory1, name = area"},
                        {"area", false, 1024, "Create Shared Memory3, name = area"},
                        {"area", true, 0, nullptr},
                        {"area", false, -3, nullptr}};
  // One object goes through all cases, so a failed Create must leave it fit for the next. With a
  // length of 0 or below the platform is not asked at all; in the other cases the name, owner flag
  // and length are kept even though Create fails.
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_FALSE(m_share->Create(c.name, c.owner, c.maxLen));
    EXPECT_EQ(m_share->GetShareStream(), nullptr);
    bool asked = !basetest::LinesContaining("TsZIDAZIZ", "Create Shared Memory").empty();
    EXPECT_EQ(asked, c.asked != nullptr) << qxplatform::LogCaptureDump();
    if (!c.asked) continue;
    // The text after the name is part of the search, which proves that the logged name ends right
    // after "area".
    EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", std::string(c.asked) +
                                                         "        [BaseApi, Create(), VShareStream.cpp(")
                  .size(),
              1u);
    EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "Create Shared Memory fail, name = area").size(),
              1u);
    EXPECT_EQ(m_share->IsOwner(), c.owner);
    EXPECT_STREQ(m_share->GetShareName(), "area");
    EXPECT_EQ(m_share->GetMaxStreamLen(), c.maxLen);
  }
}

TEST_F(ShareStreamTest, OwnerWithoutANameTakesAnIdentifier) {
  EXPECT_FALSE(m_share->Create(nullptr, true, 64));
  EXPECT_GT(strlen(m_share->GetShareName()), 0u);
  // An empty name is replaced for an owner only. This call is made as a non-owner, so the name
  // stays empty, and the identifier from the call before is gone.
  EXPECT_FALSE(m_share->Create("", false, 64));
  EXPECT_STREQ(m_share->GetShareName(), "");
}

TEST_F(ShareStreamTest, RecordsAreWrittenReadDeletedAndCollected) {
  Area area(128);
  m_share->SetShareStream(area.Data(), area.Size());
  EXPECT_EQ(m_share->GetShareStream(), area.Data());
  EXPECT_EQ(m_share->GetMaxStreamLen(), 128);
  EXPECT_EQ(WriteBytes(3, 0xA1), 1);
  EXPECT_EQ(WriteBytes(5, 0xB2), 2);
  // A record without data is valid: it takes an id and 9 bytes of the area.
  EXPECT_EQ(WriteBytes(0, 0), 3);
  VRefPtr<IVStream> stream;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&stream));
  stream->Write("four");
  EXPECT_EQ(m_share->Write(stream.Get()), 4);
  EXPECT_EQ(area.Int(8), 4);
  EXPECT_EQ(m_share->GetCount(), 4);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4}));

  int len = 0;
  unsigned char* data = m_share->GetData(2, len);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(len, 5);
  // The data of record 2 starts at 33: area header 12, record 1 with 9 + 3, then the 9-byte header
  // of record 2. GetData returns a pointer into the area, not a copy.
  EXPECT_EQ(data, area.Data() + 12 + 9 + 3 + 9);
  EXPECT_EQ(data[4], 0xB2);
  EXPECT_EQ(m_share->GetData(9, len), nullptr);

  // Returns the data length of the record, here 5, and 0 when the id is not found. Until Collect
  // runs, GetCount and GetIDs skip the marked record while the count in the area header still
  // includes it.
  EXPECT_EQ(m_share->Delete(2), 5);
  EXPECT_EQ(m_share->Delete(2), 5);  // still there, only marked
  EXPECT_EQ(m_share->Delete(77), 0);
  EXPECT_EQ(m_share->GetData(2, len), nullptr);
  EXPECT_EQ(m_share->GetCount(), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(area.Int(8), 4);

  m_share->Collect();
  EXPECT_EQ(area.Int(8), 3);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 3, 4}));
  data = m_share->GetData(4, len);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(len, 4);
  // Collect closed the gap of 9 + 5 = 14 bytes, moving this data from offset 56 to 42. Pointers
  // taken from GetData before a Collect are therefore stale. Ids are kept, and the next one is 5;
  // the freed 2 is not used again.
  EXPECT_EQ(data, area.Data() + 12 + 9 + 3 + 9 + 0 + 9);
  EXPECT_EQ(memcmp(data, "four", 4), 0);
  EXPECT_EQ(WriteBytes(2, 0xC3), 5);
  m_share->Close();  // before the area goes
}

TEST_F(ShareStreamTest, WriteRefusesRecordsBeyondTheArea) {
  Area area(64);
  m_share->SetShareStream(area.Data(), area.Size());
  EXPECT_EQ(WriteBytes(40, 1), 1);  // 12 + 9 + 40 = 61
  // 3 bytes are left, less than the 9-byte record header alone.
  EXPECT_EQ(WriteBytes(1, 2), 0);
  EXPECT_EQ(m_share->GetCount(), 1);
  EXPECT_EQ(m_share->Write(nullptr, 4), 0);
  EXPECT_EQ(WriteBytes(-1, 0), 0);
  EXPECT_EQ(m_share->Write(static_cast<IVStream*>(nullptr)), 0);
  m_share->Close();
}

// Damaged areas: stated sizes and record lengths that do not match the attached length.
TEST_F(ShareStreamTest, WalksStayInsideTheAttachedLength) {
  struct Case {
    const char* what;
    int bytes;       // attached length
    int statedSize;  // size at offset 0
    int count;       // records at offset 8
    std::vector<int> lengths;  // stated record lengths, written one after another
    int countSeen;
    int writeId;  // result of a 1-byte Write
  };
  // A one-byte write needs 10 bytes. In the first case the record ends at 12 + 9 + 4 = 25, so the
  // write would reach 35 and must fail at 30 attached bytes whatever the stated size; with 64
  // bytes it fits. In the case with count 1000 the walk gets to offset 30, where the 0xCC fill
  // reads as a negative length and ends it. Five empty records fill 57 bytes exactly: 12 + 5 * 9.
  const std::vector<Case> cases = {
      {"stated size beyond the buffer", 30, 4096, 1, {4}, 1, 0},
      {"stated size beyond, room left", 64, 4096, 1, {4}, 1, 1},
      {"record length past the end", 64, 64, 2, {4, 1000}, 1, 0},
      {"negative record length", 64, 64, 1, {-20}, 0, 0},
      {"count larger than the records", 48, 48, 1000, {0, 0}, 2, 0},
      {"largest count", 57, 57, 0x7FFFFFFF, {0, 0, 0, 0, 0}, 5, 0},
      {"negative count", 64, 64, -1, {}, 0, 0},
      {"stated size below the header", 64, 8, 0, {}, 0, 0},
      {"record ends exactly at the end", 30, 30, 1, {9}, 1, 0},
  };
  for (const Case& c : cases) {
    Area area(c.bytes, c.statedSize);
    size_t at = 12;
    int id = 1;
    for (int length : c.lengths) at = area.PutRecord(at, length, id++, 1, 0x5A);
    area.SetInt(8, c.count);
    m_share->SetShareStream(area.Data(), area.Size());
    EXPECT_EQ(m_share->GetCount(), c.countSeen) << c.what;
    EXPECT_EQ(static_cast<int>(Ids().size()), c.countSeen) << c.what;
    int len = 0;
    for (int i = 1; i < id; ++i) {
      unsigned char* data = m_share->GetData(i, len);
      // Null is a valid answer for a damaged record; if data is returned, it must end within the
      // area.
      if (data) {
        EXPECT_LE(data + len, area.Data() + area.Size()) << c.what;
      }
    }
    EXPECT_EQ(WriteBytes(1, 0x77), c.writeId) << c.what;
    m_share->Delete(2);
    m_share->Collect();
    // Must hold even for the case that starts with a count of -1.
    EXPECT_GE(area.Int(8), 0) << c.what;
    m_share->Close();
  }
}

TEST_F(ShareStreamTest, AreaShorterThanItsHeaderIsNeverRead) {
  // Six bytes: the first four read as a huge size on a little-endian machine, but the attached
  // count at offset 4 would need two bytes more than there are. Close must leave it alone too.
  unsigned char tiny[6] = {0xFF, 0xFF, 0xFF, 0x7F, 1, 0};
  m_share->SetShareStream(tiny, sizeof tiny);
  EXPECT_EQ(m_share->GetShareStream(), tiny);
  EXPECT_EQ(m_share->GetCount(), 0);
  EXPECT_EQ(WriteBytes(1, 1), 0);
  m_share->Collect();
  m_share->Close();
  EXPECT_EQ(tiny[4], 1);
  EXPECT_EQ(m_share->GetShareStream(), nullptr);
}

TEST_F(ShareStreamTest, SetShareStreamIgnoresAnEmptyArea) {
  Area area(32);
  m_share->SetShareStream(area.Data(), 32);
  // The empty area is not attached, but the call still detaches the one set before.
  m_share->SetShareStream(nullptr, 32);
  EXPECT_EQ(m_share->GetShareStream(), nullptr);
  m_share->SetShareStream(area.Data(), 0);
  EXPECT_EQ(m_share->GetShareStream(), nullptr);
  EXPECT_EQ(m_share->GetMaxStreamLen(), 8192);
}

TEST_F(ShareStreamTest, CloseDetachesAndLowersTheAttachedCount) {
  struct Case {
    int attached;
    int after;
    const char* line;
  };
  const Case cases[] = {{3, 2, "Free Shared Memory3, name = , ptr = "},
                        {1, 1, "Free Shared Memory2, name = , ptr = "}};
  for (const Case& c : cases) {
    Area area(64);
    area.SetInt(4, c.attached);
    m_share->SetShareStream(area.Data(), 64);
    WriteBytes(2, 1);
    // Cleared after the write so that just the lines logged by Close are counted.
    qxplatform::LogCaptureClear();
    m_share->Close();
    // The count goes from 3 to 2, but a count of 1 stays 1; the log line differs accordingly.
    EXPECT_EQ(area.Int(4), c.after);
    EXPECT_EQ(m_share->GetShareStream(), nullptr);
    EXPECT_EQ(m_share->GetMaxStreamLen(), 8192);
    auto lines = basetest::LinesWithTag("TsZIDAZIZ");
    ASSERT_EQ(lines.size(), 4u) << qxplatform::LogCaptureDump();
    // rfind with position 0 tests for a prefix; the pointer value behind it changes from run to
    // run.
    EXPECT_EQ(lines[0].rfind("Enter VShareStream::Close(), name = , ptr = ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("Free Shared Memory1, name = , ptr = ", 0), 0u);
    EXPECT_EQ(lines[2].rfind(c.line, 0), 0u) << lines[2];
    EXPECT_EQ(lines[3].rfind("Leave VShareStream::Close(), name = , ptr = ", 0), 0u);
    EXPECT_NE(lines[3].find("        [BaseApi, Close(), VShareStream.cpp("), std::string::npos);
    // After the close the counter starts again.
    m_share->SetShareStream(area.Data(), 64);
    EXPECT_EQ(WriteBytes(1, 1), 1);
    // The record from before Close is still in the area and also has id 1, so ids can repeat after
    // attaching again, and both records count.
    EXPECT_EQ(m_share->GetCount(), 2);
    m_share->Close();
  }
}

}  // namespace
