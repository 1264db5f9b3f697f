// A block of equal-sized elements from the debug heap, with its header in front of the storage;
// blocks chain to the one obtained before them. The node store of VPtrList.
#ifndef BASEAPI_VPLEX_H
#define BASEAPI_VPLEX_H

struct VPlex {
  VPlex* pNext;

  // A new block of nMax elements of cbElement bytes put in front of head (and made head);
  // null when either size is not positive or the heap has no block.
  static VPlex* Create(VPlex*& head, int nMax, int cbElement);
  void* data() { return this + 1; }
  // Frees this block and every block after it; nothing for a null chain.
  void FreeDataChain();
};

#endif
