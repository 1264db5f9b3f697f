#include "SipMessageObj.h"

#include <string.h>

#include "ImsEngineLog.h"
#include "SipApi/ISipContents.h"
#include "SipApi/ISipHeaders.h"
#include "SipApi/ISipRequest.h"

void SipMessageParts::Clear() {
  headers.Clear();
  contentType = "";
  contentDisposition = "";
  content = "";
}

bool SipMessageParts::CopyHeaders(ISipHeaders* list) {
  if (!list) {
    IMS_LOG(ERR, "ISipHeaders is NULL!");
    return false;
  }
  int count = list->GetHeaderCount();
  for (int i = 0; i < count; ++i) {
    _SipHeaderObj h;
    h.name = list->GetHeader(static_cast<unsigned int>(i));
    h.value = list->GetValue(static_cast<unsigned int>(i));
    headers.PushBack(h);
  }
  return true;
}

void SipMessageParts::CopyBody(ISipContents* contents) {
  if (!contents) return;
  content = contents->GetContent();
  contentDisposition = contents->GetContentDisposition();
  VString type;
  VString subtype;
  contents->GetContentType(type, subtype);
  contentType = type;
  contentType += "/";
  contentType += subtype;
}

int SipMessageParts::Count(const char* name) {
  if (!name || !*name) {
    IMS_LOG(ERR, "header name is empty.");
    return 0;
  }
  int n = 0;
  for (uint32_t i = 0; i < headers.Size(); ++i) n += headers[i].name == name;
  return n;
}

const char* SipMessageParts::Value(const char* name, unsigned int index) {
  if (!name || !*name) {
    IMS_LOG(ERR, "header name is empty.");
    return nullptr;
  }
  unsigned int seen = 0;
  for (uint32_t i = 0; i < headers.Size(); ++i) {
    if (!(headers[i].name == name)) continue;
    if (seen++ == index) return headers[i].value;
  }
  return nullptr;
}

bool SipRequestObj::ToSipRequestObj(ISipRequest* request) {
  _method = "";
  _parts.Clear();
  if (!request) {
    IMS_LOG(ERR, "ISipRequest is NULL!");
    return false;
  }
  _method = request->GetMethodString();
  if (!_parts.CopyHeaders(request->GetHeaders())) return false;
  _parts.CopyBody(request->GetContents());
  return true;
}

bool SipResponseObj::ToSipResponseObj(ISipResponse* response) {
  _code = -1;
  _method = "";
  _reason = "";
  _parts.Clear();
  if (!response) {
    IMS_LOG(ERR, "ISipResponse is NULL!");
    return false;
  }
  _method = response->GetMethodString();
  _code = static_cast<int>(response->GetResponseCode());
  if (!_parts.CopyHeaders(response->GetHeaders())) return false;
  // RFC 3326: Reason: SIP ;cause=200 ;text="Call completed elsewhere"
  const char* reason = _parts.Value("Reason", 0);
  if (reason) {
    const char* text = strstr(reason, "text=\"");
    if (text) {
      text += 6;
      const char* end = strchr(text, '"');
      if (end) _reason = VString(text, end);
    }
  }
  _parts.CopyBody(response->GetContents());
  return true;
}
