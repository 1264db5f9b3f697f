#include "XmlElement.h"

#include <limits.h>
#include <string.h>
#include <strings.h>

#include <typeinfo>

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VKeepLast.h"
#include "BaseApi/VTextRoom.h"

#include "XmlApi/IXmlFactory.h"
#include "XmlLog.h"
#include "XmlParser.h"

namespace {

bool SameNameNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

bool SameName(const char* a, const char* b) { return strcmp(a, b) == 0; }

}  // namespace

XmlElement::XmlElement(const char* name) : m_parent(nullptr) {
  XML_ASSERT(name && name[0] != '\0', "name && name[0] != '\\0'");
  if (!name) return;
  const char* colon = strchr(name, ':');
  if (colon) {
    m_prefix.AssignCopy(static_cast<int>(colon - name), name);
    m_name = colon + 1;
  } else {
    m_name = name;
  }
}

XmlElement::~XmlElement() {
  m_namespaces.Clear();
  m_attributes.Clear();
  ReleaseChildren();
}

void XmlElement::ReleaseChildren() {
  // A child that dies with this element first hands its own children to this loop, so a deep
  // tree (a received body may nest thousands of levels) is torn down without deep recursion.
  while (!m_children.Empty()) {
    VRefPtr<IXmlElement> child = *m_children.Back();
    m_children.PopBack();
    ClearParentLinkIf(child.Get(), this);
    XmlElement* dying = child->GetRefCnt() == 1 ? dynamic_cast<XmlElement*>(child.Get()) : nullptr;
    if (!dying) continue;  // survives (held elsewhere), or of another kind: released as is
    while (!dying->m_children.Empty()) {
      IXmlElement* grandchild = dying->m_children.Back()->Get();
      if (!m_children.PushBack(*dying->m_children.Back())) break;  // the rest: its destructor
      ClearParentLinkIf(grandchild, dying);
      dying->m_children.PopBack();
    }
  }
}

void XmlElement::SetParentLink(IXmlElement* child, IXmlElement* parent) {
  if (XmlElement* concrete = dynamic_cast<XmlElement*>(child)) concrete->m_parent = parent;
}

void XmlElement::ClearParentLinkIf(IXmlElement* child, const IXmlElement* parent) {
  XmlElement* concrete = dynamic_cast<XmlElement*>(child);
  if (concrete && concrete->m_parent == parent) concrete->m_parent = nullptr;
}

const char* XmlElement::GetPrefix() const { return m_prefix; }

void XmlElement::SetPrefix(const char* prefix) {
  XML_CHECK(prefix != nullptr, "prefix != NULL", prefix);
  m_prefix = prefix;
}

const char* XmlElement::GetName() const { return m_name; }

void XmlElement::SetName(const char* name) {
  XML_CHECK(name != nullptr, "name != NULL", name);
  XML_CHECK(name[0] != '\0', "name[0] != '\\0'", name[0]);
  m_name = name;
}

const char* XmlElement::GetValue() const { return m_value; }

void XmlElement::SetValue(const char* value, bool decode) {
  XML_CHECK(value != nullptr, "value != NULL", value);
  if (decode) {
    m_value = XmlParser::GetXmlParser()->XmlDecode(value);
  } else {
    m_value = value;
  }
}

IXmlElement* XmlElement::GetParent() const { return m_parent; }

uint32_t XmlElement::GetElementCount() const { return m_children.Size(); }

uint32_t XmlElement::GetElementCount(const char* name) const {
  XML_CHECK_RET(name != nullptr, "name != NULL", name, 0xFFFFFFFFu);
  uint32_t count = 0;
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (SameNameNoCase(m_children[i]->GetName(), name)) ++count;
  }
  return count;
}

uint32_t XmlElement::GetAttributeCount() const { return m_attributes.Size(); }

uint32_t XmlElement::GetNamespaceCount() const { return m_namespaces.Size(); }

uint32_t XmlElement::GetSiblingCount() const {
  return m_parent ? m_parent->GetElementCount() : 1;
}

