#include "ZTQuorvixClientEngine.h"

#include <string.h>

#include <atomic>
#include <utility>

#include "TovraApi/TsImsApiTypes.h"
#include "ZTEventDriver.h"
#include "ZTFileLogger.h"
#include "ZTIceEngine.h"
#include "ZTLogger.h"
#include "ZTTscpMessageParser.h"
#include "ZTTscpMessageReqFormatter.h"
#include "ZTTscpMessageResFormatter.h"
#include "ZTTscpTypes.h"
#include "tsMediaApi.h"

namespace {

const zt_u32 kDescriptionSize = 2048;
// Any non-empty value: it only makes the signaller check incoming TSCP requests.
const char* const kIncomingAuthPlaceholder = "tscp";
const char* const kChannelNames[] = {"audio_rtp", "audio_rtcp", "video_rtp", "video_rtcp", "custom_data"};

ZTIceEngine& Ice() { return ZTIceEngine::getSingleton(); }

// Sent in place of each outgoing video RTP packet while video sending is paused; byte 1 takes
// the negotiated video payload type at each video start, which the media threads may meet.
const unsigned char kVideoKeepAlive[16] = {0x80, 0x64, 0x00, 0x01, 0, 0, 0, 0, 0x10, 0x10, 0x10, 0x10, 0x12, 0x34, 0x56, 0x78};
std::atomic<unsigned char> g_keepalive_payload_type{0x64};

const int kPauseTx = 0x10, kResumeTx = 0x100, kPauseRx = 0x20, kResumeRx = 0x200;

bool InvalidAction(int action) { return action == (kPauseTx | kResumeTx) || action == (kPauseRx | kResumeRx); }

const char* Text(const ZTString& s) { return s.getString() ? s.getString() : ""; }

}  // namespace

const char* const ZTQuorvixClientEngine::kIceMessageMarker = "KICE#QRVX*";

ZTQuorvixClientEngine& ZTQuorvixClientEngine::getSingleton() {
  static ZTQuorvixClientEngine* engine = [] {
    ZTSignaler& signaler = ZTSignaler::getSingleton();
    ZTIceEngine::getSingleton();
    static ZTQuorvixClientEngine instance(signaler);
    return &instance;
  }();
  return *engine;
}

ZTQuorvixClientEngine::ZTQuorvixClientEngine(ZTSignaler& signaler) : m_signaler(signaler) {
  m_lock.init(true);
  m_table_lock.init(true);
}

ZTQuorvixClientEngine::~ZTQuorvixClientEngine() {
  stop();
  destory();
}

// ---- Settings ----

bool ZTQuorvixClientEngine::setUserInfo(const char* user, const char* password) {
  if (!user || !*user || !password || !*password) {
    ZT_LOGW("address is NULL");
    return false;
  }
  m_user = user;
  m_password = password;
  return true;
}

bool ZTQuorvixClientEngine::setMaxConnection(zt_u32 n) {
  if (isStarted()) {
    ZT_LOGD("call this function before start()");
    return false;
  }
  if (n == 0) {
    ZT_LOGD("max_connection_count must be larger than 0");
    return false;
  }
  m_max_conn_count = n;
  return true;
}

// Both server settings refuse alike; only their log texts differ.
static bool StoreServer(const char* emptyText, const char* address, zt_u16 port, ZTString& storedAddress,
                        zt_u16& storedPort) {
  if (!address || !*address) {
    ZT_LOGW("%s", emptyText);
    return false;
  }
  if (port == 0) {
    ZT_LOGW("port is zero!");
    return false;
  }
  storedAddress = address;
  storedPort = port;
  return true;
}

bool ZTQuorvixClientEngine::setStunServerAddr(const char* address, zt_u16 port) {
  return StoreServer("address is NULL", address, port, m_stun_address, m_stun_port);
}

bool ZTQuorvixClientEngine::setTurnServerAddr(const char* address, zt_u16 port) {
  return StoreServer("addr is NULL", address, port, m_turn_address, m_turn_port);
}

bool ZTQuorvixClientEngine::setTurnServerCredential(const char* user, const char* password) {
  const bool noUser = !user || !*user, noPassword = !password || !*password;
  if (noUser != noPassword) {
    ZT_LOGW("TURN user name and password go together");
    return false;
  }
  m_turn_user = noUser ? "" : user;
  m_turn_password = noPassword ? "" : password;
  return true;
}

bool ZTQuorvixClientEngine::setICEConfig(zt_ice_config_key key, zt_s32 value) {
  if (key != ZT_ICE_CONFIG_RELAY_CHECK_DELAY) {
    ZT_LOGW("Invalid key!");
    return false;
  }
  m_ice_config.m_relay_check_delay = value;
  return true;
}

bool ZTQuorvixClientEngine::setIncomingCallCB(qxQuorvixCallIncomingCB cb) {
  m_incoming_cb = cb;
  m_signaler.setIncomingAuthPassword(kIncomingAuthPlaceholder);
  return true;
}

bool ZTQuorvixClientEngine::setCallStateCB(qxQuorvixCallStateCB cb) {
  m_call_state_cb = cb;
  return true;
}

bool ZTQuorvixClientEngine::setRecvMessageCB(qxQuorvixRecvMessageCB cb) {
  m_recv_cb = cb;
  return true;
}

void ZTQuorvixClientEngine::setDefaultTscpPassword(const char* password) {
  ZTTscpSetDefaultPassword(password ? password : "");
}

bool ZTQuorvixClientEngine::setLogger(int level, const char* logFile) {
  if (level < 0 || level > 4) {
    ZT_LOGW("Invalid log level");
    return false;
  }
  ZTLogger& logger = ZTLogger::getSingleton();
  ZTFileLogger& file = ZTFileLogger::getSingleton();
  file.stop();
  logger.stop();
  bool toFile = false;
  if (logFile && *logFile) {
    if (!file.setLogFileName(logFile)) {
      ZT_LOGW("Fail to setLogFileName!");
      return false;
    }
    if (!file.start(false)) {
      ZT_LOGW("Fail to start file logger!");
      return false;
    }
    toFile = true;
  }
  logger.setLevel(level);
  if (!logger.setLogOutput(toFile ? (ZT_LOG_OUTPUT_SYSTEM | ZT_LOG_OUTPUT_FILE) : ZT_LOG_OUTPUT_SYSTEM)) {
    ZT_LOGW("Fail to set logOutput path");
    return false;
  }
  tsMediaSetLog(level <= 2 ? 1 : (level == 3 ? 2 : 3), nullptr);
  return logger.start();
}

// ---- Lifecycle and registration ----

void ZTQuorvixClientEngine::destroyDriver() {
  delete m_driver;
  m_driver = nullptr;
}

