// The reg-info processor: reads each reg-event document (RFC 3680) of the register manager's
// watcher, accepts or discards it by version, ends identities the network terminated and
// tells its state listener (the register engine) of shortened and probation bindings. Made by
// IRegisterEngineFactory; IMS thread.
#ifndef REGISTERENGINE_IREGINFOPROCESSOR_H
#define REGISTERENGINE_IREGINFOPROCESSOR_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

// Contacts the network reports as newly registered or terminated.
class IRegInfoListener : public VListener {
 public:
  virtual void OnRegInfoError(int code) = 0;
  virtual void OnRegInfoNotify(const Vector<VString>& contacts) = 0;
  virtual void OnRegInfoTerminated(const Vector<VString>& contacts) = 0;
};

// Both times in seconds.
class IRegInfoStateListener : public VListener {
 public:
  virtual void OnRefreshEvent(unsigned int expires) = 0;
  virtual void OnProbationEvent(unsigned int retryAfter) = 0;
};

class IRegInfoProcessor : public IRef {
 public:
  // 1 kept, 0 refused (null); kept by identifier.
  virtual int SetRegInfoListener(IRegInfoListener* listener) = 0;
  virtual int SetRegInfoStateListener(IRegInfoStateListener* listener) = 0;
};

#endif
