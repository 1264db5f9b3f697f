// Log, parameter-check and assertion macros of the XML component: module "XmlApi",
// category 1, sub-mask 0x40 (creation failures and assertions: every mask bit).
#ifndef XMLAPI_XMLLOG_H
#define XMLAPI_XMLLOG_H

#include <stdint.h>

#include <type_traits>

#include "BaseApi/VAssert.h"
#include "BaseApi/VLog.h"

#define XML_LOG(call, ...) V_LOG(call, "XmlApi", 1, 0x40u, __VA_ARGS__)
#define XML_LOG_ALL(call, ...) V_LOG(call, "XmlApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// A parameter or result as the 32-bit number the bad-parameter lines print.
template <class T>
inline uint32_t XmlLogNumber(T value) {
  if constexpr (std::is_null_pointer<T>::value) {
    return 0;
  } else if constexpr (std::is_pointer<T>::value) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value));
  } else {
    return static_cast<uint32_t>(value);
  }
}

// "<Bad Param> (text)", then return from a function without a result.
#define XML_CHECK_NAMED(cond, text)                   \
  do {                                                \
    if (!(cond)) {                                    \
      XML_LOG(ERR, "<Bad Param> (%s)", (text));       \
      return;                                         \
    }                                                 \
  } while (0)

// "<Bad Param> (text), param:v(0xv)", then return from a function without a result.
#define XML_CHECK(cond, text, value)                                                  \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      XML_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x)", (text),                        \
              static_cast<int32_t>(XmlLogNumber(value)), XmlLogNumber(value));        \
      return;                                                                         \
    }                                                                                 \
  } while (0)

// "<Bad Param> (text), ret:r(0xr)", then return ret.
#define XML_CHECK_NAMED_RET(cond, text, ret)                                          \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      XML_LOG(ERR, "<Bad Param> (%s), ret:%d(0x%x)", (text),                          \
              static_cast<int32_t>(XmlLogNumber(ret)), XmlLogNumber(ret));            \
      return (ret);                                                                   \
    }                                                                                 \
  } while (0)

// "<Bad Param> (text), param:v(0xv), ret:r(0xr)", then return ret.
#define XML_CHECK_RET(cond, text, value, ret)                                         \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      XML_LOG(ERR, "<Bad Param> (%s), param:%d(0x%x), ret:%d(0x%x)", (text),          \
              static_cast<int32_t>(XmlLogNumber(value)), XmlLogNumber(value),         \
              static_cast<int32_t>(XmlLogNumber(ret)), XmlLogNumber(ret));            \
      return (ret);                                                                   \
    }                                                                                 \
  } while (0)

// The non-fatal assertion: "<ASSERT> exp:text" through the logger, then the Android line.
#define XML_ASSERT(cond, text)                                   \
  do {                                                           \
    if (!(cond)) {                                               \
      XML_LOG_ALL(ERR, "<ASSERT> exp:%s", (text));               \
      V_AssertLine((text), __FILE__, __LINE__);                  \
    }                                                            \
  } while (0)

#endif
