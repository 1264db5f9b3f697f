// The device controller on Android: microphone and speaker through OpenSL ES buffer queues at
// 16-bit mono, with a 48-kHz device rate and fixed-ratio resampling on the phones that need
// it. Microphone frames reach the send callback on the controller's send thread; the speaker
// callback runs on the OpenSL ES player thread. The singleton is not locked: starts and stops
// come from the streamers, one at a time.
#ifndef TD_CONTROLLER_ANDROID_H
#define TD_CONTROLLER_ANDROID_H

#include <stdint.h>

#include <atomic>

#include "SLES/OpenSLES.h"
#include "SLES/OpenSLES_Android.h"
#include "WebRtcSplResample.h"
#include "ZTMutex.h"
#include "tdController.h"

class ZTEvent;
class ZTThread;

class tdController_Android : public tdController {
 public:
  static const int kGroupDevices = 20;
  static const int kRingBuffers = 100;

  tdController_Android();
  ~tdController_Android() override;
  tdController_Android(const tdController_Android&) = delete;
  tdController_Android& operator=(const tdController_Android&) = delete;

  int GetMICCount() const override { return 0; }
  const char* GetMICName(unsigned) const override { return nullptr; }
  int SetMIC(int, unsigned) override { return 0; }
  int GetMIC(int) override { return 0; }
  int GetSPKCount() const override { return 0; }
  const char* GetSPKName(unsigned) const override { return nullptr; }
  int SetSPK(int, unsigned) override { return 0; }
  int GetSPK(int) override { return 0; }
  bool MIC_Start(int device, TD_AudioInfo info) override;
  int GetMICData(int, void*, int) override { return 0; }
  bool MIC_Stop(int device) override;
  void MIC_Mute(int, bool) override {}
  bool SPK_Start(int device, TD_AudioInfo info) override;
  int SetSPKData(int, void*, int, void*) override { return 0; }
  bool SPK_Stop(int device) override;
  bool MIC_Group_Start(int device, TD_AudioInfo info) override;
  bool MIC_Group_Stop(int device) override;
  bool SPK_Group_Start(int device, TD_AudioInfo info) override;
  bool SPK_Group_Stop(int device) override;
  void SetTAMICGroupControlCB(int device, tdAudioCallback callback, void* context) override;
  void SetTASPKGroupControlCB(int device, tdAudioCallback callback, void* context) override;
  void SetAudioPath(qx_audio_path path) override;
  int SetAudioProperty(int, TAControlProperty, long) override { return 0; }
  int GetAudioProperty(int, TAControlProperty, long&) override { return 0; }
  void SetTAMICControlCB(int device, tdAudioCallback callback, void* context) override;
  void SetTASPKControlCB(int device, tdAudioCallback callback, void* context) override;
  int GetCameraCount() const override { return 2; }
  const char* GetCameraName(unsigned index) const override;
  int SetCamera(int device, unsigned index) override;
  int GetCamera(int) override { return m_camera; }
  int Open(int, TD_VideoInfo) override { return 1; }
  void Close(int) override {}
  int SetVideoFPS(int, double) override { return 1; }
  int SetVideoFormat(int, int) override { return 1; }
  int SetVideoSize(int device, int width, int height) override;
  int SetVideoCallback(int device, tdVideoCallback callback, void* context) override;
  int CAM_Start(int device) override;
  int CAM_Stop(int device) override;
  int IsRun(int) const override { return 0; }
  int Display_Start(int device) override;
  int SetDisplayData(int device, void* frame, int size) override;
  int Display_Stop(int device) override;
  int SetVideoProperty(int, TVControlProperty, long) override { return 1; }
  int GetVideoProperty(int, TVControlProperty, long&) const override { return 0; }

  qx_audio_path GetAudioPath() const { return m_audioPath; }

