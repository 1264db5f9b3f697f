#include "ZTIceEngine.h"

#include "ZTCheck.h"
#include "ZTEventDriver.h"
#include "ZTLogger.h"
#include "ZTNetUtil.h"
#include "ZTTimer.h"
#include "ZTTimerManager.h"

namespace {

// Marks a slot taken while its connection is being built; never a connection.
char g_reserved_mark;
ZTIceConnection* const kReserved = reinterpret_cast<ZTIceConnection*>(&g_reserved_mark);

template <class F>
bool badCallback(const char* name, F callback, const char* function) {
  if (callback) return false;
  ZTBadPtr(name, nullptr, __FILE__, __LINE__, function);
  return true;
}

}  // namespace

ZTIceEngine::_DestroyedConnection::~_DestroyedConnection() {
  if (m_timer) {
    m_timer->reset();
    delete m_timer;
  }
  if (m_connection) {
    m_connection->destroy();
    delete m_connection;
  }
}

ZTIceEngine& ZTIceEngine::getSingleton() {
  static ZTIceEngine* engine = [] {
    // The runtime singletons the engine's connections use outlive it.
    ZTLogger::getSingleton();
    ZTTimerManager::getSingleton();
    ZTNetUtil::getSingleton();
    static ZTIceEngine instance;
    return &instance;
  }();
  return *engine;
}

ZTIceEngine::ZTIceEngine()
    : m_lock(nullptr),
      m_driver(nullptr),
      m_external_driver(false),
      m_ip_version(IP_VERSION4),
      m_stun_port(0),
      m_turn_port(0),
      m_no_turn_credential(false) {
  m_destroyed_lock.init(true);
  m_slots_lock.init(true);
}

ZTIceEngine::~ZTIceEngine() {
  stopEngine();
  clearDestroyed();
}

void ZTIceEngine::clearDestroyed() {
  ZTScopedMutex guard(&m_destroyed_lock);
  m_destroyed.clear();
}

zt_u32 ZTIceEngine::getDestroyedCount() {
  ZTScopedMutex guard(&m_destroyed_lock);
  zt_u32 n = 0;
  zt_pos pos = m_destroyed.getHeadPos();
  while (pos) {
    m_destroyed.getNext(pos);
    ++n;
  }
  return n;
}

bool ZTIceEngine::isConnection(ZTIceConnection* slot) const { return slot && slot != kReserved; }

// The table, its slots and the started mark are read and written under m_slots_lock: the
// media thread's putData and the signalling thread's destroy meet the app thread's start and
// stop there. A fetched connection outlives its slot by the deferred destruction.
ZTIceEngine::SlotRead ZTIceEngine::readSlot(zt_connection_id id, ZTIceConnection** out) {
  ZTScopedMutex guard(&m_slots_lock);
  *out = nullptr;
  if (!m_lock) return SLOT_STOPPED;
  if (id < 0 || static_cast<zt_u32>(id) >= m_connections.getSize()) return SLOT_OUTSIDE;
  *out = m_connections[static_cast<zt_u32>(id)];
  return SLOT_READ;
}

void ZTIceEngine::setSlot(zt_u32 index, ZTIceConnection* connection) {
  ZTScopedMutex guard(&m_slots_lock);
  m_connections[index] = connection;
}

ZTIceConnection* ZTIceEngine::find(zt_connection_id id, const char* what, bool quiet) {
  ZTIceConnection* c = nullptr;
  const SlotRead read = readSlot(id, &c);
  if (read == SLOT_STOPPED) {
    if (!quiet) ZT_LOGW("( KICE)%s: engine not started", what);
    return nullptr;
  }
  if (read == SLOT_OUTSIDE) {
    if (!quiet) ZT_LOGW("( KICE)%s: invalid connection id %d", what, id);
    return nullptr;
  }
  if (!isConnection(c)) {
    if (!quiet) ZT_LOGW("( KICE)%s: no connection %d", what, id);
    return nullptr;
  }
  return c;
}

bool ZTIceEngine::setEngineConfig(zt_engine_config_key key, zt_s32 value) {
  if (m_lock) {
    ZT_LOGW("( KICE)engine settings only while stopped");
    return false;
  }
  if (key != ENGINE_CONFIG_NO_TURN_CREDENTIAL) {
    ZT_LOGW("( KICE)invalid engine config key %d", key);
    return false;
  }
  m_no_turn_credential = value == 1;
  if (m_no_turn_credential) {
    m_turn_user.clear();
    m_turn_password.clear();
  }
  return true;
}

