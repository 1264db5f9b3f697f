#include "ZTMutex.h"

#include "ZTCheck.h"

ZTMutex::ZTMutex() : m_initialized(false), m_mutex() {}

ZTMutex::~ZTMutex() {
  if (m_initialized) {
    ZT_thread_mutex_destroy(&m_mutex);
  }
}

bool ZTMutex::init(bool recursive) {
  if (m_initialized) {
    ZT_thread_mutex_destroy(&m_mutex);
    m_initialized = false;
  }
  m_initialized = ZT_thread_mutex_init(recursive ? 1 : 0, &m_mutex) == 0;
  return m_initialized;
}

bool ZTMutex::lock() {
  if (!m_initialized) {
    ZT_LOGW("not initialized");
    return false;
  }
  return ZT_thread_mutex_lock(&m_mutex) == 0;
}

bool ZTMutex::unlock() {
  if (!m_initialized) {
    ZT_LOGW("not initialized");
    return false;
  }
  return ZT_thread_mutex_unlock(&m_mutex) == 0;
}

ZTScopedMutex::ZTScopedMutex(ZTMutex* mutex) : m_mutex(mutex) {
  if (m_mutex) {
    m_mutex->lock();
  }
}

ZTScopedMutex::~ZTScopedMutex() {
  if (m_mutex) {
    m_mutex->unlock();
  }
}
