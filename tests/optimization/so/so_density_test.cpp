// The density pass of the surface-volume optimization: which edges are long and short,
// the size given to a split's midpoint, the batches and their cap, the clean of the
// vertices no split took, and the pass on the meshed cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/containers/allocator.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "kernel/operations/remeshing/remesher_geometry.hpp"
#include "optimization/so/so_density.hpp"
#include "optimization/so/so_pass_support.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_surface_fixtures.hpp"

namespace kyt::test::so {
namespace {

using kernel::LegacyIntMap;

struct MapOwner {
  explicit MapOwner(int n) : map(LegacyIntMap::Create(n)) {}
  ~MapOwner() { LegacyIntMap::Free(map); }
  MapOwner(const MapOwner&) = delete;
  MapOwner& operator=(const MapOwner&) = delete;
  LegacyIntMap* map;
};

TEST(SoDensity, LocalEdgeOfAVertexPair) {
  const int tetra[4] = {11, 12, 13, 14};
  // The rows (1,2), (2,3), (3,1), (4,1), (4,2), (4,3), each in both orders.
  const int rows[6][2] = {{11, 12}, {12, 13}, {13, 11}, {14, 11}, {14, 12}, {14, 13}};
  for (int r = 0; r < 6; ++r) {
    const int forward[2] = {rows[r][0], rows[r][1]};
    const int backward[2] = {rows[r][1], rows[r][0]};
    EXPECT_EQ(kernel::TetEdgeOfVertexPair(tetra, forward), r + 1);
    EXPECT_EQ(kernel::TetEdgeOfVertexPair(tetra, backward), r + 1);
  }
  const int outside[2] = {11, 15};
  const int same[2] = {11, 11};
  EXPECT_EQ(kernel::TetEdgeOfVertexPair(tetra, outside), 0);
  EXPECT_EQ(kernel::TetEdgeOfVertexPair(tetra, same), 0);
}

constexpr std::size_t kPreparedHead = sizeof("  prepare_density_max_size : ") - 1;

// One unit cube: its 12 sides have L^2 = 1 and its 6 face diagonals L^2 = 2.
TEST(SoDensity, LongAndShortEdgesAtTheirThresholds) {
  struct Case {
    const char* name;
    double size;
    int registered;  // split candidates of a batch without cap
    int shortEdges;  // collapse candidates
  };
  const Case cases[] = {
      {"diagonals at ratio 2.0 exactly", 1.0, 6, 0},
      {"diagonals just below 2.0", 1.0 + 1e-12, 0, 0},
      {"sides at ratio 0.25 exactly", 2.0, 0, 12},
      {"sides just above 0.25", 2.0 * (1.0 - 1e-12), 0, 0},
      {"zero sizes", 0.0, 0, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    PlantedBox f(1, 1, 1, t.size);
    ScopedContext s(f.k());
    kernel::so_set_gradation_log(s.c, 0.0);
    MarkPlanted(s.c);
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    MapOwner map(20);
    f.capture.Clear();
    ASSERT_EQ(kernel::so_prepare_density_max_size(s.c, map.map, 1000), 0);
    EXPECT_EQ(map.map->keyTable->count, t.registered);
    EXPECT_EQ(CountLine(f.capture, "  prepare_density_max_size : " + std::to_string(t.registered) + "/18 (1000)"), 1);
    for (int i = 1; i <= map.map->keyTable->count; ++i) KernelMesh::RetireVertex(f.k(), map.map->values[i]);
    const int live = LiveVertices(f.k());
    // The cube's sides all lie on topological edges: every collapse attempt fails and
    // the candidates show as failures.
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    int collapses = -1;
    ASSERT_EQ(kernel::so_density_min_size(s.c, 1, 1, &collapses), 0);
    EXPECT_EQ(collapses, 0);
    EXPECT_EQ(CountLine(f.capture, "  density_min_size : 0 (" + std::to_string(t.shortEdges) + ") 1 1"), 1);
    EXPECT_EQ(LiveVertices(f.k()), live);
  }
}

// The size of the vertex registered on the side from the origin (size 0.2, the others
// 0.3, gradation log 0.1), by kernel version and with the oldest versions' size range.
TEST(SoDensity, MidpointSizeByVersion) {
  struct Case {
    const char* name;
    int version;
    double minSize;  // VolumeMinSize (SurfaceMinSize half of it), scaled
    double expected;
  };
  const double growth = 0.5 * 0.1;  // L / 2 x g for L = 1
  const Case cases[] = {
      {"version 4: the smaller end size", 4, 0.0, 0.2 + growth},
      {"version 6: the mean end size", 6, 0.0, 0.25 + growth},
      {"version 1: clamped into the size range", 1, 0.35, 0.35},
      {"version 6: not clamped", 6, 0.35, 0.25 + growth},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    PlantedBox f(1, 1, 1, 0.3, t.version);
    Kernel& k = f.k();
    kernel::VertexIsoSize(k.mesh, f.Id(0, 0, 0)) = 0.2;
    k.mesh.options.volumeMinSize = t.minSize;
    k.mesh.options.surfaceMinSize = t.minSize / 2;
    ScopedContext s(k);
    kernel::so_set_gradation_log(s.c, 0.1);
    MarkPlanted(s.c);
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    MapOwner map(20);
    ASSERT_EQ(kernel::so_prepare_density_max_size(s.c, map.map, 1000), 0);
    const int e = KernelMesh::FindEdgeByIds(k, f.Id(0, 0, 0), f.Id(1, 0, 0));
    ASSERT_NE(e, 0);
    const int entry = kernel::KeyTable1::Find(map.map->keyTable, &e);
    ASSERT_NE(entry, 0);
    const int v = map.map->values[entry];
    EXPECT_NEAR(kernel::VertexIsoSize(k.mesh, v), t.expected, 1e-15);
    EXPECT_EQ(At(k, v), (Point{0.5, 0.0, 0.0}));
    EXPECT_EQ(kernel::VertexKind(k.mesh, v), kernel::kKindSurface);
  }
  PlantedBox unset(1, 1, 1, 0.3);
  unset.k().params.version.Unset();
  ScopedContext s(unset.k());
  MarkPlanted(s.c);
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  MapOwner map(20);
  try {
    kernel::so_prepare_density_max_size(s.c, map.map, 0);
    ADD_FAILURE() << "no throw";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

TEST(SoDensity, AnisotropicRatioAndSizeGrowth) {
  // A mean metric with a non-positive trace is no size: the edge is skipped.
  const double flat[6] = {1.0, 0.0, -2.0, 0.0, 0.0, 0.0};
  const double unit[6] = {1.0, 0.0, 1.0, 0.0, 0.0, 1.0};
  const double e[3] = {1.0, 1.0, 0.0};
  double r = -1.0;
  EXPECT_FALSE(kernel::so_anisotropic_ratio(flat, flat, e, &r));
  ASSERT_TRUE(kernel::so_anisotropic_ratio(unit, unit, e, &r));
  EXPECT_DOUBLE_EQ(r, 2.0);
  // Sizes 1, 2, 3 over an edge of length 2 with g = 0.1: each + 0.2, the axes kept.
  kernel::VertexSizeRecord source{}, grown{};
  const double x[3] = {0.6, 0.8, 0.0}, y[3] = {-0.8, 0.6, 0.0}, z[3] = {0.0, 0.0, 1.0};
  kernel::VertexSizeRecord::SetEigenSystem(&source, x, y, z, 1.0, 2.0, 3.0);
  kernel::VertexSizeRecord::GrowSizes(&source, e, 0.1, 2.0, &grown);
  double e1[3], e2[3], e3[3], h1 = 0, h2 = 0, h3 = 0;
  kernel::VertexSizeRecord::GetEigenDecomposition(&grown, e1, e2, e3, &h1, &h2, &h3);
  EXPECT_NEAR(h1, 1.2, 1e-12);
  EXPECT_NEAR(h2, 2.2, 1e-12);
  EXPECT_NEAR(h3, 3.2, 1e-12);
  auto along = [](const double* u, const double* w) { return std::abs(u[0] * w[0] + u[1] * w[1] + u[2] * w[2]); };
  EXPECT_NEAR(along(e1, x), 1.0, 1e-12);
  EXPECT_NEAR(along(e2, y), 1.0, 1e-12);
  EXPECT_NEAR(along(e3, z), 1.0, 1e-12);
}

// A strip of 12 cubes along x whose cell widths grow from 1 to 2.1: many long edges of
// distinct lengths under a small size.
struct Strip : PlantedBox {
  Strip() : PlantedBox(12, 1, 1, 0.1) {
    // Box column i at at[i + 1]; the lattice's outer columns one unit beyond.
    std::vector<double> at(nx + 3);
    double x = -1.0;
    for (int i = 0; i <= nx + 2; ++i) {
      at[i] = x;
      x += i == 0 || i == nx + 1 ? 1.0 : 1.0 + 0.1 * (i - 1);
    }
    for (int v = 1; v <= k().mesh.vertexCount; ++v) {
      double* p = kernel::VertexPoint(k().mesh, v);
      p[0] = at[static_cast<int>(std::lround(p[0])) + 1];
    }
  }
};

double Length2(const Kernel& k, int e) {
  const int* ev = kernel::EdgeVertices(k.mesh, e);
  const Point a = At(k, ev[0]), b = At(k, ev[1]);
  return (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
}

TEST(SoDensity, ABatchStopsAtHalfTheEdgeThatPassedTheLimit) {
  Strip f;
  Kernel& k = f.k();
  ScopedContext s(k);
  kernel::so_set_gradation_log(s.c, 0.0);
  MarkPlanted(s.c);
  ASSERT_EQ(kernel::so_statistics(s.c), 0);
  std::vector<double> lengths2;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (!KernelMesh::IsEdgeDeleted(k, e) && kernel::EdgeMark(k.mesh, e) >= s.c.edgeStamp) lengths2.push_back(Length2(k, e));
  }
  std::sort(lengths2.rbegin(), lengths2.rend());
  ASSERT_GT(lengths2.size(), 40u);
  const int limit = 9;  // passed at the 10th longest edge
  const double cutoff = lengths2[limit] * 0.25;
  const int expected =
      static_cast<int>(std::count_if(lengths2.begin(), lengths2.end(), [&](double l2) { return l2 >= cutoff; }));
  ASSERT_LT(expected, static_cast<int>(lengths2.size())) << "the cap must cut something";
  MapOwner map(200);
  f.capture.Clear();
  ASSERT_EQ(kernel::so_prepare_density_max_size(s.c, map.map, limit), 0);
  EXPECT_EQ(map.map->keyTable->count, expected);
  EXPECT_EQ(CountLine(f.capture, "  prepare_density_max_size : " + std::to_string(expected) + "/" +
                                     std::to_string(lengths2.size()) + " (9)"),
            1);
  // The registered edges carry the sweep's stamp again, the others lost it.
  int stamped = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) stamped += kernel::EdgeMark(k.mesh, e) == s.c.edgeStamp ? 1 : 0;
  EXPECT_EQ(stamped, expected);
}

// Frozen edges refuse every split, swap and collapse. Each batch that its cap cut short
// and that changed nothing is followed by one with the limit raised to what it
// registered; the batch that registers no more than its limit ends the loop. The
// registered vertices never stay.
TEST(SoDensity, BatchesWithoutChangeRaiseTheLimitUntilNothingIsCut) {
  Strip f;
  Kernel& k = f.k();
  for (int e = 1; e <= k.mesh.edgeCount; ++e) kernel::EdgeFlags(k.mesh, e) |= kernel::kEdgeFrozen;
  ScopedContext s(k);
  kernel::so_set_gradation_log(s.c, 0.0);
  kernel::so_set_switch5(s.c, 1);  // ids kept: the counts below read the slots
  MarkPlanted(s.c);
  const int vertices = k.mesh.vertexCount;
  const auto before = TetraPositionsWhere(k, [](int) { return true; });
  f.capture.Clear();
  ASSERT_EQ(kernel::so_adjust_density(s.c), 0);
  const auto prepared = LinesStartingWith(f.capture, "  prepare_density_max_size : ");
  const auto cleaned = LinesStartingWith(f.capture, "  clean_density_max_size : ");
  ASSERT_GE(prepared.size(), 2u) << testing::PrintToString(Lines(f.capture));
  ASSERT_EQ(cleaned.size(), prepared.size());
  int limit = 0, holes = 0;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    SCOPED_TRACE(prepared[i]);
    const int registered = std::stoi(prepared[i].substr(kPreparedHead));
    EXPECT_NE(prepared[i].find(" (" + std::to_string(limit) + ")"), std::string::npos);
    EXPECT_EQ(cleaned[i], "  clean_density_max_size : 0 inserted, " + std::to_string(registered) + " removed");
    // Every batch but the last was cut short by its cap; the last was not.
    if (i + 1 < prepared.size()) {
      EXPECT_GT(registered, limit);
    } else {
      EXPECT_LE(registered, limit);
    }
    holes += registered - 1;  // the last vertex of a batch shrinks the count
    limit = registered;
  }
  EXPECT_EQ(LiveVertices(k), vertices);
  EXPECT_EQ(k.mesh.vertexCount, vertices + holes);
  EXPECT_EQ(k.mesh.deletedVertexCount, holes);
  EXPECT_EQ(TetraPositionsWhere(k, [](int) { return true; }), before);
  EXPECT_VOLUME_MESH_VALID(k, nullptr, true);
}

// The allocations of the first batch's map (right after its sweep) and of its first
// vertices fail in turn: each run returns -5, leaks nothing (ASan) and leaves a valid
// mesh.
TEST(SoDensity, AFailedAllocationReturnsNoMemory) {
  int sweep = 0;
  {
    Strip f;
    ScopedContext s(f.k());
    MarkPlanted(s.c);
    kernel::ScopedAllocFailure probe(1 << 30);
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    sweep = kernel::AllocFailureInjector::Attempts();
  }
  for (int n = sweep + 1; n <= sweep + 8; ++n) {
    SCOPED_TRACE(n);
    Strip f;
    ScopedContext s(f.k());
    MarkPlanted(s.c);
    int rc = 0;
    {
      kernel::ScopedAllocFailure fail(n);
      rc = kernel::so_adjust_density(s.c);
    }
    EXPECT_EQ(rc, kernel::kNoMemory);
    EXPECT_VOLUME_MESH_VALID(f.k(), nullptr, true);
  }
}

// ---- the meshed cube

double MeanEdgeLength(const Kernel& k) {
  double sum = 0.0;
  int n = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    sum += std::sqrt(Length2(k, e));
    ++n;
  }
  return n == 0 ? 0.0 : sum / n;
}

// Surface edges whose ratio under the uniform size h passes `test`.
int CountEdges(const Kernel& k, double h, const std::function<bool(double)>& test) {
  int n = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (!KernelMesh::IsEdgeDeleted(k, e)) n += test(Length2(k, e) / (h * h)) ? 1 : 0;
  }
  return n;
}

void SetAllSizes(Kernel& k, double h) {
  for (int v = 1; v <= k.mesh.vertexCount; ++v) kernel::VertexIsoSize(k.mesh, v) = h;
}

// Live vertices that some tetrahedron holds.
int ConnectedVertices(const Kernel& k) {
  int n = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) n += kernel::IsLiveVertex(k.mesh, v) && kernel::VertexTetra(k.mesh, v) > 0 ? 1 : 0;
  return n;
}

