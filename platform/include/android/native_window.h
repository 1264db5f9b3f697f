// Native window stand-in: the call shapes the media engine's display uses. A window holds one
// buffer of the geometry last set; lock hands it out, unlockAndPost counts the post and keeps
// the picture for tests (native_window_test.h).
#ifndef QX_PLATFORM_ANDROID_NATIVE_WINDOW_H
#define QX_PLATFORM_ANDROID_NATIVE_WINDOW_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { WINDOW_FORMAT_RGBA_8888 = 1, WINDOW_FORMAT_RGBX_8888 = 2, WINDOW_FORMAT_RGB_565 = 4 };

typedef struct ANativeWindow ANativeWindow;

typedef struct ANativeWindow_Buffer {
  int32_t width;
  int32_t height;
  int32_t stride;  // in pixels
  int32_t format;
  void* bits;
  uint32_t reserved[6];
} ANativeWindow_Buffer;

typedef struct ARect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} ARect;

void ANativeWindow_acquire(ANativeWindow* window);
void ANativeWindow_release(ANativeWindow* window);
int32_t ANativeWindow_setBuffersGeometry(ANativeWindow* window, int32_t width, int32_t height, int32_t format);
int32_t ANativeWindow_lock(ANativeWindow* window, ANativeWindow_Buffer* outBuffer, ARect* inOutDirtyBounds);
int32_t ANativeWindow_unlockAndPost(ANativeWindow* window);

#ifdef __cplusplus
}
#endif

#endif
