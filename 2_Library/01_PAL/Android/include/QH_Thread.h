// Platform threads, plain (non-recursive) mutexes, signal actions and condition variables.
// Objects live in caller-owned storage; any thread.
#ifndef QH_THREAD_H
#define QH_THREAD_H

#include <pthread.h>
#include <signal.h>
#include <stdint.h>

#include "QxExport.h"

typedef void* (*QH_ThreadFunc)(void* arg);
typedef void (*QH_SignalHandler)(int signo);

// The new thread's identifier, 0 when none could be made.
QX_C_API pthread_t QH_ThreadCreate(uint8_t detach, QH_ThreadFunc func, void* arg);
QX_C_API void QH_ThreadExit(void* value) __attribute__((noreturn));
// 1 when the thread was joined.
QX_C_API int QH_ThreadJoin(pthread_t thread, void* unused);
QX_C_API pthread_t QH_ThreadSelf(void);
QX_C_API int QH_ThreadKill(pthread_t thread, int signo);

QX_C_API int QH_ThreadMutexInit(pthread_mutex_t* mutex);
QX_C_API int QH_ThreadMutexDestroy(pthread_mutex_t* mutex);
// 1 on success.
QX_C_API int QH_ThreadMutexLock(pthread_mutex_t* mutex);
QX_C_API int QH_ThreadMutexUnLock(pthread_mutex_t* mutex);

QX_C_API int QH_SigEmptySet(struct sigaction* action);
QX_C_API struct sigaction* QH_SigHandlerSet(struct sigaction* action, QH_SignalHandler handler);
QX_C_API int QH_SigAction(int signo, struct sigaction* action);

QX_C_API int QH_CondInit(pthread_cond_t* cond);
QX_C_API int QH_CondSignal(pthread_cond_t* cond);
// 0 when signalled, ETIMEDOUT once the wall clock passes now + seconds.
QX_C_API int QH_CondTimedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, uint32_t seconds);

#endif
