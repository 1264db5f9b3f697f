// The media engine's JNI bridge on a real JVM: a Java program calls the natives of
// com.tovra.tme.TovraMediaEngine and checks their results and the callbacks that reach its
// static methods, from Java threads and from the engine's own threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JvmRun.h"
#include "RtpPeers.h"
#include "TmeTestUtil.h"

namespace {

class MediaEngineJvmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tmetest::ScratchDir();
    ASSERT_FALSE(dir_->Path().empty());
    const std::string d = dir_->Path();
    const std::string test = std::string(TME_TEST_JAVA) + "/com/tovra/tmetest/";
    const std::string java = TME_JAVA_SOURCES;
    std::string log;
    ASSERT_EQ(tmetest::Javac(TME_JAVAC,
                             {"-d", d + "/classes", java + "/com/tovra/tme/TovraMediaEngine.java",
                              java + "/com/tovra/tme/VideoController.java", java + "/android/view/Surface.java",
                              test + "EngineProbe.java", test + "MediaEngineCheck.java"},
                             d + "/javac.log", &log),
              0)
        << log;
  }

  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Runs one case with the library given; the check prints "PASS <case>".
  static void Expect(const std::string& name, const char* library) { Expect(name, library, dir_->Path()); }
  // The same with the folder the case reads its input from.
  static void Expect(const std::string& name, const char* library, const std::string& input) {
    const std::string d = dir_->Path();
    std::string out;
    EXPECT_EQ(tmetest::RunJava(TME_JAVA, TME_PRELOAD, {}, d + "/classes", "com.tovra.tmetest.MediaEngineCheck",
                               {library, name, input}, d + "/" + name + ".log", &out),
              0)
        << out;
    EXPECT_NE(out.find("PASS " + name + "\n"), std::string::npos) << out;
  }

  static tmetest::ScratchDir* dir_;
};

tmetest::ScratchDir* MediaEngineJvmTest::dir_ = nullptr;

TEST_F(MediaEngineJvmTest, NativesOfTheShippedLibraryGiveTheApisResultsConverted) { Expect("natives", TME_LIB); }

TEST_F(MediaEngineJvmTest, PacketsReportsAndKeysReachJavaWithTheirChannel) { Expect("transport", TME_PROBE_LIB); }

TEST_F(MediaEngineJvmTest, KeepAliveFromTheEnginesThreadReachesJavaUntilMediaArrives) {
  Expect("keepalive", TME_PROBE_LIB);
}

TEST_F(MediaEngineJvmTest, SrtpPacketFromJavaIsDecryptedWithoutChangingItsArray) {
  Expect("srtparray", TME_PROBE_LIB);
}

TEST_F(MediaEngineJvmTest, SentAndPlayedFramesAreOfferedToJava) { Expect("userdata", TME_PROBE_LIB); }

TEST_F(MediaEngineJvmTest, EndsOfTheSentAndPlayedFilesReachJava) { Expect("userfiles", TME_PROBE_LIB); }

TEST_F(MediaEngineJvmTest, VideoCallFromTheJavaCameraIsSentAndShownInJava) { Expect("videocall", TME_PROBE_LIB); }

// A libx264 stream whose parameter sets travel only in the SDP (ffmpeg with global headers: its
// RTP carries no SPS or PPS, its SDP file the sprop-parameter-sets, RFC 6184 8.1): a Java
// application hands the SDP's value to the engine through nMediaSetVideoParameterSets and every
// picture is shown in Java. The packets (each with its length, 4 bytes big-endian) and the
// value are the Java program's input files.
TEST_F(MediaEngineJvmTest, StreamWhoseParameterSetsAreOnlyInTheSdpIsShownInJava) {
  tmetest::ScratchDir input;
  const std::string mp4 = input.File("x.mp4");
  const std::string sdp = input.File("s.sdp");
  std::string log;
  ASSERT_EQ(tmetest::Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-frames:v", "30", "-pix_fmt",
                             "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "10", "-flags",
                             "+global_header", "-f", "mp4", mp4},
                            &log),
            0)
      << log;
  const std::vector<std::string> packets =
      tmetest::FfmpegRtp({"-i", mp4}, {"-c:v", "copy", "-payload_type", "96", "-sdp_file", sdp});
  ASSERT_GT(packets.size(), 30u);
  std::string file;
  for (const std::string& p : packets) {
    ASSERT_FALSE(tmetest::MayCarryParameterSets(p)) << "no parameter set in band";
    for (int i = 0; i < 4; ++i) file += static_cast<char>(p.size() >> (24 - 8 * i));
    file += p;
  }
  ASSERT_TRUE(tmetest::WriteFile(input.File("packets"), file.data(), file.size()));
  const std::string sprop = tmetest::SpropOf(tmetest::ReadFile(sdp));
  ASSERT_FALSE(sprop.empty()) << tmetest::ReadFile(sdp);
  ASSERT_TRUE(tmetest::WriteFile(input.File("sprop"), sprop.data(), sprop.size()));
  Expect("sprop", TME_PROBE_LIB, input.Path());
}

}  // namespace
