// Codec controller of one channel: at most one encoder and one decoder filter per medium,
// made from the negotiated codec id, and the calls forwarded to them. Owned by the channel's
// streamer; each filter is used on its direction's thread. No lock.
#ifndef TC_CONTROLLER_H
#define TC_CONTROLLER_H

#include <stdint.h>

#include "ZTObject.h"
#include "tcCodecFilter.h"

class tcController : public ZTObject {
 public:
  tcController();
  ~tcController();
  tcController(const tcController&) = delete;
  tcController& operator=(const tcController&) = delete;

  bool createAudioEncoder(const TC_AudioCodecInfo* enc);
  bool createAudioDecoder(const TC_AudioCodecInfo* dec);
  bool encodeAudioData(const void* pcm, unsigned length, void* out, unsigned& count);
  // written (when given): the PCM bytes the payload decoded to.
  bool decodeAudioData(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written = nullptr);
  bool createVideoEncoder(const TC_VideoCodecInfo* enc);
  bool createVideoDecoder(const TC_VideoCodecInfo* dec);
  bool encodeVideoData(const void* frame, unsigned length, void* out, unsigned& outLength);
  bool decodeVideoData(const void* data, unsigned length, void* frame, unsigned capacity);
  // The decoder's picture size (0 x 0 without a decoder), and the picture it held because it
  // did not fit the last decode's frame.
  void videoPictureSize(int* width, int* height) const;
  bool writeHeldVideoPicture(void* frame, unsigned capacity);
  // Whether the last successful video decode wrote a picture.
  bool videoPictureWritten() const { return m_videoDec && m_videoDec->wrotePicture(); }
  void destroyAudioEncoder();
  void destroyAudioDecoder();
  void destroyVideoEncoder();
  void destroyVideoDecoder();
  bool fastUpdateVideo();
  void setCodecMode(int mode);

  static int getAudioCodecCnt();
  static const char* getAudioCodecName(int index);
  static int getVideoCodecCnt();
  static const char* getVideoCodecName(int index);

 private:
  IAudioFilterEnc* m_audioEnc;
  IAudioFilterDec* m_audioDec;
  IVideoFilterEnc* m_videoEnc;
  IVideoFilterDec* m_videoDec;
  int m_codecMode;
};

// a x b / c in 64 bits, truncated towards zero; c must not be 0 (0 is returned then).
int64_t MulDiv(int64_t a, int64_t b, int64_t c);

#endif
