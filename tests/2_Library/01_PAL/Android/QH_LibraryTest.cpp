/*
 * Loads the system maths library through the layer's load, look-up and free calls, and checks both
 * the return values and the lines these leave in the captured log. The first test follows one
 * handle from load to free. The second goes through a missing library and null arguments, then
 * compares the refusal lines as a group. Clearing the capture first ties the lines found to the
 * calls that follow.
 */
#include <gtest/gtest.h>

#include <string>

#include "PalTestUtil.h"
#include "QH_System.h"

namespace {

TEST(PalLibrary, LoadLooksUpAndFreesWithTheirLines) {
  void* lib = nullptr;
  qxplatform::LogCaptureClear();
  ASSERT_EQ(QH_SysLoadLibrary(nullptr, "libm.so.6", &lib), 0) << qxplatform::LogCaptureDump();
  ASSERT_NE(lib, nullptr);
  auto loaded = paltest::FindLine(paltest::kTag, "dlopen() success, filename:libm.so.6, handle:0x");
  EXPECT_EQ(loaded.prio, 2);
  bool mapLine = false;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    // Only a mapping line holds the name with a slash before it; the dlopen line has a colon
    // there.
    if (l.tag == paltest::kTag && l.prio == 2 && l.text.find("/libm.so.6") != std::string::npos) {
      mapLine = true;
      EXPECT_EQ(l.text.find('\n'), std::string::npos) << "the line end is cut off";
    }
  }
  EXPECT_TRUE(mapLine) << "the library's lines of the memory map are written\n" << qxplatform::LogCaptureDump();

  EXPECT_NE(QH_SysGetFunction(nullptr, lib, "cos"), nullptr);
  // Cleared so that the dlerror line found below comes from the failed look-up.
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_SysGetFunction(nullptr, lib, "no_such_symbol_here"), nullptr);
  auto err = paltest::FindLine(paltest::kTag, "dlerror() err:");
  EXPECT_EQ(err.prio, 6);
  EXPECT_NE(err.text.find(", func:no_such_symbol_here"), std::string::npos) << err.text;
  EXPECT_EQ(QH_SysFreeLibrary(nullptr, lib), 0);
}

TEST(PalLibrary, RefusalsAndFailures) {
  void* lib = nullptr;
  qxplatform::LogCaptureClear();
  EXPECT_EQ(QH_SysLoadLibrary(nullptr, "libnot-there.so", &lib), -1);
  EXPECT_EQ(lib, nullptr);
  EXPECT_TRUE(qxplatform::LogCaptureContains(paltest::kTag, "dlopen() fail, filename:libnot-there.so, err:"));
  EXPECT_EQ(QH_SysLoadLibrary(nullptr, nullptr, &lib), -2);
  EXPECT_EQ(QH_SysLoadLibrary(nullptr, "libm.so.6", nullptr), -2);
  EXPECT_EQ(QH_SysGetFunction(nullptr, nullptr, "cos"), nullptr);
  // Any non-null handle will do, as the null function name is what gets refused.
  int dummy = 0;
  EXPECT_EQ(QH_SysGetFunction(nullptr, &dummy, nullptr), nullptr);
  EXPECT_EQ(QH_SysFreeLibrary(nullptr, nullptr), -2);
  // The null handle appears twice: ret:0 from the look-up, which returns a pointer, and ret:-2
  // from the free.
  const char* lines[] = {
      "[ERROR] invalid param:filename, value:0(0x0), exp:filename != NULL, ret:-2",
      "[ERROR] invalid param:dll, value:0(0x0), exp:dll != NULL, ret:-2",
      "[ERROR] invalid param:lib, value:0(0x0), exp:lib != NULL, ret:0",
      "[ERROR] invalid param:func, value:0(0x0), exp:func != NULL, ret:0",
      "[ERROR] invalid param:lib, value:0(0x0), exp:lib != NULL, ret:-2",
  };
  for (const char* l : lines) EXPECT_TRUE(paltest::HasExactLine(paltest::kTag, l)) << l << "\n" << qxplatform::LogCaptureDump();
}

}  // namespace
