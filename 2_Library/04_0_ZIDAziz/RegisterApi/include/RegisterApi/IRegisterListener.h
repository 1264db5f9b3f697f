// What the register manager reports of its registrations. Listeners are kept by identifier:
// one that has gone away is skipped. Stack thread.
#ifndef REGISTERAPI_IREGISTERLISTENER_H
#define REGISTERAPI_IREGISTERLISTENER_H

#include <stdint.h>

#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class ISipHeaders;

enum RegError : int32_t {
  RE_NONE = 0,
  RE_UNREGISTERED = 1,
  RE_REQUEST_FAILED = 2,
  RE_CONTACT_MISMATCH = 3,
  RE_EXPIRED = 4,
  RE_TIMEOUT = 5,
  RE_ERROR_RESPONSE = 6,
  RE_AUTH_REPEATED = 7,
  RE_RESERVED_8 = 8,
  RE_RESERVED_9 = 9,
  RE_KEEPALIVE_FAILED = 10,
  RE_TCP_CLOSED = 11,
  RE_REGINFO_TERMINATED = 12,
};

// headers: of the response concerned, valid during the call, null without one; bindings: the
// Contact values of the 2xx; refreshInterval: the refresh period in ms.
class IRegisterListener : public VListener {
 public:
  virtual void OnRegister(VString puid, const Vector<VString>& bindings, ISipHeaders* headers,
                          int refreshInterval) = 0;
  virtual void OnRegisterError(VString puid, int statusCode, RegError error,
                               ISipHeaders* headers) = 0;
  virtual void OnAddRegistering(VString puid) = 0;
  virtual void OnAddRegister(VString puid, const Vector<VString>& bindings, ISipHeaders* headers,
                             int refreshInterval) = 0;
  virtual void OnAddRegisterError(VString puid, int statusCode, RegError error,
                                  ISipHeaders* headers) = 0;
  virtual void OnUnregister(VString puid, RegError error) = 0;
  virtual void OnUnregisterError(VString puid, int statusCode, RegError error,
                                 ISipHeaders* headers) = 0;
  virtual void OnRefreshing(VString puid) = 0;
  virtual void OnRefresh(VString puid, const Vector<VString>& bindings, ISipHeaders* headers,
                         int refreshInterval) = 0;
  virtual void OnRefreshError(VString puid, int statusCode, RegError error,
                              ISipHeaders* headers) = 0;
  virtual void OnFetchBindings(const Vector<VString>& bindings) = 0;
  virtual void OnFetchBindingsError(int error) = 0;
};

#endif
