// Positions along the Hilbert curve: the curve visits a grid's cells one face-neighbour
// after another, a box maps every point, also outside it, to a cell of its grid, and the
// entries keyed by it sort as their (key, index) pairs.
#include "foundation/geometry/hilbert_curve.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace kyt::kernel {
namespace {

struct Cell {
  std::uint64_t key;
  int x[3];
};

// Every cell of a grid of 2^level cells a side, ordered by its position along the curve:
// keyed on the finest grid (the cell's corner) or on a grid of `level` bits.
std::vector<Cell> CurveOrder(int level, bool coarse = false) {
  const int side = 1 << level, shift = coarse ? 0 : kHilbertBits - level;
  std::vector<Cell> cells;
  for (int i = 0; i < side; ++i) {
    for (int j = 0; j < side; ++j) {
      for (int l = 0; l < side; ++l) {
        std::uint32_t c[3] = {static_cast<std::uint32_t>(i) << shift, static_cast<std::uint32_t>(j) << shift,
                              static_cast<std::uint32_t>(l) << shift};
        cells.push_back({coarse ? HilbertKey(c, level) : HilbertKey(c), {i, j, l}});
      }
    }
  }
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
  return cells;
}

// The key interleaves the three coordinates bit by bit: every one of the 21 bits of a
// coordinate lands three places from its neighbours, nothing else set.
TEST(HilbertCurve, SpreadingMovesEachBitToThreeTimesItsPlace) {
  std::uint32_t seed = 12345u;
  for (int trial = 0; trial < 2000; ++trial) {
    seed = seed * 1664525u + 1013904223u;
    const std::uint32_t v = trial < 21 ? (1u << trial) : (trial == 21 ? 0x1fffffu : seed);
    std::uint64_t expected = 0;
    for (int b = 0; b < 21; ++b) expected |= static_cast<std::uint64_t>((v >> b) & 1u) << (3 * b);
    EXPECT_EQ(SpreadBitsByThree(v), expected) << "value " << v;
  }
}

TEST(HilbertCurve, ConsecutiveCellsOfEveryLevelAreFaceNeighbours) {
  for (int level = 1; level <= 5; ++level) {
    const std::vector<Cell> cells = CurveOrder(level);
    std::set<std::uint64_t> keys;
    for (const Cell& c : cells) keys.insert(c.key);
    ASSERT_EQ(keys.size(), cells.size()) << "level " << level;  // one position per cell
    for (std::size_t i = 1; i < cells.size(); ++i) {
      int steps = 0;
      for (int c = 0; c < 3; ++c) steps += std::abs(cells[i].x[c] - cells[i - 1].x[c]);
      ASSERT_EQ(steps, 1) << "level " << level << " cells " << i - 1 << " and " << i;
    }
    // A grid of `level` bits orders its cells as the finest grid orders their corners.
    const std::vector<Cell> coarse = CurveOrder(level, true);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (int c = 0; c < 3; ++c) ASSERT_EQ(coarse[i].x[c], cells[i].x[c]) << "level " << level << " cell " << i;
    }
  }
}

// Skilling's transform from axes to the transposed Hilbert index, bit by bit, and the
// index's bits read out from the top down: the keys the tables must give.
std::uint64_t SkillingKey(std::uint32_t x0, std::uint32_t x1, std::uint32_t x2, int bits) {
  std::uint32_t x[3] = {x0, x1, x2};
  for (std::uint32_t q = 1u << (bits - 1); q > 1; q >>= 1) {
    const std::uint32_t p = q - 1;
    for (int i = 0; i < 3; ++i) {
      if ((x[i] & q) != 0) {
        x[0] ^= p;  // invert the low bits of x[0]
      } else {      // exchange the low bits of x[0] and x[i]
        const std::uint32_t t = (x[0] ^ x[i]) & p;
        x[0] ^= t;
        x[i] ^= t;
      }
    }
  }
  for (int i = 1; i < 3; ++i) x[i] ^= x[i - 1];
  std::uint32_t t = 0;
  for (std::uint32_t q = 1u << (bits - 1); q > 1; q >>= 1) {
    if ((x[2] & q) != 0) t ^= q - 1;
  }
  std::uint64_t key = 0;
  for (int b = bits - 1; b >= 0; --b) {
    for (int i = 0; i < 3; ++i) key = key << 1 | (((x[i] ^ t) >> b) & 1u);
  }
  return key;
}

