// What the P2P port and the relay port share: the fields of a port, the checks it sends and
// answers, the selection datagram (sent again until the peer's traffic confirms it, answered by
// the controlled side), data from the selected peer only, keep-alive and reliable UDP over its
// path. Each port adds its own gathering, stopping and the way it sorts the agent's reports.
// Threads as in ZTIcePort.h.
#ifndef ZT_ICE_PORT_BASE_H
#define ZT_ICE_PORT_BASE_H

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>

#include "ZTBuffer.h"
#include "ZTIcePort.h"
#include "ZTLinkedList.h"
#include "ZTMutex.h"
#include "ZTRelUdpSocket.h"
#include "ZTStunDatagramTransceiver.h"
#include "ZTSturnAgent.h"
#include "ZTSturnAgentListener.h"
#include "ZTTimer.h"
#include "ZTTimerListener.h"

class ZTIcePortBase : public ZTIcePort,
                      public ZTSturnServerListener,
                      public ZTSturnStunClientListener,
                      public ZTTimerListener {
 public:
  // Keep-alive interval and time-out must exceed this (ms).
  static const zt_u32 DEFAULT_STUN_RTO = 500;
  static const zt_u32 kCheckTimeoutMs = 8000;
  static const zt_u32 kCheckRtoMs = 500;
  // The controlling side sends the selection datagram again until the peer's traffic on the
  // selected pair shows that it arrived: first after kSelectionRetryMs, each wait twice the one
  // before up to kSelectionRetryCapMs, for at most kSelectionWindowMs (the connection's default
  // set-up time, the longest the controlled side waits for it).
  static const zt_u32 kSelectionRetryMs = 200;
  static const zt_u32 kSelectionRetryCapMs = 1600;
  static const zt_u32 kSelectionWindowMs = 10000;
  // The controlled side keeps what a peer that passed a check sends before its selection
  // arrives (the selection may have been lost and come again), up to this many datagrams and
  // bytes, and hands it on once that pair is selected.
  static const zt_u32 kEarlyDatagrams = 32;
  static const zt_u32 kEarlyBytes = 65536;

  ZTIcePortBase();
  ~ZTIcePortBase() override;

  bool create(zt_connection_role role, ZTString localAddress, zt_u16 localPort, zt_u32 scopeId,
              zt_candidate_type category, ZTString serverAddress, zt_u16 serverPort, ZTString serverUser,
              ZTString serverPassword, ZTEventDriver* driver, ZTIceConnection* connection, ZTIceChecker* checker,
              ZTString localUfrag, ZTString localPassword, zt_u32 keepaliveInterval, zt_u32 keepaliveTimeout,
              zt_u32 sendBufferSize, zt_u32 recvBufferSize) override;
  void destroy() override;
  bool setRole(zt_connection_role role) override;
  bool setRemotefrag(ZTString ufrag, ZTString password) override;
  bool setState(zt_port_state state) override;
  bool sendCheck(ZTCandidatePair* pair, bool useCandidate) override;
  bool sendResponse(ZTIcePort* port, ZTSturnMessage* request, bool error) override;
  bool sendDummy(ZTCandidatePair* pair) override;
  bool sendData(ZTString address, zt_u16 port, const unsigned char* data, zt_u32 length) override;
  bool sendKeepAlive(ZTString address, zt_u16 port, bool fixedInterval) override;
  void getLocalAddress(ZTString& address, zt_u16* port) override;
  bool setSendBufferSize(zt_u32 size);
  bool setRecvBufferSize(zt_u32 size);
  zt_u32 getSendBufferSize() override;
  zt_u32 getRecvBufferSize() override;
  ZTCandidatePair* findResponsePair(ZTSturnMessage* request) override;

  bool enableReliability(zt_u16 peerMaxSegmentSize, zt_u16 peerMaxOutstandingSegs, zt_u16 maxSegmentSize,
                         zt_u16 maxOutstandingSegs, zt_u8 retransmissionCount, zt_u8 cumulativeAckSeqDelta,
                         zt_u16 retransmissionTimeout, zt_u16 cumulativeAckTimeout) override;
  bool disableReliability() override;
  bool startReliableTransmission();
  zt_s32 onTxData(ZTRelUdpSocket* socket, const zt_u8* segment, zt_u32 length, const sockaddr* destination,
                  socklen_t destinationLength, void* context) override;
  void onRelUdpSocketEvent(ZTRelUdpSocket* socket, int events, void* context) override;
  void onRecvUnreliableData(ZTRelUdpSocket*, const zt_u8*, zt_u32, void*) override {}

  // ZTSturnServerListener: the dummy, data and reliable segments (receiving thread).
  void onReceiveData(ZTSturnAgent* agent, const unsigned char* data, zt_u32 length, zt_s32 family,
                     sockaddr* source) override;
  // The selection's re-send timer (driver thread).
  void onTimer(ZTTimer* timer) override;

  // Datagrams dropped in the connected state because they came from anyone but the selected
  // pair's remote address.
  zt_u32 getStrangerCount() const { return m_strangers.load(); }
  // The peer's traffic on the selected pair showed that the selection arrived.
  bool isSelectionConfirmed() const { return m_selection_confirmed.load(); }
  // Datagrams kept before the selection, and those that did not fit.
  zt_u32 getEarlyCount();
  zt_u32 getEarlyDroppedCount() const { return m_early_dropped.load(); }

  zt_port_state getState() const { return m_state.load(); }
  zt_connection_role getRole() const { return m_role; }
  bool isCreated() const { return m_driver != nullptr; }
  ZTSturnAgent* getAgent() const { return m_agent; }
  ZTRelUdpSocket* getReliableSocket() const { return m_reliable_socket; }

 protected:
  // The differences of the two kinds of port.
  virtual zt_candidate_type maxCategory() const = 0;
  virtual zt_sturn_impl_type agentType() const = 0;
  virtual bool checkServer() { return true; }
  virtual const char* name() const = 0;

  // The outcome of a check (request with MESSAGE-INTEGRITY): a checker report below state 2,
  // a keep-alive outcome in state 2. timeout tells a time-out from an error response.
  void checkOutcome(ZTSturnMessage* response, ZTSturnMessage* request, bool success, bool timeout, ZTString srcIp,
                    zt_u16 srcPort);
  // A check from the peer: to the checker below state 2, answered at once in state 2.
  void checkRequest(ZTSturnMessage* request, ZTString srcIp, zt_u16 srcPort);
  // Ends the hand-over of a dummy in flight and lets no new one start (before the receiving
  // thread is stopped).
  void cancelDummyHandover();
  void stopTransport(bool deallocate);
  // Local address, buffer sizes (0 keeps the system's), start.
  bool startTransceiver();
  static bool hasIntegrity(ZTSturnMessage* message);
  // XOR-MAPPED-ADDRESS of a response (logged when missing).
  static bool mappedAddress(ZTSturnMessage* response, ZTString& address, zt_u16* port);
  void setReliablePeer(const ZTString& address, zt_u16 port);
  // The source is the selected peer (the reliable peer fields, set when the pair was selected).
  bool fromSelectedPeer(const sockaddr* source) const;
  bool isLocalUfrag(const unsigned char* data, zt_u32 length) const;
  // The selection datagram, or the controlled side's answer to it: the remote ufrag.
  bool sendRemoteUfrag(const ZTString& address, zt_u16 port);
  void dropStranger(const sockaddr* source);
  // Data from the selected peer in the connected state: to the reliable socket or the connection.
  void deliverData(const unsigned char* data, zt_u32 length, zt_s32 family, sockaddr* source);
  // A source that passed a check on this port (it knows the local password).
  void rememberCheckedPeer(const ZTString& address, zt_u16 port);
  bool isCheckedPeer(const sockaddr* source);
  // Keeps a datagram that came before the selection; false when it is not kept.
  bool keepEarly(const unsigned char* data, zt_u32 length, const sockaddr* source);
  // Once connected: the kept datagrams of the selected peer, in their order; the rest is dropped.
  void deliverEarly();
  void clearEarly();
  void deleteReliableSocketLocked();
  void handoverDummy(ZTHandleDummyData* dummy);

  ZTString m_local_address;
  zt_u16 m_local_port;
  zt_u32 m_scope_id;
  ZTString m_server_address;
  zt_u16 m_server_port;
  ZTString m_server_user, m_server_password;
  ZTString m_local_ufrag, m_local_password;
  ZTString m_remote_ufrag, m_remote_password;
  zt_candidate_type m_category;
  zt_connection_role m_role;
  std::atomic<zt_port_state> m_state;
  ZTSturnAgent* m_agent;
  ZTEventDriver* m_driver;
  ZTStunDatagramTransceiver* m_transceiver;
  ZTIceConnection* m_connection;
  ZTIceChecker* m_checker;
  ZTLinkedList* m_request_list;
  zt_u32 m_keepalive_interval;
  zt_u32 m_keepalive_timeout;
  zt_u32 m_send_buffer_size, m_recv_buffer_size;
  ZTRelUdpSocket* m_reliable_socket;
  ZTRelUdpConnectionParameters m_reliable_peer;

  // Guards the reliable socket against its deletion while another thread sends or feeds it.
  ZTMutex m_reliable_lock;
  // The dummy being handed to the checker, if any; closing refuses new ones.
  ZTMutex m_dummy_lock;
  ZTHandleDummyData* m_dummy_in_flight;
  bool m_closing;

  // The selection on the controlling side: where it went, when, the next wait (driver thread);
  // whether the peer's traffic confirmed it (receiving thread).
  ZTTimer* m_selection_timer;
  ZTString m_selection_address;
  zt_u16 m_selection_port;
  zt_u64 m_selection_sent_at;
  zt_u32 m_selection_wait;
  std::atomic<bool> m_selection_confirmed;
  std::atomic<zt_u32> m_strangers;

  // Controlled side, before the selection (m_early_lock): the sources that passed a check,
  // and the datagrams they sent, in arrival order, their bytes one after another in a pool.
  struct EarlyDatagram {
    sockaddr_storage source;
    zt_u32 offset;
    zt_u32 length;
  };
  static const zt_u32 kCheckedPeers = 8;
  ZTMutex m_early_lock;
  sockaddr_storage m_checked_peers[kCheckedPeers];
  zt_u32 m_checked_count;
  EarlyDatagram m_early[kEarlyDatagrams];
  zt_u32 m_early_count;
  zt_u32 m_early_used;
  ZTBuffer m_early_pool;
  std::atomic<zt_u32> m_early_dropped;
};

#endif
