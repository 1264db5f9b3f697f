// Reliable UDP socket: every send becomes one sequenced data segment that the peer hands to its
// application once and in order; losses are repaired by timed and SACK-driven retransmission,
// and an idle own-socket connection is kept alive by NUL segments. Either owns a UDP socket
// (connect / listen + accept, with a handshake) or works through its owner's transmitter
// (setExtTransmitter, fed with rxData, connected at once).
// Any thread may call it: the owner's threads (send, recv, close), the receiving thread (rxData,
// or a ZTRelUdpSocketSelector's thread in own-socket mode) and the timer thread
// (ZTRelUdpTimerLooper). One lock guards the whole state; listener and transmitter calls are
// made without it.
#ifndef ZT_REL_UDP_SOCKET_H
#define ZT_REL_UDP_SOCKET_H

#include <netinet/in.h>
#include <sys/socket.h>

#include "ZTArray.h"
#include "ZTBuffer.h"
#include "ZTMutex.h"
#include "ZTObject.h"
#include "ZTRelUdpListener.h"
#include "ZTRelUdpTypes.h"
#include "ZTSelector.h"
#include "ZTTypes.h"

class ZTLinkedList;
class ZTRelUdpSocketSelector;
class ZTSelector;
class ZTSocket;

// One window slot of the send side.
struct _send_element_t {
  zt_u8 acknowledged;      // 255 never used, 0 outstanding, 1 acknowledged
  zt_u8 retransmissions;   // timed retransmissions so far
  zt_u8 sack_retransmissions;
  zt_u8 remain_sack;       // SACK reports still needed before a fast retransmission
  zt_u32 length;           // header included
  zt_u64 deadline;         // retransmission deadline, 0 when not armed
  zt_u64 resent_at;        // the last retransmission, timed or on a SACK; 0 when none
  zt_u8* segment;          // into m_send_buffer; null when acknowledged
  zt_u8 pins;              // transmissions in progress from the slot without the lock
};

class ZTRelUdpSocket : public ZTObject {
 public:
  // Bytes of the segment header and of a SYN.
  static const zt_u32 kHeaderSize = 4;
  static const zt_u32 kSynSize = 18;
  // Bytes read from the own socket at most (longer datagrams are cut).
  static const zt_u32 kMaxDatagram = 4096;
  // Receive slots are sized from what the peer announces, but never beyond these: half the
  // 16-bit sequence space (past it older and newer cannot be told apart), and the payload of
  // the longest datagram this runtime reads.
  static const zt_u16 kMaxPeerWindow = 32768;
  static const zt_u16 kMaxPeerSegmentSize = kMaxDatagram - kHeaderSize;

  ZTRelUdpSocket();
  ~ZTRelUdpSocket();
  ZTRelUdpSocket(const ZTRelUdpSocket&) = delete;
  ZTRelUdpSocket& operator=(const ZTRelUdpSocket&) = delete;

  void setListener(ZTRelUdpListener* listener, void* context);
  void setEventMask(zt_rel_udp_event mask);

  // Own-socket mode.
  bool socket(zt_s32 family, bool nonBlocking);
  bool bind(const struct sockaddr* addr, socklen_t length);
  zt_ret connect(const struct sockaddr* peer, socklen_t length);
  bool listen();
  zt_ret accept();
  // One unreliable datagram to the peer over the own socket.
  zt_s32 sendto(const void* data, zt_u32 length);
  zt_s32 recvfrom(void* buf, zt_u32 size);

  // External mode.
  bool setExtTransmitter(ZTRelUdpExtTransmitter* tx, ZTRelUdpConnectionParameters params, void* context);
  void rxData(const zt_u8* data, zt_u32 length, const struct sockaddr* from, socklen_t fromLength);

  // The payload length, or a negative code; one call sends one segment.
  zt_s32 send(const void* data, zt_u32 length);
  // Bytes of one segment, 0 when the socket closed while waiting, or a negative code.
  zt_s32 recv(void* buf, zt_u32 size, bool peek);
  bool close();

  zt_ret setSockOpt(zt_rel_udp_socket_option option, const void* value, zt_u32 size);
  zt_ret getSockOpt(zt_rel_udp_socket_option option, void* value, zt_u32* size);

  int getFd();
  zt_ret getSockName(struct sockaddr* addr, socklen_t* length);
  zt_ret getPeerName(const struct sockaddr** addr, socklen_t* length);
  zt_s32 getLastError();

  // Internal: the timer thread's entry (timers of the data path), once per pass.
  void checkTimer(zt_u64 now);

  // Internal, own-socket mode: the ZTSelector callback (context: the socket), the intake of one
  // datagram, the event report after a selector pass, and the selectors that wait on the socket.
  static void socketEventCB(int fd, zt_selector_event_type events, void* context);
  void processSocketEvent(int fd, zt_selector_event_type events);
  void checkEvent();
  bool addSelector(ZTRelUdpSocketSelector* selector);
  bool removeSelector(ZTRelUdpSocketSelector* selector);
  // True when a selector pass must not wait (unread data or room to write that the mask reports).
  bool hasPendingEvent();

  // Read-only views for the owner and tests.
  int getState();
  zt_u16 getLastSentSeq();
  zt_u16 getLastAckSeq();
  zt_u16 getLastInSeq();
  zt_u64 getRetransmittedRecvCount();

 private:
  friend class ZTRelUdpSocketSelector;

  // A segment to send once the lock is released.
  struct Outgoing {
    zt_u8 bytes[6 + 249];
    zt_u32 length;
  };

