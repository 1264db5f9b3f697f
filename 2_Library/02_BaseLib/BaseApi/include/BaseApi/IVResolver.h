// Host names to IPv4 addresses (network byte order): a blocking look-up on the caller's thread,
// or an asynchronous one on a worker thread whose result reaches the listener on the pumping
// thread through a 200 ms collecting timer; answers are cached for an hour. The singleton of
// IBaseApi::GetResolver; every operation and every callback belongs to the pumping thread.
#ifndef BASEAPI_IVRESOLVER_H
#define BASEAPI_IVRESOLVER_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

// Looked up by identifier at delivery, so a listener destroyed before its answer is skipped.
class IVResolverListener : public VListener {
 public:
  // The first address found, or no address when the look-up failed.
  virtual void OnHostByName(Vector<uint32_t> addresses) = 0;
};

class IVResolver : public IRef {
 public:
  // 0 with the addresses appended (one cached address, or all the platform gave), or the
  // platform's negative code.
  virtual int GetHostByNameSync(const char* name, Vector<uint32_t>& addresses) = 0;
  // -2013 (V_E_PENDING): the answer comes through OnHostByName; -1 when refused.
  virtual int GetHostByNameAsync(const char* name, IVResolverListener* listener) = 0;
  // Does nothing; true.
  virtual bool Stop() = 0;
  // Three dot-terminated parts of 0 to 255 (what follows the third dot is not examined).
  virtual bool IsIpForm(VString text) = 0;
  // A cached address at most 3599 seconds old.
  virtual bool GetHostFromStore(const char* name, uint32_t& address) = 0;
};

#endif
