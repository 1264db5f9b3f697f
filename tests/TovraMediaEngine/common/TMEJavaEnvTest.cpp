// The engine library loaded by a real JVM: at load it asks the Java class for the device
// model and brand, which come back through QX_uname_model / QX_uname_company.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JvmRun.h"

namespace {

class TmeJavaEnvTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tmetest::ScratchDir();
    ASSERT_FALSE(dir_->Path().empty());
    Compile(dir_->Path() + "/engine", std::string(TME_JAVA_SOURCES) + "/com/tovra/tme/TovraMediaEngine.java");
    Compile(dir_->Path() + "/nobrand", std::string(TME_TEST_JAVA_NOBRAND) + "/com/tovra/tme/TovraMediaEngine.java");
    Compile(dir_->Path() + "/probe", std::string(TME_TEST_JAVA) + "/com/tovra/tmetest/JavaEnvProbe.java");
  }

  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static void Compile(const std::string& out, const std::string& source) {
    std::string log;
    ASSERT_EQ(tmetest::Javac(TME_JAVAC, {"-d", out, source}, dir_->Path() + "/javac.log", &log), 0) << log;
  }

  // Runs the probe with the given class path and -D options; gives its exit status and output.
  static int RunProbe(const std::string& classPath, const std::vector<std::string>& defines, std::string* out) {
    return tmetest::RunJava(TME_JAVA, TME_PRELOAD, defines, classPath, "com.tovra.tmetest.JavaEnvProbe",
                            {TME_LIB, TME_PROBE_LIB}, dir_->Path() + "/java.log", out);
  }

  static tmetest::ScratchDir* dir_;
};

tmetest::ScratchDir* TmeJavaEnvTest::dir_ = nullptr;

TEST_F(TmeJavaEnvTest, ModelAndBrandSetByJavaComeBackThroughThePlatformFunctions) {
  std::string out;
  ASSERT_EQ(RunProbe(dir_->Path() + "/engine:" + dir_->Path() + "/probe",
                     {"-Dtovra.device.model=DEV-C90", "-Dtovra.device.brand=vendora"}, &out),
            0)
      << out;
  EXPECT_NE(out.find("model=[DEV-C90]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("brand=[vendora]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("classref=true\n"), std::string::npos) << out;
}

TEST_F(TmeJavaEnvTest, ModelOfSeventyCharactersKeepsItsFirstSixtyThree) {
  const std::string model = "M123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567";
  ASSERT_EQ(model.size(), 70u);
  std::string out;
  ASSERT_EQ(RunProbe(dir_->Path() + "/engine:" + dir_->Path() + "/probe", {"-Dtovra.device.model=" + model}, &out), 0) << out;
  EXPECT_NE(out.find("model=[" + model.substr(0, 63) + "]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("brand=[]\n"), std::string::npos) << out;
}

TEST_F(TmeJavaEnvTest, ClassWithoutBrandMethodLeavesBrandEmptyAndModelRead) {
  std::string out;
  ASSERT_EQ(RunProbe(dir_->Path() + "/nobrand:" + dir_->Path() + "/probe", {}, &out), 0) << out;
  EXPECT_NE(out.find("model=[NB-MODEL-7]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("brand=[]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("classref=true\n"), std::string::npos) << out;
}

TEST_F(TmeJavaEnvTest, MissingEngineClassStillLoadsWithoutCallbacks) {
  std::string out;
  ASSERT_EQ(RunProbe(dir_->Path() + "/probe", {}, &out), 0) << out;
  EXPECT_NE(out.find("model=[]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("classref=false\n"), std::string::npos) << out;
}

}  // namespace