bool ZTQuorvixClientEngine::start(const char* localIp) {
  if (m_driver) {
    ZT_LOGD("Already started");
    return true;
  }
  m_driver = new ZTEventDriver();
  if (!m_driver) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    return false;
  }
  if (localIp) {
    m_local_ip = localIp;
    m_signaler.setLocalIp(m_local_ip);
  } else {
    m_local_ip.clear();
  }
  if (m_max_conn_count == 0) {
    ZT_LOGW("m_max_conn_count is 0. call setMaxConnectionCount() first");
    destroyDriver();
    return false;
  }
  if (tsMediaCreateEngine(nullptr) == -1) {
    ZT_LOGW("Fail to create media engine!");
    destroyDriver();
    return false;
  }
  if (!m_signaler.start(this, m_driver)) {
    ZT_LOGW("signaler start fail");
    destroyDriver();
    return false;
  }
  if (!m_calls.alloc(m_max_conn_count, nullptr)) {
    ZT_LOGW("m_array alloc() fail");
    destroyDriver();
    return false;
  }
  if (!m_driver->start(nullptr, ZTEventDriver::kNoWakeUp, false)) {
    ZT_LOGW("event driver start fail");
    destroyDriver();
    m_calls.alloc(0, nullptr);
    return false;
  }
  if (!m_req_formatter) m_req_formatter = new ZTTscpMessageReqFormatter();
  if (!m_res_formatter) m_res_formatter = new ZTTscpMessageResFormatter();
  if (!m_parser) m_parser = new ZTTscpMessageParser();
  if (!m_req_formatter || !m_res_formatter || !m_parser) ZT_LOGW("ZTRT Error: Memory Alloc Fail");
  for (zt_u32 i = 0; i < m_calls.getSize(); ++i) m_calls[i] = nullptr;
  return true;
}

void ZTQuorvixClientEngine::stop() {
  if (m_calls.getSize() != 0) {
    // The driver may be removing a call of its own meanwhile.
    ZTScopedMutex guard(&m_lock);
    for (zt_u32 i = 0; i < m_calls.getSize(); ++i)
      if (m_calls[i]) removeCallConnection(static_cast<zt_call_id>(i), -1);
    ZTScopedMutex table(&m_table_lock);
    m_calls.alloc(0, nullptr);
  }
  if (m_driver) m_driver->stop();
  Ice().stopEngine();
  if (m_reg_state.load() == 0 && !deRegister()) ZT_LOGW("deRegister fail");
  m_signaler.stop();
  if (tsMediaDestroyEngine() == -1) ZT_LOGW("Fail to destroy media engine!");
  destroyDriver();
}

void ZTQuorvixClientEngine::destory() {
  delete m_req_formatter;
  m_req_formatter = nullptr;
  delete m_res_formatter;
  m_res_formatter = nullptr;
  delete m_parser;
  m_parser = nullptr;
}

bool ZTQuorvixClientEngine::doRegister(ztRegisterStateCB cb) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return false;
  }
  if (m_reg_state.load() == 0) {
    ZT_LOGW("already registered");
    return false;
  }
  if (m_turn_address.getLength() == 0) {
    ZT_LOGW("register refused: no TURN server, call qxQuorvixSetTurnServerAddr() first");
    return false;
  }
  if (!cb) {
    ZT_LOGW("register state cb is NULL");
    return false;
  }
  m_reg_cb = cb;
  // A credential kept from an earlier registration without one would be dropped by the ICE
  // engine: its mode follows the setting before the server is given.
  if (!Ice().isStarted()) Ice().setEngineConfig(ENGINE_CONFIG_NO_TURN_CREDENTIAL, noTurnCredential());
  if (!Ice().setTurnServer(Text(m_turn_address), m_turn_port, Text(m_turn_user), Text(m_turn_password))) {
    ZT_LOGW("set TURN server fail");
    return false;
  }
  bool stun = m_stun_address.getLength() != 0;
  if (!Ice().setStunServer(Text(stun ? m_stun_address : m_turn_address), stun ? m_stun_port : m_turn_port, "", "")) {
    ZT_LOGW("set STUN server fail");
    return false;
  }
  if (m_signaler.login(m_user, m_password, 30000)) return true;
  ZT_LOGW("do register fail");
  return false;
}

bool ZTQuorvixClientEngine::deRegister() {
  if (!isStarted()) {
    ZT_LOGD("not started");
    return true;
  }
  if (m_reg_state.load() == 0) {
    if (m_signaler.logout()) {
      m_reg_state = 1;
      return true;
    }
    ZT_LOGW("signaler deregister fail");
    return false;
  }
  ZT_LOGD("not registered");
  return true;
}

void ZTQuorvixClientEngine::onLoggedIn(ZTSignaler*) {
  if (m_reg_state.load() == 0) return;
  // Without a credential TURN is used without one, as a server that asks for none allows.
  if (!Ice().setEngineConfig(ENGINE_CONFIG_NO_TURN_CREDENTIAL, noTurnCredential())) ZT_LOGW("ice engine config fail");
  ZTString local = m_local_ip;
  if (local.getLength() == 0) {
    zt_u16 port = 0;
    m_signaler.getLocalAddress(local, &port);
  }
  if (!Ice().startEngine(m_max_conn_count, Text(local), m_driver)) {
    // The driver cannot stop itself from its own thread: the engine stays started and
    // unregistered, and the application's stop ends it.
    ZT_LOGW("ice engine start fail");
    return;
  }
  if (ztRegisterStateCB cb = m_reg_cb.load()) {
    m_reg_state = 0;
    cb(0);
  }
}

void ZTQuorvixClientEngine::onLoggedOut(ZTSignaler*, zt_signaler_logout_reason reason) {
  int state = -1;
  switch (reason) {
    case TSLR_NONE:
      ZT_LOGD("reason : TSLR_NONE");
      state = 1;
      break;
    case TSLR_AUTH_FAILED:
      ZT_LOGD("reason : TSLR_AUTH_FAILED");
      state = 2;
      break;
    case TSLR_TIMEOUT:
      ZT_LOGD("reason : TSLR_TIMEOUT");
      state = 3;
      break;
    case TSLR_SOCK_ERROR:
      ZT_LOGD("reason : TSLR_SOCK_ERROR");
      state = 4;
      break;
    case TSLR_PROTOCOL_ERROR:
      ZT_LOGD("reason : TSLR_PROTOCOL_ERROR");
      state = 4;
      break;
    case TSLR_INTERNAL_ERROR:
      ZT_LOGD("reason : TSLR_INTERNAL_ERROR");
      state = 4;
      break;
    default:
      ZT_LOGW("reason : NONE");
      break;
  }
  if (ztRegisterStateCB cb = m_reg_cb.load()) {
    cb(state);
    m_reg_state = 1;
  }
}

