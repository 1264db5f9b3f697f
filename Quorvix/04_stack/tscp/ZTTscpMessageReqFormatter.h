// Writes a TSCP request: "0|<transaction id>|<method>|<digest or blank>|<data or blank>". Each
// user holds its own instance and resets it before each request; no lock.
#ifndef ZT_TSCP_MESSAGE_REQ_FORMATTER_H
#define ZT_TSCP_MESSAGE_REQ_FORMATTER_H

#include "ZTObject.h"
#include "ZTTscpTypes.h"

class ZTTscpMessageReqFormatter : public ZTObject {
 public:
  static const zt_u32 kTransactionIdLength = 16;

  ZTTscpMessageReqFormatter() { reset(); }
  void reset();
  void setMethod(zt_u16 method) { m_method = method; }
  // The password is always the default TSCP password setting.
  void setPwd(ZTString) { useDefaultAuth(); }
  void useDefaultAuth() { m_password = ZTTscpGetDefaultPassword(); }
  void setData(ZTString data) { m_data = data; }
  // A new transaction id every time; out is written only on success.
  zt_bool format(ZTString& out);
  ZTString getTransactionId() const { return m_transaction_id; }
  zt_u16 getMethod() const { return m_method; }
  static ZTString createRandomIceString(zt_u32 length);

 private:
  zt_u16 m_method;
  ZTString m_transaction_id;
  ZTString m_password;
  ZTString m_data;
};

#endif
