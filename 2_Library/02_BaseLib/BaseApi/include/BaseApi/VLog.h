// Log and check macros of the IMS side: each sets the logger's debug information (module, the
// calling function, this file and line) and at once makes one level call, as every log site
// must. Any thread.
#ifndef BASEAPI_VLOG_H
#define BASEAPI_VLOG_H

#include <stdint.h>

#include <type_traits>

#include "BaseApi/IBaseApi.h"
#include "BaseApi/IVLogger.h"
#include "BaseApi/VAssert.h"
#include "QH_Types.h"

// The process logger (IBaseApi::GetBaseFactory()->GetLogger(), which never changes), looked up
// once: a dropped line then costs two calls and the logger's level test, nothing more.
inline IVLogger* V_ProcessLogger() {
  static IVLogger* const logger = ::IBaseApi::GetBaseFactory()->GetLogger();
  return logger;
}

// Whether the process logger would keep a line: for sites that build their text (wire traces,
// masking) before the level call, so that a dropped line costs the test only.
inline bool V_LogPasses(uint32_t category, uint32_t subMask, LogLevel level) {
  return ::V_ProcessLogger()->IsLogged(category, subMask, level);
}

// call is one of VERBOSE, DBG, INFO, SIGNAL, WARN, ERR; the rest is a printf format and its arguments.
#define V_LOG(call, module, category, subMask, ...)               \
  do {                                                            \
    IVLogger* vLogger_ = ::V_ProcessLogger();                     \
    vLogger_->SetDbgInfo((module), __func__, __FILE__, __LINE__); \
    vLogger_->call((category), (subMask), __VA_ARGS__);           \
  } while (0)

// A failed check: "<ASSERT> exp:text" at ERROR through the logger, then the assertion line.
#define V_LOG_ASSERT_EXP(cond, text, module, category, subMask)         \
  do {                                                                 \
    if (!(cond)) {                                                     \
      V_LOG(ERR, module, category, subMask, "<ASSERT> exp:%s", (text)); \
      V_AssertLine((text), __FILE__, __LINE__);                        \
    }                                                                  \
  } while (0)

// The same, the line naming the expression as written.
#define V_LOG_ASSERT(cond, module, category, subMask) \
  V_LOG_ASSERT_EXP(cond, #cond, module, category, subMask)

// A parameter or result as the 32-bit number the bad-parameter lines print (twice: %d, 0x%x).
template <class T>
inline uint32_t V_LogNumber(T value) {
  if constexpr (std::is_null_pointer<T>::value) {
    return 0;
  } else if constexpr (std::is_pointer<T>::value) {
    return QH_PtrWord(value);
  } else {
    return static_cast<uint32_t>(value);
  }
}

// The four refused-parameter lines, at ERROR; text is the condition or the parameter's name.
#define V_LOG_BAD_PARAM(module, category, subMask, text) \
  V_LOG(ERR, module, category, subMask, "<Bad Param> (%s)", (text))

#define V_LOG_BAD_PARAM_RET(module, category, subMask, text, ret)                        \
  V_LOG(ERR, module, category, subMask, "<Bad Param> (%s), ret:%d(0x%x)", (text),        \
        static_cast<int32_t>(::V_LogNumber(ret)), ::V_LogNumber(ret))

#define V_LOG_BAD_PARAM_VALUE(module, category, subMask, text, value)                    \
  V_LOG(ERR, module, category, subMask, "<Bad Param> (%s), param:%d(0x%x)", (text),      \
        static_cast<int32_t>(::V_LogNumber(value)), ::V_LogNumber(value))

#define V_LOG_BAD_PARAM_VALUE_RET(module, category, subMask, text, value, ret)                \
  V_LOG(ERR, module, category, subMask, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)",     \
        (text), static_cast<int32_t>(::V_LogNumber(value)), ::V_LogNumber(value),             \
        static_cast<int32_t>(::V_LogNumber(ret)), ::V_LogNumber(ret))

// A check that writes one of the lines above and returns. result may be left empty (a function
// without one); ret is both printed and returned.
#define V_CHECK_BAD_PARAM(cond, module, category, subMask, text, result) \
  do {                                                                  \
    if (!(cond)) {                                                      \
      V_LOG_BAD_PARAM(module, category, subMask, text);                 \
      return result;                                                    \
    }                                                                   \
  } while (0)

#define V_CHECK_BAD_PARAM_RET(cond, module, category, subMask, text, ret) \
  do {                                                                   \
    if (!(cond)) {                                                       \
      V_LOG_BAD_PARAM_RET(module, category, subMask, text, ret);         \
      return ret;                                                        \
    }                                                                    \
  } while (0)

#define V_CHECK_BAD_PARAM_VALUE(cond, module, category, subMask, text, value, result) \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      V_LOG_BAD_PARAM_VALUE(module, category, subMask, text, value);                 \
      return result;                                                                 \
    }                                                                                \
  } while (0)

#define V_CHECK_BAD_PARAM_VALUE_RET(cond, module, category, subMask, text, value, ret) \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      V_LOG_BAD_PARAM_VALUE_RET(module, category, subMask, text, value, ret);         \
      return ret;                                                                     \
    }                                                                                 \
  } while (0)

// A refused parameter of a base-library operation (category 1), the condition as text: the value
// and the result are printed, then the operation returns ret.
#define V_CHECK_PARAM(cond, module, subMask, value, ret) \
  V_CHECK_BAD_PARAM_VALUE_RET(cond, module, 1, subMask, #cond, value, ret)

// The same for a parameter shown by its name (pointers, texts): "<Bad Param> (param), ret:...".
#define V_CHECK_PARAM_NAMED(cond, param, module, subMask, ret) \
  V_CHECK_BAD_PARAM_RET(cond, module, 1, subMask, #param, ret)

#endif
