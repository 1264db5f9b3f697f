// Conversion between text in a local code page and UTF-8, over UTF-16 and the platform's
// code-page converter. One shared object from IBaseApi::GetUtf8; conversions may run on any
// thread, but not while SetDefaultLocaleName changes the default.
#ifndef BASEAPI_IVUTF8_H
#define BASEAPI_IVUTF8_H

#include "BaseApi/IRef.h"

class VString;

class IVUtf8 : public IRef {
 public:
  // The code page used when a call passes a null or empty name ("windows-949" at first).
  virtual void SetDefaultLocaleName(const char* name) = 0;
  // length bytes of local text in the named code page into out as UTF-8; false (out
  // untouched) for empty input or a failed conversion.
  virtual bool Encode(const char* local, int length, VString& out, const char* localeName) = 0;
  // NUL-terminated UTF-8 into out as local text of the named code page.
  virtual bool Decode(const char* utf8, VString& out, const char* localeName) = 0;
  // units UTF-16 units (low byte first, or in the order a leading byte-order mark gives; the
  // mark is dropped) into out as UTF-8, each unit by itself; unit 0 becomes one 0x00 byte in
  // nulMode 1, else 0xC0 0x80. With bom, 0xEF 0xBB 0xBF goes first. out needs 3 bytes per
  // unit plus 3; the bytes written.
  virtual int Uni2Utf(const unsigned char* utf16, unsigned int units, unsigned char* out,
                      int nulMode, bool bom) = 0;
  // length bytes of UTF-8 (a leading UTF-8 byte-order mark dropped) into out as UTF-16 units,
  // low byte first, after the mark 0xFF 0xFE when bom is set. A stray continuation byte or a
  // sequence cut short by the end gives U+FFFD; a four-byte sequence gives a surrogate pair.
  // out needs 2 * length + 1 bytes (2 more with bom); the bytes of units written, without the
  // mark.
  virtual int Utf2Uni(const unsigned char* utf8, unsigned int length, unsigned char* out,
                      bool bom) = 0;
};

#endif
