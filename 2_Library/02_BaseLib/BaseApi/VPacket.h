// IVPacket over two streams: the packet's bytes and a scratch stream for the typed pops.
#ifndef BASEAPI_VPACKET_H
#define BASEAPI_VPACKET_H

#include <stdint.h>

#include "BaseApi/IVPacket.h"
#include "BaseApi/IVStream.h"
#include "BaseApi/VRefPtr.h"

class VPacket : public IVPacket {
 public:
  VPacket() = default;
  ~VPacket() override = default;
  VPacket(const VPacket&) = delete;
  VPacket& operator=(const VPacket&) = delete;

  bool PreCreate() override;
  IVStream* GetStream() override;
  int SetStream(const unsigned char* source, int len) override;
  int SetStream(IVStream* source) override;
  int PopFront(IVStream* out) override;
  int PopFront(VString& out) override;
  int PopFront(uint16_t& out) override;
  int PopFront(uint32_t& out) override;
  int PushBack(const unsigned char* data, int len) override;
  int PushBack(const char* text) override;
  int PushBack(const char* name, const unsigned char* data, int len) override;
  int PushBack(const char* name, const char* value) override;
  int PushBack(uint16_t number) override;
  int PushBack(uint32_t number) override;
  void Reset() override;
  void Clear() override;
  bool Copy(IVPacket* dest) override;

 private:
  // The payload of the front item into the scratch stream (grown in steps of growSize).
  int PopToTemp(int growSize);
  void RollBack(uint32_t size);

  VRefPtr<IVStream> _stream;
  VRefPtr<IVStream> _streamTemp;
};

#endif
