// The method of a request ("INVITE", "REGISTER", ... or an extension method kept as text).
// Made by IKorvaneFactory::CreateSipMethod (or the parser); used on the thread that pumps the
// SIP stack.
#ifndef KORVANEAPI_ISIPMETHOD_H
#define KORVANEAPI_ISIPMETHOD_H

#include "BaseApi/IRef.h"

class IVMD5;

class ISipMethod : public IRef {
 public:
  // Method numbers: positions in the method name table.
  enum Method : int {
    METHOD_UNKNOWN = -1,
    ACK = 0,
    BYE = 1,
    CANCEL = 2,
    CONF = 3,
    INFO = 4,
    INVITE = 5,
    MESSAGE = 6,
    NOTIFY = 7,
    OPTIONS = 8,
    PING = 9,
    PRACK = 10,
    PUBLISH = 11,
    REFER = 12,
    REGISTER = 13,
    SUBSCRIBE = 14,
    UPDATE = 15,
  };

  virtual char const* c_str() = 0;
  // The method number, METHOD_UNKNOWN for an extension method.
  virtual int c_enum() = 0;
  // Feeds the name text (no terminator) into the digest.
  virtual void MD5Update(IVMD5* md5) = 0;
  // Same number (not -1), or both extension methods with the same name (case-sensitive).
  virtual bool IsEqual(ISipMethod* other) = 0;
  // Looked up with letter case significant: "invite" is an extension method.
  virtual void put_Name(char const* name) = 0;
  virtual void put_Name(int method) = 0;
};

#endif
