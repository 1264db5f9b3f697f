#include "DnsCache.h"

#include <stdint.h>
#include <string.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVTimerManager.h"
#include "QH_Time.h"
#include "NetUtilCommon.h"

namespace {

using netutil::Now;
using netutil::Timers;

// A timer interval of at most the largest signed 32-bit value.
int Interval(unsigned long long ms) { return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms); }

// DNS names compare without regard to ASCII case (RFC 4343).
bool SameQuestion(const DnsCacheEntry& e, const VString& name, DnsType type) {
  return e.GetQuestionType() == type && e.GetQuestionName().CompareNoCase(name.GetConstData()) == 0;
}

bool SameData(IDnsResourceRecord* a, IDnsResourceRecord* b) {
  IVStream* x = a->GetRdata();
  IVStream* y = b->GetRdata();
  uint32_t xs = x ? x->GetDataSize() : 0;
  uint32_t ys = y ? y->GetDataSize() : 0;
  if (xs != ys) return false;
  return xs == 0 || memcmp(x->GetBasePtr(), y->GetBasePtr(), xs) == 0;
}

}  // namespace

DnsCache::~DnsCache() {
  // Only an armed timer needs the manager, which may be gone when a process-wide client goes.
  if (!_timer.IsNull() && _timer->IsSet()) Timers()->KillTimer(_timer.Get());
}

bool DnsCache::ArmForFirst(unsigned long long now) {
  if (_timer.IsNull() || _entries.Size() == 0) return true;
  unsigned long long due = _entries[0].GetExpireTime();
  int ms = Interval(due > now ? due - now : 0);
  if (!Timers()->SetTimer(_timer.Get(), ms, this, false)) return false;
  NET_LOG(DBG, "Cache expire timer is set to %d", ms);
  return true;
}

void DnsCache::RemoveExpired(unsigned long long now, bool includingNow, bool& removed) {
  removed = false;
  for (uint32_t i = 0; i < _entries.Size();) {
    unsigned long long t = _entries[i].GetExpireTime();
    if (t < now || (includingNow && t == now)) {
      _entries.RemoveAt(i);
      removed = true;
    } else {
      ++i;
    }
  }
}

int DnsCache::AddEntry(IDnsResourceRecord* record) {
  if (!record) return 0;
  VString name = record->GetName();
  DnsType type = record->GetType();
  NET_LOG(DBG, "%s( %s, %d, %d)", "AddEntry", name.GetConstData(), static_cast<int>(type),
          static_cast<int>(record->GetTtl()));
  unsigned long long now = Now();
  // In 64 bits: a 32-bit TTL in ms does not fit 32 bits.
  unsigned long long ttlMs = static_cast<unsigned long long>(record->GetTtl()) * 1000ull;
  unsigned long long expire = now + ttlMs;
  for (uint32_t i = 0; i < _entries.Size(); ++i) {
    DnsCacheEntry& e = _entries[i];
    if (SameQuestion(e, name, type) && SameData(e.GetResourceRecord(), record)) {
      NET_LOG(INFO, "Already in DNS Cache. just update Expire Time");
      e.SetExpireTime(expire);
      return 0;
    }
  }
  uint32_t at = 0;
  while (at < _entries.Size() && _entries[at].GetExpireTime() <= expire) ++at;
  if (!_entries.InsertAt(at, DnsCacheEntry(name, type, record, expire))) return 11;
  if (_timer.IsNull() && (!IBaseApi::GetBaseFactory()->CreateTimer(&_timer) || _timer.IsNull())) {
    NET_LOG(ERR, "Fail to creat Timer!");
    return 11;
  }
  if (at != 0) {
    NET_LOG(DBG, "Previous set timer is shorter than this entry.");
    return 0;
  }
  Timers()->KillTimer(_timer.Get());
  int ms = Interval(ttlMs);
  if (!Timers()->SetTimer(_timer.Get(), ms, this, false)) {
    NET_LOG(ERR, "Fail to set timer!");
    return 12;
  }
  NET_LOG(DBG, "Cache expire timer is set to %d", ms);
  return 0;
}

void DnsCache::Resolve(VString name, DnsType type, Vector<VRefPtr<IDnsResourceRecord> >& records) {
  NET_LOG(DBG, "%s( %s, %d )", "Resolve", name.GetConstData(), static_cast<int>(type));
  unsigned long long now = Now();
  bool removed = false;
  RemoveExpired(now, false, removed);
  if (removed && _entries.Size() > 0 && !ArmForFirst(now)) NET_LOG(WARN, "Fail to Set timer!");
  for (uint32_t i = 0; i < _entries.Size(); ++i) {
    if (!SameQuestion(_entries[i], name, type)) continue;
    NET_LOG(INFO, "Find response from DNS Cache.");
    records.PushBack(VRefPtr<IDnsResourceRecord>(_entries[i].GetResourceRecord()));
  }
}

int DnsCache::OnTimer(IVTimer*) {
  unsigned long long now = Now();
  bool removed = false;
  RemoveExpired(now, true, removed);
  if (_entries.Size() > 0 && !ArmForFirst(now)) NET_LOG(WARN, "Fail to Set timer!");
  return 0;
}

void DnsCache::RemoveEntry(VString name, DnsType type) {
  NET_LOG(DBG, "%s( %s, %d )", "RemoveEntry", name.GetConstData(), static_cast<int>(type));
  for (uint32_t i = 0; i < _entries.Size(); ++i) {
    if (!SameQuestion(_entries[i], name, type)) continue;
    NET_LOG(INFO, "ResourceRecord is found from DNS Cache.");
    _entries.RemoveAt(i);
    if (i == 0 && _entries.Size() > 0 && !ArmForFirst(Now())) NET_LOG(WARN, "Fail to Set timer!");
    return;
  }
}

void DnsCache::RemoveAllEntry() {
  NET_LOG(DBG, "%s", "RemoveAllEntry");
  if (!_timer.IsNull()) Timers()->KillTimer(_timer.Get());
  while (_entries.Size() > 0) _entries.PopBack();
}
