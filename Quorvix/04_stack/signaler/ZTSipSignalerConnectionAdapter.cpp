#include "ZTSipSignalerConnectionAdapter.h"

#include "TovraApi/TsImsApi.h"
#include "ZTEventDriver.h"
#include "ZTLogger.h"
#include "ZTSipSignalerImsiceAdapter.h"
#include "ZTTscpTypes.h"

namespace {

const char* Text(const ZTString& s) { return s.getString() ? s.getString() : ""; }

ZTString TscpLine(const ZTString& message) {
  ZTString line = ZTSipSignalerConnectionAdapter::kTscpPrefix;
  line += message;
  line += "\r\n";
  return line;
}

}  // namespace

const char* const ZTSipSignalerConnectionAdapter::kTscpPrefix = "a=kice-tscp:";

ZTSipSignalerConnectionAdapter::ZTSipSignalerConnectionAdapter(ZTSipSignalerImsiceAdapter& owner) : m_owner(owner) {
  m_text_lock.init(true);
}

ZTSipSignalerConnectionAdapter::~ZTSipSignalerConnectionAdapter() {}

ZTString ZTSipSignalerConnectionAdapter::getOppositeId() {
  ZTScopedMutex g(&m_text_lock);
  return m_opposite_id;
}

ZTString ZTSipSignalerConnectionAdapter::getLocalDescription() {
  ZTScopedMutex g(&m_text_lock);
  return m_local_description;
}

ZTString ZTSipSignalerConnectionAdapter::getRemoteDescription() {
  ZTScopedMutex g(&m_text_lock);
  return m_remote_description;
}

void ZTSipSignalerConnectionAdapter::setOppositeId(const ZTString& id) {
  ZTScopedMutex g(&m_text_lock);
  m_opposite_id = id;
}

void ZTSipSignalerConnectionAdapter::setRemoteDescription(const ZTString& desc) {
  ZTScopedMutex g(&m_text_lock);
  m_remote_description = desc;
}

void ZTSipSignalerConnectionAdapter::setIncomingRequest(const ZTString& request) {
  ZTScopedMutex g(&m_text_lock);
  m_incoming_request = request;
  m_incoming = true;
}

bool ZTSipSignalerConnectionAdapter::send(zt_u32 message, ZTEventDriverArg* arg) {
  ZTEventDriver* driver = m_owner.getOwnDriver();
  bool result = false;
  if (!driver || !driver->sendMessage(this, message, arg, &result)) return false;
  return result;
}

// ---- Operations (caller's thread) ----

bool ZTSipSignalerConnectionAdapter::connect(ZTString oppositeId, zt_u32 profileId, ZTString localDescription,
                                             ZTString password) {
  zt_signaler_connection_state state = m_state.load();
  if (state != TSCS_IDLE) {
    ZT_LOGW("Invalid state(%d)", static_cast<int>(state));
    return false;
  }
  if (oppositeId.getLength() == 0) {
    ZT_LOGW("to_id is empty");
    return false;
  }
  if (localDescription.getLength() == 0) {
    ZT_LOGW("local_desc is empty");
    return false;
  }
  ZTString data;
  data.format("%u|%u", m_connection_id.load(), profileId);
  ZTString request, transactionId;
  (void)password;  // the digest is made with the default TSCP password
  if (!m_owner.formatConnectRequest(data, request, transactionId)) {
    ZT_LOGW("Fail to format TSCP CONNECT");
    return false;
  }
  ZTSipSignalerImsiceAdapter::ZTRequestItem* item =
      new ZTSipSignalerImsiceAdapter::ZTRequestItem(ZT_TSCP_CONNECT, transactionId, m_connection_id.load());
  if (!item) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  {
    ZTScopedMutex g(&m_text_lock);
    m_opposite_id = oppositeId;
    m_local_description = localDescription;
    m_local_description += TscpLine(request);
  }
  m_profile_id = profileId;
  m_owner.addRequestItem(item);
  item->decrease();
  return send(MSG_CONNECT, nullptr);
}

