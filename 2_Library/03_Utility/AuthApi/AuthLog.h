// Log, parameter-check and assertion macros of the authentication component: module
// "AuthApi", category 1, sub-mask 0x80000000 (creation failures and assertions: every mask
// bit). Nothing secret goes through them: no password, H(A1), key, OPc, AKA result or response.
#ifndef AUTHAPI_AUTHLOG_H
#define AUTHAPI_AUTHLOG_H

#include "BaseApi/VLog.h"

#define AUTH_LOG(call, ...) V_LOG(call, "AuthApi", 1, 0x80000000u, __VA_ARGS__)
#define AUTH_LOG_ALL(call, ...) V_LOG(call, "AuthApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// "<Bad Param> (text)", then return ret.
#define AUTH_CHECK_NAMED(cond, text, ret) \
  V_CHECK_BAD_PARAM(cond, "AuthApi", 1, 0x80000000u, text, (ret))

// "<Bad Param> (text), ret:r(0xr)", then return ret.
#define AUTH_CHECK_RET(cond, text, ret) \
  V_CHECK_BAD_PARAM_RET(cond, "AuthApi", 1, 0x80000000u, text, (ret))

// "<Bad Param> (text), param:v(0xv)", then return ret.
#define AUTH_CHECK_PARAM(cond, text, value, ret) \
  V_CHECK_BAD_PARAM_VALUE(cond, "AuthApi", 1, 0x80000000u, text, value, (ret))

// The non-fatal assertion: "<ASSERT> exp:text" through the logger, then the Android line.
#define AUTH_ASSERT(cond, text) V_LOG_ASSERT_EXP(cond, text, "AuthApi", 1, 0xFFFFFFFFu)

#endif
