// Linked into every fuzz target: an assertion line of the code under test ("<ASSERT> exp:..."
// under the tag "ZIDAZIZ", as V_AssertLine and the platform layer write it) is a crash, so
// libFuzzer keeps the input that reached it. Only that tag's lines are looked at: others may
// hold received text.
#include "android/log_capture.h"

namespace {

const bool g_assertIsCrash = [] {
  qxplatform::LogAbortOn("ZIDAZIZ", "<ASSERT> exp:");
  return true;
}();

}  // namespace
