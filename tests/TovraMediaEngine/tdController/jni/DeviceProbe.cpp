// Natives of the Java device check: drive the device controller the way the video and audio
// paths do, and hand back what reached its callbacks. Linked with its own copy of the
// controller and bridges, so the JVM finds the bridges' natives in this library too.
#include <jni.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TME_VideoController_jni.h"
#include "ZTLogger.h"
#include "android/log_capture.h"
#include "android/native_window_test.h"
#include "tdController_Android.h"

namespace {

struct Queue {
  std::mutex lock;
  std::condition_variable cv;
  std::deque<std::vector<uint8_t>> items;
  int badArgs = 0;

  void Push(const void* data, size_t n) {
    std::lock_guard<std::mutex> l(lock);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    items.emplace_back(p, p + n);
    cv.notify_all();
  }
  bool Pop(int timeoutMs, std::vector<uint8_t>* out) {
    std::unique_lock<std::mutex> l(lock);
    if (!cv.wait_for(l, std::chrono::milliseconds(timeoutMs), [this] { return !items.empty(); })) return false;
    *out = std::move(items.front());
    items.pop_front();
    return true;
  }
};

Queue g_camera;
Queue g_mic;
int g_spkCalls = 0;

void CameraCallback(int event, const void* frame, unsigned& size, void*) {
  if (event != 0) ++g_camera.badArgs;
  g_camera.Push(frame, size);
}

int MicCallback(int event, int direction, void* data, int& size, void*) {
  if (event != 1 || direction != 0) ++g_mic.badArgs;
  g_mic.Push(data, static_cast<size_t>(size));
  return 0;
}

// Writes frame n as bytes (n + i) & 0xFF.
int SpkCallback(int event, int direction, void* data, int& size, void*) {
  if (event != 1 || direction != 1) return size + 1;
  uint8_t* p = static_cast<uint8_t*>(data);
  for (int i = 0; i < size; ++i) p[i] = static_cast<uint8_t>((g_spkCalls + i) & 0xFF);
  ++g_spkCalls;
  return size;
}

tdController* Ctl() { return tdController::GetSingleton(); }

jbyteArray ToJava(JNIEnv* env, const std::vector<uint8_t>& v) {
  jbyteArray a = env->NewByteArray(static_cast<jsize>(v.size()));
  env->SetByteArrayRegion(a, 0, static_cast<jsize>(v.size()), reinterpret_cast<const jbyte*>(v.data()));
  return a;
}

std::vector<uint8_t> FromJava(JNIEnv* env, jbyteArray a) {
  std::vector<uint8_t> v(static_cast<size_t>(env->GetArrayLength(a)));
  env->GetByteArrayRegion(a, 0, static_cast<jsize>(v.size()), reinterpret_cast<jbyte*>(v.data()));
  return v;
}

}  // namespace

#define PROBE(ret, name) extern "C" JNIEXPORT ret JNICALL Java_com_tovra_tmetest_DeviceProbe_##name

PROBE(jint, camStart)(JNIEnv*, jclass, jint width, jint height) {
  Ctl()->SetVideoSize(0, width, height);
  Ctl()->SetVideoCallback(0, CameraCallback, nullptr);
  return Ctl()->CAM_Start(0);
}

PROBE(jint, camStop)(JNIEnv*, jclass) { return Ctl()->CAM_Stop(0); }

PROBE(jint, setCamera)(JNIEnv*, jclass, jint index) { return Ctl()->SetCamera(0, static_cast<unsigned>(index)); }

PROBE(jbyteArray, takeFrame)(JNIEnv* env, jclass, jint timeoutMs) {
  std::vector<uint8_t> f;
  return g_camera.Pop(timeoutMs, &f) ? ToJava(env, f) : nullptr;
}

PROBE(jint, displayStart)(JNIEnv*, jclass, jint width, jint height) {
  Ctl()->SetVideoSize(0, width, height);
  return Ctl()->Display_Start(0);
}

PROBE(jint, displayStop)(JNIEnv*, jclass) { return Ctl()->Display_Stop(0); }

// Renders on a thread of the engine's own, as the decode thread does; onJavaThread renders on
// the calling Java thread instead.
PROBE(jint, renderFrame)(JNIEnv* env, jclass, jbyteArray i420, jboolean onJavaThread, jboolean window) {
  std::vector<uint8_t> frame = FromJava(env, i420);
  int result = -1;
  auto render = [&] {
    result = window ? TV_CAM_Render_Input(frame.data()) : TV_CAM_Render_Input_Up_Layer(frame.data());
  };
  if (onJavaThread) {
    render();
  } else {
    std::thread t(render);
    t.join();
  }
  return result;
}

// The last picture posted to the native window, or null.
PROBE(jbyteArray, postedPicture)(JNIEnv* env, jclass, jintArray geometry) {
  qxplatform::PostedPicture p;
  if (!qxplatform::NativeWindowLastPosted(&p)) return nullptr;
  jint g[4] = {p.width, p.height, p.stride, p.format};
  env->SetIntArrayRegion(geometry, 0, 4, g);
  return ToJava(env, p.bytes);
}

PROBE(jint, windowsAlive)(JNIEnv*, jclass) { return qxplatform::NativeWindowsAlive(); }

PROBE(jboolean, micGroupStart)(JNIEnv*, jclass, jint rate, jint frameMs) {
  Ctl()->SetTAMICGroupControlCB(0, MicCallback, nullptr);
  return Ctl()->MIC_Group_Start(0, TD_AudioInfo{1, frameMs, rate, 16}) ? JNI_TRUE : JNI_FALSE;
}

PROBE(jboolean, micGroupStop)(JNIEnv*, jclass) { return Ctl()->MIC_Group_Stop(0) ? JNI_TRUE : JNI_FALSE; }

PROBE(jbyteArray, takeMicFrame)(JNIEnv* env, jclass, jint timeoutMs) {
  std::vector<uint8_t> f;
  return g_mic.Pop(timeoutMs, &f) ? ToJava(env, f) : nullptr;
}

PROBE(jboolean, spkGroupStart)(JNIEnv*, jclass, jint device, jint rate, jint frameMs) {
  Ctl()->SetTASPKGroupControlCB(device, SpkCallback, nullptr);
  return Ctl()->SPK_Group_Start(device, TD_AudioInfo{1, frameMs, rate, 16}) ? JNI_TRUE : JNI_FALSE;
}

PROBE(jboolean, spkGroupStop)(JNIEnv*, jclass, jint device) {
  return Ctl()->SPK_Group_Stop(device) ? JNI_TRUE : JNI_FALSE;
}

PROBE(jint, badCallbackArgs)(JNIEnv*, jclass) { return g_camera.badArgs + g_mic.badArgs; }

PROBE(jboolean, logContains)(JNIEnv* env, jclass, jstring text) {
  const char* t = env->GetStringUTFChars(text, nullptr);
  const bool found = qxplatform::LogCaptureContains("", t);
  env->ReleaseStringUTFChars(text, t);
  return found ? JNI_TRUE : JNI_FALSE;
}

PROBE(void, logClear)(JNIEnv*, jclass) { qxplatform::LogCaptureClear(); }

PROBE(void, logOn)(JNIEnv*, jclass) {
  ZTLogger::getSingleton().setLevel(ZT_LOG_VBS);
  ZTLogger::getSingleton().start();
}
