#pragma once
// An index list ordered by double keys, ascending; equal keys keep their order.
#include <algorithm>
#include <vector>

namespace kyt::kernel {

// Reorders `indices` (into `keys`) so that keys[indices[i]] ascend.
inline void SortIndicesByKey(std::vector<int>& indices, const std::vector<double>& keys) {
  std::stable_sort(indices.begin(), indices.end(), [&](int a, int b) { return keys[a] < keys[b]; });
}

}  // namespace kyt::kernel
