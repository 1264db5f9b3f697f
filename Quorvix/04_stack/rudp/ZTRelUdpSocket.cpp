// Reliable UDP socket: set-up, handshake, external mode, segment dispatch, reset and close,
// options and the own-socket event machinery. The data path is in ZTRelUdpSocketData.cpp.
#include "ZTRelUdpSocket.h"

#include <arpa/inet.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTLinkedList.h"
#include "ZTLogger.h"
#include "ZTPlatform.h"
#include "ZTRelUdpSegment.h"
#include "ZTRelUdpSocketSelector.h"
#include "ZTRelUdpTimerLooper.h"
#include "ZTSelector.h"
#include "ZTSocket.h"

using namespace ztrudp;

namespace {

const zt_u32 kSelectorWaitMs = 100;

bool stateHasPeerConnection(int state) {
  return state == RUSS_CONNECTING || state == RUSS_SYN_RECEIVED || state == RUSS_ACCEPTING ||
         state == RUSS_CONNECTED;
}

}  // namespace

ZTRelUdpSocket::ZTRelUdpSocket()
    : m_af(AF_INET),
      m_nonblocking(true),
      m_max_outstanding_segs(512),
      m_max_segment_size(1500),
      m_retransmission_count(8),
      m_outofseq_delta(5),
      m_cumulative_ack_seq_delta(3),
      m_retransmission_timeout(500),
      m_cumulative_ack_timeout(200),
      m_null_timeout(10000),
      m_event_mask(-1),
      m_listener(nullptr),
      m_listener_context(nullptr),
      m_ext_mode(false),
      m_tx(nullptr),
      m_tx_context(nullptr),
      m_peer(nullptr),
      m_peer_len(0),
      m_peer_max_outstanding_segs(0),
      m_peer_max_segment_size(0),
      m_state(RUSS_NONE),
      m_connected(false),
      m_accept(false),
      m_readable(false),
      m_writable(false),
      m_close_pending(false),
      m_restart_listen(false),
      m_in_looper(false),
      m_pin_refused(false),
      m_last_sent_seq(0),
      m_last_ack_seq(65535),
      m_recv_slots(0),
      m_recv_slot_size(0),
      m_last_inseq(0),
      m_last_recv_seq(0),
      m_last_acked_inseq(0),
      m_last_read(0),
      m_last_sack_seq(0),
      m_retransmitted_recv_count(0),
      m_ack_lost(false),
      m_null_send_time(0),
      m_null_expire_time(0),
      m_cum_ack_time(0),
      m_socket(nullptr),
      m_waker(nullptr),
      m_selector(nullptr),
      m_selectors(nullptr),
      m_selectors_lock(nullptr) {
  memset(&m_peer4, 0, sizeof m_peer4);
  memset(&m_peer6, 0, sizeof m_peer6);
  memset(&m_null_element, 0, sizeof m_null_element);
  m_null_element.acknowledged = 255;
  memset(m_null_segment, 0, sizeof m_null_segment);
  memset(&m_waker_addr, 0, sizeof m_waker_addr);
  m_mutex.init(true);
}

ZTRelUdpSocket::~ZTRelUdpSocket() {
  ZTRelUdpTimerLooper::getSingleton().removeSocket(this);
  // Selectors that still list the socket forget it, so none of them touches it later.
  if (m_selectors_lock) {
    for (;;) {
      m_selectors_lock->lock();
      ZTRelUdpSocketSelector* s =
          m_selectors->isEmpty() ? nullptr : static_cast<ZTRelUdpSocketSelector*>(m_selectors->removeHead());
      m_selectors_lock->unlock();
      if (!s) break;
      s->forgetSocket(this);
    }
  }
  if (m_state != RUSS_NONE) close();
  delete m_selector;
  delete m_socket;
  delete m_waker;
  delete m_selectors;
  delete m_selectors_lock;
  ZT_LOGI("Last Received Sequence: %d", m_last_recv_seq);
  ZT_LOGI("Last In-Sequence: %d", m_last_inseq);
  ZT_LOGI("Total Retransmitted segs: %d", static_cast<zt_s32>(m_retransmitted_recv_count));
}

void ZTRelUdpSocket::setListener(ZTRelUdpListener* listener, void* context) {
  ZT_LOGI("setListener(0x%x, 0x%x)", static_cast<zt_u32>(reinterpret_cast<uintptr_t>(listener)),
          static_cast<zt_u32>(reinterpret_cast<uintptr_t>(context)));
  ZTScopedMutex g(&m_mutex);
  m_listener = listener;
  m_listener_context = context;
}

void ZTRelUdpSocket::setEventMask(zt_rel_udp_event mask) {
  ZT_LOGI("setEventMask(%d)", mask);
  ZTScopedMutex g(&m_mutex);
  m_event_mask = mask;
}

// ---- own socket ----

