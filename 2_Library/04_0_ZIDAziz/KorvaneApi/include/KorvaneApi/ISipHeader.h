// The name of one header line: a number of the fixed header name table, or -1 with the name
// as text (an extension header). Made by IKorvaneFactory::CreateSipHeader (or the parser);
// used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPHEADER_H
#define KORVANEAPI_ISIPHEADER_H

#include "BaseApi/IRef.h"

class ISipHeader : public IRef {
 public:
  // Header numbers: positions in the header name table, used across the whole system.
  enum Header : int {
    EXTENSION = -1,
    ACCEPT = 0,
    ACCEPT_CONTACT = 1,
    ACCEPT_ENCODING = 2,
    ACCEPT_LANGUAGE = 3,
    ALERT_INFO = 4,
    ALLOW = 5,
    ALLOW_EVENTS = 6,
    AUTHENTICATION_INFO = 7,
    AUTHORIZATION = 8,
    CALL_ID = 9,
    CALL_INFO = 10,
    CONTACT = 11,
    CONTENT_DISPOSITION = 12,
    CONTENT_ENCODING = 13,
    CONTENT_LANGUAGE = 14,
    CONTENT_LENGTH = 15,
    CONTENT_TYPE = 16,
    CSEQ = 17,
    DATE = 18,
    ERROR_INFO = 19,
    EVENT = 20,
    EXPIRES = 21,
    FROM = 22,
    IN_REPLY_TO = 23,
    MAX_FORWARDS = 24,
    MIME_VERSION = 25,
    MIN_EXPIRES = 26,
    MIN_SE = 27,
    ORGANIZATION = 28,
    PRIVACY = 29,
    P_PREFERRED_IDENTITY = 30,
    P_ACCESS_NETWORK_INFO = 31,
    P_ALERTING_MODE = 32,
    P_ASSERTED_IDENTITY = 33,
    P_ASSOCIATED_URI = 34,
    P_CALLED_PARTY_ID = 35,
    PRIORITY = 36,
    PROXY_AUTHENTICATE = 37,
    PROXY_AUTHORIZATION = 38,
    PROXY_REQUIRE = 39,
    RACK = 40,
    REASON = 41,
    RECORD_ROUTE = 42,
    REFER_TO = 43,
    REFERRED_BY = 44,
    REPLACES = 45,
    REPLY_TO = 46,
    REQUIRE = 47,
    RETRY_AFTER = 48,
    ROUTE = 49,
    RSEQ = 50,
    SERVER = 51,
    SERVICE_ROUTE = 52,
    SESSION_EXPIRES = 53,
    SIP_ETAG = 54,
    SUBJECT = 55,
    SUBSCRIPTION_STATE = 56,
    SUPPORTED = 57,
    TIMESTAMP = 58,
    TO = 59,
    UNSUPPORTED = 60,
    USER_AGENT = 61,
    VIA = 62,
    WARNING = 63,
    WWW_AUTHENTICATE = 64,
  };

  // The name: the table's spelling for a known header, the text as given otherwise; valid
  // while the object holds it.
  virtual char const* c_str() = 0;
  // The header number, -1 for an extension header.
  virtual int c_enum() = 0;
  // Long or compact name in any letter case; a name outside the table is kept as given and
  // leaves the number as it was.
  virtual void put_Name(char const* name) = 0;
  virtual void put_Name(int header) = 0;
};

#endif
