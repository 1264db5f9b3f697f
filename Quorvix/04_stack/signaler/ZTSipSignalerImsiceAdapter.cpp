#include "ZTSipSignalerImsiceAdapter.h"

#include <stdlib.h>

#include "TovraApi/TsImsApi.h"
#include "ZTEventDriver.h"
#include "ZTLogger.h"
#include "ZTStringList.h"
#include "ZTTimerManager.h"
#include "ZTTscpMessageParser.h"
#include "ZTTscpMessageReqFormatter.h"
#include "ZTTscpMessageResFormatter.h"

namespace {

const zt_u32 kPrefixLength = 12;  // "a=kice-tscp:"

const char* Text(const ZTString& s) { return s.getString() ? s.getString() : ""; }

ZTSipSignalerImsiceAdapter& Adapter() { return static_cast<ZTSipSignalerImsiceAdapter&>(ZTSignaler::getSingleton()); }

// The codec-table masks of PCMU, PCMA and three H.264 entries.
int32_t g_codecs[] = {1, 2, 0x1000, 0x8000, 0x4000};
// The payload type of the RFC 4733 telephone events offered with the audio: a call's DTMF keys
// go out as these events only when they were negotiated.
const int32_t kTelephoneEventPayloadType = 101;

void zt_sip_signaler_event_cb(ZTEventDriver* driver, zt_s32 event, zt_s32 code) {
  Adapter().onDriverEvent(driver, event, code);
}
void zt_sip_signaler_ims_state_cb(TS_IMS_STATE state, int code) { Adapter().onImsState(state, code); }
void zt_sip_signaler_call_state_cb(TS_CALL_ID id, int, int state, TS_CALL_EVENT, TS_CALL_RESPONSE_CODE code) {
  Adapter().onCallState(id, state, code);
}
void zt_sip_signaler_media_state_cb(int, int, int, int, int) {}
void zt_sip_signaler_send_result_cb(int code, void* userData) { Adapter().onMessageSendResult(code, userData); }
void zt_sip_signaler_recv_message_cb(const char* from, const char* text) { Adapter().onRecvMessage(from, text); }

// Removes p from list (identity); the list's reference moves into out.
template <class T>
bool TakeOut(ZTRefObjList<T>& list, T* p, ZTRefPtr<T>& out) {
  zt_pos pos = list.getHeadPos();
  while (pos) {
    zt_pos at = pos;
    if (list.getNext(pos) == p) return list.removeAt(at, out);
  }
  return false;
}

}  // namespace

ZTSignaler& ZTSignaler::getSingleton() {
  static ZTSignaler* signaler = [] {
    // The runtime singletons the adapter's driver uses outlive it.
    ZTLogger::getSingleton();
    ZTTimerManager::getSingleton();
    static ZTSipSignalerImsiceAdapter instance;
    return &instance;
  }();
  return *signaler;
}

ZTSipSignalerImsiceAdapter::ZTSipSignalerImsiceAdapter() {
  // Initialised here rather than by start: every list is touched before the first start too.
  m_connection_lock.init(true);
  m_message_lock.init(true);
  m_request_lock.init(true);
  m_settings_lock.init(true);
  m_tscp_lock.init(true);
}

ZTSipSignalerImsiceAdapter::~ZTSipSignalerImsiceAdapter() {
  stop();
  m_connections.clear();
  m_messages.clear();
  m_requests.clear();
}

bool ZTSipSignalerImsiceAdapter::requireStarted() const {
  if (m_started) return true;
  ZT_LOGW("Start first");
  return false;
}

// ---- Settings ----

bool ZTSipSignalerImsiceAdapter::setSignalServer(ZTString ip, zt_u16 port, ZTString) {
  if (ip.getLength() == 0 || port == 0) return false;
  ZTScopedMutex g(&m_settings_lock);
  m_signal_server = ip;
  m_signal_port = port;
  return true;
}

void ZTSipSignalerImsiceAdapter::setIncomingAuthPassword(ZTString password) {
  ZTScopedMutex g(&m_settings_lock);
  m_incoming_password = password;
}

void ZTSipSignalerImsiceAdapter::setLocalIp(ZTString ip) {
  ZTScopedMutex g(&m_settings_lock);
  m_local_ip = ip;
}