bool ZTRelUdpSocket::socket(zt_s32 family, bool nonBlocking) {
  ZTScopedMutex g(&m_mutex);
  if (m_state != RUSS_NONE || m_ext_mode) {
    ZT_LOGW("Socket is already created");
    return false;
  }
  if (family != AF_INET && family != AF_INET6) {
    ZT_LOGW("Invalid Address Family %d", family);
    return false;
  }
  ZTSocket* sock = new ZTSocket();
  if (!sock) return false;
  if (!sock->socket(family, SOCK_DGRAM, 0, true)) {
    ZT_LOGW("Fail to m_socket->socket()");
    delete sock;
    return false;
  }
  ZTSocket* waker = nullptr;
  ZTSelector* selector = nullptr;
  if (!nonBlocking) {
    waker = ZTRelUdpSocketSelector::openWaker(&m_waker_addr);
    selector = waker ? new ZTSelector() : nullptr;
    if (waker && (!selector || !selector->init() ||
                  !selector->addSocket(sock, ZT_SELECTOR_READ, &ZTRelUdpSocket::socketEventCB, this) ||
                  !selector->addSocket(waker, ZT_SELECTOR_READ, &ZTRelUdpSocketSelector::drainWaker, nullptr))) {
      ZT_LOGW("Fail to init m_selector");
      delete selector;
      selector = nullptr;
    }
    if (!selector) {
      delete waker;
      delete sock;
      return false;
    }
  }
  ZTLinkedList* list = new ZTLinkedList(4, false);
  ZTMutex* lock = new ZTMutex();
  if (!list || !lock || !lock->init(false)) {
    delete list;
    delete lock;
    delete selector;
    delete waker;
    delete sock;
    return false;
  }
  m_socket = sock;
  m_waker = waker;
  m_selector = selector;
  m_selectors = list;
  m_selectors_lock = lock;
  m_af = family;
  m_nonblocking = nonBlocking;
  m_state = RUSS_IDLE;
  return true;
}

bool ZTRelUdpSocket::bind(const struct sockaddr* addr, socklen_t length) {
  ZTScopedMutex g(&m_mutex);
  if (m_state != RUSS_IDLE) {
    ZT_LOGW("Invalid state %d", m_state);
    return false;
  }
  if (!m_socket->bind(addr, length)) {
    ZT_LOGW("Fail to bind()");
    return false;
  }
  return true;
}

bool ZTRelUdpSocket::allocSendSide() {
  const zt_u32 window = m_max_outstanding_segs;
  const zt_u64 bytes = static_cast<zt_u64>(window) * (m_max_segment_size + kHeaderSize);
  if (m_send_elements.getSize() == window && m_send_buffer.get() && m_send_buffer.getAllocSize() >= bytes) {
    // Kept from an earlier connection (a transmission may still read a slot): start afresh.
    for (zt_u32 i = 0; i < window; ++i) {
      _send_element_t& e = m_send_elements[i];
      const zt_u8 pins = e.pins;
      memset(&e, 0, sizeof e);
      e.acknowledged = 255;
      e.pins = pins;
    }
    return true;
  }
  freeSendSide();
  if (window == 0 || !m_send_elements.alloc(window, nullptr)) {
    ZT_LOGW("Fail to alloc send elements array");
    return false;
  }
  for (zt_u32 i = 0; i < window; ++i) m_send_elements[i].acknowledged = 255;
  if (bytes > 0x7FFFFFFFu || !m_send_buffer.alloc(static_cast<zt_u32>(bytes), true)) {
    ZT_LOGW("Fail to alloc send buffer");
    m_send_elements.reset();
    return false;
  }
  return true;
}

void ZTRelUdpSocket::freeSendSide() {
  m_send_elements.reset();
  m_send_buffer.release();
}

bool ZTRelUdpSocket::allocRecvSide(zt_u16 window, zt_u16 segmentSize) {
  if (window == 0 || segmentSize == 0) {
    ZT_LOGW("Peer's window(%d) or segment size(%d) is invalid", window, segmentSize);
    return false;
  }
  const zt_u32 slots = window < kMaxPeerWindow ? window : kMaxPeerWindow;
  const zt_u32 payload = segmentSize < kMaxPeerSegmentSize ? segmentSize : kMaxPeerSegmentSize;
  const zt_u32 slotSize = payload + kHeaderSize + kSlotHeader;
  freeRecvSide();
  zt_u8* p = m_recv_buffer.alloc(slots * slotSize, true);
  if (!p) return false;
  for (zt_u32 i = 0; i < slots; ++i) slotFlag(p + i * slotSize) = kSlotNeverUsed;
  m_recv_slots = slots;
  m_recv_slot_size = slotSize;
  m_peer_max_outstanding_segs = window;
  m_peer_max_segment_size = segmentSize;
  return true;
}

void ZTRelUdpSocket::freeRecvSide() {
  m_recv_buffer.release();
  m_recv_slots = 0;
  m_recv_slot_size = 0;
}

void ZTRelUdpSocket::buildSyn(zt_u8* out, zt_u8 flags) {
  header(out, flags, kSynSize, 0);
  out[4] = m_retransmission_count;
  out[5] = m_outofseq_delta;
  out[6] = m_cumulative_ack_seq_delta;
  out[7] = 0;
  put16(out + 8, m_max_outstanding_segs);
  put16(out + 10, m_max_segment_size);
  put16(out + 12, m_retransmission_timeout);
  put16(out + 14, m_cumulative_ack_timeout);
  put16(out + 16, m_null_timeout);
}

// Slot 0 holds the SYN or SYN-ACK until it is answered; the timer retransmits it like data.
void ZTRelUdpSocket::armSynElement(const zt_u8* syn, zt_u64 now) {
  zt_u8* slot = m_send_buffer.get();
  memcpy(slot, syn, kSynSize);
  _send_element_t& e = m_send_elements[0];
  e.acknowledged = 0;
  e.retransmissions = 0;
  e.sack_retransmissions = 0;
  e.remain_sack = 1;
  e.length = kSynSize;
  e.deadline = now + m_retransmission_timeout;
  e.resent_at = 0;
  e.segment = slot;
}

