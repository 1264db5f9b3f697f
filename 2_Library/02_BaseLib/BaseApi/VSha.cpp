#include "VSha.h"

#include <string.h>

VSha::VSha(int type) : m_type(type) {
  memset(&m_sha1, 0, sizeof m_sha1);
  memset(&m_sha256, 0, sizeof m_sha256);
  memset(&m_sha384, 0, sizeof m_sha384);
  memset(&m_sha512, 0, sizeof m_sha512);
  Init();
}

int VSha::GetShaLength() { return m_type; }

void VSha::SetShaLength(int type) { m_type = type; }

void VSha::Init() {
  switch (m_type) {
    case 1:
      SHA1_Init(&m_sha1);
      break;
    case 256:
      SHA256_Init(&m_sha256);
      break;
    case 384:
      SHA384_Init(&m_sha384);
      break;
    case 512:
      SHA512_Init(&m_sha512);
      break;
    default:
      break;
  }
}

void VSha::Update(const unsigned char* data, int length) {
  if (!data || length < 0) return;
  size_t n = static_cast<size_t>(length);
  switch (m_type) {
    case 1:
      SHA1_Update(&m_sha1, data, n);
      break;
    case 256:
      SHA256_Update(&m_sha256, data, n);
      break;
    case 384:
      SHA384_Update(&m_sha384, data, n);
      break;
    case 512:
      SHA512_Update(&m_sha512, data, n);
      break;
    default:
      break;
  }
}

int VSha::Final(unsigned char* out) {
  if (!out) return -2;
  switch (m_type) {
    case 1:
      SHA1_Final(out, &m_sha1);
      break;
    case 256:
      SHA256_Final(out, &m_sha256);
      break;
    case 384:
      SHA384_Final(out, &m_sha384);
      break;
    case 512:
      SHA512_Final(out, &m_sha512);
      break;
    default:
      break;
  }
  return 0;
}
