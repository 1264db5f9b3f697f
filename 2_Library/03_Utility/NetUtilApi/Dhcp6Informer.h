// The DHCPv6 information client: one Information-request at a time from a UDP socket bound to
// the chosen local IPv6 address, retransmitted with the RFC 8415 15 back-off until the matching
// Reply or the time-out. Stack thread only.
#ifndef NETUTILAPI_DHCP6INFORMER_H
#define NETUTILAPI_DHCP6INFORMER_H

#include <stdint.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/Dhcp6Packet.h"
#include "NetUtilApi/IDhcp6Informer.h"

class Dhcp6Informer : public IDhcp6Informer, public IVTimerListener, public IVSocketListener {
 public:
  Dhcp6Informer() = default;
  ~Dhcp6Informer() override;
  Dhcp6Informer(const Dhcp6Informer&) = delete;
  Dhcp6Informer& operator=(const Dhcp6Informer&) = delete;

  int SendDhcpInformRequest(IDhcp6InformEventListener* listener, int localIpIndex, int timeout,
                            VString server, unsigned short serverPort,
                            unsigned short clientPort) override;
  void Uninit() override;
  int OnTimer(IVTimer* timer) override;
  int OnSocketEvent(IVSocket* socket, int event, int error) override;

  // The Information-request: type 11, a fresh transaction id, option 6 asking for 21, 22, 23.
  int CreateDhcpRequest(Dhcp6Packet** out);

  // The next retransmission interval after previous, with rand in -10..10 (percent), held
  // at 120 s (RFC 8415 15: MRT) and cut to what is left before the deadline.
  static int NextInterval(int previous, int rand, unsigned long long now, unsigned long long deadline);

 private:
  void OnReceive(IVSocket* socket);
  void OnWritable();
  int Send();
  bool ArmTimer(int ms);
  IDhcp6InformEventListener* Listener();
  void Fail(IDhcp6InformEventListener* listener, Dhcp6ErrorType error);

  VRefPtr<IVSockAddr> _server;
  VRefPtr<Dhcp6Packet> _request;
  VRefPtr<IVStream> _encoded;
  bool _sent = false;
  VRefPtr<IVTimer> _timer;
  unsigned long long _deadline = 0;
  int _interval = 0;
  VRefPtr<IVSocket> _socket;
  uint64_t _listenerId = 0;
};

#endif
