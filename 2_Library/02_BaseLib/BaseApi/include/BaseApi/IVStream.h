// Growable byte buffer of the IMS side: bytes are appended at the end and consumed from the
// front, so the data always starts at GetBasePtr(). Made by IBaseApi::CreateStream; one thread
// at a time (no lock). The statics convert between bytes and hexadecimal text.
#ifndef BASEAPI_IVSTREAM_H
#define BASEAPI_IVSTREAM_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVStream : public IRef {
 public:
  virtual unsigned char* GetBasePtr() = 0;
  // End of the data, where the next write goes.
  virtual unsigned char* GetCurrPtr() = 0;
  // GetBasePtr() + pos for 0 <= pos <= data size, else null (with an assertion line).
  virtual unsigned char* GetPtr(int pos) = 0;
  virtual int GetGrowSize() = 0;
  virtual void SetGrowSize(int size) = 0;
  virtual uint32_t GetAllocSize() = 0;
  virtual uint32_t GetDataSize() = 0;
  // The first four bytes in host order; 4, or 0 when fewer are held.
  virtual int Peek(int* value) = 0;
  virtual int Read(int* value) = 0;
  // Up to len bytes from the front; the count copied.
  virtual int Peek(unsigned char* buf, int len) = 0;
  virtual int Read(unsigned char* buf, int len) = 0;
  // Appends; the bytes appended (0 when nothing could be).
  virtual int Write(unsigned char byte) = 0;
  virtual int Write(int value) = 0;
  // The text without its terminator.
  virtual int Write(const char* text) = 0;
  virtual int Write(const unsigned char* data, int len) = 0;
  virtual int HexToStream(const char* hex, int pos) = 0;
  virtual VString StreamToHex(bool spaced) = 0;
  // Room for size bytes; the stream is left empty.
  virtual bool Allocate(uint32_t size) = 0;
  // Moves the end within the buffer (len below the alloc size); the bytes are not cleared.
  virtual void SetDataLength(uint32_t len) = 0;
  // Removes count bytes from the front; the number removed.
  virtual int Delete(int count) = 0;
  // Empties the stream and shrinks a large buffer; the alloc size afterwards.
  virtual int Reset() = 0;
  // Frees the buffer; the alloc size it had.
  virtual int Clear() = 0;
  // dest becomes a copy of this stream's data.
  virtual bool Copy(IVStream* dest) = 0;

  // Hexadecimal digits of hex from index pos, in pairs (other characters skipped, a lone last
  // nibble dropped), appended to stream; the number of bytes appended.
  static int HexToStream(const char* hex, IVStream* stream, int pos);
  // The same into out: exactly outLen bytes (decoded bytes, then zeros) when anything was
  // decoded; min(decoded, outLen).
  static int HexToStream(const char* hex, unsigned char* out, int outLen, int pos);
  // Two upper-case digits per byte, a blank between bytes when spaced.
  static VString StreamToHex(const unsigned char* data, int len, bool spaced);
};

#endif
