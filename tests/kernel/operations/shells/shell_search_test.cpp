// The re-triangulation search against an independent brute force, its modes and ties, and
// the refusals that must come before any measure is taken.
#include <gtest/gtest.h>

#include "foundation/mesh/mesh_access.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/shells/shell_fixture.hpp"

namespace kyt::kernel::shelltest {
namespace {

// A random closed shell of n ring vertices, prepared and built.
void MakeClosed(ShellKernel& s, int n, unsigned seed) {
  std::mt19937 rng(seed);
  BuildClosedShell(s.k(), n, rng);
  Prepare(s.k());
  s.Bind();
  ASSERT_EQ(s.Build(), 1);
}

TEST(ShellSearch, BestModeAgreesWithBruteForceOnRandomClosedShells) {
  for (int n = 3; n <= 11; ++n) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
      ShellKernel s;
      MakeClosed(s, n, 100 * n + seed);
      ASSERT_EQ(s.swapper->ringVertices->count, n);
      ShellSwapOptions o{.qualityFactor = seed % 2 ? 1e-3 : 0.5, .maxRing = 11};
      // The current minimum quality sets the bar, as the search sees it.
      double minQ = 2.0;
      for (int i = 1; i <= n; ++i) minQ = std::min(minQ, KernelMesh::CachedTetraQualityFromVertices(s.k(), s.swapper->shellTetras->data[i - 1]));
      const int expected = BruteForceBest(s.k(), Ring(*s.swapper), 1, 2, 0.0, o.qualityFactor * minQ);
      const int found = s.Search(o);
      EXPECT_EQ(found, expected >= 0 ? 1 : 0) << "n " << n << " seed " << seed;
      EXPECT_EQ(s.swapper->chosenTriangulation, expected + 1) << "n " << n << " seed " << seed;
    }
  }
}

TEST(ShellSearch, ForbiddenKeyEdgesAreAvoidedLikeTheBruteForce) {
  for (int n = 5; n <= 9; ++n) {
    ShellKernel s;
    MakeClosed(s, n, 7 * n);
    const std::vector<int> ring = Ring(*s.swapper);
    const ShellSwapOptions plain{.qualityFactor = 1e-3, .maxRing = 11};
    ASSERT_EQ(s.Search(plain), 1);
    // Forbid a diagonal of the free winner: the search must move to the constrained best.
    const PolygonTriangulationTables& tab = PolygonTriangulations();
    const int g = s.swapper->chosenTriangulation - 1;
    const int* first = tab.triangles[tab.entries[tab.first[g]]];
    std::pair<int, int> diagonal{0, 0};
    for (int e = tab.first[g]; e <= tab.last[g] && diagonal.first == 0; ++e) {
      for (int j = 0; j < 3; ++j) {
        if (tab.adjacency[3L * e + j] > 0) {
          const int* p = tab.triangles[tab.entries[e]];
          const int u = p[j], w = p[(j + 1) % 3];
          diagonal = {ring[u - 1], ring[w - 1]};
          break;
        }
      }
    }
    (void)first;
    ASSERT_NE(diagonal.first, 0);
    ASSERT_EQ(KernelMesh::ResetKeyTables(s.k()), 0);
    const int pair[2] = {diagonal.first, diagonal.second};
    ASSERT_EQ(KernelMesh::AddEdgeKey(s.k(), pair), 0);
    double minQ = 2.0;
    for (int i = 1; i <= n; ++i) minQ = std::min(minQ, KernelMesh::CachedTetraQualityFromVertices(s.k(), s.swapper->shellTetras->data[i - 1]));
    const int expected = BruteForceBest(s.k(), ring, 1, 2, 0.0, 1e-3 * minQ, {diagonal});
    ShellSwapOptions keyed = plain;
    keyed.flags = kShellRefuseKeyEdge;
    EXPECT_EQ(s.Search(keyed), expected >= 0 ? 1 : 0) << n;
    EXPECT_EQ(s.swapper->chosenTriangulation, expected + 1) << n;
    EXPECT_NE(s.swapper->chosenTriangulation, g + 1);
  }
}

