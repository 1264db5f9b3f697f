// Store of numbered TLS settings records (certificate, key, CA and root certificate files,
// key password, cipher type) kept for the application; the store gives them no meaning.
// One process-wide object from ITlsFactory::GetTlsNegoManager; used on the pumping thread.
#ifndef TLSAPI_ITLSNEGOMANAGER_H
#define TLSAPI_ITLSNEGOMANAGER_H

#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class ITlsNegoManager {
 public:
  // Empties indexes, then appends the index of every record in insertion order; their number.
  virtual int GetTlsNegoIndexes(Vector<int>& indexes) = 0;
  // Appends a record (a null text is kept empty); its index: 1, 2, 3, ..., never reused.
  virtual int AddTlsNegoConfig(const char* certFile, const char* keyFile, const char* caFile,
                               const char* rootCertFile, const char* keyPassword,
                               int cipherType) = 0;
  // Copies the record's fields out; false, outputs untouched, when no record has the index.
  virtual bool GetTlsNegoConfig(int index, VString& certFile, VString& keyFile,
                                VString& caFile, VString& rootCertFile, VString& keyPassword,
                                int& cipherType) = 0;
  virtual bool RemoveTlsNegoConfig(int index) = 0;
  virtual ~ITlsNegoManager() = default;
};

#endif