uint32_t XmlElement::GetSiblingCount(const char* name) const {
  return m_parent ? m_parent->GetElementCount(name) : 1;
}

IXmlElement* XmlElement::GetSibling(uint32_t index) const {
  if (m_parent) return m_parent->GetElement(index);
  return index == 0 ? const_cast<XmlElement*>(this) : nullptr;
}

uint32_t XmlElement::GetSameNamePos() {
  if (!m_parent) return 1;
  const Vector<VRefPtr<IXmlElement> >& siblings = m_parent->GetElementAll();
  uint32_t pos = 0;
  for (uint32_t i = 0; i < siblings.Size(); ++i) {
    if (!SameName(siblings[i]->GetName(), m_name)) continue;
    ++pos;
    if (siblings[i].Get() == this) return pos;
  }
  XML_ASSERT(false, "0");
  return 0;
}

IXmlElement* XmlElement::GetElement(const char* name, uint32_t index) const {
  XML_CHECK_RET(name != nullptr, "name != NULL", name, nullptr);
  uint32_t seen = 0;
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (!SameNameNoCase(m_children[i]->GetName(), name)) continue;
    if (seen++ == index) return m_children[i].Get();
  }
  return nullptr;
}

IXmlElement* XmlElement::GetElement(uint32_t index) const {
  return index < m_children.Size() ? m_children[index].Get() : nullptr;
}

const Vector<VRefPtr<IXmlElement> >& XmlElement::GetElementAll() const { return m_children; }

IXmlElement* XmlElement::GetElementByAttribute(const char* name, const char* value) const {
  XML_CHECK_RET(name != nullptr, "name != NULL", name, nullptr);
  XML_CHECK_RET(name[0] != '\0', "name[0] != '\\0'", name[0], nullptr);
  XML_CHECK_RET(value != nullptr, "value != NULL", value, nullptr);
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    IXmlAttribute* attribute = m_children[i]->GetAttribute(name);
    if (attribute && SameNameNoCase(attribute->GetValue(), value)) return m_children[i].Get();
  }
  return nullptr;
}

bool XmlElement::InsertChild(IXmlElement* element, uint32_t index) {
  uint32_t at = index < m_children.Size() ? index : m_children.Size();
  if (!m_children.InsertAt(at, VRefPtr<IXmlElement>(element))) {
    XML_LOG(ERR, "InsertAt() fail, i:%d", static_cast<int32_t>(at));
    return false;
  }
  SetParentLink(element, this);
  return true;
}

void XmlElement::AddElement(IXmlElement* element, uint32_t index) {
  XML_CHECK(element != nullptr, "element != NULL", element);
  InsertChild(element, index);
}

IXmlElement* XmlElement::AddElement(const char* name, const char* value, uint32_t index) {
  IXmlElement* made = nullptr;
  if (!IXmlFactory::GetXmlFactory()->CreateElement(name, &made)) return nullptr;
  VRefPtr<IXmlElement> child(made, true);
  if (value && value[0] != '\0') made->SetValue(value, false);
  return InsertChild(made, index) ? made : nullptr;
}

void XmlElement::AddElementFront(IXmlElement* element) {
  XML_CHECK(element != nullptr, "element != NULL", element);
  InsertChild(element, 0);
}

bool XmlElement::AddElementSameName(IXmlElement* element, uint32_t index) {
  XML_CHECK_NAMED_RET(element != nullptr, "element", false);
  XML_CHECK_RET(index != INDEX_LAST, "index != INDEX_LAST", index, false);
  const uint32_t total = m_children.Size();
  if (index > total) {
    XML_LOG(ERR, "bad index:%d, total:%d", static_cast<int32_t>(index),
            static_cast<int32_t>(total));
    return false;
  }
  const char* name = element->GetName();
  uint32_t namesakes = 0;
  uint32_t at = total;  // insert position
  bool found = false;
  for (uint32_t i = 0; i < total; ++i) {
    if (!SameName(m_children[i]->GetName(), name)) continue;
    found = true;
    if (namesakes++ == index) {
      at = i;  // before the namesake that now holds that place
      break;
    }
    at = i + 1;  // after the last namesake seen so far
  }
  if (!found) {
    XML_LOG(ERR, "can't find element, i:%d, total%d, name:%s", static_cast<int32_t>(index),
            static_cast<int32_t>(total), name);
    return false;
  }
  if (!m_children.InsertAt(at, VRefPtr<IXmlElement>(element))) {
    XML_LOG(ERR, "InsertAt() fail, i:%d", static_cast<int32_t>(at));
    return false;
  }
  SetParentLink(element, this);
  return true;
}

