#pragma once
// The faces of an imported volume mesh, each with the elements that have it: keys are
// vertex triples matched as sets (a KeyTable3), values element numbers. Each key owns a
// row of value buckets (element number mod the bucket count), each bucket a chain through
// one value pool shared by every key.
//
// Growth: the rows follow the key table's capacity (new rows empty); the pool grows by
// max(capacity / 5, 11) values. A failed allocation throws std::bad_alloc.
#include <vector>

#include "foundation/containers/key_table.hpp"

namespace kyt::volume {

class FaceMultiMap {
 public:
  // `buckets` key buckets and room for `entries` keys, `bucketsPerKey` value buckets per
  // key, a pool of `values` values. KernelException "Invalid mmap size" when buckets or
  // bucketsPerKey is below 1 or a size is negative.
  FaceMultiMap(int buckets, int entries, int bucketsPerKey, int values);
  // The sizes of the faces of n elements: 1 + n / 2 key buckets and entries, 2 buckets
  // per key, 2 * (1 + n / 2) values.
  static FaceMultiMap ForElements(int n);
  ~FaceMultiMap();
  FaceMultiMap(FaceMultiMap&& other) noexcept;
  FaceMultiMap(const FaceMultiMap&) = delete;
  FaceMultiMap& operator=(const FaceMultiMap&) = delete;
  FaceMultiMap& operator=(FaceMultiMap&&) = delete;

  // The key entry of the face (any vertex order), 0 when absent.
  int Find(const int* face) const;
  // Registers the element with the face, once: nothing when it already is.
  void Register(const int* face, int element);
  // Whether the element is registered with the face.
  bool Holds(const int* face, int element) const;
  // The elements registered with key entry e.
  int ElementCount(int e) const;
  // The keys in key order: entries 1 .. KeyCount().
  int KeyCount() const { return keys_->count; }
  const int* Key(int e) const { return keys_->keys + 3L * e; }
  int BucketsPerKey() const { return width_; }
  int ValueCapacity() const { return static_cast<int>(values_.size()) - 1; }

 private:
  int& Head(int e, int element);
  int HeadOf(int e, int element) const;
  bool EntryHolds(int e, int element) const;

  kernel::KeyTable3* keys_ = nullptr;
  int width_ = 0;
  std::vector<int> rows_;   // width_ heads per key entry, entry e at (e - 1) * width_
  std::vector<int> values_; // slot 0 unused
  std::vector<int> next_;
  int valueCount_ = 0;
};

}  // namespace kyt::volume
