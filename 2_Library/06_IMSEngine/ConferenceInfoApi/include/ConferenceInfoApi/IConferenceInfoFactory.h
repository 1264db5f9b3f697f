// Entry into the conference library (g_zidAziz entry 15): each call makes a new object.
// Singleton, plain interface; IMS pumping thread.
#ifndef CONFERENCEINFOAPI_ICONFERENCEINFOFACTORY_H
#define CONFERENCEINFOAPI_ICONFERENCEINFOFACTORY_H

class IConferenceInfo;
class IConferenceInfoWatcher;
class IParticipantInfo;
class IReferHandler;
class IResourceLists;
class IXmlObject;

class IConferenceInfoFactory {
 public:
  static IConferenceInfoFactory* GetConferenceInfoFactory();

  virtual bool CreateConferenceInfoWatcher(IConferenceInfoWatcher** watcher) = 0;
  virtual bool CreateConferenceInfo(IConferenceInfo** info) = 0;
  virtual bool CreateParticipantInfo(IParticipantInfo** participant) = 0;
  virtual bool CreateReferHandler(IReferHandler** handler) = 0;
  virtual bool CreateResourceLists(IResourceLists** lists) = 0;
  virtual bool CreateXmlObject(IXmlObject** object) = 0;

 protected:
  ~IConferenceInfoFactory() = default;
};

#endif
