// The URL object behind IBaseApi::CreateURL. A URL read against a context (a base URL)
// resolves relative paths and their dot segments.
#ifndef BASEAPI_VURL_H
#define BASEAPI_VURL_H

#include <stdint.h>

#include "BaseApi/IVURL.h"
#include "BaseApi/VString.h"

class VURL : public IVURL {
 public:
  VURL() = default;
  ~VURL() override = default;
  VURL(const VURL&) = delete;
  VURL& operator=(const VURL&) = delete;

  using IVURL::SetURL;
  void SetURL(const char* url) override { SetURL(nullptr, url); }
  void SetURL(const char* protocol, const char* host, unsigned int port, const char* file) override;
  const char* GetQuery() override { return m_query; }
  const char* GetPath() override { return m_path; }
  const char* GetUserInfo() override { return m_userInfo; }
  const char* GetAuthority() override { return m_authority; }
  int GetPort() override { return m_port; }
  const char* GetProtocol() override { return m_protocol; }
  const char* GetHost() override { return m_host; }
  const char* GetFile() override { return m_file; }
  const char* GetRef() override { return m_ref; }
  void ChangeHost(const char* host) override { m_host = host; }
  void ChangePort(unsigned int port) override { m_port = static_cast<int32_t>(port); }

  // Reads text against context (may be null): a context whose path begins with "/" makes
  // the text relative to it, even when the text names a protocol.
  virtual void SetURL(IVURL const* context, const char* text);
  // Reads authority, path and query of text[start, limit) over the current components.
  virtual void ParseURL(const char* text, int start, int limit);
  // Any non-empty text.
  virtual bool IsValidProtocol(const char* protocol);

 private:
  VString m_protocol;
  VString m_host;
  int32_t m_port = -1;
  VString m_file;
  VString m_query;
  VString m_authority;
  VString m_path;
  VString m_userInfo;
  VString m_ref;
};

#endif
