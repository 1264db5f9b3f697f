// The client SDK's file logger: lines of many threads through the writer thread into the file,
// the inverted form read back, and the compressed export decompressed by liblzf.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FileLoggerTestUtil.h"
#include "ZTBuildInfo.h"
#include "ZTFileLogger.h"
#include "ZTLogger.h"

namespace {

// It is built from the same build constants the logger reports, so the comparisons below follow a
// change of version. It ends in CR LF, like the lines that come after it.
std::string Banner() { return std::string("ZTRT for ") + zt_host + " (" + zt_config + ") - rev. " + zt_version + "\r\n"; }

class ZTFileLoggerTest : public ::testing::Test {
 protected:
  // Every test gets its own directory, so no log of an earlier test can be mistaken for this
  // one's. A failed ASSERT here keeps the test body from running with an empty path.
  void SetUp() override {
    dir_ = fltest::TempDir();
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/peer.log";
  }
  // Both loggers are singletons that outlive the test, and this runs even when an ASSERT left the
  // body early. ZTLogger has to be stopped before setLogOutput, which is refused while it is
  // started.
  void TearDown() override {
    ZTFileLogger::getSingleton().stop();
    ZTLogger& l = ZTLogger::getSingleton();
    l.stop();
    l.setLogOutput(ZT_LOG_OUTPUT_SYSTEM);
    l.structLog(-33);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);  // no shell: unit cases start no program
  }
  std::string dir_, path_;
};

// First in the file: the singleton has never been given a name.
TEST_F(ZTFileLoggerTest, StartWithoutANameFailsAndCreatesNothing) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  // The name stays in the singleton across stops, so this holds only while no earlier test has set
  // one; running the tests shuffled would break it.
  EXPECT_FALSE(f.start(false));
  EXPECT_FALSE(f.isStarted());
  EXPECT_FALSE(f.setLogFileName(nullptr));
  EXPECT_FALSE(f.setLogFileName(""));
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(false));
  EXPECT_FALSE(f.setLogFileName((dir_ + "/other.log").c_str()));  // not while started
  EXPECT_TRUE(f.stop());
  // Stopping a stopped logger still reports success, which lets TearDown call stop whatever the
  // test did.
  EXPECT_TRUE(f.stop());
}

// The kernel's answer (stat) under a umask of 022: the log is its owner's alone.
TEST_F(ZTFileLoggerTest, TheLogFileIsCreatedForItsOwnerOnly) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  // With this mask a file asked for with 0666 would come out as 0644, so 0600 below can only come
  // from the logger asking for less. The mask belongs to the whole process and is put back before
  // the first check on the file.
  mode_t saved = umask(022);
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(false));
  EXPECT_TRUE(f.stop());
  umask(saved);
  struct stat st = {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A log an earlier run left readable by others (0644) is its owner's alone once opened again.
TEST_F(ZTFileLoggerTest, AnExistingLogFileIsMadeItsOwnersOnlyWhenOpened) {
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // The mode given to open is filtered by the umask: under 077 the file would already be 0600 and
  // the test would prove nothing. fchmod is not filtered.
  ASSERT_EQ(fchmod(fd, 0644), 0);
  close(fd);
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(false));
  struct stat st = {};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(f.stop());
}