// ---- Start and stop ----

bool ZTSipSignalerImsiceAdapter::start(ZTSignalerEventListener* listener, ZTEventDriver* driver) {
  if (!listener) {
    ZT_LOGW("<<BAD PTR>> %s(0x%x)", "listener", 0);
    return false;
  }
  if (m_started) {
    ZT_LOGD("Already started");
    return true;
  }
  {
    ZTScopedMutex g(&m_settings_lock);
    if (m_local_ip.getLength() == 0) {
      ZT_LOGW("Local IP has not been set");
      return false;
    }
  }
  if (m_driver) {
    ZT_LOGD("Starting is in progress");
    return true;
  }
  m_listener = listener;
  ZTEventDriver* own = new ZTEventDriver;
  if (!own) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  m_driver = own;
  m_ed_callback = driver;
  if (!own->start(zt_sip_signaler_event_cb, kWakeUpMs, false)) {
    ZT_LOGW("Fail to start EventDriver");
    m_driver = nullptr;
    m_ed_callback = nullptr;
    delete own;
    return false;
  }
  m_started = true;
  return true;
}

void ZTSipSignalerImsiceAdapter::stop() {
  if (!m_driver && !m_started) {
    ZT_LOGD("Not Started");
    return;
  }
  m_ed_callback = nullptr;
  if (m_driver) {
    m_driver->stop();
    delete m_driver;
    m_driver = nullptr;
  }
  {
    ZTScopedMutex g(&m_tscp_lock);
    delete m_req_formatter;
    delete m_res_formatter;
    delete m_parser;
    m_req_formatter = nullptr;
    m_res_formatter = nullptr;
    m_parser = nullptr;
  }
  m_started = false;
}

template <class Direct>
void ZTSipSignalerImsiceAdapter::deliver(zt_u32 number, ZTEventDriverArg* arg, Direct direct) {
  if (!m_listener) return;
  ZTEventDriver* target = m_ed_callback.load();
  if (target) {
    target->postMessage(this, number, arg);
  } else {
    direct();
  }
}

void ZTSipSignalerImsiceAdapter::onDriverEvent(ZTEventDriver*, zt_s32 event, zt_s32 code) {
  if (event == 0) {
    bool ok = code == 0;
    deliver(ok ? CB_STARTED : CB_START_FAILED, nullptr, [&] {
      if (ok)
        m_listener->onStarted(this);
      else
        m_listener->onStartFailed(this);
    });
    if (!ok) return;
    ZTScopedMutex g(&m_tscp_lock);
    m_req_formatter = new ZTTscpMessageReqFormatter;
    m_res_formatter = new ZTTscpMessageResFormatter;
    m_parser = new ZTTscpMessageParser;
    if (!m_req_formatter || !m_res_formatter || !m_parser) ZT_LOGW("ZTRT Error: Memory Alloc Fail");
  } else if (event == 1) {
    if (m_sip_running) tsIMSWalk();
  }
}

// ---- Login and logout ----

bool ZTSipSignalerImsiceAdapter::login(ZTString, ZTString, zt_s32) {
  if (!requireStarted()) return false;
  bool result = false;
  if (!m_driver->sendMessage(this, MSG_LOGIN, nullptr, &result)) return false;
  return result;
}

bool ZTSipSignalerImsiceAdapter::logout() {
  if (!m_started) {
    ZT_LOGW("Not started");
    return false;
  }
  bool result = false;
  if (!m_driver->sendMessage(this, MSG_LOGOUT, nullptr, &result)) return false;
  return result;
}

bool ZTSipSignalerImsiceAdapter::internal_login() {
  ZTString ip;
  {
    ZTScopedMutex g(&m_settings_lock);
    ip = m_local_ip;
  }
  TS_IMS_RETURN r = tsIMSStart(Text(ip), zt_sip_signaler_ims_state_cb);
  if (r != IMS_RET_SUCCESS) {
    ZT_LOGW("Fail to start SIP Stack! ret = %d", static_cast<int>(r));
    return false;
  }
  m_sip_running = true;
  tsIMSSetVoipListener(zt_sip_signaler_call_state_cb, zt_sip_signaler_media_state_cb);
  tsIMSSetMessageListener(zt_sip_signaler_send_result_cb, zt_sip_signaler_recv_message_cb);
  return true;
}