  // The singleton once GetSingleton has made it, else null: the Java natives must not make it.
  static tdController_Android* Existing();
  // Java audio path: a recorded buffer from Java (Java thread), and one speaker frame for a
  // device into dest of capacity bytes; the bytes written or 0.
  void bqRecorderCallback_Android(const void* data, int size);
  int GetSPKBuffer(int device, void* dest, int capacity);
  // Camera frame from the video bridge to the stored video callback.
  static void TVControlCallBack(const void* frame, unsigned& size, void* context);

 private:
  // Device rate in mHz for a requested rate; sets *use48k (for the microphone, also on the
  // models that need it only when capturing) and resets the resampler it selects.
  uint32_t chooseDeviceRate(int rate, bool microphone, bool* use48k);
  bool createRecorder();
  void destroyRecorder();
  bool startRecording();
  void destroyPlayer();
  static void bqRecorderCallback(SLAndroidSimpleBufferQueueItf queue, void* context);
  static void bqPlayerCallback(SLAndroidSimpleBufferQueueItf queue, void* context);
  static void* lpStartSendAddress(ZTThread* thread);
  void sendLoop(ZTThread* thread);
  void onRecorded();
  void onPlayed();
  bool resetPlayStopEvent();
  bool startSendThread(void* (*proc)(ZTThread*));
  bool startRecording_Android();
  static void* lpStartSendAddress_Android(ZTThread* thread);
  void sendLoopJava(ZTThread* thread);
  void stopSendThread();
  void freeGroupSpeaker(int device);

  qx_audio_path m_audioPath;
  std::atomic<bool> m_bRecordStart;
  std::atomic<bool> m_bPlaying;
  ZTEvent* m_PlayStopEvent;

  std::atomic<uint32_t> m_enqueued;
  std::atomic<uint32_t> m_filled;
  std::atomic<uint32_t> m_consumed;
  int m_MICBufferSize;
  int m_MICFrameSize;
  int m_MICFrameMs;
  uint8_t* recorderBuffer;
  int m_MICRate;
  uint32_t m_MICDeviceRate;
  bool m_MIC48k;
  ZTThread* m_SendThread;
  ZTEvent* m_SendEvent;
  int16_t m_MICDown[6400];

  int m_SPKFrameSize;
  uint8_t* m_playBuffer;
  uint8_t* m_upBuffer;
  int m_SPKRate;
  uint32_t m_SPKDeviceRate;
  bool m_SPK48k;

  QXResampleState m_48To16;
  QXResampleState m_48To8;
  QXResampleState m_8To48;
  QXResampleState m_16To48;
  int32_t m_resampleTmp[1024];

  tdAudioCallback m_MicCallBack;
  void* m_MicContext;
  tdAudioCallback m_SpkCallBack;
  void* m_SpkContext;
  tdAudioCallback m_GroupMicCallBack;
  void* m_GroupMicContext;
  tdAudioCallback m_GroupSpkCallBack[kGroupDevices];
  void* m_GroupSpkContext[kGroupDevices];
  uint8_t* m_GroupPlayBuffer[kGroupDevices];
  uint8_t* m_GroupUpBuffer[kGroupDevices];
  int m_GroupSpkFrameSize[kGroupDevices];
  bool m_GroupSpkStarted[kGroupDevices];
  // Java path: microphone frames per Java buffer, and the lock that keeps a stop from freeing
  // a buffer a Java thread is copying.
  int m_MICFramesPerBuffer;
  ZTMutex m_javaLock;

  SLObjectItf m_engineObject;
  SLEngineItf m_engine;
  SLObjectItf m_outputMix;
  SLObjectItf m_playerObject;
  SLPlayItf m_play;
  SLAndroidSimpleBufferQueueItf m_playerQueue;
  SLAndroidConfigurationItf m_playerConfig;
  SLObjectItf m_recorderObject;
  SLRecordItf m_record;
  SLAndroidSimpleBufferQueueItf m_recorderQueue;
  SLAndroidConfigurationItf m_recorderConfig;

  int m_width;
  int m_height;
  unsigned m_camera;
  tdVideoCallback m_videoCallback;
  void* m_videoContext;
  ZTThread* m_SendVideoThread;
  ZTEvent* m_SendVideoEvent;
  bool m_cameraRunning;
};

#endif
