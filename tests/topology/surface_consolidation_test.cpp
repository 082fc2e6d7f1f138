// The surface topology consolidation on small surfaces built with the kernel's own
// operations: one piece per topo face, one chain per topo edge, topo vertices at corners.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "topology/surface_consolidation.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/topology/topology_fixture.hpp"

namespace kyt::kernel {
namespace {

// A kernel with the five settings at their defaults, and the operations to build a
// surface: vertices of kind 3, triangles registered through NewTriangle on their faces.
struct Surface : testing::CapturedKernel {
  Surface() {
    KernelOptions& o = kernel->mesh.options;
    o.topologyInternalMissingEntities = 1;
    o.topologyNonOrientableFaces = 0;
    o.topologyNonManifoldVertexInFace = 1;
    o.topologyNonOrientableFanWithoutVertex = 0;
    o.topologyClosedEdges = 1;
  }
  Kernel& k() { return *kernel; }
  KernelOptions& options() { return kernel->mesh.options; }
  int Vertex(double x, double y, double z) { return test::AddVertex(k(), x, y, z, kKindSurface); }
  int Face(int originalId) { return TopoModel::NewTopoFace(k(), &originalId, nullptr); }
  int ArtificialFace() {
    const int f = TopoModel::NewEmptyTopoFace(k());
    TopoModel::Face(k(), f)->flags[kFaceArtificial] = 1;
    return f;
  }
  int Triangle(int a, int b, int c, int face) {
    if (!KernelMesh::HasTriangleHash(k())) {
      EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(k()), 0);
    }
    int t = 0;
    EXPECT_EQ(KernelMesh::NewTriangleFromIds(k(), a, b, c, &t), 0);
    KernelMesh::SetTriangleTopoFace(k(), t, face);
    return t;
  }
  int Edge(int a, int b) { return KernelMesh::FindEdgeByIds(k(), a, b); }
  // What the callers do first (the lists and the marks), then the consolidation.
  void Consolidate() {
    ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k()), 0);
    ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k()), 0);
    ASSERT_EQ(KernelMesh::RequestEdgeMarks(k()), 0);
    ASSERT_EQ(KernelMesh::RequestFaceMarks(k()), 0);
    capture.Clear();
    TopoModel::ConsolidateSurfaceTopology(k());
  }

  // The step-12 count after `text`, -1 when the line is missing.
  int Logged(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      const std::size_t at = d.find(text);
      if (at != std::string::npos) return std::stoi(d.substr(at + text.size()));
    }
    return -1;
  }
  bool Has(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      if (d.ends_with(text)) return true;
    }
    return false;
  }
  std::set<int> FacesOf(const std::vector<int>& triangles) {
    std::set<int> faces;
    for (int t : triangles) faces.insert(TopoFace(t));
    return faces;
  }
  std::set<int> EdgesOf(const std::vector<int>& edges) {
    std::set<int> out;
    for (int e : edges) out.insert(TopoEdge(e));
    return out;
  }
  int TopoFace(int t) { return KernelMesh::GetTriangleTopoFace(k(), t); }
  int TopoEdge(int e) { return KernelMesh::GetEdgeTopoEdge(k(), e); }
  int TopoVertex(int v) { return KernelMesh::GetVertexTopoVertex(k(), v); }
  int FaceRecords() { return static_cast<int>(k().topology.topoFaces.size()); }
  int EdgeRecords() { return static_cast<int>(k().topology.topoEdges.size()); }
  int VertexRecords() { return static_cast<int>(k().topology.topoVertices.size()); }
};

// The regular octahedron: vertices 1 +x, 2 -x, 3 +y, 4 -y, 5 +z, 6 -z; triangles 1..4
// around +z, 5..8 around -z, outward, on the given faces. The equator is 1-3-2-4.
void Octahedron(Surface& s, const int (&faces)[8]) {
  const double p[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const auto& q : p) s.Vertex(q[0], q[1], q[2]);
  const int tris[8][3] = {{1, 3, 5}, {3, 2, 5}, {2, 4, 5}, {4, 1, 5}, {3, 1, 6}, {2, 3, 6}, {4, 2, 6}, {1, 4, 6}};
  for (int i = 0; i < 8; ++i) s.Triangle(tris[i][0], tris[i][1], tris[i][2], faces[i]);
}
std::vector<int> Equator(Surface& s) { return {s.Edge(1, 3), s.Edge(3, 2), s.Edge(2, 4), s.Edge(4, 1)}; }

