// Platform system group: version texts, small string helpers, start and stop hooks,
// recursive system mutexes, random numbers, identifiers, debug output, dynamic libraries,
// processes and commands. The statics behind them belong to the thread that pumps the IMS side.
#ifndef QH_SYSTEM_H
#define QH_SYSTEM_H

#include <pthread.h>
#include <stdint.h>

#include "QxExport.h"

QX_C_API const char* QH_GetPALVersion(void);
// Kernel release ("uname -r"), or "Failed." when the command cannot be started.
QX_C_API const char* QH_GetPlatformVer(void);

QX_C_API const char* QH_Strinc(const char* text);
QX_C_API char* QH_Strupr(char* text);
QX_C_API char* QH_Strlwr(char* text);
QX_C_API int QH_IsLeadByte(uint8_t byte);

QX_C_API int QH_Init(void);
QX_C_API int QH_Uninit(void);

// Digits of value in radix (2 to 36), lower-case letters above 9, NUL-terminated.
QX_C_API void ulltoa(uint64_t value, char* buffer, int radix);

// Recursive mutexes in caller-owned storage; results are the platform's (0 = success).
QX_C_API int QH_SysMutexInit(pthread_mutex_t* mutex);
QX_C_API int QH_SysMutexUninit(pthread_mutex_t* mutex);
QX_C_API int QH_SysMutexLock(pthread_mutex_t* mutex);
QX_C_API int QH_SysMutexUnlock(pthread_mutex_t* mutex);

// process id * 2^32 + (milliseconds * 256 mod 2^32) + QH_ExtRandom().
QX_C_API int QH_SysCreateGUID(uint64_t* guid);

// Android log tag of QH_SysOutputDebugString (at most 63 characters are kept).
QX_C_API char* QH_SetOutputDebugTag(const char* tag);
// One Android log line; level is the logger's level (0 VERBOSE .. 5 ERROR).
QX_C_API void QH_SysOutputDebugString(const char* text, uint32_t level);

// Pseudo-random numbers for non-secret uses (QH_SecureRandom.h for the rest).
QX_C_API void QH_ExtRandomInit(int seed);
QX_C_API int QH_ExtRandom(void);

// Dynamic libraries; the instance argument is not used on this platform.
QX_C_API int QH_SysLoadLibrary(void* instance, const char* filename, void** handle);
QX_C_API void* QH_SysGetFunction(void* instance, void* handle, const char* name);
QX_C_API int QH_SysFreeLibrary(void* instance, void* handle);

// Asks the Java side to start the application behind an Android intent action.
QX_C_API int QH_SysExecProc(void* instance, const char* path, int argc, char** argv);
QX_C_API int QH_SysIsAliveProc(void* instance, void* process, int* alive);
QX_C_API void QS_SetUserEvent(void* a, void* b, void* c, void* d);
QX_C_API int QH_SysPostEvent(void* event);
// Commands "VT_STATE" (store the input text) and "GET_VT_STATE" (read it back).
QX_C_API int QH_SysSendCommand(const char* command, const char* input, int inputLen, char* output,
                               int outputLen);

// Hook of the Java bridge that QH_SysExecProc calls: intent action and first argument (may be
// null); 0 for success.
QX_C_API int native_ExecuteApp(const char* intentAction, const char* arg);

#endif
