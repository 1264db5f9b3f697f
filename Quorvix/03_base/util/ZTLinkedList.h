// Doubly linked list of opaque pointers whose nodes come from pooled chunks, so steady traffic
// through a list allocates nothing. Owned by one thread or used under its owner's lock.
#pragma once

#include "ZTObject.h"
#include "ZTTypes.h"

struct ZTLinkedNode {
  ZTLinkedNode* prev;
  ZTLinkedNode* next;
  zt_data data;
};

// One heap block: the link to the next chunk, then n nodes.
class ZTDataChunk {
 public:
  static ZTDataChunk* create(zt_u32 n);
  ZTLinkedNode* getData();
  void freeChunkChain();

  ZTDataChunk* m_next;

 private:
  ZTDataChunk() = delete;
};

class ZTLinkedList : public ZTObject {
 public:
  ZTLinkedList(zt_u32 blockSize, bool fixed);
  ~ZTLinkedList();
  ZTLinkedList(const ZTLinkedList&) = delete;
  ZTLinkedList& operator=(const ZTLinkedList&) = delete;

  zt_u32 getCount() const { return m_count; }
  bool isEmpty() const { return m_count == 0; }
  void setBlockSize(zt_u32 blockSize) { m_block_size = blockSize; }
  zt_u32 getBlockSize() const { return m_block_size; }

  zt_data getHead() const;
  zt_data getTail() const;
  zt_data removeHead();
  zt_data removeTail();
  zt_pos addHead(zt_data data);
  zt_pos addTail(zt_data data);
  zt_pos insertBefore(zt_pos pos, zt_data data);
  zt_pos insertAfter(zt_pos pos, zt_data data);

  zt_pos getHeadPos() const { return m_node_head; }
  zt_pos getTailPos() const { return m_node_tail; }
  zt_data getNext(zt_pos& pos) const;
  zt_data getPrev(zt_pos& pos) const;
  zt_data getAt(zt_pos pos) const;

#if ZT_MEDIA_BUILD
  zt_data changeAt(zt_pos pos, zt_data data);
  zt_data removeAt(zt_pos pos);
#else
  bool changeAt(zt_pos pos, zt_data data, void*& old);
  bool removeAt(zt_pos pos, void*& old);
#endif

  zt_pos find(zt_data data, zt_pos startPos = nullptr) const;
  void clear();

 private:
  friend class ZTLinkedListProbe;  // tests look at the chunk chain

  ZTLinkedNode* takeNode();
  void giveNode(ZTLinkedNode* node);
  bool addChunk();
  bool unlink(ZTLinkedNode* node);

  ZTLinkedNode* m_node_head;
  ZTLinkedNode* m_node_tail;
  ZTLinkedNode* m_node_free;
  ZTDataChunk* m_chunks;
  zt_u32 m_count;
  zt_u32 m_block_size;
  zt_bool m_fixed;
};
