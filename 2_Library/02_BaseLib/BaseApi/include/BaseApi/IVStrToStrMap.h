// Text-to-text map with a fixed number of hash buckets, which also keeps its keys in the order
// they were first added. Made by IBaseApi::CreateStrToStrMap; one thread at a time.
#ifndef BASEAPI_IVSTRTOSTRMAP_H
#define BASEAPI_IVSTRTOSTRMAP_H

#include "BaseApi/IRef.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class IVStrToStrMap : public IRef {
 public:
  // False, with value untouched, when the key is absent.
  virtual bool Get(const VString& key, VString& value) const = 0;
  // Replaces the value of a present key (its place in the key list stays) or adds the entry;
  // false only when the entry cannot be allocated.
  virtual bool Set(const VString& key, const VString& value) = 0;
  virtual bool Remove(const VString& key) = 0;
  virtual void Clear() = 0;
  // The map's own key list, in insertion order.
  virtual Vector<VString>& Keys() = 0;
  virtual int Size() const = 0;
};

#endif
