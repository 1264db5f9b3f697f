#include "VPtrList.h"

#include "BaseApi/VAssert.h"
#include "VPlex.h"

namespace {

using CNode = VPtrList::CNode;

CNode* NodeAt(__VPOSITION* position) { return reinterpret_cast<CNode*>(position); }
__VPOSITION* PositionOf(CNode* node) { return reinterpret_cast<__VPOSITION*>(node); }

// What an accessor hands out for a missing node: a slot of its own, never list memory.
void*& Spare() {
  thread_local void* spare;
  spare = nullptr;
  return spare;
}

}  // namespace

VPtrList::VPtrList(int nBlockSize)
    : m_pNodeHead(nullptr),
      m_pNodeTail(nullptr),
      m_nCount(0),
      m_pNodeFree(nullptr),
      m_pPlex(nullptr),
      m_nBlockSize(nBlockSize) {
  V_ASSERT_EXP(nBlockSize > 0, "nBlockSize > 0");
}

VPtrList::~VPtrList() { RemoveAll(); }

VPtrList::CNode* VPtrList::NewNode(CNode* pPrev, CNode* pNext) {
  if (!m_pNodeFree) {
    VPlex* block = VPlex::Create(m_pPlex, m_nBlockSize, static_cast<int>(sizeof(CNode)));
    if (block) {
      // Threaded from the end so that the lowest address is handed out first.
      CNode* node = static_cast<CNode*>(block->data()) + (m_nBlockSize - 1);
      for (int i = m_nBlockSize - 1; i >= 0; --i, --node) {
        node->pNext = m_pNodeFree;
        m_pNodeFree = node;
      }
    }
  }
  V_ASSERT_EXP(m_pNodeFree != nullptr, "m_pNodeFree != __null");
  if (!m_pNodeFree) return nullptr;
  CNode* node = m_pNodeFree;
  m_pNodeFree = m_pNodeFree->pNext;
  node->pPrev = pPrev;
  node->pNext = pNext;
  node->data = nullptr;
  ++m_nCount;
  return node;
}

void VPtrList::FreeNode(CNode* pNode) {
  pNode->pNext = m_pNodeFree;
  m_pNodeFree = pNode;
  --m_nCount;
  if (m_nCount == 0) RemoveAll();
}

void VPtrList::RemoveAll() {
  m_pNodeHead = nullptr;
  m_pNodeTail = nullptr;
  m_nCount = 0;
  m_pNodeFree = nullptr;
  if (m_pPlex) m_pPlex->FreeDataChain();
  m_pPlex = nullptr;
}

void*& VPtrList::GetHead() {
  V_ASSERT_EXP(m_pNodeHead != nullptr, "m_pNodeHead != __null");
  return m_pNodeHead ? m_pNodeHead->data : Spare();
}

void* VPtrList::GetHead() const {
  V_ASSERT_EXP(m_pNodeHead != nullptr, "m_pNodeHead != __null");
  return m_pNodeHead ? m_pNodeHead->data : nullptr;
}

void*& VPtrList::GetTail() {
  V_ASSERT_EXP(m_pNodeTail != nullptr, "m_pNodeTail != __null");
  return m_pNodeTail ? m_pNodeTail->data : Spare();
}

void* VPtrList::GetTail() const {
  V_ASSERT_EXP(m_pNodeTail != nullptr, "m_pNodeTail != __null");
  return m_pNodeTail ? m_pNodeTail->data : nullptr;
}

void* VPtrList::RemoveHead() {
  V_ASSERT_EXP(m_pNodeHead != nullptr, "m_pNodeHead != __null");
  V_ASSERT_EXP(m_pNodeHead != nullptr, "((m_pNodeHead) != __null)");
  if (!m_pNodeHead) return nullptr;
  CNode* old = m_pNodeHead;
  void* element = old->data;
  m_pNodeHead = old->pNext;
  if (m_pNodeHead) {
    m_pNodeHead->pPrev = nullptr;
  } else {
    m_pNodeTail = nullptr;
  }
  FreeNode(old);
  return element;
}

void* VPtrList::RemoveTail() {
  V_ASSERT_EXP(m_pNodeTail != nullptr, "m_pNodeTail != __null");
  V_ASSERT_EXP(m_pNodeTail != nullptr, "((m_pNodeTail) != __null)");
  if (!m_pNodeTail) return nullptr;
  CNode* old = m_pNodeTail;
  void* element = old->data;
  m_pNodeTail = old->pPrev;
  if (m_pNodeTail) {
    m_pNodeTail->pNext = nullptr;
  } else {
    m_pNodeHead = nullptr;
  }
  FreeNode(old);
  return element;
}

__VPOSITION* VPtrList::AddHead(void* newElement) {
  CNode* node = NewNode(nullptr, m_pNodeHead);
  if (!node) return nullptr;
  node->data = newElement;
  if (m_pNodeHead) {
    m_pNodeHead->pPrev = node;
  } else {
    m_pNodeTail = node;
  }
  m_pNodeHead = node;
  return PositionOf(node);
}