bool ZTSipSignalerImsiceAdapter::internal_logout() {
  if (m_sip_running) {
    tsIMSStop();
    m_sip_running = false;
  } else {
    ZT_LOGD("SIP Stack is not started");
  }
  return true;
}

void ZTSipSignalerImsiceAdapter::giveMediaSettings() {
  if (m_media_given) return;
  TS_CALL_MEDIA_INFO info = {CALL_TYPE_AUDIO_VIDEO, g_codecs, 5, 50000, 60000, kTelephoneEventPayloadType, 0};
  TS_IMS_RETURN r = tsIMSSetMediaInfo(&info);
  if (r != IMS_RET_SUCCESS) ZT_LOGW("tsIMSSetMediaInfo fail(%d)", static_cast<int>(r));
  m_media_given = true;
}

void ZTSipSignalerImsiceAdapter::onImsState(zt_s32 state, zt_s32 code) {
  if (!m_listener) return;
  if (state == IMS_STATE_REGISTERED) {
    // The settings are handed over here, on the adapter's thread, before the listener hears it.
    if (m_ed_callback) giveMediaSettings();
    deliver(CB_LOGGED_IN, nullptr, [&] { m_listener->onLoggedIn(this); });
    return;
  }
  zt_signaler_logout_reason reason = TSLR_INTERNAL_ERROR;
  if (state == IMS_STATE_DEREGISTERED) {
    reason = code == 401 ? TSLR_AUTH_FAILED : (code == 408 ? TSLR_TIMEOUT : TSLR_PROTOCOL_ERROR);
  } else if (state == IMS_STATE_ERR_NETWORK) {
    reason = TSLR_SOCK_ERROR;
  }
  SignalCbData* data = new SignalCbData(reason, ZTString(), ZTString());
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return;
  }
  deliver(CB_LOGGED_OUT, data, [&] { m_listener->onLoggedOut(this, reason); });
  data->decrease();
}

// ---- Buddies and presence ----

bool ZTSipSignalerImsiceAdapter::getBuddyList() { return requireStarted(); }
bool ZTSipSignalerImsiceAdapter::addBuddy(ZTString, ZTString) { return requireStarted(); }
bool ZTSipSignalerImsiceAdapter::modifyBuddy(ZTString, ZTString) { return requireStarted(); }
bool ZTSipSignalerImsiceAdapter::removeBuddy(ZTString) { return requireStarted(); }

bool ZTSipSignalerImsiceAdapter::startSubscription(ZTString id) {
  if (!requireStarted()) return false;
  CommandData* data = new CommandData(id, ZTString(), 0);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  bool ok = m_driver->postMessage(this, MSG_START_SUBSCRIPTION, data);
  data->decrease();
  return ok;
}

bool ZTSipSignalerImsiceAdapter::stopSubscription(ZTString id) {
  if (!requireStarted()) return false;
  CommandData* data = new CommandData(id, ZTString(), 0);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  bool ok = m_driver->postMessage(this, MSG_STOP_SUBSCRIPTION, data);
  data->decrease();
  return ok;
}

void ZTSipSignalerImsiceAdapter::internal_startSubscription(CommandData* data) {
  if (m_listener) m_listener->onPresence(this, data->m_id, true);
}

// ---- Messages ----

bool ZTSipSignalerImsiceAdapter::sendMessage(ZTString to, ZTString text) {
  if (!requireStarted()) return false;
  if (!m_sip_running) {
    ZT_LOGW("Login first");
    return false;
  }
  CommandData* data = new CommandData(to, text, static_cast<zt_s32>(lrand48()));
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  {
    ZTScopedMutex g(&m_message_lock);
    m_messages.addTail(data, false);
  }
  bool ok = m_driver->postMessage(this, MSG_SEND_MESSAGE, data);
  data->decrease();
  return ok;
}

void ZTSipSignalerImsiceAdapter::internal_sendMessage(CommandData* data) {
  if (data->m_id.getLength() == 0) {
    ZT_LOGW("to_id is empty");
    return;
  }
  if (data->m_text.getLength() == 0) {
    ZT_LOGW("message is empty");
    return;
  }
  TS_IMS_RETURN r = tsIMSSendMessage(Text(data->m_id), Text(data->m_text), data);
  if (r != IMS_RET_SUCCESS) ZT_LOGW("Fail to send message #%d (%d)", data->m_number, static_cast<int>(r));
}