// The edge (0, 0, -h) .. (0, 0, h) inside the square ring (1, 0), (0, 1), (-1, 0), (0, -1),
// the first ring vertex moved out to (stretch, 0) and the second raised by lift.
void MakeSquare(ShellKernel& s, double h, double stretch = 1.0, double lift = 0.0) {
  test::AddVertex(s.k(), 0, 0, -h);
  test::AddVertex(s.k(), 0, 0, h);
  const double square[4][3] = {{stretch, 0, 0}, {0, 1, lift}, {-1, 0, 0}, {0, -1, -lift}};
  for (const auto& p : square) test::AddVertex(s.k(), p[0], p[1], p[2]);
  for (int i = 0; i < 4; ++i) test::AddTetra(s.k(), 1, 2, 3 + i, 3 + (i + 1) % 4);
  Prepare(s.k());
  s.Bind();
  ASSERT_EQ(s.Build(), 1);
}

// A square ring symmetric under the exchange of its two diagonals ties on every measure:
// the first triangulation in table order wins. Without quality the larger minimum volume
// decides.
TEST(ShellSearch, SquareShellTiesGoToTheFirstTriangulation) {
  ShellKernel s;
  MakeSquare(s, 1.0);
  EXPECT_EQ(s.Search({.qualityFactor = 1e-3, .maxRing = 4}), 1);
  EXPECT_EQ(s.swapper->chosenTriangulation, 2);  // global index 1: the square's first
  EXPECT_EQ(s.Search({.maxRing = 4}), 1);
  EXPECT_EQ(s.swapper->chosenTriangulation, 2);

  // Pull one ring vertex outwards: the diagonal through it and its opposite now gives the
  // larger minimum volume.
  double* far = VertexPoint(s.k().mesh, 3);
  far[0] = 1.6;
  ASSERT_EQ(KernelMesh::ResetTetraVolumeCache(s.k()), 0);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(s.k()), 0);
  const std::vector<int> ring = Ring(*s.swapper);
  const int expected = BruteForceBest(s.k(), ring, 1, 2, 0.0, -1.0);
  EXPECT_EQ(s.Search({.qualityFactor = 1e-9, .maxRing = 4}), 1);
  EXPECT_EQ(s.swapper->chosenTriangulation, expected + 1);
}

TEST(ShellSearch, RandomModeIsReproducibleFromTheGeneratorState) {
  const int n = 8;
  const std::uint32_t state = 987654u;
  int chosen[2] = {0, 0};
  for (int run = 0; run < 2; ++run) {
    ShellKernel s;
    MakeClosed(s, n, 42);
    s.k().mesh.options.rngState = state;
    ASSERT_EQ(s.Search({.maxRing = 11, .flags = kShellFirstAcceptableFromRandom}), 1);
    chosen[run] = s.swapper->chosenTriangulation;
    const std::uint32_t next = (12345u - state * 1043968403u) & 0x7fffffffu;
    EXPECT_EQ(s.k().mesh.options.rngState, next);
    // The first acceptable triangulation (non-negative volumes) from the drawn offset.
    const PolygonTriangulationTables& tab = PolygonTriangulations();
    const int total = tab.TriangulationCount(n);
    const int offset = static_cast<int>(next % static_cast<std::uint32_t>(total));
    const std::vector<int> ring = Ring(*s.swapper);
    int expected = -1;
    for (int step = 0; step < total && expected < 0; ++step) {
      const int g = tab.rangeBegin[n] + (step + offset) % total;
      bool ok = true;
      for (int e = tab.first[g]; e <= tab.last[g]; ++e) {
        const int* p = tab.triangles[tab.entries[e]];
        const int x = ring[p[0] - 1], y = ring[p[1] - 1], z = ring[p[2] - 1];
        ok = ok && s.k().measures.volume(s.k(), z, y, x, 1) >= 0 && s.k().measures.volume(s.k(), x, y, z, 2) >= 0;
      }
      if (ok) expected = g;
    }
    EXPECT_EQ(chosen[run], expected + 1);
  }
  EXPECT_EQ(chosen[0], chosen[1]);
  // Mode 3 behaves as mode 1: the first acceptable from the start of the table.
  ShellKernel s;
  MakeClosed(s, n, 42);
  ASSERT_EQ(s.Search({.maxRing = 11, .flags = kShellFirstAcceptable}), 1);
  const int first = s.swapper->chosenTriangulation;
  ASSERT_EQ(s.Search({.maxRing = 11, .flags = 3}), 1);
  EXPECT_EQ(s.swapper->chosenTriangulation, first);
  EXPECT_EQ(s.k().mesh.options.rngState, 0u);
}

