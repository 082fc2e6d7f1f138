#pragma once
// Owning members of the recovery contexts over the kernel's C-style containers. Each one
// builds its container in its constructor and throws std::bad_alloc when it cannot, so a
// context made of them is built member by member and, when one fails, the members already
// built are destroyed in reverse order by the language itself.
#include <new>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/kernel/kernel_fwd.hpp"

namespace kyt::surface {

// A container of the kernel's Create/Free convention (IntList, KeyTable1 ... KeyTable5,
// IdList): Create(args...) returns null on failure, Free releases it.
template <class T>
class Owned {
 public:
  template <class... Args>
  explicit Owned(Args... args) : p_(T::Create(args...)) {
    if (p_ == nullptr) throw std::bad_alloc();
  }
  ~Owned() { T::Free(p_); }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  operator T*() const { return p_; }  // NOLINT: passed where the kernel routines take T*

 private:
  T* p_;
};

// A work-list bundle of the local operators, made for the kernel with lists of capacity n.
using kernel::OwnedWorkLists;

// One crossing of a segment with the mesh: the crossed edge (a, b) or a face seen from
// tetrahedron tet, with its weight.
struct SteinerRecord {
  int a;
  int b;
  int tet;
  double weight;
};

// The growable array of crossing records: `capacity` zeroed records to start, entries
// 0 .. count - 1 in use. Growth to 2 x capacity + 11; std::bad_alloc when it fails (the
// array is then as it was).
class SteinerRecords {
 public:
  explicit SteinerRecords(int capacity);
  ~SteinerRecords();
  SteinerRecords(const SteinerRecords&) = delete;
  SteinerRecords& operator=(const SteinerRecords&) = delete;

  // Room for n records in all.
  void Reserve(int n);
  // Appends a record; its index.
  int Append(const SteinerRecord& r);
  void Clear() { count = 0; }

  SteinerRecord* data = nullptr;
  int count = 0;
  int capacity = 0;
};

}  // namespace kyt::surface