zt_ret ZTRelUdpSocket::connect(const struct sockaddr* peer, socklen_t length) {
  if (ZT_IS_BAD_PTR(peer)) return ZT_RET_INVALID_ARG;
  m_mutex.lock();
  if (m_state != RUSS_IDLE) {
    ZT_LOGW("Invalid state %d", m_state);
    m_mutex.unlock();
    return -5;
  }
  const socklen_t need = m_af == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
  if (peer->sa_family != m_af || length < need) {
    ZT_LOGW("Peer address family is invalid");
    m_mutex.unlock();
    return ZT_RET_INVALID_ARG;
  }
  if (!allocSendSide()) {
    m_mutex.unlock();
    return ZT_RET_FAIL;
  }
  zt_u8 syn[kSynSize];
  buildSyn(syn, RUS_FLAG_SYN | RUS_FLAG_REL);
  if (m_af == AF_INET) {
    memcpy(&m_peer4, peer, sizeof m_peer4);
    m_peer = reinterpret_cast<struct sockaddr*>(&m_peer4);
  } else {
    memcpy(&m_peer6, peer, sizeof m_peer6);
    m_peer = reinterpret_cast<struct sockaddr*>(&m_peer6);
  }
  m_peer_len = need;
  // The state changes before the SYN leaves, so an answer that comes back at once finds it.
  armSynElement(syn, ZT_time_gettick());
  m_state = RUSS_CONNECTING;
  const bool blocking = !m_nonblocking;
  m_mutex.unlock();

  ZT_LOGI("Try to connect..");
  const zt_s32 r = transmit(syn, kSynSize, peer, need, 0);
  if (r < 0) {
    ZT_LOGW("Fail to send SYN segment. err = %d", r);
    ZTScopedMutex g(&m_mutex);
    m_state = RUSS_IDLE;
    m_peer = nullptr;
    m_peer_len = 0;
    freeSendSide();
    return ZT_RET_FAIL;
  }
  if (!m_in_looper) {
    if (!ZTRelUdpTimerLooper::getSingleton().addSocket(this)) {
      ZT_LOGW("Fail to add socke to timer looper");
      close();
      ZTScopedMutex g(&m_mutex);
      freeSendSide();
      return ZT_RET_FAIL;
    }
    m_in_looper = true;
  }
  if (!blocking) return ZT_RET_WOULD_BLOCK;
  return waitConnected(RUSS_CONNECTING);
}

// Blocking mode: until the handshake ends one way or the other.
zt_ret ZTRelUdpSocket::waitConnected(int handshakeState) {
  for (;;) {
    const zt_ret w = waitEvent(&m_connected);
    ZTScopedMutex g(&m_mutex);
    if (m_connected) {
      m_connected = false;
      return ZT_RET_OK;
    }
    if (w < 0 && m_state != handshakeState) return ZT_RET_FAIL;
  }
}

bool ZTRelUdpSocket::listenLocked(bool first) {
  if (m_state != RUSS_IDLE) {
    ZT_LOGW("Invalid state %d", m_state);
    return false;
  }
  if (!allocSendSide()) return false;
  m_state = RUSS_LISTENING;
  if (first) m_restart_listen = true;
  return true;
}

bool ZTRelUdpSocket::listen() {
  m_mutex.lock();
  const bool ok = listenLocked(true);
  m_mutex.unlock();
  if (!ok) return false;
  if (!m_in_looper) {
    if (!ZTRelUdpTimerLooper::getSingleton().addSocket(this)) {
      ZT_LOGW("Fail to add socket to timer looper");
      close();
      ZTScopedMutex g(&m_mutex);
      m_state = RUSS_IDLE;
      return false;
    }
    m_in_looper = true;
  }
  return true;
}

zt_ret ZTRelUdpSocket::accept() {
  m_mutex.lock();
  if (!m_nonblocking) {
    if (m_state != RUSS_LISTENING && m_state != RUSS_SYN_RECEIVED) {
      ZT_LOGW("Invalid state %d", m_state);
      m_mutex.unlock();
      return ZT_RET_FAIL;
    }
    while (!m_accept) {
      m_mutex.unlock();
      waitEvent(&m_accept);
      m_mutex.lock();
      if (m_state != RUSS_LISTENING && m_state != RUSS_SYN_RECEIVED) {
        ZT_LOGW("Invalid state %d", m_state);
        m_mutex.unlock();
        return ZT_RET_FAIL;
      }
    }
  }
  if (m_state == RUSS_LISTENING) {
    m_mutex.unlock();
    return ZT_RET_WOULD_BLOCK;
  }
  if (m_state != RUSS_SYN_RECEIVED) {
    ZT_LOGW("Invalid state %d", m_state);
    m_mutex.unlock();
    return ZT_RET_FAIL;
  }
  zt_u8 synAck[kSynSize];
  buildSyn(synAck, RUS_FLAG_SYN | RUS_FLAG_ACK | RUS_FLAG_REL);
  armSynElement(synAck, ZT_time_gettick());
  m_state = RUSS_ACCEPTING;
  m_accept = false;
  AddrCopy to = copyAddr(m_peer, m_peer_len);
  const bool blocking = !m_nonblocking;
  m_mutex.unlock();

  ZT_LOGI("Try to send SYN,ACK segment");
  const zt_s32 r = transmit(synAck, kSynSize, to.get(), to.length, 0);
  if (r < 0) {
    ZT_LOGW("Fail to send SYN,ACK segment. err = %d", r);
    ZTScopedMutex g(&m_mutex);
    if (m_state == RUSS_ACCEPTING) {
      m_state = RUSS_SYN_RECEIVED;
      m_send_elements[0].acknowledged = 255;
      m_send_elements[0].deadline = 0;
      m_send_elements[0].segment = nullptr;
    }
    return ZT_RET_FAIL;
  }
  if (!blocking) return ZT_RET_OK;
  return waitConnected(RUSS_ACCEPTING);
}

void ZTRelUdpSocket::establishLocked(zt_u64 now) {
  m_state = RUSS_CONNECTED;
  if (m_null_timeout != 0) {
    m_null_send_time = now + m_null_timeout / 2;
    m_null_expire_time = now + m_null_timeout;
  }
  m_writable = true;
  m_readable = false;
  m_connected = true;
}