bool ZTSipSignalerConnectionAdapter::appendResponseLine() {
  ZTString request;
  {
    ZTScopedMutex g(&m_text_lock);
    request = m_incoming_request;
  }
  ZTString data;
  data.format("%u|", m_connection_id.load());
  ZTString response;
  if (!m_owner.formatResponse(request, data, response)) {
    ZT_LOGW("Fail to format TSCP response");
    return false;
  }
  ZTScopedMutex g(&m_text_lock);
  m_local_description += TscpLine(response);
  return true;
}

bool ZTSipSignalerConnectionAdapter::accept(ZTString localDescription) {
  if (m_state.load() != TSCS_INCOMING) {
    ZT_LOGW("Connection is not INCOMING state. Can't accept");
    return false;
  }
  {
    ZTScopedMutex g(&m_text_lock);
    m_local_description = localDescription;
  }
  if (!appendResponseLine()) return false;
  return send(MSG_ACCEPT, nullptr);
}

bool ZTSipSignalerConnectionAdapter::alerting(zt_u16 code, ZTString localDescription) {
  ZT_LOGD("alerting state(%d)", static_cast<int>(m_state.load()));
  zt_signaler_connection_state state = m_state.load();
  if (state != TSCS_INCOMING) {
    ZT_LOGW("Invalid state(%d)", static_cast<int>(state));
    return false;
  }
  {
    ZTScopedMutex g(&m_text_lock);
    m_local_description = localDescription;
  }
  if (code == 183 && !appendResponseLine()) return false;
  ZTRefPtr<AlertingData> data(new AlertingData(code), true);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  return send(MSG_ALERTING, data.get());
}

bool ZTSipSignalerConnectionAdapter::close(zt_u16 code) {
  zt_signaler_connection_state state = m_state.load();
  if (state == TSCS_IDLE || state == TSCS_DISCONNECTED) {
    ZT_LOGW("Invalid state(%d)", static_cast<int>(state));
    return false;
  }
  if (state == TSCS_ALERTING) m_owner.removeRequestItemOf(m_connection_id.load());
  ZTRefPtr<CloseData> data(new CloseData(code), true);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  return send(MSG_CLOSE, data.get());
}

bool ZTSipSignalerConnectionAdapter::getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info) {
  zt_signaler_connection_state state = m_state.load();
  if (state != TSCS_CONNECTED) {
    ZT_LOGW("Invalid state(%d)", static_cast<int>(state));
    return false;
  }
  ZTRefPtr<AudioNegoData> data(new AudioNegoData(info), true);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  return send(MSG_AUDIO_NEGO, data.get());
}

bool ZTSipSignalerConnectionAdapter::getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info) {
  zt_signaler_connection_state state = m_state.load();
  if (state != TSCS_CONNECTED) {
    ZT_LOGW("Invalid state(%d)", static_cast<int>(state));
    return false;
  }
  ZTRefPtr<VideoNegoData> data(new VideoNegoData(info), true);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  return send(MSG_VIDEO_NEGO, data.get());
}

// ---- Adapter thread ----

void ZTSipSignalerConnectionAdapter::onConnectionState(zt_s32 callState, zt_s32 responseCode) {
  switch (callState) {
    case CALL_STATE_ALERTING:
      m_owner.fireConnectionState(this, TSCS_ALERTING, 0);
      break;
    case CALL_STATE_CONNECTED:
      m_owner.fireConnectionState(this, TSCS_CONNECTED, 0);
      break;
    case CALL_STATE_DISCONNECTED:
    case CALL_STATE_CANCELED:
      m_owner.fireConnectionState(this, TSCS_DISCONNECTED, responseCode);
      break;
    default:
      ZT_LOGD("TS_CALL_STATE %d is ignored", static_cast<int>(callState));
      break;
  }
}

void ZTSipSignalerConnectionAdapter::onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg,
                                                   void* data) {
  if (driver == nullptr || driver != m_owner.getOwnDriver()) return;
  bool result = false;
  switch (message) {
    case MSG_CONNECT:
      result = internal_connect();
      break;
    case MSG_ACCEPT:
      result = internal_accept();
      break;
    case MSG_CLOSE:
      result = internal_close(static_cast<CloseData*>(arg)->m_code);
      break;
    case MSG_ALERTING:
      result = internal_alerting(static_cast<AlertingData*>(arg)->m_code);
      break;
    case MSG_AUDIO_NEGO:
      result = internal_getAudioNegoInfo(static_cast<AudioNegoData*>(arg)->m_info);
      break;
    case MSG_VIDEO_NEGO:
      result = internal_getVideoNegoInfo(static_cast<VideoNegoData*>(arg)->m_info);
      break;
    default:
      return;
  }
  *static_cast<bool*>(data) = result;
}

