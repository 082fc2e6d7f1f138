#pragma once
// The sets of vertices and of vertex pairs (edges) that a pass of the optimizer has
// visited. Both answer as plain sets would; both grow to the vertex ids they meet (growth
// throws std::bad_alloc).
//
// VisitedVertices: a stamp per vertex; Clear() takes a new stamp.
//
// VisitedPairs: each pair listed under its smaller vertex, in a chain of entries of one
// pool. A pass meets the edges in the order of its tetrahedra, whose neighbours share
// vertices, so the heads it reads and the entries it appends stay close together in
// memory, where a hash of the pair would scatter them over the whole mesh. Clear() takes
// time in proportion to what the set holds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kyt::volume {

class VisitedVertices {
 public:
  // Adds vertex v (ids from 1) unless the set holds it: true when it was added.
  bool Insert(int v) {
    const auto i = static_cast<std::size_t>(v);
    if (i >= stamps_.size()) stamps_.resize(std::max(i + 1, stamps_.size() + stamps_.size() / 2), 0);
    if (stamps_[i] == stamp_) return false;
    stamps_[i] = stamp_;
    return true;
  }

  // Room for vertices 1..vertices without growing.
  void Reserve(int vertices) {
    if (vertices >= 0 && static_cast<std::size_t>(vertices) >= stamps_.size()) {
      stamps_.resize(static_cast<std::size_t>(vertices) + 1, 0);
    }
  }

  void Clear() {
    if (++stamp_ == 0) {  // every stamp used: start again from clean stamps
      std::fill(stamps_.begin(), stamps_.end(), 0u);
      stamp_ = 1;
    }
  }

 private:
  std::vector<std::uint32_t> stamps_;  // per vertex: the stamp of the set holding it
  std::uint32_t stamp_ = 1;
};

class VisitedPairs {
 public:
  // Adds the pair {a, b} (either order; vertex ids from 1) unless the set holds it: true
  // when it was added.
  bool Insert(int a, int b) {
    if (a > b) std::swap(a, b);
    const auto owner = static_cast<std::size_t>(a);
    if (owner >= heads_.size()) heads_.resize(std::max(owner + 1, heads_.size() + heads_.size() / 2), 0);
    int& head = heads_[owner];
    for (int e = head; e != 0; e = entries_[e - 1].next) {
      if (entries_[e - 1].partner == b) return false;
    }
    if (head == 0) owners_.push_back(a);
    entries_.push_back(Entry{b, head});
    head = static_cast<int>(entries_.size());
    return true;
  }

  // Room for the pairs of vertices 1..vertices without growing the heads.
  void Reserve(int vertices) {
    if (vertices >= 0 && static_cast<std::size_t>(vertices) >= heads_.size()) {
      heads_.resize(static_cast<std::size_t>(vertices) + 1, 0);
    }
  }

  void Clear() {
    for (const int a : owners_) heads_[static_cast<std::size_t>(a)] = 0;
    owners_.clear();
    entries_.clear();
  }

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    int partner;  // the larger vertex
    int next;     // the owner's previous entry (1-based), 0 at the end of its chain
  };
  std::vector<int> heads_;  // per smaller vertex: its last entry (1-based), 0 none
  std::vector<int> owners_;  // the vertices whose head is set
  std::vector<Entry> entries_;
};

}  // namespace kyt::volume
