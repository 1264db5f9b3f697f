// The Java device bridges on a real JVM: a Java program plays the application's camera, remote
// view, microphone and speaker through the bridges' Java classes and checks, case by case,
// what the engine asked of them and what came out of the device controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JvmRun.h"

namespace {

class DeviceBridgeJvmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tmetest::ScratchDir();
    ASSERT_FALSE(dir_->Path().empty());
    const std::string java = TME_JAVA_SOURCES;
    const std::string test = std::string(TME_TEST_JAVA) + "/com/tovra/tmetest/";
    const std::string d = dir_->Path();
    std::string log;
    ASSERT_EQ(tmetest::Javac(TME_JAVAC,
                             {"-d", d + "/engine", java + "/android/view/Surface.java",
                              java + "/com/tovra/tme/AudioController.java", java + "/com/tovra/tme/VideoController.java",
                              java + "/com/tovra/tme/TovraMediaEngine.java"},
                             d + "/javac.log", &log),
              0)
        << log;
    ASSERT_EQ(tmetest::Javac(TME_JAVAC,
                             {"-d", d + "/check", "-cp", d + "/engine", test + "DeviceProbe.java",
                              test + "DeviceBridgeCheck.java", test + "DeviceBridgeBare.java"},
                             d + "/javac.log", &log),
              0)
        << log;
  }

  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Runs one case of the check, which prints "PASS <case>"; without the engine's classes only
  // the bare check can load.
  static void Expect(const std::string& name, const std::vector<std::string>& defines = {},
                     bool withEngineClasses = true) {
    const std::string d = dir_->Path();
    const std::string cp = withEngineClasses ? d + "/engine:" + d + "/check" : d + "/check";
    const char* main = withEngineClasses ? "com.tovra.tmetest.DeviceBridgeCheck" : "com.tovra.tmetest.DeviceBridgeBare";
    std::string out;
    EXPECT_EQ(tmetest::RunJava(TME_JAVA, TME_PRELOAD, defines, cp, main, {TME_PROBE_LIB, name},
                               d + "/" + name + ".log", &out),
              0)
        << out;
    EXPECT_NE(out.find("PASS " + name + "\n"), std::string::npos) << out;
  }

  static tmetest::ScratchDir* dir_;
};

tmetest::ScratchDir* DeviceBridgeJvmTest::dir_ = nullptr;
TEST_F(DeviceBridgeJvmTest, LandscapeCameraFrameIsTurnedCroppedToItsCentreAndDoubled) { Expect("camera-landscape"); }

TEST_F(DeviceBridgeJvmTest, PortraitRequestOnCameraZeroOnlyTurnsTheFrameClockwise) { Expect("camera-portrait"); }

TEST_F(DeviceBridgeJvmTest, PhoneThatNeedsItDropsEverySecondCameraFrame) {
  Expect("camera-skip", {"-Dtovra.device.model=DEV-F05X"});
}

TEST_F(DeviceBridgeJvmTest, FramesWhileStoppedOrOfTheWrongSizeAreIgnored) { Expect("camera-bad"); }

TEST_F(DeviceBridgeJvmTest, CameraStartFailsWhenTheJavaClassIsMissing) { Expect("no-java", {}, false); }

TEST_F(DeviceBridgeJvmTest, DecodedFramesReachJavaAsThreePlanesOnlyWhileTheRemoteViewExists) { Expect("display"); }

TEST_F(DeviceBridgeJvmTest, NativeWindowModeDrawsRgb565RowsAtTheWindowStride) { Expect("display-window"); }

TEST_F(DeviceBridgeJvmTest, JavaMicrophoneBuffersReachTheCallbackAsTwoFramesEach) { Expect("mic-group"); }

TEST_F(DeviceBridgeJvmTest, JavaMicrophoneBufferOfNoWholeFramesIsRefused) { Expect("mic-group-odd"); }

TEST_F(DeviceBridgeJvmTest, JavaSpeakerPullsOneFramePerRequestFromTheDeviceCallback) { Expect("spk-group"); }

}  // namespace
