#include "BaseApi/VRBTree.h"

namespace {

constexpr uintptr_t kBlack = 1;
constexpr uintptr_t kLowBits = 3;

VRBNode* Parent(const VRBNode* n) { return reinterpret_cast<VRBNode*>(n->parentColor & ~kLowBits); }
bool IsBlack(const VRBNode* n) { return (n->parentColor & kBlack) != 0; }
bool IsRed(const VRBNode* n) { return !IsBlack(n); }
// Missing children count as black.
bool IsRedNode(const VRBNode* n) { return n && IsRed(n); }
void SetRed(VRBNode* n) { n->parentColor &= ~kBlack; }
void SetBlack(VRBNode* n) { n->parentColor |= kBlack; }
void SetColorOf(VRBNode* n, const VRBNode* from) {
  n->parentColor = (n->parentColor & ~kBlack) | (from->parentColor & kBlack);
}
// Keeps the node's own two low bits.
void SetParent(VRBNode* n, VRBNode* p) {
  n->parentColor = (n->parentColor & kLowBits) | reinterpret_cast<uintptr_t>(p);
}

// The slot that points to old (its parent's child slot or the root) now points to now.
void ChangeChild(VRBNode* old, VRBNode* now, VRBNode* parent, VRBRoot* root) {
  if (!parent) {
    root->node = now;
  } else if (parent->left == old) {
    parent->left = now;
  } else {
    parent->right = now;
  }
}

void RotateLeft(VRBNode* x, VRBRoot* root) {
  VRBNode* y = x->right;
  VRBNode* parent = Parent(x);
  x->right = y->left;
  if (y->left) SetParent(y->left, x);
  y->left = x;
  SetParent(y, parent);
  ChangeChild(x, y, parent, root);
  SetParent(x, y);
}

void RotateRight(VRBNode* x, VRBRoot* root) {
  VRBNode* y = x->left;
  VRBNode* parent = Parent(x);
  x->left = y->right;
  if (y->right) SetParent(y->right, x);
  y->right = x;
  SetParent(y, parent);
  ChangeChild(x, y, parent, root);
  SetParent(x, y);
}

void EraseColor(VRBNode* c, VRBNode* p, VRBRoot* root) {
  while ((!c || IsBlack(c)) && c != root->node) {
    if (p->left == c) {
      VRBNode* w = p->right;
      if (IsRed(w)) {
        SetBlack(w);
        SetRed(p);
        RotateLeft(p, root);
        w = p->right;
      }
      if (!IsRedNode(w->left) && !IsRedNode(w->right)) {
        SetRed(w);
        c = p;
        p = Parent(c);
      } else {
        if (!IsRedNode(w->right)) {
          SetBlack(w->left);
          SetRed(w);
          RotateRight(w, root);
          w = p->right;
        }
        SetColorOf(w, p);
        SetBlack(p);
        if (w->right) SetBlack(w->right);
        RotateLeft(p, root);
        c = root->node;
        break;
      }
    } else {
      VRBNode* w = p->left;
      if (IsRed(w)) {
        SetBlack(w);
        SetRed(p);
        RotateRight(p, root);
        w = p->left;
      }
      if (!IsRedNode(w->left) && !IsRedNode(w->right)) {
        SetRed(w);
        c = p;
        p = Parent(c);
      } else {
        if (!IsRedNode(w->left)) {
          SetBlack(w->right);
          SetRed(w);
          RotateLeft(w, root);
          w = p->left;
        }
        SetColorOf(w, p);
        SetBlack(p);
        if (w->left) SetBlack(w->left);
        RotateRight(p, root);
        c = root->node;
        break;
      }
    }
  }
  if (c) SetBlack(c);
}

bool OutsideTree(const VRBNode* n) { return n->parentColor == reinterpret_cast<uintptr_t>(n); }

}  // namespace

void VRBInsertColor(VRBNode* node, VRBRoot* root) {
  VRBNode* n = node;
  VRBNode* p;
  while ((p = Parent(n)) != nullptr && IsRed(p)) {
    VRBNode* g = Parent(p);
    if (p == g->left) {
      VRBNode* u = g->right;
      if (IsRedNode(u)) {
        SetBlack(u);
        SetBlack(p);
        SetRed(g);
        n = g;
        continue;
      }
      if (p->right == n) {
        RotateLeft(p, root);
        VRBNode* t = p;
        p = n;
        n = t;
      }
      SetBlack(p);
      SetRed(g);
      RotateRight(g, root);
    } else {
      VRBNode* u = g->left;
      if (IsRedNode(u)) {
        SetBlack(u);
        SetBlack(p);
        SetRed(g);
        n = g;
        continue;
      }
      if (p->left == n) {
        RotateRight(p, root);
        VRBNode* t = p;
        p = n;
        n = t;
      }
      SetBlack(p);
      SetRed(g);
      RotateLeft(g, root);
    }
  }
  SetBlack(root->node);
}

void VRBErase(VRBNode* node, VRBRoot* root) {
  VRBNode* z = node;
  VRBNode* c;
  VRBNode* p;
  bool black;
  if (!z->left || !z->right) {
    c = z->left ? z->left : z->right;
    p = Parent(z);
    black = IsBlack(z);
    if (c) SetParent(c, p);
    ChangeChild(z, c, p, root);
  } else {
    VRBNode* s = z->right;
    while (s->left) s = s->left;
    c = s->right;
    p = Parent(s);
    black = IsBlack(s);
    if (c) SetParent(c, p);
    if (p == z) {
      z->right = c;
      p = s;
    } else {
      p->left = c;
    }
    s->parentColor = z->parentColor;
    s->right = z->right;
    s->left = z->left;
    ChangeChild(z, s, Parent(z), root);
    SetParent(z->left, s);
    if (z->right) SetParent(z->right, s);
  }
  if (black) EraseColor(c, p, root);
}

VRBNode* VRBFirst(const VRBRoot* root) {
  VRBNode* n = root->node;
  if (!n) return nullptr;
  while (n->left) n = n->left;
  return n;
}

VRBNode* VRBLast(const VRBRoot* root) {
  VRBNode* n = root->node;
  if (!n) return nullptr;
  while (n->right) n = n->right;
  return n;
}

VRBNode* VRBNext(const VRBNode* node) {
  if (OutsideTree(node)) return nullptr;
  if (node->right) {
    VRBNode* n = node->right;
    while (n->left) n = n->left;
    return n;
  }
  VRBNode* parent;
  while ((parent = Parent(node)) != nullptr && node == parent->right) node = parent;
  return parent;
}

VRBNode* VRBPrev(const VRBNode* node) {
  if (OutsideTree(node)) return nullptr;
  if (node->left) {
    VRBNode* n = node->left;
    while (n->right) n = n->right;
    return n;
  }
  VRBNode* parent;
  while ((parent = Parent(node)) != nullptr && node == parent->left) node = parent;
  return parent;
}

void VRBReplaceNode(VRBNode* victim, VRBNode* replacement, VRBRoot* root) {
  VRBNode* parent = Parent(victim);
  ChangeChild(victim, replacement, parent, root);
  if (victim->left) SetParent(victim->left, replacement);
  if (victim->right) SetParent(victim->right, replacement);
  *replacement = *victim;
}
