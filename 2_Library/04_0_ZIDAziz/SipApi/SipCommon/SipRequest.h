// The usage-level request and response.
#ifndef SIPAPI_SIPREQUEST_H
#define SIPAPI_SIPREQUEST_H

#include <stdint.h>

#include "BaseApi/VRefPtr.h"
#include "BaseApi/VResource.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"

// Name of a method number; "UNKNOWN" outside the table.
VString SipMethodName(int method);

class SipRequest : public ISipRequest, public VResource {
 public:
  SipRequest();

  void SetMethod(int method) override { _method = method; }
  int GetMethod() override { return _method; }
  VString GetMethodString() override { return SipMethodName(_method); }
  void SetRequestUri(VString uri) override;
  VString GetRequestUri() override { return _requestUri; }
  void AddHeader(VString name, VString value) override;
  void SetHeaders(ISipHeaders* headers) override;
  ISipHeaders* GetHeaders() override { return _headers.Get(); }
  VString GetValue(VString name) override;
  void SetContents(ISipContents* contents) override;
  ISipContents* GetContents() override { return _contents.Get(); }
  void SetHostAddress(VString address) override { _hostAddress = address; }
  VString GetHostAddress() const override { return _hostAddress; }
  void SetHostPort(unsigned short port) override { _hostPort = port; }
  unsigned short GetHostPort() const override { return _hostPort; }

 private:
  int _method;
  VString _requestUri;
  VRefPtr<ISipHeaders> _headers;
  VRefPtr<ISipContents> _contents;
  VString _hostAddress;
  uint16_t _hostPort;
};

class SipResponse : public ISipResponse {
 public:
  SipResponse() : _code(0), _method(-1), _hostPort(0) {}

  uint32_t GetResponseCode() override { return _code; }
  int GetMethod() override { return _method; }
  VString GetMethodString() override { return SipMethodName(_method); }
  VString GetValue(VString name) override;
  ISipHeaders* GetHeaders() override { return _headers.Get(); }
  ISipContents* GetContents() override { return _contents.Get(); }
  VString GetHostAddress() const override { return _hostAddress; }
  unsigned short GetHostPort() const override { return _hostPort; }

  void SetHostAddress(VString address) { _hostAddress = address; }
  void SetHostPort(unsigned short port) { _hostPort = port; }
  void SetResponseCode(unsigned long code) { _code = static_cast<uint32_t>(code); }
  void SetMethod(int method) { _method = method; }
  void SetHeaders(ISipHeaders* headers);
  void SetContents(ISipContents* contents);

 private:
  uint32_t _code;
  int _method;
  VRefPtr<ISipHeaders> _headers;
  VRefPtr<ISipContents> _contents;
  VString _hostAddress;
  unsigned short _hostPort;
};

#endif
