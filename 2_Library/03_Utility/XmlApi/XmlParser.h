// The XML reader's shared object. It holds the two entity converters that the element model
// uses at its edges: values are kept as plain text, escaped when written and decoded when they
// arrive in XML form. Stateless, one instance per process; any caller on the IMS thread.
#ifndef XMLAPI_XMLPARSER_H
#define XMLAPI_XMLPARSER_H

#include "BaseApi/VString.h"

class XmlParser {
 public:
  static XmlParser* GetXmlParser();
  virtual ~XmlParser();

  XmlParser(const XmlParser&) = delete;
  XmlParser& operator=(const XmlParser&) = delete;

  // The text up to its first zero byte with & < > " ' written as the five predefined entities.
  VString XmlEncode(VString text) const;
  // The five predefined entities and numeric character references (decimal, or hexadecimal
  // after a lower-case x) replaced by their characters, a code point as UTF-8. An unknown or
  // unfinished reference, or a number that is no character (0, a surrogate, above 0x10FFFF),
  // ends decoding: the result is what was decoded before it.
  VString XmlDecode(VString text) const;

 private:
  XmlParser() = default;
};

#endif
