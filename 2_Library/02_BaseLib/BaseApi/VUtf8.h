// The shared UTF-8 converter behind IBaseApi::GetUtf8: its one field is the default code-page
// name.
#ifndef BASEAPI_VUTF8_H
#define BASEAPI_VUTF8_H

#include <stdint.h>

#include "BaseApi/IVUtf8.h"
#include "BaseApi/VString.h"

class VUtf8 : public IVUtf8 {
 public:
  VUtf8();
  ~VUtf8() override = default;
  VUtf8(const VUtf8&) = delete;
  VUtf8& operator=(const VUtf8&) = delete;

  void SetDefaultLocaleName(const char* name) override;
  bool Encode(const char* local, int length, VString& out, const char* localeName) override;
  bool Decode(const char* utf8, VString& out, const char* localeName) override;
  int Uni2Utf(const unsigned char* utf16, unsigned int units, unsigned char* out, int nulMode,
              bool bom) override;
  int Utf2Uni(const unsigned char* utf8, unsigned int length, unsigned char* out,
              bool bom) override;

 private:
  // Steps of Uni2Utf: the mark, the input's byte order, and one unit.
  static unsigned char* InitUtfBuffer(unsigned char* out, bool bom);
  // True for high byte first; skip tells whether the first unit was a mark.
  static bool CheckUnicode(const unsigned char* utf16, unsigned int units, bool* skip);
  static unsigned char* MakeOneByte(unsigned char* out, uint16_t unit, int nulMode);
  static unsigned char* MakeUtf(unsigned char* out, uint16_t unit, int nulMode);
  // Steps of Utf2Uni: zeroing and the mark, the input's mark, and one sequence.
  static unsigned char* InitUniBuffer(unsigned char* out, unsigned int length, bool bom);
  static unsigned int CheckUtf(const unsigned char* utf8, unsigned int length);
  // Decodes the sequence at utf8[*pos] (advancing *pos) into out; the end of what it wrote.
  static unsigned char* MakeUni(const unsigned char* utf8, unsigned int length,
                                unsigned int* pos, unsigned char* out);

  const char* LocaleOrDefault(const char* localeName) const;

  VString m_defaultLocaleName;
};

#endif