void ZTSipSignalerImsiceAdapter::onMessageSendResult(int code, void* userData) {
  if (!m_listener || !userData) return;
  // A provisional answer is not the result: the final one follows with the same user data.
  if (code >= 100 && code < 200) return;
  ZTRefPtr<CommandData> data;
  {
    // Only a MESSAGE still pending is reported: the user data is not trusted beyond that.
    ZTScopedMutex g(&m_message_lock);
    if (!TakeOut(m_messages, static_cast<CommandData*>(userData), data)) {
      ZT_LOGD("send result %d for no pending message", code);
      return;
    }
  }
  ZTEventDriver* target = m_ed_callback.load();
  if (!target) return;
  SignalCbData* result = new SignalCbData(code, data->m_id, data->m_text);
  if (!result) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return;
  }
  target->postMessage(this, CB_SEND_RESULT, result);
  result->decrease();
}

void ZTSipSignalerImsiceAdapter::prepareParser() {
  m_parser->reset();
  ZTScopedMutex g(&m_settings_lock);
  if (m_incoming_password.getLength() != 0) m_parser->setPwd(m_incoming_password);
}

void ZTSipSignalerImsiceAdapter::onRecvMessage(const char* fromText, const char* messageText) {
  ZTString from(fromText ? fromText : "");
  ZTString text(messageText ? messageText : "");
  zt_s32 bar = text.find('|');
  if (bar < 0) return fireOnRecvMessage(from, text);
  zt_u16 cls = static_cast<zt_u16>(atoi(Text(text.mid(0, static_cast<zt_u32>(bar)))));
  if (cls == 1) return fireOnRecvMessage(from, text);
  if (cls != 0) {
    ZT_LOGW("INVALID TSCP MESSAGE!");
    return fireOnRecvMessage(from, text);
  }
  // The method is the last of the fields in front of the first three separators.
  ZTString method;
  zt_u32 start = 0;
  for (int i = 0; i < 3; ++i) {
    ZTString rest = text.mid(start);
    zt_s32 at = rest.find('|');
    if (at < 0) break;
    method = rest.mid(0, static_cast<zt_u32>(at));
    start += static_cast<zt_u32>(at) + 1;
  }
  if (method.getLength() == 0) {
    ZT_LOGW("Fail to get Method from TSCP Request");
    return;
  }
  int number = atoi(Text(method));
  if (number == ZT_TSCP_CONNECT || number == ZT_TSCP_HANGUP) {
    ZTScopedMutex g(&m_tscp_lock);
    if (!m_parser) return;
    prepareParser();
    zt_tscp_parse_result r = m_parser->parse(text);
    if (r != ZT_TSCP_OK) ZT_LOGW("Fail to parse TSCP request(%d)", static_cast<int>(r));
    return;
  }
  fireOnRecvMessage(from, text);
}

void ZTSipSignalerImsiceAdapter::fireOnRecvMessage(const ZTString& from, const ZTString& text) {
  ZTEventDriver* target = m_ed_callback.load();
  if (!m_listener || !target) return;
  SignalCbData* data = new SignalCbData(0, from, text);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return;
  }
  if (!target->postMessage(this, CB_RECV_MESSAGE, data)) ZT_LOGW("Fail to postMessage");
  data->decrease();
}

// ---- Sessions ----

bool ZTSipSignalerImsiceAdapter::createConnection(ZTRefPtr<ZTSignalerConnection>& ref) {
  if (!requireStarted()) return false;
  ZTRefPtr<ZTSipSignalerConnectionAdapter> connection(new ZTSipSignalerConnectionAdapter(*this), true);
  if (!connection) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  zt_s32 callId = -1;
  if (!m_driver->sendMessage(this, MSG_CREATE_SESSION, nullptr, &callId)) {
    ZT_LOGW("Fail to sendMessage!");
    return false;
  }
  if (callId == -1) {
    ZT_LOGW("Fail to create sip session!");
    return false;
  }
  connection->setConnectionId(static_cast<zt_u32>(callId));
  ref = connection.get();
  return addConnection(connection.get());
}

