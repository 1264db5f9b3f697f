#include "ZTTscpMessageParser.h"

#include "ZTLogger.h"
#include "ZTTscpUtil.h"

namespace {

// Equal texts, in time that does not depend on where they differ.
bool sameSecret(const char* a, zt_u32 na, const char* b, zt_u32 nb) {
  if (na != nb) return false;
  unsigned char diff = 0;
  for (zt_u32 i = 0; i < na; ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace

void ZTTscpMessageParser::reset() {
  m_class = 0;
  m_method = 0;
  m_code = 0;
  m_transaction_id.clear();
  m_password.clear();
  m_password_set = 0;
  m_data.clear();
}

void ZTTscpMessageParser::useDefaultAuth() {
  m_password = ZTTscpGetDefaultPassword();
  m_password_set = 1;
}

zt_tscp_parse_result ZTTscpMessageParser::parse(ZTString message) {
  const char* text = message.getString();
  const zt_u32 length = message.getLength();
  if (length < 18) {
    ZT_LOGW("Invalid TSCP message!");
    return ZT_TSCP_INVALID;
  }
  tscp::Fields f;
  tscp::split(text, length, &f);
  if (f.count < 1) {
    ZT_LOGW("Invalid TSCP message!");
    return ZT_TSCP_INVALID;
  }
  const zt_u32 cls = tscp::number(text, f.start[0], f.end[0]);
  if (cls > 1) {
    ZT_LOGW("Invalid TSCP message, wrong class!");
    return ZT_TSCP_INVALID;
  }
  m_class = static_cast<zt_u16>(cls);
  const bool request = cls == 0;
  if (f.count < 2) return ZT_TSCP_OK;
  const ZTString id(text + f.start[1], f.end[1] - f.start[1]);
  if (id.getLength() != 16) {
    ZT_LOGW("Invalid TSCP message, wrong transactionId!");
    return ZT_TSCP_INVALID;
  }
  if (request) {
    m_transaction_id = id;
  } else if (m_transaction_id.getLength() == 0) {
    ZT_LOGD("Parse to response message, Require request transactionId for check validity");
    return ZT_TSCP_NO_TRANSACTION_ID;
  } else if (m_transaction_id.compare(id) != 0) {
    ZT_LOGW("Transaction Id is different! Request: %s, Response: %s", m_transaction_id.getString(), id.getString());
    return ZT_TSCP_OTHER_TRANSACTION;
  }
  if (f.count < 3) return ZT_TSCP_OK;
  const zt_u32 third = tscp::number(text, f.start[2], f.end[2]);
  if (request) {
    m_method = static_cast<zt_u16>(third > 0xFFFF ? 0xFFFF : third);
  } else {
    m_code = static_cast<zt_u16>(third > 0xFFFF ? 0xFFFF : third);
    if (m_method == 0) {
      ZT_LOGD("Parse to request message, Require method in request message for parse");
      return ZT_TSCP_NO_METHOD;
    }
  }
  const bool checked = request && tscp::methodCarriesAuth(m_method);
  if (checked) {
    if (f.count < 4) {
      ZT_LOGW("Fail to Authentication!, Authenticate is NULL");
      return ZT_TSCP_AUTH_FAIL;
    }
    if (m_method != ZT_TSCP_SETDEVICEPASSWORD && !m_password_set) {
      ZT_LOGD("Parse to request message, Require password for Authentication");
      return ZT_TSCP_NO_PASSWORD;
    }
    if ((m_method == ZT_TSCP_AUTHENTICATE || m_method == ZT_TSCP_GETDEVICEPROFILE || m_method == ZT_TSCP_CONNECT) &&
        m_password.getLength() == 0) {
      ZT_LOGD("Parse to request message, Do not set the password!");
      return ZT_TSCP_NO_PASSWORD;
    }
    ZTString expected;
    if (!tscp::digest(m_transaction_id, m_password, expected)) {
      ZT_LOGW("Fail to alloc md5HashString");
      return ZT_TSCP_FAIL;
    }
    if (!sameSecret(text + f.start[3], f.end[3] - f.start[3], expected.getString(), expected.getLength())) {
      ZT_LOGW("Fail to Authentication!");
      return ZT_TSCP_AUTH_FAIL;
    }
  }
  bool carriesData;
  if (request) {
    carriesData = m_method >= ZT_TSCP_SETDEVICEPASSWORD && m_method <= ZT_TSCP_USERMESSAGE;
  } else {
    carriesData = m_method == ZT_TSCP_CONNECT || m_method == ZT_TSCP_HANGUP ||
                  ((m_method == ZT_TSCP_GETDEVICEINFO || m_method == ZT_TSCP_GETDEVICEPROFILE ||
                    m_method == ZT_TSCP_ENABLEVOICE || m_method == ZT_TSCP_DISABLEVOICE) &&
                   m_code <= 200);
  }
  // The data is the whole rest after the fourth field's separator, separators included.
  m_data.clear();
  if (carriesData && f.count >= 4 && f.end[3] + 1 <= length) m_data.assign(text + f.end[3] + 1, length - f.end[3] - 1);
  return ZT_TSCP_OK;
}
