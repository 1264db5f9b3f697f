// The one VoIP factory (IVoipFactory::GetVoipFactory): hands out the call manager and new
// calls. IMS thread.
#ifndef VOIPAPI_VOIPFACTORY_H
#define VOIPAPI_VOIPFACTORY_H

#include "VoipApi/IVoipFactory.h"

class VoipFactory : public IVoipFactory {
 public:
  IVoipManager* GetVoipManager() override;
  bool CreateVoipSession(IVoipSession** session) override;
};

#endif
