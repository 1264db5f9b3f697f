// Writes the TSCP response to a request: "1|<transaction id>|<code>| |<data>". The code comes
// from the parse result of the request; a request that was not a valid message gets none. One
// instance per user, reset before each response; no lock.
#ifndef ZT_TSCP_MESSAGE_RES_FORMATTER_H
#define ZT_TSCP_MESSAGE_RES_FORMATTER_H

#include "ZTObject.h"
#include "ZTTscpTypes.h"

class ZTTscpMessageResFormatter : public ZTObject {
 public:
  ZTTscpMessageResFormatter() { reset(); }
  void reset();
  zt_bool setRequestMessage(ZTString request);
  void setCode(zt_tscp_parse_result result, zt_u16 code);
  void setData(ZTString data) { m_data = data; }
  zt_bool format(ZTString& out);
  zt_u16 getCode() const { return m_code; }

 private:
  zt_u16 m_method;
  ZTString m_transaction_id;
  zt_u16 m_code;
  ZTString m_data;
};

#endif
