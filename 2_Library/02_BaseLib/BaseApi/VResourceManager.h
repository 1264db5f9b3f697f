// The resource registry behind IBaseApi::GetResourceManager: counts by name, and a one-shot
// timer re-armed after each periodic report.
#ifndef BASEAPI_VRESOURCEMANAGER_H
#define BASEAPI_VRESOURCEMANAGER_H

#include <stdint.h>

#include "BaseApi/IVResourceManager.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VStrToPtrMap.h"
#include "BaseApi/VString.h"

class VResourceManager : public IVResourceManager, public IVTimerListener {
 public:
  VResourceManager();
  ~VResourceManager() override = default;
  VResourceManager(const VResourceManager&) = delete;
  VResourceManager& operator=(const VResourceManager&) = delete;

  void Enumeration() override;
  void Enumeration(VString& text) override;
  int GetCount(const VString& name) override;
  bool StartAutoEnumeration(uint32_t interval) override;
  bool StopAutoEnumeration() override;

  // Called by VResource's constructor and destructor.
  void Register(const VString& name);
  void Deregister(const VString& name);

  int OnTimer(IVTimer* timer) override;

 private:
  VStrToPtrMap<int> _map;
  VRefPtr<IVTimer> _timer;
  uint32_t _interval = 0;
};

#endif
