#include "ZTIceConnection.h"

#include <string.h>

#include "ZTCheck.h"
#include "ZTEventDriver.h"
#include "ZTIceChecker.h"
#include "ZTIceP2pPort.h"
#include "ZTIceRelayPort.h"
#include "ZTKiceDescFormatter.h"
#include "ZTKiceDescParser.h"
#include "ZTLogger.h"
#include "ZTMutex.h"
#include "ZTNetUtil.h"
#include "ZTSecureRandom.h"
#include "ZTTimer.h"

namespace {

const char kIceChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A null callback argument, logged as a bad pointer.
template <class F>
bool badCallback(const char* name, F callback, const char* function) {
  if (callback) return false;
  ZTBadPtr(name, nullptr, __FILE__, __LINE__, function);
  return true;
}

}  // namespace

ZTIceConnection::ZTIceConnection()
    : m_id(-1),
      m_role(-1),
      m_ip_version(-1),
      m_stun_port(0),
      m_turn_port(0),
      m_no_turn_credential(false),
      m_transport_type(-1),
      m_state_cb(nullptr),
      m_state_context(nullptr),
      m_gather_cb(nullptr),
      m_gather_context(nullptr),
      m_use_keepalive(false),
      m_gathering_category(0),
      m_start_check_delay(0),
      m_relay_check_delay(0),
      m_setup_time(0),
      m_keepalive_interval(0),
      m_keepalive_timeout(0),
      m_keepalive_fixed_rto(false),
      m_keepalive_running(false),
      m_reliable_udp(false),
      m_lock(nullptr),
      m_ed_function(nullptr),
      m_report_driver(nullptr),
      m_report_listener(nullptr),
      m_kice_list(nullptr),
      m_formatter(nullptr),
      m_parser(nullptr),
      m_checker(nullptr),
      m_connected_pair(nullptr),
      m_setup_timer(nullptr),
      m_start_delay_timer(nullptr),
      m_first_data_received(false),
      m_keepalive_timer(nullptr),
      m_release_port_timer(nullptr),
      m_gathered(false),
      m_multiplexer(nullptr),
      m_data_cb(nullptr),
      m_data_context(nullptr),
      m_loopback_src_cb(nullptr),
      m_send_buffer_size(0),
      m_recv_buffer_size(0),
      m_turn_dont_fragment(false),
      m_turn_even_port(false) {}

ZTIceConnection::~ZTIceConnection() {
  parking();
  destroy();
}

bool ZTIceConnection::created(const char* what) const {
  if (m_ed_function) return true;
  ZT_LOGW("( KICE)%s: connection not created", what);
  return false;
}

ZTString ZTIceConnection::createRandomIceString(zt_u32 length) {
  ZTString out;
  unsigned char bytes[64];
  while (length > 0) {
    const zt_u32 n = length < sizeof bytes ? length : static_cast<zt_u32>(sizeof bytes);
    if (!ZTSecureRandom(bytes, n)) {
      ZT_LOGW("( KICE)secure random fail");
      return ZTString();
    }
    for (zt_u32 i = 0; i < n; ++i) out += kIceChars[bytes[i] % 64];
    length -= n;
  }
  return out;
}

bool ZTIceConnection::setUpMultiplexer() {
  if (!m_multiplexer) {
    m_multiplexer = new ZTMultiplexer();
    if (!m_multiplexer) {
      ZTAllocFail();
      return false;
    }
  }
  m_multiplexer->create(m_id);
  return m_multiplexer->setMuxCallback(fireMuxData, this, fireDemuxData, this);
}

bool ZTIceConnection::create(zt_connection_id id, ZTEventDriver* reportDriver, zt_connection_role role,
                             zt_ip_version version, ZTString localAddress, ZTString stunAddress, zt_u16 stunPort,
                             ZTString stunUser, ZTString stunPassword, ZTString turnAddress, zt_u16 turnPort,
                             ZTString turnUser, ZTString turnPassword, bool noTurnCredential,
                             zt_transport_type transport, ZT_CONNECTIONSTATECB stateCallback, void* stateContext) {
  if (m_ed_function) {
    ZT_LOGW("( KICE)connection already created");
    return false;
  }
  if (badCallback("stateCallback", stateCallback, __func__)) return false;
  m_state_cb = stateCallback;
  m_state_context = stateContext;
  if (id < 0) {
    ZT_LOGW("( KICE)invalid connection id %d", id);
    return false;
  }
  m_id = id;
  if (role != CONTROLLING && role != CONTROLLED) {
    ZT_LOGW("( KICE)invalid role %d", role);
    return false;
  }
  m_role = role;
  if (version < IP_VERSION4 || version > IP_VERSION_ALL) {
    ZT_LOGW("( KICE)invalid ip version %d", version);
    return false;
  }
  m_ip_version = version;
  m_local_address = localAddress;
  m_stun_address = stunAddress;
  m_stun_port = stunPort;
  m_stun_user = stunUser;
  m_stun_password = stunPassword;
  m_turn_address = turnAddress;
  m_turn_port = turnPort;
  m_turn_user = turnUser;
  m_turn_password = turnPassword;
  m_no_turn_credential = noTurnCredential;
  if (transport < 0 || transport > 2) {
    ZT_LOGW("( KICE)invalid transport type %d", transport);
    return false;
  }
  m_transport_type = transport;
  m_local_ufrag = createRandomIceString(kUfragLength);
  m_local_password = createRandomIceString(kPasswordLength);
  m_gathering_category = ZT_CAND_HOST | ZT_CAND_SRFLX | ZT_CAND_RELAY;
  m_relay_check_delay = 0;
  m_setup_time = 10000;
  m_use_keepalive = true;
  m_keepalive_interval = 20000;
  m_keepalive_timeout = 20000;

  const char* failed = nullptr;
  do {
    m_lock = new ZTMutex();
    if (!m_lock || !m_lock->init(true)) {
      failed = "lock";
      break;
    }
    ZTEventDriver* driver = new ZTEventDriver();
    if (!driver) {
      failed = "event driver";
      break;
    }
    if (!driver->start(nullptr, ZTEventDriver::kNoWakeUp, true)) {
      delete driver;
      failed = "event driver";
      break;
    }
    m_ed_function = driver;
    m_checker = new ZTIceChecker();
    m_formatter = new ZTKiceDescFormatter();
    m_parser = new ZTKiceDescParser();
    if (!m_checker || !m_formatter || !m_parser ||
        !m_checker->create(this, m_ed_function, m_local_ufrag, m_formatter, m_parser)) {
      failed = "checker";
      break;
    }
    m_checker->setRole(m_role);
    m_release_port_timer = new ZTTimer();
    m_keepalive_timer = new ZTTimer();
    m_setup_timer = new ZTTimer();
    m_start_delay_timer = new ZTTimer();
    if (!m_release_port_timer || !m_keepalive_timer || !m_setup_timer || !m_start_delay_timer) {
      failed = "timers";
      break;
    }
    if (!reportDriver) {
      failed = "report driver";
      break;
    }
    m_report_driver = reportDriver;
    if (!m_multiplexer) m_multiplexer = new ZTMultiplexer();
    if (!m_multiplexer) {
      failed = "multiplexer";
      break;
    }
    m_multiplexer->create(m_id);
    m_multiplexer->setMuxCallback(fireMuxData, this, fireDemuxData, this);
  } while (false);
  if (failed) {
    ZT_LOGW("( KICE)%s: connection init fail", failed);
    parking();
    destroy();
    return false;
  }
  ZT_LOGD("( KICE)connection %d created, role %d", m_id, m_role);
  return true;
}

