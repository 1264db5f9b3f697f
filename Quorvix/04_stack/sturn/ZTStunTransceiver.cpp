#include "ZTStunTransceiver.h"

#include <arpa/inet.h>
#include <string.h>

#include <initializer_list>

#include "ZTCheck.h"
#include "ZTNetUtil.h"
#include "ZTSturnUtil.h"

ZTStunTransceiver::ZTStunTransceiver(int transportProtocol)
    : m_stunMsgListener(nullptr),
      m_turnMsgListener(nullptr),
      m_stunRawListener(nullptr),
      m_turnRawListener(nullptr),
      m_turnAddr4(),
      m_turnAddr6(),
      m_turnFamily(0),
      m_sendBufferSize(0),
      m_recvBufferSize(0),
      m_dscp(0),
      m_transportProtocol(transportProtocol) {}

ZTStunTransceiver::~ZTStunTransceiver() {
  delete m_stunMsgListener.load();
  delete m_turnMsgListener.load();
}

int ZTStunTransceiver::setTurnServerAddr(ZTString ip, zt_u16 port) {
  m_turnFamily.store(0);
  if (ZTNetUtil::getSingleton().detectInetVersion(ip) == 4) {
    memset(&m_turnAddr4, 0, sizeof m_turnAddr4);
    m_turnAddr4.sin_family = AF_INET;
    m_turnAddr4.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.getString(), &m_turnAddr4.sin_addr) != 1) return 0;
    m_turnFamily.store(AF_INET);
    return 1;
  }
  memset(&m_turnAddr6, 0, sizeof m_turnAddr6);
  m_turnAddr6.sin6_family = AF_INET6;
  m_turnAddr6.sin6_port = htons(port);
  if (inet_pton(AF_INET6, ip.getString(), &m_turnAddr6.sin6_addr) != 1) return 0;
  m_turnFamily.store(AF_INET6);
  return 1;
}

bool ZTStunTransceiver::getTurnServerAddr(ZTString& ip, zt_u16* turnServerPort) {
  if (ZT_IS_BAD_PTR(turnServerPort)) return false;
  if (m_turnFamily.load() == 0) {
    ZT_LOGW("turn server is not set");
    return false;
  }
  const sockaddr* a = m_turnFamily.load() == AF_INET ? reinterpret_cast<const sockaddr*>(&m_turnAddr4)
                                              : reinterpret_cast<const sockaddr*>(&m_turnAddr6);
  return ZTNetUtil::getSingleton().sockAddrToStringAndUshort(a, ip, turnServerPort);
}

bool ZTStunTransceiver::setSocketSendBufferSize(zt_u32 size) {
  if (size == 0) {
    ZT_LOGW("buf siz is 0");
    return false;
  }
  m_sendBufferSize = size;
  return true;
}

bool ZTStunTransceiver::setSocketRecvBufferSize(zt_u32 size) {
  if (size == 0) {
    ZT_LOGW("buf size is 0");
    return false;
  }
  m_recvBufferSize = size;
  return true;
}

bool ZTStunTransceiver::addStunRawDataListener(ZTStunRawDataListener* listener, zt_stun_listener_type type) {
  if (ZT_IS_BAD_PTR(listener)) return false;
  if (type == ZT_STUN_LISTENER_STUN) {
    if (m_stunRawListener) {
      ZT_LOGW("STUN type raw data listener is already registered. Remove it first");
      return false;
    }
    m_stunRawListener = listener;
    return true;
  }
  if (type == ZT_STUN_LISTENER_TURN) {
    if (m_turnRawListener) {
      ZT_LOGW("TURN type raw data listener is already registered. Remove it first");
      return false;
    }
    m_turnRawListener = listener;
    return true;
  }
  ZT_LOGW("Invalid listener type");
  return false;
}

void ZTStunTransceiver::removeStunRawDataListener(ZTStunRawDataListener* listener) {
  bool found = false;
  if (listener && m_stunRawListener.load() == listener) {
    m_stunRawListener.store(nullptr);
    found = true;
  }
  if (listener && m_turnRawListener.load() == listener) {
    m_turnRawListener.store(nullptr);
    found = true;
  }
  if (!found) ZT_LOGW("Listener 0x%x has not been registered", static_cast<zt_u32>(reinterpret_cast<uintptr_t>(listener)));
}

bool ZTStunTransceiver::addStunMessageListener(ZTEventDriverMsgListener* listener, ZTEventDriver* eventDriver,
                                               zt_stun_listener_type type) {
  if (ZT_IS_BAD_PTR(listener) || ZT_IS_BAD_PTR(eventDriver)) return false;
  std::atomic<ZTStunMsgListenerInfo*>* slot = nullptr;
  if (type == ZT_STUN_LISTENER_STUN) {
    if (m_stunMsgListener) {
      ZT_LOGW("STUN type message listener is already registered. Remove it first");
      return false;
    }
    slot = &m_stunMsgListener;
  } else if (type == ZT_STUN_LISTENER_TURN) {
    if (m_turnMsgListener) {
      ZT_LOGW("TURN type message listener is already registered. Remove it first");
      return false;
    }
    slot = &m_turnMsgListener;
  } else {
    ZT_LOGW("Invalid listener type");
    return false;
  }
  ZTStunMsgListenerInfo* info = new ZTStunMsgListenerInfo();
  if (!info) return false;
  info->listener = listener;
  info->driver = eventDriver;
  *slot = info;
  return true;
}

