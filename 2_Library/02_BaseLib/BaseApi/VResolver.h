// The host resolver behind IBaseApi::GetResolver. The request store, its lock and the task
// state live in a block shared with the worker thread, so a worker abandoned by the watchdog
// can finish its look-up after the resolver has moved on (or gone) and only discard its result.
#ifndef BASEAPI_VRESOLVER_H
#define BASEAPI_VRESOLVER_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "BaseApi/IVResolver.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class VResolver : public IVResolver, public IVTimerListener {
 public:
  // The platform look-up's shape (QH_NetGetHostByName): 0 with count addresses written.
  typedef int (*LookupFunc)(const char* name, void* param, uint32_t* addrs, int* count);

  // One host name ever requested asynchronously; entries are never removed.
  struct _requestStoreType {
    Vector<uint64_t> listeners;  // identifiers of the waiting listeners, duplicates allowed
    VString hostName;
    uint32_t host = 0;       // first address found; 0 while unresolved
    int64_t storeTime = 0;   // local seconds when host was stored
    bool failed = false;     // the look-up of the current (or last) run failed
  };

  VResolver();
  ~VResolver() override;
  VResolver(const VResolver&) = delete;
  VResolver& operator=(const VResolver&) = delete;

  int GetHostByNameSync(const char* name, Vector<uint32_t>& addresses) override;
  int GetHostByNameAsync(const char* name, IVResolverListener* listener) override;
  bool Stop() override;
  bool IsIpForm(VString text) override;
  bool GetHostFromStore(const char* name, uint32_t& address) override;

  int OnTimer(IVTimer* timer) override;

  bool IsTaskRunning();
  // Test seam: the look-up both forms call; null restores QH_NetGetHostByName.
  void SetLookup(LookupFunc lookup);

  struct Shared;

 private:
  void SetRequest(const char* name, uint64_t listenerId);
  void SetHostToStore(const char* name, uint32_t address);
  void FireOnHostByName();
  void SetTimer(int interval, bool repeat);
  void KillTimer(IVTimer* timer);
  static void* GetHostByNameTask(void* mainInstance);

  std::shared_ptr<Shared> _shared;
  VRefPtr<IVTimer> _timer;  // the collecting timer of the last run started
};

#endif