void ZTSipSignalerImsiceAdapter::internal_createSession(zt_s32 callType, zt_s32* callId) {
  int id = -1;
  TS_IMS_RETURN r = tsIMSCreateSession(callType, &id);
  if (r != IMS_RET_SUCCESS) {
    ZT_LOGW("tsIMSCreateSession fail(%d)", static_cast<int>(r));
    return;
  }
  *callId = id;
}

bool ZTSipSignalerImsiceAdapter::addConnection(ZTSipSignalerConnectionAdapter* connection) {
  if (!connection) return false;
  ZTScopedMutex g(&m_connection_lock);
  if (!m_connections.addTail(connection, false)) {
    ZT_LOGW("Fail to add signaler connection to the list");
    return false;
  }
  return true;
}

void ZTSipSignalerImsiceAdapter::removeConnection(ZTSipSignalerConnectionAdapter* connection) {
  if (!connection) return;
  ZTRefPtr<ZTSipSignalerConnectionAdapter> taken;
  {
    ZTScopedMutex g(&m_connection_lock);
    if (!TakeOut(m_connections, connection, taken)) return;
  }
  if (taken->getState() != TSCS_DISCONNECTED) taken->close(0);
}

ZTSipSignalerConnectionAdapter* ZTSipSignalerImsiceAdapter::findConnection(zt_s32 callId, const char* contact) {
  if (callId == -1) return nullptr;
  const char* part = contact ? contact : "";
  ZTScopedMutex g(&m_connection_lock);
  zt_pos pos = m_connections.getHeadPos();
  while (pos) {
    ZTSipSignalerConnectionAdapter* c = m_connections.getNext(pos);
    if (c && c->getConnectionId() == static_cast<zt_u32>(callId) && c->getOppositeId().find(part) >= 0) return c;
  }
  return nullptr;
}

void ZTSipSignalerImsiceAdapter::onCallState(zt_s32 callId, zt_s32 callState, zt_s32 code) {
  if (callState == CALL_STATE_INCOMING_CALL) return onIncomingCall(callId);
  if (callState == CALL_STATE_ALERTING) {
    const char* desc = tsIMSGetIceRemoteDescriptions(callId);
    if (!desc || !*desc) {
      ZT_LOGD("Empty alert message is ignore..");
      return;
    }
  }
  ZTSipSignalerConnectionAdapter* connection = findConnection(callId, tsIMSGetRemoteContact(callId));
  if (!connection) {
    ZT_LOGD("call %d state %d: no connection", callId, callState);
    return;
  }
  connection->onConnectionState(callState, code);
}

void ZTSipSignalerImsiceAdapter::refuseIncoming(zt_s32 callId, zt_s32 code) {
  TS_IMS_RETURN r = tsIMSDeny(callId, code, nullptr);
  if (r != IMS_RET_SUCCESS) ZT_LOGW("tsIMSDeny(%d, %d) fail(%d)", callId, code, static_cast<int>(r));
}

void ZTSipSignalerImsiceAdapter::onIncomingCall(zt_s32 callId) {
  const char* descText = tsIMSGetIceRemoteDescriptions(callId);
  ZTString desc(descText ? descText : "");
  zt_s32 at = desc.find(ZTSipSignalerConnectionAdapter::kTscpPrefix);
  if (at < 0) {
    ZT_LOGW("Remote SDP doesn't have kice-tscp attribute!");
    return refuseIncoming(callId, 400);
  }
  ZTString attr = desc.mid(static_cast<zt_u32>(at) + kPrefixLength);
  ZTString data;
  {
    ZTScopedMutex g(&m_tscp_lock);
    if (!m_parser) {
      ZT_LOGW("no TSCP parser");
      return refuseIncoming(callId, 400);
    }
    prepareParser();
    zt_tscp_parse_result r = m_parser->parse(attr);
    if (r != ZT_TSCP_OK) {
      ZT_LOGW("TSCP CONNECT refused(%d)", static_cast<int>(r));
      return refuseIncoming(callId, r == ZT_TSCP_AUTH_FAIL ? 403 : (r == ZT_TSCP_NO_PASSWORD ? 406 : 400));
    }
    data = m_parser->getData();
  }
  ZTStringList fields;
  fields.tokenize(data, "|", false);
  if (fields.getCount() < 2) {
    ZT_LOGW("Invalid TSCP data(%s)", Text(data));
    return refuseIncoming(callId, 400);
  }
  zt_pos pos = fields.getHeadPos();
  fields.getNext(pos);
  ZTString profile = fields.getNext(pos);
  ZTRefPtr<ZTSipSignalerConnectionAdapter> connection(new ZTSipSignalerConnectionAdapter(*this), true);
  if (!connection) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return refuseIncoming(callId, 400);
  }
  const char* contact = tsIMSGetRemoteContact(callId);
  connection->setConnectionId(static_cast<zt_u32>(callId));
  connection->setOppositeId(contact ? contact : "");
  connection->setProfileId(static_cast<zt_u32>(strtoul(Text(profile), nullptr, 10)));
  connection->setRemoteDescription(desc);
  connection->setIncomingRequest(attr);
  if (!addConnection(connection.get())) return refuseIncoming(callId, 400);
  fireConnectionState(connection.get(), TSCS_INCOMING, 0);
}