bool XmlElement::ReplaceElement(IXmlElement* element, uint32_t index) {
  XML_CHECK_RET(element != nullptr, "element != NULL", element, false);
  if (index >= m_children.Size()) return false;
  VRefPtr<IXmlElement> old = m_children[index];  // released only once the new one is in
  SetParentLink(old.Get(), nullptr);
  m_children.SetAt(index, VRefPtr<IXmlElement>(element));
  SetParentLink(element, this);
  return true;
}

bool XmlElement::ReplaceElement(IXmlElement* oldElement, IXmlElement* element) {
  XML_CHECK_RET(oldElement != nullptr, "oldElement != NULL", oldElement, false);
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (m_children[i].Get() == oldElement) return ReplaceElement(element, i);
  }
  return false;
}

void XmlElement::DeleteElement(IXmlElement* element) {
  XML_CHECK(element != nullptr, "element != NULL", element);
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (m_children[i].Get() == element) {
      DeleteElement(i);
      return;
    }
  }
}

void XmlElement::DeleteElement(const char* name) {
  XML_CHECK(name != nullptr, "name != NULL", name);
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (SameNameNoCase(m_children[i]->GetName(), name)) {
      DeleteElement(i);
      return;
    }
  }
}

void XmlElement::DeleteElement(uint32_t index) {
  if (index >= m_children.Size()) return;
  SetParentLink(m_children[index].Get(), nullptr);
  m_children.RemoveAt(index);
}

bool XmlElement::CopyElement(IXmlElement* element) {
  XML_CHECK_RET(element != nullptr, "element != NULL", element, false);
  // Counts are taken first: copying an element into itself must not chase its own growth.
  const uint32_t attributes = element->GetAttributeCount();
  for (uint32_t i = 0; i < attributes; ++i) AddAttribute(element->GetAttribute(i));
  const uint32_t namespaces = element->GetNamespaceCount();
  for (uint32_t i = 0; i < namespaces; ++i) AddNamespace(element->GetNamespace(i));
  const uint32_t children = element->GetElementCount();
  for (uint32_t i = 0; i < children; ++i) AddElement(element->GetElement(i), INDEX_LAST);
  SetPrefix(element->GetPrefix());
  return true;
}

IXmlAttribute* XmlElement::GetAttribute(uint32_t index) const {
  return index < m_attributes.Size() ? m_attributes[index].Get() : nullptr;
}

IXmlAttribute* XmlElement::GetAttribute(const char* name) const {
  XML_CHECK_RET(name != nullptr, "name != NULL", name, nullptr);
  XML_CHECK_RET(name[0] != '\0', "name[0] != '\\0'", name[0], nullptr);
  for (uint32_t i = 0; i < m_attributes.Size(); ++i) {
    if (SameNameNoCase(m_attributes[i]->GetName(), name)) return m_attributes[i].Get();
  }
  return nullptr;
}

void XmlElement::AddAttribute(IXmlAttribute* attribute) {
  XML_CHECK(attribute != nullptr, "attribute != NULL", attribute);
  VRefPtr<IXmlAttribute> held(attribute);  // it may be the namesake removed next
  DeleteAttribute(attribute->GetName());
  m_attributes.PushBack(held);
}

void XmlElement::AddAttribute(const char* name, const char* value, bool decode) {
  XML_CHECK(name != nullptr, "name != NULL", name);
  XML_CHECK(name[0] != '\0', "name[0] != '\\0'", name[0]);
  XML_CHECK(value != nullptr, "value != NULL", value);
  IXmlAttribute* made = nullptr;
  if (!IXmlFactory::GetXmlFactory()->CreateAttribute(name, value, decode, &made) || !made) {
    XML_LOG(ERR, "XmlElement Error : attribute is NULL");
    return;
  }
  VRefPtr<IXmlAttribute> attribute(made, true);
  AddAttribute(made);
}