// Every live surface vertex lies on a face plane of the surface's bounding box.
void ExpectOnCubeFaces(const Kernel& k) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  auto surface = [&](int v) { return kernel::IsLiveVertex(k.mesh, v) && kernel::IsSurfaceVertex(k.mesh, v); };
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!surface(v)) continue;
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], At(k, v)[a]);
      hi[a] = std::max(hi[a], At(k, v)[a]);
    }
  }
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (!surface(v)) continue;
    double best = 1e300;
    for (int a = 0; a < 3; ++a) best = std::min({best, std::abs(At(k, v)[a] - lo[a]), std::abs(At(k, v)[a] - hi[a])});
    EXPECT_LE(best, 1e-9) << "vertex " << v;
  }
}

TEST(SoDensity, TheMeshedCubeRefinesToASmallSizeAndCoarsensBack) {
  MeshedCube cube;
  Kernel& k = cube.k();
  ScopedContext s(k);
  MarkAll(s.c);
  const double h = MeanEdgeLength(k);
  ASSERT_GT(h, 0.0);

  SetAllSizes(k, h / 2);
  const int longBefore = CountEdges(k, h / 2, [](double r) { return r >= 2.0; });
  const int verticesBefore = ConnectedVertices(k);
  ASSERT_GT(longBefore, 0);
  ASSERT_EQ(kernel::so_adjust_density(s.c), 0);
  EXPECT_LT(CountEdges(k, h / 2, [](double r) { return r >= 2.0; }), longBefore);
  const int refined = ConnectedVertices(k);
  EXPECT_GT(refined, verticesBefore);
  ExpectOnCubeFaces(k);
  EXPECT_VOLUME_MESH_VALID(k);

  // The refined surface under twice the first size: its short edges go. The free
  // collapses escalate into the operators' repairs, whose Steiner candidates that no
  // cavity took stay unconnected in the vertex array: only connected vertices count.
  SetAllSizes(k, 2 * h);
  const int shortBefore = CountEdges(k, 2 * h, [](double r) { return r <= 0.25; });
  ASSERT_GT(shortBefore, 0);
  ASSERT_EQ(kernel::so_adjust_density(s.c), 0);
  EXPECT_LT(CountEdges(k, 2 * h, [](double r) { return r <= 0.25; }), shortBefore);
  EXPECT_LT(ConnectedVertices(k), refined);
  ExpectOnCubeFaces(k);
  EXPECT_VOLUME_MESH_VALID(k, nullptr, true);
}

}  // namespace
}  // namespace kyt::test::so
