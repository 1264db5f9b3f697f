// The media engine's JNI bridge on a real JVM: a Java program calls the natives of
// com.tovra.tme.TovraMediaEngine and checks their results and the callbacks that reach its
// static methods, from Java threads and from the engine's own threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JvmRun.h"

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
  static void Expect(const std::string& name, const char* library) {
    const std::string d = dir_->Path();
    std::string out;
    EXPECT_EQ(tmetest::RunJava(TME_JAVA, TME_PRELOAD, {}, d + "/classes", "com.tovra.tmetest.MediaEngineCheck",
                               {library, name, d}, d + "/" + name + ".log", &out),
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

}  // namespace