bool ZTIceEngine::setServer(bool turn, const char* address, zt_u32 port, const char* user, const char* password) {
  const char* what = turn ? "TURN" : "STUN";
  if (!address || !*address) {
    ZT_LOGW("( KICE)%s server address is empty", what);
    return false;
  }
  if (ZTNetUtil::getSingleton().detectInetVersion(address) == 6) {
    ZT_LOGW("( KICE)%s server %s: the engine is IPv4", what, address);
    return false;
  }
  if (port <= 1024 || port > 65535) {
    ZT_LOGW("( KICE)%s server port %u refused", what, port);
    return false;
  }
  ZTString& a = turn ? m_turn_address : m_stun_address;
  zt_u16& p = turn ? m_turn_port : m_stun_port;
  ZTString& u = turn ? m_turn_user : m_stun_user;
  ZTString& w = turn ? m_turn_password : m_stun_password;
  a = address;
  p = static_cast<zt_u16>(port);
  u.clear();
  w.clear();
  if (turn && m_no_turn_credential) return true;
  if (user && *user) u = user;
  if (password && *password) w = password;
  return true;
}

bool ZTIceEngine::setStunServer(const char* address, zt_u32 port, const char* user, const char* password) {
  return setServer(false, address, port, user, password);
}

bool ZTIceEngine::setTurnServer(const char* address, zt_u32 port, const char* user, const char* password) {
  return setServer(true, address, port, user, password);
}

bool ZTIceEngine::startEngine(zt_u32 maximum, const char* localAddress, ZTEventDriver* driver) {
  if (m_lock) {
    ZT_LOGI("( KICE)engine already started");
    return true;
  }
  m_local_address.clear();
  clearDestroyed();
  if (localAddress && *localAddress) {
    if (ZTNetUtil::getSingleton().detectInetVersion(localAddress) == 6) {
      ZT_LOGW("( KICE)local address %s: the engine is IPv4", localAddress);
      return false;
    }
    m_local_address = localAddress;
  }
  ZTMutex* lock = new ZTMutex();
  if (!lock || !lock->init(true)) {
    if (!lock) ZTAllocFail();
    delete lock;
    m_local_address.clear();
    return false;
  }
  {
    ZTScopedMutex slots(&m_slots_lock);
    m_connections.reset();
    if (!m_connections.alloc(maximum, nullptr)) {
      delete lock;
      m_local_address.clear();
      return false;
    }
  }
  if (driver) {
    m_driver = driver;
    m_external_driver = true;
  } else {
    m_driver = new ZTEventDriver();
    if (!m_driver) {
      ZTAllocFail();
      {
        ZTScopedMutex slots(&m_slots_lock);
        m_connections.reset();
      }
      delete lock;
      m_local_address.clear();
      return false;
    }
    m_external_driver = false;
    m_driver->start(nullptr, ZTEventDriver::kNoWakeUp, false);
  }
  {
    ZTScopedMutex slots(&m_slots_lock);
    m_lock = lock;
  }
  ZT_LOGI("( KICE)engine started: %u connections, local [%s]", maximum, m_local_address.getString());
  return true;
}

void ZTIceEngine::stopEngine() {
  if (!m_lock) return;
  if (!m_external_driver && m_driver) m_driver->stop();
  ZTMutex* lock = m_lock;
  {
    ZTScopedMutex guard(lock);
    // A destroy on another thread may take a slot first; each connection is taken once.
    for (zt_u32 i = 0; i < m_connections.getSize(); ++i) {
      ZTIceConnection* c = nullptr;
      readSlot(static_cast<zt_connection_id>(i), &c);
      if (isConnection(c)) destroyConnection(static_cast<zt_connection_id>(i));
    }
  }
  ZTEventDriver* driver = nullptr;
  {
    ZTScopedMutex slots(&m_slots_lock);
    m_lock = nullptr;
    m_connections.reset();
    driver = m_driver;
    m_driver = nullptr;
  }
  delete lock;
  if (!m_external_driver) delete driver;
  ZT_LOGI("( KICE)engine stopped");
}