// ---- external mode ----

bool ZTRelUdpSocket::setExtTransmitter(ZTRelUdpExtTransmitter* tx, ZTRelUdpConnectionParameters params,
                                       void* context) {
  if (ZT_IS_BAD_PTR(tx)) return false;
  {
    ZTScopedMutex g(&m_mutex);
    if (m_ext_mode && m_state != RUSS_NONE) {
      ZT_LOGI("External Transmitter alread has been set");
      return true;
    }
    if (m_state != RUSS_NONE) {
      ZT_LOGW("Socket is already created");
      return false;
    }
    if (params.af == AF_INET) {
      memcpy(&m_peer4, &params.addr4, sizeof m_peer4);
      m_peer = reinterpret_cast<struct sockaddr*>(&m_peer4);
      m_peer_len = sizeof m_peer4;
    } else if (params.af == AF_INET6) {
      memcpy(&m_peer6, &params.addr6, sizeof m_peer6);
      m_peer = reinterpret_cast<struct sockaddr*>(&m_peer6);
      m_peer_len = sizeof m_peer6;
    } else {
      ZT_LOGW("Parameter's af is invalid");
      return false;
    }
    m_tx = tx;
    m_tx_context = context;
    m_af = params.af;
    if (!allocSendSide() || !allocRecvSide(params.max_outstanding_segs, params.max_segment_size)) {
      freeSendSide();
      m_peer = nullptr;
      m_peer_len = 0;
      m_tx = nullptr;
      return false;
    }
  }
  if (!m_in_looper) {
    if (!ZTRelUdpTimerLooper::getSingleton().addSocket(this)) {
      ZT_LOGW("Fail to add socke to timer looper");
      ZTScopedMutex g(&m_mutex);
      freeSendSide();
      freeRecvSide();
      m_peer = nullptr;
      m_peer_len = 0;
      m_tx = nullptr;
      return false;
    }
    m_in_looper = true;
  }
  ZTScopedMutex g(&m_mutex);
  m_ext_mode = true;
  // No keep-alive in this mode: the owner watches the path itself.
  m_null_timeout = 0;
  m_last_ack_seq = 0;
  establishLocked(ZT_time_gettick());
  return true;
}

void ZTRelUdpSocket::rxData(const zt_u8* data, zt_u32 length, const struct sockaddr* from, socklen_t fromLength) {
  if (!data || length == 0 || !from) return;
  {
    ZTScopedMutex g(&m_mutex);
    if (!m_ext_mode || !isPeerLocked(from, fromLength)) return;
  }
  if (data[0] & RUS_FLAG_REL) {
    dispatch(data, length, from, fromLength);
    return;
  }
  m_mutex.lock();
  ZTRelUdpListener* l = m_listener;
  void* ctx = m_listener_context;
  m_mutex.unlock();
  if (l) l->onRecvUnreliableData(this, data, length, ctx);
}

bool ZTRelUdpSocket::isPeerLocked(const struct sockaddr* from, socklen_t fromLength) {
  if (m_state == RUSS_NONE || m_state == RUSS_IDLE || m_state == RUSS_CLOSED || !m_peer || !from) return false;
  if (from->sa_family != m_peer->sa_family) return false;
  if (m_peer->sa_family == AF_INET) {
    if (fromLength < static_cast<socklen_t>(sizeof(struct sockaddr_in))) return false;
    const struct sockaddr_in* a = reinterpret_cast<const struct sockaddr_in*>(from);
    return a->sin_addr.s_addr == m_peer4.sin_addr.s_addr && a->sin_port == m_peer4.sin_port;
  }
  if (fromLength < static_cast<socklen_t>(sizeof(struct sockaddr_in6))) return false;
  const struct sockaddr_in6* a = reinterpret_cast<const struct sockaddr_in6*>(from);
  return memcmp(&a->sin6_addr, &m_peer6.sin6_addr, sizeof a->sin6_addr) == 0 &&
         a->sin6_port == m_peer6.sin6_port && a->sin6_flowinfo == m_peer6.sin6_flowinfo &&
         a->sin6_scope_id == m_peer6.sin6_scope_id;
}

// ---- received segments ----

void ZTRelUdpSocket::dispatch(const zt_u8* seg, zt_u32 len, const struct sockaddr* from, socklen_t fromLength) {
  logSegment(false, seg, len, from, 0);
  const zt_u8 flags = seg[0];
  if (flags & RUS_FLAG_SYN) {
    handleSyn(seg, len, from, fromLength);
    return;
  }
  m_mutex.lock();
  const bool peer = isPeerLocked(from, fromLength);
  m_mutex.unlock();
  if (!peer) {
    ZT_LOGW("Received Segment's sender is not my peer");
    if (flags & (RUS_FLAG_PSH | RUS_FLAG_NUL)) sendReset(from, fromLength);
    return;
  }
  const zt_u64 now = ZT_time_gettick();
  if (flags & RUS_FLAG_NUL) {
    handleNul(seg, len, now);
  } else if (flags & RUS_FLAG_ACK) {
    handleAck(seg, len, now);
  } else if (flags & RUS_FLAG_PSH) {
    handleData(seg, len, now);
  } else if (flags & RUS_FLAG_RST) {
    handleRst();
  } else {
    ZT_LOGW("Unknown Segment!");
  }
}

