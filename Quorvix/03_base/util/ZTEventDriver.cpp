// Client SDK build only: the media engine's copy of the runtime has no event drivers.
#if !ZT_MEDIA_BUILD

#include "ZTEventDriver.h"

#include <stdint.h>

#include <atomic>

#include "ZTCheck.h"
#include "ZTEvent.h"
#include "ZTLinkedList.h"
#include "ZTMutex.h"
#include "ZTPlatform.h"
#include "ZTThread.h"
#include "ZTTimerManager.h"

// The completion of a sent message, shared by its sender and the driver: whichever lets go
// last deletes it, so a sender whose wait failed never leaves the driver a dangling event.
struct ZTEventDriver::SentCompletion {
  ZTEvent event;
  std::atomic<zt_s32> holders{2};
  std::atomic<bool> finished{false};  // the driver is done with the message and its data

  void release() {
    if (holders.fetch_sub(1) == 1) delete this;
  }
  // Driver side: the handler ran, or the message was dropped.
  void complete() {
    finished.store(true);
    event.set();
    release();
  }
};

struct ZTEventDriver::Message {
  enum : zt_u32 { kPosted = 0, kSent = 1 };

  zt_u32 kind;
  zt_u32 message;
  ZTEventDriverArg* arg;  // one reference while queued
  void* data;             // sent messages only
  SentCompletion* done;   // sent messages only
  ZTEventDriverMsgListener* listener;
  Message* nextSpare;
};

