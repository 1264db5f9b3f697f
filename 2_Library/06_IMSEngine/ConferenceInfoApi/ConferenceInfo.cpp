#include "ConferenceInfo.h"

#include <limits.h>

#include "ConferenceInfoApi/IConferenceInfoFactory.h"
#include "ConferenceLog.h"
#include "XmlApi/IXmlAttribute.h"
#include "XmlApi/IXmlElement.h"

namespace {

// Leading blanks, then the digits up to the first other character; 0 without digits.
int DecimalPrefix(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

const char* Attribute(IXmlElement* element, const char* name) {
  IXmlAttribute* attribute = element->GetAttribute(name);
  return attribute ? attribute->GetValue() : nullptr;
}

IParticipantInfo* At(Vector<VRefPtr<IParticipantInfo> >& list, int index) {
  if (index < 0 || static_cast<uint32_t>(index) >= list.Size()) return nullptr;
  return list[static_cast<uint32_t>(index)].Get();
}

}  // namespace

ConferenceInfo::ConferenceInfo() {
  IConferenceInfoFactory::GetConferenceInfoFactory()->CreateXmlObject(&_walker);
  if (!_walker) return;
  // The walker holds this object as a plain pointer: it never keeps it alive.
  _walker->AddParserObject(nullptr, "conference-info", &UpdateConferenceInfoInfo, this);
  _walker->AddParserObject("conference-info", "users", nullptr, nullptr);
  _walker->AddParserObject("users", "user", &UpdateUserInfo, this);
}

IParticipantInfo* ConferenceInfo::GetUser(int index) { return At(_users, index); }

IParticipantInfo* ConferenceInfo::GetRecvUser(int index) { return At(_receivedUsers, index); }

bool ConferenceInfo::Decode(const char* text) {
  if (text == nullptr) {
    CONF_LOG(DBG, "<Bad Param> data is null");
    return false;
  }
  _document = text;
  _named = false;
  return _walker && _walker->DoXmlParse(text);
}

IParticipantInfo* ConferenceInfo::FindUser(const char* entity) {
  for (uint32_t i = 0; i < _users.Size(); ++i) {
    if (_users[i]->FindEntity(entity)) return _users[i].Get();
  }
  return nullptr;
}

bool ConferenceInfo::UpdateConferenceInfoInfo(IXmlElement* element, IRef* context) {
  if (element == nullptr || context == nullptr) {
    CONF_LOG(DBG, "<Bad Param> element :0x%x, clsPtr:0x%x", V_LogNumber(element),
             V_LogNumber(context));
    return false;
  }
  ConferenceInfo* self = static_cast<ConferenceInfo*>(context);
  const char* entity = Attribute(element, "entity");
  if (entity == nullptr) return false;
  self->_named = true;
  self->_entity = entity;
  // RFC 4575 gives an absent state the default "full".
  const char* state = Attribute(element, "state");
  self->_state = state != nullptr ? state : "full";
  CONF_LOG(DBG, "ConferenceInfo Info Value:%s", state != nullptr ? state : "full");
  if (self->_state == "full") self->_users.Clear();
  self->_receivedUsers.Clear();
  const char* version = Attribute(element, "version");
  if (version == nullptr) return false;
  self->_version = DecimalPrefix(version);
  return true;
}

bool ConferenceInfo::UpdateUserInfo(IXmlElement* element, IRef* context) {
  if (element == nullptr || context == nullptr) {
    CONF_LOG(DBG, "<Bad Param> element :0x%x, clsPtr:0x%x", V_LogNumber(element),
             V_LogNumber(context));
    return false;
  }
  ConferenceInfo* self = static_cast<ConferenceInfo*>(context);
  // A document that names no conference changes nothing (RFC 4575 requires the entity).
  if (!self->_named) return false;
  VRefPtr<IParticipantInfo> participant;
  if (!IConferenceInfoFactory::GetConferenceInfoFactory()->CreateParticipantInfo(&participant) ||
      !participant) {
    return false;
  }
  const char* entity = Attribute(element, "entity");
  if (entity == nullptr) {
    CONF_LOG(ERR, "I can't found entity element");
    return false;
  }
  participant->SetEntity(entity);
  IXmlElement* display = element->GetElement("display-text", 0);
  if (display) participant->SetDisplay(display->GetValue());
  IXmlElement* endpoint = element->GetElement("endpoint", 0);
  if (endpoint == nullptr) {
    CONF_LOG(DBG, "I can't found endpoint element");
    return false;
  }
  const char* endpointEntity = Attribute(endpoint, "entity");
  if (endpointEntity) participant->SetEndpointEntity(endpointEntity);
  IXmlElement* status = endpoint->GetElement("status", 0);
  if (status == nullptr) {
    CONF_LOG(DBG, "I can't found status element");
    return false;
  }
  participant->SetEndpointStatus(status->GetValue());
  bool replaced = false;
  for (uint32_t i = 0; i < self->_users.Size() && !replaced; ++i) {
    if (self->_users[i]->FindEntity(entity)) {
      self->_users[i] = participant;
      replaced = true;
    }
  }
  if (!replaced) self->_users.PushBack(participant);
  self->_receivedUsers.PushBack(participant);
  return true;
}

void ConferenceInfo::ToPrint() {
  CONF_LOG(DBG, "<ConferenceInfo Info(Entity%s,total-user:%d, recv-user:%d)",
           _entity.GetConstData(), UserSize(), GetRecvUserSize());
  const Vector<VRefPtr<IParticipantInfo> >* lists[] = {&_users, &_receivedUsers};
  const char* titles[] = {"== Total User Info ==", "== Recv User Info =="};
  for (int l = 0; l < 2; ++l) {
    CONF_LOG(DBG, "%s", titles[l]);
    for (uint32_t i = 0; i < lists[l]->Size(); ++i) {
      VString entity, display, endpointEntity, endpointStatus;
      (*lists[l])[i]->Get(entity, display, endpointEntity, endpointStatus);
      CONF_LOG(DBG, "  [%d]%s,%s,%s,%s", static_cast<int32_t>(i), entity.GetConstData(),
               display.GetConstData(), endpointEntity.GetConstData(),
               endpointStatus.GetConstData());
    }
  }
}
