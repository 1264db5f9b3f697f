// Public control of the SIP stack: starts and stops it from a QSipStackConfig and keeps the
// configuration in use for every component to read. Process-wide singleton from
// ISipFactory::GetSipStackManager. Stack thread.
#ifndef SIPAPI_ISIPSTACKMANAGER_H
#define SIPAPI_ISIPSTACKMANAGER_H

#include "BaseApi/IRef.h"
#include "BaseApi/VListener.h"
#include "BaseApi/VString.h"
#include "SipApi/QSipStackConfig.h"


// Told of errors the stack cannot handle itself: 1 a TCP connection failed, 3 a TCP connection
// closed under "UseRegOnWouldBlock", 4 the INVITE sessions' timer, 5 a message could not be
// handled for lack of an object, 6 an internal failure of the transport.
class ISipStackStateListener : public VListener {
 public:
  virtual void OnStackError(int code) = 0;
};

class ISipHeaders;
class ISipMessageSendingListener;
class ISipRequest;
class ISipResponse;
class ISipTcpCloseListener;
class ISipTcpConnectListener;
class ISipTransceiverManager;
class IVSockAddr;
class IVSocket;

class ISipStackManager : public IRef {
 public:
  // 0, or -26 already started, -3 internal, -2 no listener, -24 port 0, -23 no public URI,
  // -25 outbound proxy not a SIP or SIPS URI, or the transport's bind code.
  virtual int Start(QSipStackConfig config, ISipStackStateListener* listener) = 0;
  // The configuration in use; the defaults while stopped.
  virtual QSipStackConfig* GetConfig() = 0;
  virtual void Stop() = 0;
  virtual bool IsStarted() = 0;
  virtual bool GetLocalAddress(VString& address, unsigned int& port) = 0;
  virtual bool SetOutboundProxy(VString uri) = 0;
  virtual bool GetOutboundProxyAddress(VString& address, unsigned int& port) = 0;
  // Whether address and port are the user's own network (the outbound proxy's, the
  // registration's flow): the limits against strangers count these apart.
  virtual bool IsOwnNetwork(const VString& address, unsigned int port) = 0;
  // The automatic 100 Trying to INVITE.
  virtual void SetAutoSendTrying(bool on) = 0;
  virtual void SetUseViaKeepParameter(bool on) = 0;
  // Drops every queued retransmission without a report.
  virtual void RetransmissionInit() = 0;
  // socketType 1 UDP, 2 TCP listening, 3 TCP connections, 4 TLS listening, 5 TLS connections.
  virtual int SetSockOpt(int socketType, int option, const void* value, int length, int level) = 0;
  // Headers the running stack adds to every request (response) it sends; an identical pair is
  // kept once. The common headers last until Stop.
  virtual void AddCommonRequestHeader(const char* name, const char* value) = 0;
  virtual void AddCommonRequestHeaders(ISipHeaders* headers) = 0;
  virtual void AddCommonResponseHeader(const char* name, const char* value) = 0;
  virtual void AddCommonResponseHeaders(ISipHeaders* headers) = 0;
  // The first entry of that name.
  virtual void RemoveCommonRequestHeader(const char* name) = 0;
  virtual void RemoveCommonRespnoseHeader(const char* name) = 0;
  virtual void SetNatRefreshActivated(bool on) = 0;
  virtual bool GetNatRefreshActivated() = 0;
  // The common Contact: its first contact as a name-address, and its parameters (";name=value"
  // each) when it has any; false without a common Contact.
  virtual bool GetContact(VString& contact, VString& params) = 0;
  // Replaces the common Contact with a Contact header value (one or more contacts).
  virtual bool SetContact(const char* contact) = 0;
  virtual void SetTcpConnectListener(ISipTcpConnectListener* listener) = 0;
  virtual void SetTcpCloseListener(ISipTcpCloseListener* listener) = 0;
  virtual void SetTcpChannelReusingType(int type) = 0;
  virtual void AddTcpConnectListener(ISipTcpConnectListener* listener) = 0;
  virtual void RemoveTcpConnectListener(ISipTcpConnectListener* listener) = 0;
  virtual void AddTcpCloseListener(ISipTcpCloseListener* listener) = 0;
  virtual void RemoveTcpCloseListener(ISipTcpCloseListener* listener) = 0;
  // Asked for a User-Agent value before every message goes out; null removes it.
  virtual void SetSipMessageSendingListener(ISipMessageSendingListener* listener) = 0;
  // The last received request (response) of that method, the most recent of any method for
  // null; borrowed, null when none.
  virtual ISipRequest* GetLastReceivedRequest(const char* method) = 0;
  virtual ISipResponse* GetLastReceivedResponse(const char* method) = 0;
  virtual VString GetLastReceivedAlternativeServiceDoc() = 0;
  virtual int GetLastError() = 0;
  // Type 2: the UDP socket; any other type null.
  virtual IVSocket* GetSocket(int socketType, IVSockAddr* peer) = 0;
  virtual ISipTransceiverManager* GetTransceiverManager() = 0;
  virtual bool ChangeViaSentByToPublicAddr(VString address, unsigned int port) = 0;
  // A Service-Route (or Route) header value kept as the route set of the usages' requests.
  virtual void SetServiceRoute(VString serviceRoute) = 0;
  virtual void EnableTls() = 0;
  // Non-INVITE requests of that method (an ISipMethod number) sent and not finally answered
  // yet (their transactions trying or proceeding); 0 while stopped.
  virtual uint32_t GetPendingRequestCount(int method) = 0;
};

#endif
