#pragma once
// The set of ints that the wrap drivers and the B-rep consolidation keep their wrap
// components in (face and domain ids): a standard hash set, made empty with a maximum
// load factor of 1.0.
#include <unordered_set>

namespace kyt::kernel {

using WrapComponentTable = std::unordered_set<int>;

inline WrapComponentTable MakeWrapComponentTable() {
  WrapComponentTable table;
  table.max_load_factor(1.0f);
  return table;
}

}  // namespace kyt::kernel
