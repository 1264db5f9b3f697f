// Picture sizes of H.264 sequence parameter sets made by ffmpeg (x264) for a range of sizes,
// profiles, scaling matrices, interlacing and chroma formats, checked against ffprobe.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AvcSps.h"
#include "TestPeers.h"

namespace {

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  pclose(p);
  return out;
}

// The first sequence parameter set NAL unit of an Annex B stream.
std::vector<unsigned char> FirstSps(const std::vector<unsigned char>& s) {
  size_t i = 0;
  while (i + 3 < s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      size_t start = i + 3;
      size_t end = start;
      while (end + 2 < s.size() && !(s[end] == 0 && s[end + 1] == 0 && (s[end + 2] == 1 || s[end + 2] == 0))) ++end;
      if (end + 2 >= s.size()) end = s.size();
      if (start < s.size() && (s[start] & 0x1F) == 7) return {s.begin() + static_cast<long>(start), s.begin() + static_cast<long>(end)};
      i = end;
    } else {
      ++i;
    }
  }
  return {};
}

TEST(AvcSpsFfmpegInteropTest, SizesMatchFfprobe) {
  ASSERT_TRUE(qxtest::HaveProgram("ffmpeg"));
  ASSERT_TRUE(qxtest::HaveProgram("ffprobe"));
  char dir[] = "/tmp/qx-avcsps-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  struct Case {
    const char* size;
    const char* profile;
    const char* pixfmt;
    const char* params;
  } const cases[] = {
      {"640x480", "baseline", "yuv420p", "ref=1"},
      {"1920x1080", "high", "yuv420p", "ref=3"},
      {"1280x720", "high", "yuv420p", "cqm=jvt"},           // scaling matrices present
      {"720x576", "main", "yuv420p", "interlaced=1"},        // field coding, frame_mbs_only 0
      {"1000x562", "high444", "yuv444p", "ref=1"},           // 4:4:4 cropping units
      {"1366x768", "high422", "yuv422p", "cqm=jvt"},         // 4:2:2 with scaling lists
      {"176x144", "baseline", "yuv420p", "ref=1"},
  };
  for (const Case& c : cases) {
    std::string file = std::string(dir) + "/out.h264";
    std::string encode = std::string("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=") +
                         c.size + ":rate=25 -frames:v 2 -pix_fmt " + c.pixfmt +
                         " -c:v libx264 -profile:v " + c.profile + " -x264-params " + c.params +
                         " -f h264 " + file + " 2>&1";
    Output(encode);
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stream.empty()) << encode;
    std::string probe = Output("ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=p=0 " + file);
    unsigned pw = 0;
    unsigned ph = 0;
    ASSERT_EQ(sscanf(probe.c_str(), "%u,%u", &pw, &ph), 2) << probe;
    std::vector<unsigned char> sps = FirstSps(stream);
    ASSERT_GT(sps.size(), 3u) << c.size;
    // Exactly the parameter set's bytes, on the heap.
    std::vector<unsigned char> exact(sps);
    unsigned w = 0;
    unsigned h = 0;
    ASSERT_TRUE(FindAVCDimensions(exact.data(), static_cast<unsigned>(exact.size()), &w, &h)) << c.size;
    EXPECT_EQ(w, pw) << c.size << " " << c.profile << " " << c.params;
    EXPECT_EQ(h, ph) << c.size << " " << c.profile << " " << c.params;
    unlink(file.c_str());
  }
  rmdir(dir);
}

}  // namespace
