// The shared utility object behind IBaseApi::GetUtil: identifiers, application start,
// properties and shared memory passed through to the platform layer. No state of its own.
#ifndef BASEAPI_VUTIL_H
#define BASEAPI_VUTIL_H

#include <stdint.h>

#include "BaseApi/IVUtil.h"

class VUtil : public IVUtil {
 public:
  VUtil() = default;
  ~VUtil() override = default;
  VUtil(const VUtil&) = delete;
  VUtil& operator=(const VUtil&) = delete;

  const char* CreateGuid() override;
  bool CreateGuid(uint64_t& value) override;
  bool CreateGuid(VString& text) override;
  int ExecApp(void* appInstance, const char* path, int argc, const char** argv,
              void** process) override;
  int IsAliveApp(void* appInstance, void* process, bool* alive) override;
  int SetProperty(const char* command, char* value, uint32_t length) override;
  int GetProperty(const char* command, char* buffer, uint32_t* size) override;
  void* AllocShMem(char* name, uint32_t size) override;
  void* GetShMem(char* name) override;
  int GetShMemSize(char* name) override;
  int FreeShMem(void* block) override;
};

#endif
