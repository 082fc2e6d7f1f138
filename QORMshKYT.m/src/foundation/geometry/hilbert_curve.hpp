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
constexpr std::uint64_t SpreadBitsByThree(std::uint32_t v) {
  std::uint64_t x = v & 0x1fffffu;
  x = (x | (x << 32)) & 0x1f00000000ffffull;
  x = (x | (x << 16)) & 0x1f0000ff0000ffull;
  x = (x | (x << 8)) & 0x100f00f00f00f00full;
  x = (x | (x << 4)) & 0x10c30c30c30c30c3ull;
  x = (x | (x << 2)) & 0x1249249249249249ull;
  return x;
}

namespace hilbert_tables {

// The curve as an automaton over a cell's octants, from the top level down. Skilling's
// transform from axes to the transposed index works level by level: at each level the bits
// below are permuted between the axes and inverted as the level's bits say (where bit q of
// x[i] is set the low bits of x[0] are inverted, elsewhere exchanged with those of x[i]),
// and the transposed index is then Gray-decoded, which xors into each level's digit the
// parity of the third axis's bits above it. The state before a level is thus the signed
// permutation that the levels above left (which axis each component reads, inverted or
// not) and that parity bit: a table indexed by state and octant gives the level's three
// key bits and the next state, the same keys as the transform step by step.
struct State {
  int axis[3];  // component i of a level's transformed bits reads axis axis[i]...
  int flip;     // ... inverted where bit i of flip is set
  int parity;   // parity of the transformed third axis over the levels above

  constexpr int Code() const { return ((axis[0] * 3 + axis[1]) * 8 + flip) * 2 + parity; }
};

inline constexpr int kCodes = 9 * 8 * 2;

// One level: the octant's bits (x[0]'s bit high, x[2]'s low, as in the key) give the
// level's digit and the state of the level below.
constexpr State Step(const State& s, int octant, int& digit) {
  int y[3] = {};
  for (int i = 0; i < 3; ++i) y[i] = ((octant >> (2 - s.axis[i])) & 1) ^ ((s.flip >> i) & 1);
  State next = s;
  for (int i = 0; i < 3; ++i) {
    if (y[i] != 0) {
      next.flip ^= 1;
    } else if (i > 0) {
      const int a = next.axis[0];
      next.axis[0] = next.axis[i];
      next.axis[i] = a;
      const int f0 = next.flip & 1, fi = (next.flip >> i) & 1;
      next.flip = (next.flip & ~(1 | (1 << i))) | fi | (f0 << i);
    }
  }
  const int z0 = y[0], z1 = z0 ^ y[1], z2 = z1 ^ y[2];
  digit = ((z0 ^ s.parity) << 2) | ((z1 ^ s.parity) << 1) | (z2 ^ s.parity);
  next.parity = s.parity ^ z2;
  return next;
}

// The states reachable from the top level's (no permutation, nothing inverted), numbered
// in the order they are first met; the top level's is 0.
struct Reachable {
  State states[kCodes] = {};
  int number[kCodes] = {};
  int count = 0;
};

constexpr Reachable FindStates() {
  Reachable r;
  for (int& n : r.number) n = -1;
  r.states[0] = State{{0, 1, 2}, 0, 0};
  r.number[r.states[0].Code()] = 0;
  r.count = 1;
  for (int i = 0; i < r.count; ++i) {
    for (int octant = 0; octant < 8; ++octant) {
      int digit = 0;
      const State next = Step(r.states[i], octant, digit);
      if (r.number[next.Code()] < 0) {
        r.number[next.Code()] = r.count;
        r.states[r.count++] = next;
      }
    }
  }
  return r;
}

inline constexpr Reachable kReachable = FindStates();
inline constexpr int kStates = kReachable.count;

// Entry (next state << 6 | digits): two levels at index state * 64 + the two octants, the
// upper one high; `top`, for an odd number of levels, the top level alone by its octant
// (its digit in the low three bits). The state is kept as state * 64, the entry's high
// bits, so that it indexes the two-level table as it stands.
struct Tables {
  std::uint16_t top[8] = {};
  std::uint16_t two[kStates * 64] = {};
};

constexpr Tables MakeTables() {
  Tables t;
  for (int s = 0; s < kStates; ++s) {
    for (int upper = 0; upper < 8; ++upper) {
      int high = 0, low = 0;
      const State middle = Step(kReachable.states[s], upper, high);
      if (s == 0) t.top[upper] = static_cast<std::uint16_t>(kReachable.number[middle.Code()] << 6 | high);
      for (int lower = 0; lower < 8; ++lower) {
        const State next = Step(middle, lower, low);
        t.two[s * 64 + upper * 8 + lower] = static_cast<std::uint16_t>(kReachable.number[next.Code()] << 6 | high << 3 | low);
      }
    }
  }
  return t;
}

inline constexpr Tables kTables = MakeTables();

// SpreadBitsByThree of every value of up to ten bits: the grids the mesh orderings use.
inline constexpr int kSpreadTableBits = 10;

struct SpreadTable {
  std::uint32_t spread[1u << kSpreadTableBits] = {};
};

constexpr SpreadTable MakeSpreadTable() {
  SpreadTable t;
  for (std::uint32_t v = 0; v < (1u << kSpreadTableBits); ++v) t.spread[v] = static_cast<std::uint32_t>(SpreadBitsByThree(v));
  return t;
}

inline constexpr SpreadTable kSpread = MakeSpreadTable();

}  // namespace hilbert_tables

// Position along the curve of a cell with `bits`-bit integer coordinates, 1 <= bits <= 21
// (bits above are ignored). A coarser grid costs fewer steps and orders the cells alike.
inline std::uint64_t HilbertKey(const std::uint32_t x[3], int bits = kHilbertBits) {
  // The coordinates interleaved, x[0]'s bit of each level high, then two levels a look-up.
  const std::uint32_t mask = (1u << bits) - 1u;
  std::uint64_t octants = 0;
  if (bits <= hilbert_tables::kSpreadTableBits) {
    const std::uint32_t* spread = hilbert_tables::kSpread.spread;
    octants = (spread[x[0] & mask] << 2) | (spread[x[1] & mask] << 1) | spread[x[2] & mask];
  } else {
    octants = (SpreadBitsByThree(x[0] & mask) << 2) | (SpreadBitsByThree(x[1] & mask) << 1) | SpreadBitsByThree(x[2] & mask);
  }
  std::uint64_t key = 0;
  unsigned state = 0;  // times 64
  int level = bits;
  if ((bits & 1) != 0) {
    --level;
    const unsigned e = hilbert_tables::kTables.top[octants >> (3 * level)];
    key = e & 7u;
    state = e & ~63u;
  }
  while (level > 0) {
    level -= 2;
    const unsigned e = hilbert_tables::kTables.two[state | static_cast<unsigned>((octants >> (3 * level)) & 63u)];
    key = key << 6 | (e & 63u);
    state = e & ~63u;
  }
  return key;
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