void ZTRelUdpSocket::handleSyn(const zt_u8* seg, zt_u32 len, const struct sockaddr* from, socklen_t fromLength) {
  if (len < kSynSize) {
    ZT_LOGW("Received SYN's length(%d) is too short", len);
    return;
  }
  const bool ack = (seg[0] & RUS_FLAG_ACK) != 0;
  const zt_u16 window = get16(seg + 8);
  const zt_u16 segmentSize = get16(seg + 10);
  const zt_u64 now = ZT_time_gettick();
  m_mutex.lock();
  const int state = m_state;
  if (state == RUSS_LISTENING) {
    if (ack || !from) {
      m_mutex.unlock();
      return;
    }
    bool stored = false;
    if (from->sa_family == AF_INET && m_af == AF_INET && fromLength >= static_cast<socklen_t>(sizeof m_peer4)) {
      memcpy(&m_peer4, from, sizeof m_peer4);
      m_peer = reinterpret_cast<struct sockaddr*>(&m_peer4);
      m_peer_len = sizeof m_peer4;
      stored = true;
    } else if (from->sa_family == AF_INET6 && m_af == AF_INET6 &&
               fromLength >= static_cast<socklen_t>(sizeof m_peer6)) {
      memcpy(&m_peer6, from, sizeof m_peer6);
      m_peer = reinterpret_cast<struct sockaddr*>(&m_peer6);
      m_peer_len = sizeof m_peer6;
      stored = true;
    }
    if (!stored || !allocRecvSide(window, segmentSize)) {
      m_peer = nullptr;
      m_peer_len = 0;
      m_mutex.unlock();
      return;
    }
    m_retransmission_count = seg[4];
    m_outofseq_delta = seg[5];
    m_cumulative_ack_seq_delta = seg[6];
    m_retransmission_timeout = get16(seg + 12);
    m_cumulative_ack_timeout = get16(seg + 14);
    m_null_timeout = get16(seg + 16);
    m_state = RUSS_SYN_RECEIVED;
    m_accept = true;
    m_mutex.unlock();
    return;
  }
  if (stateHasPeerConnection(state)) {
    if (!isPeerLocked(from, fromLength)) {
      m_mutex.unlock();
      ZT_LOGW("Received SYN is not mine");
      sendReset(from, fromLength);
      return;
    }
    if (!ack || state == RUSS_SYN_RECEIVED) {
      m_mutex.unlock();
      return;
    }
    if (state == RUSS_ACCEPTING) {
      m_last_ack_seq = 0;
      _send_element_t& e = m_send_elements[0];
      e.acknowledged = 1;
      e.deadline = 0;
      e.segment = nullptr;
      establishLocked(now);
      m_mutex.unlock();
      return;
    }
    if (state == RUSS_CONNECTING) {
      if (!allocRecvSide(window, segmentSize)) {
        m_mutex.unlock();
        closeWithCallback();
        return;
      }
      m_last_ack_seq = 0;
      _send_element_t& e = m_send_elements[0];
      e.acknowledged = 1;
      e.deadline = 0;
      e.segment = nullptr;
      establishLocked(now);
    }
    // Connected: the ACK of the handshake was lost, send it again.
    m_mutex.unlock();
    if (!sendAcknowledgement(false)) {
      ZT_LOGW("Fail to send ACK!");
      if (state == RUSS_CONNECTING) closeWithCallback();
    }
    return;
  }
  m_mutex.unlock();
  ZT_LOGW("Received SYN but socket state is not LISTENING");
  sendReset(from, fromLength);
}

void ZTRelUdpSocket::handleRst() {
  ZT_LOGI("Receive RST from peer");
  {
    ZTScopedMutex g(&m_mutex);
    if (m_state == RUSS_CLOSED) return;
  }
  if (internalClose(false)) notify(RUSE_CLOSED);
}

// ---- reset and close ----

zt_s32 ZTRelUdpSocket::sendReset(const struct sockaddr* to, socklen_t toLength) {
  AddrCopy dest;
  if (to) {
    dest = copyAddr(to, toLength);
  } else {
    ZTScopedMutex g(&m_mutex);
    dest = copyAddr(m_peer, m_peer_len);
  }
  if (!dest.get()) return ZT_RET_FAIL;
  zt_u8 rst[kHeaderSize];
  header(rst, RUS_FLAG_RST | RUS_FLAG_REL, kHeaderSize, 0);
  zt_s32 r = ZT_RET_FAIL;
  for (int i = 0; i < 3; ++i) {
    r = transmit(rst, kHeaderSize, dest.get(), dest.length, 0);
    if (r < 0) break;
    ZT_time_msleep(50);
  }
  return r;
}

bool ZTRelUdpSocket::internalClose(bool sendRst) {
  m_mutex.lock();
  const bool changed = m_state != RUSS_CLOSED;
  const bool rst = sendRst && stateHasPeerConnection(m_state);
  AddrCopy peer = copyAddr(m_peer, m_peer_len);
  m_state = RUSS_CLOSED;
  m_connected = m_accept = m_readable = m_writable = m_close_pending = false;
  const bool blocking = !m_ext_mode && !m_nonblocking;
  m_mutex.unlock();
  if (rst) sendReset(peer.get(), peer.length);
  if (blocking) wakeWaker();
  ZTScopedMutex g(&m_mutex);
  if (m_restart_listen && m_state == RUSS_CLOSED) restartLocked();
  return changed;
}

void ZTRelUdpSocket::restartLocked() {
  ZT_LOGI("Restart to listen");
  freeRecvSide();
  m_peer = nullptr;
  m_peer_len = 0;
  m_peer_max_outstanding_segs = 0;
  m_peer_max_segment_size = 0;
  m_retransmission_count = 0;
  m_outofseq_delta = 0;
  m_cumulative_ack_seq_delta = 0;
  m_retransmission_timeout = 0;
  m_cumulative_ack_timeout = 0;
  m_null_timeout = 0;
  m_null_send_time = m_null_expire_time = m_cum_ack_time = 0;
  m_last_sent_seq = 0;
  m_last_ack_seq = 65535;
  m_last_inseq = m_last_recv_seq = m_last_acked_inseq = m_last_read = m_last_sack_seq = 0;
  m_ack_lost = false;
  memset(&m_null_element, 0, sizeof m_null_element);
  m_null_element.acknowledged = 255;
  m_state = RUSS_IDLE;
  if (!listenLocked(false)) ZT_LOGW("Restarting to listen is fail");
}

