#include "ResourceLists.h"

#include <string.h>

#include "ConferenceLog.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlElement.h"

namespace {

// Attribute values escaped so a URI with & < > " ' still gives a well-formed document.
VString Escaped(const VString& value) {
  VString out;
  const char* s = value.GetConstData();
  for (int i = 0; i < value.GetLength(); ++i) {
    switch (s[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += s[i];
    }
  }
  return out;
}

// An xs:boolean attribute (RFC 5364 4): "true" or "1", white space around it allowed.
bool IsTrue(const char* value) {
  if (value == nullptr) return false;
  VString text(value);
  text.TrimLeft(" \t\r\n");
  text.TrimRight(" \t\r\n");
  return text == "true" || text == "1";
}

}  // namespace

ResourceLists::ResourceLists() : _binder(V_NEW(VRefObject<XmlObject>), true) {
  _binder->AddParserObject(nullptr, "resource-lists", nullptr, nullptr);
  _binder->AddParserObject("resource-lists", "list", nullptr, nullptr);
  _binder->AddParserObject("list", "entry", &ResourceLists::UpdateEntryInfo, this);
}

ResourceLists::~ResourceLists() = default;

int ResourceLists::Add(const char* uri, const char* copyControl, bool anonymize) {
  if (uri == nullptr) {
    CONF_LOG(DBG, "<Bad Param> uri :0x%x", V_LogNumber(uri));
    return 0;
  }
  Resource r;
  r.uri = uri;
  r.copyControl = copyControl ? copyControl : "";
  r.anonymize = anonymize;
  _resources.PushBack(r);
  return 1;
}

int ResourceLists::Remove(const char* uri) {
  if (uri == nullptr) {
    CONF_LOG(DBG, "<Bad Param> uri :0x%x", V_LogNumber(uri));
    return 0;
  }
  for (uint32_t i = 0; i < _resources.Size(); ++i) {
    if (strcmp(_resources[i].uri.GetConstData(), uri) == 0) {
      _resources.RemoveAt(i);
      return 1;
    }
  }
  return 0;
}

int ResourceLists::Remove(int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= _resources.Size()) return 0;
  _resources.RemoveAt(static_cast<uint32_t>(index));
  return 1;
}

int ResourceLists::Get(VString& uri, VString& copyControl, bool& anonymize, int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= _resources.Size()) return 0;
  const Resource& r = _resources[static_cast<uint32_t>(index)];
  uri = r.uri;
  copyControl = r.copyControl;
  anonymize = r.anonymize;
  return 1;
}

int ResourceLists::Size() { return static_cast<int>(_resources.Size()); }

int ResourceLists::Clear() {
  int had = Size();
  _resources.Clear();
  return had;
}

int ResourceLists::Encode(VString& text) {
  if (_resources.Empty()) {
    CONF_LOG(DBG, "list size is zero!!");
    return 0;
  }
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  text +=
      "<resource-lists xmlns=\"urn:ietf:params:xml:ns:resource-lists\" "
      "xmlns:cp=\"urn:ietf:params:xml:ns:copyControl\">\n";
  text += "<list>\n";
  for (uint32_t i = 0; i < _resources.Size(); ++i) {
    const Resource& r = _resources[i];
    text += VString("<entry uri=\"") + Escaped(r.uri) + "\" cp:copyControl=\"" +
            Escaped(r.copyControl) + "\" ";
    if (r.anonymize) text += "cp:anonymize=\"true\"";
    text += " />\n";
  }
  text += "</list>\n";
  text += "</resource-lists>\n";
  return 1;
}

bool ResourceLists::Decode(const char* text) {
  _resources.Clear();
  return _binder->DoXmlParse(text);
}

bool ResourceLists::UpdateEntryInfo(IXmlElement* element, IRef* context) {
  if (element == nullptr || context == nullptr) {
    CONF_LOG(ERR, "<Bad Param> element :0x%x, clsPtr:0x%x", V_LogNumber(element),
             V_LogNumber(context));
    return false;
  }
  ResourceLists* list = static_cast<ResourceLists*>(context);
  IXmlAttribute* uri = element->GetAttribute("uri");
  if (uri == nullptr || uri->GetValue() == nullptr) return false;
  IXmlAttribute* copy = element->GetAttribute("cp:copyControl");
  const char* copyValue = copy && copy->GetValue() ? copy->GetValue() : "";
  IXmlAttribute* anonymize = element->GetAttribute("cp:anonymize");
  bool hidden = anonymize && IsTrue(anonymize->GetValue());
  list->Add(uri->GetValue(), copyValue, hidden);
  return true;
}