void ZTIceConnection::cancelTimers() {
  if (m_release_port_timer) m_release_port_timer->reset();
  if (m_keepalive_timer) m_keepalive_timer->reset();
  if (m_setup_timer) m_setup_timer->reset();
  if (m_start_delay_timer) m_start_delay_timer->reset();
}

void ZTIceConnection::parking() {
  cancelTimers();
  if (m_ed_function) m_ed_function->stop();
  if (m_kice_list) {
    zt_pos pos = m_kice_list->getHeadPos();
    while (pos) {
      NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
      if (item->m_p2p_port) item->m_p2p_port->parking();
      if (item->m_relay_port) item->m_relay_port->parking();
    }
  }
  if (m_checker) m_checker->stopCheck();
  if (m_multiplexer) m_multiplexer->parking();
}

void ZTIceConnection::releaseNicItems(bool park) {
  if (!m_kice_list) return;
  while (!m_kice_list->isEmpty()) {
    NicItem* item = static_cast<NicItem*>(m_kice_list->removeHead());
    if (item->m_p2p_port) {
      if (park) item->m_p2p_port->parking();
      item->m_p2p_port->destroy();
      delete item->m_p2p_port;
    }
    if (item->m_relay_port) {
      if (park) item->m_relay_port->parking();
      item->m_relay_port->destroy();
      delete item->m_relay_port;
    }
    delete item;
  }
  delete m_kice_list;
  m_kice_list = nullptr;
}

void ZTIceConnection::destroy() {
  m_data_cb = nullptr;
  m_data_context = nullptr;
  delete m_release_port_timer;
  delete m_keepalive_timer;
  delete m_setup_timer;
  delete m_start_delay_timer;
  m_release_port_timer = m_keepalive_timer = m_setup_timer = m_start_delay_timer = nullptr;
  if (m_checker) {
    m_checker->destroy();
    delete m_checker;
    m_checker = nullptr;
  }
  m_connected_pair = nullptr;
  releaseNicItems(false);
  delete m_ed_function;
  m_ed_function = nullptr;
  m_report_driver = nullptr;
  delete m_lock;
  m_lock = nullptr;
  delete m_formatter;
  delete m_parser;
  m_formatter = nullptr;
  m_parser = nullptr;
  if (m_multiplexer) {
    m_multiplexer->destroy();
    delete m_multiplexer;
    m_multiplexer = nullptr;
  }
}

// ---- settings

