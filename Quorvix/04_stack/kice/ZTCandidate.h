// A local or remote ICE candidate and a pair of them, as the checker builds them from what the
// ports gather and what the peer's description says. Owned by the checker's lists; the ports
// read them on the connection's event-driver thread.
#ifndef ZT_CANDIDATE_H
#define ZT_CANDIDATE_H

#include "ZTIceTypes.h"
#include "ZTObject.h"
#include "ZTString.h"

class ZTIcePort;

class ZTCandidate : public ZTObject {
 public:
  ZTCandidate() {}
  ~ZTCandidate() {
    m_port = nullptr;
    m_transport_type = -1;
    m_port_number = 0;
    m_type = 0;
  }

  ZTIcePort* m_port = nullptr;  // null for a remote candidate
  zt_transport_type m_transport_type = -1;
  ZTString m_address;
  zt_u16 m_port_number = 0;
  zt_candidate_type m_type = 0;
};

// Pair states.
enum : zt_s32 {
  ZT_PAIR_NONE = -1,
  ZT_PAIR_WAITING = 0,
  ZT_PAIR_IN_PROGRESS = 1,
  ZT_PAIR_SUCCEEDED = 2,
  ZT_PAIR_FAILED = 3
};

class ZTCandidatePair : public ZTObject {
 public:
  ZTCandidatePair() {}
  ~ZTCandidatePair() {
    m_local_candidate = nullptr;
    m_remote_candidate = nullptr;
    m_state = ZT_PAIR_NONE;
    m_request_received = m_permission = m_dummy_received = m_dummy_sent = 0;
  }

  ZTCandidate* m_local_candidate = nullptr;
  ZTCandidate* m_remote_candidate = nullptr;
  zt_s32 m_state = ZT_PAIR_NONE;
  zt_u8 m_request_received = 0;
  zt_u8 m_permission = 0;
  zt_u8 m_dummy_received = 0;
  zt_u8 m_dummy_sent = 0;
};

#endif
