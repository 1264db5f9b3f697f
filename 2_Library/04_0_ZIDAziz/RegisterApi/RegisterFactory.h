// The one IRegisterFactory and the makers of the reg-info objects and the watcher.
#ifndef REGISTERAPI_REGISTERFACTORY_H
#define REGISTERAPI_REGISTERFACTORY_H

#include "RegInfoWatcher.h"
#include "RegisterApi/IRegisterFactory.h"

class RegisterFactory : public IRegisterFactory {
 public:
  RegisterFactory() = default;
  virtual ~RegisterFactory() = default;

  IRegisterManager* GetRegisterManager() override;
  bool CreateRegInfo(RegInfo** out) override;
  bool InitConfig(VRegConfig* config) override;

  static bool CreateRegInfoWatcher(RegInfoWatcher** out);
  static bool CreateRegInfoRegistration(RegInfoRegistration** out);
  static bool CreateRegInfoContact(RegInfoContact** out);
};

#endif
