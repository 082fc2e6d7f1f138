// The list of mesh interface pointers.
#include <algorithm>
#include <new>

#include "ListPOfQORIMshMesh.h"
#include "host/system/fatal_error.h"
#include "host/system/list_sort.h"
#include "foundation/geometry/signs.hpp"

namespace {

// The host's position errors name the list's exported header for the element access and
// its implementation for the rest, whatever our own files are called.
[[noreturn]] void AccessError() {
  QORFatalErrorSimple("iPos > 0 && iPos <= _Size", "ListPOfQORIMshMesh", "15", 0);
}
// The attribute promises no return, so the callers test, call this and go straight on, with no
// return value or else branch of their own.
[[noreturn]] void PositionError(const char* condition) {
  QORFatalErrorSimple(condition, "QORLISTP_QORIMesh", "4", 0);
}

constexpr const char* kRemoveCondition = "iPos > 0 && iPos <= _Size";
constexpr const char* kInsertCondition = "iPos >= 1 && iPos <= _Size+1";
constexpr const char* kSwapCondition = "iPos1 > 0 && iPos1 <= _Size && iPos2 > 0 && iPos2 <= _Size";
// Used both for the count given to the array constructor and for the new length given to Size.
// Zero passes.
constexpr const char* kSizeCondition = "n >= 0";

}  // namespace

// Gives n uninitialized slots; the caller must fill a slot before anything reads it.
void QORListPtrQORIMshMesh::GetStorage(int n, QORIMshMesh**& block) { block = new QORIMshMesh*[n]; }

void QORListPtrQORIMshMesh::FreeStorage(QORIMshMesh**& block) {
  delete[] block;
  // Nulling the caller's pointer means a list that lives on must point _Storage elsewhere at once,
  // as RemoveAll, Reserve and operator= do.
  block = nullptr;
}

QORListPtrQORIMshMesh::QORListPtrQORIMshMesh(int n) {
  // Zero or one element needs no block, because the list has the one-element _Inline slot. The
  // list stays empty either way: n sets the capacity, not the size.
  if (n >= 2) {
    GetStorage(n, _Storage);
    _Capacity = n;
  }
}

QORListPtrQORIMshMesh::QORListPtrQORIMshMesh(QORIMshMesh* const* array, int n) {
  if (n < 0) PositionError(kSizeCondition);
  if (n >= 2) {
    GetStorage(n, _Storage);
    _Capacity = n;
  }
  // Only the pointers are copied; nothing is called on the meshes.
  std::copy(array, array + n, _Storage);
  _Size = n;
}

QORListPtrQORIMshMesh::QORListPtrQORIMshMesh(const QORListPtrQORIMshMesh& other) {
  // Sized by the other list's length, not its capacity, so a copy drops spare room. With 3
  // elements in a block of 8, the copy gets a block of 3.
  if (other._Size >= 2) {
    GetStorage(other._Size, _Storage);
    _Capacity = other._Size;
  }
  std::copy(other._Storage, other._Storage + other._Size, _Storage);
  _Size = other._Size;
}

QORListPtrQORIMshMesh::~QORListPtrQORIMshMesh() {
  // The block goes, the meshes stay: the list never deletes what its elements point to.
  if (OnHeap()) FreeStorage(_Storage);
}

// Moves the elements to a new block of exactly n slots. n must be at least _Size, or the copy
// would overrun the block; the callers here pass more than the present capacity. The new block is
// allocated before the old one is freed, so a failed allocation leaves the list as it was.
void QORListPtrQORIMshMesh::Reserve(int n) {
  QORIMshMesh** block = nullptr;
  GetStorage(n, block);
  std::copy(_Storage, _Storage + _Size, block);
  if (OnHeap()) FreeStorage(_Storage);
  _Storage = block;
  _Capacity = n;
}

void QORListPtrQORIMshMesh::GrowForOneMore() {
  // Doubling keeps repeated appends cheap: from the inline slot the capacity goes 1, 2, 4, 8, and
  // five appends reallocate three times.
  if (_Size == _Capacity) Reserve(2 * _Capacity);
}