// The closed surface of a tetrahedron (4 outward triangles) shifted by dx along x.
void Tetrahedron(Surface& s, double dx, int face) {
  const int a = s.Vertex(dx, 0, 0), b = s.Vertex(dx + 1, 0, 0), c = s.Vertex(dx, 1, 0), d = s.Vertex(dx, 0, 1);
  s.Triangle(a, c, b, face);
  s.Triangle(a, b, d, face);
  s.Triangle(a, d, c, face);
  s.Triangle(b, c, d, face);
}

// Two cones whose apexes touch at vertex 1 (the origin), their rims (2..n+1 above,
// n+2..2n+1 below) joined by a tube: a closed surface, manifold everywhere but at the
// apex, whose fan there falls into two closed parts. Triangles 1..n the upper cone,
// n+1..2n the lower.
void TouchingCones(Surface& s, int face, int n = 3) {
  const int v = s.Vertex(0, 0, 0);
  std::vector<int> a(n), b(n);
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    a[i] = s.Vertex(std::cos(t), std::sin(t), 1);
  }
  for (int i = 0; i < n; ++i) {
    const double t = 2 * M_PI * i / n;
    b[i] = s.Vertex(std::cos(t), std::sin(t), -1);
  }
  for (int i = 0; i < n; ++i) s.Triangle(v, a[i], a[(i + 1) % n], face);
  for (int i = 0; i < n; ++i) s.Triangle(v, b[(i + 1) % n], b[i], face);
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    s.Triangle(a[j], a[i], b[i], face);
    s.Triangle(a[j], b[i], b[j], face);
  }
}

// A band of n quads with a half twist: top row 1..n, bottom row n+1..2n; the last quad
// joins the ends crosswise.
void MoebiusStrip(Surface& s, int n, int face) {
  for (int i = 0; i < n; ++i) s.Vertex(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), 0.5);
  for (int i = 0; i < n; ++i) s.Vertex(std::cos(2 * M_PI * i / n), std::sin(2 * M_PI * i / n), -0.5);
  const auto top = [&](int i) { return 1 + i; };
  const auto bottom = [&](int i) { return 1 + n + i; };
  for (int i = 0; i + 1 < n; ++i) {
    s.Triangle(top(i), bottom(i), bottom(i + 1), face);
    s.Triangle(top(i), bottom(i + 1), top(i + 1), face);
  }
  s.Triangle(top(n - 1), bottom(n - 1), top(0), face);
  s.Triangle(top(n - 1), top(0), bottom(0), face);
}

TEST(SurfaceConsolidation, AClosedSurfaceOfOneFaceKeepsItAndMakesNoEdgeOrVertex) {
  Surface s;
  const int f = s.Face(1);
  Octahedron(s, {f, f, f, f, f, f, f, f});
  const int edges = s.EdgeRecords();
  s.Consolidate();
  EXPECT_EQ(s.FacesOf({1, 2, 3, 4, 5, 6, 7, 8}), std::set<int>{f});
  EXPECT_EQ(s.FaceRecords(), 1);
  EXPECT_EQ(s.EdgeRecords(), edges);
  EXPECT_EQ(s.VertexRecords(), 0);
  EXPECT_EQ(s.Logged("  Surface topo faces consolidated : "), 1);
  EXPECT_EQ(s.Logged("  Surface topo edges consolidated : "), 0);
  EXPECT_EQ(s.Logged("  Surface topo vertices consolidated : "), 0);
  EXPECT_EQ(s.Logged("  Artificial surface topoFace triangles merged : "), 0);
  EXPECT_TRUE(s.Has("  Manifold non orientable faces avoided : no (does not imply surface is orientable)"));
  EXPECT_TRUE(s.k().topology.surfaceTopologyValid);
  EXPECT_TRUE(TopoModel::Face(s.k(), f)->inserted);
}

TEST(SurfaceConsolidation, TwoFacesOnALoopGetOneClosedEmptyEdgeWithoutCorner) {
  Surface s;
  const int a = s.Face(1), b = s.Face(2);
  Octahedron(s, {a, a, a, a, b, b, b, b});
  s.Consolidate();
  EXPECT_EQ(s.FacesOf({1, 2, 3, 4}), std::set<int>{a});
  EXPECT_EQ(s.FacesOf({5, 6, 7, 8}), std::set<int>{b});
  const std::set<int> loop = s.EdgesOf(Equator(s));
  ASSERT_EQ(loop.size(), 1u);
  const int g = *loop.begin();
  ASSERT_TRUE(TopoModel::IsValidTopoEdgeIndex(s.k(), g));
  EXPECT_EQ(TopoModel::Edge(s.k(), g)->originalId, 0);
  EXPECT_TRUE(TopoModel::Edge(s.k(), g)->parts.empty());
  EXPECT_EQ(s.TopoEdge(s.Edge(1, 5)), 0);
  EXPECT_EQ(s.Logged("  Surface topo edges consolidated : "), 1);
  EXPECT_EQ(s.VertexRecords(), 0);
}

