// Reads conference-info documents through an element binder (conference-info, users, user)
// and merges them: a full document replaces the users, a partial one adds to them.
#ifndef CONFERENCEINFOAPI_CONFERENCEINFO_H
#define CONFERENCEINFOAPI_CONFERENCEINFO_H

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "ConferenceInfoApi/IConferenceInfo.h"
#include "ConferenceInfoApi/IParticipantInfo.h"
#include "ConferenceInfoApi/IXmlObject.h"

class IXmlElement;

class ConferenceInfo : public IConferenceInfo {
 public:
  ConferenceInfo();
  IParticipantInfo* GetUser(int index) override;
  int UserSize() override { return static_cast<int>(_users.Size()); }
  bool Encode(VString&) override { return false; }
  bool Decode(const char* text) override;
  void SetEntity(const char* entity) override { _entity = entity ? entity : ""; }
  void ToPrint() override;
  int GetRecvUserSize() override { return static_cast<int>(_receivedUsers.Size()); }
  IParticipantInfo* GetRecvUser(int index) override;
  VString GetEntity() override { return _entity; }
  int GetVersion() override { return _version; }
  VString GetState() override { return _state; }

  static bool UpdateConferenceInfoInfo(IXmlElement* element, IRef* context);
  static bool UpdateUserInfo(IXmlElement* element, IRef* context);
  IParticipantInfo* FindUser(const char* entity);

 private:
  VString _state;
  VString _entity;
  VString _document;
  Vector<VRefPtr<IParticipantInfo> > _users;
  Vector<VRefPtr<IParticipantInfo> > _receivedUsers;
  VRefPtr<IXmlObject> _walker;
  int _version = 0;
  // The latest conference-info element named its conference: its users may be read.
  bool _named = false;
};

#endif
