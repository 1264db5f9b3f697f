// The list behind IVPtrList: nodes come from VPlex blocks of m_nBlockSize nodes and are
// recycled through a free chain; an emptied list gives its blocks back to the heap.
#ifndef BASEAPI_VPTRLIST_H
#define BASEAPI_VPTRLIST_H

#include "BaseApi/IVPtrList.h"

struct VPlex;

class VPtrList : public IVPtrList {
 public:
  struct CNode {
    CNode* pNext;
    CNode* pPrev;
    void* data;
  };

  explicit VPtrList(int nBlockSize);
  ~VPtrList() override;
  VPtrList(const VPtrList&) = delete;
  VPtrList& operator=(const VPtrList&) = delete;

  int GetCount() const override { return m_nCount; }
  int GetSize() const override { return m_nCount; }
  bool IsEmpty() const override { return m_nCount == 0; }

  void*& GetHead() override;
  void* GetHead() const override;
  void*& GetTail() override;
  void* GetTail() const override;

  void* RemoveHead() override;
  void* RemoveTail() override;

  __VPOSITION* AddHead(void* newElement) override;
  __VPOSITION* AddTail(void* newElement) override;
  void AddHead(IVPtrList* newList) override;
  void AddTail(IVPtrList* newList) override;

  void RemoveAll() override;

  __VPOSITION* GetHeadPosition() const override;
  __VPOSITION* GetTailPosition() const override;
  void*& GetNext(__VPOSITION*& position) override;
  void* GetNext(__VPOSITION*& position) const override;
  void*& GetPrev(__VPOSITION*& position) override;
  void* GetPrev(__VPOSITION*& position) const override;

  void*& GetAt(__VPOSITION* position) override;
  void* GetAt(__VPOSITION* position) const override;
  void SetAt(__VPOSITION* position, void* newElement) override;
  void RemoveAt(__VPOSITION* position) override;

  __VPOSITION* InsertBefore(__VPOSITION* position, void* newElement) override;
  __VPOSITION* InsertAfter(__VPOSITION* position, void* newElement) override;

  __VPOSITION* Find(void* searchValue, __VPOSITION* startAfter) const override;
  __VPOSITION* FindIndex(int index) const override;

 protected:
  // A node from the free chain (a new block when it is empty), or null when no block can be
  // had; the count grows only for a node handed out.
  CNode* NewNode(CNode* pPrev, CNode* pNext);
  void FreeNode(CNode* pNode);

 private:
  CNode* m_pNodeHead;
  CNode* m_pNodeTail;
  int m_nCount;
  CNode* m_pNodeFree;
  VPlex* m_pPlex;
  int m_nBlockSize;
};

#endif
