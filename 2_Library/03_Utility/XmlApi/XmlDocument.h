// The document of the XML model (see IXmlDocument): made by the factory as
// VRefObject<XmlDocument>. It owns its root element and the prefix bindings of the latest
// selector that had xmlns() bindings.
#ifndef XMLAPI_XMLDOCUMENT_H
#define XMLAPI_XMLDOCUMENT_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlNamespace.h"

// One element step of a node selector.
struct XmlSelector {
  VString name;            // a name beginning with "*" matches every element
  VString attributeName;   // empty, or an attribute the element must have
  VString attributeValue;  // empty (any value), or the value that attribute must have
  VString ns;              // empty, or a namespace name the element or an ancestor declares
  int position = 0;        // 0 for none, else counted from 1
};

class XmlDocument : public IXmlDocument {
 public:
  XmlDocument();
  ~XmlDocument() override;

  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  bool PreCreate() override;
  bool IsCRLF() override;
  void SetCRLF(bool crlf) override;
  bool IsIndent() override;
  void SetIndent(bool indent) override;
  const char* GetVersion() const override;
  void SetVersion(const char* version) override;
  const char* GetEncoding() const override;
  void SetEncoding(const char* encoding) override;
  IXmlElement* GetRootElement() const override;
  void SetRootElement(IXmlElement* root) override;
  IXmlElement* SearchElement(VString& selector, VString& attributeName) override;
  IXmlElement* AddElement(VString& selector, IXmlElement* element) override;
  int Load(const char* path) override;
  int Save(const char* path) override;
  bool Encode(VString& out) const override;
  bool Decode(VString text) override;

  // Match bits of Compare.
  enum : uint32_t {
    MISMATCH_NAME = 2,
    MISMATCH_ATTRIBUTE = 4,
    MISMATCH_NAMESPACE = 8,
    MATCH = 16
  };

 private:
  using SelectorList = Vector<XmlSelector*>;

  // Search (isAdd false) or insertion of addElement; the steps live only for this call.
  IXmlElement* DoSearchElement(VString& selector, bool isAdd, IXmlElement* addElement);
  bool ParseSelector(VString& selector, SelectorList& steps);
  bool ParseNamesapce(VString& selector);
  bool ParseElementSelector(VString text, VString& name, int& position, VString& attributeName,
                            VString& attributeValue, VString& ns);
  bool AddNamespace(const char* prefix, const char* namespaceName);
  IXmlNamespace* GetNamespace(const char* prefix) const;
  bool Compare(IXmlElement* element, const XmlSelector* step, uint32_t* result) const;
  // The element below parent that steps[index..] address, depth first with backtracking.
  IXmlElement* SearchElement(IXmlElement* parent, const SelectorList& steps, uint32_t index);
  // Index of the n-th (from 0; INDEX_LAST: the last) child named exactly name, or -1.
  int GetElementIdx(IXmlElement* parent, const char* name, uint32_t n) const;
  // Index of the first child of parent that carries the attribute name, or -1.
  int FindAttribute(IXmlElement* parent, const char* name) const;
  // The element the steps address (steps[0] must match the root), or null after a log line.
  IXmlElement* LocateElement(VString& selector, const SelectorList& steps);
  bool InsertElement(IXmlElement* parent, const XmlSelector* last, IXmlElement* element);

  bool m_crlf;
  bool m_indent;
  VString m_version;
  VString m_encoding;
  VString m_attributeSelector;
  VRefPtr<IXmlElement> m_root;
  Vector<VRefPtr<IXmlNamespace> > m_namespaces;
};

#endif
