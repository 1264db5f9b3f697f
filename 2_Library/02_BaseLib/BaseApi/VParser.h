// The shared lexical parser behind IBaseApi::GetParser. Its four extra classes are built once in
// the constructor, so the object never changes afterwards.
#ifndef BASEAPI_VPARSER_H
#define BASEAPI_VPARSER_H

#include "BaseApi/IVParser.h"
#include "BaseApi/VString.h"

class VParser : public IVParser {
 public:
  VParser();
  ~VParser() override = default;
  VParser(const VParser&) = delete;
  VParser& operator=(const VParser&) = delete;

  const char* Uppercase() override;
  const char* Lowercase() override;
  const char* Alpha() override;
  const char* Digit() override;
  const char* AlphaNum() override;
  const char* Reserved() override;
  const char* Unreserved() override;
  const char* Mark() override;
  const char* LHex() override;
  const char* UHex() override;
  const char* HexDig() override;
  const char* Token() override;
  const char* Word() override;
  const char* TextUtf8Char() override;
  const char* Utf8Cont() override;

  bool Lws(VString& text, unsigned int& pos) override;
  bool Sws(VString& text, unsigned int& pos, char separator, bool leading,
           bool trailing) override;
  bool HColon(VString& text, unsigned int& pos) override;
  bool Escaped(VString& text, unsigned int& pos) override;
  bool Utf8NonAscii(VString& text, unsigned int& pos) override;
  bool Expect(VString& text, unsigned int& pos, char expected, bool ignoreCase) override;
  bool Expect(VString& text, unsigned int& pos, const char* expected, bool ignoreCase) override;
  bool Parse(VString& text, unsigned int& pos, VString& out, const VString& charClass, bool lws,
             bool escaped, bool utf8NonAscii, unsigned int min, unsigned int max) override;
  bool QuotedPair(VString& text, unsigned int& pos) override;
  bool ParseQuotedString(VString& text, unsigned int& pos, VString& out) override;
  bool ParsePair(VString text, unsigned int& pos, VString& name, VString& value) override;
  bool Split(VString text, unsigned int& pos, const char* separator, VString& name,
             VString& value) override;

 private:
  bool ExpectBytes(VString& text, unsigned int& pos, const char* expected, unsigned int length,
                   bool ignoreCase);

  VString _textUtf8Char;  // 0x21 to 0x7E
  VString _utf8Cont;      // 0x80 to 0xBF
  VString _quotedPair;    // 0x00 to 0x09, 0x0B, 0x0C, 0x0E to 0x7F (holds a zero byte)
  VString _quotedText;    // 0x21, 0x23 to 0x5B, 0x5D to 0x7E
};

#endif