void ZTQuorvixClientEngine::onPostMessage(ZTEventDriver*, zt_u32 message, ZTEventDriverArg* arg) {
  if (message != ENGINE_MSG_REMOVE_CALL || !arg) return;
  removeCallConnection(static_cast<ZTEDData*>(arg)->m_call_id, -1);
}

// ---- Call table ----

ZTQuorvixCallConnection* ZTQuorvixClientEngine::findCallConnection(zt_call_id id) {
  if (id < 0 || static_cast<zt_u32>(id) >= m_max_conn_count) {
    ZT_LOGW("Out of range!");
    return nullptr;
  }
  if (m_calls.getSize() == 0) {
    ZT_LOGE("Invalid state in service connection array!");
    return nullptr;
  }
  ZTScopedMutex guard(&m_table_lock);
  return m_calls[static_cast<zt_u32>(id)];
}

template <class Match>
ZTQuorvixCallConnection* ZTQuorvixClientEngine::findRotating(Match match, bool makeCurrent) {
  zt_u32 n = m_calls.getSize();
  if (n == 0) return nullptr;
  zt_u32 start = static_cast<zt_u32>(m_current.load()) % n;
  for (zt_u32 i = 0; i < n; ++i) {
    zt_u32 slot = (start + i) % n;
    ZTQuorvixCallConnection* r = m_calls[slot];
    if (r && match(slot, r)) {
      if (makeCurrent) m_current = static_cast<int>(slot);
      return r;
    }
  }
  return nullptr;
}

ZTQuorvixCallConnection* ZTQuorvixClientEngine::findCallConnection(ZTSignalerConnection* connection) {
  if (!connection) return nullptr;
  return findRotating([connection](zt_u32, ZTQuorvixCallConnection* r) { return r->m_connection.get() == connection; },
                      true);
}

ZTQuorvixCallConnection* ZTQuorvixClientEngine::findCallConnectionFromKiceConnId(zt_connection_id id) {
  return findRotating([id](zt_u32, ZTQuorvixCallConnection* r) { return r->m_ice_connection == id; }, true);
}

ZTQuorvixCallConnection* ZTQuorvixClientEngine::findCallConnectionFromRemoteId(const ZTString& id) {
  if (m_calls.getSize() == 0) {
    ZT_LOGE("Invalid state in service connection array!");
    return nullptr;
  }
  return findRotating(
      [&id](zt_u32 slot, ZTQuorvixCallConnection* r) {
        ZT_LOGD("[%d] participant_uri: %s", static_cast<int>(slot), Text(r->m_remote_uri));
        return r->m_remote_uri.find(id) >= 0;
      },
      false);
}

bool ZTQuorvixClientEngine::hasFreeSlot() {
  for (zt_u32 i = 0; i < m_calls.getSize(); ++i)
    if (!m_calls[i]) return true;
  return false;
}

bool ZTQuorvixClientEngine::addCallConnection(ZTQuorvixCallConnection* record) {
  if (m_calls.getSize() == 0) {
    ZT_LOGE("Invalid state in call connection array!");
    return false;
  }
  for (zt_u32 i = 0; i < m_calls.getSize(); ++i) {
    if (!m_calls[i]) {
      record->m_call_id = static_cast<zt_call_id>(i);
      ZTScopedMutex guard(&m_table_lock);
      m_calls[i] = record;
      return true;
    }
  }
  ZT_LOGW("Connection is full!");
  return false;
}

void ZTQuorvixClientEngine::fireOnCallStateCb(ZTQuorvixCallConnection* record, zt_engine_call_state state,
                                              zt_error_code code) {
  if (!record || !record->m_call_state_cb) {
    ZT_LOGD("connection is null or call_state_cb is null");
    return;
  }
  record->m_call_state_cb(Text(record->m_remote_uri), record->m_call_id, state, code);
}

// ---- Calls ----

zt_call_id ZTQuorvixClientEngine::CreateConnection(zt_connection_role role, ZTSignalerConnection* connection) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return -1;
  }
  zt_connection_id ice = Ice().createConnection(role, handleConnectionState, this);
  if (ice < 0) {
    ZT_LOGW("create kice connection fail");
    return -1;
  }
  Ice().setConnectionConfig(ice, CONNECTION_CONFIG_GATHERING_CATEGORY, m_forced_relay ? 4 : 7);
  if (m_ice_config.m_relay_check_delay > 0)
    Ice().setConnectionConfig(ice, CONNECTION_CONFIG_RELAY_CHECK_DELAY, m_ice_config.m_relay_check_delay);
  Ice().setConnectionConfig(ice, CONNECTION_CONFIG_SOCKET_SEND_BUFFER_SIZE, 524288);
  Ice().setConnectionConfig(ice, CONNECTION_CONFIG_SOCKET_RECV_BUFFER_SIZE, 524288);
  Ice().setConnectionConfig(ice, CONNECTION_CONFIG_USE_KEEPALIVE, 0);
  Ice().setConnectionConfig(ice, CONNECTION_CONFIG_TURN_DONT_FRAGMENT, 0);
  Ice().setConnectionConfig(ice, CONNECTION_CONFIG_TURN_EVEN_PORT, 0);
  for (zt_channel_id ch = 1; ch <= 5; ++ch) Ice().addChannel(ice, ch, kChannelNames[ch - 1]);
  Ice().setDataCallback(ice, fireIceData, this);

  ZTQuorvixCallConnection* record = new ZTQuorvixCallConnection();
  if (!record) {
    ZT_LOGW("ZTRT Error: Memory Alloc Fail");
    Ice().destroyConnection(ice);
    return -1;
  }
  if (connection) {
    record->m_connection = connection;
    record->m_remote_uri = connection->getOppositeId();
    record->m_call_type = static_cast<zt_call_type>(connection->getProfileId());
  } else {
    m_signaler.createConnection(record->m_connection);
  }
  record->m_ice_connection = ice;
  record->m_role = role;
  record->m_call_state_cb = m_call_state_cb;
  if (!addCallConnection(record)) {
    ZT_LOGW("Cannot add call connection!");
    delete record;
    return -1;
  }
  m_current = record->m_call_id;
  return record->m_call_id;
}

// The checks every call operation starts with; a failed one removes the call.
bool ZTQuorvixClientEngine::checkCall(zt_call_id id, ZTQuorvixCallConnection** record) {
  *record = nullptr;
  const char* why = nullptr;
  if (!isStarted())
    why = "not started";
  else if (m_reg_state.load() != 0)
    why = "not registered";
  if (!why) {
    if (m_calls.getSize() == 0)
      why = "Do not call start() function!";
    else if (!(*record = findCallConnection(id)))
      why = "Cannot found call connection!";
  }
  if (!why) return true;
  ZT_LOGW("%s", why);
  removeCallConnection(id, -1);
  return false;
}