namespace {

const zt_u32 kQueueBlock = 16;
const zt_u32 kMaxSpare = 32;
const zt_u32 kStartPolls = 100;
const zt_u32 kStartPollMs = 20;

zt_u32 logId(const void* p) { return static_cast<zt_u32>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

ZTEventDriver::ZTEventDriver()
    : m_callback(nullptr),
      m_thread(nullptr),
      m_event(nullptr),
      m_queue(nullptr),
      m_lock(nullptr),
      m_tid(-1),
      m_ready(false),
      m_wakeup(kNoWakeUp),
      m_stopping(false),
      m_ended(false),
      m_spare(nullptr),
      m_spareCount(0) {}

ZTEventDriver::~ZTEventDriver() {
  stop();
  while (m_spare) {
    Message* next = m_spare->nextSpare;
    delete m_spare;
    m_spare = next;
  }
  delete m_lock;
}

bool ZTEventDriver::start(ZT_EDEVENT callback, zt_u32 wakeupMs, bool wait) {
  if (m_lock) {
    ZTScopedMutex guard(m_lock);
    if (m_queue) {
      ZT_LOGD("already started");
      return true;
    }
  }
  if (!ZTTimerManager::getSingleton().start()) {
    ZT_LOGW("timer manager start fail");
    return false;
  }
  if (!m_lock) {
    ZTMutex* lock = new ZTMutex;
    if (!lock || !lock->init(true)) {
      delete lock;
      ZT_LOGW("m_lock init fail");
      return false;
    }
    m_lock = lock;
  }
  ZTLinkedList* queue = new ZTLinkedList(kQueueBlock, false);
  if (!queue) {
    ZTAllocFail();
    return false;
  }
  ZTEvent* event = new ZTEvent;
  if (!event || !event->init()) {
    delete event;
    delete queue;
    ZT_LOGW("m_event init fail");
    return false;
  }
  ZTThread* thread = new ZTThread;
  if (!thread) {
    ZTAllocFail();
    delete event;
    delete queue;
    return false;
  }
  thread->setThreadProc(&ZTEventDriver::threadProc);
  thread->setArg(this);
  m_callback = callback;
  m_wakeup = wakeupMs;
  {
    ZTScopedMutex guard(m_lock);
    m_queue = queue;
    m_event = event;
    m_thread = thread;
    m_stopping = false;
    m_ended = false;
  }
  m_ready.store(false, std::memory_order_release);
  if (!thread->start(1, false)) {
    ZT_LOGW("m_thread start fail");
    teardown();
    return false;
  }
  if (!wait) {
    return true;
  }
  for (zt_u32 i = 0; i < kStartPolls; ++i) {
    if (m_ready.load(std::memory_order_acquire)) {
      bool ended = false;
      {
        ZTScopedMutex guard(m_lock);
        ended = m_ended;
      }
      if (ended) {
        break;
      }
      ZT_LOGD("Event Driver(0x%x) m_thread is started.", logId(this));
      return true;
    }
    ZT_time_msleep(kStartPollMs);
  }
  ZT_LOGW("Fail to start Event Driver(0x%x)'s m_thread", logId(this));
  stop();
  return false;
}

bool ZTEventDriver::stop() {
  if (getThreadId() != -1 && static_cast<zt_u32>(getThreadId()) == ZT_thread_gettid()) {
    ZTCheckFailed("MUST not call stop() in the thread", __FILE__, __LINE__, __func__);
    ZT_LOGW("MUST not call stop() in the thread");
    return false;
  }
  if (!m_lock) {
    return true;  // never started
  }
  {
    ZTScopedMutex guard(m_lock);
    if (!m_queue || m_stopping) {
      return true;
    }
    // Both flags under the lock: once a post is refused, the loop runs no further message.
    m_stopping = true;
    m_thread->stop();
    m_event->set();
  }
  m_thread->join();
  teardown();
  return true;
}

void ZTEventDriver::teardown() {
  ZTThread* thread = nullptr;
  Message* dropped = nullptr;
  {
    ZTScopedMutex guard(m_lock);
    dropped = takeQueued();
    delete m_queue;
    m_queue = nullptr;
    delete m_event;
    m_event = nullptr;
    thread = m_thread;
    m_thread = nullptr;
    m_stopping = false;
    m_ended = false;
  }
  releaseDropped(dropped);
  delete thread;  // joins a thread that is still there
  m_callback = nullptr;
  m_wakeup = kNoWakeUp;
  m_tid.store(-1, std::memory_order_release);
  m_ready.store(false, std::memory_order_release);
}

bool ZTEventDriver::acceptsMessages() {
  if (!m_queue) {
    ZT_LOGW("not started");
    return false;
  }
  if (m_stopping || m_ended) {
    ZT_LOGW("thread is not running");
    return false;
  }
  return true;
}

bool ZTEventDriver::postMessage(ZTEventDriverMsgListener* listener, zt_u32 message, ZTEventDriverArg* arg) {
  if (ZT_IS_BAD_PTR(listener)) {
    return false;
  }
  if (!m_lock) {
    ZT_LOGW("not started");
    return false;
  }
  Message* record = newMessage();
  if (!record) {
    return false;
  }
  record->kind = Message::kPosted;
  record->message = message;
  record->arg = arg;
  record->data = nullptr;
  record->done = nullptr;
  record->listener = listener;
  if (!enqueue(record)) {
    freeMessage(record);
    return false;
  }
  return true;
}

bool ZTEventDriver::sendMessage(ZTEventDriverMsgListener* listener, zt_u32 message, ZTEventDriverArg* arg,
                                void* data) {
  if (ZT_IS_BAD_PTR(listener)) {
    return false;
  }
  if (!m_lock) {
    ZT_LOGW("not started");
    return false;
  }
  if (getThreadId() != -1 && static_cast<zt_u32>(getThreadId()) == ZT_thread_gettid()) {
    // The driver thread would wait for itself: it runs the handler directly instead.
    if (arg) arg->increase();
    listener->onSendMessage(this, message, arg, data);
    if (arg) arg->decrease();
    return true;
  }
  SentCompletion* done = new SentCompletion;
  if (!done || !done->event.init()) {
    delete done;
    ZT_LOGW("event init fail");
    return false;
  }
  Message* record = newMessage();
  if (!record) {
    delete done;
    return false;
  }
  record->kind = Message::kSent;
  record->message = message;
  record->arg = arg;
  record->data = data;
  record->done = done;
  record->listener = listener;
  if (!enqueue(record)) {
    freeMessage(record);
    delete done;
    return false;
  }
  // Set by the driver after the handler, or by stop when the message is dropped.
  if (done->event.wait(ZTEvent::kInfinite) == 1 || done->finished.load()) {
    done->release();
    return true;
  }
  ZT_LOGW("event wait fail");
  if (unqueue(record, done)) {
    // The handler never ran and never will.
    if (arg) arg->decrease();
    freeMessage(record);
    delete done;
    return false;
  }
  // The driver holds the message: its handler may be writing through data, so this sender
  // returns only once the driver lets go of it.
  while (!done->finished.load()) ZT_time_msleep(1);
  done->release();
  return true;
}

bool ZTEventDriver::unqueue(Message* record, SentCompletion* done) {
  ZTScopedMutex guard(m_lock);
  if (!m_queue) return false;
  zt_pos pos = m_queue->find(record);
  // A record the driver already took may be in the queue again for another sender.
  if (!pos || record->done != done) return false;
  void* old = nullptr;
  return m_queue->removeAt(pos, old);
}

bool ZTEventDriver::enqueue(Message* record) {
  ZTScopedMutex guard(m_lock);
  if (!acceptsMessages()) {
    return false;
  }
  if (!m_queue->addTail(record)) {
    ZTAllocFail();
    return false;
  }
  if (record->arg) {
    record->arg->increase();
  }
  m_event->set();
  return true;
}

ZTEventDriver::Message* ZTEventDriver::newMessage() {
  {
    ZTScopedMutex guard(m_lock);
    if (m_spare) {
      Message* record = m_spare;
      m_spare = record->nextSpare;
      --m_spareCount;
      return record;
    }
  }
  Message* record = new Message;
  if (!record) {
    ZTAllocFail();
  }
  return record;
}

void ZTEventDriver::freeMessage(Message* record) {
  {
    ZTScopedMutex guard(m_lock);
    if (m_spareCount < kMaxSpare) {
      record->nextSpare = m_spare;
      m_spare = record;
      ++m_spareCount;
      return;
    }
  }
  delete record;
}

ZTEventDriver::Message* ZTEventDriver::takeQueued(ZTEventDriverMsgListener* only) {
  Message* chain = nullptr;
  Message* last = nullptr;
  zt_pos pos = m_queue ? m_queue->getHeadPos() : nullptr;
  while (pos) {
    zt_pos at = pos;
    Message* record = static_cast<Message*>(m_queue->getNext(pos));
    void* old = nullptr;
    if ((only && record->listener != only) || !m_queue->removeAt(at, old)) continue;
    record->nextSpare = nullptr;
    if (last) {
      last->nextSpare = record;
    } else {
      chain = record;
    }
    last = record;
  }
  return chain;
}

void ZTEventDriver::dropMessagesFor(ZTEventDriverMsgListener* listener) {
  if (!listener || !m_lock) return;
  Message* chain = nullptr;
  {
    ZTScopedMutex guard(m_lock);
    chain = takeQueued(listener);
  }
  releaseDropped(chain);
}

void ZTEventDriver::releaseDropped(Message* chain) {
  while (chain) {
    Message* record = chain;
    chain = record->nextSpare;
    if (record->arg) {
      record->arg->decrease();
    }
    if (record->done) {
      record->done->complete();  // its sender returns although the handler never ran
    }
    freeMessage(record);
  }
}

void ZTEventDriver::wakeUp() {
  if (!m_lock) {
    return;
  }
  ZTScopedMutex guard(m_lock);
  if (m_event) {
    m_event->set();
  }
}

void ZTEventDriver::threadProc(ZTThread* thread) {
  ZTEventDriver* driver = static_cast<ZTEventDriver*>(thread->getArg());
  if (driver) {
    driver->run();
  }
}

void ZTEventDriver::run() {
  m_tid.store(static_cast<zt_s32>(ZT_thread_gettid()), std::memory_order_release);
  ZTTimerManager& timers = ZTTimerManager::getSingleton();
  if (!timers.registerEventDriver()) {
    ZT_LOGW("registerEventDriver fail");
    {
      ZTScopedMutex guard(m_lock);
      m_ended = true;
    }
    m_ready.store(true, std::memory_order_release);
    if (m_callback) m_callback(this, 0, -1);
    if (m_callback) m_callback(this, 2, 0);
  } else {
    m_ready.store(true, std::memory_order_release);
    if (m_callback) m_callback(this, 0, 0);
    ZT_LOGD("Event Driver(0x%x) m_thread initiate succeeded", logId(this));
    while (!m_thread->isStopping()) {
      runQueue();
      if (m_thread->isStopping()) break;
      const zt_u32 untilTimer = timers.fireTimers();
      if (m_thread->isStopping()) break;
      // Unsigned minimum: kNoWakeUp (no limit) only when neither a timer nor an interval.
      m_event->wait(untilTimer < m_wakeup ? untilTimer : m_wakeup);
      if (m_thread->isStopping()) break;
      if (m_callback) m_callback(this, 1, 0);
    }
    timers.unregisterEventDriver();
    if (m_callback) m_callback(this, 2, 0);
  }
  // From here posts and sends are refused, and nobody waits for a message this thread
  // will never run.
  Message* dropped = nullptr;
  {
    ZTScopedMutex guard(m_lock);
    m_ended = true;
    dropped = takeQueued();
  }
  releaseDropped(dropped);
}

void ZTEventDriver::runQueue() {
  // Until the queue is empty, so messages queued by handlers of this pass run in it too.
  while (!m_thread->isStopping()) {
    Message* record = nullptr;
    {
      ZTScopedMutex guard(m_lock);
      record = static_cast<Message*>(m_queue->removeHead());
    }
    if (!record) {
      return;
    }
    ZTEventDriverArg* arg = record->arg;
    if (record->kind == Message::kPosted) {
      record->listener->onPostMessage(this, record->message, arg);
    } else {
      record->listener->onSendMessage(this, record->message, arg, record->data);
      record->done->complete();
    }
    freeMessage(record);
    if (arg) {
      arg->decrease();
    }
  }
}

#endif
