// Log, parameter-check and assertion macros of the authentication component: module
// "AuthApi", category 1, sub-mask 0x80000000 (creation failures and assertions: every mask
// bit). Nothing secret goes through them: no password, H(A1), key, OPc, AKA result or response.
#ifndef AUTHAPI_AUTHLOG_H
#define AUTHAPI_AUTHLOG_H

#include <stdint.h>

#include <type_traits>

#include "BaseApi/VAssert.h"
#include "BaseApi/VLog.h"

#define AUTH_LOG(call, ...) V_LOG(call, "AuthApi", 1, 0x80000000u, __VA_ARGS__)
#define AUTH_LOG_ALL(call, ...) V_LOG(call, "AuthApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// A parameter or result as the 32-bit number the bad-parameter lines print.
template <class T>
inline uint32_t AuthLogNumber(T value) {
  if constexpr (std::is_null_pointer<T>::value) {
    return 0;
  } else if constexpr (std::is_pointer<T>::value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  } else {
    return static_cast<uint32_t>(value);
  }
}

// "<Bad Param> (text)", then return ret.
#define AUTH_CHECK_NAMED(cond, text, ret)       \
  do {                                          \
    if (!(cond)) {                              \
      AUTH_LOG(ERR, "<Bad Param> (%s)", (text)); \
      return (ret);                             \
    }                                           \
  } while (0)

// "<Bad Param> (text), ret:r(0xr)", then return ret.
#define AUTH_CHECK_RET(cond, text, ret)                                              \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      AUTH_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", (text),                        \
               static_cast<int32_t>(AuthLogNumber(ret)), AuthLogNumber(ret));        \
      return (ret);                                                                  \
    }                                                                                \
  } while (0)

// "<Bad Param> (text), param:v(0xv)", then return ret.
#define AUTH_CHECK_PARAM(cond, text, value, ret)                                     \
  do {                                                                               \
    if (!(cond)) {                                                                   \
      AUTH_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x)", (text),                      \
               static_cast<int32_t>(AuthLogNumber(value)), AuthLogNumber(value));    \
      return (ret);                                                                  \
    }                                                                                \
  } while (0)

// The non-fatal assertion: "<ASSERT> exp:text" through the logger, then the Android line.
#define AUTH_ASSERT(cond, text)                       \
  do {                                                \
    if (!(cond)) {                                    \
      AUTH_LOG_ALL(ERR, "<ASSERT> exp:%s", (text));   \
      V_AssertLine((text), __FILE__, __LINE__);       \
    }                                                 \
  } while (0)

#endif
