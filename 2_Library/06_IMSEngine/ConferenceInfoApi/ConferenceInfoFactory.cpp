#include "ConferenceInfoFactory.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VRefPtr.h"
#include "ConferenceInfo.h"
#include "ConferenceInfoWatcher.h"
#include "ConferenceLog.h"
#include "ParticipantInfo.h"
#include "ReferHandler.h"
#include "ResourceLists.h"
#include "XmlObject.h"

namespace {

template <class Impl, class Interface>
bool Make(Interface** out) {
  if (!CheckOutArg(out)) return false;
  *out = V_NEW(VRefObject<Impl>);
  return *out != nullptr;
}

}  // namespace

ConferenceInfoFactory::InfoMaker ConferenceInfoFactory::s_infoMaker = nullptr;

IConferenceInfoFactory* IConferenceInfoFactory::GetConferenceInfoFactory() {
  static ConferenceInfoFactory factory;
  return &factory;
}

void ConferenceInfoFactory::SetConferenceInfoMaker(InfoMaker maker) { s_infoMaker = maker; }

bool ConferenceInfoFactory::CreateConferenceInfoWatcher(IConferenceInfoWatcher** watcher) {
  return Make<ConferenceInfoWatcher>(watcher);
}

bool ConferenceInfoFactory::CreateConferenceInfo(IConferenceInfo** info) {
  if (!CheckOutArg(info)) return false;
  if (s_infoMaker) return s_infoMaker(info);
  return Make<ConferenceInfo>(info);
}

bool ConferenceInfoFactory::CreateParticipantInfo(IParticipantInfo** participant) {
  return Make<ParticipantInfo>(participant);
}

bool ConferenceInfoFactory::CreateReferHandler(IReferHandler** handler) {
  return Make<ReferHandler>(handler);
}

bool ConferenceInfoFactory::CreateResourceLists(IResourceLists** lists) {
  return Make<ResourceLists>(lists);
}

bool ConferenceInfoFactory::CreateXmlObject(IXmlObject** object) {
  return Make<XmlObject>(object);
}
