#include "VSimplePacket.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "BaseApi/VLog.h"
#include "BaseApi/VNew.h"

namespace {

#define PACKET_LOG(call, ...) V_LOG(call, "BaseApi", 1, 0x80000000u, __VA_ARGS__)

constexpr unsigned kBytesPerDumpLine = 16;

}  // namespace

VSimplePacket::~VSimplePacket() { FreeData(); }

void VSimplePacket::FreeData() {
  if (_data) {
    QH_SetFileLine(__FILE__, __LINE__);
    V_Free(_data);
    _data = nullptr;
  }
  _dataLength = 0;
}

bool VSimplePacket::put_Data(unsigned char* data, unsigned int length) {
  if (!data && length > 0) {
    FreeData();
    V_LOG_BAD_PARAM_RET("BaseApi", 1, 0x80000000u, "data", false);
    return false;
  }
  // The extra zero byte must not wrap the size round to a tiny block.
  uint64_t size = static_cast<uint64_t>(length) + 1;
  unsigned char* block = nullptr;
  if (size <= UINT32_MAX) {
    block = static_cast<unsigned char*>(V_AllocDbg(static_cast<uint32_t>(size), __FILE__, __LINE__));
  }
  if (!block) {
    FreeData();
    PACKET_LOG(ERR, "Error : [TovraPacket] memory allocation failed!\n");
    return false;
  }
  // Copied before the old block goes: the bytes may be the packet's own.
  if (length > 0) memcpy(block, data, length);
  block[length] = 0;
  FreeData();
  _data = block;
  _dataLength = length;
  return true;
}

void VSimplePacket::Dump() const {
  PACKET_LOG(DBG, "TovraPacket begins..............\n");
  char line[kBytesPerDumpLine * 3 + 1];
  for (unsigned at = 0; at < _dataLength; at += kBytesPerDumpLine) {
    unsigned used = 0;
    for (unsigned i = at; i < _dataLength && i < at + kBytesPerDumpLine; ++i) {
      used += static_cast<unsigned>(snprintf(line + used, sizeof line - used, "%02x ", _data[i]));
    }
    line[used] = 0;
    PACKET_LOG(DBG, "%s\n", line);
  }
  PACKET_LOG(DBG, "TovraPacket ends..............\n");
}
