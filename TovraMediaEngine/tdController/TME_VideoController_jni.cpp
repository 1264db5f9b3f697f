#include "TME_VideoController_jni.h"

#include <string.h>

#include "TMEJavaEnv.h"
#include "TdLock.h"
#include "TMEJniThread.h"
#include "ZTEvent.h"
#include "ZTThread.h"
#include "android/log.h"
#include "android/native_window.h"
#include "android/native_window_jni.h"

int g_Sendbuffersize = 0;

namespace {

const int kI420 = 0;

#define TV_LOGE(...) __android_log_print(ANDROID_LOG_ERROR, TME_BRIDGE_LOG_TAG, __VA_ARGS__)
#define TV_LOGI(...) __android_log_print(ANDROID_LOG_INFO, TME_BRIDGE_LOG_TAG, __VA_ARGS__)

bool StartsWith(const char* text, const char* prefix) {
  return text && strncmp(text, prefix, strlen(prefix)) == 0;
}

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

void Rgb(int y, int u, int v, int* r, int* g, int* b) {
  const int du = u - 128;
  const int dv = v - 128;
  *b = Clamp255(y + ((454 * du) >> 8));
  *g = Clamp255(y - ((88 * du + 183 * dv) >> 8));
  *r = Clamp255(y + ((359 * v - 45952) >> 8));
}


}  // namespace

TME_VideoController_jni* TME_VideoController_jni::GetSingleton() {
  static TME_VideoController_jni bridge;
  return &bridge;
}

TME_VideoController_jni::TME_VideoController_jni()
    : m_i420(new uint8_t[kFrameBytes]()), m_rotated(new uint8_t[kFrameBytes]()),
      m_cropped(new uint8_t[kFrameBytes]()), m_scaled(new uint8_t[kFrameBytes]()),
      m_readFrame(new uint8_t[kFrameBytes]()), theNativeWindow(nullptr), m_surface(nullptr),
      m_rxViewCreated(false), m_callback(nullptr), m_controller(nullptr), m_event(nullptr), m_width(0),
      m_height(0), m_dispWidth(0), m_dispHeight(0), m_camera(1), m_class(nullptr), m_captureRunning(false),
      m_skipAlternate(false), m_frameCount(0), m_frameBytes(0) {
  m_lock.init(true);
}

TME_VideoController_jni::~TME_VideoController_jni() {
  if (theNativeWindow) ANativeWindow_release(theNativeWindow);
  delete[] m_i420;
  delete[] m_rotated;
  delete[] m_cropped;
  delete[] m_scaled;
  delete[] m_readFrame;
}

void TME_VideoController_jni::setCallback(TVControlCallback callback, void* controller) {
  TdLock hold(m_lock);
  m_callback = callback;
  m_controller = controller;
}

int TME_VideoController_jni::setCamera(int index) {
  m_camera = index;
  TMEJavaMethod m;
  if (!TMEFindJavaStatic(TME_VIDEO_JAVA_CLASS, "SetCamera", "(I)I", &m)) return 0;
  const jint r = m.env->CallStaticIntMethod(m.cls, m.mid, static_cast<jint>(index));
  TMEClearJavaException(m.env);
  m.env->DeleteLocalRef(m.cls);
  return r;
}

int TME_VideoController_jni::captureStart(int width, int height, ZTEvent* event) {
  // The preallocated buffers bound the frame; the I420 layout needs even sides.
  if (width <= 0 || height <= 0 || width % 2 || height % 2 || width * height > kMaxWidth * kMaxHeight) {
    TV_LOGE("TV_CAM_Capture_Start invalid size %d, %d", width, height);
    return 0;
  }
  setCamera(m_camera);
  TV_LOGI("TV_PCM_Capture_Start %d, %d", width, height);
  TMEJavaMethod m;
  if (!TMEFindJavaStatic(TME_VIDEO_JAVA_CLASS, "VideoCAMStart", "(II)I", &m)) return 0;
  m.env->CallStaticIntMethod(m.cls, m.mid, static_cast<jint>(width), static_cast<jint>(height));
  TMEClearJavaException(m.env);
  m.env->DeleteLocalRef(m.cls);

  TdLock hold(m_lock);
  m_width = width;
  m_height = height;
  m_event = event;
  m_rotatorA.reset();
  m_rotatorB.reset();
  m_cropper.reset();
  m_scaler.reset();
  m_frameCount = 0;
  const char* model = QX_uname_model();
  m_skipAlternate = false;
  if (StartsWith(model, "DEV-F05X")) {
    TV_LOGI("Device Name : %s", model);
    m_skipAlternate = true;
  }
  const int longSide = width > height ? width : height;
  const int shortSide = width > height ? height : width;
  m_rotatorA.setRotateParameters(kI420, longSide, shortSide, StartsWith(model, "DEV-F06P") ? 90 : 270);
  m_rotatorB.setRotateParameters(kI420, longSide, shortSide, 90);
  m_cropper.setCropParameters(kI420, height, width, width / 2, height / 2, -1, -1);
  m_scaler.setScaleParameters(kI420, width / 2, height / 2, width, height, 0);
  m_frameBytes = width * height * 3 / 2;
  g_Sendbuffersize = m_frameBytes;
  m_ring.release();
  if (!m_ring.alloc(static_cast<qx_u32>(m_frameBytes) * kRingFrames)) {
    TV_LOGE("TV_CAM_Capture_Start ring alloc fail");
    return 0;
  }
  m_captureRunning = true;
  return 1;
}

