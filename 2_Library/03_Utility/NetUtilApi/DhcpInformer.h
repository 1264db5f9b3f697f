// The DHCPv4 INFORM client: one request at a time from a UDP socket bound to the chosen local
// IPv4 address, retransmitted with doubling intervals until the time-out. Stack thread only.
#ifndef NETUTILAPI_DHCPINFORMER_H
#define NETUTILAPI_DHCPINFORMER_H

#include <netinet/in.h>
#include <stdint.h>

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "NetUtilApi/DhcpPacket.h"
#include "NetUtilApi/IDhcpInformer.h"

class DhcpInformer : public IDhcpInformer, public IVTimerListener, public IVSocketListener {
 public:
  DhcpInformer() = default;
  ~DhcpInformer() override;
  DhcpInformer(const DhcpInformer&) = delete;
  DhcpInformer& operator=(const DhcpInformer&) = delete;

  int SendDhcpInformRequest(DhcpOptionCode* codes, unsigned int count,
                            IDhcpInformEventListener* listener, int localIpIndex, int timeout,
                            int interval, VString server, unsigned short serverPort,
                            unsigned short clientPort) override;
  void Uninit() override;
  int OnTimer(IVTimer* timer) override;
  int OnSocketEvent(IVSocket* socket, int event, int error) override;

  int CreateDhcpRequest(DhcpPacket** out, DhcpOptionCode* codes, unsigned int count,
                        int localIpIndex);

 private:
  void OnReceive(IVSocket* socket, int error);
  // Whether a datagram's sender may be the server asked.
  bool FromServer(const sockaddr_in& from);
  // Encodes the stored request and sends it to the server; the send's result.
  int SendRequest();
  bool ArmTimer(int ms);
  IDhcpInformEventListener* Listener();

  VRefPtr<IVSockAddr> _server;
  uint32_t _xid = 0;
  VRefPtr<DhcpPacket> _request;
  VRefPtr<IVTimer> _timer;
  uint64_t _listenerId = 0;
  int _retransmissions = 0;
  unsigned long long _deadline = 0;
  int _interval = 0;
  VRefPtr<IVSocket> _socket;
};

#endif
