// Re-sends a re-INVITE or UPDATE of a call that got 491 after the random back-off of RFC 3261
// 14.1; one per call, owned by the call, which is its listener. IMS thread.
#ifndef VOIPAPI_PENDINGREQUESTSENDER_H
#define VOIPAPI_PENDINGREQUESTSENDER_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "VoipApi/IVoipFactory.h"

struct PendingInfo {
  IInviteSession* session;  // tells entries apart only
  VString method;
  VRefPtr<IVTimer> timer;
  bool isHold;
};

class PendingRequestSender : public VResource, public IVTimerListener {
 public:
  PendingRequestSender();
  ~PendingRequestSender() override;

  void SetListener(IPendingRequestListener* listener);
  bool AddPendingRequest(IInviteSession* session, const char* method, bool isCaller, bool isHold);
  static int CreatePendingInterval(bool isCaller);
  int FindPendingInfo(IVTimer* timer);
  int FindPendingInfo(IInviteSession* session);
  bool RemovePendingRequest(IInviteSession* session);
  void Clear();
  int OnTimer(IVTimer* timer) override;

  uint32_t GetRetryCount() const { return _retryCount; }
  uint32_t GetPendingCount() const { return _pending.Size(); }

 private:
  uint32_t _retryCount;
  uint32_t _retryLimit;
  uint64_t _listenerId;
  Vector<PendingInfo> _pending;
};

#endif
