// Small hash map from 32-bit keys to pointers over pooled lists (timer manager records,
// connections and calls by identifier). Not locked: used under its owner's lock.
#pragma once

#include "ZTLinkedList.h"
#include "ZTArray.h"
#include "ZTObject.h"
#include "ZTTypes.h"

class ZTIntMap;
typedef void (*ZT_MAPDESTROYER)(ZTIntMap* map, zt_u32 key, void* value);

class ZTIntMap : public ZTObject {
 public:
  ZTIntMap();
  ~ZTIntMap();
  ZTIntMap(const ZTIntMap&) = delete;
  ZTIntMap& operator=(const ZTIntMap&) = delete;

  bool init(ZT_MAPDESTROYER destroyer, zt_u32 buckets);
  // 0 stored; -1 refused; -11 the key is present (the old value stays).
  zt_s32 put(zt_u32 key, void* data);
  void* find(zt_u32 key);
  void* pop(zt_u32 key);
  zt_u32 getCount() const { return m_count; }
  bool isEmpty() const { return m_count == 0; }
  // Drops every entry through the destroyer; the map must be initialised again afterwards.
  void reset();

 private:
  struct Entry;
  void* lookup(zt_u32 key, bool remove);

  ZT_MAPDESTROYER m_destroyer;
  zt_u32 m_category;
  zt_u32 m_count;
  ZTArray<ZTLinkedList*> m_lists;
};
