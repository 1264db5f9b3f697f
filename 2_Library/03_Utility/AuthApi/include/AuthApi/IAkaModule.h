// External AKA module that the application may supply (one that asks the SIM, say): takes
// RAND and AUTN of an AKA challenge and answers later through the registration side. Set on a
// context with IAuthInfo::SetAkaModule; called on the thread that pumps the IMS side.
#ifndef AUTHAPI_IAKAMODULE_H
#define AUTHAPI_IAKAMODULE_H

#include "BaseApi/VListener.h"

class IAkaModule : public VListener {
 public:
  // rand and autn are 16 bytes each, valid for the call only. The result is not used.
  virtual bool OnReceiveRandAutn(unsigned char* rand, unsigned char* autn) = 0;
};

#endif
