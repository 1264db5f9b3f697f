// The conference library's factory. A maker installed by a test stands in for the
// conference-information reader.
#ifndef CONFERENCEINFOAPI_CONFERENCEINFOFACTORY_H
#define CONFERENCEINFOAPI_CONFERENCEINFOFACTORY_H

#include "ConferenceInfoApi/IConferenceInfoFactory.h"

class ConferenceInfoFactory : public IConferenceInfoFactory {
 public:
  typedef bool (*InfoMaker)(IConferenceInfo** info);

  bool CreateConferenceInfoWatcher(IConferenceInfoWatcher** watcher) override;
  bool CreateConferenceInfo(IConferenceInfo** info) override;
  bool CreateParticipantInfo(IParticipantInfo** participant) override;
  bool CreateReferHandler(IReferHandler** handler) override;
  bool CreateResourceLists(IResourceLists** lists) override;
  bool CreateXmlObject(IXmlObject** object) override;

  static void SetConferenceInfoMaker(InfoMaker maker);

 private:
  static InfoMaker s_infoMaker;
};

#endif
