// Log and parameter-check macros of the TLS component: module "TlsApi", category 1, sub-mask
// 0x80000 (the settings store and creation failures: every mask bit).
#ifndef TLSAPI_TLSLOG_H
#define TLSAPI_TLSLOG_H

#include "BaseApi/VLog.h"

#define TLS_SUBMASK 0x80000u
#define TLS_LOG(call, ...) V_LOG(call, "TlsApi", 1, TLS_SUBMASK, __VA_ARGS__)
#define TLS_LOG_ALL(call, ...) V_LOG(call, "TlsApi", 1, 0xFFFFFFFFu, __VA_ARGS__)

// "<Bad Param> (name), ret:r(0xr)", then return ret.
#define TLS_CHECK_NAMED(cond, name, ret) V_CHECK_PARAM_NAMED(cond, name, "TlsApi", TLS_SUBMASK, ret)
// "<Bad Param> (cond), param:v(0xv), ret:r(0xr)", then return ret.
#define TLS_CHECK(cond, value, ret) V_CHECK_PARAM(cond, "TlsApi", TLS_SUBMASK, value, ret)

#endif
