/*
 * Maps a face to the elements registered with it, by way of a key table and chained value buckets.
 * A lookup turns the face into an entry number, picks one of that entry's buckets by element
 * number, and walks a chain of indices through a shared pool. Index 0 ends a chain, so pool slots
 * are handed out from 1.
 */
#include "volume/import/face_multi_map.hpp"

#include <algorithm>
#include <cstddef>
#include <new>

#include "foundation/errors/exceptions.hpp"

namespace kyt::volume {

FaceMultiMap::FaceMultiMap(int buckets, int entries, int bucketsPerKey, int values) {
  if (buckets < 1 || bucketsPerKey < 1 || entries < 0 || values < 0) {
    throw kernel::KernelException("Invalid mmap size");
  }
  keys_ = kernel::KeyTable3::Create(buckets, entries);
  if (keys_ == nullptr) throw std::bad_alloc();
  width_ = bucketsPerKey;
  try {
    rows_.assign(static_cast<std::size_t>(keys_->capacity) * width_, 0);
    values_.assign(static_cast<std::size_t>(values) + 1, 0);
    next_.assign(static_cast<std::size_t>(values) + 1, 0);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the raw table pointer must be
    // released here.
    kernel::ReleaseKeyTable(keys_);
    throw;
  }
}

FaceMultiMap FaceMultiMap::ForElements(int n) {
  // Starting sizes, not limits: 10 elements give 6 entries and 12 values, while their four faces
  // each register up to 40 values.
  const int size = 1 + n / 2;
  return FaceMultiMap(size, size, 2, 2 * size);
}

FaceMultiMap::~FaceMultiMap() { kernel::ReleaseKeyTable(keys_); }

FaceMultiMap::FaceMultiMap(FaceMultiMap&& other) noexcept
    : keys_(other.keys_),
      width_(other.width_),
      rows_(std::move(other.rows_)),
      values_(std::move(other.values_)),
      next_(std::move(other.next_)),
      valueCount_(other.valueCount_) {
  // Otherwise both destructors would release the same table.
  other.keys_ = nullptr;
}

int FaceMultiMap::Find(const int* face) const { return kernel::KeyTable3::Find(keys_, face); }

// Needs e >= 1. With width 2, entry 3 and element 7 use slot 2 * 2 + 1 = 5.
int& FaceMultiMap::Head(int e, int element) {
  return rows_[static_cast<std::size_t>(e - 1) * width_ + static_cast<unsigned>(element) % width_];
}
int FaceMultiMap::HeadOf(int e, int element) const {
  return rows_[static_cast<std::size_t>(e - 1) * width_ + static_cast<unsigned>(element) % width_];
}

bool FaceMultiMap::EntryHolds(int e, int element) const {
  for (int i = HeadOf(e, element); i != 0; i = next_[i]) {
    if (values_[i] == element) return true;
  }
  return false;
}

bool FaceMultiMap::Holds(const int* face, int element) const {
  const int e = Find(face);
  return e != 0 && EntryHolds(e, element);
}

void FaceMultiMap::Register(const int* face, int element) {
  if (const int e = Find(face); e != 0 && EntryHolds(e, element)) return;
  const int e = kernel::KeyTable3::FindOrInsertRecovery(keys_, face);
  if (e == 0) throw std::bad_alloc();
  const std::size_t slots = static_cast<std::size_t>(keys_->capacity) * width_;
  // Row offsets depend on e and the width, not on capacity, so existing heads stay valid. Both
  // resizes must precede the link pointer below, which they could leave dangling.
  if (rows_.size() < slots) rows_.resize(slots, 0);
  if (valueCount_ + 1 >= static_cast<int>(values_.size())) {
    const int capacity = ValueCapacity();
    const std::size_t grown = static_cast<std::size_t>(capacity + std::max(capacity / 5, 11)) + 1;
    values_.resize(grown, 0);
    next_.resize(grown, 0);
  }
  const int v = ++valueCount_;
  values_[v] = element;
  next_[v] = 0;
  // At the end of the chain, so that each chain lists its elements in registration order.
  int* link = &Head(e, element);
  while (*link != 0) link = &next_[*link];
  *link = v;
}

// Sums all buckets, since a face's elements may be spread over them; the boundary check treats a
// count of 2 as interior.
int FaceMultiMap::ElementCount(int e) const {
  int n = 0;
  for (int b = 0; b < width_; ++b) {
    for (int i = rows_[static_cast<std::size_t>(e - 1) * width_ + b]; i != 0; i = next_[i]) ++n;
  }
  return n;
}

}  // namespace kyt::volume
