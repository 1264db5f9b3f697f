#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "android/native_window.h"
#include "android/native_window_jni.h"
#include "android/native_window_test.h"

struct ANativeWindow {
  std::atomic<int> refs;
  int32_t width;
  int32_t height;
  int32_t format;
  std::vector<uint8_t> pixels;
  bool locked;
};

namespace {

std::mutex g_lock;
std::atomic<int> g_alive(0);
int g_posts = 0;
bool g_havePosted = false;
qxplatform::PostedPicture g_posted;

int32_t BytesPerPixel(int32_t format) { return format == WINDOW_FORMAT_RGB_565 ? 2 : 4; }

}  // namespace

extern "C" {

ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env, jobject surface) {
  if (!env || !surface) return nullptr;
  ANativeWindow* w = new ANativeWindow();
  w->refs = 1;
  w->width = 1;
  w->height = 1;
  w->format = WINDOW_FORMAT_RGBA_8888;
  w->locked = false;
  ++g_alive;
  return w;
}

void ANativeWindow_acquire(ANativeWindow* window) {
  if (window) ++window->refs;
}

void ANativeWindow_release(ANativeWindow* window) {
  if (window && --window->refs == 0) {
    delete window;
    --g_alive;
  }
}

int32_t ANativeWindow_setBuffersGeometry(ANativeWindow* window, int32_t width, int32_t height, int32_t format) {
  if (!window || width < 0 || height < 0 || width > 8192 || height > 8192) return -22;
  if (width > 0) window->width = width;
  if (height > 0) window->height = height;
  if (format > 0) window->format = format;
  return 0;
}

// The stride is rounded up to 16 pixels, as a real surface pads its rows.
int32_t ANativeWindow_lock(ANativeWindow* window, ANativeWindow_Buffer* out, ARect*) {
  if (!window || !out || window->locked) return -22;
  const int32_t stride = (window->width + 15) & ~15;
  window->pixels.assign(static_cast<size_t>(stride) * window->height * BytesPerPixel(window->format), 0);
  out->width = window->width;
  out->height = window->height;
  out->stride = stride;
  out->format = window->format;
  out->bits = window->pixels.data();
  window->locked = true;
  return 0;
}

int32_t ANativeWindow_unlockAndPost(ANativeWindow* window) {
  if (!window || !window->locked) return -22;
  window->locked = false;
  std::lock_guard<std::mutex> hold(g_lock);
  ++g_posts;
  g_havePosted = true;
  g_posted.width = window->width;
  g_posted.height = window->height;
  g_posted.stride = (window->width + 15) & ~15;
  g_posted.format = window->format;
  g_posted.bytes = window->pixels;
  return 0;
}

}  // extern "C"

namespace qxplatform {

int NativeWindowsAlive() { return g_alive.load(); }

int NativeWindowPosts() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_posts;
}

bool NativeWindowLastPosted(PostedPicture* out) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_havePosted) return false;
  *out = g_posted;
  return true;
}

void NativeWindowReset() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_posts = 0;
  g_havePosted = false;
  g_posted = PostedPicture();
}

}  // namespace qxplatform
