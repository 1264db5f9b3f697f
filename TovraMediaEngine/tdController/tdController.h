// The media engine's device interface: microphone, speaker, camera and display, each
// operation taking the device (channel) number first. One implementation per platform, a
// process-wide singleton reached through GetSingleton; the streamers and the media API call it
// from the application's threads, the audio callbacks run on the device's own threads.
#ifndef TD_CONTROLLER_H
#define TD_CONTROLLER_H

// Passed by value to the microphone and speaker starts; the frame size in bytes is
// channels x frame duration x (rate / 1000) x (bits / 8).
struct TD_AudioInfo {
  int nChannels;
  int nFrameMs;
  int nSampleRate;
  int nBitsPerSample;
};

struct TD_VideoInfo {
  int nCamera;
};

// The media API's audio path, 0 to 3.
typedef int qx_audio_path;
typedef int TAControlProperty;
typedef int TVControlProperty;

// Microphone and speaker callbacks: (event 1, direction, PCM, bytes, context). The speaker
// callback writes at most the given byte count and returns the bytes written.
typedef int (*tdAudioCallback)(int event, int direction, void* data, int& size, void* context);
typedef void (*tdVideoCallback)(int event, const void* frame, unsigned& size, void* context);

class tdController {
 public:
  static tdController* GetSingleton();
  // Tests stand a device of their own in for the platform's; nullptr gives the platform's back.
  static void SetTestDevice(tdController* device);

  virtual ~tdController() {}
  virtual int GetMICCount() const = 0;
  virtual const char* GetMICName(unsigned index) const = 0;
  virtual int SetMIC(int device, unsigned index) = 0;
  virtual int GetMIC(int device) = 0;
  virtual int GetSPKCount() const = 0;
  virtual const char* GetSPKName(unsigned index) const = 0;
  virtual int SetSPK(int device, unsigned index) = 0;
  virtual int GetSPK(int device) = 0;
  virtual bool MIC_Start(int device, TD_AudioInfo info) = 0;
  virtual int GetMICData(int device, void* data, int size) = 0;
  virtual bool MIC_Stop(int device) = 0;
  virtual void MIC_Mute(int device, bool mute) = 0;
  virtual bool SPK_Start(int device, TD_AudioInfo info) = 0;
  virtual int SetSPKData(int device, void* data, int size, void* context) = 0;
  virtual bool SPK_Stop(int device) = 0;
  virtual bool MIC_Group_Start(int device, TD_AudioInfo info) = 0;
  virtual bool MIC_Group_Stop(int device) = 0;
  virtual bool SPK_Group_Start(int device, TD_AudioInfo info) = 0;
  virtual bool SPK_Group_Stop(int device) = 0;
  virtual void SetTAMICGroupControlCB(int device, tdAudioCallback callback, void* context) = 0;
  virtual void SetTASPKGroupControlCB(int device, tdAudioCallback callback, void* context) = 0;
  virtual void SetAudioPath(qx_audio_path path) = 0;
  virtual int SetAudioProperty(int device, TAControlProperty property, long value) = 0;
  virtual int GetAudioProperty(int device, TAControlProperty property, long& value) = 0;
  virtual void SetTAMICControlCB(int device, tdAudioCallback callback, void* context) = 0;
  virtual void SetTASPKControlCB(int device, tdAudioCallback callback, void* context) = 0;
  virtual int GetCameraCount() const = 0;
  virtual const char* GetCameraName(unsigned index) const = 0;
  virtual int SetCamera(int device, unsigned index) = 0;
  virtual int GetCamera(int device) = 0;
  virtual int Open(int device, TD_VideoInfo info) = 0;
  virtual void Close(int device) = 0;
  virtual int SetVideoFPS(int device, double fps) = 0;
  virtual int SetVideoFormat(int device, int format) = 0;
  virtual int SetVideoSize(int device, int width, int height) = 0;
  virtual int SetVideoCallback(int device, tdVideoCallback callback, void* context) = 0;
  virtual int CAM_Start(int device) = 0;
  virtual int CAM_Stop(int device) = 0;
  virtual int IsRun(int device) const = 0;
  virtual int Display_Start(int device) = 0;
  virtual int SetDisplayData(int device, void* frame, int size) = 0;
  virtual int Display_Stop(int device) = 0;
  virtual int SetVideoProperty(int device, TVControlProperty property, long value) = 0;
  virtual int GetVideoProperty(int device, TVControlProperty property, long& value) const = 0;
};

#endif
