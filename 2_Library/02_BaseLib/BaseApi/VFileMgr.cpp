#include "VFileMgr.h"

#include "BaseApi/VLog.h"
#include "QH_File.h"

namespace {

constexpr uint32_t kFileMask = 0x2u;

#define FILEMGR_LOG(call, ...) V_LOG(call, "BaseApi", 1, kFileMask, __VA_ARGS__)

}  // namespace

int VFileMgr::Rename(const char* oldName, const char* newName) {
  V_CHECK_PARAM(oldName != NULL, "BaseApi", kFileMask, oldName, V_E_BADFILENAME);
  V_CHECK_PARAM(newName != NULL, "BaseApi", kFileMask, newName, V_E_BADFILENAME);
  FILEMGR_LOG(DBG, "(oldName:%s, newName:%s)", oldName, newName);
  int ret = QH_FsRename(oldName, newName);
  if (ret != V_E_SUCCESS) FILEMGR_LOG(ERR, "ret:%d", ret);
  return ret;
}

int VFileMgr::Remove(const char* filename) {
  V_CHECK_PARAM(filename != NULL, "BaseApi", kFileMask, filename, V_E_BADFILENAME);
  FILEMGR_LOG(DBG, "(filename:%s)", filename);
  int ret = QH_FsRemove(filename);
  if (ret != V_E_SUCCESS) FILEMGR_LOG(ERR, "ret:%d", ret);
  return ret;
}

int VFileMgr::Exist(const char* filename) {
  V_CHECK_PARAM(filename != NULL, "BaseApi", kFileMask, filename, V_E_BADFILENAME);
  FILEMGR_LOG(DBG, "Exist() (filename:%s)", filename);
  int ret = QH_FsExist(filename);
  if (ret != V_E_SUCCESS) FILEMGR_LOG(WARN, "Exist() ret:%d", ret);
  return ret;
}

int VFileMgr::GetStatus(const char* filename, VFILE_STATUS& status) {
  V_CHECK_PARAM(filename != NULL, "BaseApi", kFileMask, filename, V_E_BADFILENAME);
  VFILE_STATUS found;
  int ret = QH_FsGetStatus(filename, &found);
  if (ret != V_E_SUCCESS) {
    FILEMGR_LOG(ERR, "ret:%d", ret);
    return ret;
  }
  status = found;
  return V_E_SUCCESS;
}
