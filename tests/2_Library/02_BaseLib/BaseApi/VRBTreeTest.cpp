/*
 * Tests an intrusive red-black tree in which the caller owns the nodes and does the search and
 * linking, while the library recolours, rotates, erases and walks. The helpers here play the
 * caller: they link an item by key, pass it on for balancing, and check the tree's rules on their
 * own by recursion. Items must stay at a fixed address while they are linked, which decides how
 * each test stores them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "BaseApi/VRBTree.h"

namespace {

struct Item {
  VRBNode node;  // first, so a node address is the item's address
  int key;
  // Set where equal keys have to be told apart by the sequence in which they were linked.
  int order;
};

Item* ItemOf(VRBNode* n) { return reinterpret_cast<Item*>(n); }
// One word holds the parent's address and the colour. The two low bits are free because nodes are
// aligned to at least 4 bytes, and they must be masked off before the value is used as a pointer.
VRBNode* ParentOf(const VRBNode* n) { return reinterpret_cast<VRBNode*>(n->parentColor & ~uintptr_t{3}); }
// Bit 0 set means black, so a black child of a node at 0x1000 stores 0x1001. A missing child
// counts as black, which the red-black rules require.
bool Black(const VRBNode* n) { return !n || (n->parentColor & 1) != 0; }

// The caller's link step: equal keys go right, after the ones already there.
void Insert(VRBRoot* root, Item* item) {
  // Points at the slot to fill, not at a node, so an empty tree and a left or right child need no
  // separate cases.
  VRBNode** link = &root->node;
  VRBNode* parent = nullptr;
  while (*link) {
    parent = *link;
    link = item->key < ItemOf(parent)->key ? &parent->left : &parent->right;
  }
  // The aligned address leaves the colour bit clear, so the new node starts red and black heights
  // do not change yet. The links must be complete before the balancing call, which climbs through
  // the parent.
  item->node.parentColor = reinterpret_cast<uintptr_t>(parent);
  item->node.left = item->node.right = nullptr;
  *link = &item->node;
  VRBInsertColor(&item->node, root);
}

// Black height of the subtree, or -1 when a red-black rule or a parent link is broken.
int Check(const VRBNode* n, const VRBNode* parent) {
  // An empty subtree counts as height 1, which keeps valid results above zero and apart from -1. A
  // single black root gives 2.
  if (!n) return 1;
  if (ParentOf(n) != parent) return -1;
  if (!Black(n) && (!Black(n->left) || !Black(n->right))) return -1;
  int l = Check(n->left, n);
  int r = Check(n->right, n);
  // Both sides must have the same number of black nodes on every path; a -1 from below is passed
  // up unchanged.
  if (l < 0 || r < 0 || l != r) return -1;
  return l + (Black(n) ? 1 : 0);
}

// Checks the root's colour separately, since Check accepts a red node at the top. An empty tree is
// valid: Check returns 1.
bool Valid(const VRBRoot& root) {
  if (root.node && !Black(root.node)) return false;
  return Check(root.node, nullptr) > 0;
}

std::vector<int> KeysForward(const VRBRoot& root) {
  std::vector<int> keys;
  for (VRBNode* n = VRBFirst(&root); n; n = VRBNext(n)) keys.push_back(ItemOf(n)->key);
  return keys;
}

std::vector<int> KeysBackward(const VRBRoot& root) {
  std::vector<int> keys;
  for (VRBNode* n = VRBLast(&root); n; n = VRBPrev(n)) keys.push_back(ItemOf(n)->key);
  return keys;
}

// Counts nodes on the longest path, so a single node has height 1.
int Height(const VRBNode* n) { return n ? 1 + std::max(Height(n->left), Height(n->right)) : 0; }

TEST(VRBTreeTest, AscendingInsertionStaysBalancedAndWalksInOrder) {
  // Sized once in advance: a vector that grew would move the items and leave the tree pointing at
  // their old places.
  std::vector<Item> items(1000);
  VRBRoot root{nullptr};
  for (int i = 0; i < 1000; ++i) {
    items[i].key = i + 1;
    Insert(&root, &items[i]);
  }
  ASSERT_TRUE(Valid(root));
  // Sorted input would make a chain of 1000 nodes without balancing. The limit for a red-black
  // tree is about 19.9.
  EXPECT_LE(Height(root.node), 20);  // 2 log2(1001)
  EXPECT_EQ(ItemOf(VRBFirst(&root))->key, 1);
  EXPECT_EQ(ItemOf(VRBLast(&root))->key, 1000);
  std::vector<int> expected(1000);
  for (int i = 0; i < 1000; ++i) expected[i] = i + 1;
  EXPECT_EQ(KeysForward(root), expected);
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(KeysBackward(root), expected);
  EXPECT_EQ(VRBNext(VRBLast(&root)), nullptr);
  EXPECT_EQ(VRBPrev(VRBFirst(&root)), nullptr);
}

TEST(VRBTreeTest, EqualKeysComeOutInLinkOrder) {
  Item items[6] = {};
  const int keys[6] = {5, 3, 5, 5, 1, 3};
  VRBRoot root{nullptr};
  for (int i = 0; i < 6; ++i) {
    items[i].key = keys[i];
    items[i].order = i;
    Insert(&root, &items[i]);
  }
  std::vector<int> order;
  for (VRBNode* n = VRBFirst(&root); n; n = VRBNext(n)) order.push_back(ItemOf(n)->order);
  // The keys come out as 1, 3, 3, 5, 5, 5. Among the threes item 1 precedes 5, and the fives keep
  // 0, 2, 3, so rotations must not disturb the order of equals.
  EXPECT_EQ(order, (std::vector<int>{4, 1, 5, 0, 2, 3}));
}

TEST(VRBTreeTest, ErasingLeavesAValidTree) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    int eraseKey;  // -1: the root, whatever its key
  };
  // The keys within a row are distinct, so that looking up or filtering by key concerns exactly
  // one item. Key 25 in the second row has 10 and 30 below it, so another node has to take its
  // place.
  const Case cases[] = {
      {"root of three", {2, 1, 3}, -1},
      {"node with two children", {50, 25, 75, 10, 30, 60, 90, 5}, 25},
      {"only node", {7}, 7},
      {"leaf", {2, 1, 3}, 3},
      {"black leaf forcing rotations", {10, 5, 15, 3, 7, 12, 20, 1}, 20},
  };
  for (const Case& c : cases) {
    std::vector<Item> items(c.keys.size());
    VRBRoot root{nullptr};
    for (size_t i = 0; i < c.keys.size(); ++i) {
      items[i].key = c.keys[i];
      Insert(&root, &items[i]);
    }
    Item* victim = nullptr;
    if (c.eraseKey < 0) {
      victim = ItemOf(root.node);
    } else {
      for (Item& it : items) {
        if (it.key == c.eraseKey) victim = &it;
      }
    }
    ASSERT_NE(victim, nullptr) << c.what;
    VRBErase(&victim->node, &root);
    EXPECT_TRUE(Valid(root)) << c.what;
    std::vector<int> expected;
    for (int k : c.keys) {
      if (k != victim->key) expected.push_back(k);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(KeysForward(root), expected) << c.what;
    // Erasing the only node must also reset the root pointer, which an empty walk alone would not
    // state as clearly.
    if (expected.empty()) {
      EXPECT_EQ(root.node, nullptr) << c.what;
    }
  }
}

TEST(VRBTreeTest, RandomInsertsAndErasesKeepEveryRule) {
  // The fixed seed repeats the same sequence on each run, so a failure at a given step can be
  // reproduced.
  std::mt19937 rng(1234);
  // Held by pointer, because the vector may move its entries when it grows or erases while the
  // linked nodes must stay put.
  std::vector<std::unique_ptr<Item>> live;
  std::multiset<int> model;
  VRBRoot root{nullptr};
  for (int step = 0; step < 5000; ++step) {
    // The test for empty comes first, so the erase branch never takes a remainder by zero.
    // Otherwise about two steps in three insert.
    bool insert = live.empty() || rng() % 3 != 0;
    if (insert) {
      live.push_back(std::make_unique<Item>());
      live.back()->key = static_cast<int>(rng() % 500);
      Insert(&root, live.back().get());
      model.insert(live.back()->key);
    } else {
      size_t at = rng() % live.size();
      // Unlink first: live.erase destroys the item, and the tree would be left with a dangling
      // node.
      VRBErase(&live[at]->node, &root);
      // Erasing through an iterator removes one copy; erasing by key would drop all equal keys
      // from the model.
      model.erase(model.find(live[at]->key));
      live.erase(live.begin() + static_cast<long>(at));
    }
    // The check visits the whole tree, so it runs at intervals and once more after the loop.
    if (step % 97 == 0) {
      ASSERT_TRUE(Valid(root)) << "step " << step;
    }
  }
  ASSERT_TRUE(Valid(root));
  EXPECT_EQ(KeysForward(root), std::vector<int>(model.begin(), model.end()));
}

TEST(VRBTreeTest, NodeMarkedOutsideAnyTreeHasNoNeighbours) {
  Item lone{};
  // A node that is its own parent is the mark for not being in a tree. Next and previous must
  // recognise it and not climb in a circle.
  lone.node.parentColor = reinterpret_cast<uintptr_t>(&lone.node);
  EXPECT_EQ(VRBNext(&lone.node), nullptr);
  EXPECT_EQ(VRBPrev(&lone.node), nullptr);
  VRBRoot empty{nullptr};
  EXPECT_EQ(VRBFirst(&empty), nullptr);
  EXPECT_EQ(VRBLast(&empty), nullptr);
}

TEST(VRBTreeTest, ReplaceNodeTakesTheVictimsPlaceAndColour) {
  Item items[3] = {};
  VRBRoot root{nullptr};
  for (int i = 0; i < 3; ++i) {
    items[i].key = (i + 1) * 10;  // 10 20 30; 20 becomes the black root
    Insert(&root, &items[i]);
  }
  Item stand{};
  // The replacement does no key comparison, so the new node must sort exactly where the old one
  // stood.
  stand.key = 20;
  VRBReplaceNode(&items[1].node, &stand.node, &root);
  EXPECT_EQ(root.node, &stand.node);
  // The children's parent links have to be redirected as well, or a walk would climb back into the
  // replaced node.
  EXPECT_EQ(ParentOf(&items[0].node), &stand.node);
  EXPECT_EQ(ParentOf(&items[2].node), &stand.node);
  EXPECT_TRUE(Valid(root));
  EXPECT_EQ(KeysForward(root), (std::vector<int>{10, 20, 30}));
}

}  // namespace
