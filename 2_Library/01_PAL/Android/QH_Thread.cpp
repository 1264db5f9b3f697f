#include "QH_Thread.h"

#include <sys/time.h>

#include "QH_Log.h"

QX_C_API pthread_t QH_ThreadCreate(uint8_t detach, QH_ThreadFunc func, void* arg) {
  pthread_t thread;
  if (pthread_create(&thread, nullptr, func, arg) != 0) return pthread_t();
  if (detach != 0 && pthread_detach(thread) != 0) qhpal::Log(qhpal::kError, "QH_Thread Detach Fail");
  return thread;
}

QX_C_API void QH_ThreadExit(void* value) { pthread_exit(value); }

QX_C_API int QH_ThreadJoin(pthread_t thread, void* unused) {
  return pthread_join(thread, nullptr) == 0 ? 1 : 0;
}

QX_C_API pthread_t QH_ThreadSelf(void) { return pthread_self(); }

QX_C_API int QH_ThreadKill(pthread_t thread, int signo) { return pthread_kill(thread, signo); }

QX_C_API int QH_ThreadMutexInit(pthread_mutex_t* mutex) { return pthread_mutex_init(mutex, nullptr); }

QX_C_API int QH_ThreadMutexDestroy(pthread_mutex_t* mutex) { return pthread_mutex_destroy(mutex); }

QX_C_API int QH_ThreadMutexLock(pthread_mutex_t* mutex) { return pthread_mutex_lock(mutex) == 0 ? 1 : 0; }

QX_C_API int QH_ThreadMutexUnLock(pthread_mutex_t* mutex) { return pthread_mutex_unlock(mutex) == 0 ? 1 : 0; }

QX_C_API int QH_SigEmptySet(struct sigaction* action) {
  if (action == nullptr) return 0;
  sigemptyset(&action->sa_mask);
  return 1;
}

QX_C_API struct sigaction* QH_SigHandlerSet(struct sigaction* action, QH_SignalHandler handler) {
  if (action != nullptr) {
    action->sa_flags = 0;
    action->sa_handler = handler;
  }
  return action;
}

QX_C_API int QH_SigAction(int signo, struct sigaction* action) {
  if (action == nullptr) return 0;
  return sigaction(signo, action, nullptr) == 0 ? 1 : 0;
}

QX_C_API int QH_CondInit(pthread_cond_t* cond) {
  pthread_cond_init(cond, nullptr);
  return 0;
}

QX_C_API int QH_CondSignal(pthread_cond_t* cond) { return pthread_cond_signal(cond); }

QX_C_API int QH_CondTimedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t seconds) {
  // The condition waits on the system's real-time clock, so the deadline comes from that clock,
  // not from QH_TmGetMilisec (which a test may have replaced).
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct timespec deadline;
  deadline.tv_sec = now.tv_sec + static_cast<time_t>(seconds);
  deadline.tv_nsec = now.tv_usec * 1000;
  return pthread_cond_timedwait(cond, mutex, &deadline);
}
