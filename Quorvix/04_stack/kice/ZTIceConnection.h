// What an ICE connection hears from its ports and its checker: gathering results, received
// data, keep-alive and path failures, the selected pair and the outcome of the checks. Calls
// come on the connection's event-driver thread, except fireReceiveData and handleConnectionError
// (a port's receiving thread).
#ifndef ZT_ICE_CONNECTION_H
#define ZT_ICE_CONNECTION_H

#include <sys/socket.h>

#include "ZTCandidate.h"
#include "ZTIceTypes.h"
#include "ZTObject.h"
#include "ZTString.h"

class ZTIcePort;

class ZTIceConnection : public ZTObject {
 public:
  virtual ~ZTIceConnection() {}

  virtual void handleGatherState(ZTIcePort*, zt_candidate_type, ZTString, ZTString, zt_u16, zt_gather_state,
                                 zt_gather_code) {}
  virtual void fireReceiveData(const unsigned char*, zt_u32, zt_s32, sockaddr*) {}
  virtual void handleKeepaliveError(zt_connection_error) {}
  virtual void handleConnectionError(zt_connection_error) {}
  virtual void handleCreatePermissionFail() {}
  virtual void handleAllocationRefreshFail() {}
  virtual bool setConnectedPair(ZTCandidatePair*) { return false; }
  virtual void handleConnectionEstablished() {}
  virtual void handleConnectionFailed() {}
};

#endif
