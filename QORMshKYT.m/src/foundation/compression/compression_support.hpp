#pragma once
// Helpers shared by the compression workers. Internal to foundation/compression.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/compression/compression_ops.hpp"
#include "foundation/diagnostics/log.hpp"

namespace kyt::kernel {
struct ComplexTable;
}

namespace kyt::kernel::compression {

// Entry a - 1 of a per-entity vector copied to entry b - 1; past the end reads 0, and the
// vector grows only for a value other than 0.
inline void MoveVectorEntry(std::vector<int>& v, int a, int b) {
  const int value = static_cast<std::size_t>(a) <= v.size() ? v[a - 1] : 0;
  if (static_cast<std::size_t>(b) <= v.size()) {
    v[b - 1] = value;
  } else if (value != 0) {
    v.resize(static_cast<std::size_t>(b), 0);
    v[b - 1] = value;
  }
}

// Drops the entries of ids above n, so that a slot appended later reads 0.
inline void TruncateVector(std::vector<int>& v, int n) {
  if (v.size() > static_cast<std::size_t>(n)) v.resize(static_cast<std::size_t>(n));
}

// The same two for a vector of `width` doubles per entity, whose empty value is NaN.
inline void MoveVectorEntry(std::vector<double>& v, std::size_t width, int a, int b) {
  const std::size_t from = width * (static_cast<std::size_t>(a) - 1), to = width * (static_cast<std::size_t>(b) - 1);
  const bool present = from + width <= v.size();
  if (!present && to + width > v.size()) return;
  if (to + width > v.size()) v.resize(to + width, std::numeric_limits<double>::quiet_NaN());
  for (std::size_t i = 0; i < width; ++i) v[to + i] = present ? v[from + i] : std::numeric_limits<double>::quiet_NaN();
}
inline void TruncateVector(std::vector<double>& v, std::size_t width, int n) {
  if (v.size() > width * static_cast<std::size_t>(n)) v.resize(width * static_cast<std::size_t>(n));
}

// The start of a worker that is going to compact: the debug test and, in debug mode, the
// worker's title at level 1. -1 when the debug parameters are unset or the message sink
// fails, before anything has changed.
int BeginWorker(Kernel& k, const char* title);

// The closing line of a worker ("  compressed ..." at level 2). The sink was proven
// usable by BeginWorker; should it fail anyway, the finished compaction stands.
template <class... Parts>
void LogResult(Kernel& k, const Parts&... parts) noexcept {
  try {
    LogLine(k, 2, parts...);
  } catch (...) {
  }
}

// A zeroed map of n + 1 ints; null when memory runs out.
int* NewMap(int n);

// Hands the map to `out` when entities were removed and a map is asked for, else frees
// it; writes the removed and old counts.
void Deliver(CompressionOutput* out, int* map, int removed, int oldCount);

// Renumbers, through `map` (oldCount + 1 entries), the attached tetra or triangle lists of
// the live complexes of table t (null is ignored). An id that maps to 0 leaves its list,
// the freed ints are counted as freed storage, and an emptied list is detached.
void RenumberComplexLists(ComplexTable* t, const int* map, int oldCount);

}  // namespace kyt::kernel::compression