void XmlElement::SettleAttributes() {
  KeepLastOfEach(
      m_attributes,
      [](const VRefPtr<IXmlAttribute>& a) { return vkeep::TextHash(a->GetName(), true); },
      [](const VRefPtr<IXmlAttribute>& a, const VRefPtr<IXmlAttribute>& b) {
        const char* x = a->GetName();
        const char* y = b->GetName();
        return SameNameNoCase(x ? x : "", y ? y : "");
      });
}

XmlElement* XmlElement::OfElement(IXmlElement* element) {
  if (!element || typeid(*element) != typeid(VRefObject<XmlElement>)) return nullptr;
  return static_cast<XmlElement*>(element);
}

void XmlElement::DeleteAttribute(uint32_t index) { m_attributes.RemoveAt(index); }

void XmlElement::DeleteAttribute(const char* name) {
  XML_CHECK(name != nullptr, "name != NULL", name);
  for (uint32_t i = 0; i < m_attributes.Size(); ++i) {
    if (SameNameNoCase(m_attributes[i]->GetName(), name)) {
      m_attributes.RemoveAt(i);
      return;
    }
  }
}

void XmlElement::AddNamespace(IXmlNamespace* ns) {
  if (!ns) return;
  m_namespaces.PushBack(VRefPtr<IXmlNamespace>(ns));
}

bool XmlElement::AddNamespace(const char* prefix, const char* localPart) {
  IXmlNamespace* made = nullptr;
  if (!IXmlFactory::GetXmlFactory()->CreateNamespace(prefix, localPart, &made) || !made) {
    XML_LOG(ERR, "CreateNamespace() fail");
    return false;
  }
  VRefPtr<IXmlNamespace> ns(made, true);
  return m_namespaces.PushBack(ns);
}

IXmlNamespace* XmlElement::GetNamespace(uint32_t index) const {
  return index < m_namespaces.Size() ? m_namespaces[index].Get() : nullptr;
}

IXmlNamespace* XmlElement::GetNamespace(const char* localPart, bool recursive) const {
  XML_CHECK_RET(localPart != nullptr, "localPart != NULL", localPart, nullptr);
  XML_CHECK_RET(localPart[0] != '\0', "localPart[0] != '\\0'", localPart[0], nullptr);
  for (uint32_t i = 0; i < m_namespaces.Size(); ++i) {
    if (SameNameNoCase(m_namespaces[i]->GetLocalPart(), localPart)) return m_namespaces[i].Get();
  }
  if (!recursive) return nullptr;
  for (const IXmlElement* up = m_parent; up; up = up->GetParent()) {
    if (IXmlNamespace* found = up->GetNamespace(localPart, false)) return found;
  }
  return nullptr;
}

void XmlElement::DeleteNamespace(const char* localPart) {
  XML_CHECK(localPart != nullptr, "localPart != NULL", localPart);
  for (uint32_t i = 0; i < m_namespaces.Size(); ++i) {
    if (SameNameNoCase(m_namespaces[i]->GetLocalPart(), localPart)) {
      m_namespaces.RemoveAt(i);
      return;
    }
  }
}

bool XmlElement::Matches(int mode, const IXmlElement* element, const char* source) {
  return SameName(mode == 0 ? element->GetName() : element->GetValue(), source);
}

IXmlElement* XmlElement::SearchElement(int mode, const char* source) {
  XML_CHECK_NAMED_RET(source != nullptr, "source", nullptr);
  XML_CHECK_RET(source[0] != '\0', "(V_STRLEN(source) > 0)", strlen(source), nullptr);
  if (m_children.Empty()) return nullptr;
  if (mode != 0 && mode != 1) {
    XML_LOG(ERR, "XmlElement::SearchElement() Unknown type: %d", mode);
    return nullptr;
  }
  // The direct children first, then child by child the subtree of each.
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (Matches(mode, m_children[i].Get(), source)) return m_children[i].Get();
  }
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    if (IXmlElement* found = m_children[i]->SearchElement(mode, source)) return found;
  }
  return nullptr;
}

