// The store of TLS settings records behind ITlsNegoManager.
#ifndef TLSAPI_TLSNEGOMANAGER_H
#define TLSAPI_TLSNEGOMANAGER_H

#include <stdint.h>

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"
#include "TlsApi/ITlsNegoManager.h"

class TlsNegoManager : public ITlsNegoManager {
 public:
  struct TlsNegoNode {
    int32_t index;
    VString certFile;
    VString keyFile;
    VString caFile;
    VString rootCertFile;
    VString keyPassword;
    int32_t cipherType;
  };

  TlsNegoManager();

  int GetTlsNegoIndexes(Vector<int>& indexes) override;
  int AddTlsNegoConfig(const char* certFile, const char* keyFile, const char* caFile,
                       const char* rootCertFile, const char* keyPassword,
                       int cipherType) override;
  bool GetTlsNegoConfig(int index, VString& certFile, VString& keyFile, VString& caFile,
                        VString& rootCertFile, VString& keyPassword, int& cipherType) override;
  bool RemoveTlsNegoConfig(int index) override;

 private:
  // Position of the record with this index, or -1.
  int Find(int index) const;

  Vector<TlsNegoNode> _nodes;
  int32_t _lastIndex;
};

#endif
