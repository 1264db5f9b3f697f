// The connectivity checks of one ICE connection: pairs local and remote candidates, checks the
// waiting pairs every 100 ms, answers the peer's checks and settles on one pair. Created and
// driven by the connection on its event-driver thread; the ports report to it there.
#ifndef ZT_ICE_CHECKER_H
#define ZT_ICE_CHECKER_H

#include "ZTCandidate.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTObject.h"
#include "ZTString.h"
#include "ZTSturnMessage.h"
#include "ZTTimerListener.h"

class ZTIcePort;

class ZTIceChecker : public ZTObject, public ZTTimerListener, public ZTEventDriverMsgListener {
 public:
  ZTIceChecker() {}
  ~ZTIceChecker() override {}

  void onTimer(ZTTimer*) override {}
  void onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg, void* data) override;
  void onPostMessage(ZTEventDriver*, zt_u32, ZTEventDriverArg*) override {}

  // Virtual so that a port can be tested against a recording checker.
  virtual void handleCheckingReqeust(ZTIcePort*, ZTSturnMessage*, ZTString, zt_u16) {}
  virtual void handleCheckingResponse(ZTCandidatePair*, ZTString, zt_u16, ZTString, zt_u16, bool) {}
  virtual void handleDummyData(ZTIcePort*, ZTString, zt_u16, ZTString) {}
};

#endif