__VPOSITION* VPtrList::AddTail(void* newElement) {
  CNode* node = NewNode(m_pNodeTail, nullptr);
  if (!node) return nullptr;
  node->data = newElement;
  if (m_pNodeTail) {
    m_pNodeTail->pNext = node;
  } else {
    m_pNodeHead = node;
  }
  m_pNodeTail = node;
  return PositionOf(node);
}

// Both walks take as many steps as the other list had elements when they began, so a list
// given itself doubles once instead of chasing the nodes it adds.
void VPtrList::AddHead(IVPtrList* newList) {
  V_ASSERT_EXP(newList != nullptr, "pNewList != __null");
  if (!newList) return;
  int count = newList->GetCount();
  __VPOSITION* position = newList->GetTailPosition();
  for (int i = 0; i < count && position; ++i) AddHead(newList->GetPrev(position));
}

void VPtrList::AddTail(IVPtrList* newList) {
  V_ASSERT_EXP(newList != nullptr, "pNewList != __null");
  if (!newList) return;
  int count = newList->GetCount();
  __VPOSITION* position = newList->GetHeadPosition();
  for (int i = 0; i < count && position; ++i) AddTail(newList->GetNext(position));
}

__VPOSITION* VPtrList::GetHeadPosition() const { return PositionOf(m_pNodeHead); }

__VPOSITION* VPtrList::GetTailPosition() const { return PositionOf(m_pNodeTail); }

void*& VPtrList::GetNext(__VPOSITION*& position) {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  if (!node) return Spare();
  position = PositionOf(node->pNext);
  return node->data;
}

void* VPtrList::GetNext(__VPOSITION*& position) const {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  if (!node) return nullptr;
  position = PositionOf(node->pNext);
  return node->data;
}

void*& VPtrList::GetPrev(__VPOSITION*& position) {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  if (!node) return Spare();
  position = PositionOf(node->pPrev);
  return node->data;
}

void* VPtrList::GetPrev(__VPOSITION*& position) const {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  if (!node) return nullptr;
  position = PositionOf(node->pPrev);
  return node->data;
}

void*& VPtrList::GetAt(__VPOSITION* position) {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  return node ? node->data : Spare();
}

void* VPtrList::GetAt(__VPOSITION* position) const {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  return node ? node->data : nullptr;
}

void VPtrList::SetAt(__VPOSITION* position, void* newElement) {
  CNode* node = NodeAt(position);
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  if (node) node->data = newElement;
}

void VPtrList::RemoveAt(__VPOSITION* position) {
  CNode* old = NodeAt(position);
  V_ASSERT_EXP(old != nullptr, "((pOldNode) != __null)");
  if (!old) return;
  if (old == m_pNodeHead) {
    m_pNodeHead = old->pNext;
  } else {
    V_ASSERT_EXP(old->pPrev != nullptr, "((pOldNode->pPrev) != __null)");
    if (old->pPrev) old->pPrev->pNext = old->pNext;
  }
  if (old == m_pNodeTail) {
    m_pNodeTail = old->pPrev;
  } else {
    V_ASSERT_EXP(old->pNext != nullptr, "((pOldNode->pNext) != __null)");
    if (old->pNext) old->pNext->pPrev = old->pPrev;
  }
  FreeNode(old);
}

__VPOSITION* VPtrList::InsertBefore(__VPOSITION* position, void* newElement) {
  if (!position) return AddHead(newElement);
  CNode* old = NodeAt(position);
  CNode* node = NewNode(old->pPrev, old);
  if (!node) return nullptr;
  node->data = newElement;
  if (old->pPrev) {
    old->pPrev->pNext = node;
  } else {
    V_ASSERT_EXP(old == m_pNodeHead, "pOldNode == m_pNodeHead");
    m_pNodeHead = node;
  }
  old->pPrev = node;
  return PositionOf(node);
}

__VPOSITION* VPtrList::InsertAfter(__VPOSITION* position, void* newElement) {
  if (!position) return AddTail(newElement);
  CNode* old = NodeAt(position);
  CNode* node = NewNode(old, old->pNext);
  if (!node) return nullptr;
  node->data = newElement;
  if (old->pNext) {
    old->pNext->pPrev = node;
  } else {
    V_ASSERT_EXP(old == m_pNodeTail, "pOldNode == m_pNodeTail");
    m_pNodeTail = node;
  }
  old->pNext = node;
  return PositionOf(node);
}

__VPOSITION* VPtrList::Find(void* searchValue, __VPOSITION* startAfter) const {
  CNode* node = startAfter ? NodeAt(startAfter)->pNext : m_pNodeHead;
  for (; node; node = node->pNext) {
    if (node->data == searchValue) return PositionOf(node);
  }
  return nullptr;
}

__VPOSITION* VPtrList::FindIndex(int index) const {
  if (index < 0 || index >= m_nCount) return nullptr;
  CNode* node = m_pNodeHead;
  while (index-- > 0 && node) node = node->pNext;
  V_ASSERT_EXP(node != nullptr, "((pNode) != __null)");
  return PositionOf(node);
}