  // Connection.
  bool allocSendSide();
  void freeSendSide();
  bool allocRecvSide(zt_u16 window, zt_u16 segmentSize);
  void freeRecvSide();
  bool listenLocked(bool first);
  void buildSyn(zt_u8* out, zt_u8 flags);
  void armSynElement(const zt_u8* syn, zt_u64 now);
  void establishLocked(zt_u64 now);
  void handleSyn(const zt_u8* seg, zt_u32 len, const struct sockaddr* from, socklen_t fromLength);
  void handleRst();
  bool isPeerLocked(const struct sockaddr* from, socklen_t fromLength);
  void dispatch(const zt_u8* seg, zt_u32 len, const struct sockaddr* from, socklen_t fromLength);
  // A time-out or failure closes the connection (external mode: at once, with RUSE_CLOSED;
  // own-socket mode: through the selectors). The socket may be gone when it returns.
  void closeWithCallback();
  // Internal close (an RST to the peer first when sendRst and a connection exists); true when
  // this call closed it.
  bool internalClose(bool sendRst);
  void restartLocked();
  // Three RST segments, 50 ms apart; the result of the last send.
  zt_s32 sendReset(const struct sockaddr* to, socklen_t toLength);
  void notify(int events);
  void wakeSelectors();
  void wakeWaker();
  zt_ret waitEvent(bool* indication);
  zt_ret waitConnected(int handshakeState);
  bool closePendingInWait();

  // Data path.
  zt_s32 transmit(const zt_u8* seg, zt_u32 len, const struct sockaddr* to, socklen_t toLength, int retransmission);
  zt_s32 transmitToPeer(const zt_u8* seg, zt_u32 len, int retransmission);
  // Sends the data of a window slot without the lock (the slot stays pinned meanwhile).
  // *raised becomes 1 when a send refused for that pin may now go ahead.
  zt_s32 transmitSlotUnlocked(zt_u32 slot, int retransmission, zt_s32* raised);
  bool allocSequenceLocked(zt_u16* seq);
  void handleData(const zt_u8* seg, zt_u32 len, zt_u64 now);
  void handleAck(const zt_u8* seg, zt_u32 len, zt_u64 now);
  void handleNul(const zt_u8* seg, zt_u32 len, zt_u64 now);
  // Cumulative part of an ACK or SACK; true when the writable indication was raised.
  bool ackCumulativeLocked(zt_u16 number, bool sack, zt_u64 now);
  // Fast retransmission of what a SACK reports missing; true when writable was raised again.
  bool walkSack(const zt_u8* seg, zt_u32 headerLength, zt_u16 number, zt_u64 now);
  void buildAckLocked(Outgoing* out);
  void buildSackLocked(Outgoing* out);
  // Sends an ACK (or a SACK when something is missing); notes it acknowledged on success.
  bool sendAcknowledgement(bool sack);
  void sendNull(zt_u64 now);
  void logSegment(bool out, const zt_u8* seg, zt_u32 len, const struct sockaddr* addr, int retransmission);

  // Configuration.
  int m_af;
  bool m_nonblocking;
  zt_u16 m_max_outstanding_segs;
  zt_u16 m_max_segment_size;
  zt_u8 m_retransmission_count;
  zt_u8 m_outofseq_delta;
  zt_u8 m_cumulative_ack_seq_delta;
  zt_u16 m_retransmission_timeout;
  zt_u16 m_cumulative_ack_timeout;
  zt_u16 m_null_timeout;
  zt_rel_udp_event m_event_mask;
  ZTRelUdpListener* m_listener;
  void* m_listener_context;
  bool m_ext_mode;
  ZTRelUdpExtTransmitter* m_tx;
  void* m_tx_context;

  // Peer.
  struct sockaddr_in m_peer4;
  struct sockaddr_in6 m_peer6;
  struct sockaddr* m_peer;
  socklen_t m_peer_len;
  zt_u16 m_peer_max_outstanding_segs;
  zt_u16 m_peer_max_segment_size;

  // Connection state and pending indications.
  int m_state;
  bool m_connected;
  bool m_accept;
  bool m_readable;
  bool m_writable;
  bool m_close_pending;
  bool m_restart_listen;
  bool m_in_looper;
  bool m_pin_refused;  // a send was refused because its slot was still being transmitted

  // Send side.
  ZTArray<_send_element_t> m_send_elements;
  ZTBuffer m_send_buffer;
  zt_u16 m_last_sent_seq;
  zt_u16 m_last_ack_seq;
  _send_element_t m_null_element;
  zt_u8 m_null_segment[kHeaderSize];

  // Receive side: slots of (flag, length, segment).
  ZTBuffer m_recv_buffer;
  zt_u32 m_recv_slots;
  zt_u32 m_recv_slot_size;
  zt_u16 m_last_inseq;
  zt_u16 m_last_recv_seq;
  zt_u16 m_last_acked_inseq;
  zt_u16 m_last_read;
  zt_u16 m_last_sack_seq;
  zt_u64 m_retransmitted_recv_count;
  // A segment came again after it was acknowledged: the peer missed that acknowledgement.
  bool m_ack_lost;

  // Timers (ticks, 0 when not armed).
  zt_u64 m_null_send_time;
  zt_u64 m_null_expire_time;
  zt_u64 m_cum_ack_time;

  // Own-socket mode.
  ZTSocket* m_socket;
  ZTSocket* m_waker;
  struct sockaddr_in m_waker_addr;
  ZTSelector* m_selector;
  ZTLinkedList* m_selectors;
  ZTMutex* m_selectors_lock;

  // Guards everything above (recursive).
  ZTMutex m_mutex;
};

#endif
