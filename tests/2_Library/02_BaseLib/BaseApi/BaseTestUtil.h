// Reading the Android log capture in the base library's tests.
#ifndef QX_TESTS_BASEAPI_BASETESTUTIL_H
#define QX_TESTS_BASEAPI_BASETESTUTIL_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "android/log_capture.h"

namespace basetest {

// Texts of the captured lines with this tag, oldest first.
inline std::vector<std::string> LinesWithTag(const std::string& tag) {
  std::vector<std::string> out;
  for (const auto& l : qxplatform::LogCaptureLines()) {
    if (l.tag == tag) out.push_back(l.text);
  }
  return out;
}

// Captured lines with this tag whose text contains part.
inline std::vector<std::string> LinesContaining(const std::string& tag, const std::string& part) {
  std::vector<std::string> out;
  for (const auto& t : LinesWithTag(tag)) {
    if (t.find(part) != std::string::npos) out.push_back(t);
  }
  return out;
}

inline std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline std::string Format(const char* fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

// An implementation class on the stack or in a test's own storage, with constructor arguments
// VRefObject cannot pass; its count is never used to delete it.
template <class T>
class Local : public T {
 public:
  using T::T;
  int32_t AddRef() const override { return ++m_ref; }
  int32_t Release() const override { return --m_ref; }
  int32_t GetRefCnt() const override { return m_ref; }

 private:
  mutable int32_t m_ref = 1;
};

}  // namespace basetest

#endif