TEST(SurfaceConsolidation, AnArtificialFaceJoinsThePieceGrownIntoItAndReunitesItsFace) {
  // Upper triangles 1 and 3 of face F touch only at the apex; 2 and 4 between them are
  // artificial; the lower half is face G.
  Surface s;
  const int f = s.Face(1), g = s.Face(2), x = s.ArtificialFace();
  Octahedron(s, {f, x, f, x, g, g, g, g});
  s.Consolidate();
  EXPECT_EQ(s.FacesOf({1, 2, 3, 4}), std::set<int>{f});
  EXPECT_EQ(s.FacesOf({5, 6, 7, 8}), std::set<int>{g});
  EXPECT_EQ(s.Logged("  Artificial surface topoFace triangles merged : "), 2);
  EXPECT_EQ(s.Logged("  Surface topo faces consolidated : "), 2);
}

TEST(SurfaceConsolidation, AFaceInTwoPiecesGivesTheFirstANewParent) {
  Surface s;
  const int f = s.Face(1);
  Tetrahedron(s, 0, f);
  Tetrahedron(s, 5, f);
  s.Consolidate();
  const int first = s.TopoFace(1);
  EXPECT_NE(first, f);
  EXPECT_EQ(TopoModel::Face(s.k(), first)->parts, std::vector<int>{f});
  EXPECT_EQ(s.FacesOf({1, 2, 3, 4}), std::set<int>{first});
  EXPECT_EQ(s.FacesOf({5, 6, 7, 8}), std::set<int>{f});
  EXPECT_EQ(s.Logged("  Surface topo faces consolidated : "), 2);
}

TEST(SurfaceConsolidation, AMoebiusStripIsCutWhereItWouldCloseNonOrientably) {
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    Surface s;
    s.options().topologyNonOrientableFaces = allowed ? 1 : 0;
    const int f = s.Face(1);
    MoebiusStrip(s, 6, f);
    s.Consolidate();
    std::vector<int> all;
    for (int t = 1; t <= 12; ++t) all.push_back(t);
    if (allowed) {
      EXPECT_EQ(s.FacesOf(all), std::set<int>{f});
      EXPECT_TRUE(s.Has("  Non orientable faces surfaces not verified"));
    } else {
      EXPECT_GE(s.FacesOf(all).size(), 2u);
      EXPECT_TRUE(s.Has("  Manifold non orientable faces avoided : yes"));
    }
  }
}

