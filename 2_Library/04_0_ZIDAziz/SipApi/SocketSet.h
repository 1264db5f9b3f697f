// The TCP (or TLS) connections of one TCP transceiver: the listening socket, the channels of
// accepted and outgoing connections, and the outgoing connections still waiting for their
// connect with their queued packets and connect timer. Chooses the connection each request
// and response leaves on, holds the connection limit and the hosts policy, and tells the
// stack's TCP connect and close listeners. Made by SipFactory::CreateSocketSet, owned by its
// TcpTransceiver; stack thread only.
#ifndef SIPAPI_SOCKETSET_H
#define SIPAPI_SOCKETSET_H

#include <stdint.h>
#include <sys/socket.h>

#include <vector>

#include "BaseApi/IRef.h"
#include "BaseApi/IVSockAddr.h"
#include "BaseApi/IVSocket.h"
#include "BaseApi/IVTimer.h"
#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "BaseApi/Vector.h"
#include "KorvaneApi/ISipPacket.h"
#include "KorvaneApi/ISipPacketList.h"
#include "SipTransportListeners.h"

class ISipTcpConnectListener;
class ISipTcpCloseListener;
class TcpChannel;

class SocketSet : public IRef,
                  public IVSocketListener,
                  public ITcpChannelCloseListener,
                  public IVTimerListener {
 public:
  enum { FOUND = 0, NOT_FOUND = -1, LOOKUP_ERROR = -5 };
  enum { CONNECTION_NEW = 0, CONNECTION_WAITING = 1, CONNECTION_FAIL = 2 };
  // Time an accepted connection has to bring its first complete SIP message.
  static constexpr uint32_t kFirstMessageMs = 10000;

  struct ConnectionWaitings {
    VRefPtr<ISipPacketList> packets;
    VRefPtr<IVSockAddr> destination;
    VRefPtr<IVSocket> socket;
    VRefPtr<IVTimer> timer;
  };
  struct SocketOption {
    int name;
    unsigned char* value;
    int length;
    int level;
  };

  SocketSet();
  ~SocketSet() override;
  SocketSet(const SocketSet&) = delete;
  SocketSet& operator=(const SocketSet&) = delete;

  int Start(IVSockAddr* local, bool useTls, bool* bindFailed);
  void Stop();
  void SetTcpEventListener(ITcpChannelListener* listener) { _tcpEventListenerId = ListenerId(listener); }
  void SetMaxChannelCount(uint32_t count);
  void SetTcpConnectionTimeout(uint32_t ms) { _tcpConnectionTimeout = ms; }
  IVSocket* GetServerSocket() { return _svrSocket.Get(); }
  void SetClientSocketOpt(int name, const void* value, int length, int level);
  bool SendRequest(ISipPacket* packet);
  bool SendResponse(ISipPacket* packet);
  int FindConnection(IVSockAddr* address, TcpChannel** channel);
  bool FindConnection(VString local, VString global, VString branch, TcpChannel** channel);
  void CloseChannel(TcpChannel* channel);
  void SetTcpConnectListener(ISipTcpConnectListener* l) { _tcpConnectListenerId = ListenerId(l); }
  void SetTcpCloseListener(ISipTcpCloseListener* l) { _tcpCloseListenerId = ListenerId(l); }
  void AddTcpConnectListener(ISipTcpConnectListener* l);
  void AddTcpCloseListener(ISipTcpCloseListener* l);
  void RemoveTcpConnectListener(ISipTcpConnectListener* l);
  void RemoveTcpCloseListener(ISipTcpCloseListener* l);
  void SetTcpChannelReusingType(int type) { _reusingType = type; }
  uint32_t GetChannelCount() const { return _channels.Size(); }
  uint32_t GetWaitingCount() const { return _connectionWaitings.Size(); }

  int OnSocketEvent(IVSocket* socket, int event, int error) override;
  void OnChannelClosed(TcpChannel* channel, int code) override;
  int OnTimer(IVTimer* timer) override;

 private:
  // A new plain or TLS socket; a TLS client socket checks the server's certificate against
  // peerName (null for an accepting socket).
  bool MakeSocket(const char* peerName, IVSocket** out);
  void OnAccept(IVSocket* socket);
  void OnConnect(IVSocket* socket);
  void OnError(IVSocket* socket, int code);
  int CreateConnection(IVSockAddr* destination, IVSocket** socket, IVTimer** timer,
                       int* waitingIndex);
  bool QueueOnConnection(ISipPacket* packet, IVSockAddr* destination);
  bool SetSocketToChannel(IVSocket* socket, TcpChannel** channel, IVSockAddr* peer = nullptr);
  // At the connection limit: closes the accepted connection that has gone longest without a
  // complete message, one that never sent any before the others; false when none may go.
  // newcomer: the far end of the new accepted connection, null for one of ours.
  bool PushOutIdleAccepted(IVSockAddr* newcomer);
  void FireConnected();
  // peer: of the channel that closed, null when unknown.
  void FireClosed(IVSockAddr* peer);
  void ClearOptions();

  uint32_t _maxChannelCount;
  VRefPtr<IVSocket> _svrSocket;
  bool _useSamePort;
  uint64_t _tcpEventListenerId;
  Vector<VRefPtr<TcpChannel> > _channels;
  uint32_t _tcpConnectionTimeout;
  bool _useTls;
  Vector<ConnectionWaitings> _connectionWaitings;
  uint64_t _tcpConnectListenerId;
  Vector<uint64_t> _tcpConnectListenerIds;
  uint64_t _tcpCloseListenerId;
  Vector<uint64_t> _tcpCloseListenerIds;
  int _reusingType;
  Vector<SocketOption> _clientSocketOptions;
  VResource _resource;
};

#endif
