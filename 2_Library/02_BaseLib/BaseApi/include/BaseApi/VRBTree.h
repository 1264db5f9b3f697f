// Intrusive red-black tree of the base library: the caller embeds a VRBNode in its objects,
// links a new node where its own key comparison says, then lets VRBInsertColor rebalance.
// The functions never allocate, compare, lock or log; one thread per tree at a time.
#ifndef BASEAPI_VRBTREE_H
#define BASEAPI_VRBTREE_H

#include <stdint.h>

struct VRBNode {
  // Parent address with the colour in bit 0 (0 red, 1 black); bit 1 is carried unchanged.
  // No parent (bits 2 and up zero) marks the root. Holding the node's own address marks a
  // node outside any tree.
  uintptr_t parentColor;
  VRBNode* right;
  VRBNode* left;
};

struct VRBRoot {
  VRBNode* node;
};

// After the caller linked node as a red leaf (parentColor = parent address, children null).
void VRBInsertColor(VRBNode* node, VRBRoot* root);
// Unlinks node and rebalances; the node's own fields are left as they were.
void VRBErase(VRBNode* node, VRBRoot* root);
VRBNode* VRBFirst(const VRBRoot* root);
VRBNode* VRBLast(const VRBRoot* root);
VRBNode* VRBNext(const VRBNode* node);
VRBNode* VRBPrev(const VRBNode* node);
// Puts replacement in victim's place without rebalancing; the caller keeps the key order.
void VRBReplaceNode(VRBNode* victim, VRBNode* replacement, VRBRoot* root);

#endif
