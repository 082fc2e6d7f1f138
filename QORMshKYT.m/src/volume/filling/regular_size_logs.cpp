/*
 * Grows the paired tables of kept sizes and logs together, about half as large again as asked: i =
 * 10 gives 16 entries.
 */
#include "volume/filling/regular_size_logs.hpp"

#include <algorithm>
#include <limits>
#include <new>

namespace kyt::volume::Regular {

bool VertexSizeLogs::Grow(std::size_t i) noexcept {
  try {
    sizes_.resize(i + 1 + i / 2, std::numeric_limits<double>::quiet_NaN());
    logs_.resize(sizes_.size());
    return true;
  } catch (const std::bad_alloc&) {
    sizes_.resize(std::min(sizes_.size(), logs_.size()));  // every entry has its log
    return false;
  }
}

}  // namespace kyt::volume::Regular
