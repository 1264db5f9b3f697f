#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"
#include "BaseTestUtil.h"
#include "VStream.h"

namespace {

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qxplatform::LogCaptureClear();
    ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&m_stream));
  }

  std::vector<unsigned char> Bytes() {
    unsigned char* p = m_stream->GetBasePtr();
    return p ? std::vector<unsigned char>(p, p + m_stream->GetDataSize())
             : std::vector<unsigned char>();
  }

  // Every byte from the end of the data to the end of the buffer is zero.
  bool ZeroBehindData() {
    unsigned char* p = m_stream->GetBasePtr();
    for (uint32_t i = m_stream->GetDataSize(); p && i < m_stream->GetAllocSize(); ++i) {
      if (p[i] != 0) return false;
    }
    return true;
  }

  void Fill(int n, unsigned char first = 0) {
    for (int i = 0; i < n; ++i) m_stream->Write(static_cast<unsigned char>(first + i));
  }

  VRefPtr<IVStream> m_stream;
};

TEST_F(StreamTest, NewStreamHoldsNothing) {
  EXPECT_EQ(m_stream->GetBasePtr(), nullptr);
  EXPECT_EQ(m_stream->GetCurrPtr(), nullptr);
  EXPECT_EQ(m_stream->GetAllocSize(), 0u);
  EXPECT_EQ(m_stream->GetDataSize(), 0u);
  EXPECT_EQ(m_stream->GetGrowSize(), 64);
  int value = 7;
  unsigned char buf[4];
  EXPECT_EQ(m_stream->Peek(&value), 0);
  EXPECT_EQ(m_stream->Read(&value), 0);
  EXPECT_EQ(m_stream->Peek(buf, 4), 0);
  EXPECT_EQ(m_stream->Read(buf, 4), 0);
  EXPECT_EQ(m_stream->Delete(3), 0);
  EXPECT_EQ(m_stream->Reset(), 0);
  EXPECT_EQ(m_stream->Clear(), 0);
  EXPECT_EQ(value, 7);
}

TEST_F(StreamTest, BufferGrowsInStepsStrictlyAboveTheData) {
  struct Case {
    int grow;
    int bytes;
    uint32_t alloc;
  };
  const Case cases[] = {{64, 1, 64}, {64, 63, 64}, {64, 64, 128}, {64, 200, 256},
                        {10, 10, 20}, {10, 9, 10},  {1, 5, 6}};
  for (const Case& c : cases) {
    m_stream->Clear();
    m_stream->SetGrowSize(c.grow);
    std::vector<unsigned char> data(static_cast<size_t>(c.bytes), 0xA5);
    EXPECT_EQ(m_stream->Write(data.data(), c.bytes), c.bytes);
    EXPECT_EQ(m_stream->GetAllocSize(), c.alloc) << "grow " << c.grow << " bytes " << c.bytes;
    EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr() + c.bytes);
    EXPECT_TRUE(ZeroBehindData());
  }
}

TEST_F(StreamTest, WritesAppendTheirBytesAndCountThem) {
  EXPECT_EQ(m_stream->Write(static_cast<unsigned char>(0x11)), 1);
  EXPECT_EQ(m_stream->Write(0x44332211), 4);
  EXPECT_EQ(m_stream->Write("ab"), 2);
  const unsigned char raw[] = {0xFE, 0x00, 0xFD};
  EXPECT_EQ(m_stream->Write(raw, 3), 3);
  int value = 0x44332211;
  unsigned char hostOrder[4];
  memcpy(hostOrder, &value, 4);
  std::vector<unsigned char> expected = {0x11, hostOrder[0], hostOrder[1], hostOrder[2],
                                         hostOrder[3], 'a', 'b', 0xFE, 0x00, 0xFD};
  EXPECT_EQ(Bytes(), expected);
  // Text can be read back as zero-terminated text from the start.
  m_stream->Clear();
  m_stream->Write("hello");
  EXPECT_STREQ(reinterpret_cast<char*>(m_stream->GetBasePtr()), "hello");
}

