// The DHCPv6 information client: one Information-request at a time from a UDP socket bound to
// the chosen local IPv6 address, first sent after a random delay of up to INF_MAX_DELAY and
// retransmitted with the RFC 8415 15 back-off (each with its Elapsed Time option) until the
// matching Reply or the time-out. Stack thread only.
#ifndef NETUTILAPI_DHCP6INFORMER_H
#define NETUTILAPI_DHCP6INFORMER_H

#include <netinet/in.h>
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
  // Whether a datagram's sender may be the server asked.
  bool FromServer(const sockaddr_in6& from);
  void OnWritable();
  // The first transmission, after the delay (or when the socket takes it after all).
  void SendFirst(IDhcp6InformEventListener* listener);
  // The encoded request and its Elapsed Time option (RFC 8415 21.9), sent to the server.
  int Send();
  bool ArmTimer(int ms);
  IDhcp6InformEventListener* Listener();
  void Fail(IDhcp6InformEventListener* listener, Dhcp6ErrorType error);

  VRefPtr<IVSockAddr> _server;
  VRefPtr<Dhcp6Packet> _request;
  VRefPtr<IVStream> _encoded;
  bool _sent = false;
  bool _blocked = false;  // the first send would block: the writable event sends it
  unsigned long long _firstSent = 0;
  VRefPtr<IVTimer> _timer;
  unsigned long long _deadline = 0;
  int _interval = 0;
  VRefPtr<IVSocket> _socket;
  uint64_t _listenerId = 0;
};

#endif
