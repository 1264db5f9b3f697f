// One URI parameter: a number of the URI parameter table (typed values for maddr, method,
// transport and ttl) or -1 with the name as text. Made by IKorvaneFactory::CreateSipUriParam
// (or the URI readers); used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPURIPARAM_H
#define KORVANEAPI_ISIPURIPARAM_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVSockAddr;
class ISipMethod;
class ISipTransport;

class ISipUriParam : public IRef {
 public:
  enum Param : int {
    URI_PARAM_UNKNOWN = -1,
    COMP = 0,
    MADDR = 1,
    METHOD = 2,
    TRANSPORT = 3,
    TTL = 4,
    USER = 5,
  };

  // ";name" with "=value" when there is one, escaped; the characters written.
  virtual int Encode(char* buffer) = 0;
  // Same parameter: equal numbers, or two other names equal case-sensitively; values ignored.
  virtual bool IsEqual(ISipUriParam* other) = 0;
  virtual bool IsEqual(const char* name) = 0;
  virtual int c_enum() = 0;
  virtual void put_Name(int param) = 0;
  virtual void put_Name(const char* name) = 0;
  // Typed by the number the name gave (set the name first).
  virtual void put_Value(const char* value) = 0;
  virtual void put_Transport(ISipTransport* transport) = 0;
  virtual void put_Transport(int transport) = 0;
  virtual bool get_Maddr(IVSockAddr** address) = 0;
  virtual bool get_Ttl(int* ttl) = 0;
  virtual bool get_Method(ISipMethod** method) = 0;
  virtual bool get_Transport(int* transport) = 0;
  virtual bool get_User(const char** user) = 0;
  virtual VString GetValue() const = 0;
  virtual VString GetName() const = 0;
};

#endif
