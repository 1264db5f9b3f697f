// File-system operations by name (rename, remove, exists, status) over the platform layer.
// The stateless singleton of IBaseApi::GetFileMgr; any thread.
#ifndef BASEAPI_IVFILEMGR_H
#define BASEAPI_IVFILEMGR_H

#include "BaseApi/IRef.h"
#include "QH_Types.h"

class IVFileMgr : public IRef {
 public:
  virtual int Rename(const char* oldName, const char* newName) = 0;
  virtual int Remove(const char* filename) = 0;
  // 0 when the file exists, V_E_NOTFOUND when not.
  virtual int Exist(const char* filename) = 0;
  virtual int GetStatus(const char* filename, VFILE_STATUS& status) = 0;
};

#endif
