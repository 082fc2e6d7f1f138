#pragma once
// Positions along the 3-d Hilbert curve, for ordering points (and the entities they stand
// for) so that entities close in space get close numbers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kyt::kernel {

inline constexpr int kHilbertBits = 21;

// Bit b of v (below bit 21) moved to bit 3b, the bits between left clear.
inline std::uint64_t SpreadBitsByThree(std::uint32_t v) {
  std::uint64_t x = v & 0x1fffffu;
  x = (x | (x << 32)) & 0x1f00000000ffffull;
  x = (x | (x << 16)) & 0x1f0000ff0000ffull;
  x = (x | (x << 8)) & 0x100f00f00f00f00full;
  x = (x | (x << 4)) & 0x10c30c30c30c30c3ull;
  x = (x | (x << 2)) & 0x1249249249249249ull;
  return x;
}

// Position along the curve of a cell with `bits`-bit integer coordinates, 1 <= bits <= 21
// (x is overwritten). A coarser grid costs fewer steps and orders the cells alike.
inline std::uint64_t HilbertKey(std::uint32_t x[3], int bits = kHilbertBits) {
  // Skilling's transform from axes to the transposed Hilbert index, without branches (a
  // point's bits are as good as random, so branches on them would miss half the time):
  // where bit q of x[i] is set the low bits of x[0] are inverted, elsewhere exchanged
  // with those of x[i].
  for (std::uint32_t q = 1u << (bits - 1); q > 1; q >>= 1) {
    const std::uint32_t p = q - 1;
    for (int i = 0; i < 3; ++i) {
      const std::uint32_t set = 0u - ((x[i] & q) != 0 ? 1u : 0u);  // all ones where the bit is set
      const std::uint32_t t = (x[0] ^ x[i]) & p & ~set;
      x[0] ^= (p & set) | t;
      x[i] ^= t;
    }
  }
  for (int i = 1; i < 3; ++i) x[i] ^= x[i - 1];
  std::uint32_t t = 0;
  for (std::uint32_t q = 1u << (bits - 1); q > 1; q >>= 1) t ^= (q - 1) & (0u - ((x[2] & q) != 0 ? 1u : 0u));
  for (int i = 0; i < 3; ++i) x[i] ^= t;
  // Bit b of x[i] goes to bit 3b + 2 - i of the key: from the top bit down, x[0] first.
  const std::uint32_t mask = (1u << bits) - 1u;
  return (SpreadBitsByThree(x[0] & mask) << 2) | (SpreadBitsByThree(x[1] & mask) << 1) |
         SpreadBitsByThree(x[2] & mask);
}

// The cells of a box: a point's position along the curve through the box's grid of
// 2^bits cells a side. Points outside the box (or a not-a-number coordinate) go to the
// nearest face's cell; a flat box side maps every point to cell 0 on that axis.
struct HilbertBox {
  double lo[3] = {0, 0, 0};
  double scale[3] = {0, 0, 0};
  int bits = kHilbertBits;
  double top = 0.0;  // the last cell

  HilbertBox(const double boxMin[3], const double boxMax[3], int cellBits = kHilbertBits)
      : bits(cellBits), top(static_cast<double>((1u << cellBits) - 1)) {
    for (int c = 0; c < 3; ++c) {
      lo[c] = boxMin[c];
      const double side = boxMax[c] - boxMin[c];
      scale[c] = side > 0.0 ? top / side : 0.0;
    }
  }

  std::uint64_t Key(const double p[3]) const {
    std::uint32_t cell[3];
    for (int c = 0; c < 3; ++c) {
      const double f = (p[c] - lo[c]) * scale[c];
      cell[c] = f > 0.0 ? static_cast<std::uint32_t>(std::min(f, top)) : 0u;  // NaN fails f > 0
    }
    return HilbertKey(cell, bits);
  }
};

// Entries (key << 32 | index), keys below 2^(3 * bits) (bits at most 10), in the order of
// their keys, equal keys in the order of their indices when the entries come in index
// order: the order of the (key, index) pairs, by counting passes of up to ten key bits.
inline void SortCurveEntries(std::vector<std::uint64_t>& entries, int bits) {
  std::vector<std::uint64_t> other(entries.size());
  for (int shift = 32; shift < 32 + 3 * bits; shift += 10) {
    std::size_t start[1025] = {};
    for (const std::uint64_t e : entries) ++start[((e >> shift) & 1023u) + 1];
    for (int b = 0; b < 1024; ++b) start[b + 1] += start[b];
    for (const std::uint64_t e : entries) other[start[(e >> shift) & 1023u]++] = e;
    entries.swap(other);
  }
}

}  // namespace kyt::kernel
