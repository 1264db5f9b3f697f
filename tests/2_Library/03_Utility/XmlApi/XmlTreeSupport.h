// Shared by the reader, document and selector tests: a one-line outline of an element tree,
// parsing through the reader, and documents made through the factory.
#ifndef QX_TESTS_XMLAPI_XMLTREESUPPORT_H
#define QX_TESTS_XMLAPI_XMLTREESUPPORT_H

#include <stdint.h>

#include <string>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"
#include "XmlApi/IXmlNamespace.h"
#include "XmlParser.h"

namespace xmltest {

// p:name(@a=v ns:p=urn)="value"{child child}: prefix, attributes, declarations, value, children.
inline std::string Outline(const IXmlElement* e) {
  if (!e) return "null";
  std::string s;
  if (e->GetPrefix()[0] != '\0') s += std::string(e->GetPrefix()) + ":";
  s += e->GetName();
  if (e->GetAttributeCount() + e->GetNamespaceCount() > 0) {
    s += "(";
    for (uint32_t i = 0; i < e->GetAttributeCount(); ++i) {
      if (i) s += " ";
      s += std::string("@") + e->GetAttribute(i)->GetName() + "=" + e->GetAttribute(i)->GetValue();
    }
    for (uint32_t i = 0; i < e->GetNamespaceCount(); ++i) {
      if (i || e->GetAttributeCount()) s += " ";
      s += std::string("ns:") + e->GetNamespace(i)->GetPrefix() + "=" +
           e->GetNamespace(i)->GetLocalPart();
    }
    s += ")";
  }
  if (e->GetValue()[0] != '\0') s += std::string("=\"") + e->GetValue() + "\"";
  if (e->GetElementCount() > 0) {
    s += "{";
    for (uint32_t i = 0; i < e->GetElementCount(); ++i) {
      if (i) s += " ";
      s += Outline(e->GetElement(i));
    }
    s += "}";
  }
  return s;
}

struct ParseResult {
  bool ok = false;
  uint32_t index = 0;
  std::string outline;  // of whatever root was handed out, "null" when none
};

// ParseXmlElement from start; the handed-out tree is released here.
inline ParseResult Parse(const std::string& text, uint32_t start = 0) {
  ParseResult r;
  VString source(text.data(), static_cast<int>(text.size()));
  r.index = start;
  IXmlElement* root = nullptr;
  r.ok = XmlParser::GetXmlParser()->ParseXmlElement(source, &r.index, &root);
  VRefPtr<IXmlElement> held(root, true);
  r.outline = Outline(root);
  return r;
}

inline VRefPtr<IXmlDocument> NewDocument() {
  IXmlDocument* d = nullptr;
  IXmlFactory::GetXmlFactory()->CreateDocument(&d);
  return VRefPtr<IXmlDocument>(d, true);
}

// Makes the one-time allocations of logging and the factories, so that heap totals taken
// afterwards compare like with like.
inline void WarmUp() {
  Parse("x");
  NewDocument();
}

// Nested elements e1 .. eN written as start and end tags (innermost: an empty-element tag).
inline std::string Nested(int levels, bool innermostEmpty) {
  std::string s;
  for (int i = 1; i < levels; ++i) s += "<e" + std::to_string(i) + ">";
  s += innermostEmpty ? "<e" + std::to_string(levels) + "/>"
                      : "<e" + std::to_string(levels) + ">x</e" + std::to_string(levels) + ">";
  for (int i = levels - 1; i >= 1; --i) s += "</e" + std::to_string(i) + ">";
  return s;
}

}  // namespace xmltest

#endif