void ZTSipSignalerImsiceAdapter::fireConnectionState(ZTSipSignalerConnectionAdapter* connection,
                                                     zt_signaler_connection_state state,
                                                     zt_signaler_connection_error error) {
  connection->setState(state);
  if (!m_listener) return;
  ZTEventDriver* target = m_ed_callback.load();
  if (!target) {
    m_listener->onConnectionState(this, connection, state, error);
    if (state == TSCS_DISCONNECTED) removeConnection(connection);
    return;
  }
  ConnnnectionCbData* data = new ConnnnectionCbData(connection, state, error);
  if (!data) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return;
  }
  if (state == TSCS_ALERTING || state == TSCS_CONNECTED) {
    const char* desc = tsIMSGetIceRemoteDescriptions(static_cast<int>(connection->getConnectionId()));
    data->m_has_description = desc != nullptr;
    if (desc) data->m_description = desc;
  }
  target->postMessage(this, CB_CONNECTION_STATE, data);
  data->decrease();
}

void ZTSipSignalerImsiceAdapter::handleConnectionState(ConnnnectionCbData* data) {
  ZTSipSignalerConnectionAdapter* connection = data->m_connection.get();
  if (data->m_state == TSCS_ALERTING || data->m_state == TSCS_CONNECTED) {
    if (!data->m_has_description) {
      ZT_LOGW("Remote description is NULL!");
      return;
    }
    ZTStringList lines;
    lines.tokenize(data->m_description, "\n", true);
    ZTString value;
    bool found = false;
    zt_pos pos = lines.getHeadPos();
    while (pos && !found) {
      ZTString line = lines.getNext(pos);
      zt_s32 at = line.find(ZTSipSignalerConnectionAdapter::kTscpPrefix);
      if (at >= 0) {
        value = line.mid(static_cast<zt_u32>(at) + kPrefixLength);
        found = true;
      }
    }
    if (!found) {
      ZT_LOGW("Invalid tscp message!");
      return;
    }
    {
      ZTScopedMutex g(&m_request_lock);
      zt_pos item = m_requests.getHeadPos();
      while (item) {
        zt_pos here = item;
        ZTRequestItem* request = m_requests.getNext(item);
        zt_tscp_parse_result r;
        {
          ZTScopedMutex t(&m_tscp_lock);
          if (!m_parser) break;
          m_parser->reset();
          m_parser->setTransactionId(request->m_transaction_id);
          m_parser->setMethod(request->m_method);
          r = m_parser->parse(value);
        }
        if (r == ZT_TSCP_OTHER_TRANSACTION) continue;
        ZTRefPtr<ZTRequestItem> gone;
        m_requests.removeAt(here, gone);
        break;
      }
    }
    connection->setRemoteDescription(data->m_description);
  }
  if (m_listener) m_listener->onConnectionState(this, connection, data->m_state, data->m_error);
  if (data->m_state == TSCS_DISCONNECTED) removeConnection(connection);
}

// ---- TSCP for the connection adapters ----

