// The conference-information document (RFC 4575) of one conference: each NOTIFY body decoded
// into the same object, which keeps the state built from earlier bodies: the entity, state and
// version, every user since the last full document, and the users of the latest one.
// Documents are only read. IMS pumping thread.
#ifndef CONFERENCEINFOAPI_ICONFERENCEINFO_H
#define CONFERENCEINFOAPI_ICONFERENCEINFO_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IParticipantInfo;

class IConferenceInfo : public IRef {
 public:
  // Borrowed; null for an index outside the list.
  virtual IParticipantInfo* GetUser(int index) = 0;
  virtual int UserSize() = 0;
  // Always false, out untouched.
  virtual bool Encode(VString& out) = 0;
  virtual bool Decode(const char* text) = 0;
  virtual void SetEntity(const char* entity) = 0;
  // Logs the state.
  virtual void ToPrint() = 0;
  virtual int GetRecvUserSize() = 0;
  virtual IParticipantInfo* GetRecvUser(int index) = 0;
  virtual VString GetEntity() = 0;
  virtual int GetVersion() = 0;
  virtual VString GetState() = 0;
};

#endif
