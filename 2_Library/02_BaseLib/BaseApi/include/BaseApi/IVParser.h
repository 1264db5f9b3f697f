// Scanners for the character classes and small rules of the SIP grammar: each works on the text
// and position it is given and moves the position past what it consumed (left alone on failure).
// One shared, stateless object from IBaseApi::GetParser; used on the thread that pumps the IMS side.
#ifndef BASEAPI_IVPARSER_H
#define BASEAPI_IVPARSER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVParser : public IRef {
 public:
  // Character classes as constant texts (never changed or freed by the caller).
  virtual const char* Uppercase() = 0;
  virtual const char* Lowercase() = 0;
  virtual const char* Alpha() = 0;
  virtual const char* Digit() = 0;
  virtual const char* AlphaNum() = 0;
  virtual const char* Reserved() = 0;
  virtual const char* Unreserved() = 0;
  virtual const char* Mark() = 0;
  virtual const char* LHex() = 0;
  virtual const char* UHex() = 0;
  virtual const char* HexDig() = 0;
  virtual const char* Token() = 0;
  virtual const char* Word() = 0;
  virtual const char* TextUtf8Char() = 0;
  virtual const char* Utf8Cont() = 0;

  // Linear white space: SP/HTAB, or an optional run of them, CR LF and at least one SP/HTAB.
  virtual bool Lws(VString& text, unsigned int& pos) = 0;
  // Optional LWS, the separator, optional LWS.
  virtual bool Sws(VString& text, unsigned int& pos, char separator, bool leading,
                   bool trailing) = 0;
  virtual bool HColon(VString& text, unsigned int& pos) = 0;
  // "%" and two hexadecimal digits.
  virtual bool Escaped(VString& text, unsigned int& pos) = 0;
  // One multi-byte UTF-8 sequence (lead byte and its continuation bytes).
  virtual bool Utf8NonAscii(VString& text, unsigned int& pos) = 0;
  virtual bool Expect(VString& text, unsigned int& pos, char expected, bool ignoreCase) = 0;
  virtual bool Expect(VString& text, unsigned int& pos, const char* expected, bool ignoreCase) = 0;
  // A run of characters of the class (and, when asked, escapes, UTF-8 sequences, LWS) of at
  // least min (and at least one) and at most max characters; max 0xFFFFFFFF means no limit.
  virtual bool Parse(VString& text, unsigned int& pos, VString& out, const VString& charClass,
                     bool lws, bool escaped, bool utf8NonAscii, unsigned int min,
                     unsigned int max) = 0;
  virtual bool QuotedPair(VString& text, unsigned int& pos) = 0;
  // A quoted string; out gets what stands between the quotes, unchanged.
  virtual bool ParseQuotedString(VString& text, unsigned int& pos, VString& out) = 0;
  // One name=value item of a comma or semicolon separated list; a quoted value loses its quotes.
  virtual bool ParsePair(VString text, unsigned int& pos, VString& name, VString& value) = 0;
  // One line "name<separator>value"; pos moves to the start of the next line.
  virtual bool Split(VString text, unsigned int& pos, const char* separator, VString& name,
                     VString& value) = 0;
};

#endif
