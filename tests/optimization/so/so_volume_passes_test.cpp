// The volume passes of the surface-volume optimization: armor points in front of small
// triangles under long tetrahedra, their connectivity pass and removal, and the topology
// swaps of poor tetrahedra resting on the region.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/geometry/triangle_measures.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "kernel/operations/location/tetra_lookups.hpp"
#include "optimization/so/so_fixtures.hpp"
#include "optimization/so/so_statistics.hpp"
#include "optimization/so/so_volume_passes.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/operation_fixtures.hpp"
#include "support/volume_mesh_checks.hpp"
#include "volume/volume_fixtures.hpp"

namespace kyt::test::so {
namespace {

using kernel::MeshStore;
using Point = std::array<double, 3>;

double Dot(const Point& a, const Point& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Point Sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point Cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point At(const Kernel& k, int v) {
  const double* p = VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

int LiveKind7(const Kernel& k) {
  int n = 0;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    n += kernel::IsLiveVertex(k.mesh, v) && kernel::VertexKind(k.mesh, v) == kernel::kKindProvisional ? 1 : 0;
  }
  return n;
}

// ---- armor on one tetrahedron

// The tetrahedron (a, b, c, d) over the flat triangle a = (0, 0, 0), b = (1, 0, 0),
// c = (0.5, 0.2, 0) (shape 1/3, longest side 1), its four faces stored and only (a, b, c)
// in the region.
struct ArmorTetra : volume_fixtures::CapturedKernel {
  explicit ArmorTetra(const Point& apex) {
    Kernel& kk = k();
    AddVertex(kk, 0, 0, 0, kernel::kKindSurface);
    AddVertex(kk, 1, 0, 0, kernel::kKindSurface);
    AddVertex(kk, 0.5, 0.2, 0, kernel::kKindSurface);
    AddVertex(kk, apex[0], apex[1], apex[2], kernel::kKindSurface);
    AddTetra(kk, 1, 2, 3, 4);
    PrepareOperatorArrays(kk);
    AddHullTriangles(kk);
    EXPECT_EQ(KernelMesh::RequestFaceByteMarks(kk), 0);
  }
};

// Where the armor point of (a, b, c) must go: g + h n with n the normal into the
// tetrahedron and h = s / 2, or half the distance to the first other face the ray meets
// within 2 s.
Point ExpectedArmorPoint(const Kernel& k) {
  const Point a = At(k, 1), b = At(k, 2), c = At(k, 3), d = At(k, 4);
  const Point g = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
  Point n = Cross(Sub(b, a), Sub(c, a));
  const double len = std::sqrt(Dot(n, n));
  for (double& x : n) x /= len;
  const double s = 1.0;
  double exit = std::numeric_limits<double>::infinity();
  for (const auto& face : {std::array<Point, 3>{a, b, d}, {b, c, d}, {c, a, d}}) {
    const Point normal = Cross(Sub(face[1], face[0]), Sub(face[2], face[0]));
    const double along = Dot(normal, n);
    if (std::abs(along) < 1e-15) continue;
    const double t = Dot(normal, Sub(face[0], g)) / along;
    if (t > 1e-12) exit = std::min(exit, t);
  }
  const double h = exit <= 2 * s ? std::min(s / 2, exit / 2) : s / 2;
  return {g[0] + h * n[0], g[1] + h * n[1], g[2] + h * n[2]};
}

TEST(SoVolumePasses, ArmorPointsGoInFrontOfSmallTrianglesUnderLongTetrahedra) {
  struct Case {
    const char* name;
    Point apex;
    int inserted;
  };
  const Case cases[] = {
      {"apex edges shorter than three longest sides", {0.5, 0.1, 1.0}, 0},
      {"long apex, nothing within two longest sides", {0.5, 0.07, 10.0}, 1},
      {"long apex, a face of the tetrahedron close in front", {3.5, 3.5, 0.3}, 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    ArmorTetra f(t.apex);
    Kernel& k = f.k();
    ScopedContext s(k);
    const int tri = KernelMesh::FindTriangleOfSurfaceVertices(k, 1, 2, 3);
    ASSERT_NE(tri, 0);
    kernel::so_mark_triangle(s.c, tri);
    const Point expected = ExpectedArmorPoint(k);
    f.capture.Clear();
    int count = -1;
    ASSERT_EQ(kernel::so_optimise_volume_armor(s.c, &count), 0);
    EXPECT_EQ(count, t.inserted);
    EXPECT_EQ(CountLine(f.capture, "  optimise_volume_armor : " + std::to_string(t.inserted) + " (0)"), 1);
    EXPECT_EQ(LiveKind7(k), t.inserted);
    ASSERT_EQ(k.mesh.vertexCount, 4 + t.inserted);
    if (t.inserted == 0) continue;
    const Point p = At(k, 5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], expected[i], 1e-12) << i;
    EXPECT_EQ(LiveTetraCount(k), 4);
    ExpectAllPositive(k);
    EXPECT_VOLUME_MESH_VALID(k);
  }
  // The closer case really is closer.
  ArmorTetra near({3.5, 3.5, 0.3});
  EXPECT_LT(ExpectedArmorPoint(near.k())[2], 0.25);
}

TEST(SoVolumePasses, ArmorNeedsItsStartList) {
  ArmorTetra f({0.5, 0.07, 10.0});
  ScopedContext s(f.k());
  kernel::IntList* list = s.c.lists[0];
  s.c.lists[0] = nullptr;
  int count = 0;
  EXPECT_EQ(kernel::so_optimise_volume_armor(s.c, &count), kernel::kFailed);
  s.c.lists[0] = list;
}

// ---- armor connectivity

// A 2 x 2 x 1 lattice box stretched to 3 x 1 x 12 per cube: its bottom and top triangles
// have shape below 1/2 and every tetrahedron reaches across the height; the bottom
// triangles form the region.
struct StretchedBox : volume_fixtures::CapturedKernel {
  StretchedBox() {
    Kernel& kk = k();
    BuildLatticeBox(kk, 2, 2, 1);
    for (int v = 1; v <= kk.mesh.vertexCount; ++v) {
      double* p = VertexPoint(kk.mesh, v);
      p[0] *= 3.0;
      p[2] *= 12.0;
    }
    PrepareOperatorArrays(kk);
    AddHullTriangles(kk);
    EXPECT_EQ(KernelMesh::RequestFaceByteMarks(kk), 0);
  }
};

TEST(SoVolumePasses, ArmorConnectivitySwapsAroundEachArmorPointThenTriesToRemoveIt) {
  StretchedBox f;
  Kernel& k = f.k();
  MeshStore& m = k.mesh;
  ScopedContext s(k);
  int bottom = 0;
  for (int t = 1; t <= m.triangleCount; ++t) {
    const int* tv = TriangleVertices(m, t);
    if (VertexPoint(m, tv[0])[2] == 0.0 && VertexPoint(m, tv[1])[2] == 0.0 && VertexPoint(m, tv[2])[2] == 0.0) {
      kernel::so_mark_triangle(s.c, t);
      ++bottom;
    }
  }
  ASSERT_EQ(bottom, 8);
  int inserted = 0;
  ASSERT_EQ(kernel::so_optimise_volume_armor(s.c, &inserted), 0);
  ASSERT_GT(inserted, 0);
  EXPECT_VOLUME_MESH_VALID(k);
  // An armor point whose insertion failed: no tetrahedron, never visited.
  const int failed = KernelMesh::AppendVertex(k, kernel::kKindProvisional);
  ASSERT_NE(failed, 0);
  VertexPoint(m, failed)[0] = VertexPoint(m, failed)[1] = VertexPoint(m, failed)[2] = 1.0;
  int withBall = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    withBall += kernel::IsLiveVertex(m, v) && kernel::VertexKind(m, v) == kernel::kKindProvisional &&
                        VertexTetra(m, v) > 0
                    ? 1
                    : 0;
  }
  EXPECT_EQ(withBall, inserted);
  f.capture.Clear();
  int count = -1;
  ASSERT_EQ(kernel::so_optimise_volume_armor_connectivity(s.c, &count), 0);
  EXPECT_EQ(count, 0);
  const std::vector<std::string> lines = LinesStartingWith(f.capture, "  optimise_volume_armor_connectivity : ");
  ASSERT_EQ(lines.size(), 1u);
  int swaps = -1, swapFailures = -1, removals = -1, refusals = -1;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "  optimise_volume_armor_connectivity : %d (%d) & %d (%d)", &swaps,
                        &swapFailures, &removals, &refusals),
            4)
      << lines[0];
  EXPECT_EQ(removals + refusals, withBall);
  EXPECT_GT(swaps + swapFailures, 0);
  // The removed points are gone, the refused ones stay, the failed one is untouched.
  EXPECT_EQ(LiveKind7(k), refusals + 1);
  EXPECT_TRUE(kernel::IsLiveVertex(m, failed));
  EXPECT_EQ(VertexTetra(m, failed), 0);
  ExpectAllPositive(k);
  EXPECT_VOLUME_MESH_VALID(k, nullptr, true);
}