bool ZTIceConnection::setConfig(zt_connection_config_key key, zt_s32 value) {
  if (!created("setConfig")) return false;
  if (key < CONNECTION_CONFIG_GATHERING_CATEGORY || key > CONNECTION_CONFIG_KEEPALIVE_FIXED_RTO) {
    ZT_LOGW("( KICE)invalid config key %d", key);
    return false;
  }
  ZTScopedMutex guard(m_lock);
  bool ok = true;
  switch (key) {
    case CONNECTION_CONFIG_GATHERING_CATEGORY:
      ok = value >= 1 && value <= 7;
      if (ok) m_gathering_category = value;
      break;
    case CONNECTION_CONFIG_START_CHECK_DELAY:
    case CONNECTION_CONFIG_RELAY_CHECK_DELAY:
    case CONNECTION_CONFIG_SETUP_TIME:
    case CONNECTION_CONFIG_KEEPALIVE_TIMEOUT:
      ok = value > 0;
      if (ok) {
        zt_s32* field = key == CONNECTION_CONFIG_START_CHECK_DELAY   ? &m_start_check_delay
                        : key == CONNECTION_CONFIG_RELAY_CHECK_DELAY ? &m_relay_check_delay
                        : key == CONNECTION_CONFIG_SETUP_TIME        ? &m_setup_time
                                                                     : &m_keepalive_timeout;
        *field = value;
      }
      break;
    case CONNECTION_CONFIG_KEEPALIVE_INTERVAL:
      ok = value > 500;
      if (ok) m_keepalive_interval = value;
      break;
    case CONNECTION_CONFIG_USE_KEEPALIVE:
      m_use_keepalive = value != 0;
      break;
    case CONNECTION_CONFIG_SOCKET_SEND_BUFFER_SIZE:
    case CONNECTION_CONFIG_SOCKET_RECV_BUFFER_SIZE: {
      ok = value != 0;
      if (!ok) break;
      const bool send = key == CONNECTION_CONFIG_SOCKET_SEND_BUFFER_SIZE;
      if (!m_kice_list) {
        (send ? m_send_buffer_size : m_recv_buffer_size) = static_cast<zt_u32>(value);
        break;
      }
      zt_pos pos = m_kice_list->getHeadPos();
      while (pos && ok) {
        NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
        ZTIcePortBase* ports[] = {item->m_p2p_port, item->m_relay_port};
        for (ZTIcePortBase* port : ports) {
          if (!port || !ok) continue;
          ok = send ? port->setSendBufferSize(static_cast<zt_u32>(value))
                    : port->setRecvBufferSize(static_cast<zt_u32>(value));
        }
      }
      break;
    }
    case CONNECTION_CONFIG_TURN_DONT_FRAGMENT:
      m_turn_dont_fragment = value == 1;
      break;
    case CONNECTION_CONFIG_TURN_EVEN_PORT:
      m_turn_even_port = value == 1;
      break;
    case CONNECTION_CONFIG_RELIABLE_UDP:
    case CONNECTION_CONFIG_KEEPALIVE_FIXED_RTO:
      ok = m_transport_type == 0;
      if (ok) (key == CONNECTION_CONFIG_RELIABLE_UDP ? m_reliable_udp : m_keepalive_fixed_rto) = value == 1;
      break;
    default:
      ok = false;
  }
  if (!ok) ZT_LOGW("( KICE)setConfig(%d, %d) refused", key, value);
  return ok;
}

bool ZTIceConnection::getConfig(zt_connection_config_key key, zt_s32* value) {
  if (!created("getConfig")) return false;
  if (ZT_IS_BAD_PTR(value)) return false;
  if (key < CONNECTION_CONFIG_GATHERING_CATEGORY || key > CONNECTION_CONFIG_KEEPALIVE_FIXED_RTO) {
    ZT_LOGW("( KICE)invalid config key %d", key);
    return false;
  }
  ZTScopedMutex guard(m_lock);
  switch (key) {
    case CONNECTION_CONFIG_GATHERING_CATEGORY: *value = m_gathering_category; return true;
    case CONNECTION_CONFIG_START_CHECK_DELAY: *value = m_start_check_delay; return true;
    case CONNECTION_CONFIG_RELAY_CHECK_DELAY: *value = m_relay_check_delay; return true;
    case CONNECTION_CONFIG_SETUP_TIME: *value = m_setup_time; return true;
    case CONNECTION_CONFIG_KEEPALIVE_INTERVAL: *value = m_keepalive_interval; return true;
    case CONNECTION_CONFIG_USE_KEEPALIVE: *value = m_use_keepalive ? 1 : 0; return true;
    case CONNECTION_CONFIG_KEEPALIVE_TIMEOUT: *value = m_keepalive_timeout; return true;
    case CONNECTION_CONFIG_TURN_DONT_FRAGMENT: *value = m_turn_dont_fragment ? 1 : 0; return true;
    case CONNECTION_CONFIG_TURN_EVEN_PORT: *value = m_turn_even_port ? 1 : 0; return true;
    case CONNECTION_CONFIG_RELIABLE_UDP:
      if (m_transport_type != 0) {
        *value = 0;
        return false;
      }
      *value = m_reliable_udp ? 1 : 0;
      return true;
    case CONNECTION_CONFIG_KEEPALIVE_FIXED_RTO:
      if (m_transport_type != 0) return false;
      *value = m_keepalive_fixed_rto ? 1 : 0;
      return true;
    default: break;
  }
  const bool send = key == CONNECTION_CONFIG_SOCKET_SEND_BUFFER_SIZE;
  *value = 0;
  if (!m_kice_list) return send;
  ZTCandidatePair* pair = m_connected_pair.load();
  const bool selected = !send && pair && pair->m_local_candidate;
  const bool relayed = selected && pair->m_local_candidate->m_type == ZT_CAND_RELAY;
  zt_pos pos = m_kice_list->getHeadPos();
  while (pos) {
    NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
    if (item->m_p2p_port && (!selected || !relayed))
      *value = static_cast<zt_s32>(send ? item->m_p2p_port->getSendBufferSize() : item->m_p2p_port->getRecvBufferSize());
    if (item->m_relay_port && (!selected || relayed))
      *value =
          static_cast<zt_s32>(send ? item->m_relay_port->getSendBufferSize() : item->m_relay_port->getRecvBufferSize());
  }
  return true;
}

bool ZTIceConnection::setGatherStateCallback(ZT_GATHERSTATECB callback, void* context) {
  if (!created("setGatherStateCallback")) return false;
  if (badCallback("callback", callback, __func__)) return false;
  m_gather_cb = callback;
  m_gather_context = context;
  return true;
}

bool ZTIceConnection::addChannel(zt_channel_id id, ZTString description) {
  if (!created("addChannel") || !m_multiplexer) return false;
  m_formatter->addChannel(id, description);
  return m_multiplexer->addChannel(true, id, description);
}

