// The library loader behind IBaseApi::CreateDllLoader: the platform's application instance,
// the loaded library's handle and name. A loaded library is unloaded on destruction.
#ifndef BASEAPI_VDLLLOADER_H
#define BASEAPI_VDLLLOADER_H

#include "BaseApi/IVDllLoader.h"
#include "BaseApi/VString.h"

class VDllLoader : public IVDllLoader {
 public:
  explicit VDllLoader(void* appInstance) : m_appInstance(appInstance) {}
  ~VDllLoader() override;
  VDllLoader(const VDllLoader&) = delete;
  VDllLoader& operator=(const VDllLoader&) = delete;

  int Load(const char* filename) override;
  void* GetFunction(const char* funcName) override;
  int Unload() override;
  const char* GetDllName() const override { return m_filename; }
  void* GetDllInstance() const override { return m_dllInstance; }
  void* GetAppInstance() const override { return m_appInstance; }

  // Logs (VERBOSE) every line of the process's memory map that names the library.
  virtual void DumpMemoryMap(const char* filename);

 private:
  VString m_filename;
  void* m_appInstance;
  void* m_dllInstance = nullptr;
};

#endif
