// An attribute of the XML model: full name as written and the unescaped value.
#ifndef XMLAPI_XMLATTRIBUTE_H
#define XMLAPI_XMLATTRIBUTE_H

#include "BaseApi/VString.h"
#include "XmlApi/IXmlAttribute.h"

class XmlAttribute : public IXmlAttribute {
 public:
  explicit XmlAttribute(const char* name);

  const char* GetName() const override;
  void SetName(const char* name) override;
  const char* GetValue() const override;
  void SetValue(const char* value, bool decode) override;
  bool Encode(VString& out) const override;

  VString XmlDecode(VString text) const;

 private:
  VString m_name;
  VString m_value;
};

#endif
