#include "XmlObject.h"

#include <string.h>

#include "ConferenceLog.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"

XmlObject::XmlNode::XmlNode() : _callback(nullptr), _context(nullptr) {}

void XmlObject::XmlNode::Set(const char* name, Callback callback, IRef* context) {
  _name = name ? name : "";
  _callback = callback;
  _context = context;
}

void XmlObject::XmlNode::AddChild(XmlNode* child) { _children.PushBack(VRefPtr<XmlNode>(child)); }

XmlObject::XmlNode* XmlObject::XmlNode::GetChild(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= _children.Size()) return nullptr;
  return _children[static_cast<uint32_t>(index)].Get();
}

XmlObject::XmlNode* XmlObject::XmlNode::FindNode(const char* name) {
  if (name == nullptr) return nullptr;
  if (strcmp(_name.GetConstData(), name) == 0) return this;
  for (uint32_t i = 0; i < _children.Size(); ++i) {
    XmlNode* found = _children[i]->FindNode(name);
    if (found) return found;
  }
  return nullptr;
}

bool XmlObject::XmlNode::DoFunc(IXmlElement* element) {
  if (_callback == nullptr) return false;
  return _callback(element, _context);
}

void XmlObject::XmlNode::ToString(int level) {
  VString indent;
  for (int i = 0; i < level; ++i) indent += "  ";
  VString line;
  line = VString("+Name:") + _name + "\n";
  CONF_LOG(DBG, "%s%s", indent.GetConstData(), line.GetConstData());
  for (uint32_t i = 0; i < _children.Size(); ++i) _children[i]->ToString(level + 1);
}

XmlObject::XmlObject() : _root(V_NEW(VRefObject<XmlNode>), true) { _root->Set("Root", nullptr, nullptr); }

XmlObject::~XmlObject() = default;

int XmlObject::AddParserObject(const char* parentName, const char* name, Callback callback,
                               IRef* context) {
  XmlNode* parent = parentName ? _root->FindNode(parentName) : nullptr;
  if (parent == nullptr) parent = _root.Get();
  VRefPtr<XmlNode> node(V_NEW(VRefObject<XmlNode>), true);
  node->Set(name, callback, context);
  parent->AddChild(node.Get());
  return 0;
}

bool XmlObject::DoXmlParse(const char* text) {
  CONF_LOG(DBG, "Node Tree");
  _root->ToString(0);
  CONF_LOG(DBG, "======================");
  CONF_LOG(DBG, "parsing data(0x%x)", V_LogNumber(text));
  VRefPtr<IXmlDocument> document;
  if (text == nullptr || !IXmlFactory::GetXmlFactory()->CreateDocument(&document) || !document ||
      !document->Decode(VString(text))) {
    CONF_LOG(ERR, "** Failed to Use IXmlDocument's Function for Decoding **");
    return false;
  }
  IXmlElement* root = document->GetRootElement();
  if (root == nullptr) {
    CONF_LOG(ERR, "** Failed to Use IXmlDocument's Function for Getting Root **");
    return false;
  }
  for (int i = 0; i < _root->Size(); ++i) Walk(_root->GetChild(i), root);
  return true;
}

// Depth is that of the binding tree, not of the document.
void XmlObject::Walk(XmlNode* node, IXmlElement* element) {
  uint32_t count = element->GetParent() ? element->GetSiblingCount() : 1;
  for (uint32_t i = 0; i < count; ++i) {
    IXmlElement* e = element->GetParent() ? element->GetSibling(i) : element;
    if (e == nullptr || e->GetName() == nullptr || strcmp(e->GetName(), node->GetName()) != 0) {
      continue;
    }
    node->DoFunc(e);
    IXmlElement* first = e->GetElement(0u);
    if (first == nullptr) continue;
    for (int c = 0; c < node->Size(); ++c) Walk(node->GetChild(c), first);
  }
}
