#include "ZTTscpMessageReqFormatter.h"

#include "ZTLogger.h"
#include "ZTSecureRandom.h"
#include "ZTTscpUtil.h"

void ZTTscpMessageReqFormatter::reset() {
  m_method = 0;
  m_transaction_id.clear();
  m_password.clear();
  m_data.clear();
}

ZTString ZTTscpMessageReqFormatter::createRandomIceString(zt_u32 length) {
  // 64 characters; the last one is "6" in this protocol's alphabet.
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+6";
  ZTString out;
  unsigned char bytes[32];
  while (length > 0) {
    const zt_u32 n = length < sizeof bytes ? length : static_cast<zt_u32>(sizeof bytes);
    if (!ZTSecureRandom(bytes, n)) {
      ZT_LOGW("secure random fail");
      return ZTString();
    }
    for (zt_u32 i = 0; i < n; ++i) out += kChars[bytes[i] % 64];
    length -= n;
  }
  return out;
}

zt_bool ZTTscpMessageReqFormatter::format(ZTString& out) {
  if (!tscp::methodValid(m_method)) {
    ZT_LOGW("Invalid method type!");
    return false;
  }
  const char* name = kTscpRequestMethodStr[m_method];
  const bool needsPassword =
      m_method == ZT_TSCP_AUTHENTICATE || m_method == ZT_TSCP_GETDEVICEPROFILE || m_method == ZT_TSCP_CONNECT;
  if (needsPassword && m_password.getLength() == 0) {
    ZT_LOGW("%s method is require password!", name);
    return false;
  }
  const bool carriesData = m_method >= ZT_TSCP_SETDEVICEPASSWORD;
  if (carriesData && m_data.getLength() == 0) {
    ZT_LOGW("%s method is require data!", name);
    return false;
  }
  ZTString id = createRandomIceString(kTransactionIdLength);
  if (id.getLength() != kTransactionIdLength) return false;
  ZTString auth(" ");
  if (tscp::methodCarriesAuth(m_method) && !tscp::digest(id, m_password, auth)) {
    ZT_LOGW("Fail to alloc md5HashString");
    return false;
  }
  ZTString text("0|");
  text += id;
  text += "|";
  text += static_cast<char>('0' + m_method);
  text += "|";
  text += auth;
  text += "|";
  if (carriesData)
    text += m_data;
  else
    text += " ";
  m_transaction_id = id;
  out = text;
  return true;
}