// ---- topology

// Three tetrahedra around the edge (c, p) of the bipyramid over the triangle (a, b, x):
// the region triangle (a, b, c) lies on z = 0 with p just above it beyond the plane of
// (a, b, x), so that (a, b, c, p) is flat and swapping (c, p) away (three tetrahedra to
// two) removes it. Every vertex is a surface vertex and the six outer faces are stored.
struct Bipyramid : volume_fixtures::CapturedKernel {
  explicit Bipyramid(const Point& apex, bool edgeCP) {
    Kernel& kk = k();
    a = AddVertex(kk, 0, 0, 0, kernel::kKindSurface);
    b = AddVertex(kk, 1, 0, 0, kernel::kKindSurface);
    c = AddVertex(kk, 0.5, 1, 0, kernel::kKindSurface);
    x = AddVertex(kk, 0.5, 0.3, 1, kernel::kKindSurface);
    p = AddVertex(kk, apex[0], apex[1], apex[2], kernel::kKindSurface);
    flat = AddTetra(kk, a, b, c, p);
    AddTetra(kk, c, p, b, x);
    AddTetra(kk, c, p, x, a);
    PrepareOperatorArrays(kk);
    AddHullTriangles(kk);
    PrepareSoArrays(kk);
    if (edgeCP) {
      int e = 0;
      EXPECT_EQ(KernelMesh::NewEdgeFromIds(kk, c, p, &e), 0);
      EXPECT_NE(e, 0);
    }
  }
  int a = 0, b = 0, c = 0, x = 0, p = 0, flat = 0;
};

