// The listeners of the registration library, kept by identifier under a lock of their own and
// called on a copy of the list without the lock held, so that a listener may add or remove
// listeners from inside its call; one that has gone away is skipped with a log line.
#ifndef REGISTERAPI_LISTENERIDS_H
#define REGISTERAPI_LISTENERIDS_H

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVLocker.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/Vector.h"
#include "RegisterLog.h"

template <class Listener>
class ListenerIds {
 public:
  bool Create() {
    if (!IBaseApi::GetBaseFactory()->CreateLocker(&_locker) || _locker.IsNull()) {
      REG_LOG(ERR, "CreateLocker() fail");
      return false;
    }
    return true;
  }
  // once: an identifier already held is not added again.
  bool Add(Listener* listener, bool once) {
    uint64_t id = Check(listener);
    if (id == 0) return false;
    Lock();
    bool held = once && Holds(id);
    bool added = held || _ids.PushBack(id);
    Unlock();
    if (held) REG_LOG(DBG, "Already added listener");
    if (!added) REG_LOG(ERR, "Vector::PushBack() fail - _listenerGUID");
    return added;
  }
  bool Remove(Listener* listener) {
    uint64_t id = Check(listener);
    if (id == 0) return false;
    Lock();
    bool removed = _ids.Remove(id);
    Unlock();
    return removed;
  }
  template <class Call>
  void Fire(Call call) {
    Lock();
    Vector<uint64_t> ids = _ids;
    Unlock();
    IVListenerMgr* listeners = IBaseApi::GetBaseFactory()->GetListenerManager();
    for (uint32_t i = 0; i < ids.Size(); ++i) {
      Listener* listener = ids[i] ? dynamic_cast<Listener*>(listeners->Get(ids[i])) : nullptr;
      if (!listener) {
        REG_LOG(ERR, "listener is NULL, idx:%d", static_cast<int>(i));
        continue;
      }
      call(listener);
    }
  }

 private:
  uint64_t Check(Listener* listener) {
    if (!listener) {
      REG_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "listener != NULL", 0, 0, 0,
              0);
      return 0;
    }
    uint64_t id = listener->GetID();
    if (id == 0) REG_LOG(ERR, "Invalid GUID");
    return id;
  }
  bool Holds(uint64_t id) const {
    for (uint32_t i = 0; i < _ids.Size(); ++i) {
      if (_ids[i] == id) return true;
    }
    return false;
  }
  void Lock() {
    if (!_locker.IsNull()) _locker->Lock();
  }
  void Unlock() {
    if (!_locker.IsNull()) _locker->Unlock();
  }

  Vector<uint64_t> _ids;
  VRefPtr<IVLocker> _locker;
};

#endif
