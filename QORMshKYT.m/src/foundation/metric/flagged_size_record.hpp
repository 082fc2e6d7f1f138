#pragma once
// A size computed for a point that is about to become a vertex: the size record (its
// first double is the size of an isotropic kernel) and flag bits. Bit 0 marks a size
// given explicitly; storing the record on a vertex carries it into the vertex flag
// kVertexExplicitSize.
#include <cstdint>

#include "foundation/metric/vertex_size_record.hpp"

namespace kyt::kernel {

struct FlaggedSizeRecord {
  VertexSizeRecord record;
  std::uint8_t flags;

  static constexpr std::uint8_t kExplicitSize = 1;
};

}  // namespace kyt::kernel