int g_volumeCalls = 0;
double CountingVolume(Kernel& k, int a, int b, int c, int d) {
  ++g_volumeCalls;
  return OrientedVolume(P(k, a), P(k, b), P(k, c), P(k, d));
}

// Ring sizes outside [max(3, minimum ring), min(maximum ring, 11)] are refused before
// any volume is computed; a maximum ring above 11 counts as 11.
TEST(ShellSearch, RingSizeLimitsRefuseBeforeAnyVolume) {
  struct Case {
    int n;
    int minRing, maxRing;
    int found;
  };
  const Case cases[] = {{12, 0, 20, 0}, {12, 0, 11, 0}, {11, 0, 20, 1}, {6, 7, 11, 0},
                        {6, 0, 5, 0},   {6, 6, 6, 1},   {3, 0, 3, 1}};
  for (const Case& c : cases) {
    ShellKernel s;
    MakeClosed(s, c.n, 5);
    s.k().measures.volume = &CountingVolume;
    g_volumeCalls = 0;
    const int tried = s.k().mesh.counters.shellSwapTried;
    EXPECT_EQ(s.Search({.minRing = c.minRing, .maxRing = c.maxRing}), c.found) << c.n;
    EXPECT_EQ(s.k().mesh.counters.shellSwapTried, tried + 1);
    if (c.found == 0) {
      EXPECT_EQ(g_volumeCalls, 0) << c.n;
    }
  }
}

TEST(ShellSearch, QualityTargetLeavesAGoodEnoughShellAlone) {
  ShellKernel s;
  MakeSquare(s, 2.0);  // tall slivers around a long edge: the flat pair is better
  double minQ = 2.0;
  for (int i = 1; i <= 4; ++i) minQ = std::min(minQ, KernelMesh::CachedTetraQualityFromVertices(s.k(), s.swapper->shellTetras->data[i - 1]));
  // A better triangulation exists (the search finds one without a target) ...
  ASSERT_EQ(s.Search({.qualityFactor = 1.0, .maxRing = 4}), 1);
  // ... but a target at or below the current worst quality leaves the shell alone.
  EXPECT_EQ(s.Search({.qualityFactor = 1.0, .qualityTarget = minQ, .maxRing = 4}), 0);
  EXPECT_EQ(s.swapper->chosenTriangulation, 0);
  EXPECT_EQ(s.Search({.qualityFactor = 1.0, .qualityTarget = minQ * 0.5, .maxRing = 4}), 0);
  EXPECT_EQ(s.Search({.qualityFactor = 1.0, .qualityTarget = minQ + 0.01, .maxRing = 4}), 1);
}

