#ifndef REGISTERENGINE_REGISTERENGINEFACTORY_H
#define REGISTERENGINE_REGISTERENGINEFACTORY_H

#include "RegisterEngine/IRegisterEngineFactory.h"

class RegisterEngineFactory : public IRegisterEngineFactory {
 public:
  bool CreateRegisterEngine(IRegisterEngine** out) override;
  bool CreateRegInfoProcessor(IRegInfoProcessor** out) override;
};

#endif
