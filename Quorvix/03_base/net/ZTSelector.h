// select loop of the peer runtime (client SDK build only): watched descriptors, each with the
// events it waits for and a callback, and one pass that waits once and calls the callbacks of
// the ready ones. It belongs to the thread that runs select; callbacks run there and may add
// or remove descriptors. Other threads may change the set too (the change is taken into the
// next pass), and then wake the selecting thread themselves.
#ifndef ZT_SELECTOR_H
#define ZT_SELECTOR_H

#include "ZTObject.h"
#include "ZTTypes.h"

class ZTLinkedList;
class ZTMutex;
class ZTSocket;

// Event bits.
typedef zt_s32 zt_selector_event_type;
enum {
  ZT_SELECTOR_READ = 1,
  ZT_SELECTOR_WRITE = 2,
  ZT_SELECTOR_EXCEPTION = 4
};

// -1 failure, 0 time-out, 1 callbacks run.
typedef zt_s32 zt_selector_ret;

typedef void (*ZT_SOCKEVENTCB)(int fd, zt_selector_event_type events, void* arg);

class ZTSelector : public ZTObject {
 public:
  // Descriptors are watched in the system's descriptor sets: each must be below this.
  static constexpr int kMaxFd = 1024;

  ZTSelector();
  ~ZTSelector();
  ZTSelector(const ZTSelector&) = delete;
  ZTSelector& operator=(const ZTSelector&) = delete;

  bool init();

  // A descriptor already watched gets the new events, callback and argument.
  bool addSocket(ZTSocket* socket, zt_selector_event_type events, ZT_SOCKEVENTCB cb, void* arg);
  bool addFd(int fd, zt_selector_event_type events, ZT_SOCKEVENTCB cb, void* arg);
  // False when the descriptor is not watched.
  bool removeSocket(ZTSocket* socket);
  bool removeFd(int fd);
  // Not during a pass.
  bool removeAllSockets();
  bool modifySocketEventType(ZTSocket* socket, zt_selector_event_type events);
  zt_u32 getSocketCount();

  // One pass; a null time-out waits without limit.
  zt_selector_ret select(zt_u32* timeoutMs);

 private:
  struct Entry;

  Entry* findEntry(ZTLinkedList* list, int fd, bool enabledOnly);
  bool removeEntry(ZTLinkedList* list, Entry* entry);
  // Under m_lock, at the end of a pass.
  void applyPending();
  static void clearList(ZTLinkedList* list);

  ZTLinkedList* m_entries;
  ZTLinkedList* m_pendingAdd;
  ZTLinkedList* m_pendingRemove;
  bool m_selecting;  // under m_lock: from building the sets to the end of the callbacks
  // Serialises changes with the building and the end of a pass; not held while the system
  // select waits or while callbacks run.
  ZTMutex* m_lock;
};

#endif
