// The TLS factory behind ITlsFactory: sets the library up on first use and makes the sockets.
#ifndef TLSAPI_TLSFACTORY_H
#define TLSAPI_TLSFACTORY_H

#include <stdint.h>

#include "TlsApi/ITlsFactory.h"

class TlsFactory : public ITlsFactory {
 public:
  TlsFactory();
  ~TlsFactory() override;
  TlsFactory(const TlsFactory&) = delete;
  TlsFactory& operator=(const TlsFactory&) = delete;

  bool CreateTlsSocket(IVSocket** newSocket) override;
  bool CreateTlsSocket(IVSocket** newSocket, const char* peerName) override;
  bool SetMinTlsVersion(int version) override;
  int GetMinTlsVersion() const override { return _minTlsVersion; }

  // A socket with these settings (a null text is taken as empty).
  bool privateCreateTlsSocket(IVSocket** newSocket, const char* certFile, const char* keyFile,
                              const char* caFile, const char* rootCertFile,
                              const char* keyPassword, int cipherType);

 private:
  static void InitTls();
  static void UninitTls();

  int32_t _minTlsVersion;
};

#endif
