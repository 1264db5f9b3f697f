#include "ZTLinkedList.h"

#include <cstdint>
#include <cstdlib>

#include "ZTCheck.h"

ZTDataChunk* ZTDataChunk::create(zt_u32 n) {
  const uint64_t head = sizeof(ZTDataChunk*);
  // On the 32-bit target the node block can exceed the address space.
  const uint64_t bytes = head + static_cast<uint64_t>(n) * sizeof(ZTLinkedNode);
  if (n == 0 || bytes != static_cast<size_t>(bytes)) {
    return nullptr;
  }
  void* block = malloc(static_cast<size_t>(bytes));
  if (!block) {
    return nullptr;
  }
  ZTDataChunk* chunk = static_cast<ZTDataChunk*>(block);
  chunk->m_next = nullptr;
  return chunk;
}

ZTLinkedNode* ZTDataChunk::getData() {
  return reinterpret_cast<ZTLinkedNode*>(reinterpret_cast<char*>(this) + sizeof(ZTDataChunk*));
}

void ZTDataChunk::freeChunkChain() {
  ZTDataChunk* chunk = this;
  while (chunk) {
    ZTDataChunk* next = chunk->m_next;
    free(chunk);
    chunk = next;
  }
}

ZTLinkedList::ZTLinkedList(zt_u32 blockSize, bool fixed)
    : m_node_head(nullptr),
      m_node_tail(nullptr),
      m_node_free(nullptr),
      m_chunks(nullptr),
      m_count(0),
      m_block_size(blockSize),
      m_fixed(fixed) {
  if (m_fixed) {
    bool ret = addChunk();
    ZT_ASSERT(ret);
  }
}

ZTLinkedList::~ZTLinkedList() {
  if (m_chunks) {
    m_chunks->freeChunkChain();
  }
}

bool ZTLinkedList::addChunk() {
  ZTDataChunk* chunk = ZTDataChunk::create(m_block_size);
  if (!chunk) {
#if ZT_MEDIA_BUILD
    void* p = chunk;
    ZT_ASSERT(p != NULL);
#else
    ZTAllocFail();
#endif
    return false;
  }
  chunk->m_next = m_chunks;
  m_chunks = chunk;
  // Push in reverse so the chunk's first node is handed out first.
  ZTLinkedNode* nodes = chunk->getData();
  for (zt_u32 i = m_block_size; i > 0; --i) {
    nodes[i - 1].next = m_node_free;
    m_node_free = &nodes[i - 1];
  }
  return true;
}

ZTLinkedNode* ZTLinkedList::takeNode() {
  if (!((m_count + 1 > 0) || ZTCheckFailed("m_count > 0", __FILE__, __LINE__, __func__))) {
    return nullptr;
  }
  if (!m_node_free) {
    if (m_fixed || !addChunk()) {
      return nullptr;
    }
  }
  ZTLinkedNode* node = m_node_free;
  m_node_free = node->next;
  node->prev = nullptr;
  node->next = nullptr;
  node->data = nullptr;
  return node;
}

void ZTLinkedList::giveNode(ZTLinkedNode* node) {
  node->prev = nullptr;
  node->data = nullptr;
  node->next = m_node_free;
  m_node_free = node;
  --m_count;
  if (m_count == 0 && !m_fixed && m_chunks) {
    m_chunks->freeChunkChain();
    m_chunks = nullptr;
    m_node_free = nullptr;
  }
}

zt_data ZTLinkedList::getHead() const {
  return m_node_head ? m_node_head->data : nullptr;
}

zt_data ZTLinkedList::getTail() const {
  return m_node_tail ? m_node_tail->data : nullptr;
}

zt_data ZTLinkedList::removeHead() {
  ZTLinkedNode* node = m_node_head;
  if (!node || !unlink(node)) {
    return nullptr;
  }
  zt_data data = node->data;
  giveNode(node);
  return data;
}

zt_data ZTLinkedList::removeTail() {
  ZTLinkedNode* node = m_node_tail;
  if (!node || !unlink(node)) {
    return nullptr;
  }
  zt_data data = node->data;
  giveNode(node);
  return data;
}

zt_pos ZTLinkedList::addHead(zt_data data) {
  ZTLinkedNode* node = takeNode();
  if (!node) {
    return nullptr;
  }
  node->data = data;
  node->next = m_node_head;
  if (m_node_head) {
    m_node_head->prev = node;
  } else {
    m_node_tail = node;
  }
  m_node_head = node;
  ++m_count;
  return node;
}

