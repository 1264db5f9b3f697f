#include "BaseApi/VDigestCalc.h"

#include <string.h>
#include <strings.h>

#include "BaseApi/IVMD5.h"
#include "BaseApi/VString.h"

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr size_t kHashHexLength = 32;

// A hex digest enters as its 32 characters; a shorter text is fed up to its end, never past.
void FeedHashHex(IVMD5* md5, const char* hex) {
  if (hex) md5->Update(hex, static_cast<unsigned int>(strnlen(hex, kHashHexLength)));
}

bool IsEmpty(const char* text) { return !text || !*text; }

bool EqualsNoCase(const char* text, const char* word) {
  return text && strcasecmp(text, word) == 0;
}

void FeedText(IVMD5* md5, const char* text) {
  if (text) md5->Update(text);
}

}  // namespace

void CvtHex(const char* binary, char* hex) {
  for (int i = 0; i < 16; ++i) {
    unsigned char b = static_cast<unsigned char>(binary[i]);
    hex[2 * i] = kHexDigits[b >> 4];
    hex[2 * i + 1] = kHexDigits[b & 0x0f];
  }
  hex[32] = '\0';
}

void DigestCalcHA1(IVMD5* md5, const char* algorithm, const char* userName, const char* realm,
                   const char* password, int passwordLength, const char* nonce,
                   const char* cnonce, VString& ha1) {
  md5->Clear();
  FeedText(md5, userName);
  md5->Update(':');
  FeedText(md5, realm);
  md5->Update(':');
  if (password && passwordLength > 0) {
    md5->Update(password, static_cast<unsigned int>(passwordLength));
  }
  md5->Encode(ha1);
  if (!EqualsNoCase(algorithm, "md5-sess")) return;
  // The session key takes the first H(A1) in hex, as the caller and peers expect it.
  VString first = ha1;
  md5->Clear();
  FeedHashHex(md5, first);
  md5->Update(':');
  FeedText(md5, nonce);
  md5->Update(':');
  FeedText(md5, cnonce);
  md5->Encode(ha1);
}

void DigestCalcResponse(IVMD5* md5, const char* ha1, const char* nonce, const char* nonceCount,
                        const char* cnonce, const char* qop, const char* method,
                        const char* digestUri, const char* entityHash, VString& response) {
  VString ha2;
  md5->Clear();
  FeedText(md5, method);
  md5->Update(':');
  FeedText(md5, digestUri);
  if (EqualsNoCase(qop, "auth-int")) {
    md5->Update(':');
    FeedHashHex(md5, entityHash);
  }
  md5->Encode(ha2);

  md5->Clear();
  FeedHashHex(md5, ha1);
  md5->Update(':');
  FeedText(md5, nonce);
  md5->Update(':');
  if (!IsEmpty(qop)) {
    FeedText(md5, nonceCount);
    md5->Update(':');
    FeedText(md5, cnonce);
    md5->Update(':');
    FeedText(md5, qop);
    md5->Update(':');
  }
  FeedHashHex(md5, ha2);
  md5->Encode(response);
}

void DigestCalcResponseSimple(IVMD5* md5, const char* first, const char* second, VString& out) {
  md5->Clear();
  FeedText(md5, second);
  md5->Update(':');
  FeedText(md5, first);
  md5->Encode(out);
}
