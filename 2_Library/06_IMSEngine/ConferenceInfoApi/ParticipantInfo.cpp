#include "ParticipantInfo.h"

#include <string.h>

namespace {

VString Copy(const char* s) { return VString(s ? s : ""); }

}  // namespace

ParticipantInfo::ParticipantInfo() : _endpointStatus("disconnected") {}

void ParticipantInfo::SetEntity(const char* entity) { _entity = Copy(entity); }

void ParticipantInfo::SetDisplay(const char* display) { _display = Copy(display); }

void ParticipantInfo::SetEndpointEntity(const char* endpointEntity) {
  _endpointEntity = Copy(endpointEntity);
}

void ParticipantInfo::SetEndpointStatus(const char* endpointStatus) {
  _endpointStatus = Copy(endpointStatus);
}

void ParticipantInfo::Set(const char* entity, const char* display, const char* endpointEntity,
                          const char* endpointStatus) {
  SetEntity(entity);
  SetDisplay(display);
  SetEndpointEntity(endpointEntity);
  SetEndpointStatus(endpointStatus);
}

void ParticipantInfo::Get(VString& entity, VString& display, VString& endpointEntity,
                          VString& endpointStatus) {
  entity = _entity;
  display = _display;
  endpointEntity = _endpointEntity;
  endpointStatus = _endpointStatus;
}

bool ParticipantInfo::FindEntity(const char* text) {
  return text != nullptr && strcmp(_entity.GetConstData(), text) == 0;
}