void ZTRelUdpSocket::closeWithCallback() {
  m_mutex.lock();
  if (m_state == RUSS_CLOSED) {
    m_mutex.unlock();
    return;
  }
  if (m_ext_mode) {
    m_mutex.unlock();
    if (internalClose(true)) notify(RUSE_CLOSED);
    return;
  }
  m_close_pending = true;
  const bool blocking = !m_nonblocking;
  m_mutex.unlock();
  wakeSelectors();
  if (blocking) wakeWaker();
}

bool ZTRelUdpSocket::close() {
  m_mutex.lock();
  if (m_state == RUSS_NONE) {
    ZT_LOGW("Socket has not been initialized");
    m_mutex.unlock();
    return false;
  }
  if (m_ext_mode) {
    ZT_LOGI("This socket is working as En/Decoder now. just change state to CLOSED and return");
    m_state = RUSS_CLOSED;
    m_connected = m_accept = m_readable = m_writable = m_close_pending = false;
    m_mutex.unlock();
    return true;
  }
  m_restart_listen = false;
  m_mutex.unlock();
  internalClose(true);
  ZTScopedMutex g(&m_mutex);
  if (m_socket) m_socket->close();
  return true;
}

void ZTRelUdpSocket::notify(int events) {
  m_mutex.lock();
  ZTRelUdpListener* l = m_listener;
  void* ctx = m_listener_context;
  const int bits = events & m_event_mask;
  m_mutex.unlock();
  if (l && bits) l->onRelUdpSocketEvent(this, bits, ctx);
}

// ---- unreliable datagrams ----

zt_s32 ZTRelUdpSocket::sendto(const void* data, zt_u32 length) {
  if (ZT_IS_BAD_PTR(data)) return ZT_RET_FAIL;
  m_mutex.lock();
  AddrCopy to = copyAddr(m_peer, m_peer_len);
  ZTSocket* sock = m_socket;
  m_mutex.unlock();
  if (!sock || !to.get()) return ZT_RET_FAIL;
  // The longest UDP payload, header included.
  if (length > 65507 - kHeaderSize) return ZT_RET_INVALID_ARG;
  zt_u8* buf = new (std::nothrow) zt_u8[length + kHeaderSize];
  if (!buf) {
    ZTAllocFail();
    return ZT_RET_FAIL;
  }
  header(buf, 0, kHeaderSize, 0);
  memcpy(buf + kHeaderSize, data, length);
  const zt_s32 r = sock->sendto(buf, length + kHeaderSize, to.get(), to.length);
  delete[] buf;
  return r;
}

zt_s32 ZTRelUdpSocket::recvfrom(void*, zt_u32) { return -6; }

// ---- options ----

namespace {

struct OptionInfo {
  zt_u32 size;
  const char* wrongSize;
};

const OptionInfo kOptions[] = {
    {2, "Wrong value size of RUSO_MAX_OUTSTANDING_SEGS"},
    {2, "Wrong value size of RUSO_MAX_SEGMENT_SIZE"},
    {1, "Wrong value size of RUSO_RETRANSMISSION_COUNT option"},
    {1, "Wrong value size of RUSO_OUTOFSEQ_DELTA option"},
    {1, "Wrong value size of RUSO_CUMULATIVE_ACK_SEQ_DELTA option"},
    {2, "Wrong value size of RUSO_RETRANSMISSION_TIMEOUT option"},
    {2, "Wrong value size of RUSO_CUMULATIVE_ACK_TIMEOUT option"},
    {2, "Wrong value size of RUSO_NULL_TIMEOUT option"},
    {4, "Wrong value size of RUSO_SNDBUF_SIZE option"},
    {4, "Wrong value size of RUSO_RCVBUF_SIZE option"},
};

}  // namespace