zt_connection_id ZTIceEngine::createConnection(zt_connection_role role, ZT_CONNECTIONSTATECB callback,
                                               void* context) {
  if (badCallback("callback", callback, __func__)) return -1;
  if (!m_lock) {
    ZT_LOGW("( KICE)createConnection: engine not started");
    return -1;
  }
  if (role != CONTROLLING && role != CONTROLLED) {
    ZT_LOGW("( KICE)invalid role %d", role);
    return -1;
  }
  zt_s32 slot = -1;
  {
    ZTScopedMutex guard(m_lock);
    ZTScopedMutex slots(&m_slots_lock);
    for (zt_u32 i = 0; i < m_connections.getSize() && slot < 0; ++i) {
      if (!m_connections[i]) {
        m_connections[i] = kReserved;
        slot = static_cast<zt_s32>(i);
      }
    }
  }
  if (slot < 0) {
    ZT_LOGW("( KICE)no free connection slot");
    return -1;
  }
  ZTIceConnection* c = new ZTIceConnection();
  if (!c) ZTAllocFail();
  if (c) c->setReportListener(this);
  if (!c || !c->create(slot, m_driver, role, m_ip_version, m_local_address, m_stun_address, m_stun_port, m_stun_user,
                       m_stun_password, m_turn_address, m_turn_port, m_turn_user, m_turn_password,
                       m_no_turn_credential, 0, callback, context)) {
    ZT_LOGW("( KICE)connection %d not created", slot);
    delete c;
    setSlot(static_cast<zt_u32>(slot), nullptr);
    return -1;
  }
  setSlot(static_cast<zt_u32>(slot), c);
  return slot;
}

bool ZTIceEngine::destroyConnection(zt_connection_id id) {
  ZTIceConnection* c = nullptr;
  ZTEventDriver* driver = nullptr;
  {
    // Found and cleared in one hold, so two destroys of one id cannot both take it. Parking
    // (which joins the connection's thread) runs after the lock is let go.
    ZTScopedMutex slots(&m_slots_lock);
    c = find(id, "destroyConnection");
    if (c) {
      m_connections[static_cast<zt_u32>(id)] = nullptr;
      driver = m_driver;
    }
  }
  if (!c) return false;
  c->parking();
  ZTTimer* timer = new ZTTimer();
  _DestroyedConnection* record = timer ? new _DestroyedConnection(timer, c) : nullptr;
  if (!record) {
    ZTAllocFail();
    delete timer;
    c->destroy();
    delete c;
    return false;
  }
  {
    ZTScopedMutex guard(&m_destroyed_lock);
    m_destroyed.addTail(record, true);
  }
  // Armed outside the list's lock: the timers fire under the timer manager's lock, and onTimer
  // takes the list's.
  if (!timer->set(kDestroyDelayMs, this, driver)) ZT_LOGW("( KICE)destroy timer of connection %d not armed", id);
  return true;
}

void ZTIceEngine::onTimer(ZTTimer* timer) {
  ZTScopedMutex guard(&m_destroyed_lock);
  zt_pos pos = m_destroyed.getHeadPos();
  while (pos) {
    zt_pos at = pos;
    _DestroyedConnection* record = m_destroyed.getNext(pos);
    if (record && record->m_timer == timer) {
      ZTRefPtr<_DestroyedConnection> released;
      m_destroyed.removeAt(at, released);
      return;
    }
  }
}

bool ZTIceEngine::setConnectionConfig(zt_connection_id id, zt_connection_config_key key, zt_s32 value) {
  ZTIceConnection* c = find(id, "setConnectionConfig");
  if (!c) return false;
  if (!c->setConfig(key, value)) {
    ZT_LOGW("( KICE)connection %d: setConfig(%d, %d) fail", id, key, value);
    return false;
  }
  return true;
}

bool ZTIceEngine::getConnectionConfig(zt_connection_id id, zt_connection_config_key key, zt_s32* value) {
  ZTIceConnection* c = find(id, "getConnectionConfig");
  if (!c) return false;
  if (!c->getConfig(key, value)) {
    ZT_LOGW("( KICE)connection %d: getConfig(%d) fail", id, key);
    return false;
  }
  return true;
}

bool ZTIceEngine::setGatherStateCallback(zt_connection_id id, ZT_GATHERSTATECB callback, void* context) {
  ZTIceConnection* c = find(id, "setGatherStateCallback");
  return c && c->setGatherStateCallback(callback, context);
}

