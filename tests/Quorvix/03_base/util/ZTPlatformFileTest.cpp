/*
 * Checks the ZT_file_ functions against a real temporary file: their return values, the error code
 * given through the optional last argument, and the lines they log. The fixture creates the file
 * and clears the log capture, and its helpers use stdio directly, so a test's input and its check
 * do not depend on the functions under test. Two kinds of failure are kept apart throughout: bad
 * arguments are refused silently, while a failing system call is logged.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <string>

#include "ZTPlatform.h"
#include "android/log_capture.h"

namespace {

class ZTPlatformFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ztfileXXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    path_ = tmpl;
    qxplatform::LogCaptureClear();
  }
  void TearDown() override { unlink(path_.c_str()); }

  // A failed ASSERT in here leaves only this helper; the test that called it goes on.
  void writeFile(const std::string& text) {
    FILE* f = fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  // A file that cannot be opened reads as an empty string.
  std::string readFile() {
    FILE* f = fopen(path_.c_str(), "rb");
    std::string s;
    char buf[256];
    size_t n;
    while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    if (f) fclose(f);
    return s;
  }

  std::string path_;
};

TEST_F(ZTPlatformFile, InvalidModeOrPathGivesInvalidArgumentWithoutLog) {
  struct Case {
    const char* path;
    // Each row has one thing wrong: a mode outside the accepted range with a usable path, or an
    // empty or null path with the valid mode 1.
    zt_s32 mode;
  } cases[] = {{"x", 5}, {"x", 0}, {"x", -1}, {"", 1}, {nullptr, 1}};
  for (const Case& c : cases) {
    // 99 is none of the expected codes, so the check below also proves that the call wrote to err.
    zt_s32 err = 99;
    EXPECT_EQ(ZT_file_open(c.path, c.mode, &err), nullptr) << "mode " << c.mode;
    EXPECT_EQ(err, ZT_RET_INVALID_ARG) << "mode " << c.mode;
  }
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
  EXPECT_EQ(ZT_file_open("", 1, nullptr), nullptr);  // err is optional
}

TEST_F(ZTPlatformFile, ModesTruncateAppendAndReadBack) {
  struct Case {
    zt_s32 mode;
    // For the truncating modes this is longer than the new text; without truncation "new" would
    // leave "new content".
    const char* before;
    const char* write;
    const char* after;
  } cases[] = {
      {ZT_FILE_WRITE, "old content", "new", "new"},
      {ZT_FILE_READWRITE, "old content", "rw", "rw"},
      {ZT_FILE_APPEND, "old", "+tail", "old+tail"},
  };
  for (const Case& c : cases) {
    writeFile(c.before);
    zt_s32 err = 99;
    FILE* f = ZT_file_open(path_.c_str(), c.mode, &err);
    ASSERT_NE(f, nullptr) << "mode " << c.mode;
    EXPECT_EQ(err, 0);
    zt_u32 len = static_cast<zt_u32>(strlen(c.write));
    EXPECT_EQ(ZT_file_write(c.write, len, f, &err), len);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(ZT_file_flush(f), 0);
    EXPECT_EQ(ZT_file_close(f), 0);
    EXPECT_EQ(readFile(), c.after) << "mode " << c.mode;
  }
  // Mode 1 reads and cannot write.
  writeFile("abc");
  FILE* f = ZT_file_open(path_.c_str(), ZT_FILE_READ, nullptr);
  ASSERT_NE(f, nullptr);
  // Zeroed, so that the 3 bytes read are followed by the terminator EXPECT_STREQ needs.
  char buf[8] = {0};
  zt_s32 err = 99;
  EXPECT_EQ(ZT_file_read(buf, sizeof buf, f, &err), 3u);
  EXPECT_EQ(err, 0);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(ZT_file_write("x", 1, f, &err), 0u);
  EXPECT_EQ(err, ZT_RET_FAIL);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "<ZTRT PAL> fwrite fail: "));
  ZT_file_close(f);
}

TEST_F(ZTPlatformFile, OpenOfMissingFileLogsTwoLines) {
  zt_s32 err = 99;
  EXPECT_EQ(ZT_file_open("/nonexistent-dir/x", ZT_FILE_READ, &err), nullptr);
  EXPECT_EQ(err, ZT_RET_FAIL);
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0].tag, "ZTRT");
  EXPECT_EQ(lines[0].prio, 3);  // debug priority
  EXPECT_EQ(lines[0].text, "<ZTRT PAL> fopen fail: ");
  // The second line is the system's own text for the error, here that of ENOENT.
  EXPECT_EQ(lines[1].text, "No such file or directory");
}

TEST_F(ZTPlatformFile, EndOfFileFirstFailsWithLogThenReportsEof) {
  writeFile("ab");
  FILE* f = ZT_file_open(path_.c_str(), ZT_FILE_READ, nullptr);
  ASSERT_NE(f, nullptr);
  char buf[4];
  zt_s32 err = 99;
  // It asks for exactly the 2 bytes there are, so stdio has not yet run into the end and its
  // end-of-file mark is still unset.
  EXPECT_EQ(ZT_file_read(buf, 2, f, &err), 2u);
  EXPECT_EQ(err, 0);
  qxplatform::LogCaptureClear();
  // The read that meets the end without a byte fails with the two lines...
  EXPECT_EQ(ZT_file_read(buf, 2, f, &err), 0u);
  EXPECT_EQ(err, ZT_RET_FAIL);
  auto lines = qxplatform::LogCaptureLines();
  ASSERT_EQ(lines.size(), 2u) << qxplatform::LogCaptureDump();
  EXPECT_EQ(lines[0].text, "<ZTRT PAL> fread fail: ");
  // ...and from then on the stream is at its end: -7 and no line.
  qxplatform::LogCaptureClear();
  EXPECT_EQ(ZT_file_read(buf, 2, f, &err), 0u);
  EXPECT_EQ(err, ZT_RET_EOF);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty());
  ZT_file_close(f);
}

TEST_F(ZTPlatformFile, ShortReadAtEndStillSucceeds) {
  writeFile("abc");
  FILE* f = ZT_file_open(path_.c_str(), ZT_FILE_READ, nullptr);
  ASSERT_NE(f, nullptr);
  char buf[16];
  zt_s32 err = 99;
  // Asking for 16 bytes makes this read itself run into the end. The next one therefore reports
  // EOF at once, without the failure seen when the first read stops exactly at the end.
  EXPECT_EQ(ZT_file_read(buf, sizeof buf, f, &err), 3u);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(ZT_file_read(buf, sizeof buf, f, &err), 0u);
  EXPECT_EQ(err, ZT_RET_EOF);
  ZT_file_close(f);
}

TEST_F(ZTPlatformFile, NullHandleAndBadArgumentsAreRefusedBeforeAnySystemCall) {
  char buf[4];
  zt_s32 err = 99;
  EXPECT_EQ(ZT_file_read(buf, 4, nullptr, &err), 0u);
  EXPECT_EQ(err, ZT_RET_NO_OBJECT);
  // With both the buffer and the handle null the answer is INVALID_ARG: the arguments are checked
  // before the handle.
  EXPECT_EQ(ZT_file_read(nullptr, 4, nullptr, &err), 0u);
  EXPECT_EQ(err, ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_file_read(buf, 0, nullptr, &err), 0u);
  EXPECT_EQ(err, ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_file_write(buf, 4, nullptr, &err), 0u);
  EXPECT_EQ(err, ZT_RET_NO_OBJECT);
  EXPECT_EQ(ZT_file_write(nullptr, 4, nullptr, &err), 0u);
  EXPECT_EQ(err, ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_file_seek(nullptr, 0, 0), ZT_RET_NO_OBJECT);
  EXPECT_EQ(ZT_file_tell(nullptr), ZT_RET_NO_OBJECT);
  EXPECT_EQ(ZT_file_flush(nullptr), ZT_RET_NO_OBJECT);
  EXPECT_EQ(ZT_file_close(nullptr), ZT_RET_NO_OBJECT);
  EXPECT_TRUE(qxplatform::LogCaptureLines().empty()) << qxplatform::LogCaptureDump();
}

TEST_F(ZTPlatformFile, SeekOriginsAndTell) {
  writeFile("0123456789");
  FILE* f = ZT_file_open(path_.c_str(), ZT_FILE_READ, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(ZT_file_seek(f, 0, 3), ZT_RET_INVALID_ARG);
  EXPECT_EQ(ZT_file_seek(f, 0, -1), ZT_RET_INVALID_ARG);
  struct Case {
    // Origin 0 is the start, 1 the current position, 2 the end. The rows build on each other: 4,
    // then 4 + 2 = 6, then 10 - 3 = 7, then back to 0.
    zt_s32 offset, origin, pos;
  } cases[] = {{4, 0, 4}, {2, 1, 6}, {-3, 2, 7}, {0, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ZT_file_seek(f, c.offset, c.origin), 0);
    EXPECT_EQ(ZT_file_tell(f), c.pos) << "origin " << c.origin;
  }
  qxplatform::LogCaptureClear();
  // The origin is valid, so the request reaches the system, which refuses a position before the
  // start. That failure is logged, unlike the bad origins above.
  EXPECT_EQ(ZT_file_seek(f, -100, 0), ZT_RET_FAIL);
  EXPECT_TRUE(qxplatform::LogCaptureContains("ZTRT", "<ZTRT PAL> fseek fail: "));
  ZT_file_close(f);
}

}  // namespace
