// A URL split into protocol, authority, user information, host, port, path, query, file and
// reference, read from text or built from components. Made by IBaseApi::CreateURL; one thread
// at a time. Text it cannot split leaves the components as far as they were read.
#ifndef BASEAPI_IVURL_H
#define BASEAPI_IVURL_H

#include "BaseApi/IRef.h"

class IVURL : public IRef {
 public:
  // Reads a URL text; a text without a protocol is read as "http://" followed by it.
  virtual void SetURL(const char* url) = 0;
  // file may carry "?query" and "#reference"; port -1 (as unsigned) names no port.
  virtual void SetURL(const char* protocol, const char* host, unsigned int port,
                      const char* file) = 0;
  virtual const char* GetQuery() = 0;
  virtual const char* GetPath() = 0;
  virtual const char* GetUserInfo() = 0;
  virtual const char* GetAuthority() = 0;
  // -1 when the URL names no port.
  virtual int GetPort() = 0;
  virtual const char* GetProtocol() = 0;
  virtual const char* GetHost() = 0;
  // The path, followed by "?" and the query when there is one.
  virtual const char* GetFile() = 0;
  virtual const char* GetRef() = 0;
  virtual void ChangeHost(const char* host) = 0;
  virtual void ChangePort(unsigned int port) = 0;
};

#endif
