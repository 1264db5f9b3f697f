#include "RegisterEngineFactory.h"

#include "BaseApi/VNew.h"
#include "BaseApi/VRefPtr.h"
#include "RegInfoProcessor.h"
#include "RegisterEngine.h"
#include "RegisterEngineLog.h"

namespace {

// A new object, prepared; none when it cannot be made or prepared.
template <class Impl, class Interface>
bool Make(Interface** out) {
  if (!out) {
    RE_LOG(ERR, "<Bad Param> (%s)", "out");
    return false;
  }
  *out = nullptr;
  VRefObject<Impl>* made = V_NEW(VRefObject<Impl>);
  if (!made) {
    RE_LOG(ERR, "Alloc Fail");
    return false;
  }
  if (!made->PreCreate()) {
    RE_LOG(ERR, "PreCreate Fail");
    made->Release();
    return false;
  }
  *out = made;
  return true;
}

}  // namespace

IRegisterEngineFactory* IRegisterEngineFactory::GetRegisterEngineFactory() {
  static VRefObject<RegisterEngineFactory> factory;
  return &factory;
}

bool RegisterEngineFactory::CreateRegisterEngine(IRegisterEngine** out) {
  return Make<RegisterEngine>(out);
}

bool RegisterEngineFactory::CreateRegInfoProcessor(IRegInfoProcessor** out) {
  return Make<RegInfoProcessor>(out);
}