TEST_F(StreamTest, EmptyOrInvalidWritesAppendNothing) {
  EXPECT_EQ(m_stream->Write(static_cast<const char*>(nullptr)), 0);
  EXPECT_EQ(m_stream->Write(""), 0);
  EXPECT_EQ(m_stream->Write(static_cast<const unsigned char*>(nullptr), 4), 0);
  const unsigned char raw[] = {1, 2};
  EXPECT_EQ(m_stream->Write(raw, 0), 0);
  EXPECT_EQ(m_stream->Write(raw, -1), 0);
  EXPECT_EQ(m_stream->GetBasePtr(), nullptr);
}

TEST_F(StreamTest, AppendingThePartOfItselfSurvivesTheBufferMoving) {
  Fill(60, 1);
  unsigned char* before = m_stream->GetBasePtr();
  EXPECT_EQ(m_stream->Write(m_stream->GetBasePtr(), 60), 60);
  EXPECT_NE(m_stream->GetBasePtr(), before);
  std::vector<unsigned char> bytes = Bytes();
  ASSERT_EQ(bytes.size(), 120u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(bytes[i], i + 1);
    EXPECT_EQ(bytes[i + 60], i + 1);
  }
}

TEST_F(StreamTest, ReadsConsumeFromTheFront) {
  m_stream->Write(0x01020304);
  int value = 0;
  EXPECT_EQ(m_stream->Peek(&value), 4);
  EXPECT_EQ(value, 0x01020304);
  EXPECT_EQ(m_stream->GetDataSize(), 4u);
  value = 0;
  EXPECT_EQ(m_stream->Read(&value), 4);
  EXPECT_EQ(value, 0x01020304);
  EXPECT_EQ(m_stream->GetDataSize(), 0u);

  Fill(3, 7);
  EXPECT_EQ(m_stream->Peek(&value), 0);  // fewer than four bytes
  EXPECT_EQ(m_stream->Peek(static_cast<int*>(nullptr)), 0);
  unsigned char buf[10] = {0};
  EXPECT_EQ(m_stream->Read(buf, 10), 3);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[2], 9);
  EXPECT_EQ(m_stream->GetDataSize(), 0u);
  EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr());

  Fill(5, 1);
  EXPECT_EQ(m_stream->Read(buf, 2), 2);
  EXPECT_EQ(Bytes(), (std::vector<unsigned char>{3, 4, 5}));
  EXPECT_TRUE(ZeroBehindData());
  EXPECT_EQ(m_stream->Peek(buf, 0), 0);
  EXPECT_EQ(m_stream->Peek(nullptr, 2), 0);
}

TEST_F(StreamTest, DeleteRemovesFromTheFrontAndGivesBackMemory) {
  Fill(300);
  EXPECT_EQ(m_stream->GetAllocSize(), 320u);
  EXPECT_EQ(m_stream->Delete(0), 0);
  EXPECT_EQ(m_stream->Delete(-2), 0);
  EXPECT_EQ(m_stream->Delete(250), 250);
  EXPECT_EQ(m_stream->GetDataSize(), 50u);
  EXPECT_EQ(m_stream->GetAllocSize(), 64u);
  EXPECT_EQ(m_stream->GetBasePtr()[0], 250);
  EXPECT_TRUE(ZeroBehindData());
  EXPECT_EQ(m_stream->Delete(1000), 50);
  EXPECT_EQ(m_stream->GetDataSize(), 0u);
}

