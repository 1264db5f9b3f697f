#include "AlternativeServiceDocument.h"

#include "BaseApi/VLog.h"
#include "BaseApi/VRefPtr.h"
#include "XmlApi/IXmlDocument.h"
#include "XmlApi/IXmlElement.h"
#include "XmlApi/IXmlFactory.h"

#define RE_LOG(call, ...) V_LOG(call, "REGISTER_ENGINE_Std", 1, 0xFFFFFFFFu, __VA_ARGS__)

namespace {

bool NameIs(IXmlElement* e, const char* name) {
  const char* n = e ? e->GetName() : nullptr;
  return n && VString(n).Equals(name);
}

}  // namespace

bool AlternativeServiceDocument::Parse(VString text) {
  // Each body is read afresh: nothing of an earlier body may pass for this one's.
  _xml = _type = _action = _reason = VString();
  VRefPtr<IXmlDocument> doc;
  if (!IXmlFactory::GetXmlFactory()->CreateDocument(&doc) || doc.IsNull() || !doc->PreCreate() ||
      !doc->Decode(text)) {
    RE_LOG(ERR, "Fail to Parse AlternativeService XML");
    return false;
  }
  IXmlElement* root = doc->GetRootElement();
  if (!root) {
    RE_LOG(ERR, "XML doc has no Root Element!");
    return false;
  }
  if (!NameIs(root, "ims-3gpp")) {
    RE_LOG(ERR, "This XML is not ims-3gpp document!");
    return false;
  }
  IXmlElement* service = root->GetElement("alternative-service", 0);
  if (!service) {
    RE_LOG(ERR, "This XML has no alternative-service element!");
    return false;
  }
  struct {
    const char* name;
    VString* field;
  } const parts[] = {{"type", &_type}, {"action", &_action}, {"reason", &_reason}};
  for (const auto& p : parts) {
    IXmlElement* e = service->GetElement(p.name, 0);
    const char* value = e ? e->GetValue() : nullptr;
    if (value) *p.field = VString(value);
  }
  // The body read last, for GetXml.
  _xml = text;
  RE_LOG(DBG, "Decoding complete. XML doc is:");
  RE_LOG(DBG, "%s", text.GetConstData());
  return true;
}
