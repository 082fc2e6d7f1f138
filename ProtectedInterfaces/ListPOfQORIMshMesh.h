#pragma once
// A list of mesh interface pointers, in the host's collection conventions: positions are
// 1-based, position 0 means "not found", and a position outside the list is a fatal
// programming error reported through QORFatalErrorSimple. The list stores the pointers as
// given: it takes no reference of the meshes, and keeps null pointers and duplicates.
//
// A list of capacity 1 keeps its element in the object itself; a larger one holds a heap
// block of exactly `capacity` slots. Appends and insertions into a full list double the
// capacity.
#include "host/system/collections.h"

class QORIMshMesh;

class QORListPtrQORIMshMesh {
 public:
  // The number of slots held in the object itself.
  static constexpr int _SBSize = 1;

  // An empty list: capacity 1 for n below 2, else a block of n slots.
  explicit QORListPtrQORIMshMesh(int n = 0);
  // The n pointers of `array`, capacity max(n, 1). A negative n is a fatal error.
  QORListPtrQORIMshMesh(QORIMshMesh* const* array, int n);
  // The other list's elements; the capacity is its size, at least 1.
  QORListPtrQORIMshMesh(const QORListPtrQORIMshMesh& other);
  virtual ~QORListPtrQORIMshMesh();

  // Copies the other's elements; the capacity never shrinks, and grows to exactly the
  // other's size when that is larger.
  QORListPtrQORIMshMesh& operator=(const QORListPtrQORIMshMesh& other);
  bool operator==(const QORListPtrQORIMshMesh& other) const;
  bool operator!=(const QORListPtrQORIMshMesh& other) const { return !(*this == other); }

  // Element i, 1 <= i <= Size().
  QORIMshMesh*& operator[](int i);
  QORIMshMesh* operator[](int i) const;

  void Append(QORIMshMesh* mesh);
  // Appends every element of `other` in order (a list appended to itself doubles); when the
  // sum exceeds the capacity, the capacity becomes exactly the sum.
  void Append(const QORListPtrQORIMshMesh& other);

  // 0 for the same object; a shorter list -1, a longer 1; else the first non-zero
  // cmp(a[i], b[i]), or 0.
  static int Compare(const QORListPtrQORIMshMesh& a, const QORListPtrQORIMshMesh& b,
                     int (*cmp)(QORIMshMesh*, QORIMshMesh*));
  // Copies the first min(n, Size()) elements to `out`.
  void FillArray(QORIMshMesh** out, int n) const;
  // Inserts at 1 <= pos <= Size() + 1; the elements from pos on move one place.
  void InsertAt(int pos, QORIMshMesh* mesh);
  // Appends to `out` (not emptied first) each element of `a` that occurs in `b`, as often
  // as it occurs in `a`, in `a`'s order.
  static void Intersection(const QORListPtrQORIMshMesh& a, const QORListPtrQORIMshMesh& b,
                           QORListPtrQORIMshMesh& out);
  // Position of the first element equal to p at or after `from` (a start below 1 searches
  // from the first element); 0 when there is none.
  int Locate(QORIMshMesh* p, int from = 1) const;
  int NbOccur(QORIMshMesh* p) const;
  // Sorts in place by `cmp`, which receives the addresses of two slots (as std::qsort
  // passes them) and answers negative, zero or positive.
  void QuickSort(int (*cmp)(const void*, const void*));
  // Removing the list from itself empties it, gives back its block and returns the former
  // size; otherwise RemoveValue of each element of `other` in order, returning how many of
  // them removed something.
  int Remove(const QORListPtrQORIMshMesh& other);
  // Size 0; FreeAllocatedMemory (1) also gives back a heap block.
  void RemoveAll(QORCollec::MemoryHandling mode = QORCollec::KeepAllocatedMemory);
  // Keeps the first occurrence of each pointer, order preserved; later ones are removed
  // and appended to `removed` when it is not null. Returns the number removed.
  int RemoveDuplicates(QORListPtrQORIMshMesh* removed = nullptr);
  // Removes every null element, order preserved; returns the number removed.
  int RemoveNulls();
  // Removes element pos, 1 <= pos <= Size().
  void RemovePosition(int pos);
  // Removes the first element equal to p; its former position, or 0 when p is absent.
  int RemoveValue(QORIMshMesh* p);
  int Size() const { return _Size; }
  // Sets the size to n >= 0: growing fills with null pointers and, beyond the capacity,
  // moves to a block of exactly n slots; shrinking only lowers the size.
  void Size(int n);
  QORIMshMesh** Storage() const { return _Storage; }
  // Exchanges elements i and j, both in 1..Size().
  void Swap(int i, int j);

  int Capacity() const { return _Capacity; }

 protected:
  static void GetStorage(int n, QORIMshMesh**& block);
  // Frees a block and nulls the pointer; a null pointer is left alone.
  static void FreeStorage(QORIMshMesh**& block);

 private:
  bool OnHeap() const { return _Storage != _Inline; }
  // Moves the elements to a heap block of exactly n slots (n > capacity).
  void Reserve(int n);
  void GrowForOneMore();

  int _Size = 0;
  int _Capacity = 1;
  QORIMshMesh* _Inline[_SBSize] = {nullptr};
  QORIMshMesh** _Storage = _Inline;
};
