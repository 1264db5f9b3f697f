// Entry point of the XML component: creates documents, elements, attributes and namespace
// declarations, and parses an element tree from text. One process-wide factory, never
// released by its users; used on the thread that pumps the IMS side.
#ifndef XMLAPI_IXMLFACTORY_H
#define XMLAPI_IXMLFACTORY_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IXmlAttribute;
class IXmlDocument;
class IXmlElement;
class IXmlNamespace;

// Every create operation returns true on success and hands the new object, with its first
// reference (owned by the caller), through its last argument; on a refused argument the
// out-parameter is left untouched, on an allocation failure it is set to null.
class IXmlFactory : public IRef {
 public:
  // The factory, made on the first call; no reference is added.
  static IXmlFactory* GetXmlFactory();

  virtual bool CreateDocument(IXmlDocument** dom) = 0;
  // name is split at its first colon into prefix and local name.
  virtual bool CreateElement(const char* name, IXmlElement** element) = 0;
  // Parses one element with its subtree from text at *index; *index moves past what was read.
  // A tree left unfinished is still handed out with its reference when the result is false.
  virtual bool DecodeElement(VString text, uint32_t* index, IXmlElement** element) = 0;
  virtual bool CreateAttribute(const char* name, const char* value, bool decode,
                               IXmlAttribute** attr) = 0;
  // A missing prefix makes a default declaration.
  virtual bool CreateNamespace(const char* prefix, const char* localPart, IXmlNamespace** ns) = 0;
};

#endif
