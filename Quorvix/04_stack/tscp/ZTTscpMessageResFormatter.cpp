#include "ZTTscpMessageResFormatter.h"

#include "ZTLogger.h"
#include "ZTTscpUtil.h"

void ZTTscpMessageResFormatter::reset() {
  m_method = 0;
  m_code = 0;
  m_transaction_id.clear();
  m_data.clear();
}

zt_bool ZTTscpMessageResFormatter::setRequestMessage(ZTString request) {
  const char* text = request.getString();
  const zt_u32 length = request.getLength();
  if (length < 20) {
    ZT_LOGW("Invalid TSCP request message!");
    return false;
  }
  tscp::Fields f;
  tscp::split(text, length, &f);
  if (f.count < 1 || tscp::number(text, f.start[0], f.end[0]) != 0) {
    ZT_LOGW("Inputted message is not request!");
    return false;
  }
  if (f.count >= 2) m_transaction_id.assign(text + f.start[1], f.end[1] - f.start[1]);
  if (f.count >= 3) {
    const zt_u32 method = tscp::number(text, f.start[2], f.end[2]);
    m_method = static_cast<zt_u16>(method > 0xFFFF ? 0xFFFF : method);
  }
  return true;
}

void ZTTscpMessageResFormatter::setCode(zt_tscp_parse_result result, zt_u16 code) {
  switch (result) {
    case ZT_TSCP_OK: m_code = code ? code : 200; break;
    case ZT_TSCP_FAIL: m_code = 400; break;
    case ZT_TSCP_INVALID: m_code = 0; break;
    case ZT_TSCP_AUTH_FAIL: m_code = 403; break;
    case ZT_TSCP_OTHER_TRANSACTION: m_code = 400; break;
    case ZT_TSCP_NO_PASSWORD: m_code = 406; break;
    default: m_code = code; break;
  }
}

zt_bool ZTTscpMessageResFormatter::format(ZTString& out) {
  if (m_transaction_id.getLength() == 0) {
    ZT_LOGW("TransactionId length is 0!");
    return false;
  }
  if (!tscp::methodValid(m_method)) {
    ZT_LOGW("Request method is wrong!");
    return false;
  }
  if (m_code == 0) {
    ZT_LOGW("Do not create response message, MUST ignore silent!");
    return false;
  }
  const bool okCode = m_code == 200;
  bool needsData = false;
  switch (m_method) {
    case ZT_TSCP_GETDEVICEINFO:
    case ZT_TSCP_GETDEVICEPROFILE:
    case ZT_TSCP_HANGUP:
    case ZT_TSCP_ENABLEVOICE:
    case ZT_TSCP_DISABLEVOICE: needsData = okCode; break;
    case ZT_TSCP_CONNECT: needsData = true; break;
    default: break;
  }
  if (needsData && m_data.getLength() == 0) {
    ZT_LOGW("%s method is require data!", kTscpRequestMethodStr[m_method]);
    return false;
  }
  ZTString code;
  if (!code.format("%u", static_cast<zt_u32>(m_code))) return false;
  ZTString text("1|");
  text += m_transaction_id;
  text += "|";
  text += code;
  text += "| |";
  switch (m_method) {
    case ZT_TSCP_CONNECT:
    case ZT_TSCP_HANGUP: text += m_data; break;
    case ZT_TSCP_GETDEVICEINFO:
    case ZT_TSCP_GETDEVICEPROFILE:
    case ZT_TSCP_ENABLEVOICE:
    case ZT_TSCP_DISABLEVOICE:
      if (okCode) text += m_data;
      break;
    default: text += " "; break;
  }
  out = text;
  return true;
}