TEST_F(ZTFileLoggerTest, LinesOfEightThreadsAllReachTheFileWhole) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(false));
  ZTLogger& l = ZTLogger::getSingleton();
  l.stop();
  // The output can be chosen only while ZTLogger is stopped, hence the stop above. The file logger
  // is already running by now, so the first line has somewhere to go.
  ASSERT_TRUE(l.setLogOutput(ZT_LOG_OUTPUT_FILE));
  l.structLog(0);  // the message alone
  l.setLevel(0);
  ASSERT_TRUE(l.start());
  const int kThreads = 8, kLines = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &l] {
      if (t % 2) l.registerThread();  // own buffers and the shared one both
      // The run of x grows from 40 to 99 characters and starts again, so neighbouring lines differ
      // in length and a torn or merged line matches no expected text.
      for (int i = 0; i < kLines; ++i) ZT_LOGD("thread %d line %d %s", t, i, std::string(40 + (i % 60), 'x').c_str());
      if (t % 2) l.unregisterThread();
    });
  }
  for (auto& th : threads) th.join();
  // It is sent after all the joins, so it follows every thread's lines and marks where the reading
  // loop may end.
  f.log("last");
  // The writer empties the socket before the stop command, which is queued behind every line.
  EXPECT_TRUE(f.stop());
  std::string text = fltest::ReadAll(path_);
  ASSERT_EQ(text.compare(0, Banner().size(), Banner()), 0) << text.substr(0, 80);
  std::istringstream in(text.substr(Banner().size()));
  std::set<std::string> seen;
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    // getline takes away the LF only; the CR must still be there and is removed before the
    // comparison.
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    if (line == "last") break;
    seen.insert(line);
    ++count;
  }
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLines; ++i) {
      std::string want = "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(40 + (i % 60), 'x');
      ASSERT_TRUE(seen.count(want)) << want;
    }
  }
  // The set hides duplicates but the count does not. With all 2000 expected lines found and
  // exactly 2000 read, each arrived once.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST_F(ZTFileLoggerTest, InvertedFileReadsBackAfterItsMarker) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(true));
  // The result counts the 4 marker bytes sent ahead of the text and its 10 characters, but not the
  // CR LF found in the file.
  EXPECT_EQ(f.log("first line"), 4 + 10);
  EXPECT_EQ(f.log(""), 0);  // an empty line is not sent
  f.log(std::string(600, 'L').c_str());  // cut at 511 characters
  f.log("(STUN) third");
  EXPECT_TRUE(f.stop());
  std::string file = fltest::ReadAll(path_);
  ASSERT_GE(file.size(), 4u);
  EXPECT_EQ(file.substr(0, 4), "@enc");
  // 0x0D becomes 0xF2 and 0x0A becomes 0xF5 when all bits are flipped. The "@enc" marker itself
  // stays readable.
  EXPECT_EQ(file.substr(file.size() - 2), "\xF2\xF5");  // CR LF complemented
  EXPECT_EQ(fltest::Uninvert(file), Banner() + "first line\r\n" + std::string(511, 'L') + "\r\n(STUN) third\r\n");
}

TEST_F(ZTFileLoggerTest, SocketNumberedBeyondTheSelectSetStillCarriesLines) {
  // A process holding more than FD_SETSIZE descriptors: the logger's sockets get numbers no
  // fd_set holds.
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  const rlimit saved = limit;
  // With a soft limit equal to FD_SETSIZE the highest number would be FD_SETSIZE - 1, which still
  // fits a set. The limit is raised by 64, or as far as the hard limit allows.
  if (limit.rlim_cur < FD_SETSIZE + 64) {
    limit.rlim_cur = limit.rlim_max < FD_SETSIZE + 64 ? limit.rlim_max : FD_SETSIZE + 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  ASSERT_GE(limit.rlim_cur, static_cast<rlim_t>(FD_SETSIZE + 16)) << "no room for descriptors beyond FD_SETSIZE";
  std::vector<int> held;
  // open returns the lowest free number, so once it reaches FD_SETSIZE every smaller one is taken
  // and the logger's sockets must land above.
  for (;;) {
    int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0) << strerror(errno);
    held.push_back(fd);
    if (fd >= FD_SETSIZE) break;
  }
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  // Results are only stored until the descriptors are closed and the limit is restored. An ASSERT
  // in between would return with them held and starve the tests that follow.
  const bool started = f.start(false);
  const int receiving = ZTFileLoggerProbe::receiverFd();
  f.log("beyond the set");
  const bool stopped = f.stop();
  for (int fd : held) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(started);
  EXPECT_GE(receiving, FD_SETSIZE);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(fltest::ReadAll(path_), Banner() + "beyond the set\r\n");
}

