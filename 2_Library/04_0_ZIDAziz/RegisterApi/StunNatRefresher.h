// Keeps the NAT binding of the SIP signalling flow open with STUN Binding requests sent raw
// from the SIP UDP socket to the outbound proxy, and reports an answer with another public
// address, an error answer, a time-out or a failed send. Plays the session's listener and
// transceiver and the retransmitter's handler itself. Held by value by the register manager;
// stack thread only.
#ifndef REGISTERAPI_STUNNATREFRESHER_H
#define REGISTERAPI_STUNNATREFRESHER_H

#include <stdint.h>

#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "RegisterApi/IStunNatRefreshListener.h"
#include "SipTransportListeners.h"
#include "StunApi/IStunMessage.h"
#include "StunApi/IStunRetransmitter.h"
#include "StunApi/IStunSession.h"

class INameAddress;
class ISipTransceiverManager;
class IVSockAddr;

class StunNatRefresher : public IStunSessionListener,
                         public IStunTransceiver,
                         public IStunRetransmissionHandler,
                         public IVTimerListener,
                         public ISipRawPacketListener {
 public:
  StunNatRefresher();
  ~StunNatRefresher() override;
  StunNatRefresher(const StunNatRefresher&) = delete;
  StunNatRefresher& operator=(const StunNatRefresher&) = delete;

  // interval in ms; mappedAddress/mappedPort: the public address the NAT is expected to keep.
  bool StartKeepAlive(int interval, IStunNatRefreshListener* listener, VString mappedAddress,
                      unsigned int mappedPort);
  bool StopKeepAlive();
  // The period the last start was given, in ms.
  int Interval() const { return _interval; }

  // IStunSessionListener
  void OnReceiveRequest(IStunSession* session, StunTransactionID* id, StunPeerInfo* peer) override;
  void OnReceiveResponse(IStunSession* session, StunTransactionID* id, StunPeerInfo* peer) override;
  void OnTimeoutRequest(IStunSession* session, StunTransactionID* id, StunPeerInfo* peer) override;
  void OnErrorRequest(IStunSession* session, StunTransactionID* id, StunPeerInfo* peer,
                      int reason) override;
  void OnErrorIndication(IStunSession* session, IStunMessage* message, int reason) override;

  // IStunTransceiver
  void SetListener(IStunTransceiverListener* listener) override;
  bool SendData(StunPeerInfo* peer, unsigned char* transactionId, void* data, unsigned int length,
                int rto, int rc, int rm) override;

  // IStunRetransmissionHandler
  bool RetransmitPacket(unsigned char* data, unsigned int length, int channel, VString ip,
                        unsigned short port) override;
  void SetRetransmissionTimer(unsigned int milliseconds, IStunRetransmitter* retransmitter) override;
  void FireOnTimeout(unsigned char* transactionId, int channel, VString ip,
                     unsigned short port) override;

  // IVTimerListener
  int OnTimer(IVTimer* timer) override;

  // ISipRawPacketListener
  bool OnReceiveRawPacket(int transport, unsigned char* bytes, unsigned int length,
                          IVSockAddr* from) override;

 private:
  // The outbound proxy as a socket address, kept alive by holder; null on failure (logged).
  IVSockAddr* Destination(VRefPtr<INameAddress>& holder);
  int SendBindingRequest();
  bool RawSend(unsigned char* data, unsigned int length, IVSockAddr* destination);
  void Raise(StunNatRefreshResult result);
  void RemoveRecord(StunTransactionID* id);

  uint64_t _listenerId = 0;
  VRefPtr<IStunSession> _session;
  VRefPtr<IStunRetransmitter> _retransmitter;
  IStunTransceiverListener* _transceiverListener = nullptr;
  ISipTransceiverManager* _transceiverManager = nullptr;
  VRefPtr<IStunMessage> _bindingRequest;
  VRefPtr<IVTimer> _keepAliveTimer;
  VRefPtr<IVTimer> _retransmissionTimer;
  VString _mappedAddress;
  unsigned int _mappedPort = 0;
  int _interval = 0;
};

#endif
