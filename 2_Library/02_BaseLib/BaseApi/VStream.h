// The byte buffer behind IVStream: one debug-heap block, grown and shrunk in steps of the grow
// size, always zero behind the data. Reads and deletes from the front move a cursor over the
// block instead of the unread bytes, and the rest moves only once half the block lies behind
// the cursor, so a stream read in small steps costs what one pass over it costs. One thread at
// a time.
#ifndef BASEAPI_VSTREAM_H
#define BASEAPI_VSTREAM_H

#include <stdint.h>

#include "BaseApi/IVStream.h"

// Hooks around the buffer's moves; they do nothing (a stream belongs to one thread).
void VStreamMutexInit();
void VStreamMutexUninit();
void VStreamMutexLock();
void VStreamMutexUnlock();

class VStream : public IVStream {
 public:
  VStream();
  VStream(const VStream& other);
  explicit VStream(unsigned char byte);
  VStream(const unsigned char* data, int len);
  ~VStream() override;
  VStream& operator=(const VStream&) = delete;

  unsigned char* GetBasePtr() override { return _basePtr; }
  unsigned char* GetCurrPtr() override { return _currPtr; }
  unsigned char* GetPtr(int pos) override;
  int GetGrowSize() override { return _growSize; }
  void SetGrowSize(int size) override { _growSize = size; }
  uint32_t GetAllocSize() override { return _allocSize; }
  uint32_t GetDataSize() override { return _dataSize; }
  int Peek(int* value) override;
  int Read(int* value) override;
  int Peek(unsigned char* buf, int len) override;
  int Read(unsigned char* buf, int len) override;
  int Write(unsigned char byte) override;
  int Write(int value) override;
  int Write(const char* text) override;
  int Write(const unsigned char* data, int len) override;
  int HexToStream(const char* hex, int pos) override;
  VString StreamToHex(bool spaced) override;
  bool Allocate(uint32_t size) override;
  void SetDataLength(uint32_t len) override;
  int Delete(int count) override;
  int Reset() override;
  int Clear() override;
  bool Copy(IVStream* dest) override;

  // A buffer larger than size (a multiple of the grow size), data kept; the alloc size.
  virtual int ReAllocate(uint32_t size);
  // Shrinks the buffer to the smallest step above size when size covers the data; the alloc
  // size.
  virtual int DeAllocate(uint32_t size);
  virtual void Dump() {}

 private:
  // Moves the data into a new zero-filled block of newSize bytes; false when none was had.
  bool MoveTo(uint32_t newSize);
  // Smallest multiple of the grow size strictly above size; 0 when it does not fit 32 bits.
  uint32_t StepAbove(uint32_t size) const;
  // Bytes of the block from its start to its end.
  uint32_t BlockSize() const { return static_cast<uint32_t>(_basePtr - _block) + _allocSize; }
  // After the cursor moved: gives back room that the bytes behind the cursor hold (see above).
  void Compact();

  unsigned char* _block;    // the block; null while nothing is allocated
  unsigned char* _basePtr;  // the first unread byte (the block's start until a read or delete)
  unsigned char* _currPtr;
  uint32_t _allocSize;      // bytes from _basePtr to the block's end
  uint32_t _dataSize;
  int32_t _growSize;
};

#endif
