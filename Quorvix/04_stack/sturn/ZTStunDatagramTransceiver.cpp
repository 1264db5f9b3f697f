#include "ZTStunDatagramTransceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTPlatform.h"

ZTStunDatagramTransceiver::ZTStunDatagramTransceiver()
    : ZTStunTransceiver(0), m_available(false), m_buffer(), m_localPort(0), m_scopeId(0), m_family(-1), m_selector(nullptr) {
  m_socketLock.init(false);
}

ZTStunDatagramTransceiver::~ZTStunDatagramTransceiver() { stop(); }

bool ZTStunDatagramTransceiver::setLocalAddress(ZTString ip, zt_u16 port, zt_u32 scopeId) {
  if (isAvailable()) {
    ZT_LOGW("(STUN) Stop First!");
    return false;
  }
  // An IPv6 text such as "::1" is shorter than any IPv4 one.
  if (ip.getLength() <= 6 && ip.find(':') < 0) {
    ZT_LOGW("(STUN) Local Address is Invalid!");
    return false;
  }
  m_localAddress = ip;
  m_localPort = port;
  m_scopeId = scopeId;
  return true;
}

bool ZTStunDatagramTransceiver::getSocket(ZTSocket** socket) {
  if (ZT_IS_BAD_PTR(socket)) return false;
  *socket = &m_socket;
  return true;
}

bool ZTStunDatagramTransceiver::getLocalAddressInfo(ZTString& ip, zt_u16* port) {
  if (m_localAddress.getLength() == 0) {
    ZT_LOGW("(STUN) Local Address has not been set!");
    return false;
  }
  ip = m_localAddress;
  if (port) *port = m_localPort;
  return true;
}

bool ZTStunDatagramTransceiver::start() {
  if (isAvailable()) return true;
  m_available.store(true);
  m_selector = new ZTStunTransceiverSelector();
  bool ok = m_selector != nullptr;
  if (!ok) ZT_LOGW("(STUN) Fail to create ZTStunTransceiverSelector instance!");
  if (ok && m_localAddress.getLength() == 0) {
    ZT_LOGW("(STUN) Set Local address info or socket First!");
    ok = false;
  }
  if (ok) {
    ZTScopedMutex guard(&m_socketLock);
    if (!initiateSocket()) {
      ZT_LOGW("(STUN) Fail to Post message to RunLoop!");
      ok = false;
    }
  }
  if (ok && !m_selector->start()) {
    ZT_LOGW("(STUN) Fail to start ZTStunTransceiverSelector");
    ok = false;
  }
  if (ok && !m_selector->addSocket(&m_socket, ZT_SELECTOR_READ, &ZTStunDatagramTransceiver::onSockEvent, this)) {
    ZT_LOGW("(STUN) Fail to add socket");
    ok = false;
  }
  if (!ok) {
    m_available.store(false);
    delete m_selector;
    m_selector = nullptr;
    ZTScopedMutex guard(&m_socketLock);
    m_socket.close();
  }
  return ok;
}

void ZTStunDatagramTransceiver::stop() {
  if (!m_available.exchange(false)) return;
  if (m_selector) {
    m_selector->removeSocket(&m_socket);
    m_selector->stop();
    delete m_selector;
    m_selector = nullptr;
  }
  // After the receiving thread has ended, and once no send is inside.
  ZTScopedMutex guard(&m_socketLock);
  m_socket.close();
  m_family = -1;
}

bool ZTStunDatagramTransceiver::applyBufferSize(int option, zt_u32 size, const char* current, const char* setText,
                                                const char* getFail, const char* setFail) {
  int value = 0;
  socklen_t len = sizeof value;
  if (ZT_net_getsockopt(m_socket.getFd(), SOL_SOCKET, option, &value, &len) == 0) {
    ZT_LOGD(current, value);
  } else {
    ZT_LOGW("%s", getFail);
  }
  ZT_LOGD(setText, static_cast<zt_s32>(size));
  int wanted = static_cast<int>(size);
  if (ZT_net_setsockopt(m_socket.getFd(), SOL_SOCKET, option, &wanted, sizeof wanted) != 0) {
    ZT_LOGW("%s", setFail);
    return false;
  }
  return true;
}