bool ZTQuorvixClientEngine::connect(zt_call_id id, const char* uri, zt_call_type type) {
  ZTQuorvixCallConnection* r = nullptr;
  const char* why = nullptr;
  if (!isStarted())
    why = "not started";
  else if (m_reg_state.load() != 0)
    why = "not registered";
  else if (!uri || !*uri)
    why = "participant uri is empty";
  else if (type < 0 || type > 3)
    why = "Invalid call type";
  else if (m_calls.getSize() == 0)
    why = "Do not call start() function!";
  else if (!(r = findCallConnection(id)))
    why = "Cannot found call connection!";
  if (why) {
    ZT_LOGW("%s", why);
    removeCallConnection(id, -1);
    return false;
  }
  r->m_remote_uri = uri;
  r->m_call_type = type;
  r->m_progress = ZTQuorvixCallConnection::PROGRESS_DIALLING;
  if (Ice().gatherCandidates(r->m_ice_connection)) return true;
  ZT_LOGW("create kice connection fail");
  removeCallConnection(id, -1);
  return false;
}

bool ZTQuorvixClientEngine::readLocalDescription(ZTQuorvixCallConnection* r, ZTString& out) {
  char* buffer = new char[kDescriptionSize];
  if (!buffer) return false;
  zt_u32 size = kDescriptionSize;
  bool ok = Ice().getLocalDescription(r->m_ice_connection, buffer, &size) && size <= kDescriptionSize;
  if (ok) out.assign(buffer, size);
  delete[] buffer;
  return ok;
}

bool ZTQuorvixClientEngine::applyRemoteDescription(ZTQuorvixCallConnection* r) {
  ZTString desc = r->m_connection->getRemoteDescription();
  if (!Ice().setRemoteDescription(r->m_ice_connection, Text(desc), desc.getLength())) return false;
  r->m_remote_description = desc;
  return true;
}

void ZTQuorvixClientEngine::sendConnect(zt_call_id id) {
  ZTQuorvixCallConnection* r = findCallConnection(id);
  if (!r || r->m_connection.isNull()) {
    ZT_LOGW("connection is not exist");
    removeCallConnection(id, -1);
    return;
  }
  ZTString local;
  if (!readLocalDescription(r, local)) {
    ZT_LOGW("kice get local desc fail");
    fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, 400);
    removeCallConnection(id, -1);
    return;
  }
  if (r->m_connection->connect(r->m_remote_uri, static_cast<zt_u32>(r->m_call_type), local, ZTString())) return;
  ZT_LOGW("signaler connect(%s) fail", Text(r->m_remote_uri));
  fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, 480);
  removeCallConnection(id, -1);
}

bool ZTQuorvixClientEngine::alertingConnection(zt_call_id id, zt_alerting_code) {
  ZTQuorvixCallConnection* r = nullptr;
  if (!checkCall(id, &r)) return false;
  r->m_progress = ZTQuorvixCallConnection::PROGRESS_ALERTING;
  return sendAlerting(id, 180);
}

bool ZTQuorvixClientEngine::sendAlerting(zt_call_id id, zt_u16 code) {
  ZTQuorvixCallConnection* r = findCallConnection(id);
  if (!r || r->m_connection.isNull()) {
    ZT_LOGW("connection is not exist");
    removeCallConnection(id, -1);
    return false;
  }
  ZTString local;
  if (code == 183) {
    if (!applyRemoteDescription(r)) {
      ZT_LOGW("fail to setRemoteDescription()");
      removeCallConnection(id, 480);
      return false;
    }
    if (!readLocalDescription(r, local)) {
      ZT_LOGW("kice get local desc fail");
      fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, 400);
      removeCallConnection(id, 480);
      return false;
    }
  }
  // Only the one signalled-call implementation exists and it carries ringing and progress.
  if (static_cast<ZTSignalerCallConnection*>(r->m_connection.get())->alerting(code, local)) return true;
  ZT_LOGW("alerting fail");
  fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, 400);
  removeCallConnection(id, 480);
  return false;
}

bool ZTQuorvixClientEngine::acceptConection(zt_call_id id) {
  ZTQuorvixCallConnection* r = nullptr;
  if (!checkCall(id, &r)) return false;
  r->m_progress = ZTQuorvixCallConnection::PROGRESS_ACCEPTING;
  if (r->m_ice_state.load() != ZTQuorvixCallConnection::ICE_NONE) return sendAccept(id);
  if (Ice().gatherCandidates(r->m_ice_connection)) return true;
  ZT_LOGW("create kice connection fail");
  removeCallConnection(id, -1);
  return false;
}

bool ZTQuorvixClientEngine::sendAccept(zt_call_id id) {
  ZTQuorvixCallConnection* r = findCallConnection(id);
  if (!r || r->m_connection.isNull()) {
    ZT_LOGW("connection is not exist");
    removeCallConnection(id, -1);
    return false;
  }
  if (!applyRemoteDescription(r)) {
    ZT_LOGW("fail to setRemoteDescription()");
    removeCallConnection(id, 480);
    return false;
  }
  ZTString local;
  if (!readLocalDescription(r, local)) {
    ZT_LOGW("fail to getLocaDescription()");
    removeCallConnection(id, 480);
    return false;
  }
  if (r->m_connection->accept(local)) return true;
  ZT_LOGW("fail to accept()");
  removeCallConnection(id, 480);
  return false;
}

bool ZTQuorvixClientEngine::closeConnection(zt_call_id id) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return false;
  }
  ZTQuorvixCallConnection* r = findCallConnection(id);
  if (!r || r->m_connection.isNull()) {
    ZT_LOGW("call is not exist");
    return false;
  }
  zt_signaler_connection_state s = r->signalState();
  if ((s == TSCS_ALERTING || s == TSCS_ACCEPTED || s == TSCS_CONNECTED) && !r->m_connection->close(200))
    ZT_LOGW("signaler close(%s) fail", Text(r->m_remote_uri));
  return true;
}

bool ZTQuorvixClientEngine::removeCallConnection(zt_call_id id, zt_error_code code) {
  ZTScopedMutex guard(&m_lock);
  if (m_calls.getSize() == 0) {
    ZT_LOGE("Invalid state in service connection array!");
    return false;
  }
  if (id < 0 || static_cast<zt_u32>(id) >= m_calls.getSize()) {
    ZT_LOGW("Out of range!");
    return false;
  }
  ZTQuorvixCallConnection* r = m_calls[static_cast<zt_u32>(id)];
  if (!r) {
    ZT_LOGD("Already removed");
    return true;
  }
  if (r->m_ice_state.load() == ZTQuorvixCallConnection::ICE_CONNECTED)
    fireOnCallStateCb(r, ENGINE_CALL_STATE_CLOSED, code);
  zt_connection_id ice = -1;
  {
    ZTScopedMutex table(&m_table_lock);
    std::swap(ice, r->m_ice_connection);
  }
  // Joins the connection's receiving threads, so no delivery of its own is still running.
  Ice().destroyConnection(ice);
  if (code != -1 && !r->m_connection.isNull()) r->m_connection->close(static_cast<zt_u16>(code));
  {
    ZTScopedMutex table(&m_table_lock);
    m_calls[static_cast<zt_u32>(id)] = nullptr;
  }
  delete r;
  return true;
}

