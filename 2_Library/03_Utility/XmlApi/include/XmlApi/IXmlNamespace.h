// A namespace declaration of an XML element: the declared prefix (empty for the default
// namespace) and the namespace name, written as xmlns[:prefix]="name". Made by
// IXmlFactory::CreateNamespace; used on the thread that pumps the IMS side; no locks.
#ifndef XMLAPI_IXMLNAMESPACE_H
#define XMLAPI_IXMLNAMESPACE_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IXmlNamespace : public IRef {
 public:
  // An empty prefix makes the declaration a default one; a missing text changes nothing.
  virtual void SetPrefix(const char* prefix) = 0;
  virtual const char* GetPrefix() const = 0;
  // The namespace name, kept and written as given (never escaped).
  virtual void SetLocalPart(const char* localPart) = 0;
  virtual const char* GetLocalPart() const = 0;
  // Replaces out with the declaration's text; always true.
  virtual bool Encode(VString& out) = 0;
};

#endif