void TME_VideoController_jni::captureStop() {
  TMEJavaMethod m;
  if (TMEFindJavaStatic(TME_VIDEO_JAVA_CLASS, "VideoCAMStop", "()I", &m)) {
    m.env->CallStaticIntMethod(m.cls, m.mid);
    TMEClearJavaException(m.env);
    m.env->DeleteLocalRef(m.cls);
  }
  TdLock hold(m_lock);
  m_ring.clear();
  m_ring.release();
  m_captureRunning = false;
}

void TME_VideoController_jni::onCameraFrame(const uint8_t* frame, int length) {
  g_Sendbuffersize = length;
  TdLock hold(m_lock);
  if (!m_captureRunning) return;
  ++m_frameCount;
  if (m_skipAlternate && m_frameCount % 2 == 0) return;
  // Only a whole NV21 frame of the started size can be rewritten in place and rotated.
  if (length != m_frameBytes) {
    TV_LOGE("OnCAMInput size %d, expected %d", length, m_frameBytes);
    return;
  }
  const int luma = m_width * m_height;
  const int pairs = luma / 4;
  memcpy(m_i420, frame, luma);
  uint8_t* u = m_i420 + luma;
  uint8_t* v = u + pairs;
  const uint8_t* vu = frame + luma;
  for (int i = 0; i < pairs; ++i) {
    v[i] = vu[2 * i];
    u[i] = vu[2 * i + 1];
  }
  // The ring cannot tell full from empty: a frame that does not fit is dropped.
  if (m_ring.getReadableSize() + static_cast<qx_u32>(length) >= m_ring.getAllocSize()) {
    TV_LOGE("OnCAMInput ring full, frame dropped");
  } else {
    m_ring.write(m_i420, static_cast<qx_u32>(length));
  }
  if (m_event) m_event->set();
}

void* SendVideoThreadProc(ZTThread* thread) {
  TME_VideoController_jni::GetSingleton()->sendLoop(thread);
  return nullptr;
}

void TME_VideoController_jni::sendLoop(ZTThread* thread) {
  ZTEvent* event = static_cast<ZTEvent*>(thread->getArg());
  while (!thread->isStopping()) {
    TVControlCallback callback;
    void* controller;
    int width;
    int height;
    QXVideoRotator* rotator;
    {
      TdLock hold(m_lock);
      callback = m_callback;
      controller = m_controller;
      const bool ready = callback && m_captureRunning && m_frameBytes > 0 &&
                         m_ring.getReadableSize() >= static_cast<qx_u32>(m_frameBytes);
      if (ready) m_ring.read(m_readFrame, static_cast<qx_u32>(m_frameBytes));
      width = m_width;
      height = m_height;
      rotator = m_camera == 1 ? &m_rotatorA : &m_rotatorB;
      if (!ready) callback = nullptr;
    }
    if (!callback) {
      if (event) event->wait(ZTEvent::kInfinite);
      continue;
    }
    const int bytes = width * height * 3 / 2;
    const uint8_t* out = m_rotated;
    if (!rotator->rotate(m_readFrame, bytes, m_rotated, kFrameBytes)) continue;
    if (width >= height) {
      int scaled = kFrameBytes;
      if (!m_cropper.crop(m_rotated, bytes, m_cropped, kFrameBytes) ||
          !m_scaler.scale(m_cropped, bytes / 4, m_scaled, &scaled)) {
        continue;
      }
      out = m_scaled;
    }
    unsigned size = static_cast<unsigned>(bytes);
    callback(out, size, controller);
  }
}

