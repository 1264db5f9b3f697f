#include "ZTThread.h"

#include "ZTCheck.h"

ZTThread::ZTThread()
    : m_proc(nullptr), m_handle(0), m_detached(false), m_running(false), m_stopping(false), m_arg(nullptr) {}

ZTThread::~ZTThread() {
#if ZT_MEDIA_BUILD
  if (isRunning()) {
    stop();
  }
  // A thread that ended unjoined is reaped too, so its resources do not stay behind.
  if (!m_detached) {
    join();
  }
#else
  stop();
  join();
#endif
}

void ZTThread::setThreadProc(ZT_THREADPROC proc) {
  if (!proc) {
    ZT_LOGW("sub is NULL");
    return;
  }
  m_proc = proc;
}

bool ZTThread::start(zt_s32 policy, bool detached) {
  if (!m_proc) {
    ZT_LOGW("sub is NULL");
    return false;
  }
  if (isRunning()) {
    ZT_LOGW("already running");
    return false;
  }
#if ZT_MEDIA_BUILD
  // Reap an earlier thread that has ended but was never joined.
  if (m_handle != 0 && !m_detached) {
    join();
  }
#else
  if (m_handle != 0) {
    ZT_LOGW("already started");
    return false;
  }
#endif
  m_detached = false;
  m_running = false;
  m_stopping = false;
  zt_thread handle = 0;
  if (ZT_thread_create(policy, &ZTThread::run, this, &handle) != 0) {
#if !ZT_MEDIA_BUILD
    ZT_LOGW("ZT_thread_create() fail");
#endif
    return false;
  }
  m_handle = handle;
  if (detached) {
    if (ZT_thread_detach(m_handle) == 0) {
      m_detached = true;
    } else {
#if !ZT_MEDIA_BUILD
      ZT_LOGD("this thread is not detached");
#endif
    }
  }
  return true;
}

bool ZTThread::stop() {
  m_stopping.store(true, std::memory_order_release);
  return true;
}

bool ZTThread::join() {
  if (m_handle == 0 || m_detached) {
    return true;
  }
  if (ZT_thread_join(m_handle, nullptr) != 0) {
    return false;
  }
  m_handle = 0;
  return true;
}

void* ZTThread::run(void* self) {
  ZTThread* thread = static_cast<ZTThread*>(self);
  if (!thread) {
    return nullptr;
  }
  void* result = nullptr;
#if ZT_MEDIA_BUILD
  thread->m_running.store(true, std::memory_order_release);
  result = thread->m_proc(thread);
  thread->m_running.store(false, std::memory_order_release);
  thread->m_stopping.store(false, std::memory_order_release);
#else
  ZTLogger::getSingleton().registerThread();
  thread->m_running.store(true, std::memory_order_release);
  thread->m_proc(thread);
  thread->m_running.store(false, std::memory_order_release);
  ZTLogger::getSingleton().unregisterThread();
#endif
  return result;
}
