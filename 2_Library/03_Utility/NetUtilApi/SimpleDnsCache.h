// The resolver's record cache: records kept in order of expiry until their TTL runs out,
// purged lazily from the front when records are added. Its own recursive mutex guards it, so
// any thread may use it.
#ifndef NETUTILAPI_SIMPLEDNSCACHE_H
#define NETUTILAPI_SIMPLEDNSCACHE_H

#include <pthread.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/DnsCacheEntry.h"

class SimpleDnsCache {
 public:
  SimpleDnsCache();
  virtual ~SimpleDnsCache();
  SimpleDnsCache(const SimpleDnsCache&) = delete;
  SimpleDnsCache& operator=(const SimpleDnsCache&) = delete;

  // Appends the records of the live entries of name with the type or CNAME, in list order.
  void Resolve(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& out);
  // 0, or 12 when the last record handled could not be stored.
  int AddEntry(Vector<VRefPtr<IDnsResourceRecord> >& records);
  // The first entry of name and type (no CNAME rule); 1 when one went, else 0.
  int RemoveEntry(VString name, DnsType type);
  void ClearEntries();

  // Same owner (letter case aside), type and data (CNAME: same target).
  static bool SameRecord(IDnsResourceRecord* a, IDnsResourceRecord* b);

 private:
  static void LockerInit(pthread_mutex_t* m);
  static void LockerUninit(pthread_mutex_t* m);
  static void LockerLock(pthread_mutex_t* m);
  static void LockerUnlock(pthread_mutex_t* m);

  Vector<DnsCacheEntry> entryList;
  pthread_mutex_t _mutex;
};

#endif
