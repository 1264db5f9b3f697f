// One peer call of the client engine: its slot, its ICE connection and its signalled call.
#ifndef ZT_QUORVIX_CALL_CONNECTION_H
#define ZT_QUORVIX_CALL_CONNECTION_H

#include <atomic>

#include "ZTIceEngineTypes.h"
#include "ZTObject.h"
#include "ZTQuorvixTypes.h"
#include "ZTRefPtr.h"
#include "ZTSignalerConnection.h"
#include "ZTString.h"

class ZTQuorvixCallConnection : public ZTObject {
 public:
  enum : int { PROGRESS_NONE = 0, PROGRESS_DIALLING = 1, PROGRESS_ALERTING = 2, PROGRESS_ACCEPTING = 4 };
  enum : int { ICE_NONE = -1, ICE_GATHERED = 0, ICE_CONNECTED = 2 };

  ZTQuorvixCallConnection() = default;
  ~ZTQuorvixCallConnection();
  ZTQuorvixCallConnection(const ZTQuorvixCallConnection&) = delete;
  ZTQuorvixCallConnection& operator=(const ZTQuorvixCallConnection&) = delete;

  // The signalled call's state, or TSCS_IDLE without one.
  zt_signaler_connection_state signalState() const;

  ZTRefPtr<ZTSignalerConnection> m_connection;
  ZTString m_remote_uri;
  zt_call_id m_call_id = -1;
  std::atomic<int> m_progress{PROGRESS_NONE};
  zt_connection_id m_ice_connection = -1;
  zt_connection_role m_role = -1;
  // Read by the receiving and media threads.
  std::atomic<int> m_ice_state{ICE_NONE};
  zt_call_type m_call_type = 0;
  ZTString m_remote_description;
  std::atomic<bool> m_video_paused{false};
  qxQuorvixCallStateCB m_call_state_cb = nullptr;
  std::atomic<ztDataCB> m_data_cb{nullptr};
};

#endif
