// Entry of the register engine library: makes register engines and reg-info processors, each a
// new object with one reference for the caller. A process-wide singleton; IMS thread.
#ifndef REGISTERENGINE_IREGISTERENGINEFACTORY_H
#define REGISTERENGINE_IREGISTERENGINEFACTORY_H

#include "BaseApi/IRef.h"
#include "RegisterEngine/IRegInfoProcessor.h"

class IRegisterEngine;

class IRegisterEngineFactory : public IRef {
 public:
  static IRegisterEngineFactory* GetRegisterEngineFactory();

  virtual bool CreateRegisterEngine(IRegisterEngine** out) = 0;
  virtual bool CreateRegInfoProcessor(IRegInfoProcessor** out) = 0;
};

#endif