ZTChannel* ZTIceConnection::getChannelInfo(bool local, zt_u32* count) {
  if (!created("getChannelInfo")) return nullptr;
  if (!m_multiplexer) {
    if (count) *count = 0;
    return nullptr;
  }
  return m_multiplexer->getChannelInfo(local, count);
}

// ---- gathering

bool ZTIceConnection::gatherCandidates() {
  if (!created("gatherCandidates")) return false;
  if (!m_multiplexer || !m_multiplexer->hasChannel()) {
    ZT_LOGW("( KICE)no channel: add channels before gathering");
    return false;
  }
  ZT_LOGI("( KICE)gather: id %d role %d ip version %d local [%s] categories %d stun %s:%d user [%s] turn %s:%d "
          "user [%s] transport %d keep-alive %d setup %d relay delay %d",
          m_id, m_role, m_ip_version, m_local_address.getString(), m_gathering_category, m_stun_address.getString(),
          m_stun_port, m_stun_user.getString(), m_turn_address.getString(), m_turn_port, m_turn_user.getString(),
          m_transport_type, m_use_keepalive ? 1 : 0, m_setup_time, m_relay_check_delay);
  return m_ed_function->postMessage(this, ICE_MSG_GATHER_CANDIDATES, nullptr);
}

bool ZTIceConnection::addNicItem(const ZTString& address, zt_u32 family, zt_u32 index, zt_s32 categories) {
  NicItem* item = new NicItem();
  if (!item) {
    ZTAllocFail();
    return false;
  }
  item->m_address = address;
  item->m_family = family;
  item->m_index = index;
  item->m_requested = item->m_pending = categories;
  if (!m_kice_list->addTail(item)) {
    ZTAllocFail();
    delete item;
    return false;
  }
  return true;
}

bool ZTIceConnection::createPorts(NicItem* item) {
  if (item->m_requested & (ZT_CAND_HOST | ZT_CAND_SRFLX)) {
    item->m_p2p_port = new ZTIceP2pPort();
    if (!item->m_p2p_port) {
      ZTAllocFail();
      return false;
    }
    if (!item->m_p2p_port->create(m_role, item->m_address, 0, item->m_index, item->m_requested & ~ZT_CAND_RELAY,
                                  m_stun_address, m_stun_port, m_stun_user, m_stun_password, m_ed_function, this,
                                  m_checker, m_local_ufrag, m_local_password, static_cast<zt_u32>(m_keepalive_interval),
                                  static_cast<zt_u32>(m_keepalive_timeout), m_send_buffer_size, m_recv_buffer_size))
      return false;
    item->m_p2p_port->setState(ZT_PORT_GATHERING);
    if (!item->m_p2p_port->gather()) return false;
  }
  if (item->m_requested & ZT_CAND_RELAY) {
    item->m_relay_port = new ZTIceRelayPort();
    if (!item->m_relay_port) {
      ZTAllocFail();
      return false;
    }
    if (!item->m_relay_port->create(m_role, item->m_address, 0, item->m_index, ZT_CAND_RELAY, m_turn_address,
                                    m_turn_port, m_turn_user, m_turn_password, m_ed_function, this, m_checker,
                                    m_local_ufrag, m_local_password, static_cast<zt_u32>(m_keepalive_interval),
                                    static_cast<zt_u32>(m_keepalive_timeout), m_send_buffer_size, m_recv_buffer_size))
      return false;
    item->m_relay_port->setState(ZT_PORT_GATHERING);
    item->m_relay_port->setUseOptionalAttr(m_turn_dont_fragment, m_turn_even_port);
    if (!item->m_relay_port->gather()) return false;
  }
  return true;
}

