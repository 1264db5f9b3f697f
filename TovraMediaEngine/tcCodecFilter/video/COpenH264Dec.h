// H.264 decoder filter over OpenH264: Annex B input (four-byte start codes), one packed I420
// picture of the negotiated size out. Runs on the video receive path's decode thread.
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
  void Close();

 private:
  bool Write2Buffer(unsigned char* const planes[3], void* frame, unsigned capacity);

  ISVCDecoder* m_decoder;
  SDecodingParam m_param;
  SBufferInfo m_bufInfo;
  int m_width;
  int m_height;
  bool m_spsSeen;
  uint64_t m_calls;
  bool m_wrote;
};

#endif
