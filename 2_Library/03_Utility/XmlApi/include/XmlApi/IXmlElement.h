// Node of the XML object model: name with optional prefix, unescaped value, ordered children,
// attributes and namespace declarations, parent link. Made by IXmlFactory::CreateElement (the
// parser too); pointers handed out are borrowed. Used on the IMS pumping thread; no locks.
#ifndef XMLAPI_IXMLELEMENT_H
#define XMLAPI_IXMLELEMENT_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class IXmlAttribute;
class IXmlNamespace;

// Index of AddElement that means "append".
constexpr uint32_t INDEX_LAST = 0xFFFFFFFFu;

// Name lookups compare the local name only. GetElementCount(name), GetElement(name, index),
// DeleteElement(name), GetElementByAttribute, the attribute and namespace lookups ignore ASCII
// case; SearchElement(s), GetSameNamePos and AddElementSameName compare exactly.
// Literal indices need an unsigned type (0u): a plain 0 also converts to the pointer overloads.
class IXmlElement : public IRef {
 public:
  virtual const char* GetPrefix() const = 0;
  // An empty text removes the prefix.
  virtual void SetPrefix(const char* prefix) = 0;
  virtual const char* GetName() const = 0;
  // Stored as given (not split at a colon).
  virtual void SetName(const char* name) = 0;
  virtual const char* GetValue() const = 0;
  // decode true: entity and character references are turned into their characters first.
  virtual void SetValue(const char* value, bool decode) = 0;
  virtual IXmlElement* GetParent() const = 0;

  virtual uint32_t GetElementCount() const = 0;
  // 0xFFFFFFFF for a missing name.
  virtual uint32_t GetElementCount(const char* name) const = 0;
  virtual uint32_t GetAttributeCount() const = 0;
  virtual uint32_t GetNamespaceCount() const = 0;
  // The parent's counts, this element included; 1 without a parent.
  virtual uint32_t GetSiblingCount() const = 0;
  virtual uint32_t GetSiblingCount(const char* name) const = 0;
  // The parent's child at index; without a parent this element for index 0.
  virtual IXmlElement* GetSibling(uint32_t index) const = 0;
  // Position (from 1) among the parent's children of the same name; 1 without a parent.
  virtual uint32_t GetSameNamePos() = 0;

  // The index-th (from 0) child of that name.
  virtual IXmlElement* GetElement(const char* name, uint32_t index) const = 0;
  virtual IXmlElement* GetElement(uint32_t index) const = 0;
  // The children list itself.
  virtual const Vector<VRefPtr<IXmlElement> >& GetElementAll() const = 0;
  // The first child with an attribute name whose value equals value (ASCII case ignored).
  virtual IXmlElement* GetElementByAttribute(const char* name, const char* value) const = 0;

  // Inserts element so that it ends at index (INDEX_LAST or past the end: appended).
  virtual void AddElement(IXmlElement* element, uint32_t index) = 0;
  // Creates and adds a child; the tree holds the only reference to it.
  virtual IXmlElement* AddElement(const char* name, const char* value, uint32_t index) = 0;
  virtual void AddElementFront(IXmlElement* element) = 0;
  // Inserts element as the index-th (from 0) of the existing children of its name; refuses
  // when it would be the first child of that name.
  virtual bool AddElementSameName(IXmlElement* element, uint32_t index) = 0;
  virtual bool ReplaceElement(IXmlElement* element, uint32_t index) = 0;
  virtual bool ReplaceElement(IXmlElement* oldElement, IXmlElement* element) = 0;
  virtual void DeleteElement(IXmlElement* element) = 0;
  // Removes the first child of that name only.
  virtual void DeleteElement(const char* name) = 0;
  virtual void DeleteElement(uint32_t index) = 0;
  // Shares the source's attributes, declarations and children with this element and takes
  // its prefix; the name and the value stay.
  virtual bool CopyElement(IXmlElement* element) = 0;

  virtual IXmlAttribute* GetAttribute(uint32_t index) const = 0;
  virtual IXmlAttribute* GetAttribute(const char* name) const = 0;
  // Replaces a namesake; the new attribute goes last.
  virtual void AddAttribute(IXmlAttribute* attribute) = 0;
  virtual void AddAttribute(const char* name, const char* value, bool decode) = 0;
  // An index past the end removes the last attribute.
  virtual void DeleteAttribute(uint32_t index) = 0;
  virtual void DeleteAttribute(const char* name) = 0;

  virtual void AddNamespace(IXmlNamespace* ns) = 0;
  virtual bool AddNamespace(const char* prefix, const char* localPart) = 0;
  virtual IXmlNamespace* GetNamespace(uint32_t index) const = 0;
  // Found by namespace name; recursive also asks every ancestor in turn.
  virtual IXmlNamespace* GetNamespace(const char* localPart, bool recursive) const = 0;
  virtual void DeleteNamespace(const char* localPart) = 0;

  // Modes of the searches: 0 by local name, 1 by value (both exact).
  virtual IXmlElement* SearchElement(int mode, const char* source) = 0;
  // Appends every match below this element, the matches inside a child before the child.
  virtual void SearchElements(int mode, const char* source,
                              Vector<VRefPtr<IXmlElement> >& result) = 0;
  // Appends the element's text to out: four spaces per ancestor with indent, CR LF after each
  // tag with crlf; the value is escaped and written only when there are no children.
  virtual bool Encode(VString& out, bool indent, bool crlf) const = 0;
};

#endif
