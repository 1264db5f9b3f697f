// Direct access to the platform's code-page conversion with the fixed code page
// "windows-949". One shared object from IBaseApi::GetUnicode, without state; any thread.
// Wide buffers hold 16-bit UTF-16 units in host order; wide counts are counts of units.
#ifndef BASEAPI_IVUNICODE_H
#define BASEAPI_IVUNICODE_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class IVUnicode : public IRef {
 public:
  // 0 on success, a negative code otherwise; out holds capacity units plus one for the NUL.
  virtual int LocalToUnicode(const char* local, unsigned int length, uint16_t* out,
                             unsigned int capacity) = 0;
  // Units the text needs, negative on failure.
  virtual int GetUnicodeSize(const char* local, unsigned int length) = 0;
  // 0 on success, a negative code otherwise; out holds capacity bytes plus one for the NUL.
  virtual int UnicodeToLocal(const uint16_t* text, unsigned int units, char* out,
                             unsigned int capacity) = 0;
  // Local bytes the text needs, negative on failure.
  virtual int GetLocalSize(const uint16_t* text, unsigned int units) = 0;
};

#endif
