// Identifiers, application start, process properties and shared memory over the platform
// layer. One shared object from IBaseApi::GetUtil; used on the thread that pumps the IMS side.
#ifndef BASEAPI_IVUTIL_H
#define BASEAPI_IVUTIL_H

#include <stdint.h>

#include "BaseApi/IRef.h"

class VString;

class IVUtil : public IRef {
 public:
  // A new identifier in lower-case hexadecimal, in one static buffer that the next call
  // overwrites; null when none could be made.
  virtual const char* CreateGuid() = 0;
  virtual bool CreateGuid(uint64_t& value) = 0;
  virtual bool CreateGuid(VString& text) = 0;
  virtual int ExecApp(void* appInstance, const char* path, int argc, const char** argv,
                      void** process) = 0;
  virtual int IsAliveApp(void* appInstance, void* process, bool* alive) = 0;
  virtual int SetProperty(const char* command, char* value, uint32_t length) = 0;
  // V_E_SHORTBUF (-4) leaves the needed length in size.
  virtual int GetProperty(const char* command, char* buffer, uint32_t* size) = 0;
  virtual void* AllocShMem(char* name, uint32_t size) = 0;
  virtual void* GetShMem(char* name) = 0;
  virtual int GetShMemSize(char* name) = 0;
  virtual int FreeShMem(void* block) = 0;
};

#endif
