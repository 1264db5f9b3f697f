#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "SipIdIndex.h"

namespace {

struct Node {
  int id;
  uint32_t indexKey;
  Node* indexPrev;
  Node* indexNext;
  Node* next;
  Node* prev;
};

// The chain of a key as the index walks it.
std::vector<int> ChainOf(const SipIdIndex<Node>& index, uint32_t key) {
  std::vector<int> ids;
  for (Node* n = index.First(key); n; n = SipIdIndex<Node>::Next(n)) ids.push_back(n->id);
  return ids;
}

// Keys that share their low bits land in one bucket whatever the table's size.
const uint32_t kKeys[] = {0u, 1u, 2u, 17u, 1u << 20, (1u << 20) + 1u, 0x80000001u, 0xFFFFFFFFu, 12345u, 0x10000u};

TEST(SipIdIndexTest, ChainsKeepInsertionOrderThroughGrowthAndRemovals) {
  // Random insertions and removals of thousands of nodes over a few keys (and many more keys of
  // their own): after every step each key's chain is what a plain per-key list holds.
  std::mt19937 random(7);
  SipIdIndex<Node> index;
  std::vector<std::unique_ptr<Node>> nodes;
  std::map<uint32_t, std::deque<int>> model;
  std::vector<Node*> live;
  for (int step = 0; step < 20000; ++step) {
    const bool insert = live.empty() || random() % 3 != 0;
    if (insert) {
      const uint32_t key = random() % 2 ? kKeys[random() % (sizeof kKeys / sizeof kKeys[0])]
                                        : static_cast<uint32_t>(random());
      nodes.emplace_back(new Node{static_cast<int>(nodes.size()), 0, nullptr, nullptr, nullptr, nullptr});
      Node* n = nodes.back().get();
      index.Insert(n, key);
      model[key].push_back(n->id);
      live.push_back(n);
    } else {
      const size_t at = random() % live.size();
      Node* n = live[at];
      live.erase(live.begin() + static_cast<long>(at));
      std::deque<int>& ids = model[n->indexKey];
      ids.erase(std::find(ids.begin(), ids.end(), n->id));
      index.Remove(n);
    }
    if (step % 997 == 0 || step > 19900) {
      for (const auto& entry : model) {
        EXPECT_EQ(ChainOf(index, entry.first), std::vector<int>(entry.second.begin(), entry.second.end()))
            << "key " << entry.first << " at step " << step;
      }
    }
  }
  // Emptied, every chain is empty.
  for (Node* n : live) index.Remove(n);
  for (uint32_t key : kKeys) EXPECT_EQ(index.First(key), nullptr);
}

TEST(SipIdIndexTest, ListFindsTheFirstMatchOfTheCallOnly) {
  SipCallList<Node> list;
  std::vector<std::unique_ptr<Node>> nodes;
  // Two keys in one bucket, interleaved, well past the first doublings.
  for (int i = 0; i < 300; ++i) {
    nodes.emplace_back(new Node{i, 0, nullptr, nullptr, nullptr, nullptr});
    list.Append(nodes.back().get(), i % 2 ? 5u : 5u + (1u << 24));
  }
  EXPECT_EQ(list.Count(), 300);
  auto odd = [](Node* n) { return n->id % 2 == 1; };
  auto above = [](Node* n) { return n->id > 100; };
  EXPECT_EQ(list.Find(5u, odd)->id, 1);
  EXPECT_EQ(list.Find(5u + (1u << 24), odd), nullptr) << "the other call's nodes never match";
  EXPECT_EQ(list.Find(5u + (1u << 24), above)->id, 102);
  list.Unlink(nodes[1].get());
  EXPECT_EQ(list.Find(5u, odd)->id, 3);
  EXPECT_EQ(list.Head()->id, 0);
  EXPECT_EQ(list.Count(), 299);
}

}  // namespace
