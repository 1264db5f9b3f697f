// Usage-level request and response: what travels between the SIP usages and the engines above
// them (method number, Request-URI or status code, header list, body). No protocol state;
// converted to and from the message library by SipUtil. Stack thread.
#ifndef SIPAPI_ISIPREQUEST_H
#define SIPAPI_ISIPREQUEST_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class ISipHeaders;
class ISipContents;

class ISipRequest : public IRef {
 public:
  // Method numbers of the message library's method table (ACK 0 .. UPDATE 15), -1 none.
  virtual void SetMethod(int method) = 0;
  virtual int GetMethod() = 0;
  // "UNKNOWN" outside the table.
  virtual VString GetMethodString() = 0;
  // Empty text refused.
  virtual void SetRequestUri(VString uri) = 0;
  virtual VString GetRequestUri() = 0;
  virtual void AddHeader(VString name, VString value) = 0;
  // Kept with a reference of its own (shared, not copied); null refused.
  virtual void SetHeaders(ISipHeaders* headers) = 0;
  // Borrowed; null when none.
  virtual ISipHeaders* GetHeaders() = 0;
  // First header of that name, without regard to case; "" when none.
  virtual VString GetValue(VString name) = 0;
  virtual void SetContents(ISipContents* contents) = 0;
  virtual ISipContents* GetContents() = 0;
  // Sender of a received request.
  virtual void SetHostAddress(VString address) = 0;
  virtual VString GetHostAddress() const = 0;
  virtual void SetHostPort(unsigned short port) = 0;
  virtual unsigned short GetHostPort() const = 0;
};

class ISipResponse : public IRef {
 public:
  // Besides real codes: 408 for a transaction time-out, 700 for a transport failure.
  virtual uint32_t GetResponseCode() = 0;
  // Method of the request answered.
  virtual int GetMethod() = 0;
  virtual VString GetMethodString() = 0;
  virtual VString GetValue(VString name) = 0;
  virtual ISipHeaders* GetHeaders() = 0;
  virtual ISipContents* GetContents() = 0;
  // Sender of a response received over TCP or TLS (the connection it came on); empty and 0
  // over UDP.
  virtual VString GetHostAddress() const = 0;
  virtual unsigned short GetHostPort() const = 0;
};

#endif
