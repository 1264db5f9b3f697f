// The XML component's factory: one function-static object per process.
#ifndef XMLAPI_XMLFACTORY_H
#define XMLAPI_XMLFACTORY_H

#include <stdint.h>

#include "BaseApi/VString.h"
#include "XmlApi/IXmlFactory.h"

class XmlFactory : public IXmlFactory {
 public:
  XmlFactory() = default;

  bool CreateDocument(IXmlDocument** dom) override;
  bool CreateElement(const char* name, IXmlElement** element) override;
  bool DecodeElement(VString text, uint32_t* index, IXmlElement** element) override;
  bool CreateAttribute(const char* name, const char* value, bool decode,
                       IXmlAttribute** attr) override;
  bool CreateNamespace(const char* prefix, const char* localPart, IXmlNamespace** ns) override;
};

#endif
