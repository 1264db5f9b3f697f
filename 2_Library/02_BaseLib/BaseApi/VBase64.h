// The shared Base64 coder behind IBaseApi::GetBase64; no fields.
#ifndef BASEAPI_VBASE64_H
#define BASEAPI_VBASE64_H

#include "BaseApi/IVBase64.h"

class VBase64 : public IVBase64 {
 public:
  VBase64() = default;
  ~VBase64() override = default;
  VBase64(const VBase64&) = delete;
  VBase64& operator=(const VBase64&) = delete;

  bool Encode(const unsigned char* data, int length, VString& out) override;
  bool Encode(IVStream* source, VString& out) override;
  bool Decode(const char* text, IVStream* out) override;
  bool Decode(const char* text, unsigned char* buffer, int* length) override;
};

#endif
