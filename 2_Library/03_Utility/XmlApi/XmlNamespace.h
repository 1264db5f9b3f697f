// A namespace declaration of the XML model: prefix (empty: default namespace) and name.
#ifndef XMLAPI_XMLNAMESPACE_H
#define XMLAPI_XMLNAMESPACE_H

#include "BaseApi/VString.h"
#include "XmlApi/IXmlNamespace.h"

class XmlNamespace : public IXmlNamespace {
 public:
  XmlNamespace() = default;

  void SetPrefix(const char* prefix) override;
  const char* GetPrefix() const override;
  void SetLocalPart(const char* localPart) override;
  const char* GetLocalPart() const override;
  bool Encode(VString& out) override;

 private:
  VString m_prefix;
  VString m_localPart;
};

#endif