zt_ret ZTRelUdpSocket::setSockOpt(zt_rel_udp_socket_option option, const void* value, zt_u32 size) {
  if (ZT_IS_BAD_PTR(value)) return ZT_RET_FAIL;
  ZTScopedMutex g(&m_mutex);
  if (m_state != RUSS_NONE && m_state != RUSS_IDLE) {
    ZT_LOGW("Can't set socket option after listening or connecting");
    return ZT_RET_FAIL;
  }
  if (option < 0 || option > RUSO_RCVBUF_SIZE) {
    ZT_LOGW("Unknown Option");
    return ZT_RET_INVALID_ARG;
  }
  if (size != kOptions[option].size) {
    ZT_LOGW("%s", kOptions[option].wrongSize);
    return ZT_RET_INVALID_ARG;
  }
  zt_u8 v8 = 0;
  zt_u16 v16 = 0;
  zt_s32 v32 = 0;
  if (size == 1) memcpy(&v8, value, 1);
  if (size == 2) memcpy(&v16, value, 2);
  if (size == 4) memcpy(&v32, value, 4);
  switch (option) {
    case RUSO_MAX_OUTSTANDING_SEGS:
    case RUSO_MAX_SEGMENT_SIZE:
      // A window of 0 has no slot to send from, a segment size of 0 carries nothing.
      if (v16 == 0) {
        ZT_LOGW("Invalid value 0 of %s", option == RUSO_MAX_OUTSTANDING_SEGS ? "RUSO_MAX_OUTSTANDING_SEGS"
                                                                              : "RUSO_MAX_SEGMENT_SIZE");
        return ZT_RET_INVALID_ARG;
      }
      (option == RUSO_MAX_OUTSTANDING_SEGS ? m_max_outstanding_segs : m_max_segment_size) = v16;
      return ZT_RET_OK;
    case RUSO_RETRANSMISSION_COUNT: m_retransmission_count = v8; return ZT_RET_OK;
    case RUSO_OUTOFSEQ_DELTA: m_outofseq_delta = v8; return ZT_RET_OK;
    case RUSO_CUMULATIVE_ACK_SEQ_DELTA: m_cumulative_ack_seq_delta = v8; return ZT_RET_OK;
    case RUSO_RETRANSMISSION_TIMEOUT: m_retransmission_timeout = v16; return ZT_RET_OK;
    case RUSO_CUMULATIVE_ACK_TIMEOUT: m_cumulative_ack_timeout = v16; return ZT_RET_OK;
    case RUSO_NULL_TIMEOUT: m_null_timeout = v16; return ZT_RET_OK;
    default: break;
  }
  const bool snd = option == RUSO_SNDBUF_SIZE;
  if (snd) {
    ZT_LOGI("Set Send Buffer size to %d", v32);
  } else {
    ZT_LOGI("Set Recv Buffer size to %d", v32);
  }
  if (!m_socket || ZT_net_setsockopt(m_socket->getFd(), SOL_SOCKET, snd ? SO_SNDBUF : SO_RCVBUF, &v32,
                                     sizeof v32) != 0) {
    ZT_LOGW(snd ? "Fail to setsockopt(SO_SNDBUF)!" : "Fail to setsockopt(SO_RCVBUF)!");
    return ZT_RET_FAIL;
  }
  return ZT_RET_OK;
}

zt_ret ZTRelUdpSocket::getSockOpt(zt_rel_udp_socket_option option, void* value, zt_u32* size) {
  if (ZT_IS_BAD_PTR(value) || ZT_IS_BAD_PTR(size)) return ZT_RET_FAIL;
  ZTScopedMutex g(&m_mutex);
  if (m_state == RUSS_NONE) {
    ZT_LOGW("Socket has not been created yet");
    return ZT_RET_FAIL;
  }
  if (m_state == RUSS_CLOSED) {
    ZT_LOGW("Socket has been closed");
    return ZT_RET_FAIL;
  }
  if (option < 0 || option > RUSO_RCVBUF_SIZE) {
    ZT_LOGW("Invalid Option");
    return ZT_RET_INVALID_ARG;
  }
  const zt_u32 need = kOptions[option].size;
  if (*size < need) return -4;
  zt_u16 v16 = 0;
  zt_u8 v8 = 0;
  switch (option) {
    case RUSO_MAX_OUTSTANDING_SEGS: v16 = m_max_outstanding_segs; break;
    case RUSO_MAX_SEGMENT_SIZE: v16 = m_max_segment_size; break;
    case RUSO_RETRANSMISSION_COUNT: v8 = m_retransmission_count; break;
    case RUSO_OUTOFSEQ_DELTA: v8 = m_outofseq_delta; break;
    case RUSO_CUMULATIVE_ACK_SEQ_DELTA: v8 = m_cumulative_ack_seq_delta; break;
    case RUSO_RETRANSMISSION_TIMEOUT: v16 = m_retransmission_timeout; break;
    case RUSO_CUMULATIVE_ACK_TIMEOUT: v16 = m_cumulative_ack_timeout; break;
    case RUSO_NULL_TIMEOUT: v16 = m_null_timeout; break;
    default: {
      const bool snd = option == RUSO_SNDBUF_SIZE;
      zt_s32 v32 = 0;
      socklen_t len = sizeof v32;
      if (!m_socket || ZT_net_getsockopt(m_socket->getFd(), SOL_SOCKET, snd ? SO_SNDBUF : SO_RCVBUF, &v32, &len) != 0) {
        ZT_LOGW(snd ? "Fail to getsockopt(SO_SNDBUF)" : "Fail to getsockopt(SO_RCVBUF)");
        return ZT_RET_FAIL;
      }
      memcpy(value, &v32, 4);
      *size = 4;
      return ZT_RET_OK;
    }
  }
  if (need == 1) {
    memcpy(value, &v8, 1);
  } else {
    memcpy(value, &v16, 2);
  }
  *size = need;
  return ZT_RET_OK;
}

// ---- names ----

int ZTRelUdpSocket::getFd() {
  ZTScopedMutex g(&m_mutex);
  return m_socket ? m_socket->getFd() : -1;
}

zt_ret ZTRelUdpSocket::getSockName(struct sockaddr* addr, socklen_t* length) {
  ZTScopedMutex g(&m_mutex);
  if (!m_socket) {
    ZT_LOGW("socket has not been created");
    return ZT_RET_FAIL;
  }
  return ZT_net_getsockname(m_socket->getFd(), addr, length);
}

zt_ret ZTRelUdpSocket::getPeerName(const struct sockaddr** addr, socklen_t* length) {
  if (ZT_IS_BAD_PTR(addr) || ZT_IS_BAD_PTR(length)) return ZT_RET_FAIL;
  ZTScopedMutex g(&m_mutex);
  if (m_state != RUSS_CONNECTED || !m_peer) {
    ZT_LOGW("Socket has not been connected yet");
    return ZT_RET_FAIL;
  }
  *addr = m_peer;
  *length = m_peer_len;
  return ZT_RET_OK;
}

zt_s32 ZTRelUdpSocket::getLastError() {
  ZTScopedMutex g(&m_mutex);
  return m_socket ? m_socket->getlasterror() : -1;
}

