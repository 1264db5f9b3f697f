// One participant: entity, display name, endpoint entity and endpoint status ("disconnected"
// until told otherwise).
#ifndef CONFERENCEINFOAPI_PARTICIPANTINFO_H
#define CONFERENCEINFOAPI_PARTICIPANTINFO_H

#include "ConferenceInfoApi/IParticipantInfo.h"

class ParticipantInfo : public IParticipantInfo {
 public:
  ParticipantInfo();
  void SetEntity(const char* entity) override;
  void SetDisplay(const char* display) override;
  void SetEndpointEntity(const char* endpointEntity) override;
  void SetEndpointStatus(const char* endpointStatus) override;
  void Set(const char* entity, const char* display, const char* endpointEntity,
           const char* endpointStatus) override;
  VString GetEntity() override { return _entity; }
  VString GetStatus() override { return _endpointStatus; }
  void Get(VString& entity, VString& display, VString& endpointEntity,
           VString& endpointStatus) override;
  bool FindEntity(const char* text) override;

 private:
  VString _entity;
  VString _display;
  VString _endpointEntity;
  VString _endpointStatus;
};

#endif
