// The target tracing of crack-front vertices: the segment-plane classes, the walk through
// the tetrahedra of a lattice cube to its boundary, the snaps to vertices and edges, and
// the walk of an open crack's end vertex over the body's boundary to a feature line.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/vertex_morph_context.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/tracing/morph_lookups.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::FrontTracer;
using volume::MorphRequest;
namespace MorphMesh = volume::MorphMesh;
using P3 = std::array<double, 3>;

P3 At(const Kernel& k, int v) {
  const double* p = kernel::VertexPoint(k.mesh, v);
  return {p[0], p[1], p[2]};
}

double Distance(const double* a, const P3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// What a trace may not change: the counts and every coordinate.
struct MeshSnapshot {
  explicit MeshSnapshot(const Kernel& k)
      : vertices(k.mesh.vertexCount), edges(k.mesh.edgeCount), triangles(k.mesh.triangleCount),
        tetras(k.mesh.tetraCount),
        coordinates(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount) {}
  bool operator==(const MeshSnapshot&) const = default;
  int vertices, edges, triangles, tetras;
  std::vector<double> coordinates;
};

// The request to advance v toward `to`, with the segment running `margin` times as far.
MorphRequest RequestTo(const Kernel& k, int v, const P3& to, double margin = 1.2) {
  MorphRequest r;
  r.vertex = static_cast<std::uint32_t>(v);
  const P3 o = At(k, v);
  double d[3], l2 = 0.0;
  for (int i = 0; i < 3; ++i) {
    d[i] = to[i] - o[i];
    l2 += d[i] * d[i];
  }
  const double l = std::sqrt(l2);
  for (int i = 0; i < 3; ++i) {
    r.origin[i] = o[i];
    r.direction[i] = d[i] / l;
  }
  r.length = margin * l;
  return r;
}

bool EdgeJoins(const Kernel& k, int e, int a, int b) {
  if (e < 1 || e > k.mesh.edgeCount) return false;
  const int* ev = kernel::EdgeVertices(k.mesh, e);
  return (ev[0] == a && ev[1] == b) || (ev[0] == b && ev[1] == a);
}

// The lattice cube: a body of 6 x 6 x 6 cells, [1, 7]^3, in an outer shell of cells of the
// infinite domain.
CrackedSlab LatticeCube() {
  CrackedSlabSpec spec;
  spec.nx = spec.ny = spec.nz = 8;
  return BuildCrackedSlab(spec);
}

TEST(CrackTraceVolume, SegmentPlaneCrossingClassesAndPoints) {
  // The plane z = 0; the crossing point is where the segment's line meets it.
  const double a[3] = {0.0, 0.0, 0.0}, n[3] = {0.0, 0.0, 1.0};
  struct Case {
    const char* name;
    P3 s, e;
    double crossing;
    P3 point;  // checked for a non-zero class
  };
  const Case cases[] = {
      {"both above", {0, 0, 1}, {1, 0, 2}, 0.0, {}},
      {"both below", {0, 0, -1}, {1, 0, -0.5}, 0.0, {}},
      {"above to below", {0, 0, 1}, {2, 0, -1}, 1.0, {1, 0, 0}},
      {"below to above", {0, 0, -1}, {0, 2, 3}, 1.0, {0, 0.5, 0}},
      {"end touches from above", {0, 0, 1}, {1, 0, 0.0005}, 0.5, {1.0 / 0.9995, 0, 0}},
      {"end touches from below", {0, 0, -1}, {1, 0, -0.0005}, 0.5, {1.0 / 0.9995, 0, 0}},
      {"start touches", {1, 1, 0.0005}, {1, 1, 2}, 0.5, {1, 1, 0}},
      {"in the plane", {0, 0, 0.0005}, {3, 0, -0.0005}, 0.25, {1.5, 0, 0}},
      {"in the plane, parallel", {0, 0, 0.0005}, {3, 0, 0.0005}, 0.25, {0, 0, 0.0005}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double point[3] = {-9, -9, -9};
    EXPECT_EQ(volume::SegmentPlaneCrossing(c.s.data(), c.e.data(), a, n, point), c.crossing);
    if (c.crossing != 0.0) {
      EXPECT_LT(Distance(point, c.point), 1e-9);
    }
  }
}

TEST(CrackTraceVolume, RaysToTheBoundaryPlaceInTriangleOnEdgeOrAtVertex) {
  CrackedSlab s = LatticeCube();
  Kernel& k = *s.kernel;
  const double h = s.spec.h;
  const int corner = s.Vertex(7, 4, 4), side = s.Vertex(7, 5, 4);
  const MeshSnapshot before(k);
  struct Case {
    const char* name;
    std::array<int, 3> from;
    P3 hit;  // on the body's face x = 7
    std::uint32_t placement;
    P3 target;
  };
  const Case cases[] = {
      // Far from every edge of whichever triangle of the square holds it.
      {"inside a triangle", {3, 3, 3}, {7, 4.25, 4.5}, volume::kPlacedInTriangle, {7, 4.25, 4.5}},
      // Passing 0.02 h from the inner edge (5, 4, 4)-(5, 4, 5): the walk crosses edge shells.
      {"past an inner edge", {2, 3, 3}, {7, 4.7, 5.5}, volume::kPlacedInTriangle, {7, 4.7, 5.5}},
      {"0.03 h from an edge", {3, 3, 3}, {7, 4.5, 4.03}, volume::kPlacedOnEdge, {7, 4.5, 4}},
      // Coming from above y = 4 and z = 4, the ray crosses no inner face near the vertex.
      {"0.006 h from a vertex", {3, 5, 6}, {7, 4.004, 4.0045}, volume::kPlacedAtVertex, {7, 4.004, 4.0045}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontTracer tracer(k);
    tracer.referenceLength = h;
    MorphRequest r = RequestTo(k, s.Vertex(c.from[0], c.from[1], c.from[2]), c.hit);
    ASSERT_EQ(tracer.Trace(r), 0);
    EXPECT_EQ(tracer.found, 1);
    EXPECT_EQ(r.placement, c.placement);
    EXPECT_LT(Distance(r.target, c.target), 1e-6);
    // The anchor is where the segment met the triangle.
    EXPECT_LT(Distance(r.anchor, c.hit), 1e-6);
    ASSERT_NE(r.placementTriangle, 0u);
    const int* tv = kernel::TriangleVertices(k.mesh, static_cast<int>(r.placementTriangle));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kernel::VertexPoint(k.mesh, tv[i])[0], 7.0);
    if (c.placement == volume::kPlacedOnEdge) {
      EXPECT_TRUE(EdgeJoins(k, static_cast<int>(r.placementEdge), corner, side));
    }
    if (std::string(c.name) == "past an inner edge") {
      EXPECT_FALSE(tracer.crossedEdges.empty());
    }
    if (c.placement == volume::kPlacedAtVertex) {
      EXPECT_EQ(r.frontVertex, static_cast<std::uint32_t>(corner));
    }
    EXPECT_TRUE(MeshSnapshot(k) == before);
  }
  EXPECT_MESH_VALID(k);
}

TEST(CrackTraceVolume, ARayPassingABoundaryVertexInsideStopsAtIt) {
  // The ray crosses the lattice plane y = 4 just inside the face x = 7, 0.006 h from the
  // boundary vertex (7, 4, 4), and would leave the body only 0.0102 h from it.
  CrackedSlab s = LatticeCube();
  Kernel& k = *s.kernel;
  const int w = s.Vertex(7, 4, 4);
  const MeshSnapshot before(k);
  FrontTracer tracer(k);
  tracer.referenceLength = s.spec.h;
  MorphRequest r = RequestTo(k, s.Vertex(6, 2, 3), {6.995, 4.0, 3.997}, 1.3);
  ASSERT_EQ(tracer.Trace(r), 0);
  EXPECT_EQ(tracer.found, 1);
  EXPECT_EQ(r.placement, volume::kPlacedAtVertex);
  EXPECT_EQ(r.frontVertex, static_cast<std::uint32_t>(w));
  EXPECT_LT(Distance(r.target, {6.995, 4.0, 3.997}), 1e-6);
  EXPECT_LT(Distance(r.anchor, {6.995, 4.0, 3.997}), 1e-6);
  EXPECT_TRUE(MorphMesh::IsOuterBoundaryTriangle(k, static_cast<int>(r.placementTriangle)));
  EXPECT_TRUE(MeshSnapshot(k) == before);
}

TEST(CrackTraceVolume, TracesThatFindNoSurface) {
  CrackedSlab s = LatticeCube();
  Kernel& k = *s.kernel;
  FrontTracer tracer(k);
  tracer.referenceLength = s.spec.h;
  {
    SCOPED_TRACE("a ray ending inside the volume");
    MorphRequest r = RequestTo(k, s.Vertex(3, 3, 3), {5.0, 3.6, 4.1}, 1.0);
    const MeshSnapshot before(k);
    EXPECT_EQ(tracer.Trace(r), 0);
    EXPECT_EQ(tracer.found, 0);
    EXPECT_EQ(r.placement, volume::kNotPlaced);
    EXPECT_TRUE(MeshSnapshot(k) == before);
  }
  {
    SCOPED_TRACE("a direction that is not a number");
    MorphRequest r = RequestTo(k, s.Vertex(3, 3, 3), {7.0, 4.25, 4.5});
    r.direction[1] = std::nan("");
    const MeshSnapshot before(k);
    EXPECT_EQ(tracer.Trace(r), -1);
    EXPECT_EQ(tracer.found, 0);
    EXPECT_TRUE(MeshSnapshot(k) == before);
  }
  {
    SCOPED_TRACE("a vertex without tetrahedra");
    const int lone = kernel::KernelMesh::AppendVertex(k, kernel::kKindSurface);
    ASSERT_NE(lone, 0);
    const double x[3] = {3.5, 3.5, 3.5};
    for (int i = 0; i < 3; ++i) kernel::VertexPoint(k.mesh, lone)[i] = x[i];
    MorphRequest r = RequestTo(k, lone, {7.0, 4.25, 4.5});
    EXPECT_EQ(tracer.Trace(r), -1);
    EXPECT_EQ(tracer.found, 0);
  }
}

TEST(CrackTraceVolume, SnapToEdgeTakesTheNearerEdgeAndTheFirstOnTies) {
  CrackedSlab s = LatticeCube();
  Kernel& k = *s.kernel;
  // A right corner at a = (2, 2, 1): (a, b) runs along x, (a, c) along y.
  const int a = s.Vertex(2, 2, 1), b = s.Vertex(3, 2, 1), c = s.Vertex(2, 3, 1);
  struct Case {
    const char* name;
    P3 p;
    int second, third;  // the order the two legs are handed in
    int x1, x2;         // excluded
    int e2;             // the other end of the edge expected at a
  };
  const Case cases[] = {
      {"nearer to (a, b)", {2.03, 2.02, 1}, b, c, 0, 0, b},
      {"nearer to (a, c)", {2.02, 2.03, 1}, b, c, 0, 0, c},
      {"a tie keeps (a, b)", {2.025, 2.025, 1}, b, c, 0, 0, b},
      {"a tie keeps the first edge in the order given", {2.025, 2.025, 1}, c, b, 0, 0, c},
      {"the nearer edge excluded", {2.03, 2.02, 1}, b, c, b, a, c},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    double q[3];
    int e1 = 0, e2 = 0;
    ASSERT_TRUE(MorphMesh::SnapToEdge(k, t.p.data(), a, t.second, t.third, t.x1, t.x2, 1.0, 0.05, q, e1, e2));
    EXPECT_EQ(e1, a);
    EXPECT_EQ(e2, t.e2);
    const P3 onEdge = t.e2 == b ? P3{t.p[0], 2, 1} : P3{2, t.p[1], 1};
    EXPECT_LT(Distance(q, onEdge), 1e-12);
  }
  double q[3];
  int e1 = 0, e2 = 0;
  const double beyond[3] = {2.06, 2.07, 1};  // farther than 0.05 from both legs
  EXPECT_FALSE(MorphMesh::SnapToEdge(k, beyond, a, b, c, 0, 0, 1.0, 0.05, q, e1, e2));
  const double past[3] = {1.99, 1.99, 1};  // beyond the end a of both legs
  EXPECT_FALSE(MorphMesh::SnapToEdge(k, past, a, b, c, 0, 0, 1.0, 0.05, q, e1, e2));
}

TEST(CrackTraceVolume, ASegmentInAFacePlaneNeverCrossesIt) {
  CrackedSlab s = LatticeCube();
  Kernel& k = *s.kernel;
  const int a = s.Vertex(2, 2, 1), b = s.Vertex(3, 2, 1), c = s.Vertex(2, 3, 1);
  FrontTracer tracer(k);
  MorphRequest r;
  const double start[3] = {2.1, 2.1, 1.0};
  for (int i = 0; i < 3; ++i) r.origin[i] = start[i];
  r.direction[0] = 1.0;
  r.length = 0.5;
  double x[3];
  EXPECT_FALSE(tracer.RayCrossesFace(a, b, c, r, start, x));
  // Tilted out of the plane, a segment below it crosses the face.
  const double tilt = 0.1 / std::sqrt(1.01);
  r.origin[2] = 1.0 - 0.025;
  r.direction[0] = 1.0 / std::sqrt(1.01);
  r.direction[2] = tilt;
  EXPECT_TRUE(tracer.RayCrossesFace(a, b, c, r, r.origin, x));
  EXPECT_NEAR(x[2], 1.0, 1e-12);
  // Not behind the last crossing point.
  const double ahead[3] = {2.4, 2.1, 1.0};
  EXPECT_FALSE(tracer.RayCrossesFace(a, b, c, r, ahead, x));
}

TEST(CrackTraceVolume, CrossedListsKeepTheLastFourFacesAndSevenEdges) {
  CrackedSlab s = LatticeCube();
  FrontTracer tracer(*s.kernel);
  for (int f = 1; f <= 5; ++f) {
    const int face[3] = {10 * f, 10 * f + 1, 10 * f + 2};
    tracer.AppendCrossedFace(face);
  }
  EXPECT_EQ(tracer.crossedFaces.size(), 12u);
  EXPECT_FALSE(tracer.IsCrossedFace(10, 11, 12));
  EXPECT_TRUE(tracer.IsCrossedFace(20, 21, 22));
  EXPECT_TRUE(tracer.IsCrossedFace(52, 50, 51)) << "in any order";
  for (int e = 1; e <= 8; ++e) tracer.AppendCrossedEdge(10 * e, 10 * e + 1);
  EXPECT_EQ(tracer.crossedEdges.size(), 14u);
  EXPECT_FALSE(tracer.IsCrossedEdge(10, 11));
  EXPECT_TRUE(tracer.IsCrossedEdge(20, 21));
  EXPECT_TRUE(tracer.IsCrossedEdge(81, 80)) << "in either order";
}

TEST(CrackTraceVolume, SnapToVertexMovesOnlyWithTheMoveFlag) {
  struct Case {
    const char* name;
    std::array<int, 3> vertex;
    P3 offset;  // of the point from the vertex, in h
    bool move;
    P3 expected;  // offset of the vertex afterwards
  };
  const Case cases[] = {
      // On the body's face x = h the vertex slides: the point's offset off the face is dropped.
      {"a boundary vertex slides", {1, 3, 2}, {0.01, 0.03, 0.0}, true, {0.0, 0.03, 0.0}},
      {"an inner vertex goes onto the point", {3, 6, 2}, {0.02, 0.01, 0.015}, true, {0.02, 0.01, 0.015}},
      {"without the move flag", {3, 6, 2}, {0.02, 0.01, 0.015}, false, {0.0, 0.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
    Kernel& k = *s.kernel;
    const double h = s.spec.h;
    const int v = s.Vertex(c.vertex[0], c.vertex[1], c.vertex[2]);
    const int b = s.Vertex(c.vertex[0], c.vertex[1] + 1, c.vertex[2]);
    const int d = s.Vertex(c.vertex[0], c.vertex[1], c.vertex[2] + 1);
    const P3 start = At(k, v);
    P3 p{};
    for (int i = 0; i < 3; ++i) p[i] = start[i] + c.offset[i] * h;
    volume::VertexMorphContext context(k);
    int w = 0;
    ASSERT_TRUE(MorphMesh::SnapToVertex(k, p.data(), 0, v, b, d, &context, h, c.move, 0.05, 0.001, w));
    EXPECT_EQ(w, v);
    P3 expected{};
    for (int i = 0; i < 3; ++i) expected[i] = start[i] + c.expected[i] * h;
    EXPECT_LT(Distance(kernel::VertexPoint(k.mesh, v), expected), 1e-9);
    EXPECT_MESH_VALID(k);
    ExpectAllPositive(k);
  }
}

// The open crack's slab: the crack [1, 5] x [2, 5] in the plane z = 2 reaches the body's
// face x = 1, where its end vertices (1, 2, 2) and (1, 5, 2) lie. The crack's edges on that
// face carry three triangles; the body's edges meet at 90 degrees.
struct SurfaceCase {
  const char* name;
  int end;  // 0: (1, 2, 2), 1: (1, 5, 2)
  P3 to;    // the segment's end point
};

TEST(CrackTraceSurface, AnEndPointNearAVertexPlacesOnlyAtAFeatureVertex) {
  CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
  Kernel& k = *s.kernel;
  const MeshSnapshot before(k);
  const int ends[2] = {s.fronts[0].front(), s.fronts[0].back()};
  ASSERT_EQ(ends[0], s.CrackVertex(1, 2));
  {
    SCOPED_TRACE("0.0058 from the corner vertex (1, 1, 2) of the body's edge");
    FrontTracer tracer(k);
    tracer.endMode = 1;
    tracer.referenceLength = s.spec.h;
    MorphRequest r = RequestTo(k, ends[0], {1.0, 1.005, 2.003}, 1.0);
    ASSERT_EQ(tracer.Trace(r), 0);
    EXPECT_EQ(tracer.found, 1);
    EXPECT_EQ(r.placement, volume::kPlacedAtVertex);
    EXPECT_EQ(r.frontVertex, static_cast<std::uint32_t>(s.Vertex(1, 1, 2)));
    EXPECT_LT(Distance(r.target, {1.0, 1.005, 2.003}), 1e-9);
    EXPECT_LT(Distance(r.anchor, {1.0, 1.005, 2.003}), 1e-9);
  }
  {
    SCOPED_TRACE("the same near (1, 6, 2), on no feature line");
    FrontTracer tracer(k);
    tracer.endMode = 1;
    tracer.referenceLength = s.spec.h;
    MorphRequest r = RequestTo(k, ends[1], {1.0, 5.995, 2.003}, 1.0);
    ASSERT_EQ(tracer.Trace(r), 0);
    EXPECT_EQ(tracer.found, 0);
    EXPECT_NE(r.placement, volume::kPlacedAtVertex);
  }
  EXPECT_TRUE(MeshSnapshot(k) == before);
}

TEST(CrackTraceSurface, AWalkToAFoldStopsOnTheFoldEdge) {
  // From (1, 2, 2) over the face x = 1 toward the body's edge x = y = 1 (a 90 degree fold),
  // beyond it: the segment crosses the fold edge at (1, 1, 2.3).
  CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
  Kernel& k = *s.kernel;
  const MeshSnapshot before(k);
  FrontTracer tracer(k);
  tracer.endMode = 1;
  tracer.referenceLength = s.spec.h;
  MorphRequest r = RequestTo(k, s.CrackVertex(1, 2), {1.0, 1.0, 2.3}, 1.5);
  ASSERT_EQ(tracer.Trace(r), 0);
  EXPECT_EQ(tracer.found, 1);
  EXPECT_EQ(r.placement, volume::kPlacedOnEdge);
  EXPECT_TRUE(EdgeJoins(k, static_cast<int>(r.placementEdge), s.Vertex(1, 1, 2), s.Vertex(1, 1, 3)));
  EXPECT_LT(Distance(r.target, {1.0, 1.0, 2.3}), 1e-6);
  EXPECT_LT(Distance(r.anchor, {1.0, 1.0, 2.3}), 1e-6);
  // The walk stopped on the face x = 1, before the fold.
  const int* tv = kernel::TriangleVertices(k.mesh, static_cast<int>(r.placementTriangle));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kernel::VertexPoint(k.mesh, tv[i])[0], 1.0);
  EXPECT_TRUE(MeshSnapshot(k) == before);
}

TEST(CrackTraceSurface, TheStartTriangle) {
  CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
  Kernel& k = *s.kernel;
  {
    SCOPED_TRACE("a direction steeper than 60 degrees to every outer triangle");
    FrontTracer tracer(k);
    tracer.endMode = 1;
    tracer.referenceLength = s.spec.h;
    MorphRequest r = RequestTo(k, s.CrackVertex(1, 2), {2.0, 2.1, 2.2});
    EXPECT_EQ(tracer.Trace(r), -1);
    EXPECT_EQ(tracer.found, 0);
  }
  // At (1, 1, 2) on the body's edge x = y = 1 the outer triangles lie in the faces x = 1
  // and y = 1. Directions that steep pass the corner test nowhere: the least steep
  // triangle is taken.
  const int v = s.Vertex(1, 1, 2);
  struct Case {
    const char* name;
    P3 d;
    int axis;  // the face x = 1 (0) or y = 1 (1) expected
  };
  const double z = std::sqrt(1.0 - 0.36 - 0.49);
  const Case cases[] = {
      {"less steep to x = 1", {0.6, 0.7, z}, 0},
      {"less steep to y = 1", {0.7, 0.6, z}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontTracer tracer(k);
    int t = 0;
    ASSERT_EQ(tracer.FirstSurfaceTriangle(v, c.d.data(), t), 0);
    ASSERT_NE(t, 0);
    EXPECT_TRUE(MorphMesh::IsOuterBoundaryTriangle(k, t));
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(kernel::VertexPoint(k.mesh, tv[i])[c.axis], 1.0);
  }
}

TEST(CrackTraceSurface, LinesAndCentroids) {
  const double p0[3] = {0, 0, 0}, p1[3] = {1, 0, 0};
  struct Case {
    const char* name;
    P3 q0, q1;
    bool meets;
    P3 point;
  };
  const Case cases[] = {
      {"crossing", {0.5, -1, 0}, {0.5, 1, 0}, true, {0.5, 0, 0}},
      {"crossing beyond the segments", {3, 1, 0}, {4, 2, 0}, true, {2, 0, 0}},
      {"parallel", {0, 1, 0}, {1, 1, 0}, false, {}},
      {"opposite", {1, 1, 0}, {0, 1, 0}, false, {}},
      {"parallel within 1e-6", {0, 1, 0}, {1, 1 + 1e-7, 0}, false, {}},
      {"skew, 0.5 apart", {0.5, -1, 0.5}, {0.5, 1, 0.5}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double x[3];
    ASSERT_EQ(volume::LineIntersection(p0, p1, c.q0.data(), c.q1.data(), x), c.meets);
    if (c.meets) {
      EXPECT_LT(Distance(x, c.point), 1e-9);
    }
  }
  double x[3];
  const double q0[3] = {3, 1, 0}, q1[3] = {4, 2, 0};
  EXPECT_FALSE(volume::SegmentsCross(p0, p1, q0, q1, x, 0.01));
  const double a[3] = {0, 0, 0}, b[3] = {3, 0, 0}, c[3] = {0, 3, 0};
  double g[3];
  ASSERT_TRUE(volume::TriangleCentroid(a, b, c, g));
  EXPECT_LT(Distance(g, {1, 1, 0}), 1e-9);
}

}  // namespace
}  // namespace kyt::test
