// Select loop over several own-socket, non-blocking reliable-UDP sockets: one pass reads the
// datagrams that arrived, then reports each socket's events (connected, accept, read, write,
// closed) to its listener. Created, initialised and run by one thread, the one that calls
// select; wakeUp may be called from any thread.
#ifndef ZT_REL_UDP_SOCKET_SELECTOR_H
#define ZT_REL_UDP_SOCKET_SELECTOR_H

#include <netinet/in.h>

#include "ZTObject.h"
#include "ZTSelector.h"
#include "ZTTypes.h"

class ZTLinkedList;
class ZTRelUdpSocket;
class ZTSocket;

class ZTRelUdpSocketSelector : public ZTObject {
 public:
  ZTRelUdpSocketSelector();
  ~ZTRelUdpSocketSelector();
  ZTRelUdpSocketSelector(const ZTRelUdpSocketSelector&) = delete;
  ZTRelUdpSocketSelector& operator=(const ZTRelUdpSocketSelector&) = delete;

  bool init();
  bool addSocket(ZTRelUdpSocket* socket);
  bool removeSocket(ZTRelUdpSocket* socket);
  bool removeAllSockets();
  // Descriptors watched, the waker's included.
  zt_u32 getSocketCount();
  // -1 failure, 0 time-out with nothing to report, 1 events checked. Null waits without limit.
  int select(zt_u32* timeout_ms);
  void wakeUp();

  // A UDP socket on 127.0.0.1 at a port of the system's choice, connected to itself, whose own
  // datagrams end a wait; null (with the failure's line) when it cannot be made.
  static ZTSocket* openWaker(struct sockaddr_in* address);
  // Reads every datagram waiting on a waker socket, so a later pass waits again.
  static void drainWaker(int fd, zt_selector_event_type events, void* context);

 private:
  friend class ZTRelUdpSocket;

  // A destroyed socket leaves without calling back.
  void forgetSocket(ZTRelUdpSocket* socket);
  void unlist(ZTRelUdpSocket* socket);

  ZTLinkedList* m_sockets;
  ZTSelector* m_selector;
  ZTSocket* m_waker;
  struct sockaddr_in m_waker_addr;
  // The socket the event walk visits next; removing it moves the walk on.
  void* m_walk_next;
};

#endif