TEST_F(StreamTest, ReadsStepOverTheirBytesWithoutMovingTheRest) {
  // 64 KB read back four bytes at a time, as a decoder reads attribute headers: the unread
  // bytes stay where they are until half the buffer lies behind them.
  Fill(65536);
  const unsigned char* first = m_stream->GetBasePtr();
  uint32_t alloc = m_stream->GetAllocSize();
  unsigned char buf[4];
  ASSERT_EQ(m_stream->Read(buf, 4), 4);
  EXPECT_EQ(m_stream->GetBasePtr(), first + 4);
  EXPECT_EQ(m_stream->GetDataSize(), 65532u);
  EXPECT_EQ(m_stream->GetBasePtr()[0], 4);
  EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr() + 65532);
  EXPECT_TRUE(ZeroBehindData());
  ASSERT_EQ(m_stream->Delete(4), 4);
  EXPECT_EQ(m_stream->GetBasePtr(), first + 8);
  for (uint32_t read = 8; read < 65536; read += 4) {
    ASSERT_EQ(m_stream->Read(buf, 4), 4) << read;
    ASSERT_EQ(buf[0], static_cast<unsigned char>(read)) << read;
    ASSERT_EQ(buf[3], static_cast<unsigned char>(read + 3)) << read;
    ASSERT_EQ(m_stream->GetDataSize(), 65532u - read) << read;
    ASSERT_LT(m_stream->GetDataSize(), m_stream->GetAllocSize()) << read;
    if (read == 40000) {
      // Past half the buffer the rest has moved into a smaller one.
      EXPECT_LT(m_stream->GetAllocSize(), alloc / 2);
      EXPECT_TRUE(ZeroBehindData());
    }
  }
  EXPECT_EQ(m_stream->GetDataSize(), 0u);
  EXPECT_EQ(m_stream->GetAllocSize(), 64u);  // all read: the smallest buffer, as after Delete
  EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr());
  EXPECT_TRUE(ZeroBehindData());
  // Written again, read bytes and new ones follow each other as in any queue.
  Fill(3, 1);
  ASSERT_EQ(m_stream->Read(buf, 1), 1);
  Fill(2, 9);
  EXPECT_EQ(Bytes(), (std::vector<unsigned char>{2, 3, 9, 10}));
}

TEST_F(StreamTest, WritingBytesAlreadyReadCopiesThemFirst) {
  Fill(200);
  const unsigned char* old = m_stream->GetBasePtr();
  unsigned char buf[90];
  ASSERT_EQ(m_stream->Read(buf, 90), 90);
  // The first 60 bytes read, written back; the buffer grows under them.
  ASSERT_EQ(m_stream->Write(old, 60), 60);
  Fill(200, 60);
  std::vector<unsigned char> want;
  for (int i = 90; i < 200; ++i) want.push_back(static_cast<unsigned char>(i));
  for (int i = 0; i < 60; ++i) want.push_back(static_cast<unsigned char>(i));
  for (int i = 0; i < 200; ++i) want.push_back(static_cast<unsigned char>(60 + i));
  EXPECT_EQ(Bytes(), want);
  EXPECT_TRUE(ZeroBehindData());
}

TEST_F(StreamTest, GetPtrAnswersOnlyInsideTheData) {
  Fill(5);
  EXPECT_EQ(m_stream->GetPtr(0), m_stream->GetBasePtr());
  EXPECT_EQ(m_stream->GetPtr(5), m_stream->GetCurrPtr());
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());

  struct Case {
    int pos;
    const char* text;
  };
  const Case cases[] = {{6, "_basePtr + pos <= _currPtr"}, {-1, "pos > -1"}};
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    EXPECT_EQ(m_stream->GetPtr(c.pos), nullptr);
    auto logged = basetest::LinesWithTag("TsZIDAZIZ");
    ASSERT_EQ(logged.size(), 1u) << qxplatform::LogCaptureDump();
    EXPECT_EQ(logged[0].rfind(std::string("<ASSERT> exp:") + c.text + "        [BaseApi, GetPtr(), VStream.cpp(", 0), 0u)
        << logged[0];
    EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", std::string("<ASSERT> exp:") + c.text + ", ").size(), 1u);
  }
}

TEST_F(StreamTest, HexTextOfTheBytes) {
  const unsigned char bytes[] = {0x0A, 0xFF, 0x00};
  struct Case {
    int len;
    bool spaced;
    const char* hex;
  };
  const Case cases[] = {{2, true, "0A FF"}, {2, false, "0AFF"}, {1, true, "0A"},
                        {3, true, "0A FF 00"}, {0, true, ""}, {-1, false, ""}};
  for (const Case& c : cases) {
    EXPECT_STREQ(IVStream::StreamToHex(bytes, c.len, c.spaced), c.hex);
  }
  EXPECT_STREQ(IVStream::StreamToHex(nullptr, 2, true), "");
  m_stream->Write(bytes, 2);
  EXPECT_STREQ(m_stream->StreamToHex(true), "0A FF");
}

