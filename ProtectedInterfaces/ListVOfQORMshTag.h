#pragma once
// Lists of host mesh tags and of element orientations, in the host's collection
// conventions (1-based positions, 0 for "not found"). Both keep their values as separately
// allocated copies in a raw collection of pointers; a list owns its copies and frees them
// whenever it removes or overwrites its elements, and when it is destroyed. Positions
// outside 1..Size() are reported by the raw collection itself.
#include "host/mesh/indices.h"
#include "host/mesh/records.h"
#include "host/system/collections.h"

namespace qor_list_detail {

// The one implementation shared by the value lists.
template <typename T>
class OwnedValueList {
 public:
  // An empty list; the count is a size hint of the raw collection, the second integer of
  // the last form has no effect.
  OwnedValueList() : OwnedValueList(0) {}
  explicit OwnedValueList(int n);
  OwnedValueList(int n, int unused);
  OwnedValueList(const OwnedValueList& other);
  ~OwnedValueList();
  OwnedValueList& operator=(const OwnedValueList& other);

  // Values compared in order; the same object is equal.
  bool operator==(const OwnedValueList& other) const;
  bool operator!=(const OwnedValueList& other) const { return !(*this == other); }

  T& operator[](int i);
  const T& operator[](int i) const;

  void Append(const T& value);
  // Frees every value copy, then empties the raw collection with `mode`.
  void RemoveAll(QORCollec::MemoryHandling mode = QORCollec::KeepAllocatedMemory);
  int Size() const { return items_.Size(); }

 protected:
  // Position of the first value equal to v at or after `from` (a start below 1 searches
  // from the first value); 0 when there is none.
  int LocateValue(const T& v, int from) const;

 private:
  void FreeValues();
  void AppendCopies(const OwnedValueList& other);

  QORRawCollPV items_;
};

}  // namespace qor_list_detail

class QORListValQORMshTag : public qor_list_detail::OwnedValueList<QORMshTag> {
 public:
  using OwnedValueList::OwnedValueList;
  int Locate(const QORMshTag& v, int from = 1) const { return LocateValue(v, from); }
};

class QORListValQORMshOrientation : public qor_list_detail::OwnedValueList<QORMshElement::Orientation> {
 public:
  using OwnedValueList::OwnedValueList;
};
