// An object source a parser may be given for the named values it recognises. It keeps
// nothing: each call makes a new value through the factory. Made by IKorvaneFactory::
// CreateSipObjectCache; used on the thread that pumps the SIP stack.
#ifndef KORVANEAPI_CSIPOBJECTCACHE_H
#define KORVANEAPI_CSIPOBJECTCACHE_H

#include "KorvaneApi/ISipObjectCache.h"

class CSipObjectCache : public ISipObjectCache {
 public:
  CSipObjectCache() { Init(); }
  ~CSipObjectCache() override = default;

  bool CreateSipMethod(const char* name, void** method) override;
  bool CreateSipHeader(const char* name, void** header) override;
  bool CreateSipToken(const char* text, void** token) override;
  bool CreateUriScheme(const char* name, void** scheme) override;
  bool CreateSipTransport(const char* name, void** transport) override;

 private:
  void Init() {}
};

#endif