zt_pos ZTLinkedList::addTail(zt_data data) {
  ZTLinkedNode* node = takeNode();
  if (!node) {
    return nullptr;
  }
  node->data = data;
  node->prev = m_node_tail;
  if (m_node_tail) {
    m_node_tail->next = node;
  } else {
    m_node_head = node;
  }
  m_node_tail = node;
  ++m_count;
  return node;
}

zt_pos ZTLinkedList::insertBefore(zt_pos pos, zt_data data) {
  if (!pos) {
    return addHead(data);
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  if (!node->prev && !ZT_ASSERT(node == m_node_head)) {
    return nullptr;
  }
  ZTLinkedNode* added = takeNode();
  if (!added) {
    return nullptr;
  }
  added->data = data;
  added->prev = node->prev;
  added->next = node;
  if (node->prev) {
    node->prev->next = added;
  } else {
    m_node_head = added;
  }
  node->prev = added;
  ++m_count;
  return added;
}

zt_pos ZTLinkedList::insertAfter(zt_pos pos, zt_data data) {
  if (!pos) {
    return addTail(data);
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  if (!node->next && !ZT_ASSERT(node == m_node_tail)) {
    return nullptr;
  }
  ZTLinkedNode* added = takeNode();
  if (!added) {
    return nullptr;
  }
  added->data = data;
  added->next = node->next;
  added->prev = node;
  if (node->next) {
    node->next->prev = added;
  } else {
    m_node_tail = added;
  }
  node->next = added;
  ++m_count;
  return added;
}

zt_data ZTLinkedList::getNext(zt_pos& pos) const {
  if (!pos) {
    return nullptr;
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  pos = node->next;
  return node->data;
}

zt_data ZTLinkedList::getPrev(zt_pos& pos) const {
  if (!pos) {
    return nullptr;
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  pos = node->prev;
  return node->data;
}

zt_data ZTLinkedList::getAt(zt_pos pos) const {
  return pos ? static_cast<ZTLinkedNode*>(pos)->data : nullptr;
}

#if ZT_MEDIA_BUILD
zt_data ZTLinkedList::changeAt(zt_pos pos, zt_data data) {
  if (!pos) {
    return nullptr;
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  zt_data old = node->data;
  node->data = data;
  return old;
}

zt_data ZTLinkedList::removeAt(zt_pos pos) {
  if (!pos) {
    return nullptr;
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  if (!unlink(node)) {
    return nullptr;
  }
  zt_data old = node->data;
  giveNode(node);
  return old;
}
#else
bool ZTLinkedList::changeAt(zt_pos pos, zt_data data, void*& old) {
  if (ZT_IS_BAD_PTR(pos)) {
    return false;
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  old = node->data;
  node->data = data;
  return true;
}

bool ZTLinkedList::removeAt(zt_pos pos, void*& old) {
  if (ZT_IS_BAD_PTR(pos)) {
    return false;
  }
  ZTLinkedNode* node = static_cast<ZTLinkedNode*>(pos);
  if (!unlink(node)) {
    return false;
  }
  old = node->data;
  giveNode(node);
  return true;
}
#endif

// Detaches node from its neighbours; the count and the free list are left to giveNode.
bool ZTLinkedList::unlink(ZTLinkedNode* node) {
  if (!((m_count - 1 != (zt_u32)(-1)) || ZTCheckFailed("m_count != (zt_u32)(-1)", __FILE__, __LINE__, __func__))) {
    return false;
  }
  if (node != m_node_head && !ZT_ASSERT(node->prev != NULL)) {
    return false;
  }
  if (node != m_node_tail && !ZT_ASSERT(node->next != NULL)) {
    return false;
  }
  if (node == m_node_head) {
    m_node_head = node->next;
  } else {
    node->prev->next = node->next;
  }
  if (node == m_node_tail) {
    m_node_tail = node->prev;
  } else {
    node->next->prev = node->prev;
  }
  return true;
}

zt_pos ZTLinkedList::find(zt_data data, zt_pos startPos) const {
  ZTLinkedNode* node = startPos ? static_cast<ZTLinkedNode*>(startPos) : m_node_head;
  for (; node; node = node->next) {
    if (node->data == data) {
      return node;
    }
  }
  return nullptr;
}

void ZTLinkedList::clear() {
  if (m_chunks) {
    m_chunks->freeChunkChain();
  }
  m_chunks = nullptr;
  m_node_free = nullptr;
  m_node_head = nullptr;
  m_node_tail = nullptr;
  m_count = 0;
  if (m_fixed) {
    bool ret = addChunk();
    ZT_ASSERT(ret);
  }
}
