// Log, parameter-check and assertion macros of the XML component: module "XmlApi",
// category 1, sub-mask 0x40 (creation failures and assertions: every mask bit).
#ifndef XMLAPI_XMLLOG_H
#define XMLAPI_XMLLOG_H

#include "BaseApi/VLog.h"

#define XML_LOG(call, ...) V_LOG(call, "XmlApi", 1, 0x40u, __VA_ARGS__)
#define XML_LOG_ALL(call, ...) V_LOG(call, "XmlApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// "<Bad Param> (text)", then return from a function without a result.
#define XML_CHECK_NAMED(cond, text) V_CHECK_BAD_PARAM(cond, "XmlApi", 1, 0x40u, text, )

// "<Bad Param> (text), param:v(0xv)", then return from a function without a result.
#define XML_CHECK(cond, text, value) \
  V_CHECK_BAD_PARAM_VALUE(cond, "XmlApi", 1, 0x40u, text, value, )

// "<Bad Param> (text), ret:r(0xr)", then return ret.
#define XML_CHECK_NAMED_RET(cond, text, ret) \
  V_CHECK_BAD_PARAM_RET(cond, "XmlApi", 1, 0x40u, text, (ret))

// "<Bad Param> (text), param:v(0xv), ret:r(0xr)", then return ret.
#define XML_CHECK_RET(cond, text, value, ret) \
  V_CHECK_BAD_PARAM_VALUE_RET(cond, "XmlApi", 1, 0x40u, text, value, (ret))

// The non-fatal assertion: "<ASSERT> exp:text" through the logger, then the Android line.
#define XML_ASSERT(cond, text) V_LOG_ASSERT_EXP(cond, text, "XmlApi", 1, 0xFFFFFFFFu)

#endif
