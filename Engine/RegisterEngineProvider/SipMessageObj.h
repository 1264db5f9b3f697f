// Flat copies of a received request or response.
#ifndef REGISTERENGINEPROVIDER_SIPMESSAGEOBJ_H
#define REGISTERENGINEPROVIDER_SIPMESSAGEOBJ_H

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "RegisterEngineProvider/ISubscriberObj.h"

class ISipHeaders;
class ISipContents;
class ISipRequest;
class ISipResponse;

struct _SipHeaderObj {
  VString name;
  VString value;
};

// The header list and body shared by both copies.
class SipMessageParts {
 public:
  void Clear();
  bool CopyHeaders(ISipHeaders* headers);
  void CopyBody(ISipContents* contents);
  int Count(const char* name);
  const char* Value(const char* name, unsigned int index);

  Vector<_SipHeaderObj> headers;
  VString contentType;
  VString contentDisposition;
  VString content;
};

class SipRequestObj : public ISipRequestObj {
 public:
  const char* GetMethod() override { return _method; }
  int GetHeaderCount(const char* name) override { return _parts.Count(name); }
  const char* GetHeaderValue(const char* name, unsigned int index) override {
    return _parts.Value(name, index);
  }
  const char* GetContentType() override { return _parts.contentType; }
  const char* GetContentDisposition() override { return _parts.contentDisposition; }
  const char* GetContent() override { return _parts.content; }
  bool ToSipRequestObj(ISipRequest* request);

 private:
  VString _method;
  SipMessageParts _parts;
};

class SipResponseObj : public ISipResponseObj {
 public:
  const char* GetMethod() override { return _method; }
  int GetResponseCode() override { return _code; }
  int GetHeaderCount(const char* name) override { return _parts.Count(name); }
  const char* GetHeaderValue(const char* name, unsigned int index) override {
    return _parts.Value(name, index);
  }
  const char* GetContentType() override { return _parts.contentType; }
  const char* GetContentDisposition() override { return _parts.contentDisposition; }
  const char* GetContent() override { return _parts.content; }
  const char* GetReasonText() override { return _reason; }
  bool ToSipResponseObj(ISipResponse* response);

 private:
  int _code = -1;
  VString _method;
  SipMessageParts _parts;
  VString _reason;
};

#endif
