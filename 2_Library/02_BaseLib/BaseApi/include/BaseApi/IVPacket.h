// A queue of length-prefixed items in a byte stream: each item is a 4-byte length, least
// significant byte first, and its payload; numbers inside are in network order. Made by
// IBaseApi::CreatePacket; one thread at a time (no lock).
#ifndef BASEAPI_IVPACKET_H
#define BASEAPI_IVPACKET_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"

class IVStream;

class IVPacket : public IRef {
 public:
  // Makes the packet's streams; false when they cannot be had.
  virtual bool PreCreate() = 0;
  // The packet's own bytes (no reference added): what is written there is packet content.
  virtual IVStream* GetStream() = 0;
  // Replaces the content by a copy of items that end exactly at len; len, or 0 when refused
  // (the packet is then empty after a failed structure check).
  virtual int SetStream(const unsigned char* source, int len) = 0;
  virtual int SetStream(IVStream* source) = 0;
  // Take the front item: the payload bytes taken (> 0), 0 when the packet or the item is
  // empty, -1 when the item cannot be read. Numbers too short leave the out value alone.
  virtual int PopFront(IVStream* out) = 0;
  virtual int PopFront(VString& out) = 0;
  virtual int PopFront(uint16_t& out) = 0;
  virtual int PopFront(uint32_t& out) = 0;
  // Append items: the bytes appended with their prefixes, 0 on failure. len -1 takes data as
  // a zero-terminated text.
  virtual int PushBack(const unsigned char* data, int len) = 0;
  virtual int PushBack(const char* text) = 0;
  // Two items, or nothing when the name or the data is missing or empty.
  virtual int PushBack(const char* name, const unsigned char* data, int len) = 0;
  virtual int PushBack(const char* name, const char* value) = 0;
  virtual int PushBack(uint16_t number) = 0;
  virtual int PushBack(uint32_t number) = 0;
  // Empty both streams, keeping (Reset) or freeing (Clear) their storage.
  virtual void Reset() = 0;
  virtual void Clear() = 0;
  // Loads this packet's bytes into dest; false when dest refused them (an empty packet).
  virtual bool Copy(IVPacket* dest) = 0;
};

#endif
