// Look-up of the stack's queued and remembered messages by call: every relation the histories
// and the retransmission queue ask about (same message, answer, stop, same call) holds only
// between messages of one Call-ID, so entries are chained per Call-ID digest and a look-up
// walks one call's entries instead of all of them. Chains keep insertion order, so the first
// match in a chain is the first match in the whole collection. Stack thread only.
#ifndef SIPAPI_SIPIDINDEX_H
#define SIPAPI_SIPIDINDEX_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

class ISipID;
class ISipPacket;

// The Call-ID digest of an identity folded to 32 bits; 0 without one.
uint32_t SipIdCallKey(ISipID* id);
// The same for the identity a packet carries.
uint32_t SipPacketCallKey(ISipPacket* packet);

// Node provides: uint32_t indexKey; Node* indexPrev; Node* indexNext. The nodes of a key are
// chained in one bucket (with those of other keys that share it), in insertion order. The table
// doubles when it holds as many nodes as buckets, and moves its old buckets into the new ones a
// few at each insertion or removal: a message never waits for the whole table to be rebuilt
// (tens of milliseconds with a few ten thousand entries), which under load lets the socket's
// queue overflow.
template <class Node>
class SipIdIndex {
 public:
  // At the end of its key's chain.
  void Insert(Node* node, uint32_t key) {
    if (_buckets.empty()) _buckets.assign(kFirstBuckets, Bucket());
    MoveSome();
    if (_old.empty() && _count >= _buckets.size()) {
      _old.swap(_buckets);
      _buckets.assign(_old.size() * 2, Bucket());
      _moved = 0;
    }
    node->indexKey = key;
    Append(BucketOf(key), node);
    ++_count;
  }

  void Remove(Node* node) {
    if (_buckets.empty()) return;
    MoveSome();
    Bucket& bucket = BucketOf(node->indexKey);
    if (node->indexPrev) {
      node->indexPrev->indexNext = node->indexNext;
    } else if (bucket.head == node) {
      bucket.head = node->indexNext;
    } else {
      return;  // not in this index
    }
    if (node->indexNext) {
      node->indexNext->indexPrev = node->indexPrev;
    } else {
      bucket.tail = node->indexPrev;
    }
    node->indexPrev = node->indexNext = nullptr;
    --_count;
  }

  // First entry of the key's chain (then follow Next); null when none.
  Node* First(uint32_t key) const {
    if (_buckets.empty()) return nullptr;
    Node* n = BucketOf(key).head;
    while (n && n->indexKey != key) n = n->indexNext;
    return n;
  }
  // The entry after node in its key's chain; null when none.
  static Node* Next(const Node* node) {
    Node* n = node->indexNext;
    while (n && n->indexKey != node->indexKey) n = n->indexNext;
    return n;
  }

  void Clear() {
    _buckets.clear();
    _old.clear();
    _moved = 0;
    _count = 0;
  }

 private:
  struct Bucket {
    Node* head = nullptr;
    Node* tail = nullptr;
  };
  static constexpr size_t kFirstBuckets = 16;
  // Old buckets moved per insertion or removal: the move ends long before the next doubling.
  static constexpr size_t kMovesPerStep = 2;

  // Where the key's nodes are now: its old bucket until that one has been moved.
  Bucket& BucketOf(uint32_t key) {
    if (!_old.empty()) {
      const size_t old = key & (_old.size() - 1);
      if (old >= _moved) return _old[old];
    }
    return _buckets[key & (_buckets.size() - 1)];
  }
  const Bucket& BucketOf(uint32_t key) const { return const_cast<SipIdIndex*>(this)->BucketOf(key); }

  static void Append(Bucket& bucket, Node* node) {
    node->indexNext = nullptr;
    node->indexPrev = bucket.tail;
    if (bucket.tail) {
      bucket.tail->indexNext = node;
    } else {
      bucket.head = node;
    }
    bucket.tail = node;
  }

  // Every node of an old bucket goes, in order, to the end of its new bucket, which holds only
  // nodes from this old bucket: each key's chain keeps its order.
  void MoveSome() {
    for (size_t i = 0; i < kMovesPerStep && !_old.empty(); ++i) {
      Node* n = _old[_moved].head;
      while (n) {
        Node* next = n->indexNext;
        Append(_buckets[n->indexKey & (_buckets.size() - 1)], n);
        n = next;
      }
      if (++_moved == _old.size()) std::vector<Bucket>().swap(_old);
    }
  }

  std::vector<Bucket> _buckets;  // a power of two of them
  std::vector<Bucket> _old;      // half as many, while their nodes are being moved
  size_t _moved = 0;             // old buckets already moved
  size_t _count = 0;
};

// Insertion-ordered list over the same nodes, indexed per call. Node provides, besides the
// index fields: Node* next; Node* prev. Removal is constant time; freeing is the caller's.
template <class Node>
class SipCallList {
 public:
  Node* Head() const { return _head; }
  int32_t Count() const { return _count; }

    void Append(Node* node, uint32_t key) {
    node->next = nullptr;
    node->prev = _tail;
    if (_tail) {
      _tail->next = node;
    } else {
      _head = node;
    }
    _tail = node;
    _index.Insert(node, key);
    ++_count;
  }

  void Unlink(Node* node) {
    _index.Remove(node);
    if (node->prev) {
      node->prev->next = node->next;
    } else {
      _head = node->next;
    }
    if (node->next) {
      node->next->prev = node->prev;
    } else {
      _tail = node->prev;
    }
    node->next = node->prev = nullptr;
    --_count;
  }

  // The first node of the call key, in insertion order, for which match(node) holds.
  template <class Match>
  Node* Find(uint32_t key, Match match) const {
    for (Node* n = _index.First(key); n; n = SipIdIndex<Node>::Next(n)) {
      if (match(n)) return n;
    }
    return nullptr;
  }

 private:
  Node* _head = nullptr;
  Node* _tail = nullptr;
  int32_t _count = 0;
  SipIdIndex<Node> _index;
};

#endif
