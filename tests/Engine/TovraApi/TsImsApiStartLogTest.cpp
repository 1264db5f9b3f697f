// The lines a start writes before its configuration is read (the first of tsIMSInitConfigData
// among them) go where the configuration then says: to the file when EnableFile is on, to
// standard error (the Android log) only when EnableStdOut is, and each line of the file begins
// with our prefix. The configuration is read once a process: each case starts in a child.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVFileLogger.h"
#include "BaseApi/IVLogger.h"
#include "TovraApi/TsImsApi.h"
#include "android/log_capture.h"

namespace {

std::string FilesText(const std::string& dir) {
  std::string all;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(dir + "/" + e->d_name, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      all += text.str();
    }
    closedir(d);
  }
  return all;
}

// In the child: the start, then what reached the file and standard error, as exit status bits.
enum : int { kNotInFile = 1, kInFileWrongly = 2, kNotOnStderr = 4, kOnStderrWrongly = 8, kUnprefixed = 16,
             kNoStart = 32 };

int StartAndLook(const char* stdOut, const char* file, bool wantFile, bool wantStderr) {
  char pattern[] = "/tmp/qx_startlog_XXXXXX";
  if (!mkdtemp(pattern)) return kNoStart;
  const std::string dir = pattern;
  IVLogger* logger = IBaseApi::GetBaseFactory()->GetLogger();
  logger->GetFileLogger()->SetLogPath(dir.c_str());
  qxplatform::LogCaptureClear();
  const char* config[][3] = {{"LOGGER", "Enable", "1"}, {"LOGGER", "EnableStdOut", stdOut}, {"LOGGER", "EnableFile", file}};
  if (tsIMSInitConfigData(config, 3) != IMS_RET_SUCCESS) return kNoStart;
  logger->GetFileLogger()->Close(false);
  const std::string first = "#@ IN tsIMSInitConfigData (configNum=3)";
  const std::string text = FilesText(dir);
  int status = 0;
  bool inFile = text.find(first) != std::string::npos;
  if (wantFile && !inFile) status |= kNotInFile;
  if (!wantFile && !text.empty()) status |= kInFileWrongly;
  bool onStderr = false;
  for (const auto& line : qxplatform::LogCaptureLines()) {
    if (line.text.find(first) != std::string::npos) onStderr = true;
  }
  if (wantStderr && !onStderr) status |= kNotOnStderr;
  if (!wantStderr && onStderr) status |= kOnStderrWrongly;
  const std::regex ours("^[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\|(\\[VERBOSE\\]|\\[DEBUG\\]|\\[INFO\\]|"
                        "\\[SIGNAL\\]|<WARN>|\\*ERROR\\*) .*");
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!std::regex_match(line, ours)) status |= kUnprefixed;
  }
  std::string command = "rm -rf " + dir;
  if (system(command.c_str()) != 0) status |= kNoStart;
  return status;
}

TEST(StartLogTest, LinesBeforeTheConfigurationGoWhereItSays) {
  const struct {
    const char* what;
    const char* stdOut;
    const char* file;
    bool inFile, onStderr;
  } cases[] = {
      {"the file alone", "0", "1", true, false},
      {"standard error alone", "1", "0", false, true},
      {"both", "1", "1", true, true},
      {"neither", "0", "0", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(StartAndLook(c.stdOut, c.file, c.inFile, c.onStderr));
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1 not in the file, 2 in the file though it is off, 4 not on standard error, 8 on standard "
           "error though it is off, 16 a line of the file without our prefix, 32 no start";
  }
}

}  // namespace
