// Thread object with a cooperative stop: the controller calls stop(), the procedure polls
// isStopping() and returns, the controller joins. Created and controlled by one owner thread.
#pragma once

#include <atomic>

#include "ZTObject.h"
#include "ZTPlatform.h"
#include "ZTTypes.h"

class ZTThread;
#if ZT_MEDIA_BUILD
typedef void* (*ZT_THREADPROC)(ZTThread* thread);
#else
typedef void (*ZT_THREADPROC)(ZTThread* thread);
#endif

class ZTThread : public ZTObject {
 public:
  ZTThread();
  ~ZTThread();
  ZTThread(const ZTThread&) = delete;
  ZTThread& operator=(const ZTThread&) = delete;

  void setThreadProc(ZT_THREADPROC proc);
  void setArg(void* arg) { m_arg = arg; }
  void* getArg() const { return m_arg; }

  // policy 1: default attributes; 2: round-robin; other: default policy, explicit attributes.
  bool start(zt_s32 policy, bool detached);
  bool stop();
  bool isRunning() const { return m_running.load(std::memory_order_acquire); }
  bool isStopping() const { return m_stopping.load(std::memory_order_acquire); }
  bool join();

 private:
  static void* run(void* self);

  ZT_THREADPROC m_proc;
  zt_thread m_handle;
  // Written by one side and read by the other, hence atomic.
  std::atomic<bool> m_detached;
  std::atomic<bool> m_running;
  std::atomic<bool> m_stopping;
  void* m_arg;
};
