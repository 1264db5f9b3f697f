// One dynamically loaded library and the look-up of its functions, over the platform's
// loader. Made by IBaseApi::CreateDllLoader with the platform's application instance; owns the
// library until Unload or destruction. One thread at a time.
#ifndef BASEAPI_IVDLLLOADER_H
#define BASEAPI_IVDLLLOADER_H

#include "BaseApi/IRef.h"

class IVDllLoader : public IRef {
 public:
  // 0 when loaded (a library held before is then released), -1 when the platform refused;
  // a null name is refused with 0 and nothing loaded.
  virtual int Load(const char* filename) = 0;
  // The function's address, or null when absent.
  virtual void* GetFunction(const char* funcName) = 0;
  // 0 when unloaded, -1 when the platform refused (nothing loaded included).
  virtual int Unload() = 0;
  virtual const char* GetDllName() const = 0;
  virtual void* GetDllInstance() const = 0;
  virtual void* GetAppInstance() const = 0;
};

#endif
