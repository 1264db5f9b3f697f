// The peer-call JNI bridge on a real JVM: a Java program calls the natives of
// com.tovra.quorvix.QuorvixClientSdk and checks their results and the callbacks that reach its
// static methods, from native threads and from Java threads, and registers through kamailio.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImsRegistrarPeer.h"
#include "JvmRun.h"

namespace {

class QvSdkJvmTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tmetest::ScratchDir();
    ASSERT_FALSE(dir_->Path().empty());
    const std::string d = dir_->Path();
    const std::string test = std::string(TME_TEST_JAVA) + "/com/tovra/qvtest/";
    std::string log;
    ASSERT_EQ(tmetest::Javac(TME_JAVAC,
                             {"-d", d + "/classes", std::string(TME_JAVA_SOURCES) + "/com/tovra/quorvix/QuorvixClientSdk.java",
                              test + "SdkProbe.java", test + "QuorvixSdkCheck.java"},
                             d + "/javac.log", &log),
              0)
        << log;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Runs one case with the library given; the check prints "PASS <case>".
  static void Expect(const std::string& name, const char* library, const std::vector<std::string>& more = {}) {
    const std::string d = dir_->Path();
    std::vector<std::string> args = {library, name};
    args.insert(args.end(), more.begin(), more.end());
    std::string out;
    EXPECT_EQ(tmetest::RunJava(TME_JAVA, TME_PRELOAD, {}, d + "/classes", "com.tovra.qvtest.QuorvixSdkCheck", args,
                               d + "/" + name + ".log", &out),
              0)
        << out;
    EXPECT_NE(out.find("PASS " + name + "\n"), std::string::npos) << out;
  }

  static tmetest::ScratchDir* dir_;
};

tmetest::ScratchDir* QvSdkJvmTest::dir_ = nullptr;

TEST_F(QvSdkJvmTest, NativesOfTheShippedLibraryGiveTheApisResultsConverted) { Expect("natives", QV_SDK_LIB); }

TEST_F(QvSdkJvmTest, CallbacksReachJavaWithTheirValuesFromNativeAndJavaThreads) {
  Expect("callbacks", QV_PROBE_LIB);
}

TEST_F(QvSdkJvmTest, FirstRegisteredStateInstallsTheCallAndMessageCallbacks) { Expect("install", QV_PROBE_LIB); }

TEST_F(QvSdkJvmTest, RegistersThroughKamailioAndHearsATextsResult) {
  ASSERT_TRUE(qxtest::HaveProgram("kamailio")) << "kamailio is needed";
  enginetest::ImsRegistrarPeer kamailio;
  ASSERT_TRUE(kamailio.Start());
  // The values of the registrar's table, in the order of the Java case's keys.
  std::vector<std::string> values;
  for (const char* key : {"LocalPort", "HomeDomain", "OutboundProxy", "PublicUri", "PrivateUri", "Password", "RegistrarUri"}) {
    for (int r = 0; r < enginetest::ImsRegistrarPeer::kRows; ++r)
      if (std::string(kamailio.table[r][1]) == key) values.push_back(kamailio.table[r][2]);
  }
  ASSERT_EQ(values.size(), 7u);
  values.push_back("shared-tscp-secret");
  Expect("register", QV_SDK_LIB, values);
  if (HasFailure()) ADD_FAILURE() << kamailio.Log();
}

}  // namespace
