// Target of event-driver messages. Implemented by the owners of work that runs on a driver;
// both handlers run on the driver's thread. Message numbers belong to the listener's owner.
#ifndef ZT_EVENT_DRIVER_MSG_LISTENER_H
#define ZT_EVENT_DRIVER_MSG_LISTENER_H

#include "ZTTypes.h"

class ZTEventDriver;
class ZTEventDriverArg;

class ZTEventDriverMsgListener {
 public:
  // A synchronous message: the sender waits until this returns; data is the sender's.
  virtual void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) = 0;
  // An asynchronous message.
  virtual void onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) = 0;
  virtual ~ZTEventDriverMsgListener() {}
};

#endif
