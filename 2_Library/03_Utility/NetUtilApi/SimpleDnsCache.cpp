#include "SimpleDnsCache.h"

#include <string.h>

#include "BaseApi/IVStream.h"
#include "NetUtilCommon.h"

namespace {

// Owner names compare without regard to ASCII case (RFC 4343).
bool SameName(VString a, VString b) { return a.CompareNoCase(b.GetConstData()) == 0; }

}  // namespace

SimpleDnsCache::SimpleDnsCache() { LockerInit(&_mutex); }

// Quiet: as a member of a process-wide object it may go after the logger.
SimpleDnsCache::~SimpleDnsCache() {
  entryList.Clear();
  LockerUninit(&_mutex);
}

void SimpleDnsCache::LockerInit(pthread_mutex_t* m) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

void SimpleDnsCache::LockerUninit(pthread_mutex_t* m) { pthread_mutex_destroy(m); }
void SimpleDnsCache::LockerLock(pthread_mutex_t* m) { pthread_mutex_lock(m); }
void SimpleDnsCache::LockerUnlock(pthread_mutex_t* m) { pthread_mutex_unlock(m); }

bool SimpleDnsCache::SameRecord(IDnsResourceRecord* a, IDnsResourceRecord* b) {
  if (!a || !b) return false;
  if (a->GetType() != b->GetType() || !SameName(a->GetName(), b->GetName())) return false;
  if (a->GetType() == DNS_TYPE_CNAME) {
    // The raw data of a CNAME may be a pointer into its own message: compare the targets.
    auto* ca = dynamic_cast<IDnsResourceRecordCNAME*>(a);
    auto* cb = dynamic_cast<IDnsResourceRecordCNAME*>(b);
    if (ca && cb) return SameName(ca->GetCname(), cb->GetCname());
  }
  IVStream* da = a->GetRdata();
  IVStream* db = b->GetRdata();
  uint32_t na = da ? da->GetDataSize() : 0;
  uint32_t nb = db ? db->GetDataSize() : 0;
  // Whole data of both: a record that only begins like another is a different record.
  if (na != nb) return false;
  return na == 0 || memcmp(da->GetBasePtr(), db->GetBasePtr(), na) == 0;
}

void SimpleDnsCache::Resolve(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& out) {
  LockerLock(&_mutex);
  NET_LOG(DBG, "%s, QNAME( %s, %d )", __func__, name.GetConstData(), static_cast<int>(type));
  unsigned long long now = netutil::Now();
  for (uint32_t i = 0; i < entryList.Size(); ++i) {
    DnsCacheEntry& e = entryList[i];
    if (!SameName(e.GetQuestionName(), name)) continue;
    if (e.GetQuestionType() != type && e.GetQuestionType() != DNS_TYPE_CNAME) continue;
    if (e.GetExpireTime() <= now) continue;
    NET_LOG(INFO, "Find response from DNS Cache.");
    if (!out.PushBack(VRefPtr<IDnsResourceRecord>(e.GetResourceRecord()))) {
      NET_LOG(ERR, "%s, Fail to push record to answer.", __func__);
    }
  }
  LockerUnlock(&_mutex);
}

int SimpleDnsCache::AddEntry(Vector<VRefPtr<IDnsResourceRecord> >& records) {
  LockerLock(&_mutex);
  NET_LOG(DBG, "%s, Entry(%d)", __func__, static_cast<int>(records.Size()));
  unsigned long long now = netutil::Now();
  while (entryList.Size() > 0 && entryList[0].GetExpireTime() < now) {
    if (!entryList.RemoveAt(0)) {
      NET_LOG(ERR, "%s, Fail to remove expired record.", __func__);
      break;
    }
  }
  // Nothing to store is no failure.
  bool stored = true;
  IDnsResourceRecord* last = nullptr;
  for (uint32_t r = 0; r < records.Size(); ++r) {
    IDnsResourceRecord* record = records[r].Get();
    last = record;
    stored = false;
    if (!record) continue;
    // 64 bits: a TTL of up to 2^32-1 s must not wrap to a short life.
    unsigned long long expire = now + static_cast<unsigned long long>(record->GetTtl()) * 1000ull;
    int held = -1;
    for (uint32_t i = 0; i < entryList.Size(); ++i) {
      if (SameRecord(entryList[i].GetResourceRecord(), record)) {
        held = static_cast<int>(i);
        break;
      }
    }
    if (held >= 0) {
      unsigned long long old = entryList[static_cast<uint32_t>(held)].GetExpireTime();
      if (expire >= old && expire - old <= 1000) {
        NET_LOG(VERBOSE, "%s, Already in DNS cache. Do not add new record to DNS cache.", __func__);
        stored = true;
        continue;
      }
      NET_LOG(VERBOSE, "%s, Already in DNS cache. Remove exist record in DNS cache.", __func__);
      if (!entryList.RemoveAt(static_cast<uint32_t>(held))) {
        NET_LOG(ERR, "%s, Fail to remove exist record.", __func__);
      }
    }
    DnsCacheEntry entry(record->GetName(), record->GetType(), record, expire);
    uint32_t at = 0;
    while (at < entryList.Size() && entryList[at].GetExpireTime() <= expire) ++at;
    if (at < entryList.Size()) {
      if (entryList.InsertAt(at, entry)) {
        stored = true;
      } else {
        NET_LOG(ERR, "%s, Fail to insert record", __func__);
      }
    } else if (entryList.PushBack(entry)) {
      stored = true;
    } else {
      NET_LOG(ERR, "%s, Fail to push back record", __func__);
      break;
    }
  }
  LockerUnlock(&_mutex);
  if (!stored) {
    NET_LOG(ERR, "%s, Fail to call %s(%s, %d, %d)", "AddEntry", "AddEntry",
            last ? last->GetName().GetConstData() : "",
            last ? static_cast<int>(last->GetType()) : 0,
            last ? static_cast<int>(last->GetTtl() * 1000u) : 0);
    return DNS_ERR_INTERNAL;
  }
  return DNS_ERR_NONE;
}

int SimpleDnsCache::RemoveEntry(VString name, DnsType type) {
  LockerLock(&_mutex);
  NET_LOG(DBG, "%s, Remove entry(%d, %s)", __func__, static_cast<int>(type), name.GetConstData());
  int removed = 0;
  for (uint32_t i = 0; i < entryList.Size(); ++i) {
    if (entryList[i].GetQuestionType() == type && SameName(entryList[i].GetQuestionName(), name)) {
      NET_LOG(VERBOSE, "%s, ResourceRecord is found from DNS Cache(%p).", __func__,
              static_cast<void*>(entryList[i].GetResourceRecord()));
      if (entryList.RemoveAt(i)) removed = 1;
      break;
    }
  }
  if (!removed) {
    NET_LOG(ERR, "%s, Fail to remove entry(%d, %s)", __func__, static_cast<int>(type), name.GetConstData());
  }
  LockerUnlock(&_mutex);
  return removed;
}

void SimpleDnsCache::ClearEntries() {
  LockerLock(&_mutex);
  NET_LOG(DBG, "%s, Start clearing entryList.", __func__);
  entryList.Clear();
  NET_LOG(VERBOSE, "%s, End clearing entryList.", __func__);
  LockerUnlock(&_mutex);
}
