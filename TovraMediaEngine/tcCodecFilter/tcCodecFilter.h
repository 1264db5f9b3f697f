// The four codec filter interfaces and the codec settings they are created from. The codec
// controller (tcController) makes and owns the filters; each filter runs on the thread of its
// direction (send or receive, audio or video). No lock.
#ifndef TC_CODEC_FILTER_H
#define TC_CODEC_FILTER_H

#include "TsMediaTypes.h"

typedef struct TC_AudioCodecInfo {
  int codecId;
} TC_AudioCodecInfo;

typedef struct TC_VideoCodecInfo {
  int codecId;
  int width;
  int height;
  double frameRate;
  int bitrate;  // bits per second
  char codecText1[TS_MEDIA_CODEC_TEXT_SIZE];
  char codecText2[TS_MEDIA_CODEC_TEXT_SIZE];
} TC_VideoCodecInfo;

class IAudioFilterEnc {
 public:
  virtual ~IAudioFilterEnc() {}
  virtual bool createEnc(const TC_AudioCodecInfo* info) = 0;
  // count: samples to encode on entry, payload bytes on return.
  virtual bool encode(const void* pcm, unsigned length, void* out, unsigned& count) = 0;
  virtual bool setCodecMode(int mode) = 0;
};

class IAudioFilterDec {
 public:
  virtual ~IAudioFilterDec() {}
  virtual bool createDec(const TC_AudioCodecInfo* info) = 0;
  // capacity: bytes of pcm; written (when given): the PCM bytes the payload decoded to.
  virtual bool decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) = 0;
};

class IVideoFilterEnc {
 public:
  virtual ~IVideoFilterEnc() {}
  virtual bool createEnc(const TC_VideoCodecInfo* info) = 0;
  // outLength: room of out on entry (0: width x height x 3, the send path's buffer), bytes
  // written on return.
  virtual bool encode(const void* frame, unsigned length, void* out, unsigned& outLength) = 0;
  virtual bool setCodecMode(int mode) = 0;
  virtual bool fastUpdateVideo() = 0;
};

class IVideoFilterDec {
 public:
  virtual ~IVideoFilterDec() {}
  virtual bool createDec(const TC_VideoCodecInfo* info) = 0;
  // Writes one packed I420 picture of the stream's size into frame (capacity bytes).
  virtual bool decode(const void* data, unsigned length, void* frame, unsigned capacity) = 0;
  // Whether the last successful decode wrote a picture (it succeeds also with none to give).
  virtual bool wrotePicture() const { return true; }
  // Size of the stream's pictures: the negotiated one until a picture of another size decodes.
  virtual void pictureSize(int* width, int* height) const {
    *width = 0;
    *height = 0;
  }
  // Writes again the picture the last decode held because it did not fit; false when none.
  virtual bool writeHeldPicture(void* frame, unsigned capacity) { return false; }
};

#endif
