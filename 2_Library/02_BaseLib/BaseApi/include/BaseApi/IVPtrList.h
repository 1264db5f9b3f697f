// Doubly linked list of untyped pointers addressed by opaque positions; the list never owns
// what its elements point to. Made by IBaseApi::CreatePtrList; one thread at a time.
#ifndef BASEAPI_IVPTRLIST_H
#define BASEAPI_IVPTRLIST_H

#include "BaseApi/IRef.h"

// A position is a node of the list; null stands for no node. Valid until its node is removed.
struct __VPOSITION;

class IVPtrList : public IRef {
 public:
  virtual int GetCount() const = 0;
  virtual int GetSize() const = 0;
  virtual bool IsEmpty() const = 0;

  virtual void*& GetHead() = 0;
  virtual void* GetHead() const = 0;
  virtual void*& GetTail() = 0;
  virtual void* GetTail() const = 0;

  virtual void* RemoveHead() = 0;
  virtual void* RemoveTail() = 0;

  virtual __VPOSITION* AddHead(void* newElement) = 0;
  virtual __VPOSITION* AddTail(void* newElement) = 0;
  // All elements of the other list, in their order, in front of / behind this list's.
  virtual void AddHead(IVPtrList* newList) = 0;
  virtual void AddTail(IVPtrList* newList) = 0;

  virtual void RemoveAll() = 0;

  virtual __VPOSITION* GetHeadPosition() const = 0;
  virtual __VPOSITION* GetTailPosition() const = 0;
  // The element at position; position moves to the next (previous) node, null at the end.
  virtual void*& GetNext(__VPOSITION*& position) = 0;
  virtual void* GetNext(__VPOSITION*& position) const = 0;
  virtual void*& GetPrev(__VPOSITION*& position) = 0;
  virtual void* GetPrev(__VPOSITION*& position) const = 0;

  virtual void*& GetAt(__VPOSITION* position) = 0;
  virtual void* GetAt(__VPOSITION* position) const = 0;
  virtual void SetAt(__VPOSITION* position, void* newElement) = 0;
  virtual void RemoveAt(__VPOSITION* position) = 0;

  // A null position means AddHead (InsertBefore) or AddTail (InsertAfter).
  virtual __VPOSITION* InsertBefore(__VPOSITION* position, void* newElement) = 0;
  virtual __VPOSITION* InsertAfter(__VPOSITION* position, void* newElement) = 0;

  // First node holding the element (by address) after startAfter, or from the head.
  virtual __VPOSITION* Find(void* searchValue, __VPOSITION* startAfter) const = 0;
  // Node number index from the head; null outside 0 .. count-1.
  virtual __VPOSITION* FindIndex(int index) const = 0;
};

#endif
