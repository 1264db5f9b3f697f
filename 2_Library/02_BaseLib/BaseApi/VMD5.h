// IVMD5 over an MD5 context of its own; the first Encode finishes the digest and caches it.
#ifndef BASEAPI_VMD5_H
#define BASEAPI_VMD5_H

#include <stdint.h>

#include "BaseApi/IVMD5.h"

// 88 bytes: the running state compared by IsEqual.
struct VMD5Context {
  uint32_t state[4];
  uint32_t byteCount[2];  // bytes fed, low word first
  uint8_t buffer[64];     // byte i of the input sits at i mod 64
};

class VMD5 : public IVMD5 {
 public:
  VMD5();
  VMD5(const VMD5& other);
  ~VMD5() override = default;
  VMD5& operator=(const VMD5&) = delete;

  bool IsEqual(IVMD5* other) override;
  bool IsUpdate() override;
  void Clear() override;
  void Update() override;
  void Update(const void* data, unsigned int length) override;
  void Update(char c) override;
  void Update(const char* text) override;
  void Update(IVMD5* other) override;
  void CaseUpdate(const char* text) override;
  bool Encode(VString& out) override;
  bool Encode(uint32_t* out) override;

 private:
  void Feed(const uint8_t* data, uint32_t length);
  bool Finish();

  uint8_t m_digest[16];
  VMD5Context m_context;
  bool m_updated;
  bool m_finalised;
};

#endif