// Every cell of the grids up to 6 bits, and many random cells of the finer ones (the bits
// above the grid's set at random too: they must not count).
TEST(HilbertCurve, KeysAreSkillingsTransformForEveryBitCount) {
  for (int bits = 1; bits <= 6; ++bits) {
    const std::uint32_t side = 1u << bits;
    for (std::uint32_t i = 0; i < side; ++i) {
      for (std::uint32_t j = 0; j < side; ++j) {
        for (std::uint32_t l = 0; l < side; ++l) {
          const std::uint32_t c[3] = {i, j, l};
          ASSERT_EQ(HilbertKey(c, bits), SkillingKey(i, j, l, bits)) << bits << " bits, cell " << i << " " << j << " " << l;
        }
      }
    }
  }
  std::mt19937 random(11);
  for (int bits = 7; bits <= kHilbertBits; ++bits) {
    const std::uint32_t mask = (1u << bits) - 1u;
    for (int trial = 0; trial < 100000; ++trial) {
      const std::uint32_t c[3] = {static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()),
                                  static_cast<std::uint32_t>(random())};
      ASSERT_EQ(HilbertKey(c, bits), SkillingKey(c[0] & mask, c[1] & mask, c[2] & mask, bits))
          << bits << " bits, cell " << c[0] << " " << c[1] << " " << c[2];
    }
  }
}

TEST(HilbertCurve, ABoxKeysThePointsOfItsCellsAndClampsTheRest) {
  const double lo[3] = {-1, 0, 2}, hi[3] = {1, 4, 2};  // flat along z
  const HilbertBox box(lo, hi);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    double p[3];
    std::uint32_t cell[3];
  };
  constexpr std::uint32_t kTop = (1u << kHilbertBits) - 1;
  const Row rows[] = {
      {{-1, 0, 2}, {0, 0, 0}},        {{1, 4, 2}, {kTop, kTop, 0}},      {{-5, 9, 7}, {0, kTop, 0}},
      {{nan, 2, -3}, {0, kTop / 2, 0}}, {{0, 1, 2}, {kTop / 2, kTop / 4, 0}},
  };
  const HilbertBox coarse(lo, hi, 4);  // 16 cells a side
  for (const Row& r : rows) {
    std::uint32_t cell[3] = {r.cell[0], r.cell[1], r.cell[2]};
    EXPECT_EQ(box.Key(r.p), HilbertKey(cell)) << r.p[0] << " " << r.p[1] << " " << r.p[2];
    std::uint32_t coarseCell[3];
    for (int c = 0; c < 3; ++c) coarseCell[c] = r.cell[c] == kTop ? 15 : r.cell[c] == kTop / 2 ? 7 : r.cell[c] == kTop / 4 ? 3 : 0;
    EXPECT_EQ(coarse.Key(r.p), HilbertKey(coarseCell, 4)) << r.p[0] << " " << r.p[1] << " " << r.p[2];
  }
}

// The counting sort gives the order of the (key, index) pairs, ties in index order, for
// keys of every width it takes; few distinct keys make many ties.
TEST(HilbertCurve, CurveEntriesSortAsTheirKeyIndexPairs) {
  std::mt19937 random(7);
  for (const int bits : {1, 3, 10}) {
    for (const std::uint32_t distinct : {3u, 1u << (3 * bits)}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << distinct << " keys");
      std::vector<std::pair<std::uint64_t, int>> pairs;
      std::vector<std::uint64_t> entries;
      for (int i = 0; i < 5000; ++i) {
        const std::uint64_t key = random() % std::min(distinct, 1u << (3 * bits));
        pairs.emplace_back(key, i);
        entries.push_back(key << 32 | static_cast<std::uint32_t>(i));
      }
      std::sort(pairs.begin(), pairs.end());
      SortCurveEntries(entries, bits);
      ASSERT_EQ(entries.size(), pairs.size());
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(entries[i], pairs[i].first << 32 | static_cast<std::uint32_t>(pairs[i].second)) << "entry " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kyt::kernel