bool ZTQuorvixClientEngine::removeCallConnection(ZTQuorvixCallConnection* record) {
  return record && removeCallConnection(record->m_call_id, -1);
}

void ZTQuorvixClientEngine::incomingCallProc(ZTSignalerConnection* connection) {
  if (!connection) {
    ZT_LOGE("Service connection is not exist!");
    return;
  }
  if (!hasFreeSlot()) {
    ZT_LOGI("Connection is FULL! reject this incoming CONNECTION");
    connection->close(486);
    return;
  }
  zt_call_id id = CreateConnection(CONTROLLING, connection);
  if (id == -1) {
    ZT_LOGW("Fail to create Call Connection");
    connection->close(400);
    return;
  }
  if (m_incoming_cb)
    m_incoming_cb(Text(connection->getOppositeId()), id, static_cast<int>(connection->getProfileId()));
  else
    ZT_LOGD("incomming connection, but not registered incoming callback");
}

void ZTQuorvixClientEngine::connectResponseProc(ZTQuorvixCallConnection* r, zt_signaler_connection_error error) {
  if (!r) {
    ZT_LOGE("Service connection is not exist!");
    return;
  }
  if (error != 0) {
    ZT_LOGW("invalid response code");
    closeConnection(r->m_call_id);
    return;
  }
  int progress = r->m_progress.load();
  if (progress == ZTQuorvixCallConnection::PROGRESS_DIALLING) {
    if (!applyRemoteDescription(r)) {
      ZT_LOGW("kice set remote desc fail");
      fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, -1);
      closeConnection(r->m_call_id);
      return;
    }
    if (!Ice().checkConnectivity(r->m_ice_connection)) {
      ZT_LOGW("kice check connectivy fail");
      fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, -1);
      closeConnection(r->m_call_id);
    }
  } else if (progress == ZTQuorvixCallConnection::PROGRESS_ALERTING ||
             progress == ZTQuorvixCallConnection::PROGRESS_ACCEPTING) {
    if (!Ice().checkConnectivity(r->m_ice_connection)) {
      ZT_LOGW("fail to checkConnectivity()");
      removeCallConnection(r->m_call_id, 480);
    }
  }
}

void ZTQuorvixClientEngine::disconnectResponseProc(ZTQuorvixCallConnection* r, zt_signaler_connection_error error) {
  if (!r) {
    ZT_LOGE("Service connection is not exist!");
    return;
  }
  zt_error_code code = error;
  if (error == 0) {
    code = -1;
  } else if (error != 400 && error != 403 && error != 406 && error != 486 && error != 500 && error != 600) {
    ZT_LOGI("User-Defined Error : %d", error);
  }
  fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, code);
  removeCallConnection(r->m_call_id, code);
}

void ZTQuorvixClientEngine::onConnectionState(ZTSignaler* signaler, ZTSignalerConnection* connection,
                                              zt_signaler_connection_state state,
                                              zt_signaler_connection_error error) {
  ZT_LOGV("onConnectionState signaler = 0x%x, connection = 0x%x, conn_state = %d, error = %d",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(signaler)),
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(connection)), state, error);
  if (state == TSCS_INCOMING) {
    ZT_LOGI("Incoming call From : %s", connection ? Text(connection->getOppositeId()) : "");
    incomingCallProc(connection);
    return;
  }
  ZTQuorvixCallConnection* r = findCallConnection(connection);
  if (!r) {
    ZT_LOGE("Call connection is not exist!");
    return;
  }
  switch (state) {
    case TSCS_ALERTING:
    case TSCS_CONNECTED:
      connectResponseProc(r, error);
      break;
    case TSCS_ACCEPTED:
      break;
    case TSCS_DISCONNECTED:
      disconnectResponseProc(r, error);
      break;
    default:
      ZT_LOGW("Invalid state!");
      break;
  }
}

void ZTQuorvixClientEngine::handleConnectionState(zt_connection_id id, zt_connection_state state,
                                                  zt_connection_error error, void* engine) {
  ZT_LOGV("handleConnectionState connection_id = %d, state = %d, error = %d, arg = %x", id, state, error,
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(engine)));
  if (engine) static_cast<ZTQuorvixClientEngine*>(engine)->onIceState(id, state, error);
}

void ZTQuorvixClientEngine::onIceState(zt_connection_id id, zt_connection_state state, zt_connection_error error) {
  ZTQuorvixCallConnection* r = findCallConnectionFromKiceConnId(id);
  if (!r) {
    ZT_LOGW("Cannot find call connection from connection_id(%d)!", id);
    return;
  }
  zt_signaler_connection_state s = r->signalState();
  int progress = r->m_progress.load();
  switch (state) {
    case CONNECTION_STATE_GATHERED:
      if (s == TSCS_INCOMING && progress == ZTQuorvixCallConnection::PROGRESS_ALERTING) {
        r->m_ice_state = ZTQuorvixCallConnection::ICE_GATHERED;
        sendAlerting(r->m_call_id, 183);
      } else if (s == TSCS_INCOMING && progress == ZTQuorvixCallConnection::PROGRESS_ACCEPTING) {
        r->m_ice_state = ZTQuorvixCallConnection::ICE_GATHERED;
        sendAccept(r->m_call_id);
      } else if (s == TSCS_IDLE && progress == ZTQuorvixCallConnection::PROGRESS_DIALLING) {
        r->m_ice_state = ZTQuorvixCallConnection::ICE_GATHERED;
        sendConnect(r->m_call_id);
      }
      break;
    case CONNECTION_STATE_GATHER_FAIL:
    case CONNECTION_STATE_SETUP_FAIL:
      ZT_LOGD("CONNECTION_STATE_SETUP_FAIL");
      fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, 400);
      removeCallConnection(r->m_call_id, -1);
      break;
    case CONNECTION_STATE_CONNECTED:
      if (r->m_call_state_cb) {
        r->m_ice_state = ZTQuorvixCallConnection::ICE_CONNECTED;
        if (s == TSCS_ALERTING) {
          fireOnCallStateCb(r, ENGINE_CALL_STATE_CONNECTED, -1);
        } else if (s == TSCS_CONNECTED) {
          fireOnCallStateCb(r, ENGINE_CALL_STATE_ANSWERED, -1);
          fireOnCallStateCb(r, ENGINE_CALL_STATE_CONNECTED, -1);
        }
      }
      m_current = r->m_call_id;
      break;
    case CONNECTION_STATE_ERROR: {
      ZT_LOGD("CONNECTION_STATE_ERROR");
      ZTEDData* data = new ZTEDData(r->m_call_id);
      if (!data) {
        ZT_LOGW("ZTRT Error: Memory Alloc Fail");
      } else {
        if (m_driver) m_driver->postMessage(this, ENGINE_MSG_REMOVE_CALL, data);
        data->decrease();
      }
      fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, error <= 0x200000 ? 500 : 600);
      break;
    }
    default:
      ZT_LOGW("invalid kice connection state");
      break;
  }
}

