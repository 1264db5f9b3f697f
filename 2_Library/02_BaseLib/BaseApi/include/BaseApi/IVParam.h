// A bag of named, typed values kept in the order their names were first set; it can be
// written into a packet and read back. Made by IBaseApi::CreateParam; one thread at a time.
#ifndef BASEAPI_IVPARAM_H
#define BASEAPI_IVPARAM_H

#include <stdint.h>

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class IVPacket;
class IVStream;

// Value types; 0 for a name that is not present.
enum : int { PT_INT = 1, PT_STR = 2, PT_STRS = 3, PT_BIN = 4, PT_PTR = 5, PT_INT64 = 6 };

class IVParam : public IRef {
 public:
  virtual bool PreCreate() = 0;
  virtual int GetCount() = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual bool RemoveAt(const char* name) = 0;
  virtual void RemoveAll() = 0;
  // Getters return true when a value of their type was found; by index means by the name at
  // that place. Out values are left alone on failure unless noted.
  virtual bool GetValueName(int index, VString& name) = 0;  // name emptied first
  virtual int GetValueType(int index) = 0;
  virtual int GetValueType(const char* name) = 0;
  virtual bool GetValue(int index, VString& value) = 0;
  virtual bool GetValue(const char* name, VString& value) = 0;  // value emptied first
  virtual void SetValue(const char* name, const char* value) = 0;
  virtual bool GetValue(int index, Vector<VString>& list) = 0;
  virtual bool GetValue(const char* name, Vector<VString>& list) = 0;  // list emptied first
  virtual void SetValue(const char* name, const Vector<VString>& list) = 0;
  virtual bool GetValue(int index, int& value) = 0;
  virtual bool GetValue(const char* name, int& value) = 0;
  virtual void SetValue(const char* name, int value) = 0;
  virtual void SetValue(const char* name, unsigned int value) = 0;
  virtual bool GetValue(int index, int64_t& value) = 0;
  virtual bool GetValue(const char* name, int64_t& value) = 0;
  virtual void SetValue(const char* name, int64_t value) = 0;
  virtual bool GetValue(int index, IVStream* stream) = 0;
  virtual bool GetValue(const char* name, IVStream* stream) = 0;  // stream reset first
  // data points at the bag's own copy, valid until the entry is set again or removed.
  virtual bool GetValue(const char* name, unsigned char*& data, int& length) = 0;
  virtual void SetValue(const char* name, const unsigned char* data, int length) = 0;
  virtual void SetValue(const char* name, IVStream* stream) = 0;
  virtual bool GetValue(int index, void*& value) = 0;
  virtual bool GetValue(const char* name, void*& value) = 0;
  // An opaque pointer, never dereferenced, copied or encoded.
  virtual void SetValue(const char* name, void* value) = 0;
  // Sets every entry but pointers and 64-bit integers into dest.
  virtual bool Copy(IVParam* dest) = 0;
  // Appends the "PA" ... "AP" form to the packet; the bytes appended.
  virtual int Encode(IVPacket* packet) = 0;
  // Replaces the content by the entries read from the packet: the total length of their
  // names, or -1 for a missing signature or length.
  virtual int Decode(IVPacket* packet) = 0;
  // One DEBUG line per entry.
  virtual void PrintParamData() = 0;
};

#endif
