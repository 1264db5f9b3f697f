// The shared object behind IBaseApi::GetUnicode: the platform's conversions with the code page
// "windows-949"; no fields.
#ifndef BASEAPI_VUNICODE_H
#define BASEAPI_VUNICODE_H

#include "BaseApi/IVUnicode.h"

class VUnicode : public IVUnicode {
 public:
  VUnicode() = default;
  ~VUnicode() override = default;
  VUnicode(const VUnicode&) = delete;
  VUnicode& operator=(const VUnicode&) = delete;

  int LocalToUnicode(const char* local, unsigned int length, uint16_t* out,
                     unsigned int capacity) override;
  int GetUnicodeSize(const char* local, unsigned int length) override;
  int UnicodeToLocal(const uint16_t* text, unsigned int units, char* out,
                     unsigned int capacity) override;
  int GetLocalSize(const uint16_t* text, unsigned int units) override;
};

#endif
