// The registration listeners and the events raised to them.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVListenerMgr.h"
#include "BaseApi/IVTimerManager.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipStackManager.h"

bool RegisterManager::AddListener(IRegisterListener* listener) {
  if (!listener) {
    REG_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "listener != NULL", 0, 0, 0, 0);
    return false;
  }
  uint64_t id = listener->GetID();
  if (id == 0) {
    REG_LOG(ERR, "Invalid GUID");
    return false;
  }
  _locker->Lock();
  for (uint32_t i = 0; i < _listenerGUID.Size(); ++i) {
    if (_listenerGUID[i] == id) {
      REG_LOG(DBG, "Already added listener");
      _locker->Unlock();
      return true;
    }
  }
  bool added = _listenerGUID.PushBack(id);
  _locker->Unlock();
  if (!added) REG_LOG(ERR, "Vector::PushBack() fail - _listenerGUID");
  return added;
}

bool RegisterManager::RemoveListener(IRegisterListener* listener) {
  if (!listener) {
    REG_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", "listener != NULL", 0, 0, 0, 0);
    return false;
  }
  uint64_t id = listener->GetID();
  if (id == 0) {
    REG_LOG(ERR, "Invalid GUID");
    return false;
  }
  if (_locker.IsNull()) return _listenerGUID.Remove(id);
  _locker->Lock();
  bool removed = _listenerGUID.Remove(id);
  _locker->Unlock();
  return removed;
}

template <class Call>
void RegisterManager::Dispatch(Call call) {
  if (!_locker.IsNull()) _locker->Lock();
  Vector<uint64_t> ids = _listenerGUID;
  if (!_locker.IsNull()) _locker->Unlock();
  IVListenerMgr* listeners = IBaseApi::GetBaseFactory()->GetListenerManager();
  for (uint32_t i = 0; i < ids.Size(); ++i) {
    IRegisterListener* listener =
        ids[i] ? dynamic_cast<IRegisterListener*>(listeners->Get(ids[i])) : nullptr;
    if (!listener) {
      REG_LOG(ERR, "listener is NULL, idx:%d", static_cast<int>(i));
      continue;
    }
    call(listener);
  }
}

void RegisterManager::FireOnRegister(VString puid, const Vector<VString>& bindings,
                                     ISipHeaders* headers, int refreshInterval) {
  Dispatch([&](IRegisterListener* l) { l->OnRegister(puid, bindings, headers, refreshInterval); });
  if (_stackConfig->useTls && _sipStackMgr) {
    _sipStackMgr->SetTcpCloseListener(static_cast<ISipTcpCloseListener*>(this));
  }
}

void RegisterManager::FireOnRegisterError(VString puid, int statusCode, RegError error,
                                          ISipHeaders* headers) {
  RegistrationSet* set = FindRegistrationSet(puid.GetConstData());
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid.GetConstData());
    return;
  }
  if (!set->refreshTimer.IsNull()) {
    IBaseApi::GetBaseFactory()->GetTimerManager()->KillTimer(set->refreshTimer.Get());
  }
  if (set->regType == RT_REGISTER && !StopRegInfo()) REG_LOG(ERR, "StopRegInfo() fail");
  Dispatch([&](IRegisterListener* l) { l->OnRegisterError(puid, statusCode, error, headers); });
}

void RegisterManager::FireOnAddRegistering(VString puid) {
  Dispatch([&](IRegisterListener* l) { l->OnAddRegistering(puid); });
}

void RegisterManager::FireOnAddRegister(VString puid, const Vector<VString>& bindings,
                                        ISipHeaders* headers, int refreshInterval) {
  Dispatch(
      [&](IRegisterListener* l) { l->OnAddRegister(puid, bindings, headers, refreshInterval); });
}

void RegisterManager::FireOnAddRegisterError(VString puid, int statusCode, RegError error,
                                             ISipHeaders* headers) {
  Dispatch([&](IRegisterListener* l) { l->OnAddRegisterError(puid, statusCode, error, headers); });
}

void RegisterManager::FireOnUnregister(VString puid, RegError error) {
  RegistrationSet* set = FindRegistrationSet(puid.GetConstData());
  if (!set) {
    REG_LOG(WARN, "Can't find RegistrationSet for %s", puid.GetConstData());
    return;
  }
  bool own = set->puid.Compare(puid) == 0;
  VRefPtr<ISipRequest> requestOfRecord = set->lastRequest;
  if (own) {
    if (set == &_registrationSets[0] && !StopRegInfo()) REG_LOG(WARN, "StopRegInfo() fail");
    if (!StopRefresh(puid.GetConstData())) REG_LOG(WARN, "StopRefresh() fail");
  } else {
    RemoveRegistrationSet(puid.GetConstData());
  }
  Dispatch([&](IRegisterListener* l) { l->OnUnregister(puid, error); });
  if (!own) return;
  // A listener may have registered anew meanwhile: only the record reported goes.
  RegistrationSet* again = FindRegistrationSet(puid.GetConstData());
  if (again && again->puid.Compare(puid) == 0 &&
      again->lastRequest.Get() == requestOfRecord.Get()) {
    RemoveRegistrationSet(puid.GetConstData());
  }
}

void RegisterManager::FireOnUnregisterError(VString puid, int statusCode, RegError error,
                                            ISipHeaders* headers) {
  Dispatch([&](IRegisterListener* l) { l->OnUnregisterError(puid, statusCode, error, headers); });
  RegistrationSet* set = FindRegistrationSet(puid.GetConstData());
  if (!set) {
    REG_LOG(ERR, "Can't find RegistrationSet for %s", puid.GetConstData());
    return;
  }
  VString own = set->puid;
  RemoveRegistrationSet(own.GetConstData());
}

void RegisterManager::FireOnRefreshing(VString puid) {
  Dispatch([&](IRegisterListener* l) { l->OnRefreshing(puid); });
}

void RegisterManager::FireOnRefresh(VString puid, const Vector<VString>& bindings,
                                    ISipHeaders* headers, int refreshInterval) {
  Dispatch([&](IRegisterListener* l) { l->OnRefresh(puid, bindings, headers, refreshInterval); });
}

void RegisterManager::FireOnRefreshError(VString puid, int statusCode, RegError error,
                                         ISipHeaders* headers) {
  Dispatch([&](IRegisterListener* l) { l->OnRefreshError(puid, statusCode, error, headers); });
}

void RegisterManager::FireOnFetchBindings(Vector<VString>& bindings) {
  Dispatch([&](IRegisterListener* l) { l->OnFetchBindings(bindings); });
}

void RegisterManager::FireOnFetchBindingsError(int error) {
  Dispatch([&](IRegisterListener* l) { l->OnFetchBindingsError(error); });
}
