// An attribute of an XML element: its full name as written (prefix included) and its value,
// held unescaped. Made by IXmlFactory::CreateAttribute; shared by reference between elements.
// Used on the thread that pumps the IMS side; no locks.
#ifndef XMLAPI_IXMLATTRIBUTE_H
#define XMLAPI_IXMLATTRIBUTE_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IXmlAttribute : public IRef {
 public:
  virtual const char* GetName() const = 0;
  // A missing or empty name is refused (logged) and the old one kept.
  virtual void SetName(const char* name) = 0;
  virtual const char* GetValue() const = 0;
  // decode true: entity and character references are turned into their characters first.
  virtual void SetValue(const char* value, bool decode) = 0;
  // Replaces out with name="escaped value"; true when out is not empty.
  virtual bool Encode(VString& out) const = 0;
};

#endif
