#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "PalTestUtil.h"
#include "QH_File.h"
#include "QH_Internal.h"

namespace {

class PalFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/palfileXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ASSERT_FALSE(ec) << ec.message();
  }
  std::string Path(const char* name) const { return dir_ + "/" + name; }
  void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(PalFile, ModesOpenAsTheirStreamModes) {
  struct Case {
    int mode;
    const char* write;
    const char* after;
  } cases[] = {
      {VOF_RDWR, "xy", "xy"},          // an existing file is emptied
      {VOF_APPEND, "xy", "0123xy"},    // content kept, writes at the end
      {VOF_WRITE, "xy", "0123xy"},     // positioned at the start, yet writes at the end
  };
  for (const Case& c : cases) {
    std::string p = Path("modes");
    Write(p, "0123");
    FILE* f = nullptr;
    ASSERT_EQ(QH_FsOpen(p.c_str(), c.mode, &f), 0) << c.mode;
    ASSERT_NE(f, nullptr);
    if (c.mode == VOF_WRITE) {
      EXPECT_EQ(QH_FsTell(f), 0);
    }
    EXPECT_EQ(QH_FsWrite(c.write, 2, f), 2);
    EXPECT_EQ(QH_FsClose(f), 0);
    EXPECT_EQ(Read(p), c.after) << "mode " << c.mode;
  }
  FILE* f = nullptr;
  std::string p = Path("modes");
  ASSERT_EQ(QH_FsOpen(p.c_str(), VOF_READ, &f), 0);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsWrite("z", 1, f), -1) << "a read-only stream refuses writes";
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_FsWrite() fd:0x"));
  QH_FsClose(f);
}

// The kernel's own answer (stat) for what each open creates under a umask of 022.
TEST_F(PalFile, APrivateOpenCreatesAFileOnlyItsOwnerMayReadOrWrite) {
  const struct {
    const char* what;
    int (*open)(const char*, int, FILE**);
    int mode;
    mode_t permissions;
  } cases[] = {
      {"private, append", QH_FsOpenPrivate, VOF_APPEND, 0600},
      {"private, read-write", QH_FsOpenPrivate, VOF_RDWR, 0600},
      {"private, write", QH_FsOpenPrivate, VOF_WRITE, 0600},
      {"plain, append", QH_FsOpen, VOF_APPEND, 0644},
  };
  mode_t saved = umask(022);
  for (const auto& c : cases) {
    std::string p = Path("private");
    unlink(p.c_str());
    FILE* f = nullptr;
    ASSERT_EQ(c.open(p.c_str(), c.mode, &f), 0) << c.what;
    EXPECT_EQ(QH_FsWrite("ab", 2, f), 2) << c.what;
    EXPECT_EQ(QH_FsClose(f), 0);
    struct stat st = {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.permissions) << c.what;
    EXPECT_EQ(Read(p), "ab") << c.what;
  }
  // Reading creates nothing; a missing file is the same refusal as QH_FsOpen's.
  FILE* f = nullptr;
  EXPECT_EQ(QH_FsOpenPrivate(Path("absent").c_str(), VOF_READ, &f), QH_FsOpen(Path("absent").c_str(), VOF_READ, &f));
  EXPECT_FALSE(std::filesystem::exists(Path("absent")));
  umask(saved);
}

// A day's log file the process may write but not chmod (another user's 0666 file, as on storage
// that keeps no modes): it is appended to, its mode stays, and one warning per name says why.
// The process drops to another user in a child, since root may chmod any file.
TEST_F(PalFile, APrivateOpenOfAFileWhoseModeCannotBeSetAppendsAndSaysSoOnce) {
  ASSERT_EQ(geteuid(), 0u) << "the case makes a file another user cannot chmod: it runs as root";
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  std::string p = Path("20240301.log");
  Write(p, "old\n");
  ASSERT_EQ(chmod(p.c_str(), 0666), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only the exit status says how it went: 0 all held, else the first check that failed.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) _exit(10);
    if (fchmod(open(p.c_str(), O_WRONLY), 0600) == 0) _exit(11);  // the kernel refuses it
    qxplatform::LogCaptureClear();
    for (int i = 0; i < 3; ++i) {
      FILE* f = nullptr;
      if (QH_FsOpenPrivate(p.c_str(), VOF_APPEND, &f) != 0 || f == nullptr) _exit(12 + i);
      if (QH_FsWrite("line\n", 5, f) != 5 || QH_FsClose(f) != 0) _exit(15);
    }
    int warnings = 0;
    for (const auto& l : qxplatform::LogCaptureLines()) {
      if (l.text.find("QH_FsOpenPrivate() name:" + p + ", mode 0600 could not be set (" +
                      strerror(EPERM) + ")") != std::string::npos) {
        warnings += l.prio == 5 ? 1 : 100;
      }
    }
    _exit(warnings == 1 ? 0 : 16);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no other user, 11 the mode could be set, 12-15 an open or a write "
                                       "failed, 16 not one warning line";
  EXPECT_EQ(Read(p), "old\nline\nline\nline\n");
  struct stat st = {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(PalFile, StreamFailuresAreLoggedAndMapped) {
  std::string p = Path("wo");
  Write(p, "abc");
  FILE* f = nullptr;
  ASSERT_EQ(QH_FsOpen(p.c_str(), VOF_WRITE, &f), 0);
  char buf[4];
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsRead(buf, 4, f), -1) << "a write-only stream refuses reads";
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_FsRead() fd:0x"));
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, ", size:4"));
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "QH_FsRead() fd:0x").prio, 6);
  QH_FsClose(f);

  // The device that is always full fails once buffered data reaches it.
  ASSERT_EQ(QH_FsOpen("/dev/full", VOF_APPEND, &f), 0);
  EXPECT_EQ(QH_FsWrite("xyz", 3, f), 3);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsFlush(f), -1);
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_FsFlush() fd:0x"));
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_FsGetError() error:28("));
  EXPECT_EQ(QH_FsWrite("xyz", 3, f), -1) << "an earlier failure stays on the stream";
  EXPECT_EQ(QH_FsWrite("xyz", 3, f), -1);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsClose(f), -1);
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_FsClose() fd:0x"));
}

