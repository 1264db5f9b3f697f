// Binds element paths of an XML document to callbacks: a tree of element names below a root
// node "Root", each with an optional callback and context, walked level by level against a
// document by DoXmlParse. Made by IConferenceInfoFactory; IMS pumping thread.
#ifndef CONFERENCEINFOAPI_IXMLOBJECT_H
#define CONFERENCEINFOAPI_IXMLOBJECT_H

#include "BaseApi/IRef.h"

class IXmlElement;

class IXmlObject : public IRef {
 public:
  // Appends a node under the first node named parentName (depth first), or under the root
  // when there is none or parentName is null. The context is not counted. Always 0.
  virtual int AddParserObject(const char* parentName, const char* name,
                              bool (*callback)(IXmlElement* element, IRef* context),
                              IRef* context) = 0;
  // False when the text is not XML or has no root element.
  virtual bool DoXmlParse(const char* text) = 0;
};

#endif
