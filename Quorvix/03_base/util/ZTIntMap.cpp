// Client SDK build only: the media engine's copy of the runtime has no maps.
#if !ZT_MEDIA_BUILD

#include "ZTIntMap.h"

#include "ZTCheck.h"

struct ZTIntMap::Entry : public ZTObject {
  zt_u32 key;
  void* value;
};

ZTIntMap::ZTIntMap() : m_destroyer(nullptr), m_category(0), m_count(0) {}

ZTIntMap::~ZTIntMap() {
  reset();
}

bool ZTIntMap::init(ZT_MAPDESTROYER destroyer, zt_u32 buckets) {
  if (m_category != 0) {
    ZT_LOGW("already initialized");
    return false;
  }
  if (buckets < 2) {
    ZT_LOGW("too small category (use >2)");
    return false;
  }
  if (buckets > 20) {
    ZT_LOGD("too large category (use <=20");
  }
  if (!m_lists.alloc(buckets, nullptr)) {
    ZTAllocFail();
    return false;
  }
  for (zt_u32 i = 0; i < buckets; ++i) {
    m_lists[i] = new ZTLinkedList(16, false);
    if (!m_lists[i]) {
      ZTAllocFail();
      for (zt_u32 j = 0; j < i; ++j) {
        delete m_lists[j];
      }
      m_lists.reset();
      return false;
    }
  }
  m_category = buckets;
  m_count = 0;
  m_destroyer = destroyer;
  return true;
}

zt_s32 ZTIntMap::put(zt_u32 key, void* data) {
  if (ZT_IS_BAD_PTR(data)) {
    return -1;
  }
  if (m_category == 0) {
    ZT_LOGW("not initialized");
    return -1;
  }
  ZTLinkedList* list = m_lists[key % m_category];
  if (!list) {
    ZT_LOGW("list is NULL");
    return -1;
  }
  zt_pos pos = list->getHeadPos();
  while (pos) {
    const Entry* entry = static_cast<Entry*>(list->getNext(pos));
    if (entry && entry->key == key) {
      ZT_LOGW("key conflict");
      return -11;
    }
  }
  Entry* entry = new Entry;
  if (!entry) {
    ZTAllocFail();
    return -1;
  }
  entry->key = key;
  entry->value = data;
  if (!list->addTail(entry)) {
    delete entry;
    return -1;
  }
  ++m_count;
  return 0;
}

void* ZTIntMap::find(zt_u32 key) {
  return lookup(key, false);
}

void* ZTIntMap::pop(zt_u32 key) {
  return lookup(key, true);
}

void* ZTIntMap::lookup(zt_u32 key, bool remove) {
  if (m_category == 0) {
    ZT_LOGW("not initialized");
    return nullptr;
  }
  if (m_count == 0) {
    return nullptr;
  }
  ZTLinkedList* list = m_lists[key % m_category];
  if (!list) {
    ZT_LOGW("list is NULL");
    return nullptr;
  }
  zt_pos pos = list->getHeadPos();
  while (pos) {
    zt_pos at = pos;
    Entry* entry = static_cast<Entry*>(list->getNext(pos));
    if (!entry || entry->key != key) {
      continue;
    }
    void* value = entry->value;
    if (remove) {
      void* old = nullptr;
      list->removeAt(at, old);
      delete entry;
      --m_count;
    }
    return value;
  }
  ZT_LOGD("no data with key %u", key);
  return nullptr;
}

void ZTIntMap::reset() {
  for (zt_u32 i = 0; i < m_lists.getSize(); ++i) {
    ZTLinkedList* list = m_lists[i];
    if (!list) {
      continue;
    }
    while (!list->isEmpty()) {
      Entry* entry = static_cast<Entry*>(list->removeHead());
      if (!entry) {
        continue;
      }
      if (m_destroyer) {
        m_destroyer(this, entry->key, entry->value);
      }
      delete entry;
    }
    delete list;
    m_lists[i] = nullptr;
  }
  m_lists.reset();
  m_category = 0;
  m_count = 0;
  m_destroyer = nullptr;
}

#endif
