// One STUN/TURN transaction: a request we sent (client: resent over UDP on a doubling or fixed
// schedule until its time-out) or one we received (server: kept until answered). Made and
// driven on the agent's event-driver thread; its timers fire there.
#ifndef ZT_STURN_TRANSACTION_H
#define ZT_STURN_TRANSACTION_H

#include "ZTMutex.h"
#include "ZTObject.h"
#include "ZTRefPtr.h"
#include "ZTString.h"
#include "ZTSturnMessage.h"
#include "ZTSturnTransactionHost.h"
#include "ZTTimer.h"
#include "ZTTimerListener.h"

class ZTSturnTransaction : public ZTTimerListener, public ZTObject {
 public:
  ZTSturnTransaction(ZTSturnMessage* request, bool client, const ZTString& peerAddress, zt_u16 peerPort,
                     ZTSturnStunClientListener* listener);
  ~ZTSturnTransaction() override;
  ZTSturnTransaction(const ZTSturnTransaction&) = delete;
  ZTSturnTransaction& operator=(const ZTSturnTransaction&) = delete;

  void onTimer(ZTTimer* timer) override;

  bool startRetransmission(ZTSturnTransactionHost* agent, zt_u32 rto, zt_u32 limit, zt_u32 factor, bool fixedInterval);
  bool stopRetransmission();
  bool startTimeoutCheck(ZTSturnTransactionHost* agent, zt_u32 timeout);
  bool stopTimeoutCheck() { return stopRetransmission(); }

  bool checkResponse(ZTSturnMessage* response) const;
  bool matchRequest(ZTSturnMessage* request) const;
  bool matchTransactionId(const unsigned char* id) const;

  ZTSturnMessage* getRequest() const { return m_request.get(); }
  void getPeerAddress(ZTString& ip, zt_u16* port) const;
  bool isClient() const { return m_client; }
  ZTSturnStunClientListener* getListener() const { return m_listener; }
  void clearListener() { m_listener = nullptr; }
  zt_u32 getRetransmissions() const { return m_retransmissions; }
  zt_u32 getRto() const { return m_rto; }
  zt_u32 getLimit() const { return m_limit; }
  zt_u32 getFactor() const { return m_factor; }
  bool isFixedInterval() const { return m_fixedInterval; }
  // Set on a request re-sent after a long-term challenge: it is challenged at most once.
  void setAuthRetried() { m_authRetried = true; }
  bool isAuthRetried() const { return m_authRetried; }
  // How many 438 answers with a fresh nonce this request's chain has been re-sent for.
  void setStaleRetries(zt_u32 n) { m_staleRetries = n; }
  zt_u32 getStaleRetries() const { return m_staleRetries; }

  void preventDestroy() { m_preventDestroy.lock(); }
  void permitDestroy() { m_preventDestroy.unlock(); }
  ZTMutex* getPreventDestroyLock() { return &m_preventDestroy; }

 private:
  bool armTimer(ZTTimer** slot, zt_u32 ms, const char* createFail, const char* setFail);
  static void dropTimer(ZTTimer** slot);
  void resend();

  ZTSturnTransactionHost* m_agent;
  ZTSturnStunClientListener* m_listener;
  ZTRefPtr<ZTSturnMessage> m_request;
  bool m_client;
  unsigned char* m_transactionId;
  ZTString m_peerAddress;
  zt_u16 m_peerPort;
  zt_u32 m_rto;
  zt_u32 m_limit;
  zt_u32 m_factor;
  zt_u32 m_retransmissions;
  zt_u32 m_finalWait;
  ZTTimer* m_retransmitTimer;
  ZTTimer* m_timeoutTimer;
  bool m_fixedInterval;
  ZTMutex m_preventDestroy;
  bool m_stopped;
  bool m_authRetried;
  zt_u32 m_staleRetries = 0;
};

#endif