zt_u32 ZTStunDatagramTransceiver::readBufferSize(int option, const char* getFail) {
  ZTScopedMutex guard(&m_socketLock);
  if (!isAvailable()) {
    ZT_LOGW("not started");
    return 0;
  }
  int value = 0;
  socklen_t len = sizeof value;
  if (ZT_net_getsockopt(m_socket.getFd(), SOL_SOCKET, option, &value, &len) != 0) {
    ZT_LOGW("%s", getFail);
    return 0;
  }
  return static_cast<zt_u32>(value);
}

bool ZTStunDatagramTransceiver::initiateSocket() {
  sockaddr_storage ss;
  memset(&ss, 0, sizeof ss);
  socklen_t len = 0;
  sockaddr_in6* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
  sockaddr_in* a4 = reinterpret_cast<sockaddr_in*>(&ss);
  if (inet_pton(AF_INET6, m_localAddress.getString(), &a6->sin6_addr) == 1) {
    a6->sin6_family = AF_INET6;
    a6->sin6_scope_id = m_scopeId;
    m_family = AF_INET6;
    len = sizeof *a6;
  } else if (inet_pton(AF_INET, m_localAddress.getString(), &a4->sin_addr) == 1) {
    a4->sin_family = AF_INET;
    m_family = AF_INET;
    len = sizeof *a4;
  } else {
    ZT_LOGW("(STUN) Local IP(%s) is INVALID!", m_localAddress.getString());
    return false;
  }
  if (!m_socket.socket(m_family, SOCK_DGRAM, IPPROTO_UDP, false)) {
    ZT_LOGW("(STUN) Fail to socket()!");
    return false;
  }
  if (m_sendBufferSize) {
    applyBufferSize(SO_SNDBUF, m_sendBufferSize, "(STUN) Current Socket Send Buffer size is %d",
                    "(STUN) Set Send Buffer size to %d", "(STUN) Fail to getsockopt(SO_SNDBUF)!",
                    "(STUN) Fail to setsockopt(SO_SNDBUF)!");
  }
  if (m_recvBufferSize) {
    applyBufferSize(SO_RCVBUF, m_recvBufferSize, "(STUN) Current Socket Recv Buffer size is %d",
                    "(STUN) Set Recv Buffer size to %d", "(STUN) Fail to getsockopt(SO_RCVBUF)!",
                    "(STUN) Fail to setsockopt(SO_RCVBUF)!");
  }
  if (m_family == AF_INET6) {
    int on = 1;
    ZT_net_setsockopt(m_socket.getFd(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  }
  auto setPort = [&](zt_u16 port) {
    if (m_family == AF_INET6) a6->sin6_port = htons(port);
    else a4->sin_port = htons(port);
  };
  if (m_localPort != 0) {
    zt_u32 port = m_localPort;
    bool bound = false;
    for (int attempt = 0; attempt < 100 && port <= 65535; ++attempt, ++port) {
      setPort(static_cast<zt_u16>(port));
      if (m_socket.bind(reinterpret_cast<sockaddr*>(&ss), len)) {
        bound = true;
        break;
      }
      if (port == 65535) break;
    }
    if (!bound) {
      ZT_LOGW("(STUN) Fail to socket bind!");
      m_socket.close();
      return false;
    }
    m_localPort = static_cast<zt_u16>(port);
    ZT_LOGD("(STUN) Socket bind success! bound port = %d", m_localPort);
  } else {
    setPort(0);
    if (!m_socket.bind(reinterpret_cast<sockaddr*>(&ss), len)) {
      ZT_LOGW("(STUN) Fail to socket bind with port 0!");
      m_socket.close();
      return false;
    }
    socklen_t got = sizeof ss;
    if (ZT_net_getsockname(m_socket.getFd(), reinterpret_cast<sockaddr*>(&ss), &got) != 0) {
      m_socket.close();
      return false;
    }
    m_localPort = ntohs(m_family == AF_INET6 ? a6->sin6_port : a4->sin_port);
  }
  return true;
}

void ZTStunDatagramTransceiver::onSockEvent(int fd, zt_selector_event_type events, void* arg) {
  ZTStunDatagramTransceiver* self = static_cast<ZTStunDatagramTransceiver*>(arg);
  // Kept alive for the callback, whatever another thread releases meanwhile.
  ZTRefPtr<ZTStunDatagramTransceiver> keep(self);
  sockaddr_storage from;
  socklen_t fromLen = sizeof from;
  zt_s32 n = self->m_socket.recvfrom(self->m_buffer, kReceiveSize, reinterpret_cast<sockaddr*>(&from), &fromLen);
  if (n < 0) {
    ZT_LOGW("(STUN) socket recvfrom fail: error = %d", self->m_socket.getlasterror());
    return;
  }
  self->FireOnRecvData(self->m_buffer, static_cast<zt_u32>(n), reinterpret_cast<sockaddr*>(&from), fromLen);
}

bool ZTStunDatagramTransceiver::sendTo(const unsigned char* data, zt_u32 length, ZTString ip, zt_u16 port) {
  if (!isAvailable() || !data) return false;
  const int family = ip.find(':') >= 0 ? AF_INET6 : AF_INET;
  sockaddr_storage ss;
  memset(&ss, 0, sizeof ss);
  socklen_t len = 0;
  if (family == AF_INET6) {
    sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(&ss);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(port);
    if (inet_pton(AF_INET6, ip.getString(), &a->sin6_addr) != 1) {
      ZT_LOGW("(STUN) inet_pton fail");
      return false;
    }
    len = sizeof *a;
  } else {
    sockaddr_in* a = reinterpret_cast<sockaddr_in*>(&ss);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    if (inet_pton(AF_INET, ip.getString(), &a->sin_addr) != 1) {
      ZT_LOGW("(STUN) inet_pton fail");
      return false;
    }
    len = sizeof *a;
  }
  ZTScopedMutex guard(&m_socketLock);
  if (!isAvailable() || m_socket.getFd() < 0) return false;  // stopped, or not yet open
  if (family != m_family) {
    ZT_LOGW("Destination address's family is different with local's");
    return false;
  }
  if (family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&ss)->sin6_scope_id = m_scopeId;
  return m_socket.sendto(data, length, reinterpret_cast<sockaddr*>(&ss), len) >= 0;
}

bool ZTStunDatagramTransceiver::setDscpField(zt_u8 dscp) {
  ZTScopedMutex guard(&m_socketLock);
  if (!isAvailable()) {
    ZT_LOGW("(STUN) Transceiver is NOT available");
    return false;
  }
  if (m_localAddress.getLength() == 0) {
    ZT_LOGW("(STUN) Local address is not set");
    return false;
  }
  int tos = dscp << 2;
  const bool v6 = m_localAddress.find(':') >= 0;
  if (ZT_net_setsockopt(m_socket.getFd(), v6 ? IPPROTO_IPV6 : IPPROTO_IP, v6 ? IPV6_TCLASS : IP_TOS, &tos, sizeof tos) != 0) {
    ZT_LOGW("(STUN) Fail to setsockopt DSCP field value!");
    return false;
  }
  ZT_LOGD("(STUN) DSCP field is set to 0x%2x", dscp);
  m_dscp = dscp;
  return true;
}

bool ZTStunDatagramTransceiver::setSocketSendBufferSize(zt_u32 size) {
  if (!ZTStunTransceiver::setSocketSendBufferSize(size)) return false;
  ZTScopedMutex guard(&m_socketLock);
  if (!isAvailable()) return true;
  return applyBufferSize(SO_SNDBUF, size, "(STUN) Current Socket Send Buffer size is %d",
                         "(STUN) Set Send Buffer size to %d", "(STUN) Fail to getsockopt(SO_SNDBUF)!",
                         "(STUN) Fail to setsockopt(SO_SNDBUF)!");
}

bool ZTStunDatagramTransceiver::setSocketRecvBufferSize(zt_u32 size) {
  if (!ZTStunTransceiver::setSocketRecvBufferSize(size)) return false;
  ZTScopedMutex guard(&m_socketLock);
  if (!isAvailable()) return true;
  return applyBufferSize(SO_RCVBUF, size, "(STUN) Current Socket Recv Buffer size is %d",
                         "(STUN) Set Recv Buffer size to %d", "(STUN) Fail to getsockopt(SO_RCVBUF)!",
                         "(STUN) Fail to setsockopt(SO_RCVBUF)!");
}

zt_u32 ZTStunDatagramTransceiver::getSocketSendBufferSize() {
  return readBufferSize(SO_SNDBUF, "(STUN) Fail to getsockopt(SO_SNDBUF)!");
}

zt_u32 ZTStunDatagramTransceiver::getSocketRecvBufferSize() {
  return readBufferSize(SO_RCVBUF, "(STUN) Fail to getsockopt(SO_RCVBUF)!");
}
