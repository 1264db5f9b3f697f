// The signalling service through which the peer-call engine meets its peers: start, log in and
// out, messages and calls. Its events reach the listener on the driver given to start.
#ifndef ZT_SIGNALER_H
#define ZT_SIGNALER_H

#include "ZTRefPtr.h"
#include "ZTSignalerConnection.h"
#include "ZTSignalerEventListener.h"
#include "ZTSingletonFinalizer.h"
#include "ZTString.h"

class ZTEventDriver;

class ZTSignaler : public ZTSingletonFinalizer {
 public:
  virtual bool setSignalServer(ZTString ip, zt_u16 port, ZTString extra) = 0;
  virtual bool setAccountManagingServer(ZTString ip, zt_u16 port, ZTString extra) = 0;
  virtual void setIncomingAuthPassword(ZTString password) = 0;
  virtual void setLocalIp(ZTString ip) = 0;
  virtual bool start(ZTSignalerEventListener* listener, ZTEventDriver* driver) = 0;
  virtual void stop() = 0;
  virtual bool createAccount(ZTString id, ZTString password) = 0;
  virtual bool deleteAccount(ZTString id, ZTString password) = 0;
  virtual bool login(ZTString id, ZTString password, zt_s32 timeoutMs) = 0;
  virtual bool logout() = 0;
  virtual bool getBuddyList() = 0;
  virtual bool addBuddy(ZTString id, ZTString name) = 0;
  virtual bool modifyBuddy(ZTString id, ZTString name) = 0;
  virtual bool removeBuddy(ZTString id) = 0;
  virtual bool startSubscription(ZTString id) = 0;
  virtual bool stopSubscription(ZTString id) = 0;
  virtual bool sendMessage(ZTString to, ZTString text) = 0;
  virtual bool createConnection(ZTRefPtr<ZTSignalerConnection>& connection) = 0;
  virtual bool getLocalAddress(ZTString& ip, zt_u16* port) = 0;
  virtual ~ZTSignaler();

  // The process's one signalling service, the IMS adapter (built on first use).
  static ZTSignaler& getSingleton();
};

#endif
