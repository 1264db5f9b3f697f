// The file-system operations behind IBaseApi::GetFileMgr: checks and log lines around the
// platform's calls by name. No state.
#ifndef BASEAPI_VFILEMGR_H
#define BASEAPI_VFILEMGR_H

#include "BaseApi/IVFileMgr.h"

class VFileMgr : public IVFileMgr {
 public:
  VFileMgr() = default;
  ~VFileMgr() override = default;
  VFileMgr(const VFileMgr&) = delete;
  VFileMgr& operator=(const VFileMgr&) = delete;

  int Rename(const char* oldName, const char* newName) override;
  int Remove(const char* filename) override;
  int Exist(const char* filename) override;
  int GetStatus(const char* filename, VFILE_STATUS& status) override;
};

#endif
