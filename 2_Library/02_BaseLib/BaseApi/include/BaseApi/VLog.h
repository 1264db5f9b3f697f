// Log and check macros of the IMS side: each sets the logger's debug information (module, the
// calling function, this file and line) and at once makes one level call, as every log site
// must. Any thread.
#ifndef BASEAPI_VLOG_H
#define BASEAPI_VLOG_H

#include <stdint.h>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VAssert.h"

// The process logger (IBaseApi::GetBaseFactory()->GetLogger(), which never changes), looked up
// once: a dropped line then costs two calls and the logger's level test, nothing more.
inline IVLogger* V_ProcessLogger() {
  static IVLogger* const logger = ::IBaseApi::GetBaseFactory()->GetLogger();
  return logger;
}

// call is one of VERBOSE, DBG, INFO, WARN, ERR; the rest is a printf format and its arguments.
#define V_LOG(call, module, category, subMask, ...)               \
  do {                                                            \
    IVLogger* vLogger_ = ::V_ProcessLogger();                     \
    vLogger_->SetDbgInfo((module), __func__, __FILE__, __LINE__); \
    vLogger_->call((category), (subMask), __VA_ARGS__);           \
  } while (0)

// A failed check: "<ASSERT> exp:%s" at ERROR through the logger, then the assertion line.
#define V_LOG_ASSERT(cond, module, category, subMask)                  \
  do {                                                                 \
    if (!(cond)) {                                                     \
      V_LOG(ERR, module, category, subMask, "<ASSERT> exp:%s", #cond); \
      V_AssertLine(#cond, __FILE__, __LINE__);                         \
    }                                                                  \
  } while (0)

// A refused parameter of a base-library operation (category 1): logged at ERROR with the
// condition as text, the value twice and the result twice; then the operation returns ret.
#define V_CHECK_PARAM(cond, module, subMask, value, ret)                                      \
  do {                                                                                        \
    if (!(cond)) {                                                                            \
      V_LOG(ERR, module, 1, subMask, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", #cond, \
            (int)(intptr_t)(value), (unsigned)(uintptr_t)(value), (int)(intptr_t)(ret),       \
            (unsigned)(uintptr_t)(ret));                                                      \
      return ret;                                                                             \
    }                                                                                         \
  } while (0)

// The same for a parameter shown by its name (pointers, texts): "<Bad Param> (param), ret:...".
#define V_CHECK_PARAM_NAMED(cond, param, module, subMask, ret)                 \
  do {                                                                         \
    if (!(cond)) {                                                             \
      V_LOG(ERR, module, 1, subMask, "<Bad Param> (%s), ret:%d(0x%x)", #param, \
            (int)(intptr_t)(ret), (unsigned)(uintptr_t)(ret));                 \
      return ret;                                                              \
    }                                                                          \
  } while (0)

#endif