// ---- Data over a call ----

void ZTQuorvixClientEngine::putData(zt_call_id id, zt_media_channel channel, const void* data, unsigned length) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return;
  }
  zt_connection_id ice = -1;
  {
    // Sent outside the lock: the receiving threads take it while they deliver.
    ZTScopedMutex guard(&m_table_lock);
    if (id < 0 || static_cast<zt_u32>(id) >= m_calls.getSize()) return;
    ZTQuorvixCallConnection* r = m_calls[static_cast<zt_u32>(id)];
    if (!r) return;
    if (r->m_ice_state.load() == ZTQuorvixCallConnection::ICE_CONNECTED) ice = r->m_ice_connection;
  }
  if (ice < 0) {
    ZT_LOGW("Connection has not yet been connected");
    return;
  }
  Ice().putData(ice, static_cast<zt_channel_id>(channel), data, length);
}

bool ZTQuorvixClientEngine::setDataCB(zt_call_id id, ztDataCB cb) {
  const char* why = nullptr;
  ZTQuorvixCallConnection* r = nullptr;
  if (!isStarted())
    why = "not started";
  else if (m_reg_state.load() != 0)
    why = "not registered";
  else if (m_calls.getSize() == 0)
    why = "Do not call start() function!";
  else if (!(r = findCallConnection(id)))
    why = "Cannot found call connection!";
  if (why) {
    ZT_LOGW("%s", why);
    return false;
  }
  r->m_data_cb = cb;
  return true;
}

bool ZTQuorvixClientEngine::getConnectionPath(zt_call_id id, char* out) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return false;
  }
  if (!out) {
    ZT_LOGW("target pointer(*conn_path) is NULL");
    return false;
  }
  ZTQuorvixCallConnection* r = findCallConnection(id);
  if (!r) {
    ZT_LOGW("call is not exist");
    memcpy(out, "NONE", 5);
    return false;
  }
  if (r->m_ice_state.load() != ZTQuorvixCallConnection::ICE_CONNECTED) {
    ZT_LOGW("Connection has not yet been connected");
    return false;
  }
  switch (Ice().getConnectionPath(r->m_ice_connection)) {
    case CONNECTION_PATH_NONE:
      memcpy(out, "NONE", 5);
      break;
    case CONNECTION_PATH_P2P:
      memcpy(out, "P2P", 4);
      break;
    case CONNECTION_PATH_RELAY:
      memcpy(out, "RELAY", 6);
      break;
    default:
      break;
  }
  return true;
}

void ZTQuorvixClientEngine::fireIceData(zt_connection_id id, zt_channel_id channel, const void* data, zt_u32 length,
                                        void* engine) {
  if (!engine) {
    ZT_LOGW("engine is NULL!");
    return;
  }
  ZTQuorvixClientEngine* self = static_cast<ZTQuorvixClientEngine*>(engine);
  // Another call's record may be removed meanwhile: the slots are read under the table lock.
  ZTScopedMutex guard(&self->m_table_lock);
  ZTQuorvixCallConnection* r = self->findCallConnectionFromKiceConnId(id);
  if (!r) {
    ZT_LOGW("call connection is NULL!");
    return;
  }
  TS_CHANNEL_ID audio = self->m_audio_channel.load(), video = self->m_video_channel.load();
  if (channel == ZT_MEDIA_AUDIO_RTP || channel == ZT_MEDIA_AUDIO_RTCP) {
    if (audio != -1) tsMediaPutAudioData(audio, channel == ZT_MEDIA_AUDIO_RTCP, data, length);
  } else if (channel == ZT_MEDIA_VIDEO_RTP || channel == ZT_MEDIA_VIDEO_RTCP) {
    if (video != -1) tsMediaPutVideoData(video, channel == ZT_MEDIA_VIDEO_RTCP, data, length);
  }
  ztDataCB cb = r->m_data_cb.load();
  if (cb) cb(r->m_call_id, 1, channel, data, length);
}

// ---- Media ----

bool ZTQuorvixClientEngine::mediaHandling(zt_call_id id, int audio, int video) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return false;
  }
  ZTScopedMutex guard(&m_lock);
  TS_CHANNEL_ID ach = m_audio_channel.load();
  if (audio > 0) {
    ZT_LOGD("Audio Action : 0x%x", static_cast<unsigned>(audio));
    if (InvalidAction(audio)) {
      ZT_LOGW("Invalid Action!");
      return false;
    }
    if (audio & kPauseTx) {
      ZT_LOGD("Audio Action Tx Pause...");
      if (tsMediaSetMute(ach, TS_TRUE) == -1) {
        ZT_LOGW("Fail to pause audio Tx!");
        return false;
      }
    } else if (audio & kResumeTx) {
      ZT_LOGD("Audio Action Tx Resume...");
      if (tsMediaSetMute(ach, TS_FALSE) == -1) {
        ZT_LOGW("Fail to resume audio Tx!");
        return false;
      }
    }
    if (audio & kPauseRx) {
      ZT_LOGD("Audio Action Rx Pause...");
      if (tsMediaPauseAudioRx(ach) == -1) {
        ZT_LOGW("Fail to pause audio Rx!");
        return false;
      }
    } else if (audio & kResumeRx) {
      ZT_LOGD("Audio Action Rx Resume...");
      if (tsMediaResumeAudioRx(ach) == -1) {
        ZT_LOGW("Fail to resume audio Rx!");
        return false;
      }
    }
  }
  if (video <= 0) return true;
  ZT_LOGD("Video Action : 0x%x", static_cast<unsigned>(video));
  if (InvalidAction(video)) {
    ZT_LOGW("Invalid Action!");
    return false;
  }
  if (video & (kPauseTx | kResumeTx)) {
    ZTQuorvixCallConnection* r = findCallConnection(id);
    if (!r || r->m_connection.isNull()) {
      ZT_LOGW("call is not exist");
      return false;
    }
    ZT_LOGD("%s", (video & kPauseTx) ? "Video Action Tx Pause..." : "Video Action Tx Resume...");
    r->m_video_paused = (video & kPauseTx) != 0;
  }
  TS_CHANNEL_ID vch = m_video_channel.load();
  if (video & kPauseRx) {
    ZT_LOGD("Video Action Rx Pause...");
    if (tsMediaPauseVideoRx(vch) == -1) {
      ZT_LOGW("Fail to pause video Rx!");
      return false;
    }
  } else if (video & kResumeRx) {
    ZT_LOGD("Video Action Rx Resume...");
    if (tsMediaResumeVideoRx(vch) == -1) {
      ZT_LOGW("Fail to resume video Rx!");
      return false;
    }
  }
  return true;
}