TEST_F(StreamTest, HexDigitsDecodeInPairsSkippingOtherCharacters) {
  struct Case {
    const char* hex;
    int pos;
    std::vector<unsigned char> bytes;
  };
  const std::vector<Case> cases = {
      {"0a:Ff", 0, {0x0A, 0xFF}}, {"abc", 0, {0xAB}},    {"0a0b", 2, {0x0B}},
      {"a-b", 0, {0xAB}},         {"0a0b", 4, {}},       {"0a0b", -1, {}},
      {"", 0, {}},                {"xyz", 0, {}},        {"1 2 3 4", 0, {0x12, 0x34}}};
  for (const Case& c : cases) {
    m_stream->Clear();
    EXPECT_EQ(m_stream->HexToStream(c.hex, c.pos), static_cast<int>(c.bytes.size())) << c.hex;
    EXPECT_EQ(Bytes(), c.bytes) << c.hex << " from " << c.pos;
  }
  EXPECT_EQ(IVStream::HexToStream(nullptr, m_stream.Get(), 0), 0);
}

TEST_F(StreamTest, HexDigitsDecodeIntoAFixedBuffer) {
  struct Case {
    const char* hex;
    int result;
    std::vector<unsigned char> out;
  };
  const std::vector<Case> cases = {
      {"00000001", 4, {0x00, 0x00, 0x00, 0x01}},
      {"0000FFFF", 4, {0x00, 0x00, 0xFF, 0xFF}},
      {"ab", 1, {0xAB, 0x00, 0x00, 0x00}},
      {"0102030405", 4, {0x01, 0x02, 0x03, 0x04}},
      {"zz", 0, {0xEE, 0xEE, 0xEE, 0xEE}},  // nothing decoded: out untouched
  };
  for (const Case& c : cases) {
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(IVStream::HexToStream(c.hex, out, 4, 0), c.result) << c.hex;
    EXPECT_EQ(std::vector<unsigned char>(out, out + 4), c.out) << c.hex;
  }
  unsigned char out[4] = {0};
  EXPECT_EQ(IVStream::HexToStream("01", out, 0, 0), 0);
  EXPECT_EQ(IVStream::HexToStream("01", nullptr, 4, 0), 0);
}

TEST_F(StreamTest, ResetEmptiesAndShrinksALargeBuffer) {
  Fill(1000);
  EXPECT_EQ(m_stream->GetAllocSize(), 1024u);
  EXPECT_EQ(m_stream->Reset(), 128);
  EXPECT_EQ(m_stream->GetDataSize(), 0u);
  EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr());
  EXPECT_TRUE(ZeroBehindData());
  m_stream->Clear();
  Fill(10);
  EXPECT_EQ(m_stream->Reset(), 64);  // small buffers stay
}

TEST_F(StreamTest, AllocateLeavesAnEmptyStreamWithRoom) {
  Fill(10);
  EXPECT_TRUE(m_stream->Allocate(100));
  EXPECT_EQ(m_stream->GetAllocSize(), 128u);
  EXPECT_EQ(m_stream->GetDataSize(), 0u);
  EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr());
}

TEST_F(StreamTest, SetDataLengthMovesTheEndInsideTheBuffer) {
  Fill(10);
  m_stream->SetDataLength(40);
  EXPECT_EQ(m_stream->GetDataSize(), 40u);
  EXPECT_EQ(m_stream->GetCurrPtr(), m_stream->GetBasePtr() + 40);
  m_stream->SetDataLength(64);  // not below the alloc size
  EXPECT_EQ(m_stream->GetDataSize(), 40u);
  m_stream->SetDataLength(3);
  EXPECT_EQ(m_stream->GetDataSize(), 3u);
  EXPECT_EQ(m_stream->GetBasePtr()[5], 5);  // bytes behind are kept
}