TEST_F(ZTFileLoggerTest, EachStartTruncatesTheFile) {
  // The old content is far longer than what is logged, so a file merely overwritten from its
  // beginning would show a tail of 'o'.
  fltest::WriteAll(path_, std::string(10000, 'o'));
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(false));
  f.log("one");
  ASSERT_TRUE(f.stop());
  // The name given once serves the second start too, and "one" must be gone afterwards.
  ASSERT_TRUE(f.start(false));
  f.log("two");
  ASSERT_TRUE(f.stop());
  EXPECT_EQ(fltest::ReadAll(path_), Banner() + "two\r\n");
}

TEST_F(ZTFileLoggerTest, DatagramsFromAnotherSocketNeverReachTheFile) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(false));
  sockaddr_in to = ZTFileLoggerProbe::receiver();
  ASSERT_EQ(to.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  ASSERT_NE(to.sin_port, 0);
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  // The same layout as a genuine line: 4 marker bytes, then 16 characters without a terminator, 20
  // bytes in all.
  char forged[20];
  zt_u32 marker = ZTFileLogger::kLineMarker;
  memcpy(forged, &marker, 4);
  memcpy(forged + 4, "forged line 1234", 16);
  ASSERT_EQ(sendto(s, forged, sizeof forged, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 20);
  marker = ZTFileLogger::kStopMarker;
  memcpy(forged, &marker, 4);
  ASSERT_EQ(sendto(s, forged, 4, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 4);
  close(s);
  // The pause gives the writer time to take up the forged datagrams first. Had it obeyed the
  // forged stop, "own line" would be missing from the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  f.log("own line");  // the forged stop did not end the writer
  ASSERT_TRUE(f.stop());
  EXPECT_EQ(fltest::ReadAll(path_), Banner() + "own line\r\n");
}

TEST_F(ZTFileLoggerTest, ExportDecompressesToTheSource) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  const std::string src = dir_ + "/src.log", dst = dir_ + "/out.cmp";
  // Empty, a single byte, both sides of 64 KiB, and a size several times that.
  const struct {
    size_t size;
  } cases[] = {{0}, {1}, {65536}, {65537}, {300000}};
  for (const auto& c : cases) {
    std::string text = fltest::LogText(c.size);
    fltest::WriteAll(src, text);
    ASSERT_TRUE(f.compressLog(src.c_str(), dst.c_str())) << c.size;
    std::string out = fltest::ReadAll(dst);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out.substr(0, 4), "@cmp");
    if (c.size == 0) {
      EXPECT_EQ(out, "@cmp");
    }
    EXPECT_EQ(fltest::Decompress(out, c.size), text) << c.size;
  }
  // The export needs no started logger and refuses what it cannot open.
  EXPECT_FALSE(f.compressLog((dir_ + "/missing").c_str(), dst.c_str()));
  // The source still exists from the last case, so this refusal is due to the destination's
  // missing directory alone.
  EXPECT_FALSE(f.compressLog(src.c_str(), (dir_ + "/no/dir/x").c_str()));
  EXPECT_FALSE(f.compressLog(nullptr, dst.c_str()));
  EXPECT_FALSE(f.compressLog(src.c_str(), ""));
}

TEST_F(ZTFileLoggerTest, ExportOfTheLoggersOwnInvertedFileRoundTrips) {
  ZTFileLogger& f = ZTFileLogger::getSingleton();
  ASSERT_TRUE(f.setLogFileName(path_.c_str()));
  ASSERT_TRUE(f.start(true));
  for (int i = 0; i < 300; ++i) f.log(("round trip line " + std::to_string(i)).c_str());
  ASSERT_TRUE(f.stop());
  const std::string dst = dir_ + "/peer.cmp";
  ASSERT_TRUE(f.compressLog(path_.c_str(), dst.c_str()));
  std::string log = fltest::ReadAll(path_);
  // The log is compared as it lies on disk, marker and inverted bytes included: the export must
  // not undo the inversion.
  EXPECT_EQ(fltest::Decompress(fltest::ReadAll(dst), log.size()), log);
}

}  // namespace