bool ZTQuorvixClientEngine::mediaStart(zt_call_id id, zt_media_start_info* info) {
  ZTScopedMutex guard(&m_lock);
  if (!isStarted()) {
    ZT_LOGW("not started");
    return false;
  }
  if (!info) {
    ZT_LOGW("Media handling info is NULL!");
    return false;
  }
  if (m_audio_channel.load() != -1 || m_video_channel.load() != -1) {
    // The session moves to the call given now.
    ZT_LOGI("Media already started");
    mediaStop(id);
  }
  // The negotiated records come from the call's signalling connection.
  auto connectionOf = [this, id]() -> ZTSignalerCallConnection* {
    ZTQuorvixCallConnection* r = findCallConnection(id);
    if (!r || r->m_connection.isNull()) {
      ZT_LOGW("call is not exist");
      return nullptr;
    }
    return static_cast<ZTSignalerCallConnection*>(r->m_connection.get());
  };
  if (info->audio && m_audio_channel.load() == -1) {
    ZTSignalerCallConnection* connection = connectionOf();
    if (!connection || !startAudio(connection)) return false;
  }
  if (info->video && m_video_channel.load() == -1) {
    ZTSignalerCallConnection* connection = connectionOf();
    if (!connection || !startVideo(connection)) return false;
  }
  return true;
}

// A channel is recorded as soon as it exists, so that a failure further on leaves it for the
// next mediaStart or mediaStop to take down.
bool ZTQuorvixClientEngine::startAudio(ZTSignalerCallConnection* connection) {
  TS_CHANNEL_ID ch = tsMediaCreateAudio();
  if (ch == -1) {
    ZT_LOGW("create audio fail");
    return false;
  }
  m_audio_channel = ch;
  TS_CALL_AUDIO_NEGO_INFO nego;
  memset(&nego, 0, sizeof nego);
  if (!connection->getAudioNegoInfo(&nego)) {
    ZT_LOGW("Fail to get AudioNegoInfo");
    return false;
  }
  tsMediaSetAudioNegoInfo(ch, 0, static_cast<unsigned short>(nego.payloadType), 60,
                          static_cast<unsigned>(nego.telephoneEventPayloadType), TS_MEDIA_IPV4, "", "", 0, 0, TS_TRUE,
                          TS_TRUE);
  if (tsMediaSetAudioExtTransportCallback(ch, fireOnAudioRtpCB, this, fireOnAudioRtcpCB, this) == -1) {
    ZT_LOGW("set ext transport callback fail");
    return false;
  }
  if (tsMediaStartAudio(ch) == -1) {
    ZT_LOGW("Fail to start media!");
    return false;
  }
  return true;
}

bool ZTQuorvixClientEngine::startVideo(ZTSignalerCallConnection* connection) {
  TS_CHANNEL_ID ch = tsMediaCreateVideo();
  if (ch == -1) {
    ZT_LOGW("create video fail");
    return false;
  }
  m_video_channel = ch;
  TS_CALL_VIDEO_NEGO_INFO nego;
  memset(&nego, 0, sizeof nego);
  if (!connection->getVideoNegoInfo(&nego)) {
    ZT_LOGW("Fail to get VideoNegoInfo");
    return false;
  }
  g_keepalive_payload_type = static_cast<unsigned char>(nego.payloadType & 0xff);
  // Receiving only: the engine's own frames are not sent from here.
  tsMediaSetVideoNegoInfo(ch, nego.codec, 96, 640, 480, 15, 768000, TS_MEDIA_IPV4, "", "", 0, 0, TS_FALSE, TS_TRUE);
  // The peer's out-of-band parameter sets, so that a stream without its own decodes.
  if (nego.spropParameterSets[0] != '\0') tsMediaSetVideoParameterSets(ch, nego.spropParameterSets);
  if (tsMediaSetVideoExtTransportCallback(ch, fireOnVideoRtpCB, this, fireOnVideoRtcpCB, this) == -1) {
    ZT_LOGW("set ext transport callback fail");
    return false;
  }
  if (tsMediaStartVideo(ch) == -1) {
    ZT_LOGW("Fail to start video!");
    return false;
  }
  return true;
}

bool ZTQuorvixClientEngine::mediaStop(zt_call_id) {
  TS_CHANNEL_ID ach = m_audio_channel.load();
  if (ach != -1) {
    ZT_LOGD("Audio Action Stop...");
    if (tsMediaStopAudio(ach) == -1) {
      ZT_LOGW("Fail to stop audio!");
      return false;
    }
    if (tsMediaDestroyAudio(ach) == -1) {
      ZT_LOGW("Fail to destroy audio!");
      return false;
    }
    m_audio_channel = -1;
  }
  TS_CHANNEL_ID vch = m_video_channel.load();
  if (vch != -1) {
    ZT_LOGD("Video Action Stop...");
    if (tsMediaStopVideo(vch) == -1) {
      ZT_LOGW("Fail to stop video!");
      return false;
    }
    if (tsMediaDestroyVideo(vch) == -1) {
      ZT_LOGW("Fail to destroy video!");
      return false;
    }
    m_video_channel = -1;
  }
  return true;
}

// The data callback of the current call, or null.
ztDataCB ZTQuorvixClientEngine::currentDataCB(int current, bool* videoPaused) {
  ZTScopedMutex guard(&m_table_lock);
  if (current < 0 || static_cast<zt_u32>(current) >= m_calls.getSize()) return nullptr;
  ZTQuorvixCallConnection* r = m_calls[static_cast<zt_u32>(current)];
  if (!r) return nullptr;
  if (videoPaused) *videoPaused = r->m_video_paused.load();
  return r->m_data_cb.load();
}

void ZTQuorvixClientEngine::sendMedia(TS_CHANNEL_ID channel, TS_CHANNEL_ID expected, zt_media_channel on,
                                      const void* data, unsigned length) {
  int current = m_current.load();
  if (channel == expected) putData(current, on, data, length);
  ztDataCB cb = currentDataCB(current, nullptr);
  if (cb) cb(current, 0, on, data, length);
}

// The media engine's sending callbacks of audio and of video RTCP differ only in their channel.
static ZTQuorvixClientEngine* EngineOf(void* engine) {
  if (!engine) ZT_LOGW("engine is NULL!");
  return static_cast<ZTQuorvixClientEngine*>(engine);
}

void ZTQuorvixClientEngine::fireOnAudioRtpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine) {
  if (ZTQuorvixClientEngine* self = EngineOf(engine))
    self->sendMedia(channel, self->m_audio_channel.load(), ZT_MEDIA_AUDIO_RTP, data, length);
}

