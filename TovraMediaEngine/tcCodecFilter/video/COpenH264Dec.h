// H.264 decoder filter over OpenH264: Annex B input (three- or four-byte start codes), one
// packed I420 picture out, of the size the stream's sequence parameter set gives (RFC 6184: the
// negotiated size bounds what we send, not what we show). Access units before the first SPS
// are dropped; NAL units before the SPS in its access unit (AUD, SEI, others) are taken. Runs
// on the video receive path's decode thread.
#ifndef COPENH264_DEC_H
#define COPENH264_DEC_H

#include <stdint.h>
#include <wels/codec_api.h>

#include "ZTObject.h"
#include "tcCodecFilter.h"

class COpenH264Dec : public IVideoFilterDec, public ZTObject {
 public:
  COpenH264Dec();
  ~COpenH264Dec() override;
  COpenH264Dec(const COpenH264Dec&) = delete;
  COpenH264Dec& operator=(const COpenH264Dec&) = delete;

  bool createDec(const TC_VideoCodecInfo* info) override;
  bool decode(const void* data, unsigned length, void* frame, unsigned capacity) override;
  bool wrotePicture() const override { return m_wrote; }
  void pictureSize(int* width, int* height) const override {
    *width = m_width;
    *height = m_height;
  }
  bool writeHeldPicture(void* frame, unsigned capacity) override;
  void Close();

 private:
  bool Write2Buffer(unsigned char* const planes[3], void* frame, unsigned capacity);
  static bool holdsSps(const unsigned char* in, unsigned length);

  ISVCDecoder* m_decoder;
  SDecodingParam m_param;
  SBufferInfo m_bufInfo;
  int m_width;
  int m_height;
  bool m_spsSeen;
  uint64_t m_calls;
  bool m_wrote;
  unsigned char* m_held[3];  // planes of a picture that did not fit, until the next decode
};

#endif