int ZTRelUdpSocket::getState() {
  ZTScopedMutex g(&m_mutex);
  return m_state;
}
zt_u16 ZTRelUdpSocket::getLastSentSeq() {
  ZTScopedMutex g(&m_mutex);
  return m_last_sent_seq;
}
zt_u16 ZTRelUdpSocket::getLastAckSeq() {
  ZTScopedMutex g(&m_mutex);
  return m_last_ack_seq;
}
zt_u16 ZTRelUdpSocket::getLastInSeq() {
  ZTScopedMutex g(&m_mutex);
  return m_last_inseq;
}
zt_u64 ZTRelUdpSocket::getRetransmittedRecvCount() {
  ZTScopedMutex g(&m_mutex);
  return m_retransmitted_recv_count;
}

// ---- own-socket events ----

void ZTRelUdpSocket::socketEventCB(int fd, zt_selector_event_type events, void* context) {
  if (context) static_cast<ZTRelUdpSocket*>(context)->processSocketEvent(fd, events);
}

void ZTRelUdpSocket::processSocketEvent(int, zt_selector_event_type events) {
  if (!(events & ZT_SELECTOR_READ) || !m_socket) return;
  zt_u8 buf[kMaxDatagram];
  struct sockaddr_storage from;
  memset(&from, 0, sizeof from);
  socklen_t fromLength = m_af == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6);
  const zt_s32 n = m_socket->recvfrom(buf, sizeof buf, reinterpret_cast<struct sockaddr*>(&from), &fromLength);
  if (n <= 0) return;
  const struct sockaddr* src = reinterpret_cast<const struct sockaddr*>(&from);
  if (buf[0] & RUS_FLAG_REL) {
    dispatch(buf, static_cast<zt_u32>(n), src, fromLength);
    return;
  }
  m_mutex.lock();
  ZTRelUdpListener* l = m_nonblocking ? m_listener : nullptr;
  void* ctx = m_listener_context;
  m_mutex.unlock();
  if (l) l->onRecvUnreliableData(this, buf, static_cast<zt_u32>(n), ctx);
}

bool ZTRelUdpSocket::hasPendingEvent() {
  ZTScopedMutex g(&m_mutex);
  return (m_readable && (m_event_mask & RUSE_READ)) || (m_writable && (m_event_mask & RUSE_WRITE));
}

void ZTRelUdpSocket::checkEvent() {
  m_mutex.lock();
  int bits = 0;
  if ((m_event_mask & RUSE_CONNECTED) && m_connected) {
    m_connected = false;
    bits |= RUSE_CONNECTED;
  }
  if ((m_event_mask & RUSE_ACCEPT) && m_accept) {
    m_accept = false;
    bits |= RUSE_ACCEPT;
  }
  if ((m_event_mask & RUSE_READ) && m_readable) bits |= RUSE_READ;
  if ((m_event_mask & RUSE_WRITE) && m_writable) bits |= RUSE_WRITE;
  bool closing = false;
  if ((m_event_mask & RUSE_CLOSED) && m_close_pending) {
    m_close_pending = false;
    closing = true;
  }
  ZTRelUdpListener* l = m_listener;
  void* ctx = m_listener_context;
  m_mutex.unlock();
  if (closing) bits = internalClose(true) ? RUSE_CLOSED : 0;
  if (bits && l) l->onRelUdpSocketEvent(this, bits, ctx);
}

bool ZTRelUdpSocket::addSelector(ZTRelUdpSocketSelector* selector) {
  if (!m_selectors_lock) return false;
  ZTScopedMutex g(m_selectors_lock);
  if (m_selectors->find(selector)) return true;
  return m_selectors->addTail(selector) != nullptr;
}

bool ZTRelUdpSocket::removeSelector(ZTRelUdpSocketSelector* selector) {
  if (!m_selectors_lock) return false;
  ZTScopedMutex g(m_selectors_lock);
  zt_pos pos = m_selectors->find(selector);
  if (!pos) return false;
  void* old = nullptr;
  return m_selectors->removeAt(pos, old);
}

void ZTRelUdpSocket::wakeSelectors() {
  if (!m_selectors_lock) return;
  ZTScopedMutex g(m_selectors_lock);
  zt_pos pos = m_selectors->getHeadPos();
  while (pos) static_cast<ZTRelUdpSocketSelector*>(m_selectors->getNext(pos))->wakeUp();
}

void ZTRelUdpSocket::wakeWaker() {
  if (!m_waker) return;
  const zt_u8 zero = 0;
  m_waker->sendto(&zero, 1, reinterpret_cast<const struct sockaddr*>(&m_waker_addr), sizeof m_waker_addr);
}

// A close left pending by the timer thread ends a blocked wait: nothing else would report it.
bool ZTRelUdpSocket::closePendingInWait() {
  m_mutex.lock();
  const bool pending = m_close_pending;
  m_close_pending = false;
  m_mutex.unlock();
  if (pending) internalClose(true);
  return pending;
}

zt_ret ZTRelUdpSocket::waitEvent(bool* indication) {
  if (!m_selector) {
    ZT_LOGW("m_selector has not been created");
    return ZT_RET_FAIL;
  }
  for (;;) {
    if (closePendingInWait()) return ZT_RET_FAIL;
    zt_u32 ms = kSelectorWaitMs;
    const zt_selector_ret r = m_selector->select(&ms);
    if (r < 0) {
      ZT_LOGW("Fail to select in blocking mode!");
      return ZT_RET_FAIL;
    }
    if (r == 0) continue;
    if (closePendingInWait()) return ZT_RET_FAIL;
    ZTScopedMutex g(&m_mutex);
    return *indication ? ZT_RET_OK : ZT_RET_FAIL;
  }
}