TEST_F(PalFile, OpenRefusesBadArgumentsAndMapsMissingFiles) {
  FILE* f = nullptr;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsOpen(nullptr, VOF_READ, &f), -2);
  EXPECT_EQ(QH_FsOpen("x", 0, &f), -2);
  EXPECT_EQ(QH_FsOpen("x", 5, &f), -2);
  EXPECT_EQ(QH_FsOpen("x", VOF_READ, nullptr), -5);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "[ERROR] invalid param:name, value:0(0x0), exp:name != NULL, ret:-2"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag,
                                    "[ERROR] invalid param:mode, value:5(0x5), exp:mode >= VOF_READ && mode <= VOF_APPEND, ret:-2"));
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "[ERROR] invalid param:fd, value:0(0x0), exp:fd != NULL, ret:-5"));

  qxplatform::LogCaptureClear();
  std::string missing = Path("missing");
  EXPECT_EQ(QH_FsOpen(missing.c_str(), VOF_READ, &f), V_E_NOTFOUND);
  EXPECT_EQ(f, nullptr);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_FsOpen() name:" + missing + ", mode:1 (" + strerror(ENOENT) + ")"));
  EXPECT_EQ(paltest::FindLine(paltest::kTag, "QH_FsOpen() name:").prio, 4);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_FsGetError() error:2(No such file or directory)"));
  EXPECT_EQ(QH_FsExist(missing.c_str()), V_E_NOTFOUND);
  EXPECT_EQ(QH_FsExist(nullptr), V_E_BADFILENAME);
}

TEST_F(PalFile, ReadCountsAndEndOfFile) {
  std::string p = Path("four");
  Write(p, "abcd");
  FILE* f = nullptr;
  ASSERT_EQ(QH_FsOpen(p.c_str(), VOF_READ, &f), 0);
  char buf[10];
  EXPECT_EQ(QH_FsRead(buf, 10, f), 4);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(QH_FsRead(buf, 10, f), V_E_EOF);
  EXPECT_EQ(QH_FsRead(nullptr, 10, f), -2);
  EXPECT_EQ(QH_FsRead(buf, 0, f), -2);
  EXPECT_EQ(QH_FsRead(buf, 10, nullptr), -5);
  EXPECT_EQ(QH_FsWrite(nullptr, 1, f), -2);
  EXPECT_EQ(QH_FsWrite(buf, 0, f), -2);
  EXPECT_EQ(QH_FsWrite(buf, 1, nullptr), -5);
  EXPECT_EQ(QH_FsFlush(f), 0);
  EXPECT_EQ(QH_FsClose(f), 0);
  EXPECT_EQ(QH_FsTell(nullptr), -5);
  EXPECT_EQ(QH_FsClose(nullptr), -5);
  EXPECT_EQ(QH_FsFlush(nullptr), -5);
}

