// The Java video bridge: the TV_* functions through which the device controller drives the
// application's camera and remote view (Java class com/tovra/tme/VideoController), and the
// camera pipeline. Java camera frames (NV21) arrive on a Java thread, become I420 in a ring of
// five frames, and are rotated upright, cropped and scaled on the controller's camera thread
// before they reach the camera-frame callback. Decoded frames go back to Java as I420 planes.
#ifndef TME_VIDEO_CONTROLLER_JNI_H
#define TME_VIDEO_CONTROLLER_JNI_H

#include <jni.h>
#include <stdint.h>

#include "QXRingBuffer.h"
#include "QXVideoCropper.h"
#include "QXVideoRotator.h"
#include "QXVideoScaler.h"
#include "QxExport.h"
#include "ZTMutex.h"

class ZTEvent;
class ZTThread;
struct ANativeWindow;

#define TME_VIDEO_JAVA_CLASS "com/tovra/tme/VideoController"
#define TME_BRIDGE_LOG_TAG "TDCONTROLLER_JNI"

// Camera frame to the controller: (frame, size, controller).
typedef void (*TVControlCallback)(const void* frame, unsigned& size, void* context);

class TME_VideoController_jni {
 public:
  static const int kMaxWidth = 1920;
  static const int kMaxHeight = 1080;
  static const int kFrameBytes = kMaxWidth * kMaxHeight * 3;
  static const int kRingFrames = 5;

  static TME_VideoController_jni* GetSingleton();

  // Camera intake (Java camera thread) and the camera thread's loop.
  void onCameraFrame(const uint8_t* frame, int length);
  void sendLoop(ZTThread* thread);
  void onSurfaceState(int state, int detail);

  int captureStart(int width, int height, ZTEvent* event);
  void captureStop();
  int displayStart(int width, int height);
  void displayStop();
  int getRxView();
  int renderUpLayer(const uint8_t* frame);
  int renderWindow(const uint8_t* frame);

  void setCallback(TVControlCallback callback, void* controller);
  int setCamera(int index);
  int getCamera() const { return m_camera; }
  bool remoteViewCreated() const { return m_rxViewCreated; }

 private:
  TME_VideoController_jni();
  ~TME_VideoController_jni();
  TME_VideoController_jni(const TME_VideoController_jni&) = delete;
  TME_VideoController_jni& operator=(const TME_VideoController_jni&) = delete;

  uint8_t* m_i420;
  uint8_t* m_rotated;
  uint8_t* m_cropped;
  uint8_t* m_scaled;
  uint8_t* m_readFrame;

  ANativeWindow* theNativeWindow;
  jobject m_surface;
  bool m_rxViewCreated;

  TVControlCallback m_callback;
  void* m_controller;
  ZTEvent* m_event;

  // Camera size; the display keeps its own, so a remote view of another size cannot change
  // the geometry the camera frames are read with.
  int m_width;
  int m_height;
  int m_dispWidth;
  int m_dispHeight;
  int m_camera;
  jclass m_class;

  QXVideoScaler m_scaler;
  QXVideoCropper m_cropper;
  QXVideoRotator m_rotatorA;
  QXVideoRotator m_rotatorB;
  QXRingBuffer m_ring;

  bool m_captureRunning;
  bool m_skipAlternate;
  uint32_t m_frameCount;
  int m_frameBytes;
  // The ring and the capture state are shared by the Java camera thread, the camera thread and
  // the stop; the lock keeps a stop from freeing the ring under a frame being copied.
  ZTMutex m_lock;
};

// Byte length of the last camera frame Java delivered.
extern int g_Sendbuffersize;

void TV_SetTVControlCB(TVControlCallback callback, void* controller);
int TV_SetCamera(int index);
int TV_GetCamera();
int TV_CAM_Capture_Start(int width, int height, ZTEvent* event);
void TV_CAM_Capture_Stop();
int TV_Display_Start(int width, int height);
void TV_Display_Stop();
int TV_GetRxView();
int TV_CAM_Render_Input_Up_Layer(const void* frame);
int TV_CAM_Render_Input(const void* frame);
// The camera thread's procedure (the controller's m_SendVideoThread).
void* SendVideoThreadProc(ZTThread* thread);

// I420 to little-endian RGB565 (full-range BT.601 integer form); rows advance by stride pixels.
void yuv420_to_rgb565(const uint8_t* frame, int width, int height, uint8_t* out, int stride);
// NV21 to 32-bit 0x00RRGGBB pixels, same coefficients.
void toRGB565int(const uint8_t* frame, int width, int height, uint32_t* out);
// Index of tile (x, y) of a frame stored as 64 x 32 tiles, width x height tiles.
int tile_pos(int x, int y, int width, int height);

QX_C_API jint JNICALL Java_com_tovra_tme_VideoController_OnCAMInput(JNIEnv* env, jclass, jbyteArray frame,
                                                                     jint length);
QX_C_API jint JNICALL Java_com_tovra_tme_VideoController_OnRxSurfaceViewState(JNIEnv* env, jclass, jint state,
                                                                               jint detail);

#endif