TEST(SurfaceConsolidation, TouchingConesAreSplitAtTheirApexUnlessFansWithoutVertexAreAllowed) {
  struct Case {
    const char* name;
    int nonManifoldInFace, fanWithoutVertex;
    std::size_t pieces;
  };
  const Case cases[] = {{"manifold pieces, apex singular", 0, 0, 2},
                        {"fans without vertex allowed", 0, 1, 1},
                        {"non-manifold vertices allowed", 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s;
    s.options().topologyNonManifoldVertexInFace = c.nonManifoldInFace;
    s.options().topologyNonOrientableFanWithoutVertex = c.fanWithoutVertex;
    const int f = s.Face(1);
    TouchingCones(s, f);
    s.Consolidate();
    std::vector<int> all;
    for (int t = 1; t <= 12; ++t) all.push_back(t);
    const std::set<int> faces = s.FacesOf(all);
    EXPECT_EQ(faces.size(), c.pieces);
    // The apex: a singular vertex gets a topo vertex; each piece's fan there is one fan.
    EXPECT_EQ(s.TopoVertex(1) != 0, c.fanWithoutVertex == 0);
    for (int face : faces) {
      std::unordered_set<int> inside;
      for (int t : all) {
        if (s.TopoFace(t) == face) inside.insert(t);
      }
      EXPECT_TRUE(c.pieces == 1 || KernelMesh::IsTriangleFanConnectedWithin(s.k(), 1, inside, {}));
    }
  }
}

// Fans from a few triangles to more than the walk keeps in a short list: the apex fan of
// touching cones is two parts, each cone's half of it one, a rim vertex's fan one.
TEST(SurfaceConsolidation, TheFanTestSeesTheTwoPartsOfTouchingConesAtAnySize) {
  for (int n : {3, 12, 20, 40}) {
    SCOPED_TRACE(n);
    Surface s;
    TouchingCones(s, s.Face(1), n);
    ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(s.k()), 0);
    ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(s.k()), 0);
    EXPECT_FALSE(KernelMesh::IsTriangleFanConnected(s.k(), 1));
    std::unordered_set<int> upper, lower, both;
    for (int t = 1; t <= n; ++t) upper.insert(t);
    for (int t = n + 1; t <= 2 * n; ++t) lower.insert(t);
    both = upper;
    both.insert(lower.begin(), lower.end());
    EXPECT_TRUE(KernelMesh::IsTriangleFanConnectedWithin(s.k(), 1, upper, {}));
    EXPECT_TRUE(KernelMesh::IsTriangleFanConnectedWithin(s.k(), 1, both, lower));
    EXPECT_FALSE(KernelMesh::IsTriangleFanConnectedWithin(s.k(), 1, both, {}));
    // One triangle of the upper cone left out cuts its fan open, which stays one part.
    std::unordered_set<int> gap = upper;
    gap.erase(1);
    EXPECT_TRUE(KernelMesh::IsTriangleFanConnectedWithin(s.k(), 1, gap, {}));
    // Two left out, apart: the upper fan falls into two parts.
    if (n >= 4) {
      gap.erase(n / 2 + 1);
      EXPECT_FALSE(KernelMesh::IsTriangleFanConnectedWithin(s.k(), 1, gap, {}));
    }
    for (int v = 2; v <= 2 * n + 1; ++v) EXPECT_TRUE(KernelMesh::IsTriangleFanConnected(s.k(), v)) << v;
  }
}

// The consolidation's own fan test at the apex of touching cones of every size: the apex
// alone is singular and gets a topo vertex, and a second consolidation over the marks the
// first one left finds the same.
TEST(SurfaceConsolidation, OnlyTheApexOfTouchingConesGetsATopoVertexAtAnySizeAndAgain) {
  for (int n : {3, 12, 40}) {
    SCOPED_TRACE(n);
    Surface s;
    TouchingCones(s, s.Face(1), n);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      TopoModel::InvalidateSurfaceTopology(s.k());
      s.Consolidate();
      EXPECT_NE(s.TopoVertex(1), 0);
      for (int v = 2; v <= 2 * n + 1; ++v) EXPECT_EQ(s.TopoVertex(v), 0) << v;
    }
  }
}

// A second consolidation reads the surface as it is then: the apex of the touching cones
// stops being singular when it is no surface vertex any more, or when fans without vertex
// are allowed, and loses its topo vertex; each change alone after the same first run.
TEST(SurfaceConsolidation, ASecondConsolidationSeesWhatChangedSinceTheFirst) {
  for (const bool kindChanged : {true, false}) {
    SCOPED_TRACE(kindChanged ? "apex made a free point" : "fans without vertex allowed");
    Surface s;
    TouchingCones(s, s.Face(1), 12);
    s.Consolidate();
    ASSERT_NE(s.TopoVertex(1), 0);
    if (kindChanged) {
      std::uint8_t& flags = VertexFlags(s.k().mesh, 1);
      flags = static_cast<std::uint8_t>((flags & ~kVertexKindMask) | kKindFreePoint);
    } else {
      s.options().topologyNonOrientableFanWithoutVertex = 1;
    }
    TopoModel::InvalidateSurfaceTopology(s.k());
    s.Consolidate();
    EXPECT_EQ(s.TopoVertex(1), 0);
    for (int v = 2; v <= 25; ++v) EXPECT_EQ(s.TopoVertex(v), 0) << v;
  }
}

TEST(SurfaceConsolidation, ALoopWithoutCornerIsOneEdgeOrTwoHalves) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed);
    Surface s;
    s.options().topologyClosedEdges = closed ? 1 : 0;
    const int a = s.Face(1), b = s.Face(2);
    Octahedron(s, {a, a, a, a, b, b, b, b});
    s.Consolidate();
    const std::vector<int> loop = Equator(s);
    const std::set<int> edges = s.EdgesOf(loop);
    EXPECT_EQ(edges.size(), closed ? 1u : 2u);
    EXPECT_EQ(s.Logged("  Surface topo edges consolidated : "), closed ? 1 : 2);
    // Two halves of two edges each, meeting at two corners with topo vertices.
    if (!closed) {
      for (int g : edges) {
        int n = 0;
        for (int e : loop) n += s.TopoEdge(e) == g ? 1 : 0;
        EXPECT_EQ(n, 2);
      }
      EXPECT_EQ(s.Logged("  Surface topo vertices consolidated : "), 2);
    }
  }
}

