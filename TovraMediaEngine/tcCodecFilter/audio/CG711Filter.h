// G.711 µ-law and A-law encoders and decoders: one byte per 16-bit sample.
#ifndef CG711_FILTER_H
#define CG711_FILTER_H

#include "ZTObject.h"
#include "tcCodecFilter.h"

class CG711UEnc : public IAudioFilterEnc, public ZTObject {
 public:
  bool createEnc(const TC_AudioCodecInfo* info) override { return true; }
  bool encode(const void* pcm, unsigned length, void* out, unsigned& count) override;
  bool setCodecMode(int mode) override { return true; }
};

class CG711AEnc : public IAudioFilterEnc, public ZTObject {
 public:
  bool createEnc(const TC_AudioCodecInfo* info) override { return true; }
  bool encode(const void* pcm, unsigned length, void* out, unsigned& count) override;
  bool setCodecMode(int mode) override { return true; }
};

class CG711UDec : public IAudioFilterDec, public ZTObject {
 public:
  bool createDec(const TC_AudioCodecInfo* info) override { return true; }
  bool decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) override;
};

class CG711ADec : public IAudioFilterDec, public ZTObject {
 public:
  bool createDec(const TC_AudioCodecInfo* info) override { return true; }
  bool decode(const void* data, unsigned length, void* pcm, unsigned capacity, unsigned* written) override;
};

#endif
