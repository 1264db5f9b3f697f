// The registration listeners and the events raised to them.
#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVTimerManager.h"
#include "RegisterLog.h"
#include "RegisterManager.h"
#include "SipStackManager.h"

bool RegisterManager::AddListener(IRegisterListener* listener) {
  return _listenerGUID.Add(listener, true);
}

bool RegisterManager::RemoveListener(IRegisterListener* listener) {
  return _listenerGUID.Remove(listener);
}

void RegisterManager::FireOnRegister(VString puid, const Vector<VString>& bindings,
                                     ISipHeaders* headers, int refreshInterval) {
  Dispatch([&](IRegisterListener* l) { l->OnRegister(puid, bindings, headers, refreshInterval); });
  // Over TCP as over TLS a closed connection must reach us, so that we refresh on a new one.
  if (_sipStackMgr) _sipStackMgr->SetTcpCloseListener(static_cast<ISipTcpCloseListener*>(this));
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
  // The user signed out whatever the answer: the watch of the registration ends before the
  // listeners hear it (one may register anew).
  RegistrationSet* signedOut = FindRegistrationSet(puid.GetConstData());
  if (signedOut && signedOut == &_registrationSets[0] && signedOut->puid.Compare(puid) == 0 &&
      !StopRegInfo()) {
    REG_LOG(WARN, "StopRegInfo() fail");
  }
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
