// The DHCPv6 information client (RFC 8415 18.2.6): asks for the SIP server names and
// addresses and the DNS servers without address assignment, one request at a time,
// retransmitted with the RFC back-off; the Reply's options to the listener. The factory's one
// object; Stack thread only.
#ifndef NETUTILAPI_IDHCP6INFORMER_H
#define NETUTILAPI_IDHCP6INFORMER_H

#include "BaseApi/VListener.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "NetUtilApi/IDhcp6Option.h"

class IDhcp6InformEventListener : public VListener {
 public:
  // The Reply's options 21, 22 and 23, decoded, in message order; the list is the client's.
  virtual void OnReceiveResult(Vector<VRefPtr<IDhcp6Option> >& options) = 0;
  // Called before the client lets the request go: a new request from here is refused.
  virtual void OnError(Dhcp6ErrorType error) = 0;
};

class IDhcp6Informer {
 public:
  // localIpIndex -1: the main local address; timeout < 1: 60000 ms; server "": ff02::1:2;
  // ports 0: 547 (server) and 546 (client). 0 when sent, else a Dhcp6ErrorType and the
  // listener is not called.
  virtual int SendDhcpInformRequest(IDhcp6InformEventListener* listener, int localIpIndex,
                                    int timeout, VString server, unsigned short serverPort,
                                    unsigned short clientPort) = 0;
  // Stops the running request without telling its listener.
  virtual void Uninit() = 0;
  virtual ~IDhcp6Informer() = default;
};

#endif
