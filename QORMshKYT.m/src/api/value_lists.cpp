// The value lists of mesh tags and element orientations.
#include <cstdint>
#include <type_traits>

#include "ListVOfQORMshTag.h"

namespace qor_list_detail {

template <typename T>
OwnedValueList<T>::OwnedValueList(int n) : items_(n) {}

// The second argument is ignored; the list is built just as by the constructor above.
template <typename T>
OwnedValueList<T>::OwnedValueList(int n, int /*unused*/) : items_(n) {}

// A constructor that throws gets no destructor call, so the copies made before a failure have to
// be freed here.
template <typename T>
OwnedValueList<T>::OwnedValueList(const OwnedValueList& other) : items_(other.Size()) {
  try {
    AppendCopies(other);
  } catch (...) {
    FreeValues();
    throw;
  }
}

template <typename T>
OwnedValueList<T>::~OwnedValueList() {
  FreeValues();
}

template <typename T>
void OwnedValueList<T>::FreeValues() {
  // Positions run from 1 to Size(). Slots are set to null but stay in the list, so freeing twice
  // is harmless, while a caller that keeps the list must empty items_ before using it again.
  for (int i = items_.Size(); i >= 1; --i) {
    delete static_cast<T*>(items_[i]);
    items_[i] = nullptr;
  }
}

template <typename T>
void OwnedValueList<T>::AppendCopies(const OwnedValueList& other) {
  const int n = other.Size();
  for (int i = 1; i <= n; ++i) Append(other[i]);
}

template <typename T>
OwnedValueList<T>& OwnedValueList<T>::operator=(const OwnedValueList& other) {
  // Without this test, self-assignment would free the very values it is about to copy.
  if (this == &other) return *this;
  FreeValues();
  items_.RemoveAll(QORCollec::KeepAllocatedMemory);
  AppendCopies(other);
  return *this;
}

template <typename T>
bool OwnedValueList<T>::operator==(const OwnedValueList& other) const {
  if (this == &other) return true;
  if (Size() != other.Size()) return false;
  for (int i = 1; i <= Size(); ++i) {
    if ((*this)[i] != other[i]) return false;
  }
  return true;
}

template <typename T>
T& OwnedValueList<T>::operator[](int i) {
  return *static_cast<T*>(items_[i]);
}

template <typename T>
const T& OwnedValueList<T>::operator[](int i) const {
  return *static_cast<const T*>(items_[i]);
}

template <typename T>
void OwnedValueList<T>::Append(const T& value) {
  // The list owns a heap copy of the value. Until items_ has taken the pointer nobody else would
  // free it, hence the delete when appending throws.
  T* copy = new T(value);
  try {
    items_.Append(copy);
  } catch (...) {
    delete copy;
    throw;
  }
}

template <typename T>
void OwnedValueList<T>::RemoveAll(QORCollec::MemoryHandling mode) {
  // The values go first, since items_ holds the only pointers to them.
  FreeValues();
  items_.RemoveAll(mode);
}

// Returns the first position at or after from that holds v, or 0 if there is none. A from below 1
// starts at 1. In the list 5, 7, 5, looking for 5 from 2 gives 3.
template <typename T>
int OwnedValueList<T>::LocateValue(const T& v, int from) const {
  for (int i = from < 1 ? 1 : from; i <= Size(); ++i) {
    if ((*this)[i] == v) return i;
  }
  return 0;
}

// Tags and orientations are both 4-byte unsigned values: one instantiation serves both.
static_assert(std::is_same_v<QORMshTag, std::uint32_t> && std::is_same_v<QORMshElement::Orientation, std::uint32_t>,
              "each element type of the value lists needs its own instantiation");
// The member definitions are visible only in this source file, so users of the list link against
// this instantiation.
template class OwnedValueList<std::uint32_t>;

}  // namespace qor_list_detail
