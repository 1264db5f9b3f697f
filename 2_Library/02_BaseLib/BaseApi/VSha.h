// IVSha over the routines of VShaCore.h; only the context of the object's type is used.
#ifndef BASEAPI_VSHA_H
#define BASEAPI_VSHA_H

#include <stdint.h>

#include "BaseApi/IVSha.h"
#include "VShaCore.h"

class VSha : public IVSha {
 public:
  // type 1, 256, 384 or 512 (the factory refuses others); ready to take data.
  explicit VSha(int type);
  ~VSha() override = default;
  VSha(const VSha&) = delete;
  VSha& operator=(const VSha&) = delete;

  int GetShaLength() override;
  void Init() override;
  void Update(const unsigned char* data, int length) override;
  int Final(unsigned char* out) override;
  // Changes the stored type only; the next Init starts a hash of it. For a type that is none
  // of the four, Init, Update and Final do nothing.
  virtual void SetShaLength(int type);

 private:
  int32_t m_type;
  _SHA_CTX m_sha1;
  _SHA256_CTX m_sha256;
  _SHA512_CTX m_sha384;
  _SHA512_CTX m_sha512;
};

#endif