void ZTIceConnection::ED_gatherCandidates() {
  zt_s32 categories = m_gathering_category;
  if ((categories & ZT_CAND_RELAY) && m_turn_address.getLength() == 0) {
    ZT_LOGI("( KICE)no TURN server: relayed candidates dropped");
    categories &= ~ZT_CAND_RELAY;
  }
  if ((categories & ZT_CAND_RELAY) && !m_no_turn_credential &&
      (m_turn_user.getLength() == 0 || m_turn_password.getLength() == 0)) {
    ZT_LOGI("( KICE)no TURN credentials: relayed candidates dropped");
    categories &= ~ZT_CAND_RELAY;
  }
  if ((categories & ZT_CAND_SRFLX) && m_stun_address.getLength() == 0) {
    if (m_turn_address.getLength() > 0) {
      ZT_LOGI("( KICE)no STUN server: the TURN server serves");
      m_stun_address = m_turn_address;
      m_stun_port = m_turn_port;
    } else {
      ZT_LOGI("( KICE)no STUN server: server-reflexive candidates dropped");
      categories &= ~ZT_CAND_SRFLX;
    }
  }
  if (m_kice_list) {
    ZT_LOGW("( KICE)gathering already ran");
    return;
  }
  m_kice_list = new ZTLinkedList(16, false);
  bool ok = m_kice_list != nullptr;
  if (!ok) ZTAllocFail();
  ZTNetUtil& net = ZTNetUtil::getSingleton();
  if (ok && m_local_address.getLength() > 0) {
    zt_s32 family = m_ip_version == IP_VERSION4 ? AF_INET : m_ip_version == IP_VERSION6 ? AF_INET6 : 0;
    if (family == 0) {
      const zt_s32 v = net.detectInetVersion(m_local_address);
      family = v == 4 ? AF_INET : v == 6 ? AF_INET6 : 0;
    }
    ZTNicList list;
    ok = family != 0 && net.getNicList(family, &list, true, true) > 0;
    if (!ok) ZT_LOGW("( KICE)no interface for %s", m_local_address.getString());
    bool found = false;
    for (zt_u32 i = 0; ok && i < list.getNicCount() && !found; ++i) {
      const ZTNicInformation* nic = list.getNicInformation(i);
      if (nic && net.compareIpAddress(nic->m_address, m_local_address)) {
        found = true;
        ok = addNicItem(m_local_address, static_cast<zt_u32>(family), nic->m_index, categories);
      }
    }
    if (ok && !found) {
      ZT_LOGW("( KICE)no interface carries %s", m_local_address.getString());
      ok = false;
    }
  } else if (ok) {
    ZTNicList v4, v6;
    if (m_ip_version == IP_VERSION4 || m_ip_version == IP_VERSION_ALL) {
      if (net.getNicList(AF_INET, &v4, true, true) == 0) ZT_LOGI("( KICE)no IPv4 interface");
    }
    if (m_ip_version == IP_VERSION6 || m_ip_version == IP_VERSION_ALL) {
      if (net.getNicList(AF_INET6, &v6, true, true) == 0) ZT_LOGI("( KICE)no IPv6 interface");
    }
    ok = v4.getNicCount() + v6.getNicCount() > 0;
    for (zt_u32 i = 0; ok && i < v4.getNicCount(); ++i) {
      const ZTNicInformation* nic = v4.getNicInformation(i);
      if (!nic) continue;
      const bool linkLocal = net.isLinkLocalAddress(nic->m_address, AF_INET);
      ok = addNicItem(nic->m_address, AF_INET, nic->m_index, linkLocal ? ZT_CAND_HOST : categories);
    }
    for (zt_u32 i = 0; ok && i < v6.getNicCount(); ++i) {
      const ZTNicInformation* nic = v6.getNicInformation(i);
      if (!nic) continue;
      ZTString address = nic->m_address;
      const zt_s32 percent = address.find('%');
      if (percent >= 0) address = address.mid(0, static_cast<zt_u32>(percent));
      const bool linkLocal = net.isLinkLocalAddress(address, AF_INET6);
      ok = addNicItem(address, AF_INET6, nic->m_index, linkLocal ? ZT_CAND_HOST : categories);
    }
  }
  if (ok) {
    zt_pos pos = m_kice_list->getHeadPos();
    while (pos && ok) {
      NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
      ok = createPorts(item);
    }
  }
  if (!ok) {
    ZT_LOGW("( KICE)gathering fail");
    releaseNicItems(true);
    postState(ICE_MSG_GATHERING_FAIL, 0);
  }
}

NicItem* ZTIceConnection::findNicItem(const ZTString& address) {
  if (!m_kice_list) return nullptr;
  zt_pos pos = m_kice_list->getHeadPos();
  while (pos) {
    NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
    if (item->m_address.icompare(address) == 0) return item;
  }
  return nullptr;
}

void ZTIceConnection::handleGatherState(ZTIcePort* port, zt_candidate_type type, ZTString localAddress,
                                        ZTString candidateAddress, zt_u16 candidatePort, zt_gather_state state,
                                        zt_gather_code code) {
  if ((type & m_gathering_category) != type || type == 0) {
    ZT_LOGD("( KICE)gathering report of type %d ignored", type);
    return;
  }
  NicItem* item = findNicItem(localAddress);
  if (!item) {
    ZT_LOGW("( KICE)gathering report for unknown address %s", localAddress.getString());
    return;
  }
  if (state == ZT_GATHER_HOST_READY || state == ZT_GATHER_SRFLX_READY || state == ZT_GATHER_RELAY_READY) {
    if (!m_checker->addLocalCandidate(port, type, m_transport_type, candidateAddress, candidatePort)) {
      ZT_LOGW("( KICE)candidate %s:%d refused", candidateAddress.getString(), candidatePort);
      return;
    }
  }
  postGathering(type, localAddress, candidateAddress, state, code);
  item->m_pending &= ~type;
  switch (type) {
    case ZT_CAND_HOST:
      if (state == ZT_GATHER_HOST_READY) {
        item->m_succeeded |= ZT_CAND_HOST;
      } else if (state == ZT_GATHER_HOST_FAIL) {
        item->m_failed = item->m_requested;
        item->m_pending = 0;
      }
      break;
    case ZT_CAND_SRFLX:
      if (state == ZT_GATHER_SRFLX_READY) item->m_succeeded |= ZT_CAND_SRFLX;
      if (state == ZT_GATHER_SRFLX_FAIL) item->m_failed |= ZT_CAND_SRFLX;
      break;
    case ZT_CAND_RELAY:
      if (state == ZT_GATHER_RELAY_READY) item->m_succeeded |= ZT_CAND_RELAY;
      if (state == ZT_GATHER_RELAY_FAIL) item->m_failed |= ZT_CAND_RELAY;
      break;
    default:
      ZT_LOGW("( KICE)invalid candidate type %d", type);
  }
  bool allFailed = true;
  zt_pos pos = m_kice_list->getHeadPos();
  while (pos) {
    NicItem* n = static_cast<NicItem*>(m_kice_list->getNext(pos));
    if (n->m_pending != 0) return;
    if (n->m_failed != n->m_requested) allFailed = false;
  }
  if (allFailed) {
    postState(ICE_MSG_GATHERING_FAIL, 0);
    return;
  }
  m_gathered = true;
  m_checker->setGatherDone();
  postState(ICE_MSG_GATHERING_DONE, 0);
}

