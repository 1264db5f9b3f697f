// Message loop of the peer side (client SDK build only): a thread of its own that runs the
// messages posted or sent to it, fires the timers set for it and may wake at an interval.
// Its owner starts and stops it from another thread; any thread may post or send.
#ifndef ZT_EVENT_DRIVER_H
#define ZT_EVENT_DRIVER_H

#include <atomic>

#include "ZTEventDriverArg.h"
#include "ZTEventDriverMsgListener.h"
#include "ZTObject.h"
#include "ZTTypes.h"

class ZTEvent;
class ZTLinkedList;
class ZTMutex;
class ZTThread;

// Driver callback, always on the driver thread. event 0: started (code 0) or could not
// register its timers (code -1, event 2 follows); 1: after every wait; 2: the loop has ended.
typedef void (*ZT_EDEVENT)(ZTEventDriver* driver, zt_s32 event, zt_s32 code);

class ZTEventDriver : public ZTObject {
 public:
  static constexpr zt_u32 kNoWakeUp = 0xFFFFFFFFu;

  ZTEventDriver();
  ~ZTEventDriver();
  ZTEventDriver(const ZTEventDriver&) = delete;
  ZTEventDriver& operator=(const ZTEventDriver&) = delete;

  // wakeupMs kNoWakeUp: no interval. wait: return only once the thread runs (about 2 s at most).
  bool start(ZT_EDEVENT callback, zt_u32 wakeupMs, bool wait);
  // Not on the driver thread. Messages still queued are dropped and their senders released.
  bool stop();

  bool postMessage(ZTEventDriverMsgListener* listener, zt_u32 message, ZTEventDriverArg* arg);
  // Returns once onSendMessage has run (or the message was dropped by stop). On the driver
  // thread itself the handler is called directly.
  bool sendMessage(ZTEventDriverMsgListener* listener, zt_u32 message, ZTEventDriverArg* arg, void* data);
  // Drops the messages still queued for a listener that is going away, as stop drops them:
  // arguments released, senders returned. A handler already running is not waited for.
  void dropMessagesFor(ZTEventDriverMsgListener* listener);

  // The platform thread id of the driver thread, -1 when it is not running.
  zt_s32 getThreadId() const { return m_tid.load(std::memory_order_acquire); }

 private:
  friend class ZTTimer;
  struct Message;
  struct SentCompletion;

  static void threadProc(ZTThread* thread);
  void run();
  void runQueue();
  // Under m_lock: whether a new message may be queued (logs why not).
  bool acceptsMessages();
  bool enqueue(Message* message);
  // Takes a sent message back out of the queue if the driver has not taken it yet.
  bool unqueue(Message* record, SentCompletion* done);
  // Under m_lock: takes the queued records (only a listener's, when one is named) out of the
  // queue into a chain, in their order.
  Message* takeQueued(ZTEventDriverMsgListener* only = nullptr);
  // Outside m_lock (an argument's destructor may take other locks): releases the arguments
  // and the senders of dropped messages.
  void releaseDropped(Message* chain);
  Message* newMessage();
  void freeMessage(Message* message);
  void wakeUp();
  void teardown();

  ZT_EDEVENT m_callback;
  ZTThread* m_thread;
  ZTEvent* m_event;
  ZTLinkedList* m_queue;
  // Made by the first start and kept to the destructor, so that a post racing with stop
  // always finds a lock.
  ZTMutex* m_lock;
  std::atomic<zt_s32> m_tid;
  // Set by the thread once it has registered its timers (or failed to): what start waits for,
  // so that timers can be set for the driver as soon as start returns.
  std::atomic<bool> m_ready;
  zt_u32 m_wakeup;
  // Under m_lock.
  bool m_stopping;
  bool m_ended;
  Message* m_spare;  // freed records kept for reuse
  zt_u32 m_spareCount;
};

#endif