QORListPtrQORIMshMesh& QORListPtrQORIMshMesh::operator=(const QORListPtrQORIMshMesh& other) {
  // Spares a list assigned to itself a needless copy onto its own slots.
  if (this == &other) return *this;
  if (other._Size > _Capacity) {
    // The old elements are about to be overwritten, so they are not carried over as Reserve would
    // do. A block that is already large enough is kept, even when the new content is much shorter.
    QORIMshMesh** block = nullptr;
    GetStorage(other._Size, block);
    if (OnHeap()) FreeStorage(_Storage);
    _Storage = block;
    _Capacity = other._Size;
  }
  std::copy(other._Storage, other._Storage + other._Size, _Storage);
  _Size = other._Size;
  return *this;
}

bool QORListPtrQORIMshMesh::operator==(const QORListPtrQORIMshMesh& other) const {
  if (this == &other) return true;
  if (_Size != other._Size) return false;
  // Compares addresses in order: two lists with the same meshes in another order are unequal.
  return std::equal(_Storage, _Storage + _Size, other._Storage);
}

QORIMshMesh*& QORListPtrQORIMshMesh::operator[](int i) {
  // Positions run from 1 to _Size, so 0 is an error and position 1 reads slot 0.
  if (i <= 0 || i > _Size) AccessError();
  return _Storage[i - 1];
}

QORIMshMesh* QORListPtrQORIMshMesh::operator[](int i) const {
  if (i <= 0 || i > _Size) AccessError();
  return _Storage[i - 1];
}

void QORListPtrQORIMshMesh::Append(QORIMshMesh* mesh) {
  GrowForOneMore();
  _Storage[_Size++] = mesh;
}

void QORListPtrQORIMshMesh::Append(const QORListPtrQORIMshMesh& other) {
  const int added = other._Size;  // read before growing: `other` may be this list
  const int total = _Size + added;
  if (total > _Capacity) Reserve(total);
  // When `other` is this list, Reserve has already moved _Storage, and this reads the new block.
  // Appending [a, b] to itself gives [a, b, a, b].
  std::copy(other._Storage, other._Storage + added, _Storage + _Size);
  _Size = total;
}

int QORListPtrQORIMshMesh::Compare(const QORListPtrQORIMshMesh& a, const QORListPtrQORIMshMesh& b,
                                   int (*cmp)(QORIMshMesh*, QORIMshMesh*)) {
  if (&a == &b) return 0;
  // Length decides first, so cmp runs only on lists of equal length: a list of 2 sorts before a
  // list of 3 whatever they hold. After that the first nonzero result of cmp is returned
  // unchanged.
  if (a._Size < b._Size) return kyt::kernel::kNegativeSign;
  if (a._Size > b._Size) return kyt::kernel::kPositiveSign;
  for (int i = 0; i < a._Size; ++i) {
    const int c = cmp(a._Storage[i], b._Storage[i]);
    if (c != 0) return c;
  }
  return 0;
}

void QORListPtrQORIMshMesh::FillArray(QORIMshMesh** out, int n) const {
  // Writes at most n pointers and leaves the rest of `out` untouched; a zero or negative n writes
  // nothing.
  const int count = std::min(n, _Size);
  if (count > 0) std::copy(_Storage, _Storage + count, out);
}

void QORListPtrQORIMshMesh::InsertAt(int pos, QORIMshMesh* mesh) {
  // _Size + 1 is allowed and means append.
  if (pos < 1 || pos > _Size + 1) PositionError(kInsertCondition);
  GrowForOneMore();
  // The ranges overlap and move up by one, so the copy must run from the end. InsertAt(2, x) on
  // [a, b, c] moves c, then b, and gives [a, x, b, c].
  std::copy_backward(_Storage + pos - 1, _Storage + _Size, _Storage + _Size + 1);
  _Storage[pos - 1] = mesh;
  ++_Size;
}

void QORListPtrQORIMshMesh::Intersection(const QORListPtrQORIMshMesh& a, const QORListPtrQORIMshMesh& b,
                                         QORListPtrQORIMshMesh& out) {
  if (&a == &b) {
    // A list intersected with itself is the whole list, duplicates included, as the loop below
    // would also give.
    out.Append(a);
    return;
  }
  // `out` may be `a` or `b`: take the size first, read by position.
  const int n = a._Size;
  for (int i = 0; i < n; ++i) {
    QORIMshMesh* p = a._Storage[i];
    // The results are added behind what `out` already holds. If `out` is b, the added pointers
    // were in b already, so later searches give the same answer. An element repeated in a is added
    // once for each time it occurs there.
    if (b.Locate(p, 1) != 0) out.Append(p);
  }
}

