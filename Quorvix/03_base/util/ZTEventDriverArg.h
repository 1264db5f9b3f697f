// Argument of an event-driver message: reference counted, so the driver can hold it while the
// message is queued and until its handler has returned. Message owners derive their
// argument classes from it; any thread creates one.
#ifndef ZT_EVENT_DRIVER_ARG_H
#define ZT_EVENT_DRIVER_ARG_H

#include "ZTRefObj.h"

class ZTEventDriverArg : public ZTRefObj {
 protected:
  virtual ~ZTEventDriverArg() {}
};

#endif