int TME_VideoController_jni::displayStart(int width, int height) {
  TV_LOGI("TV_Display_Start %d, %d", width, height);
  m_dispWidth = width;
  m_dispHeight = height;
  getRxView();
  TV_LOGI("TV_RenderMode is QX_PLATFORM_ANDROID_RX_RENDER_MODE_JAVA");
  return 1;
}

void TME_VideoController_jni::displayStop() {
  if (theNativeWindow) {
    ANativeWindow_release(theNativeWindow);
    theNativeWindow = nullptr;
  }
}

int TME_VideoController_jni::getRxView() {
  TMEJavaMethod m;
  if (!TMEFindJavaStatic(TME_VIDEO_JAVA_CLASS, "GetRemoteView", "(II)Landroid/view/Surface;", &m)) return 0;
  TV_LOGI("find class OK");
  jobject surface = m.env->CallStaticObjectMethod(m.cls, m.mid, static_cast<jint>(m_dispWidth),
                                                  static_cast<jint>(m_dispHeight));
  if (TMEClearJavaException(m.env) || !surface) {
    TV_LOGE("GetRemoteView : Can't Call method ID");
    m.env->DeleteLocalRef(m.cls);
    return 0;
  }
  if (m_class) m.env->DeleteGlobalRef(m_class);
  m_class = static_cast<jclass>(m.env->NewGlobalRef(m.cls));
  if (m_surface) m.env->DeleteGlobalRef(m_surface);
  m_surface = m.env->NewGlobalRef(surface);
  m.env->DeleteLocalRef(surface);
  m.env->DeleteLocalRef(m.cls);
  TV_LOGI("MethodID Call OK");
  return m_surface ? 1 : 0;
}

void TME_VideoController_jni::onSurfaceState(int state, int) {
  if (state == 0) {
    TV_LOGI("############ RxView is Created");
    m_rxViewCreated = true;
    // A new surface needs a new window; the old one belonged to the destroyed view.
    if (theNativeWindow) ANativeWindow_release(theNativeWindow);
    theNativeWindow = nullptr;
  } else if (state == 1) {
    TV_LOGI("############ RxView is Destroyed");
    m_rxViewCreated = false;
  } else {
    TV_LOGI("############ RxView is Changed");
  }
}

int TME_VideoController_jni::renderUpLayer(const uint8_t* frame) {
  if (!m_rxViewCreated || !frame) return 0;
  TMEJniAttach attach(TME_BRIDGE_LOG_TAG);
  JNIEnv* env = attach.env();
  if (!env) return 1;
  jmethodID mid = m_class ? env->GetStaticMethodID(m_class, "VideoRxCallBack", "([B[B[BI)I") : nullptr;
  if (TMEClearJavaException(env) || !mid) {
    TV_LOGE("TV_CAM_Render_Input_Up_Layer : Can't find method ID");
    return 0;
  }
  const int luma = m_dispWidth * m_dispHeight;
  const int chroma = luma / 4;
  jbyteArray y = env->NewByteArray(luma);
  jbyteArray u = env->NewByteArray(chroma);
  jbyteArray v = env->NewByteArray(chroma);
  if (y && u && v) {
    env->SetByteArrayRegion(y, 0, luma, reinterpret_cast<const jbyte*>(frame));
    env->SetByteArrayRegion(u, 0, chroma, reinterpret_cast<const jbyte*>(frame + luma));
    env->SetByteArrayRegion(v, 0, chroma, reinterpret_cast<const jbyte*>(frame + luma + chroma));
    env->CallStaticIntMethod(m_class, mid, y, u, v, static_cast<jint>(luma));
  }
  TMEClearJavaException(env);
  if (y) env->DeleteLocalRef(y);
  if (u) env->DeleteLocalRef(u);
  if (v) env->DeleteLocalRef(v);
  return 1;
}

int TME_VideoController_jni::renderWindow(const uint8_t* frame) {
  if (!m_rxViewCreated || !frame) return 0;
  if (!theNativeWindow) {
    {
      TMEJniAttach attach(TME_BRIDGE_LOG_TAG);
      if (attach.env() && m_surface) theNativeWindow = ANativeWindow_fromSurface(attach.env(), m_surface);
    }
    if (!theNativeWindow) {
      TV_LOGE("Can't find TME_VideoController_jni::GetSingleton()->theNativeWindow");
      return 1;
    }
    ANativeWindow_setBuffersGeometry(theNativeWindow, m_dispWidth, m_dispHeight, WINDOW_FORMAT_RGB_565);
  }
  ANativeWindow_Buffer buffer;
  if (ANativeWindow_lock(theNativeWindow, &buffer, nullptr) != 0) return 0;
  // A window whose geometry another writer changed must not be written past its rows.
  if (buffer.width >= m_dispWidth && buffer.height >= m_dispHeight && buffer.stride >= m_dispWidth) {
    yuv420_to_rgb565(frame, m_dispWidth, m_dispHeight, static_cast<uint8_t*>(buffer.bits), buffer.stride);
  }
  ANativeWindow_unlockAndPost(theNativeWindow);
  return 1;
}

