// The listener registry behind IBaseApi::GetListenerManager: identifiers to live listeners,
// hashed so that the look-up of every dispatched event costs the same with 10 or 10,000
// listeners. Any thread; each operation holds the registry's locker.
#ifndef BASEAPI_VLISTENERMGR_H
#define BASEAPI_VLISTENERMGR_H

#include <stdint.h>

#include <unordered_map>

#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/VRefPtr.h"

class VListenerMgr : public IVListenerMgr {
 public:
  VListenerMgr();
  ~VListenerMgr() override;
  VListenerMgr(const VListenerMgr&) = delete;
  VListenerMgr& operator=(const VListenerMgr&) = delete;

  IVLocker* GetLocker() override { return m_locker.Get(); }
  uint64_t Add(VListener* listener) override;
  bool Remove(uint64_t id) override;
  VListener* Get(uint64_t id) override;

 private:
  VRefPtr<IVLocker> m_locker;
  std::unordered_map<uint64_t, VListener*> m_listeners;
  // Last identifier handed out, process-wide.
  static uint64_t _guid;
};

#endif
