#include "VoipFactory.h"

#include "BaseApi/RefObjImpl.h"
#include "BaseApi/VRefPtr.h"
#include "VoipLog.h"
#include "VoipManager.h"
#include "VoipSession.h"

IVoipFactory* IVoipFactory::GetVoipFactory() {
  static VRefObject<VoipFactory> factory;
  return &factory;
}

IVoipManager* VoipFactory::GetVoipManager() {
  static VRefObject<VoipManager> manager;
  return &manager;
}

bool VoipFactory::CreateVoipSession(IVoipSession** session) {
  if (!EnsureOutArgValid(session)) return false;
  VRefObject<VoipSession>* made = V_NEW(VRefObject<VoipSession>);
  if (made == nullptr) {
    VOIP_LOG(ERR, "Alloc Fail");
    return false;
  }
  if (!VoipSession::PreCreate()) {
    made->Release();
    VOIP_LOG(ERR, "PreCreate Fail");
    return false;
  }
  *session = made;
  return true;
}
