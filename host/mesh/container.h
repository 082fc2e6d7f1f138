#pragma once
// The host's mesh container: an indexed sequence of records that the caller walks with
// Next (0 gives the first index) until it reaches the index past the last.
#include <cstdint>

#include "host/mesh/base.h"

template <typename T, typename Index>
class QORMshMeshContainer : public QORMshBase {
 public:
  // A position in a container: the pair (index, container). Two iterators are equal when
  // their indices are.
  class Iterator {
   public:
    Iterator() = default;
    Iterator(Index index, const QORMshMeshContainer* container) : index_(index), container_(container) {}
    Index GetIndex() const { return index_; }
    const QORMshMeshContainer* GetContainer() const { return container_; }
    T& Get(T& record) const { return container_->Get(index_, record); }
    Iterator& operator++() {
      index_ = container_->Next(index_);
      return *this;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

   private:
    Index index_{};
    const QORMshMeshContainer* container_ = nullptr;
  };

  // Slots 1 and 2: the iterator at the first index.
  virtual Iterator Begin() { return static_cast<const QORMshMeshContainer*>(this)->Begin(); }
  virtual Iterator Begin() const { return Iterator(Next(Index(0)), this); }
  // Slots 3 and 4: the iterator past the last index.
  virtual Iterator End() { return static_cast<const QORMshMeshContainer*>(this)->End(); }
  virtual Iterator End() const = 0;
  // Slot 5: the number of entries.
  virtual std::int32_t Size() const = 0;
  // Slot 6: fills the caller's record with the entry of `index` and returns it. A container
  // of entity pointers stores a new entity, which the caller releases.
  virtual T& Get(Index index, T& record) const = 0;
  // Slot 7: the index after `index`; 0 gives the first, the last gives End's index.
  virtual Index Next(Index index) const = 0;
};
