#include "BaseApi/VAssert.h"

#include "android/log.h"

void V_AssertLine(const char* exp, const char* file, int line) {
  __android_log_print(ANDROID_LOG_ERROR, "ZIDAZIZ", "<ASSERT> exp:%s, %s(%d)", exp ? exp : "",
                      file ? file : "", line);
}
