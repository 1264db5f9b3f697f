// The presence factory: the one entry into the subscription and publication managers.
#ifndef PSENGINE_PSFACTORY_H
#define PSENGINE_PSFACTORY_H

#include "PsEngine/IPsFactory.h"

class PsFactory : public IPsFactory {
 public:
  int Start(IPublishManagerListener* publishListener,
            IPresenceSubscriberListener* subscribeListener) override;
  int Stop() override;
  IPublishManager* GetPublishManager() override;
  IPresenceSubscriber* GetPresenceSubscriber() override;
};

#endif
