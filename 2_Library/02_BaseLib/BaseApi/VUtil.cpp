#include "VUtil.h"

#include <errno.h>

#include "BaseApi/VLog.h"
#include "BaseApi/VString.h"
#include "QH_Memory.h"
#include "QH_Property.h"
#include "QH_System.h"
#include "QH_Types.h"

namespace {

#define UTIL_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0x80000000u, __VA_ARGS__)

const char* OrNull(const char* text) { return text ? text : "NULL"; }

// Hexadecimal text of a new identifier into buffer (at least 17 bytes).
bool GuidText(char* buffer) {
  uint64_t value = 0;
  if (QH_SysCreateGUID(&value) != V_E_SUCCESS) return false;
  ulltoa(value, buffer, 16);
  return true;
}

}  // namespace

const char* VUtil::CreateGuid() {
  static char text[24];
  return GuidText(text) ? text : nullptr;
}

bool VUtil::CreateGuid(uint64_t& value) { return QH_SysCreateGUID(&value) == V_E_SUCCESS; }

bool VUtil::CreateGuid(VString& text) {
  char buffer[24];
  if (!GuidText(buffer)) return false;
  text = buffer;
  return true;
}

int VUtil::ExecApp(void* appInstance, const char* path, int argc, const char** argv,
                   void** process) {
  int r = QH_SysExecProc(appInstance, path, argc, const_cast<char**>(argv));
  if (r != 0) UTIL_LOG(DBG, "errno:%d", errno);
  return r;
}

int VUtil::IsAliveApp(void* appInstance, void* process, bool* alive) {
  int flag = alive ? *alive : 0;
  int r = QH_SysIsAliveProc(appInstance, process, alive ? &flag : nullptr);
  if (alive) *alive = flag != 0;
  return r;
}

int VUtil::SetProperty(const char* command, char* value, uint32_t length) {
  int r = QH_SpiSetProperty(command, value, length);
  if (r != 0) UTIL_LOG(ERR, "QH_SpiSetProperty() fail, cmd:%s, ret:%d", OrNull(command), r);
  return r;
}

int VUtil::GetProperty(const char* command, char* buffer, uint32_t* size) {
  uint32_t given = size ? *size : 0;
  int r = QH_SpiGetProperty(command, buffer, size);
  if (r == V_E_SHORTBUF) {
    UTIL_LOG(ERR, "QH_SpiGetProperty() fail, cmd:%s, buflen %d must be longer than %d!",
             OrNull(command), static_cast<int>(given), size ? static_cast<int>(*size) : 0);
  } else if (r != 0) {
    UTIL_LOG(ERR, "QH_SpiGetProperty() fail, cmd:%s, ret:%d", OrNull(command), r);
  }
  return r;
}

void* VUtil::AllocShMem(char* name, uint32_t size) {
  void* block = QH_MemAllocShared(name, size);
  if (!block) {
    UTIL_LOG(ERR, "QH_MemAllocShared() fail, name:%s, size:%d", OrNull(name),
             static_cast<int>(size));
  }
  return block;
}

void* VUtil::GetShMem(char* name) {
  void* block = QH_MemGetSharedPtr(name);
  if (!block) UTIL_LOG(ERR, "QH_MemGetSharedPtr() fail, name:%s", OrNull(name));
  return block;
}

int VUtil::GetShMemSize(char* name) {
  int r = static_cast<int>(QH_MemGetSharedSize(name));
  if (r == -1) UTIL_LOG(ERR, "QH_MemGetSharedSize() fail, name:%s", OrNull(name));
  return r;
}

int VUtil::FreeShMem(void* block) {
  int r = QH_MemFreeShared(block);
  if (r == -1) {
    UTIL_LOG(ERR, "QH_MemFreeShared() fail, buf:0x%x",
             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
  }
  return r;
}