void XmlElement::SearchElements(int mode, const char* source,
                                Vector<VRefPtr<IXmlElement> >& result) {
  XML_CHECK_NAMED(source != nullptr, "source");
  XML_CHECK(source[0] != '\0', "(V_STRLEN(source) > 0)", strlen(source));
  // Post-order: the matches inside a child come before the child.
  for (uint32_t i = 0; i < m_children.Size(); ++i) {
    IXmlElement* child = m_children[i].Get();
    child->SearchElements(mode, source, result);
    if (mode != 0 && mode != 1) {
      XML_LOG(ERR, "XmlElement::SearchElement() Unknown type: %d", mode);
    } else if (Matches(mode, child, source)) {
      result.PushBack(VRefPtr<IXmlElement>(child));
    }
  }
}

namespace {

// A tree is written by many small appends: room is made by doubling (VMakeRoom), so writing
// stays linear in the size of what is written.
void MakeRoom(VString& out, int more) { VMakeRoom(out, more); }

void Put(VString& out, const VString& text) {
  MakeRoom(out, text.GetLength());
  out += text;
}

void Put(VString& out, const char* text) {
  MakeRoom(out, static_cast<int>(strlen(text)));
  out += text;
}

void Put(VString& out, char c) {
  MakeRoom(out, 1);
  out += c;
}

}  // namespace

void XmlElement::AppendIndent(VString& out) const {
  int depth = 0;
  for (const IXmlElement* up = m_parent; up; up = up->GetParent()) ++depth;
  MakeRoom(out, 4 * depth);
  for (int i = 0; i < depth; ++i) out += "    ";
}

bool XmlElement::Encode(VString& out, bool indent, bool crlf) const {
  // Only well-formed XML is written: a name or character XML 1.0 forbids is refused.
  if (!XmlParser::IsXmlName(m_name) || (!m_prefix.IsEmpty() && !XmlParser::IsXmlName(m_prefix))) {
    XML_LOG(ERR, "not an XML name:%s:%s", m_prefix.GetConstData(), m_name.GetConstData());
    return false;
  }
  if (m_children.Empty() && !XmlParser::IsXmlText(m_value)) {
    XML_LOG(ERR, "character not allowed in XML, element:%s", m_name.GetConstData());
    return false;
  }
  if (indent) AppendIndent(out);
  Put(out, '<');
  if (!m_prefix.IsEmpty()) {
    Put(out, m_prefix);
    Put(out, ':');
  }
  Put(out, m_name);
  VString scratch;
  for (uint32_t i = 0; i < m_attributes.Size(); ++i) {
    if (!m_attributes[i]->Encode(scratch)) return false;
    Put(out, ' ');
    Put(out, scratch);
  }
  for (uint32_t i = 0; i < m_namespaces.Size(); ++i) {
    if (!m_namespaces[i]->Encode(scratch)) return false;
    Put(out, ' ');
    Put(out, scratch);
  }
  if (m_children.Empty() && m_value.IsEmpty()) {
    Put(out, crlf ? "/>\r\n" : "/>");
    return !out.IsEmpty();
  }
  Put(out, '>');
  if (!m_children.Empty()) {
    if (crlf) Put(out, "\r\n");
    // Each child appends to the same text: a subtree is written once, not once per level.
    for (uint32_t i = 0; i < m_children.Size(); ++i) {
      if (!m_children[i]->Encode(out, indent, crlf)) return false;
    }
    if (indent) AppendIndent(out);
  } else {
    Put(out, XmlParser::GetXmlParser()->XmlEncode(m_value));
  }
  Put(out, "</");
  if (!m_prefix.IsEmpty()) {
    Put(out, m_prefix);
    Put(out, ':');
  }
  Put(out, m_name);
  Put(out, crlf ? ">\r\n" : ">");
  return !out.IsEmpty();
}
