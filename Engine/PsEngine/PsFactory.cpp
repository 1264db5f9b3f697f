#include "PsFactory.h"

#include "BaseApi/VRefPtr.h"
#include "PresenceSubscriber.h"
#include "PsLog.h"
#include "PublishManager.h"

IPsFactory* IPsFactory::GetPsFactory() {
  static VRefObject<PsFactory> factory;
  return &factory;
}

int PsFactory::Start(IPublishManagerListener* publishListener,
                     IPresenceSubscriberListener* subscribeListener) {
  PS_LOG(INFO, "Start. IPublishManagerListener = %X, IPresenceSubscriberListener = %X ",
         V_LogNumber(publishListener), V_LogNumber(subscribeListener));
  PublishManager::Get()->Init(publishListener);
  PresenceSubscriber::Get()->Init(subscribeListener);
  return 0;
}

int PsFactory::Stop() {
  PS_LOG(INFO, "PsFactory::Stop...");
  PresenceSubscriber::Get()->Uninit();
  PublishManager::Get()->Uninit();
  return 0;
}

IPublishManager* PsFactory::GetPublishManager() { return PublishManager::Get(); }

IPresenceSubscriber* PsFactory::GetPresenceSubscriber() { return PresenceSubscriber::Get(); }
