#include "XmlFactory.h"

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "XmlAttribute.h"
#include "XmlDocument.h"
#include "XmlElement.h"
#include "XmlLog.h"
#include "XmlNamespace.h"
#include "XmlParser.h"

IXmlFactory* IXmlFactory::GetXmlFactory() {
  static VRefObject<XmlFactory> factory;
  return &factory;
}

bool XmlFactory::CreateDocument(IXmlDocument** dom) {
  XML_CHECK_RET(dom != nullptr, "dom!= NULL", dom, false);
  XmlDocument* made = V_NEW(VRefObject<XmlDocument>);
  if (!made) {
    XML_LOG_ALL(ERR, "Alloc Fail");
    *dom = nullptr;
    return false;
  }
  if (!made->PreCreate()) {
    made->Release();
    XML_LOG_ALL(ERR, "PreCreate Fail");
    *dom = nullptr;
    return false;
  }
  *dom = made;
  return true;
}

bool XmlFactory::CreateElement(const char* name, IXmlElement** element) {
  XML_CHECK_RET(name != nullptr, "name!= NULL", name, false);
  XML_CHECK_RET(element != nullptr, "element!= NULL", element, false);
  *element = V_NEW(VRefObject<XmlElement>, name);
  if (!*element) {
    XML_LOG_ALL(ERR, "Alloc Fail");
    return false;
  }
  return true;
}

bool XmlFactory::DecodeElement(VString text, uint32_t* index, IXmlElement** element) {
  return XmlParser::GetXmlParser()->ParseXmlElement(text, index, element);
}

bool XmlFactory::CreateAttribute(const char* name, const char* value, bool decode,
                                 IXmlAttribute** attr) {
  XML_CHECK_RET(name != nullptr, "name!= NULL", name, false);
  XML_CHECK_RET(attr != nullptr, "attr!= NULL", attr, false);
  XmlAttribute* made = V_NEW(VRefObject<XmlAttribute>, name);
  if (!made) {
    XML_LOG_ALL(ERR, "Alloc Fail");
    *attr = nullptr;
    return false;
  }
  made->SetValue(value, decode);  // a missing value is logged there and leaves it empty
  *attr = made;
  return true;
}

bool XmlFactory::CreateNamespace(const char* prefix, const char* localPart, IXmlNamespace** ns) {
  XML_CHECK_RET(localPart != nullptr, "localPart!= NULL", localPart, false);
  XML_CHECK_RET(ns != nullptr, "ns!= NULL", ns, false);
  XmlNamespace* made = V_NEW(VRefObject<XmlNamespace>);
  if (!made) {
    XML_LOG_ALL(ERR, "Alloc Fail");
    *ns = nullptr;
    return false;
  }
  if (prefix) made->SetPrefix(prefix);
  made->SetLocalPart(localPart);
  *ns = made;
  return true;
}
