/*
 * Keeps string pairs in a fixed number of hash chains, beside a list of the keys. Set and Get find
 * entries through LookUp, while Clear works from the key list instead of scanning buckets. The two
 * must stay in step: each linked node has one entry in _keys.
 */
#include "VStrToStrMap.h"

#include "BaseApi/VAssert.h"
#include "BaseApi/VNew.h"

VStrToStrMap::VStrToStrMap(long mapSize) : _mapSize(mapSize) {
  V_ASSERT_EXP(mapSize > 0, "mapSize > 0");
  // A map without buckets could not hash at all: it gets one chain.
  if (_mapSize < 1) _mapSize = 1;
  // Size 0 marks a map without buckets: Get, Set and Remove return false before CalcHash could
  // divide by zero.
  if (!_buckets.Resize(static_cast<uint32_t>(_mapSize))) _mapSize = 0;
}

VStrToStrMap::~VStrToStrMap() { Clear(); }

long VStrToStrMap::CalcHash(const VString& key) const {
  unsigned long sum = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key.GetConstData()); *p; ++p) {
    // Byte order does not count: with 10 buckets "ab" and "ba" both sum to 195 and share bucket 5,
    // where Compare tells them apart.
    sum += *p;
  }
  return static_cast<long>(sum % static_cast<unsigned long>(_mapSize));
}

VStrToStrMap::VNode* VStrToStrMap::LookUp(const VString& key, VNode** lastInChain) const {
  // After a miss this holds the chain's tail, or null for an empty chain, which tells Set where to
  // link.
  if (lastInChain) *lastInChain = nullptr;
  if (_mapSize < 1) return nullptr;  // the bucket vector could not be had
  VNode* node = _buckets[static_cast<uint32_t>(CalcHash(key))];
  for (; node; node = node->next) {
    if (node->key.Compare(key) == 0) return node;
    if (lastInChain) *lastInChain = node;
  }
  return nullptr;
}

bool VStrToStrMap::Get(const VString& key, VString& value) const {
  VNode* node = LookUp(key, nullptr);
  if (!node) return false;
  value = node->value;
  return true;
}

bool VStrToStrMap::Set(const VString& key, const VString& value) {
  if (_mapSize < 1) return false;
  VNode* last = nullptr;
  VNode* node = LookUp(key, &last);
  if (node) {
    node->value = value;
    return true;
  }
  node = V_NEW(VNode, key, value);
  if (!node) return false;
  uint32_t bucket = static_cast<uint32_t>(CalcHash(key));
  if (!_keys.PushBack(key)) {
    V_DELETE(node);  // an entry the key list does not name could never be cleared
    return false;
  }
  if (last) {
    last->next = node;
  } else {
    _buckets[bucket] = node;
  }
  return true;
}

bool VStrToStrMap::Remove(const VString& key) { return Remove(key, true); }

bool VStrToStrMap::Remove(const VString& key, bool dropKey) {
  if (_mapSize < 1) return false;
  uint32_t bucket = static_cast<uint32_t>(CalcHash(key));
  VNode* prev = nullptr;
  for (VNode* node = _buckets[bucket]; node; prev = node, node = node->next) {
    if (node->key.Compare(key) != 0) continue;
    if (prev) {
      prev->next = node->next;
    } else {
      _buckets[bucket] = node->next;
    }
    if (dropKey) _keys.Remove(key);
    V_DELETE(node);
    return true;
  }
  return false;
}

void VStrToStrMap::Clear() {
  // The key list must not shrink while it is indexed, so Remove leaves it alone here.
  for (uint32_t i = 0; i < _keys.Size(); ++i) Remove(_keys[i], false);
  _keys.Clear();
}