bool ZTIceEngine::setNeedPortCallback(zt_connection_id id, ZT_NEEDSRCPORTCB source, void* sourceContext,
                                      ZT_NEEDSINKPORTCB sink, void* sinkContext) {
  ZTIceConnection* c = find(id, "setNeedPortCallback");
  return c && c->setNeedPortCallback(source, sourceContext, sink, sinkContext);
}

zt_u16 ZTIceEngine::getLoopbackSocketPort(zt_connection_id id) {
  ZTIceConnection* c = find(id, "getLoopbackSocketPort");
  return c ? c->getLoopbackSocketPort() : 0;
}

bool ZTIceEngine::addChannel(zt_connection_id id, zt_channel_id channel, const char* description) {
  ZTIceConnection* c = find(id, "addChannel");
  return c && c->addChannel(channel, description ? description : "");
}

ZTChannel* ZTIceEngine::getChannelInfo(zt_connection_id id, bool local, zt_u32* count) {
  ZTIceConnection* c = find(id, "getChannelInfo");
  return c ? c->getChannelInfo(local, count) : nullptr;
}

bool ZTIceEngine::getLocalDescription(zt_connection_id id, char* buffer, zt_u32* size) {
  ZTIceConnection* c = find(id, "getLocalDescription");
  return c && c->getLocalDesc(buffer, size);
}

bool ZTIceEngine::setRemoteDescription(zt_connection_id id, const char* text, zt_u32 length) {
  ZTIceConnection* c = find(id, "setRemoteDescription");
  return c && c->setRemoteDesc(text, length);
}

bool ZTIceEngine::setconnectionRole(zt_connection_id id, zt_connection_role role) {
  ZTIceConnection* c = find(id, "setconnectionRole");
  return c && c->setConnectionRole(role);
}

bool ZTIceEngine::gatherCandidates(zt_connection_id id) {
  ZTIceConnection* c = find(id, "gatherCandidates");
  return c && c->gatherCandidates();
}

bool ZTIceEngine::checkConnectivity(zt_connection_id id) {
  ZTIceConnection* c = find(id, "checkConnectivity");
  return c && c->startCheck();
}

zt_connection_path ZTIceEngine::getConnectionPath(zt_connection_id id) {
  ZTIceConnection* c = find(id, "getConnectionPath");
  return c ? c->getPath() : CONNECTION_PATH_NONE;
}

bool ZTIceEngine::setDataCallback(zt_connection_id id, ZT_DATACB callback, void* context) {
  ZTIceConnection* c = find(id, "setDataCallback");
  return c && c->setDataCallback(callback, context);
}

void ZTIceEngine::putData(zt_connection_id id, zt_channel_id channel, const void* data, zt_u32 length) {
  ZTIceConnection* c = find(id, "putData", true);
  if (c) c->putData(channel, data, length);
}

void ZTIceEngine::onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg* arg) {
  if (driver != m_driver) return;
  if (!arg) {
    ZT_LOGW("( KICE)report %u without argument", message);
    return;
  }
  const zt_s32 id = message == ICE_MSG_GATHERING_STATE ? static_cast<ZTOnGatheringStateData*>(arg)->m_id
                                                       : static_cast<ZTOnConnectionStateData*>(arg)->m_id;
  ZTIceConnection* c = nullptr;
  if (readSlot(id, &c) != SLOT_READ) {
    ZT_LOGW("( KICE)report %u for invalid id %d", message, id);
    return;
  }
  if (!isConnection(c)) {
    ZT_LOGW("( KICE)report %u for empty slot %d", message, id);
    return;
  }
  if (message == ICE_MSG_GATHERING_STATE) {
    ZTOnGatheringStateData* d = static_cast<ZTOnGatheringStateData*>(arg);
    ZT_GATHERSTATECB cb = c->getGatherCallback();
    if (cb) cb(id, d->m_local_address.getString(), d->m_state, d->m_code, c->getGatherContext());
    return;
  }
  if (message < ICE_MSG_GATHERING_DONE || message > ICE_MSG_CONNECTION_ERROR) {
    ZT_LOGW("( KICE)unknown report %u", message);
    return;
  }
  const zt_connection_state state = static_cast<zt_connection_state>(message - ICE_MSG_GATHERING_DONE);
  const zt_connection_error error =
      message == ICE_MSG_CONNECTION_ERROR ? static_cast<ZTOnConnectionStateData*>(arg)->m_error : 0;
  ZT_CONNECTIONSTATECB cb = c->getStateCallback();
  if (cb) cb(id, state, error, c->getStateContext());
}