TEST(SurfaceConsolidation, AnInnerChainVertexLosesANonOriginalTopoVertex) {
  Surface s;
  const int a = s.Face(1), b = s.Face(2);
  Octahedron(s, {a, a, a, a, b, b, b, b});
  const int w = TopoModel::NewEmptyTopoVertex(s.k());
  KernelMesh::SetVertexTopoVertex(s.k(), 3, w);
  s.Consolidate();
  EXPECT_EQ(s.TopoVertex(3), 0);
  EXPECT_EQ(s.Logged("  Artificial surface topo vertices filtered : "), 1);
  EXPECT_EQ(s.Logged("  Surface topo vertices consolidated : "), 0);
}

TEST(SurfaceConsolidation, ACircularOriginalEdgeClosesAtItsOriginalVertex) {
  for (bool closed : {true, false}) {
    SCOPED_TRACE(closed);
    Surface s;
    s.options().topologyClosedEdges = closed ? 1 : 0;
    const int a = s.Face(1), b = s.Face(2);
    Octahedron(s, {a, a, a, a, b, b, b, b});
    const int id = 5, pid = 7;
    const int g = TopoModel::NewTopoEdge(s.k(), &id, nullptr);
    const std::vector<int> loop = Equator(s);
    for (int e : loop) KernelMesh::SetEdgeTopoEdge(s.k(), e, g);
    const int p = TopoModel::NewTopoVertex(s.k(), &pid, nullptr);
    KernelMesh::SetVertexTopoVertex(s.k(), 1, p);
    s.Consolidate();
    EXPECT_EQ(s.TopoVertex(1), p);
    if (closed) {
      EXPECT_EQ(s.EdgesOf(loop), std::set<int>{g});
      EXPECT_EQ(s.TopoVertex(2), 0);
    } else {
      // The loop 1-3-2-4 is cut where its halves meet: at vertex 2, now a corner.
      EXPECT_EQ(s.EdgesOf(loop).size(), 2u);
      EXPECT_TRUE(s.EdgesOf(loop).contains(g));
      EXPECT_NE(s.TopoVertex(2), 0);
      EXPECT_EQ(s.TopoEdge(s.Edge(1, 3)), s.TopoEdge(s.Edge(3, 2)));
      EXPECT_EQ(s.TopoEdge(s.Edge(2, 4)), s.TopoEdge(s.Edge(4, 1)));
    }
  }
}

TEST(SurfaceConsolidation, InitializationEdgesAreCandidatesOnlyWithInternalMissingEntities) {
  for (bool internal : {true, false}) {
    SCOPED_TRACE(internal);
    Surface s;
    s.options().topologyInternalMissingEntities = internal ? 1 : 0;
    TopoModel::CreateBoxTopology(s.k());
    const int f = s.Face(1);
    Octahedron(s, {f, f, f, f, f, f, f, f});
    // The path 1-5-3 on a topo edge of the topology initialization (a parent of the box
    // edge); it does not cut the face.
    const int init = TopoModel::NewParentTopoEdge(s.k(), s.k().topology.boxEdge);
    const std::vector<int> path = {s.Edge(1, 5), s.Edge(5, 3)};
    for (int e : path) KernelMesh::SetEdgeTopoEdge(s.k(), e, init);
    s.Consolidate();
    EXPECT_EQ(s.EdgesOf(path), std::set<int>{internal ? init : 0});
    EXPECT_EQ(s.Logged("  Artificial surface topoEdge edges filtered : "), internal ? 0 : 2);
    EXPECT_EQ(s.TopoVertex(1) != 0, internal);  // the ends of the path are corners
  }
}

TEST(SurfaceConsolidation, ASecondCallWithTheMarkSetDoesNothing) {
  Surface s;
  const int a = s.Face(1), b = s.Face(2);
  Octahedron(s, {a, a, a, a, b, b, b, b});
  s.Consolidate();
  const int faces = s.FaceRecords(), edges = s.EdgeRecords();
  s.capture.Clear();
  TopoModel::ConsolidateSurfaceTopology(s.k());
  EXPECT_TRUE(s.capture.Descriptions().empty());
  EXPECT_EQ(s.FaceRecords(), faces);
  EXPECT_EQ(s.EdgeRecords(), edges);
}

}  // namespace
}  // namespace kyt::kernel
