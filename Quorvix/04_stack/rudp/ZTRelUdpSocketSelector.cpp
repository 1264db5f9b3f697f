#include "ZTRelUdpSocketSelector.h"

#include <arpa/inet.h>
#include <string.h>

#include "ZTCheck.h"
#include "ZTLinkedList.h"
#include "ZTLogger.h"
#include "ZTPlatform.h"
#include "ZTRelUdpSegment.h"
#include "ZTRelUdpSocket.h"
#include "ZTSocket.h"

ZTRelUdpSocketSelector::ZTRelUdpSocketSelector()
    : m_sockets(nullptr), m_selector(nullptr), m_waker(nullptr), m_walk_next(nullptr) {
  memset(&m_waker_addr, 0, sizeof m_waker_addr);
}

ZTRelUdpSocketSelector::~ZTRelUdpSocketSelector() {
  wakeUp();
  // Sockets still listed forget this selector, so a later close does not wake a dead one.
  if (m_sockets) {
    while (!m_sockets->isEmpty()) {
      ZTRelUdpSocket* s = static_cast<ZTRelUdpSocket*>(m_sockets->removeHead());
      s->removeSelector(this);
    }
  }
  delete m_selector;
  delete m_sockets;
  delete m_waker;
}

void ZTRelUdpSocketSelector::drainWaker(int fd, zt_selector_event_type, void*) {
  zt_u8 buf[64];
  struct sockaddr_in from;
  for (;;) {
    socklen_t len = sizeof from;
    if (ZT_net_recvfrom(fd, buf, sizeof buf, reinterpret_cast<struct sockaddr*>(&from), &len) < 0) break;
  }
}

ZTSocket* ZTRelUdpSocketSelector::openWaker(struct sockaddr_in* address) {
  ZTSocket* waker = new ZTSocket();
  if (!waker || !waker->socket(AF_INET, SOCK_DGRAM, 0, true)) {
    ZT_LOGW("Fail to m_waker->socket()");
    delete waker;
    return nullptr;
  }
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (!waker->bind(reinterpret_cast<struct sockaddr*>(&a), sizeof a)) {
    ZT_LOGW("Fail to m_waker->bind()");
  } else if (ZT_net_getsockname(waker->getFd(), reinterpret_cast<struct sockaddr*>(&a), &len) != 0) {
    ZT_LOGW("Fail to get sockname of m_waker");
  } else if (waker->connect(reinterpret_cast<struct sockaddr*>(&a), len) != ZT_RET_OK) {
    // Connected to itself, it takes only its own datagrams: another program's cannot wake it.
    ZT_LOGW("Fail to connect m_waker to itself");
  } else {
    *address = a;
    return waker;
  }
  delete waker;
  return nullptr;
}

bool ZTRelUdpSocketSelector::init() {
  if (m_selector) return true;
  ZTSelector* selector = new ZTSelector();
  if (!selector || !selector->init()) {
    ZT_LOGW("Fail to init m_selector");
    delete selector;
    return false;
  }
  ZTLinkedList* list = new ZTLinkedList(8, false);
  ZTSocket* waker = list ? openWaker(&m_waker_addr) : nullptr;
  if (waker && !selector->addSocket(waker, ZT_SELECTOR_READ, &ZTRelUdpSocketSelector::drainWaker, nullptr)) {
    ZT_LOGW("Fail to add waker socket to selector");
    delete waker;
    waker = nullptr;
  }
  if (!waker) {
    delete list;
    delete selector;
    return false;
  }
  m_selector = selector;
  m_sockets = list;
  m_waker = waker;
  return true;
}

bool ZTRelUdpSocketSelector::addSocket(ZTRelUdpSocket* rus) {
  if (ZT_IS_BAD_PTR(rus) || ZT_IS_BAD_PTR(m_selector)) return false;
  if (!rus->m_socket ||
      !m_selector->addSocket(rus->m_socket, ZT_SELECTOR_READ, &ZTRelUdpSocket::socketEventCB, rus)) {
    ZT_LOGW("Fail to add RUDP socket to selector");
    return false;
  }
  if (!m_sockets->find(rus)) m_sockets->addTail(rus);
  rus->addSelector(this);
  wakeUp();
  return true;
}

void ZTRelUdpSocketSelector::unlist(ZTRelUdpSocket* rus) { ztrudp::removeFromWalkedList(m_sockets, rus, &m_walk_next); }

bool ZTRelUdpSocketSelector::removeSocket(ZTRelUdpSocket* rus) {
  if (ZT_IS_BAD_PTR(rus) || ZT_IS_BAD_PTR(m_selector)) return false;
  if (!rus->m_socket || !m_selector->removeSocket(rus->m_socket)) {
    ZT_LOGW("Fail to remove RUDP socket from selector");
    return false;
  }
  unlist(rus);
  rus->removeSelector(this);
  wakeUp();
  return true;
}

void ZTRelUdpSocketSelector::forgetSocket(ZTRelUdpSocket* rus) {
  if (!m_selector) return;
  if (rus->m_socket) m_selector->removeSocket(rus->m_socket);
  unlist(rus);
}

bool ZTRelUdpSocketSelector::removeAllSockets() {
  if (ZT_IS_BAD_PTR(m_selector)) return false;
  const bool ok = m_selector->removeAllSockets();
  if (ok) {
    while (!m_sockets->isEmpty()) {
      ZTRelUdpSocket* s = static_cast<ZTRelUdpSocket*>(m_sockets->removeHead());
      s->removeSelector(this);
    }
    m_walk_next = nullptr;
    // The waker stays watched.
    m_selector->addSocket(m_waker, ZT_SELECTOR_READ, &ZTRelUdpSocketSelector::drainWaker, nullptr);
  }
  wakeUp();
  return ok;
}

zt_u32 ZTRelUdpSocketSelector::getSocketCount() {
  if (ZT_IS_BAD_PTR(m_selector)) return 0;
  return m_selector->getSocketCount();
}

void ZTRelUdpSocketSelector::wakeUp() {
  if (!m_waker) return;
  const zt_u8 one = 1;
  m_waker->sendto(&one, 1, reinterpret_cast<const struct sockaddr*>(&m_waker_addr), sizeof m_waker_addr);
}

int ZTRelUdpSocketSelector::select(zt_u32* timeout_ms) {
  if (ZT_IS_BAD_PTR(m_selector)) return -1;
  bool pending = false;
  zt_pos pos = m_sockets->getHeadPos();
  while (pos && !pending) pending = static_cast<ZTRelUdpSocket*>(m_sockets->getNext(pos))->hasPendingEvent();
  zt_u32 zero = 0;
  const zt_selector_ret r = m_selector->select(pending ? &zero : timeout_ms);
  if (r < 0) return -1;
  if (r == 0 && !pending) return 0;
  pos = m_sockets->getHeadPos();
  while (pos) {
    ZTRelUdpSocket* s = static_cast<ZTRelUdpSocket*>(m_sockets->getAt(pos));
    zt_pos next = pos;
    m_sockets->getNext(next);
    m_walk_next = next;
    s->checkEvent();
    pos = m_walk_next;
  }
  m_walk_next = nullptr;
  return 1;
}
