// Reads and checks a TSCP request or response received from the peer (outside input: every
// field is bounds-checked). A request's digest is checked with the default TSCP password; a
// response is matched against the transaction id and method the user set. One instance per
// user, reset before each message; no lock.
#ifndef ZT_TSCP_MESSAGE_PARSER_H
#define ZT_TSCP_MESSAGE_PARSER_H

#include "ZTObject.h"
#include "ZTTscpTypes.h"

class ZTTscpMessageParser : public ZTObject {
 public:
  ZTTscpMessageParser() { reset(); }
  void reset();
  void setPwd(ZTString) { useDefaultAuth(); }
  void useDefaultAuth();
  void setTransactionId(ZTString id) { m_transaction_id = id; }
  void setMethod(zt_u16 method) { m_method = method; }
  zt_tscp_parse_result parse(ZTString text);
  zt_u16 getClass() const { return m_class; }
  zt_u16 getMethod() const { return m_method; }
  zt_u16 getCode() const { return m_code; }
  ZTString getData() const { return m_data; }
  ZTString getTransactionId() const { return m_transaction_id; }

 private:
  zt_u16 m_class;
  ZTString m_transaction_id;
  zt_u16 m_method;
  zt_u16 m_code;
  ZTString m_password;
  zt_u32 m_password_set;
  ZTString m_data;
};

#endif
