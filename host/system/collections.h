#pragma once
// The host's 1-based collections: raw collections of untyped pointers and of ints, and
// the typed pointer lists of the geometric and polyhedral modelers.
//
// Positions run from 1 to Size(). A position outside that range is a programming error,
// reported through QORFatalErrorSimple (which does not return).
#include <vector>

#include "host/system/fatal_error.h"

struct QORCollec {
  // What RemoveAll does with the storage: 1 gives it back, any other value keeps it for
  // the next appends. The underlying type is fixed so that every int is a valid mode.
  enum MemoryHandling : int { KeepAllocatedMemory = 0, FreeAllocatedMemory = 1 };
};

namespace qor_system_detail {

// The storage of every collection below: a resizable array with a 1-based view.
template <typename T>
class OneBasedArray {
 public:
  // `initialCount` is a size hint: the collection starts empty with room for that many.
  explicit OneBasedArray(int initialCount = 0) {
    if (initialCount > 0) items_.reserve(static_cast<std::size_t>(initialCount));
  }
  virtual ~OneBasedArray() = default;
  OneBasedArray(const OneBasedArray&) = default;
  OneBasedArray& operator=(const OneBasedArray&) = default;
  OneBasedArray(OneBasedArray&&) noexcept = default;
  OneBasedArray& operator=(OneBasedArray&&) noexcept = default;

  int Size() const { return static_cast<int>(items_.size()); }

  T& operator[](int position) {
    Check(position);
    return items_[static_cast<std::size_t>(position - 1)];
  }
  T operator[](int position) const {
    Check(position);
    return items_[static_cast<std::size_t>(position - 1)];
  }

  // Appends one element and returns its position.
  int Append(T item) {
    items_.push_back(item);
    return Size();
  }

  void RemoveAll(QORCollec::MemoryHandling mode = QORCollec::KeepAllocatedMemory) {
    items_.clear();
    if (mode == QORCollec::FreeAllocatedMemory) items_.shrink_to_fit();
  }

  bool operator==(const OneBasedArray& other) const { return items_ == other.items_; }

 private:
  void Check(int position) const {
    if (position < 1 || position > Size()) QOR_FATAL_ERROR("iPos >= 1 && iPos <= Size()");
  }

  std::vector<T> items_;
};

}  // namespace qor_system_detail

// A raw collection of untyped pointers; null pointers and duplicates are kept as given.
class QORRawCollPV : public qor_system_detail::OneBasedArray<void*> {
 public:
  using OneBasedArray::OneBasedArray;
};

// A raw collection of ints.
class QORRawCollint : public qor_system_detail::OneBasedArray<int> {
 public:
  using OneBasedArray::OneBasedArray;
};

class QORCell;
class QORDomain;
class QORFace;
class QORPolyFace;

// Lists of modeler objects. They hold the pointers as given and own nothing.
class QORListPtrQORCell : public qor_system_detail::OneBasedArray<QORCell*> {
 public:
  using OneBasedArray::OneBasedArray;
};

class QORListPtrQORDomain : public qor_system_detail::OneBasedArray<QORDomain*> {
 public:
  using OneBasedArray::OneBasedArray;
};

class QORListPtrQORFace : public qor_system_detail::OneBasedArray<QORFace*> {
 public:
  using OneBasedArray::OneBasedArray;
};

class QORListPtrQORPolyFace : public qor_system_detail::OneBasedArray<QORPolyFace*> {
 public:
  using OneBasedArray::OneBasedArray;
};
