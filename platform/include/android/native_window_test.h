// Test access to the native window stand-in: the windows alive and the last posted picture.
#ifndef QX_PLATFORM_ANDROID_NATIVE_WINDOW_TEST_H
#define QX_PLATFORM_ANDROID_NATIVE_WINDOW_TEST_H

#include <stdint.h>

#include <vector>

namespace qxplatform {

struct PostedPicture {
  int32_t width;
  int32_t height;
  int32_t stride;
  int32_t format;
  std::vector<uint8_t> bytes;  // stride x height pixels of the format's size
};

int NativeWindowsAlive();
int NativeWindowPosts();
// False when nothing was posted since the last reset.
bool NativeWindowLastPosted(PostedPicture* out);
void NativeWindowReset();

}  // namespace qxplatform

#endif