void ZTStunTransceiver::removeStunMessageListener(ZTEventDriverMsgListener* listener) {
  bool found = false;
  for (std::atomic<ZTStunMsgListenerInfo*>* slot : {&m_stunMsgListener, &m_turnMsgListener}) {
    ZTStunMsgListenerInfo* info = slot->load();
    if (listener && info && info->listener == listener) {
      slot->store(nullptr);
      delete info;
      found = true;
    }
  }
  if (!found) ZT_LOGW("Listener 0x%x has not been registered", static_cast<zt_u32>(reinterpret_cast<uintptr_t>(listener)));
}

ZTEventDriver* ZTStunTransceiver::getMessageDriver(ZTEventDriverMsgListener* listener) {
  for (std::atomic<ZTStunMsgListenerInfo*>* slot : {&m_stunMsgListener, &m_turnMsgListener}) {
    ZTStunMsgListenerInfo* info = slot->load();
    if (listener && info && info->listener == listener) return info->driver;
  }
  return nullptr;
}

bool ZTStunTransceiver::getDscpField(zt_u8* dscp) {
  if (ZT_IS_BAD_PTR(dscp)) return false;
  if (!isAvailable()) {
    ZT_LOGW("Transceiver is NOT available.");
    return false;
  }
  *dscp = m_dscp;
  return true;
}

bool ZTStunTransceiver::sendTo(const unsigned char*, zt_u32, ZTString, zt_u16) { return false; }

bool ZTStunTransceiver::send(const unsigned char*, zt_u32) { return false; }

bool ZTStunTransceiver::isFromTurnServer(const sockaddr* source) const {
  if (m_turnFamily.load() != AF_INET || source->sa_family != AF_INET) return false;
  return reinterpret_cast<const sockaddr_in*>(source)->sin_addr.s_addr == m_turnAddr4.sin_addr.s_addr;
}

void ZTStunTransceiver::FireOnRecvData(const unsigned char* data, zt_u32 length, sockaddr* source, socklen_t) {
  const bool fromTurn = isFromTurnServer(source);
  if (!ZTSturnUtil::isStunMessage(data, length, !fromTurn)) {
    ZTStunRawDataListener* raw = fromTurn ? m_turnRawListener.load() : m_stunRawListener.load();
    if (raw) raw->onReceiveRawData(this, data, length, source->sa_family, source);
    return;
  }
  ZT_LOGV("(STUN) Receive Packet from Transceiver. length=%d", static_cast<zt_s32>(length));
  ZTString ip;
  zt_u16 port = 0;
  if (!ZTNetUtil::getSingleton().sockAddrToStringAndUshort(source, ip, &port)) return;
  ZTRefPtr<ZTSturnMessage> message(new ZTSturnMessage(), true);
  if (message.isNull()) {
    ZTAllocFail();
    return;
  }
  ZT_LOGV("(STUN) Start decoding..");
  const zt_s16 rc = message->decode(data, length);
  if (rc < 0) {
    ZT_LOGW("(STUN) Received STUN Message but failed to decode!");
    return;
  }
  ZT_LOGV("(STUN) Decoding success! Message type: 0x%04x", message->getMethod() | message->getClass());
  ZTStunMsgListenerInfo* target = fromTurn ? m_turnMsgListener.load() : m_stunMsgListener.load();
  ZTStunRawDataListener* turnRaw = m_turnRawListener.load();
  zt_u32 id = fromTurn ? ZT_STUN_MSG_FROM_TURN_SERVER : ZT_STUN_MSG_RECEIVED;
  if (fromTurn && message->getMethod() == ZT_STUN_METHOD_DATA && message->getClass() == ZT_STUN_CLASS_INDICATION &&
      turnRaw) {
    ZTSturnAttribute* attr = nullptr;
    const unsigned char* payload = nullptr;
    zt_u32 payloadLength = 0;
    if (!message->getAttribute(ZT_STUN_ATTR_DATA, &attr, 0)) {
      ZT_LOGW("Can't get DATA attribute from DATA INDICATION");
      return;
    }
    if (!attr->getValue(&payload, &payloadLength)) {
      ZT_LOGW("Fail to get data");
      return;
    }
    if (!payload || !ZTSturnUtil::isStunMessage(payload, payloadLength, true)) {
      turnRaw->onReceiveDataIndication(this, message.get(), ip, port);
      return;
    }
  }
  if (!target) return;
  ZTStunMessageData* arg = new ZTStunMessageData(message.get(), rc, ip, port);
  if (!arg) {
    ZTAllocFail();
    return;
  }
  target->driver->postMessage(target->listener, id, arg);
  arg->decrease();
}