// The edge-length rule as it stands: a new diagonal shorter than the lower bound is always
// refused; one longer than the upper bound only when it also exceeds the excess of (a, b).
TEST(ShellSearch, EdgeLengthBoundsOnNewDiagonals) {
  // Diagonals: through the stretched vertex 4.84, the other 4.04 (+ lift); |ab|^2 = 4h^2.
  auto d2 = [](const Kernel& k, int u, int w) {
    const double* p = P(k, u);
    const double* q = P(k, w);
    return (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
  };
  struct Case {
    double h;
    double lower, upper;  // squared bounds, 0 = off
    std::uint32_t flags;
    int survivor;  // 0 none, 1 the long diagonal, 2 the short one, 3 either (no length test)
  };
  const double mid = 0.5 * (4.84 + 4.04);
  const Case cases[] = {
      {1.0, mid, 0.0, kShellLowerEdgeLength, 1},   // the short diagonal is too short
      {1.0, 15.0, 0.0, kShellLowerEdgeLength, 0},  // both too short, whatever (a, b) is
      {1.0, 15.0, 0.0, 0, 3},                      // the bit decides whether it applies
      {1.0, 0.0, mid, kShellUpperEdgeLength, 2},   // the long diagonal is too long
      {2.0, 0.0, 3.0, kShellUpperEdgeLength, 3},   // both too long but (a, b) exceeds more
      {1.0, 0.0, 3.0, kShellUpperEdgeLength, 0},   // (a, b) exceeds by 1 only
  };
  for (const Case& c : cases) {
    ShellKernel s;
    MakeSquare(s, c.h, 1.2, 0.1);
    const std::vector<int> ring = Ring(*s.swapper);
    // Global index 1 holds the diagonal (r1, r3), index 2 the diagonal (r2, r4).
    const bool longIsFirst = d2(s.k(), ring[0], ring[2]) > d2(s.k(), ring[1], ring[3]);
    s.k().mesh.options.volumeMinEdgeLength2 = c.lower;
    s.k().mesh.options.volumeMaxEdgeLength2 = c.upper;
    const int found = s.Search({.maxRing = 4, .flags = c.flags | kShellFirstAcceptable});
    EXPECT_EQ(found, c.survivor != 0 ? 1 : 0) << c.h << " " << c.lower << " " << c.upper;
    if (c.survivor == 1 || c.survivor == 2) {
      const bool wantFirst = (c.survivor == 1) == longIsFirst;
      EXPECT_EQ(s.swapper->chosenTriangulation, wantFirst ? 2 : 3) << c.h << " " << c.lower << " " << c.upper;
    }
  }
}

// Edge defects (0x100): edges between two surface vertices that are not mesh edges. The
// new tetrahedra may not hold more of them than the old ones, so only the triangulation
// whose diagonal is stored passes once every ring side is stored.
TEST(ShellSearch, DefectCountsBoundTheNewTetrahedra) {
  ShellKernel s;
  test::AddVertex(s.k(), 0, 0, -1);
  test::AddVertex(s.k(), 0, 0, 1);
  const double square[4][2] = {{1.1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  for (const auto& p : square) test::AddVertex(s.k(), p[0], p[1], 0, kKindSurface);
  for (int i = 0; i < 4; ++i) test::AddTetra(s.k(), 1, 2, 3 + i, 3 + (i + 1) % 4);
  Prepare(s.k());
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(s.k()), 0);
  s.Bind();
  ASSERT_EQ(s.Build(), 1);
  const ShellSwapOptions o{.maxRing = 4, .flags = kShellCountEdgeDefects};
  // Nothing stored: 4 old defects against 12 new ones.
  EXPECT_EQ(s.Search(o), 0);
  for (int i = 0; i < 4; ++i) {
    int e = 0;
    ASSERT_EQ(KernelMesh::NewEdgeFromIds(s.k(), 3 + i, 3 + (i + 1) % 4, &e), 0);
  }
  // Sides stored: no old defect, each triangulation lacks its diagonal twice per triangle.
  EXPECT_EQ(s.Search(o), 0);
  EXPECT_EQ(s.Search({.maxRing = 4}), 1);
  const std::vector<int> ring = Ring(*s.swapper);
  int e = 0;
  ASSERT_EQ(KernelMesh::NewEdgeFromIds(s.k(), ring[1], ring[3], &e), 0);
  EXPECT_EQ(s.Search(o), 1);
  EXPECT_EQ(s.swapper->chosenTriangulation, 3);  // the one on the diagonal (r2, r4)
}

TEST(ShellSearch, NullArgumentsAndUnswappableShells) {
  ShellKernel s;
  MakeClosed(s, 5, 9);
  int found = 7;
  const ShellSwapOptions o{.maxRing = 11};
  EXPECT_EQ(s.swapper->SearchTriangulation(nullptr, &found), -1);
  EXPECT_EQ(s.swapper->SearchTriangulation(&o, nullptr), -1);
  // A locked tetrahedron, another domain, or a tag filter the shell lacks refuses it.
  ASSERT_EQ(KernelMesh::RequestTetraFlags(s.k()), 0);
  s.k().mesh.tetraFlags[s.swapper->shellTetras->data[2] - 1] = kTetraLocked;
  EXPECT_EQ(s.Search(o), 0);
  s.k().mesh.tetraFlags[s.swapper->shellTetras->data[2] - 1] = 0;
  GiveDomains(s.k());
  s.k().mesh.tetraDomains[s.swapper->shellTetras->data[1] - 1] = 4;
  EXPECT_EQ(s.Search(o), 0);
  s.k().mesh.tetraDomains[s.swapper->shellTetras->data[1] - 1] = 0;
  EXPECT_EQ(s.Search(o), 1);
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(s.k()), 0);
  s.swapper->tagFilter = 3;
  EXPECT_EQ(s.Search(o), 0);
}

}  // namespace
}  // namespace kyt::kernel::shelltest