TEST_F(StreamTest, ClearFreesTheBufferButKeepsTheGrowSize) {
  m_stream->SetGrowSize(16);
  Fill(20);
  EXPECT_EQ(m_stream->Clear(), 32);
  EXPECT_EQ(m_stream->GetBasePtr(), nullptr);
  EXPECT_EQ(m_stream->GetAllocSize(), 0u);
  EXPECT_EQ(m_stream->GetGrowSize(), 16);
}

TEST_F(StreamTest, CopyReplacesTheDestination) {
  Fill(70, 3);
  VRefPtr<IVStream> dest;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&dest));
  dest->Write("old contents");
  EXPECT_TRUE(m_stream->Copy(dest.Get()));
  ASSERT_EQ(dest->GetDataSize(), 70u);
  EXPECT_EQ(memcmp(dest->GetBasePtr(), m_stream->GetBasePtr(), 70), 0);
  EXPECT_TRUE(m_stream->Copy(m_stream.Get()));  // onto itself: unchanged
  EXPECT_EQ(m_stream->GetDataSize(), 70u);
  EXPECT_EQ(m_stream->GetBasePtr()[0], 3);

  qxplatform::LogCaptureClear();
  EXPECT_FALSE(m_stream->Copy(nullptr));
  VRefPtr<IVStream> empty;
  ASSERT_TRUE(IBaseApi::GetBaseFactory()->CreateStream(&empty));
  EXPECT_FALSE(empty->Copy(dest.Get()));
  EXPECT_EQ(dest->GetDataSize(), 70u);
  EXPECT_EQ(basetest::LinesContaining(
                "TsZIDAZIZ", "<ASSERT> exp:(_basePtr != NULL) && (dest != NULL)        [BaseApi, Copy(), ")
                .size(),
            2u);
  EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ",
                                      "<ASSERT> exp:(_basePtr != __null) && (dest != __null), ")
                .size(),
            2u);
}

TEST_F(StreamTest, FailedAllocationIsReportedAndLeavesTheData) {
  Fill(10, 1);
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(m_stream->Allocate(0xFFFFFF00u));
  EXPECT_EQ(m_stream->GetAllocSize(), 64u);
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ",
                                      "<ASSERT> exp:newPtr != NULL        [BaseApi, ReAllocate(), ")
                .size(),
            1u)
      << qxplatform::LogCaptureDump();
  EXPECT_EQ(basetest::LinesContaining("ZIDAZIZ", "<ASSERT> exp:newPtr != __null, ").size(), 1u);
}

// A stream on the stack, counted by nobody.
struct StackStream : VStream {
  using VStream::VStream;
  int32_t AddRef() const override { return 1; }
  int32_t Release() const override { return 1; }
  int32_t GetRefCnt() const override { return 1; }
};

TEST_F(StreamTest, ConstructorsStartFromTheirData) {
  const unsigned char raw[] = {9, 8, 7};
  StackStream fromData(raw, 3);
  EXPECT_EQ(fromData.GetDataSize(), 3u);
  EXPECT_EQ(fromData.GetBasePtr()[2], 7);
  StackStream copy(fromData);
  EXPECT_EQ(copy.GetDataSize(), 3u);
  EXPECT_NE(copy.GetBasePtr(), fromData.GetBasePtr());
  EXPECT_EQ(copy.GetBasePtr()[0], 9);
  StackStream one(static_cast<unsigned char>(0x42));
  EXPECT_EQ(one.GetDataSize(), 1u);
  EXPECT_EQ(one.GetBasePtr()[0], 0x42);
}

TEST(StreamFactoryTest, NullOutParameterIsRefused) {
  qxplatform::LogCaptureClear();
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateStream(nullptr));
  EXPECT_EQ(basetest::LinesContaining("TsZIDAZIZ", "CreateStream, stream is NULL\n").size(), 1u);
  EXPECT_FALSE(IBaseApi::GetBaseFactory()->CreateShareStream(nullptr));
  EXPECT_EQ(
      basetest::LinesContaining("TsZIDAZIZ", "CreateShareStream, shareStream is NULL\n").size(),
      1u);
}

}  // namespace
