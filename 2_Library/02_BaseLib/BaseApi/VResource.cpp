#include "BaseApi/VResource.h"

#include "BaseApi/IBaseApi.h"
#include "BaseApi/VLog.h"
#include "VResourceManager.h"

namespace {

VResourceManager* Registry() {
  return static_cast<VResourceManager*>(IBaseApi::GetBaseFactory()->GetResourceManager());
}

}  // namespace

VResource::VResource(const VString& name) {
  if (name.IsEmpty()) {
    V_LOG(ERR, "BaseApi", 1, 0x100000u, "Resource name is empty");
    V_LOG_ASSERT(false, "BaseApi", 1, 0xFFFFFFFFu);
    return;
  }
  _name = name;
  Registry()->Register(_name);
}

VResource::VResource(const VResource& other) : _name(other._name) {
  if (!_name.IsEmpty()) Registry()->Register(_name);
}

VResource::~VResource() {
  if (!_name.IsEmpty()) Registry()->Deregister(_name);
}