bool ZTSipSignalerConnectionAdapter::internal_connect() {
  int id = static_cast<int>(m_connection_id.load());
  ZTString local = getLocalDescription();
  if (tsIMSSetIceLocalDescriptions(id, Text(local)) != IMS_RET_SUCCESS) {
    ZT_LOGW("Fail to tsIMSSetIceLocalDescriptions()");
    return false;
  }
  ZTString target = getOppositeId();
  TS_OUTGOING_CALL_INFO info;
  info.toUri = Text(target);
  info.audioOfferType = 0;
  info.videoOfferType = 0;
  info.sdpType = 0;
  info.recipients = nullptr;
  info.recipientCount = 0;
  if (tsIMSDialUp(id, &info) != IMS_RET_SUCCESS) return false;
  advanceState(TSCS_IDLE, TSCS_ALERTING);
  return true;
}

bool ZTSipSignalerConnectionAdapter::internal_accept() {
  int id = static_cast<int>(m_connection_id.load());
  ZTString local = getLocalDescription();
  if (tsIMSSetIceLocalDescriptions(id, Text(local)) != IMS_RET_SUCCESS) {
    ZT_LOGW("Fail to tsIMSSetIceLocalDescriptions()");
    return false;
  }
  if (tsIMSAnswer(id) != IMS_RET_SUCCESS) return false;
  advanceState(TSCS_INCOMING, TSCS_ACCEPTED);
  return true;
}

// On the adapter's thread, before it reads the peer's answer to what was just sent (the ACK, a
// 200), which moves the state on; only from the state the operation started in, in case the call
// ended meanwhile.
void ZTSipSignalerConnectionAdapter::advanceState(zt_signaler_connection_state from,
                                                  zt_signaler_connection_state to) {
  m_state.compare_exchange_strong(from, to);
}

bool ZTSipSignalerConnectionAdapter::internal_close(zt_u16 code) {
  int id = static_cast<int>(m_connection_id.load());
  zt_signaler_connection_state state = m_state.load();
  // A received call not yet answered (offered, or after our 183) can only be refused: the IMS
  // side hangs up answered calls only. A refusal needs a final failure code (RFC 3261 21.4-21.6).
  bool unanswered = state == TSCS_INCOMING || (state == TSCS_ALERTING && m_incoming.load());
  if (unanswered) {
    zt_u16 refusal = code >= 300 && code <= 699 ? code : 603;
    return tsIMSDeny(id, refusal, nullptr) == IMS_RET_SUCCESS;
  }
  return tsIMSHangUp(id) == IMS_RET_SUCCESS;
}

bool ZTSipSignalerConnectionAdapter::internal_alerting(zt_u16 code) {
  int id = static_cast<int>(m_connection_id.load());
  if (code == 180) return tsIMSRinging(id) == IMS_RET_SUCCESS;
  if (code != 183) return false;
  ZTString local = getLocalDescription();
  if (tsIMSSessionProgress(id, Text(local)) != IMS_RET_SUCCESS) return false;
  m_owner.fireConnectionState(this, TSCS_ALERTING, 0);
  return true;
}

bool ZTSipSignalerConnectionAdapter::internal_getAudioNegoInfo(TS_CALL_AUDIO_NEGO_INFO* info) {
  return tsIMSGetAudioNegoInfo(static_cast<int>(m_connection_id.load()), info) == IMS_RET_SUCCESS;
}

bool ZTSipSignalerConnectionAdapter::internal_getVideoNegoInfo(TS_CALL_VIDEO_NEGO_INFO* info) {
  return tsIMSGetVideoNegoInfo(static_cast<int>(m_connection_id.load()), info) == IMS_RET_SUCCESS;
}
