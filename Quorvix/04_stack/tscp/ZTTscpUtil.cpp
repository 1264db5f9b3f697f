#include "ZTTscpUtil.h"

#include "ZTCheck.h"
#include "ZTMd5.h"
#include "ZTMutex.h"
#include "ZTTscpTypes.h"

const char* const kTscpRequestMethodStr[11] = {"",         "GETDEVICEINFO", "AUTHENTICATE", "GETDEVICEPROFILE",
                                               "SETDEVICEPASSWORD", "CONNECT", "HANGUP", "ENABLEVOICE",
                                               "DISABLEVOICE", "USERMESSAGE", ""};

namespace {

ZTMutex& passwordLock() {
  static ZTMutex* lock = [] {
    static ZTMutex m;
    m.init(false);
    return &m;
  }();
  return *lock;
}

ZTString& passwordStore() {
  static ZTString password;
  return password;
}

}  // namespace

void ZTTscpSetDefaultPassword(const ZTString& password) {
  ZTScopedMutex guard(&passwordLock());
  passwordStore() = password;
}

ZTString ZTTscpGetDefaultPassword() {
  ZTScopedMutex guard(&passwordLock());
  return ZTString(passwordStore().getString(), passwordStore().getLength());
}

namespace tscp {

void split(const char* text, zt_u32 length, Fields* out) {
  out->count = 0;
  zt_u32 i = 0;
  while (i < length && out->count < 5) {
    while (i < length && text[i] == '|') ++i;
    if (i >= length) break;
    const zt_u32 s = i;
    while (i < length && text[i] != '|') ++i;
    out->start[out->count] = s;
    out->end[out->count] = i;
    ++out->count;
  }
}

zt_u32 number(const char* text, zt_u32 start, zt_u32 end) {
  zt_u32 v = 0;
  for (zt_u32 i = start; i < end && text[i] >= '0' && text[i] <= '9'; ++i) {
    const zt_u32 d = static_cast<zt_u32>(text[i] - '0');
    if (v > (0xFFFFFFFFu - d) / 10) return 0xFFFFFFFFu;
    v = v * 10 + d;
  }
  return v;
}

bool digest(const ZTString& id, const ZTString& password, ZTString& out) {
  ZTMd5* md5 = new ZTMd5();
  if (!md5) {
    ZTAllocFail();
    return false;
  }
  md5->update(id.getString(), id.getLength());
  md5->update(":", 1);
  md5->update(password.getString(), password.getLength());
  unsigned char d[ZTMd5::kDigestSize];
  md5->final(d);
  delete md5;
  return out.byte2hex(d, sizeof d, false);
}

bool methodCarriesAuth(zt_u16 method) {
  return method == ZT_TSCP_AUTHENTICATE || method == ZT_TSCP_GETDEVICEPROFILE ||
         method == ZT_TSCP_SETDEVICEPASSWORD || method == ZT_TSCP_CONNECT || method == ZT_TSCP_USERMESSAGE;
}

bool methodValid(zt_u16 method) { return method >= 1 && method <= 9; }

}  // namespace tscp