bool ZTIceConnection::getLocalDesc(char* buffer, zt_u32* size) {
  if (!created("getLocalDesc")) return false;
  if (!m_gathered || !buffer || !size) {
    ZT_LOGW("( KICE)local description not ready");
    return false;
  }
  m_formatter->setUfrag(m_local_ufrag);
  m_formatter->setPwd(m_local_password);
  ZTString text;
  if (!m_formatter->format(text, false, false, m_reliable_udp)) return false;
  if (*size < text.getLength() + 1) {
    ZT_LOGW("( KICE)buffer of %u bytes too small for %u", *size, text.getLength());
    return false;
  }
  memcpy(buffer, text.getString(), text.getLength());
  buffer[text.getLength()] = 0;
  *size = text.getLength();
  return true;
}

bool ZTIceConnection::updataLocalCandidate(zt_candidate_type type, ZTString localAddress, ZTString candidateAddress,
                                           zt_u16 port) {
  if (!created("updataLocalCandidate")) return false;
  NicItem* item = findNicItem(localAddress);
  if (!item) return false;
  ZTIcePort* owner = type == ZT_CAND_RELAY ? static_cast<ZTIcePort*>(item->m_relay_port)
                                           : static_cast<ZTIcePort*>(item->m_p2p_port);
  return m_checker->updateLocalCandidate(owner, type, m_transport_type, candidateAddress, port);
}

// ---- reports to the engine

void ZTIceConnection::postState(zt_u32 message, zt_connection_error error) {
  if (!m_report_driver) return;
  ZTOnConnectionStateData* data = new ZTOnConnectionStateData();
  if (!data) {
    ZTAllocFail();
    return;
  }
  data->m_id = m_id;
  data->m_error = error;
  if (!m_report_driver->postMessage(m_report_listener, message, data)) ZT_LOGW("( KICE)report %u not posted", message);
  data->decrease();
}

void ZTIceConnection::postGathering(zt_candidate_type type, const ZTString& localAddress,
                                    const ZTString& candidateAddress, zt_gather_state state, zt_gather_code code) {
  if (!m_report_driver) return;
  ZTOnGatheringStateData* data = new ZTOnGatheringStateData();
  if (!data) {
    ZTAllocFail();
    return;
  }
  data->m_id = m_id;
  data->m_type = type;
  data->m_transport = m_transport_type;
  data->m_local_address = localAddress;
  data->m_candidate_address = candidateAddress;
  data->m_state = state;
  data->m_code = code;
  if (!m_report_driver->postMessage(m_report_listener, ICE_MSG_GATHERING_STATE, data))
    ZT_LOGW("( KICE)gathering report not posted");
  data->decrease();
}


// ---- own driver messages and timers

void ZTIceConnection::onPostMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg*) {
  if (driver != m_ed_function) return;
  if (message == ICE_MSG_GATHER_CANDIDATES) ED_gatherCandidates();
  if (message == ICE_MSG_START_CHECK) ED_startCheck();
}

void ZTIceConnection::onSendMessage(ZTEventDriver* driver, zt_u32 message, ZTEventDriverArg*, void* data) {
  if (driver != m_ed_function || message != ICE_MSG_SET_REMOTE_DESC) return;
  if (!data) {
    ZT_LOGW("( KICE)no result for the remote description");
    return;
  }
  *static_cast<bool*>(data) = ED_setRemoteDesc();
}

void ZTIceConnection::onTimer(ZTTimer* timer) {
  if (timer == m_release_port_timer) {
    releasePort();
  } else if (timer == m_keepalive_timer) {
    keepAliveStep();
  } else if (timer == m_setup_timer) {
    if (m_connected_pair.load()) return;
    ZT_LOGW("( KICE)connection %d: no pair within the set-up time", m_id);
    m_checker->stopCheck();
    postState(ICE_MSG_SETUP_FAIL, 0);
  } else if (timer == m_start_delay_timer) {
    beginChecks();
  }
}

// ---- remote description and checks

bool ZTIceConnection::setRemoteDesc(const char* text, zt_u32 length) {
  if (!created("setRemoteDesc")) return false;
  if (!text || length == 0) {
    ZT_LOGW("( KICE)remote description is empty");
    return false;
  }
  m_remote_desc.assign(text, length);
  m_parser->reset();
  if (!m_parser->parse(m_remote_desc)) {
    ZT_LOGW("( KICE)remote description does not parse");
    m_remote_desc.clear();
    return false;
  }
  bool result = false;
  if (!m_ed_function->sendMessage(this, ICE_MSG_SET_REMOTE_DESC, nullptr, &result)) return false;
  return result;
}

bool ZTIceConnection::ED_setRemoteDesc() {
  if (m_connected_pair.load()) {
    ZT_LOGW("( KICE)pair already selected: remote description ignored");
    return false;
  }
  m_parser->reset();
  if (!m_parser->parse(m_remote_desc)) return false;
  m_remote_ufrag = m_parser->getUfrag();
  m_remote_password = m_parser->getPwd();
  for (int i = 0; i < m_parser->getCandCount(); ++i) {
    ZTKiceCandidate* c = m_parser->getCandidate(static_cast<zt_u32>(i));
    if (!c || !m_checker->addRemoteCandidate(1 << c->m_type, c->m_transport, c->m_address, c->m_port, true, false)) {
      ZT_LOGW("( KICE)remote candidate %d refused", i);
      return false;
    }
  }
  if (m_parser->getChannelCount() == 0) {
    ZT_LOGW("( KICE)remote description without channel");
    return false;
  }
  if (!m_multiplexer && !setUpMultiplexer()) return false;
  for (int i = 0; i < m_parser->getChannelCount(); ++i) {
    ZTKiceChannel* c = m_parser->getChannel(static_cast<zt_u32>(i));
    if (c) m_multiplexer->addChannel(false, c->m_id, c->m_description);
  }
  if (m_parser->isEndCandidate()) m_checker->setEndCandidate();
  if (!m_checker->createCandidatePairs()) return false;
  if (!m_kice_list) {
    ZT_LOGW("( KICE)no local address gathered");
    return false;
  }
  zt_pos pos = m_kice_list->getHeadPos();
  while (pos) {
    NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
    ZTIcePort* ports[] = {item->m_p2p_port, item->m_relay_port};
    for (ZTIcePort* port : ports) {
      if (!port) continue;
      if (!port->setRemotefrag(m_remote_ufrag, m_remote_password) || !port->setState(ZT_PORT_CHECKING)) return false;
    }
  }
  const bool offered = m_parser->useReliableUdp();
  ZT_LOGI("( KICE)reliable UDP: local %d, remote %d", m_reliable_udp ? 1 : 0, offered ? 1 : 0);
  m_reliable_udp = m_reliable_udp && offered;
  m_checker->printCheckListState();
  return true;
}

