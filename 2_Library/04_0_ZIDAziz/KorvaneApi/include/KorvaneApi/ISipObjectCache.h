// An optional source of the named values a parser makes (method, header name, token, URI
// scheme, transport); each call makes a new object. Made by IKorvaneFactory::
// CreateSipObjectCache and given to a parser; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_ISIPOBJECTCACHE_H
#define KORVANEAPI_ISIPOBJECTCACHE_H

#include "BaseApi/IRef.h"

// Each stores a new object of the named kind, set from the text, with its one reference.
class ISipObjectCache : public IRef {
 public:
  virtual bool CreateSipMethod(const char* name, void** method) = 0;
  virtual bool CreateSipHeader(const char* name, void** header) = 0;
  virtual bool CreateSipToken(const char* text, void** token) = 0;
  virtual bool CreateUriScheme(const char* name, void** scheme) = 0;
  virtual bool CreateSipTransport(const char* name, void** transport) = 0;
};

#endif
