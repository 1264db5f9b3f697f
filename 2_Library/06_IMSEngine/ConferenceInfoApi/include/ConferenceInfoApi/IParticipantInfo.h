// One participant of a conference as the conference-information reader records it. Made by
// IConferenceInfoFactory; IMS pumping thread.
#ifndef CONFERENCEINFOAPI_IPARTICIPANTINFO_H
#define CONFERENCEINFOAPI_IPARTICIPANTINFO_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IParticipantInfo : public IRef {
 public:
  virtual void SetEntity(const char* entity) = 0;
  virtual void SetDisplay(const char* display) = 0;
  virtual void SetEndpointEntity(const char* endpointEntity) = 0;
  virtual void SetEndpointStatus(const char* endpointStatus) = 0;
  virtual void Set(const char* entity, const char* display, const char* endpointEntity,
                   const char* endpointStatus) = 0;
  virtual VString GetEntity() = 0;
  virtual VString GetStatus() = 0;
  virtual void Get(VString& entity, VString& display, VString& endpointEntity,
                   VString& endpointStatus) = 0;
  // The entity equals text exactly.
  virtual bool FindEntity(const char* text) = 0;
};

#endif