bool ZTIceConnection::setConnectionRole(zt_connection_role role) {
  if (!created("setConnectionRole")) return false;
  if (role != CONTROLLING && role != CONTROLLED) {
    ZT_LOGW("( KICE)invalid role %d", role);
    return false;
  }
  m_role = role;
  if (m_kice_list) {
    zt_pos pos = m_kice_list->getHeadPos();
    while (pos) {
      NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
      if (item->m_p2p_port) item->m_p2p_port->setRole(role);
      if (item->m_relay_port) item->m_relay_port->setRole(role);
    }
  }
  m_checker->setRole(role);
  return true;
}

bool ZTIceConnection::startCheck() {
  if (!created("startCheck")) return false;
  if (!m_gathered || m_remote_desc.getLength() == 0) {
    ZT_LOGW("( KICE)checks need gathering and a remote description");
    return false;
  }
  return m_ed_function->postMessage(this, ICE_MSG_START_CHECK, nullptr);
}

void ZTIceConnection::ED_startCheck() {
  if (m_start_check_delay > 0) {
    ZT_LOGI("( KICE)checks start in %d ms", m_start_check_delay);
    if (!m_start_delay_timer->set(static_cast<zt_u32>(m_start_check_delay), this, nullptr)) {
      ZT_LOGW("( KICE)start delay timer set fail");
      postState(ICE_MSG_SETUP_FAIL, 0);
    }
    return;
  }
  beginChecks();
}

void ZTIceConnection::beginChecks() {
  if (!m_setup_timer->set(static_cast<zt_u32>(m_setup_time), this, nullptr)) {
    ZT_LOGW("( KICE)setup timer set fail");
    postState(ICE_MSG_SETUP_FAIL, 0);
    return;
  }
  if (!m_checker->startCheck(m_role, static_cast<zt_u32>(m_relay_check_delay))) {
    ZT_LOGW("( KICE)checker start fail");
    postState(ICE_MSG_SETUP_FAIL, 0);
  }
}

// ---- selected pair

bool ZTIceConnection::setConnectedPair(ZTCandidatePair* pair) {
  if (!pair || m_connected_pair.load()) {
    ZT_LOGW("( KICE)connected pair refused");
    return false;
  }
  m_connected_pair = pair;
  if (!m_release_port_timer->set(kReleasePortMs, this, nullptr)) ZT_LOGW("( KICE)release port timer set fail");
  ZTIcePort* port = pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
  if (!port) {
    ZT_LOGW("( KICE)selected pair has no port");
    return false;
  }
  if (pair->m_local_candidate->m_type == ZT_CAND_RELAY && pair->m_remote_candidate)
    port->createChannel(pair->m_remote_candidate->m_address, pair->m_remote_candidate->m_port_number);
  if (m_reliable_udp && !port->enableReliability(1500, 512, 0, 0, 0, 0, 0, 0)) {
    ZT_LOGW("( KICE)reliable UDP not enabled");
    return false;
  }
  if (m_use_keepalive && !m_keepalive_timer->set(static_cast<zt_u32>(m_keepalive_interval), this, nullptr))
    ZT_LOGW("( KICE)keep-alive timer set fail");
  m_setup_timer->reset();
  if (!m_multiplexer || !m_multiplexer->start()) {
    ZT_LOGW("( KICE)multiplexer start fail");
    return false;
  }
  return true;
}

void ZTIceConnection::handleConnectionEstablished() {
  ZT_LOGI("( KICE)connection %d established", m_id);
  m_checker->stopCheck();
  postState(ICE_MSG_CONNECTED, 0);
}

void ZTIceConnection::handleConnectionFailed() {
  ZT_LOGW("( KICE)connection %d failed", m_id);
  m_checker->stopCheck();
  postState(ICE_MSG_SETUP_FAIL, 0);
}

bool ZTIceConnection::releasePort() {
  ZTCandidatePair* pair = m_connected_pair.load();
  ZTIcePort* keep = pair && pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
  if (!m_kice_list) return true;
  zt_pos pos = m_kice_list->getHeadPos();
  while (pos) {
    NicItem* item = static_cast<NicItem*>(m_kice_list->getNext(pos));
    if (item->m_p2p_port && item->m_p2p_port != keep) item->m_p2p_port->parking();
    if (item->m_relay_port && item->m_relay_port != keep) item->m_relay_port->parking();
  }
  return true;
}

