// The UDP transceiver: one socket bound to a local address (IPv4 or IPv6 with its scope id),
// read on its own selector thread. Started and stopped by its owner (subsystem 20's ports);
// sendTo may be called from any thread. The descriptor is used and closed under m_socketLock
// only: a send that met the close could go out on the next socket given that number.
#ifndef ZT_STUN_DATAGRAM_TRANSCEIVER_H
#define ZT_STUN_DATAGRAM_TRANSCEIVER_H

#include <atomic>

#include "ZTMutex.h"
#include "ZTSocket.h"
#include "ZTStunTransceiver.h"
#include "ZTStunTransceiverSelector.h"

class ZTStunDatagramTransceiver : public ZTStunTransceiver {
 public:
  static const zt_u32 kReceiveSize = 2048;

  ZTStunDatagramTransceiver();

  bool setLocalAddress(ZTString ip, zt_u16 port, zt_u32 scopeId) override;
  bool start();
  void stop();
  bool isAvailable() override { return m_available.load(std::memory_order_acquire); }
  bool getSocket(ZTSocket** socket);
  bool getLocalAddressInfo(ZTString& ip, zt_u16* port) override;
  bool sendTo(const unsigned char* data, zt_u32 length, ZTString ip, zt_u16 port) override;
  bool setDscpField(zt_u8 dscp) override;
  bool setSocketSendBufferSize(zt_u32 size) override;
  bool setSocketRecvBufferSize(zt_u32 size) override;
  zt_u32 getSocketSendBufferSize();
  zt_u32 getSocketRecvBufferSize();

 protected:
  ~ZTStunDatagramTransceiver() override;

 private:
  friend class ZTStunTransceiverProbe;  // tests reach the selector

  static void onSockEvent(int fd, zt_selector_event_type events, void* arg);
  bool initiateSocket();
  bool applyBufferSize(int option, zt_u32 size, const char* current, const char* setText, const char* getFail,
                       const char* setFail);
  zt_u32 readBufferSize(int option, const char* getFail);

  std::atomic<bool> m_available;
  ZTMutex m_socketLock;  // taken last: only log lines are written under it
  ZTSocket m_socket;
  unsigned char m_buffer[kReceiveSize];
  ZTString m_localAddress;
  zt_u16 m_localPort;
  zt_u32 m_scopeId;
  int m_family;
  ZTStunTransceiverSelector* m_selector;
};

#endif