int QORListPtrQORIMshMesh::Locate(QORIMshMesh* p, int from) const {
  // A start below 1 is taken as 1. The result is a position counted from 1, which leaves 0 free to
  // mean not found.
  for (int i = std::max(from, 1); i <= _Size; ++i) {
    if (_Storage[i - 1] == p) return i;
  }
  return 0;
}

int QORListPtrQORIMshMesh::NbOccur(QORIMshMesh* p) const {
  return static_cast<int>(std::count(_Storage, _Storage + _Size, p));
}

void QORListPtrQORIMshMesh::QuickSort(int (*cmp)(const void*, const void*)) {
  pqn::internal::QORListQSort(reinterpret_cast<void**>(_Storage), _Size, cmp);
}

int QORListPtrQORIMshMesh::Remove(const QORListPtrQORIMshMesh& other) {
  if (this == &other) {
    const int former = _Size;
    // Emptied in one go, since the loop below would otherwise walk a list that shrinks under it.
    RemoveAll(QORCollec::FreeAllocatedMemory);
    return former;
  }
  int removed = 0;
  for (int i = 0; i < other._Size; ++i) {
    // Each element of `other` takes out one occurrence, the first. Removing [a, c] from [a, a, b]
    // leaves [a, b] and returns 1.
    if (RemoveValue(other._Storage[i]) != 0) ++removed;
  }
  return removed;
}

void QORListPtrQORIMshMesh::RemoveAll(QORCollec::MemoryHandling mode) {
  _Size = 0;
  if (mode == QORCollec::FreeAllocatedMemory && OnHeap()) {
    FreeStorage(_Storage);
    // FreeStorage has nulled the pointer, so the list must go back to its inline slot, with the
    // matching capacity of 1, to stay usable. In another mode the block is kept for reuse.
    _Storage = _Inline;
    _Capacity = 1;
  }
}

int QORListPtrQORIMshMesh::RemoveDuplicates(QORListPtrQORIMshMesh* removed) {
  int kept = 0;
  int count = 0;
  for (int i = 0; i < _Size; ++i) {
    QORIMshMesh* p = _Storage[i];
    // The first `kept` slots hold the distinct values found so far. [a, b, a, c, b] becomes [a, b,
    // c], returns 2, and `removed` receives a, then b. The search makes the cost quadratic in the
    // worst case.
    if (std::find(_Storage, _Storage + kept, p) != _Storage + kept) {
      ++count;
      if (removed != nullptr) removed->Append(p);
    } else {
      _Storage[kept++] = p;
    }
  }
  _Size = kept;
  return count;
}

int QORListPtrQORIMshMesh::RemoveNulls() {
  QORIMshMesh** end = std::remove(_Storage, _Storage + _Size, nullptr);
  // std::remove keeps the order of the others and returns their end: for [a, null, b, null] that
  // is slot 2, so the count is 4 - 2 = 2.
  const int count = _Size - static_cast<int>(end - _Storage);
  _Size -= count;
  return count;
}

void QORListPtrQORIMshMesh::RemovePosition(int pos) {
  if (pos <= 0 || pos > _Size) PositionError(kRemoveCondition);
  // Closes the gap by moving the tail down one slot; a forward copy is right because the target
  // starts before the source.
  std::copy(_Storage + pos, _Storage + _Size, _Storage + pos - 1);
  --_Size;
}

int QORListPtrQORIMshMesh::RemoveValue(QORIMshMesh* p) {
  const int pos = Locate(p, 1);
  if (pos != 0) RemovePosition(pos);
  return pos;
}

void QORListPtrQORIMshMesh::Size(int n) {
  if (n < 0) PositionError(kSizeCondition);
  if (n > _Capacity) Reserve(n);
  // The slots past the old size may hold pointers from removed elements, so growth must null them
  // even when no new block was needed. Shrinking only lowers _Size and keeps the block.
  if (n > _Size) std::fill(_Storage + _Size, _Storage + n, nullptr);
  _Size = n;
}

void QORListPtrQORIMshMesh::Swap(int i, int j) {
  if (i <= 0 || i > _Size || j <= 0 || j > _Size) PositionError(kSwapCondition);
  if (i != j) std::swap(_Storage[i - 1], _Storage[j - 1]);
}
