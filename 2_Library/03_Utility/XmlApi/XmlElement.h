// The element of the XML model (see IXmlElement): made by the factory as VRefObject<XmlElement>.
#ifndef XMLAPI_XMLELEMENT_H
#define XMLAPI_XMLELEMENT_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlNamespace.h"

class XmlElement : public IXmlElement {
 public:
  // name is split at its first colon into prefix and local name.
  explicit XmlElement(const char* name);
  ~XmlElement() override;

  XmlElement(const XmlElement&) = delete;
  XmlElement& operator=(const XmlElement&) = delete;

  const char* GetPrefix() const override;
  void SetPrefix(const char* prefix) override;
  const char* GetName() const override;
  void SetName(const char* name) override;
  const char* GetValue() const override;
  void SetValue(const char* value, bool decode) override;
  IXmlElement* GetParent() const override;

  uint32_t GetElementCount() const override;
  uint32_t GetElementCount(const char* name) const override;
  uint32_t GetAttributeCount() const override;
  uint32_t GetNamespaceCount() const override;
  uint32_t GetSiblingCount() const override;
  uint32_t GetSiblingCount(const char* name) const override;
  IXmlElement* GetSibling(uint32_t index) const override;
  uint32_t GetSameNamePos() override;

  IXmlElement* GetElement(const char* name, uint32_t index) const override;
  IXmlElement* GetElement(uint32_t index) const override;
  const Vector<VRefPtr<IXmlElement> >& GetElementAll() const override;
  IXmlElement* GetElementByAttribute(const char* name, const char* value) const override;

  void AddElement(IXmlElement* element, uint32_t index) override;
  IXmlElement* AddElement(const char* name, const char* value, uint32_t index) override;
  void AddElementFront(IXmlElement* element) override;
  bool AddElementSameName(IXmlElement* element, uint32_t index) override;
  bool ReplaceElement(IXmlElement* element, uint32_t index) override;
  bool ReplaceElement(IXmlElement* oldElement, IXmlElement* element) override;
  void DeleteElement(IXmlElement* element) override;
  void DeleteElement(const char* name) override;
  void DeleteElement(uint32_t index) override;
  bool CopyElement(IXmlElement* element) override;

  IXmlAttribute* GetAttribute(uint32_t index) const override;
  IXmlAttribute* GetAttribute(const char* name) const override;
  void AddAttribute(IXmlAttribute* attribute) override;
  void AddAttribute(const char* name, const char* value, bool decode) override;
  void DeleteAttribute(uint32_t index) override;
  void DeleteAttribute(const char* name) override;
  // For the reader: an attribute at the end with no search. SettleAttributes, once the tag is
  // read, leaves what AddAttribute of each in turn would have left (the last of namesakes, by
  // name without case). OfElement answers the library's own element behind an interface.
  void AppendAttribute(IXmlAttribute* attribute) {
    m_attributes.PushBack(VRefPtr<IXmlAttribute>(attribute));
  }
  void SettleAttributes();
  static XmlElement* OfElement(IXmlElement* element);

  void AddNamespace(IXmlNamespace* ns) override;
  bool AddNamespace(const char* prefix, const char* localPart) override;
  IXmlNamespace* GetNamespace(uint32_t index) const override;
  IXmlNamespace* GetNamespace(const char* localPart, bool recursive) const override;
  void DeleteNamespace(const char* localPart) override;

  IXmlElement* SearchElement(int mode, const char* source) override;
  void SearchElements(int mode, const char* source,
                      Vector<VRefPtr<IXmlElement> >& result) override;
  bool Encode(VString& out, bool indent, bool crlf) const override;

 private:
  // Puts element into the children list at index (clamped to the end) and links it to this
  // element; false when the list cannot grow.
  bool InsertChild(IXmlElement* element, uint32_t index);
  // The parent link lives on the concrete class; elements of another kind have none to set.
  static void SetParentLink(IXmlElement* child, IXmlElement* parent);
  static void ClearParentLinkIf(IXmlElement* child, const IXmlElement* parent);
  // Releases the children without recursing through the destructors of a deep tree.
  void ReleaseChildren();
  void AppendIndent(VString& out) const;
  static bool Matches(int mode, const IXmlElement* element, const char* source);

  VString m_prefix;
  VString m_name;
  VString m_value;
  Vector<VRefPtr<IXmlElement> > m_children;
  IXmlElement* m_parent;
  Vector<VRefPtr<IXmlAttribute> > m_attributes;
  Vector<VRefPtr<IXmlNamespace> > m_namespaces;
};

#endif