void ZTIceConnection::keepAliveStep() {
  ZTCandidatePair* pair = m_connected_pair.load();
  ZTIcePort* port = pair && pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
  if (!port || !pair->m_remote_candidate) {
    ZT_LOGW("( KICE)keep-alive without a selected port stops");
    return;
  }
  if (!port->sendKeepAlive(pair->m_remote_candidate->m_address, pair->m_remote_candidate->m_port_number,
                           m_keepalive_fixed_rto)) {
    ZT_LOGW("( KICE)keep-alive not sent");
    handleKeepaliveError(ZT_CONN_ERR_KEEPALIVE_SEND);
    return;
  }
  if (!m_keepalive_timer->set(static_cast<zt_u32>(m_keepalive_interval), this, nullptr))
    ZT_LOGW("( KICE)keep-alive timer set fail");
  m_keepalive_running = true;
}

// ---- error reports

void ZTIceConnection::handleCreatePermissionFail() {
  ZT_LOGW("( KICE)connection %d: permission fail", m_id);
  postState(ICE_MSG_CONNECTION_ERROR, ZT_CONN_ERR_PERMISSION);
}

void ZTIceConnection::handleAllocationRefreshFail() {
  ZT_LOGW("( KICE)connection %d: allocation refresh fail", m_id);
  postState(ICE_MSG_CONNECTION_ERROR, ZT_CONN_ERR_REFRESH);
}

void ZTIceConnection::handlePermissionRefreshFail() {
  ZT_LOGW("( KICE)connection %d: permission refresh fail", m_id);
  postState(ICE_MSG_CONNECTION_ERROR, ZT_CONN_ERR_PERMISSION_REFRESH);
}

void ZTIceConnection::handleKeepaliveError(zt_connection_error error) {
  ZT_LOGW("( KICE)connection %d: keep-alive error 0x%x", m_id, static_cast<zt_u32>(error));
  if (!m_keepalive_running) return;
  postState(ICE_MSG_CONNECTION_ERROR, error);
}

void ZTIceConnection::handleConnectionError(zt_connection_error error) {
  ZT_LOGW("( KICE)connection %d: error 0x%x", m_id, static_cast<zt_u32>(error));
  postState(ICE_MSG_CONNECTION_ERROR, error);
}

// ---- path and data

zt_connection_path ZTIceConnection::getPath() {
  if (!created("getPath")) return CONNECTION_PATH_NONE;
  ZTCandidatePair* pair = m_connected_pair.load();
  if (!pair || !pair->m_local_candidate || !pair->m_remote_candidate) {
    ZT_LOGD("( KICE)no selected pair");
    return CONNECTION_PATH_NONE;
  }
  if (pair->m_local_candidate->m_type == ZT_CAND_RELAY || pair->m_remote_candidate->m_type == ZT_CAND_RELAY)
    return CONNECTION_PATH_RELAY;
  return CONNECTION_PATH_P2P;
}

bool ZTIceConnection::setDataCallback(ZT_DATACB callback, void* context) {
  if (!created("setDataCallback")) return false;
  if (badCallback("callback", callback, __func__)) return false;
  m_data_context = context;
  m_data_cb = callback;
  if (m_multiplexer) m_multiplexer->unSetPortCallback();
  m_loopback_src_cb = nullptr;
  return true;
}

bool ZTIceConnection::setNeedPortCallback(ZT_NEEDSRCPORTCB source, void* sourceContext, ZT_NEEDSINKPORTCB sink,
                                          void* sinkContext) {
  if (!created("setNeedPortCallback")) return false;
  if (badCallback("source", source, __func__) || badCallback("sink", sink, __func__) || !m_multiplexer) return false;
  m_loopback_src_cb = source;
  m_data_cb = nullptr;
  return m_multiplexer->setNeedPortCallback(source, sourceContext, sink, sinkContext, kLoopbackBufferSize,
                                            kLoopbackBufferSize);
}

zt_u16 ZTIceConnection::getLoopbackSocketPort() {
  if (!created("getLoopbackSocketPort")) return 0;
  if (!m_loopback_src_cb.load() || !m_multiplexer) {
    ZT_LOGW("( KICE)not in loopback mode");
    return 0;
  }
  return m_multiplexer->getSocketPort();
}

void ZTIceConnection::putData(zt_channel_id channel, const void* data, zt_u32 length) {
  if (!m_connected_pair.load() || !m_multiplexer) return;
  if (m_loopback_src_cb.load()) {
    ZT_LOGW("( KICE)putData in loopback mode dropped");
    return;
  }
  m_multiplexer->mux(channel, static_cast<const unsigned char*>(data), length);
}

void ZTIceConnection::fireMuxData(const unsigned char* datagram, zt_u32 length, void* connection) {
  ZTIceConnection* self = static_cast<ZTIceConnection*>(connection);
  ZTCandidatePair* pair = self ? self->m_connected_pair.load() : nullptr;
  ZTIcePort* port = pair && pair->m_local_candidate ? pair->m_local_candidate->m_port : nullptr;
  if (!port || !pair->m_remote_candidate) return;
  if (!port->sendData(pair->m_remote_candidate->m_address, pair->m_remote_candidate->m_port_number, datagram, length))
    ZT_LOGV("( KICE)datagram of %u bytes not sent", length);
}

void ZTIceConnection::fireDemuxData(zt_channel_id channel, ZTString, const unsigned char* data, zt_u32 length,
                                    void* connection) {
  ZTIceConnection* self = static_cast<ZTIceConnection*>(connection);
  if (!self) return;
  ZT_DATACB cb = self->m_data_cb.load();
  if (cb) cb(self->m_id, channel, data, length, self->m_data_context.load());
}

void ZTIceConnection::fireReceiveData(const unsigned char* data, zt_u32 length, zt_s32, sockaddr*) {
  if (m_setup_timer && !m_first_data_received.load() && m_role == CONTROLLING) {
    m_setup_timer->reset();
    m_first_data_received = true;
  }
  if (m_multiplexer) m_multiplexer->demux(data, length);
}
