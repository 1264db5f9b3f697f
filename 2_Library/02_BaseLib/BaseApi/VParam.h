// IVParam over a string-keyed map of value records on the debug heap; the map's key list
// gives the entries' order.
#ifndef BASEAPI_VPARAM_H
#define BASEAPI_VPARAM_H

#include <stdint.h>

#include "BaseApi/IVParam.h"
#include "BaseApi/VStrToPtrMap.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

// The value of one entry.
struct Param_Data {
  uint32_t type = 0;
  uintptr_t scalar = 0;     // PT_INT and PT_PTR
  Vector<VString> values;  // PT_STR: one text; PT_STRS: the list; PT_BIN, PT_INT64: the bytes
};

class VParam : public IVParam {
 public:
  VParam();
  ~VParam() override;
  VParam(const VParam&) = delete;
  VParam& operator=(const VParam&) = delete;

  bool PreCreate() override;
  int GetCount() override;
  bool RemoveAt(int index) override;
  bool RemoveAt(const char* name) override;
  void RemoveAll() override;
  bool GetValueName(int index, VString& name) override;
  int GetValueType(int index) override;
  int GetValueType(const char* name) override;
  bool GetValue(int index, VString& value) override;
  bool GetValue(const char* name, VString& value) override;
  void SetValue(const char* name, const char* value) override;
  bool GetValue(int index, Vector<VString>& list) override;
  bool GetValue(const char* name, Vector<VString>& list) override;
  void SetValue(const char* name, const Vector<VString>& list) override;
  bool GetValue(int index, int& value) override;
  bool GetValue(const char* name, int& value) override;
  void SetValue(const char* name, int value) override;
  void SetValue(const char* name, unsigned int value) override;
  bool GetValue(int index, int64_t& value) override;
  bool GetValue(const char* name, int64_t& value) override;
  void SetValue(const char* name, int64_t value) override;
  bool GetValue(int index, IVStream* stream) override;
  bool GetValue(const char* name, IVStream* stream) override;
  bool GetValue(const char* name, unsigned char*& data, int& length) override;
  void SetValue(const char* name, const unsigned char* data, int length) override;
  void SetValue(const char* name, IVStream* stream) override;
  bool GetValue(int index, void*& value) override;
  bool GetValue(const char* name, void*& value) override;
  void SetValue(const char* name, void* value) override;
  bool Copy(IVParam* dest) override;
  int Encode(IVPacket* packet) override;
  int Decode(IVPacket* packet) override;
  void PrintParamData() override;

 private:
  Param_Data* Find(const char* name) const;
  // The name at index, or null outside 0 .. count - 1.
  const char* NameAt(int index);
  // Stores a record of the type with the given values (already built, so a value taken from
  // this bag itself survives the replacement).
  void Store(const char* name, uint32_t type, bool setScalar, uintptr_t scalar,
             const Vector<VString>& values);

  VStrToPtrMap<void*> _params;
};

#endif