TEST_F(PalFile, SeekChecksItsRange) {
  std::string p = Path("ten");
  Write(p, "0123456789");
  FILE* f = nullptr;
  ASSERT_EQ(QH_FsOpen(p.c_str(), VOF_READ, &f), 0);
  struct Case {
    int64_t start;  // position before the seek
    int64_t offset;
    int origin;
    int64_t result;
  } cases[] = {
      {0, 10, VSEEK_BEGIN, 10},       // the end itself is allowed
      {0, 11, VSEEK_BEGIN, -1002},
      {5, -1, VSEEK_BEGIN, -1002},
      {0, 4, VSEEK_BEGIN, 4},
      {10, -11, VSEEK_CURRENT, -1002},
      {10, -10, VSEEK_CURRENT, 0},
      {3, 7, VSEEK_CURRENT, 10},
      {3, 8, VSEEK_CURRENT, -1002},
      {3, INT64_MAX, VSEEK_CURRENT, -1002},
      {0, 1, VSEEK_END, -1002},
      {0, 0, VSEEK_END, 10},
      {0, -3, VSEEK_END, 7},
      {0, 0, 3, -2},
      {0, 0, -1, -2},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(QH_FsSeek(f, c.start, VSEEK_BEGIN), c.start);
    EXPECT_EQ(QH_FsSeek(f, c.offset, c.origin), c.result) << "from " << c.start << " by " << c.offset << " origin " << c.origin;
    int64_t expected = c.result < 0 ? c.start : c.result;  // a refused seek does not move
    EXPECT_EQ(QH_FsTell(f), expected);
  }
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsSeek(f, -11, VSEEK_END), -1) << "before the start, refused by the platform";
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "QH_FsSeek() fd:0x"));
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, ", offset:-11, origin:2"));
  EXPECT_EQ(QH_FsSeek(nullptr, 0, VSEEK_BEGIN), -5);
  QH_FsClose(f);
}

TEST_F(PalFile, StatusRemoveRenameAndExist) {
  std::string p = Path("status");
  Write(p, "0123456789");
  VFILE_STATUS st;
  std::memset(&st, 0xAB, sizeof st);
  ASSERT_EQ(QH_FsGetStatus(p.c_str(), &st), 0);
  struct stat real;
  ASSERT_EQ(stat(p.c_str(), &real), 0);
  EXPECT_EQ(st.attributes, 0u);
  EXPECT_EQ(st.createTime, 0u);
  EXPECT_EQ(st.modifyTime, static_cast<uint64_t>(real.st_mtime));
  EXPECT_EQ(st.size, 10u);
  EXPECT_EQ(QH_FsGetStatus(nullptr, &st), -1001);
  EXPECT_EQ(QH_FsGetStatus(p.c_str(), nullptr), -1001);
  qxplatform::LogCaptureClear();
  std::string missing = Path("none");
  EXPECT_EQ(QH_FsGetStatus(missing.c_str(), &st), V_E_NOTFOUND);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_FsGetStatus() filename:" + missing));

  EXPECT_EQ(QH_FsExist(p.c_str()), 0);
  std::string q = Path("renamed");
  EXPECT_EQ(QH_FsRename(p.c_str(), q.c_str()), 0);
  EXPECT_EQ(QH_FsExist(p.c_str()), V_E_NOTFOUND);
  EXPECT_EQ(QH_FsExist(q.c_str()), 0);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsRename(p.c_str(), q.c_str()), V_E_NOTFOUND);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_FsRename() oldname:" + p + ", newname:" + q));
  EXPECT_EQ(QH_FsRename(nullptr, q.c_str()), -1001);
  EXPECT_EQ(QH_FsRename(p.c_str(), nullptr), -1001);
  EXPECT_EQ(QH_FsRemove(q.c_str()), 0);
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_FsRemove(q.c_str()), V_E_NOTFOUND);
  EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, "QH_FsRemove() filename:" + q));
  EXPECT_EQ(QH_FsRemove(nullptr), -1001);
}

TEST_F(PalFile, UnreadableFileDoesNotExistForReading) {
  if (geteuid() == 0) {
    // root reads any file; use a directory, which cannot be read as a stream either
    std::string d = Path("dir");
    ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
    FILE* f = nullptr;
    EXPECT_NE(QH_FsOpen(d.c_str(), VOF_RDWR, &f), 0);
    return;
  }
  std::string p = Path("secret");
  Write(p, "x");
  ASSERT_EQ(chmod(p.c_str(), 0), 0);
  EXPECT_EQ(QH_FsExist(p.c_str()), V_E_NOTFOUND);
  FILE* f = nullptr;
  EXPECT_EQ(QH_FsOpen(p.c_str(), VOF_READ, &f), V_E_ACCESS);
}

TEST(PalFileError, ErrnoMapsToItsCode) {
  struct Case {
    int err;
    int code;
  } cases[] = {
      {ENOENT, -1007}, {EACCES, -1008}, {EEXIST, -1003}, {ENAMETOOLONG, -1004},
      {EBADR, -5},     {EPERM, -1},     {ENOSPC, -1},    {0, -1},
  };
  for (const Case& c : cases) {
    qxplatform::LogCaptureClear();
    errno = c.err;
    EXPECT_EQ(QH_FsGetError(), c.code) << "errno " << c.err;
    auto lines = qxplatform::LogCaptureLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].prio, 4);
    EXPECT_EQ(lines[0].text, "QH_FsGetError() error:" + std::to_string(c.err) + "(" + strerror(c.err) + ")");
  }
}

}  // namespace