std::set<std::pair<int, int>> KernelEdges(const Kernel& k) {
  std::set<std::pair<int, int>> out;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    if (KernelMesh::IsEdgeDeleted(k, e)) continue;
    const int* ev = EdgeVertices(k.mesh, e);
    out.insert({std::min(ev[0], ev[1]), std::max(ev[0], ev[1])});
  }
  return out;
}

TEST(SoVolumePasses, TopologySwapsPoorTetrahedraOnTheRegionAndNothingElse) {
  struct Case {
    const char* name;
    Point apex;
    bool edgeCP;
    bool poor;  // the tetrahedron on the region is at most the second "vol" bound
    int swaps;
  };
  const Case cases[] = {
      {"a flat tetrahedron on the region", {0.5, -0.1, 0.05}, false, true, 1},
      {"its only swappable edge joins two surface vertices by a kernel edge", {0.5, -0.1, 0.05}, true, true, 0},
      {"a tetrahedron above 0.2", {0.5, -0.1, 0.6}, false, false, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    Bipyramid f(t.apex, t.edgeCP);
    Kernel& k = f.k();
    ScopedContext s(k);
    kernel::so_mark_triangle(s.c, KernelMesh::FindTriangleOfSurfaceVertices(k, f.a, f.b, f.c));
    ASSERT_EQ(kernel::so_statistics(s.c), 0);
    ASSERT_EQ(KernelMesh::CachedTetraQualityFromVertices(k, f.flat) <= s.c.statistics.vol.bounds[1], t.poor);
    const auto edges = KernelEdges(k);
    const auto before = TetraPositionsWhere(k, [](int) { return true; });
    f.capture.Clear();
    int count = -1;
    ASSERT_EQ(kernel::so_optimise_volume_topology(s.c, &count), 0);
    EXPECT_EQ(count, t.swaps);
    EXPECT_EQ(CountLine(f.capture, "  optimise_volume_topology : " + std::to_string(t.swaps) + " (" +
                                       std::to_string(t.poor ? 1 - t.swaps : 0) + ")"),
              1);
    EXPECT_EQ(KernelEdges(k), edges) << "no kernel edge changes";
    const auto after = TetraPositionsWhere(k, [](int) { return true; });
    if (t.swaps == 0) {
      EXPECT_EQ(after, before);
    } else {
      // The two tetrahedra on (a, b, x) replace the three around (c, p).
      EXPECT_EQ(LiveTetraCount(k), 2);
      for (int u = 1; u <= k.mesh.tetraCount; ++u) {
        if (!KernelMesh::IsTetraDeleted(k, u)) {
          EXPECT_FALSE(KernelMesh::TetraHolds(k, u, f.c, f.p)) << u;
        }
      }
    }
    ExpectAllPositive(k);
    EXPECT_VOLUME_MESH_VALID(k);
  }
}

}  // namespace
}  // namespace kyt::test::so