void yuv420_to_rgb565(const uint8_t* frame, int width, int height, uint8_t* out, int stride) {
  const uint8_t* yp = frame;
  const uint8_t* up = frame + width * height;
  const uint8_t* vp = up + (width / 2) * (height / 2);
  for (int row = 0; row < height; ++row) {
    uint8_t* o = out + static_cast<size_t>(row) * stride * 2;
    for (int col = 0; col < width; ++col) {
      const int c = (row / 2) * (width / 2) + col / 2;
      int r, g, b;
      Rgb(yp[row * width + col], up[c], vp[c], &r, &g, &b);
      const uint16_t px = static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
      o[2 * col] = static_cast<uint8_t>(px & 0xFF);
      o[2 * col + 1] = static_cast<uint8_t>(px >> 8);
    }
  }
}

void toRGB565int(const uint8_t* frame, int width, int height, uint32_t* out) {
  const uint8_t* vu = frame + width * height;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const int c = (row / 2) * width + (col & ~1);
      int r, g, b;
      Rgb(frame[row * width + col], vu[c + 1], vu[c], &r, &g, &b);
      out[row * width + col] = (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
                               static_cast<uint32_t>(b);
    }
  }
}

int tile_pos(int x, int y, int width, int height) {
  int pos = x + (y & ~1) * width;
  if (y & 1) {
    pos += (x & ~3) + 2;
  } else if ((height & 1) == 0 || y != height - 1) {
    pos += (x + 2) & ~3;
  }
  return pos;
}

void TV_SetTVControlCB(TVControlCallback callback, void* controller) {
  TME_VideoController_jni::GetSingleton()->setCallback(callback, controller);
}
int TV_SetCamera(int index) { return TME_VideoController_jni::GetSingleton()->setCamera(index); }
int TV_GetCamera() { return TME_VideoController_jni::GetSingleton()->getCamera(); }
int TV_CAM_Capture_Start(int width, int height, ZTEvent* event) {
  return TME_VideoController_jni::GetSingleton()->captureStart(width, height, event);
}
void TV_CAM_Capture_Stop() { TME_VideoController_jni::GetSingleton()->captureStop(); }
int TV_Display_Start(int width, int height) {
  return TME_VideoController_jni::GetSingleton()->displayStart(width, height);
}
void TV_Display_Stop() { TME_VideoController_jni::GetSingleton()->displayStop(); }
int TV_GetRxView() { return TME_VideoController_jni::GetSingleton()->getRxView(); }
int TV_CAM_Render_Input_Up_Layer(const void* frame) {
  return TME_VideoController_jni::GetSingleton()->renderUpLayer(static_cast<const uint8_t*>(frame));
}
int TV_CAM_Render_Input(const void* frame) {
  return TME_VideoController_jni::GetSingleton()->renderWindow(static_cast<const uint8_t*>(frame));
}

QX_C_API jint JNICALL Java_com_tovra_tme_VideoController_OnCAMInput(JNIEnv* env, jclass, jbyteArray frame,
                                                                     jint length) {
  if (!env || !frame) return 0;
  jbyte* bytes = env->GetByteArrayElements(frame, nullptr);
  if (!bytes) return 0;
  // The length Java gives must lie inside the array it gives.
  if (length >= 0 && length <= env->GetArrayLength(frame)) {
    TME_VideoController_jni::GetSingleton()->onCameraFrame(reinterpret_cast<const uint8_t*>(bytes), length);
  } else {
    TV_LOGE("OnCAMInput length %d beyond the frame", static_cast<int>(length));
  }
  env->ReleaseByteArrayElements(frame, bytes, JNI_ABORT);
  return 0;
}

QX_C_API jint JNICALL Java_com_tovra_tme_VideoController_OnRxSurfaceViewState(JNIEnv*, jclass, jint state,
                                                                               jint detail) {
  TME_VideoController_jni::GetSingleton()->onSurfaceState(state, detail);
  return 0;
}
