// Chained hash map behind IVStrToStrMap: the bucket of a key is the sum of its bytes modulo the
// bucket count fixed at creation; entries are debug-heap nodes owned by the map.
#ifndef BASEAPI_VSTRTOSTRMAP_H
#define BASEAPI_VSTRTOSTRMAP_H

#include "BaseApi/IVStrToStrMap.h"
#include "BaseApi/VString.h"
#include "BaseApi/Vector.h"

class VStrToStrMap : public IVStrToStrMap {
 public:
  struct VNode {
    VNode(const VString& k, const VString& v) : key(k), value(v), next(nullptr) {}
    VString key;
    VString value;
    VNode* next;
  };

  explicit VStrToStrMap(long mapSize);
  ~VStrToStrMap() override;
  VStrToStrMap(const VStrToStrMap&) = delete;
  VStrToStrMap& operator=(const VStrToStrMap&) = delete;

  bool Get(const VString& key, VString& value) const override;
  bool Set(const VString& key, const VString& value) override;
  bool Remove(const VString& key) override;
  void Clear() override;
  Vector<VString>& Keys() override { return _keys; }
  int Size() const override { return static_cast<int>(_keys.Size()); }

 protected:
  // The key's node or null; lastInChain (when given) receives the bucket's last node.
  VNode* LookUp(const VString& key, VNode** lastInChain) const;
  long CalcHash(const VString& key) const;
  bool Remove(const VString& key, bool dropKey);

 private:
  Vector<VNode*> _buckets;
  long _mapSize;
  Vector<VString> _keys;
};

#endif
