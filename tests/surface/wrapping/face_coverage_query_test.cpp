// The face coverage query of the gap passes on one or a few lattice cubes: a source face on
// the bottom of a cube, the faces it covers, those near it and those at a concave edge,
// and the geometry it measures with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/geometry/closest_points.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/wrap_fixtures.hpp"
#include "surface/wrapping/face_coverage_query.hpp"

namespace kyt::test {
namespace {

using kernel::FaceCoverageQuery;
using kernel::Generator;
using kernel::Kernel;
using TetraFace = FaceCoverageQuery::TetraFace;

// A row of nx unit cubes of six tetrahedra each, cube i holding tetrahedra 6i + 1 to
// 6i + 6 along the axis paths xyz, xzy, yxz, yzx, zxy, zyx from its lowest corner (the
// last two vertices of the odd paths exchanged, so that every tetrahedron is positive). On
// cube 0 the source face is face 4 of tetrahedron 1, the bottom triangle (0,0,0),
// (1,0,0), (1,1,0) with its normal +z into the cube; the triangle above it, (0,0,1),
// (1,0,1), (1,1,1), is face 1 of tetrahedron 5 (normal -z), reached through tetrahedra 2
// and 5 along the inclined faces y = z and x = z. The vertical faces of the cubes are
// parallel to +z, so the coverage walk never crosses them.
struct Cubes {
  std::unique_ptr<Kernel> k;
  int nx;
  Cubes(int cubes, int version, int nz = 1) : k(NewWrapGrid(cubes, 1, nz)), nx(cubes) {
    k->params.version.Set(version);
    k->mesh.options.numericalResolution = 1e-6;
  }
  // Registers the grid faces of a flat box (a piece of a grid plane) as surface triangles.
  void Surface(const Box& box) {
    const int face = AddWrapTopoFace(*k, 1);
    const int between = AddWrapDomain(*k, {}), outside = AddWrapDomain(*k, {2});
    const double toward[3] = {0.25 + box[0], 0.25 + box[1], 0.5 + box[2]};
    AddWrapSurface(*k, box, toward, face, between, outside);
  }
  // Neighbours last: the tests move vertices only after the triangles are registered.
  void Ready() { ASSERT_EQ(kernel::KernelMesh::BuildTetraNeighbours(*k), 0); }
  int Vertex(int i, int j, int l) const { return 1 + i + (nx + 1) * (j + 2 * l); }
  double* Point(int i, int j, int l) { return kernel::VertexPoint(k->mesh, Vertex(i, j, l)); }
};

std::set<TetraFace> Hits(const FaceCoverageQuery& q) {
  std::set<TetraFace> out;
  Generator<TetraFace> g = q.InsertNode();
  for (g.resume(); !g.done(); g.resume()) out.insert(g.value());
  return out;
}

std::set<int> CrossedSet(const FaceCoverageQuery& q) {
  std::set<int> out;
  Generator<int> g = q.InsertNodeB();
  for (g.resume(); !g.done(); g.resume()) out.insert(g.value());
  return out;
}

double PercentageOf(const FaceCoverageQuery& q, const TetraFace& f) {
  for (const auto& r : q.Records()) {
    if (r.tetra == f.first && r.face == f.second) return r.percentage;
  }
  return -1.0;
}

constexpr TetraFace kSource{1, 4};
constexpr TetraFace kAbove{5, 1};

TEST(FaceCoverageQuery, CoverageOfTheBottomFaceByTheTriangleAbove) {
  // Plates one cell apart; the upper one moved as the row says after registration.
  const double halfShift = 1.0 - 1.0 / std::sqrt(2.0);  // overlap (1 - h)^2 = 1/2
  struct Row {
    const char* name;
    double distance;
    double shiftX;    // every vertex of the upper plate moved along x
    double raise;     // the vertices (1, 0, 1) and (1, 1, 1) lifted: normals' dot -1/sqrt(1 + r^2)
    bool volumeVertex;  // (1, 1, 1) no longer a surface vertex
    double percentage;  // of the face above, -1 when it is no hit
  };
  const Row rows[] = {
      {"facing and parallel at half the distance", 2.0, 0.0, 0.0, false, 100.0},
      {"shifted to cover half of it", 2.0, halfShift, 0.0, false, 50.0},
      {"at one and a half times the distance", 2.0 / 3.0, 0.0, 0.0, false, -1.0},
      {"normals' dot -0.1", 2.0, 0.0, std::sqrt(99.0), false, -1.0},
      {"normals' dot -0.3", 2.0, 0.0, std::sqrt(1.0 / 0.09 - 1.0), false, 100.0},
      {"a vertex of the face above is no surface vertex", 2.0, 0.0, 0.0, true, -1.0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Cubes c(1, 6, 2);
    c.Surface({0, 0, 0, 1, 1, 0});
    c.Surface({0, 0, 1, 1, 1, 1});
    c.Ready();
    for (int i = 0; i <= 1; ++i) {
      for (int j = 0; j <= 1; ++j) c.Point(i, j, 1)[0] += row.shiftX;
    }
    for (int l = 1; l <= 2; ++l) {
      c.Point(1, 0, l)[2] += row.raise;
      c.Point(1, 1, l)[2] += row.raise;
    }
    if (row.volumeVertex) {
      std::uint8_t& flags = kernel::VertexFlags(c.k->mesh, c.Vertex(1, 1, 1));
      flags = static_cast<std::uint8_t>((flags & ~kernel::kVertexKindMask) | kernel::kKindVolume);
    }
    FaceCoverageQuery q(*c.k);
    q.Reset();
    q.ComputeForFace(kSource.first, kSource.second, row.distance);
    if (row.percentage < 0) {
      EXPECT_FALSE(Hits(q).contains(kAbove));
      EXPECT_EQ(PercentageOf(q, kAbove), -1.0);
    } else {
      EXPECT_TRUE(Hits(q).contains(kAbove));
      EXPECT_NEAR(PercentageOf(q, kAbove), row.percentage, 1e-9);
    }
    if (row.shiftX == 0.0 && row.percentage > 0) {
      EXPECT_EQ(q.HitFaceCount(), 1);
      EXPECT_EQ(q.Records().size(), 1u);
      EXPECT_NEAR(q.TotalPercentage(), 100.0, 1e-9);
    }
    if (row.volumeVertex) {
      EXPECT_TRUE(q.IsCrossedTetra(7)) << "the face without a triangle is crossed";
    } else {
      // Nothing above the upper plate is ever reached: surface faces are not crossed.
      for (const int t : CrossedSet(q)) EXPECT_LE(t, 6) << "tetra " << t << " of the upper cube";
    }
  }
}

TEST(FaceCoverageQuery, CrossedTetrahedraAndRecordsFollowTheVersion) {
  struct Row {
    int version;
    bool set;      // the crossed set, else the crossed list
    bool records;  // the measured coverage, else the legacy one
  };
  for (const Row row : {Row{3, false, false}, Row{4, false, true}, Row{5, true, true}, Row{6, true, true}}) {
    SCOPED_TRACE("version " + std::to_string(row.version));
    Cubes c(1, row.version);
    c.Surface({0, 0, 0, 1, 1, 0});
    c.Surface({0, 0, 1, 1, 1, 1});
    c.Ready();
    FaceCoverageQuery q(*c.k);
    for (int pass = 0; pass < 2; ++pass) {
      q.Reset();
      q.ComputeForFace(kSource.first, kSource.second, 2.0);
      EXPECT_EQ(Hits(q), std::set<TetraFace>{kAbove}) << "the same face by either computation";
      const std::set<int> walked{1, 2, 5};
      EXPECT_EQ(CrossedSet(q), row.set ? walked : std::set<int>{});
      EXPECT_EQ(std::set<int>(q.VisitedList().begin(), q.VisitedList().end()), row.set ? std::set<int>{} : walked);
      EXPECT_EQ(q.VisitedList().size(), row.set ? 0u : 3u) << "each tetrahedron once, also after a Reset";
      EXPECT_EQ(q.IsCrossedTetra(5), row.set);
      EXPECT_EQ(q.Records().size(), row.records ? 1u : 0u);
      EXPECT_NEAR(q.TotalPercentage(), row.records ? 100.0 : 0.0, 1e-9);
    }
  }
  Cubes unset(1, 6);
  unset.k->params.version = {};
  unset.Ready();
  FaceCoverageQuery q(*unset.k);
  try {
    q.ComputeForFace(kSource.first, kSource.second, 1.0);
    ADD_FAILURE() << "no exception";
  } catch (const kernel::KernelException& e) {
    EXPECT_NE(std::string(e.what()).find("No default for version"), std::string::npos) << e.what();
  }
}

TEST(FaceCoverageQuery, TheWalkMakesItsOwnMarksWhenTheKernelHasNone) {
  Cubes c(1, 6);
  c.Surface({0, 0, 0, 1, 1, 0});
  c.Surface({0, 0, 1, 1, 1, 1});
  c.Ready();
  kernel::Allocator::Release(c.k->mesh.tetraMarks);
  FaceCoverageQuery q(*c.k);
  q.ComputeForFace(kSource.first, kSource.second, 2.0);
  EXPECT_EQ(Hits(q), std::set<TetraFace>{kAbove});
  EXPECT_NE(c.k->mesh.tetraMarks, nullptr);
}

TEST(FaceCoverageQuery, CollectNearFacesIgnoresFacesSharingAVertexAndKeepsTheFrontOnes) {
  // Three cubes: the plates above and below cube 0, the bottoms of cubes 1 (touching the
  // source at (1, 0, 0) and (1, 1, 0)) and 2 (one cell aside, in the source's plane).
  struct Row {
    const char* name;
    double distance;
    bool frontOnly;
    std::set<TetraFace> hits;
  };
  const Row rows[] = {
      {"everything within reach", 2.0, false, {{5, 1}, {6, 1}, {13, 4}, {15, 3}}},
      {"front only: the face aside in the plane goes", 2.0, true, {{5, 1}, {6, 1}}},
      {"nothing within half a cell", 0.5, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Cubes c(3, 6);
    c.Surface({0, 0, 0, 3, 1, 0});
    c.Surface({0, 0, 1, 1, 1, 1});
    c.Ready();
    FaceCoverageQuery q(*c.k);
    q.Reset();
    q.CollectNearFaces(kSource.first, kSource.second, row.distance, row.frontOnly);
    EXPECT_EQ(Hits(q), row.hits);
    const int* sv = kernel::TetraVertices(c.k->mesh, 1);
    for (const auto& [t, f] : Hits(q)) {
      for (int i = 0; i < 3; ++i) {
        const int v = kernel::TetraVertices(c.k->mesh, t)[kernel::kFaceTableA[f][i] - 1];
        EXPECT_TRUE(v != sv[0] && v != sv[1] && v != sv[2]) << "hit (" << t << ", " << f << ") shares " << v;
      }
    }
    EXPECT_TRUE(q.IsCrossedTetra(1)) << "the walk starts in the source tetrahedron";
  }
}

TEST(FaceCoverageQuery, AreFacingAndConcaveFaces) {
  // Two cubes; faces named by a tetrahedron and local face. The bottom of cube 1 (face 4
  // of tetrahedron 7, normal +z) against the wall x = 1 between the cubes seen from cube 1
  // (normal +x, the two faces bounding the inside of an L), seen from cube 0 (face 1 of
  // tetrahedron 1, normal -x, the outside of the L) and against the bottom of cube 0.
  Cubes c(2, 6);
  c.Ready();
  FaceCoverageQuery q(*c.k);
  auto normalOf = [&](const TetraFace& f) {
    const int* tv = kernel::TetraVertices(c.k->mesh, f.first);
    const double* p[3];
    for (int i = 0; i < 3; ++i) p[i] = kernel::VertexPoint(c.k->mesh, tv[kernel::kFaceTableA[f.second][i] - 1]);
    double n[3];
    kernel::TriangleUnitNormal(p[0], p[1], p[2], n);
    return std::vector<double>{n[0], n[1], n[2]};
  };
  const TetraFace bottom1{7, 4}, wallFrom0{1, 1}, bottom0{1, 4};
  // The wall seen from cube 1: the face of a cube-1 tetrahedron on x = 1.
  TetraFace wallFrom1{0, 0};
  for (int t = 7; t <= 12 && wallFrom1.first == 0; ++t) {
    for (int f = 1; f <= 4; ++f) {
      const std::vector<double> n = normalOf({t, f});
      if (n[0] > 0.99) wallFrom1 = {t, f};
    }
  }
  ASSERT_NE(wallFrom1.first, 0);
  EXPECT_EQ(normalOf(bottom1), (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(normalOf(wallFrom0), (std::vector<double>{-1, 0, 0}));
  struct Row {
    const char* name;
    TetraFace other;
    bool facing;
  };
  const Row rows[] = {
      {"right angle, the wall's normal toward the bottom's side", wallFrom1, true},
      {"right angle, the wall's normal away from it", wallFrom0, false},
      {"coplanar, equal normals", bottom0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(q.AreFacing(bottom1, row.other), row.facing);
  }
}

TEST(FaceCoverageQuery, CollectConcaveFacesFindsTheWallsAroundTheSourceEdges) {
  struct Row {
    const char* name;
    bool walls;  // the box closed around the cube, else the bottom plate alone
    std::set<TetraFace> hits;
  };
  // The source (0,0,0), (1,0,0), (1,1,0): its edge on x = 1 meets the wall on face 1 of
  // tetrahedron 1, its edge on y = 0 the wall on face 3 of tetrahedron 2 (rotating around
  // the edge through y = z); its diagonal meets the coplanar bottom triangle. Around the
  // edges of a plate inside the grid the rotation meets the coplanar triangle or comes
  // back to the source from below.
  const Row rows[] = {
      {"closed box", true, {{1, 4}, {1, 1}, {2, 3}}},
      {"a plate inside a larger grid", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Cubes c(1, 6, row.walls ? 1 : 2);
    if (row.walls) {
      const int face = AddWrapTopoFace(*c.k, 1);
      AddClosedBox(*c.k, {0, 0, 0, 1, 1, 1}, face, AddWrapDomain(*c.k, {}), AddWrapDomain(*c.k, {2}));
    } else {
      c.Surface({0, 0, 1, 1, 1, 1});
    }
    c.Ready();
    FaceCoverageQuery q(*c.k);
    const TetraFace source = row.walls ? kSource : TetraFace{7, 4};
    q.CollectConcaveFaces(source.first, source.second);
    EXPECT_EQ(Hits(q), row.hits);
  }
}

TEST(CoverageGeometry, SegmentsIntersect) {
  struct Row {
    const char* name;
    double a0[3], a1[3], b0[3], b1[3];
    bool meet;
    double at[3];
  };
  const Row rows[] = {
      {"crossing", {0, 0, 0}, {2, 0, 0}, {1, -1, 0}, {1, 1, 0}, true, {1, 0, 0}},
      {"touching at an end", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 1, 0}, true, {1, 0, 0}},
      {"past an end within the tolerance", {0, 0, 0}, {1, 0, 0}, {1 + 1e-4, 0, 0}, {1 + 1e-4, 1, 0}, true, {1 + 1e-4, 0, 0}},
      {"lines apart within the tolerance", {0, 0, 0}, {2, 0, 0}, {1, -1, 1e-4}, {1, 1, 1e-4}, true, {1, 0, 5e-5}},
      {"a gap beyond it", {0, 0, 0}, {1, 0, 0}, {1.1, 0, 0}, {1.1, 1, 0}, false, {}},
      {"skew lines apart", {0, 0, 0}, {2, 0, 0}, {1, -1, 0.5}, {1, 1, 0.5}, false, {}},
      {"collinear and overlapping", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {3, 0, 0}, false, {}},
      {"parallel", {0, 0, 0}, {2, 0, 0}, {0, 1e-4, 0}, {2, 1e-4, 0}, false, {}},
      {"a zero-length segment", {0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {1, 0, 0}, false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    double x[3] = {-7, -7, -7};
    ASSERT_EQ(kernel::SegmentsIntersect(row.a0, row.a1, row.b0, row.b1, 1e-6, x), row.meet);
    if (!row.meet) continue;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], row.at[i], 1e-12);
  }
}

TEST(CoverageGeometry, ConvexHullOfASquareWithInteriorAndRepeatedPoints) {
  using P = FaceCoverageQuery::PlanePoint;
  const std::vector<P> points = {{0.5, 0.5, 1}, {1, 1, 2}, {0, 1, 3}, {1, 0, 4}, {0.5, 0, 5},
                                 {1, 1, 6},     {0, 0, 7}, {0, 0, 8}, {0.2, 0.7, 9}};
  std::vector<int> order;
  const std::vector<P> hull = FaceCoverageQuery::ConvexHull(points, &order);
  std::vector<std::pair<double, double>> corners;
  for (const P& p : hull) corners.emplace_back(p.x, p.y);
  EXPECT_EQ(corners, (std::vector<std::pair<double, double>>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_EQ(order.size(), points.size()) << "every point processed once";
  EXPECT_TRUE(order.front() == 7 || order.front() == 8) << "the pivot first";
}

TEST(CoverageGeometry, TriangleClosestPoints) {
  struct Row {
    const char* name;
    double a[3][3], b[3][3];
    double distance2;
    double onA[3], onB[3];
  };
  const Row rows[] = {
      {"a vertex over a face",
       {{0.2, 0.2, 1}, {0.5, 0.2, 2}, {0.2, 0.5, 2}},
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
       1.0,
       {0.2, 0.2, 1},
       {0.2, 0.2, 0}},
      {"an edge over an edge",
       {{-1, 0.5, 1}, {1, 0.5, 1}, {0, 0.5, 3}},
       {{0.5, -1, 0}, {0.5, 1, 0}, {0.5, 0, -2}},
       1.0,
       {0.5, 0.5, 1},
       {0.5, 0.5, 0}},
      {"touching", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {2, 0, 0}, {1, 1, 1}}, 0.0, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const double* a[3] = {row.a[0], row.a[1], row.a[2]};
    const double* b[3] = {row.b[0], row.b[1], row.b[2]};
    double pa[3], pb[3];
    EXPECT_NEAR(kernel::TriangleClosestPoints(a, b, pa, pb), row.distance2, 1e-12);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(pa[i], row.onA[i], 1e-12);
      EXPECT_NEAR(pb[i], row.onB[i], 1e-12);
    }
    // Swapping the triangles swaps the points.
    double qa[3], qb[3];
    EXPECT_NEAR(kernel::TriangleClosestPoints(b, a, qb, qa), row.distance2, 1e-12);
  }
}

}  // namespace
}  // namespace kyt::test