void ZTQuorvixClientEngine::fireOnAudioRtcpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine) {
  if (ZTQuorvixClientEngine* self = EngineOf(engine))
    self->sendMedia(channel, self->m_audio_channel.load(), ZT_MEDIA_AUDIO_RTCP, data, length);
}

void ZTQuorvixClientEngine::fireOnVideoRtpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine) {
  ZTQuorvixClientEngine* self = EngineOf(engine);
  if (!self) return;
  int current = self->m_current.load();
  bool paused = false;
  ztDataCB cb = self->currentDataCB(current, &paused);
  if (!cb) return;
  if (channel == self->m_video_channel.load() && !paused) {
    self->putData(current, ZT_MEDIA_VIDEO_RTP, data, length);
  } else {
    unsigned char keepAlive[sizeof kVideoKeepAlive];
    memcpy(keepAlive, kVideoKeepAlive, sizeof keepAlive);
    keepAlive[1] = g_keepalive_payload_type.load();
    self->putData(current, ZT_MEDIA_VIDEO_RTP, keepAlive, sizeof keepAlive);
  }
  cb(current, 0, ZT_MEDIA_VIDEO_RTP, data, length);
}

void ZTQuorvixClientEngine::fireOnVideoRtcpCB(TS_CHANNEL_ID channel, const void* data, unsigned length, void* engine) {
  if (ZTQuorvixClientEngine* self = EngineOf(engine))
    self->sendMedia(channel, self->m_video_channel.load(), ZT_MEDIA_VIDEO_RTCP, data, length);
}

int ZTQuorvixClientEngine::convertCodecNumber(int bits) {
  switch (bits) {
    case 1:
    case 1024:
      return 0;
    case 2:
      return 1;
    case 16:
    case 32:
    case 4096:
    case 0x4000:
    case 0x8000:
      return 2;
    case 8192:
      return 3;
    case 128:
      return 4;
    case 256:
      return 5;
    case 0x1000000:
      return 8;
    case 0x2000000:
      return 9;
    case 0x10000000:
      return 11;
    case 0x20000000:
      return 12;
    default:
      return -1;
  }
}

// ---- Texts ----

ZTString ZTQuorvixClientEngine::parseUriToId(const ZTString& uri) {
  zt_s32 colon = uri.find(':');
  if (colon < 0) return uri;
  ZTString rest = uri.mid(static_cast<zt_u32>(colon) + 1);
  zt_s32 at = rest.find('@');
  return at < 0 ? rest : rest.mid(0, static_cast<zt_u32>(at));
}

bool ZTQuorvixClientEngine::isIceMessage(const ZTString& text) { return text.find(kIceMessageMarker) >= 0; }

bool ZTQuorvixClientEngine::sendMessage(const char* to, const char* text, ztSendMessageResultCB cb) {
  if (!isStarted()) {
    ZT_LOGW("not started");
    return false;
  }
  if (!text || !*text) {
    ZT_LOGW("Message is NULL!");
    return false;
  }
  if (!m_req_formatter) return false;
  ZTString request;
  m_req_formatter->reset();
  m_req_formatter->setMethod(ZT_TSCP_USERMESSAGE);
  m_req_formatter->setPwd(ZTString());
  m_req_formatter->setData(text);
  if (!m_req_formatter->format(request)) {
    ZT_LOGW("Fail to format TSCP request");
    return false;
  }
  m_send_result_cb.store(cb, std::memory_order_release);
  return m_signaler.sendMessage(to ? to : "", request);
}

void ZTQuorvixClientEngine::onSendMessageSucceeded(ZTSignaler*, ZTString to, ZTString text) {
  processSendMsgResult(to, text, -1);
}

void ZTQuorvixClientEngine::onSendMessageFailed(ZTSignaler*, ZTString to, ZTString text, int code) {
  processSendMsgResult(to, text, code);
}

void ZTQuorvixClientEngine::processSendMsgResult(const ZTString& to, const ZTString& request, int result) {
  if (!m_parser) return;
  m_parser->reset();
  m_parser->setPwd(ZTString());
  m_parser->parse(request);
  if (m_parser->getClass() != 0 || m_parser->getMethod() != ZT_TSCP_USERMESSAGE) return;
  if (isIceMessage(request) && result != -1) {
    ZTQuorvixCallConnection* r = findCallConnectionFromRemoteId(parseUriToId(to));
    if (r) {
      fireOnCallStateCb(r, ENGINE_CALL_STATE_DISCONNECTED, -1);
      closeConnection(r->m_call_id);
    }
    return;
  }
  ztSendMessageResultCB cb = m_send_result_cb.load(std::memory_order_acquire);
  if (!cb) return;
  // The text is the request's data, "|" and all: splitting the request at every "|" would
  // lose the result of a text that holds one.
  const ZTString text = m_parser->getData();
  cb(Text(to), Text(text), result);
}

void ZTQuorvixClientEngine::onRecvMessage(ZTSignaler*, ZTString from, ZTString text) {
  ZT_LOGV("onRecvMessage sender id = %s, message = %s", Text(from), Text(text));
  if (!m_parser) return;
  m_parser->reset();
  if (m_parser->parse(text) == ZT_TSCP_NO_TRANSACTION_ID) {
    ZT_LOGW("invliad method type");
    return;
  }
  processRequest(from, text);
}

void ZTQuorvixClientEngine::processRequest(const ZTString& from, const ZTString& text) {
  m_parser->reset();
  m_parser->setPwd(ZTString());
  zt_tscp_parse_result p = m_parser->parse(text);
  if (m_parser->getClass() == 1) {
    ZT_LOGW("receive TSCP message is not request!");
    return;
  }
  zt_u16 method = m_parser->getMethod();
  if (method >= 1 && method <= 8) {
    ZT_LOGD("Ignored method... (%d)", method);
    return;
  }
  if (method != ZT_TSCP_USERMESSAGE) return;
  if (p == ZT_TSCP_OK) receiveUserMessageProc(from, m_parser->getData());
  if (!m_res_formatter) return;
  ZTString response;
  m_res_formatter->reset();
  m_res_formatter->setRequestMessage(text);
  m_res_formatter->setCode(p, 0);
  if (m_res_formatter->format(response))
    m_signaler.sendMessage(from, response);
  else
    ZT_LOGW("Fail to format TSCP response");
}

void ZTQuorvixClientEngine::receiveUserMessageProc(const ZTString& from, const ZTString& data) {
  if (!isIceMessage(data)) {
    if (m_recv_cb) m_recv_cb(Text(from), Text(data));
    return;
  }
  ZTQuorvixCallConnection* r = findCallConnectionFromRemoteId(parseUriToId(from));
  if (r) ZT_LOGD("## recv ice messgae state: %d##", r->m_progress.load());
}
