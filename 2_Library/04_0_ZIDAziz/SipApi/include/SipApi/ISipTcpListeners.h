// How the SIP transport reports its TCP connections upwards (the IMS engine, the registration):
// set and added through the stack manager, kept by identifier. Stack thread.
#ifndef SIPAPI_ISIPTCPLISTENERS_H
#define SIPAPI_ISIPTCPLISTENERS_H

#include "BaseApi/IVSockAddr.h"
#include "BaseApi/VListener.h"

class ISipTcpConnectListener : public VListener {
 public:
  // An outgoing connection became a channel; the count of channels after it.
  virtual void OnTcpChannelConnected(unsigned int connectionCount) = 0;
};

class ISipTcpCloseListener : public VListener {
 public:
  // A channel closed and its packets are not sent again; the count left.
  virtual void OnTcpChannelClosed(unsigned int connectionCount) = 0;
  // The same with the peer of the connection that closed (null when unknown); a listener
  // that cares which connection it was takes this one.
  virtual void OnTcpChannelClosedFrom(unsigned int connectionCount, IVSockAddr* peer) {
    (void)peer;
    OnTcpChannelClosed(connectionCount);
  }
};

#endif
