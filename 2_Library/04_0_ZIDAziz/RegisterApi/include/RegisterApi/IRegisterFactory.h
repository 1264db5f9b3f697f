// Entry of the registration library (g_zidAziz entry 11): the one register manager, reg-info
// documents and the defaults of a registration configuration. A process-wide singleton that is
// never released. Stack thread.
#ifndef REGISTERAPI_IREGISTERFACTORY_H
#define REGISTERAPI_IREGISTERFACTORY_H

#include "RegisterApi/IRegisterManager.h"
#include "RegisterApi/RegInfo.h"
#include "RegisterApi/VRegConfig.h"

class IRegisterFactory {
 public:
  static IRegisterFactory* GetRegisterFactory();

  // Made on the first call.
  virtual IRegisterManager* GetRegisterManager() = 0;
  virtual bool CreateRegInfo(RegInfo** out) = 0;
  virtual bool InitConfig(VRegConfig* config) = 0;

 protected:
  IRegisterFactory() = default;
  ~IRegisterFactory() = default;
};

#endif