bool ZTSipSignalerImsiceAdapter::formatConnectRequest(const ZTString& data, ZTString& out, ZTString& transactionId) {
  ZTScopedMutex g(&m_tscp_lock);
  if (!m_req_formatter) return false;
  m_req_formatter->reset();
  m_req_formatter->setMethod(ZT_TSCP_CONNECT);
  m_req_formatter->setPwd(ZTString());
  m_req_formatter->setData(data);
  if (!m_req_formatter->format(out)) return false;
  transactionId = m_req_formatter->getTransactionId();
  return true;
}

bool ZTSipSignalerImsiceAdapter::formatResponse(const ZTString& request, const ZTString& data, ZTString& out) {
  ZTScopedMutex g(&m_tscp_lock);
  if (!m_res_formatter) return false;
  m_res_formatter->reset();
  m_res_formatter->setRequestMessage(request);
  m_res_formatter->setCode(ZT_TSCP_OK, 0);
  m_res_formatter->setData(data);
  return m_res_formatter->format(out);
}

void ZTSipSignalerImsiceAdapter::addRequestItem(ZTRequestItem* item) {
  ZTScopedMutex g(&m_request_lock);
  m_requests.addTail(item, false);
}

void ZTSipSignalerImsiceAdapter::removeRequestItemOf(zt_u32 connectionId) {
  ZTScopedMutex g(&m_request_lock);
  zt_pos pos = m_requests.getHeadPos();
  while (pos) {
    zt_pos here = pos;
    if (m_requests.getNext(pos)->m_connection_id == connectionId) {
      ZTRefPtr<ZTRequestItem> gone;
      m_requests.removeAt(here, gone);
      return;
    }
  }
}

zt_u32 ZTSipSignalerImsiceAdapter::getPendingRequestCount() {
  ZTScopedMutex g(&m_request_lock);
  zt_u32 n = 0;
  zt_pos pos = m_requests.getHeadPos();
  while (pos) {
    m_requests.getNext(pos);
    ++n;
  }
  return n;
}

bool ZTSipSignalerImsiceAdapter::getLocalAddress(ZTString& ip, zt_u16* port) {
  if (!requireStarted()) return false;
  {
    ZTScopedMutex g(&m_settings_lock);
    ip = m_local_ip;
  }
  if (port) *port = 0;
  return true;
}

// ---- Driver messages ----

void ZTSipSignalerImsiceAdapter::onSendMessage(ZTEventDriver*, zt_u32 message, ZTEventDriverArg*, void* data) {
  switch (message) {
    case MSG_LOGIN:
      *static_cast<bool*>(data) = internal_login();
      break;
    case MSG_LOGOUT:
      *static_cast<bool*>(data) = internal_logout();
      break;
    case MSG_CREATE_SESSION:
      internal_createSession(CALL_TYPE_AUDIO_VIDEO, static_cast<zt_s32*>(data));
      break;
    default:
      break;
  }
}

void ZTSipSignalerImsiceAdapter::onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) {
  if (driver == m_driver) {
    if (message == MSG_START_SUBSCRIPTION) {
      internal_startSubscription(static_cast<CommandData*>(arg));
    } else if (message == MSG_SEND_MESSAGE) {
      internal_sendMessage(static_cast<CommandData*>(arg));
    }
    return;
  }
  if (!m_listener) {
    ZT_LOGW("Listener is NULL");
    return;
  }
  switch (message) {
    case CB_STARTED:
      m_listener->onStarted(this);
      break;
    case CB_START_FAILED:
      m_listener->onStartFailed(this);
      break;
    case CB_LOGGED_IN:
      m_listener->onLoggedIn(this);
      break;
    case CB_LOGGED_OUT:
      m_listener->onLoggedOut(this, static_cast<SignalCbData*>(arg)->m_code);
      break;
    case CB_CONNECTION_STATE:
      handleConnectionState(static_cast<ConnnnectionCbData*>(arg));
      break;
    case CB_SEND_RESULT: {
      SignalCbData* d = static_cast<SignalCbData*>(arg);
      if (d->m_code == 200)
        m_listener->onSendMessageSucceeded(this, d->m_id, d->m_text);
      else
        m_listener->onSendMessageFailed(this, d->m_id, d->m_text, d->m_code);
      break;
    }
    case CB_RECV_MESSAGE: {
      SignalCbData* d = static_cast<SignalCbData*>(arg);
      m_listener->onRecvMessage(this, d->m_id, d->m_text);
      break;
    }
    default:
      break;
  }
}
