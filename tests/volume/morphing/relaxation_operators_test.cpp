// The collapses, pushes and swaps of the relaxation cascade on the cracked slab: the short
// edge in the move direction, the free edge at a front vertex, the pushes at a branched
// front, the swaps of a sliver fan, and the surface swap cleanup across a folded edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/relaxation/relax_probe.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using kernel::LocalRemesher;
using volume::RelaxProbe;
using volume::VertexMorphContext;
namespace KernelMesh = kernel::KernelMesh;

// Installs the probe for the lifetime of the scope. The destructor clears the pointer even when an
// ASSERT leaves the test early. Declare the scope after its probe: locals are destroyed in reverse
// order, so the pointer is cleared before the probe goes away.
struct ProbeScope {
  explicit ProbeScope(RelaxProbe* p) { volume::SetRelaxProbe(p); }
  ~ProbeScope() { volume::SetRelaxProbe(nullptr); }
};

// Compares whole texts, not prefixes. The texts are kept in one local so that both iterators
// belong to the same vector.
bool Logged(const MessageCapture& capture, const std::string& text) {
  const std::vector<std::string> texts = capture.Texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// No live tetrahedron holds v.
bool Gone(const Kernel& k, int v) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    // Entries of removed tetrahedra stay within the id range, so they are skipped before their
    // vertices are read.
    if (!kernel::IsLiveTetra(k.mesh, t)) continue;
    const int* tv = kernel::TetraVertices(k.mesh, t);
    if (std::find(tv, tv + 4, v) != tv + 4) return false;
  }
  return true;
}

void ExpectValid(const Kernel& k) {
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);
}

// Runs the same collapse on two fresh slabs that differ only in `relaxed`, so the flag alone
// accounts for the different outcome.
TEST(CrackRelaxCascade, ShortEdgeInTheMoveDirectionCollapsesOnlyWhenRelaxed) {
  for (const bool relaxed : {false, true}) {
    SCOPED_TRACE(relaxed ? "relaxed" : "strict");
    ShortEdgeSlab f = BuildShortEdgeSlab();
    Kernel& k = *f.slab.kernel;
    LocalRemesher r(k);
    VertexMorphContext c(k);
    c.relaxed = relaxed;
    RelaxProbe probe;
    ProbeScope scope(&probe);
    const double dir[3] = {1.0, 0.0, 0.0};
    // Looked up before the call, because a successful collapse removes the edge and its id could
    // no longer be found from the two vertices.
    const int shortEdge = KernelMesh::FindEdgeByIds(k, f.vertex, f.near);
    ASSERT_NE(shortEdge, 0);
    bool did = false;
    int out = -1;
    ASSERT_EQ(c.CollapseShortEdgeInDirection(r, f.vertex, dir, 0.5, 0.0349, did, out), 0);
    // Expected in both runs: the strict run does find the edge, so its refusal comes after the
    // search and not from a missing candidate.
    EXPECT_EQ(probe.shortEdge, shortEdge) << "the short edge is found";
    EXPECT_EQ(did, relaxed);
    EXPECT_EQ(out, f.vertex) << "the near vertex goes, the vertex stays";
    EXPECT_EQ(Gone(k, f.near), relaxed);
    ExpectValid(k);
  }
}

TEST(CrackRelaxCascade, FreeEdgeCollapseRemovesTheFrontVertexAndIsLogged) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  MessageCapture capture;
  capture.Attach(k);
  const CrackRectangle& rect = s.spec.cracks.front();
  const int v = s.CrackVertex(4, rect.y0);
  // The free edge collapse is meant for front vertices, so the fixture is checked first. Otherwise
  // a later failure could come from a badly chosen vertex.
  ASSERT_TRUE(VertexMorphContext(k).IsCrackFrontVertex(v));
  {
    SCOPED_TRACE("the operator");
    // A second slab for the direct call, since the collapse removes the vertex. The slab `s`, with
    // the capture attached, stays whole for the run through Relax.
    CrackedSlab t = BuildRemeshableSlab(ClosedCrackSpec());
    LocalRemesher r(*t.kernel);
    VertexMorphContext c(*t.kernel);
    c.freeEdgeCollapses = 1;
    bool did = false;
    int out = -1;
    ASSERT_EQ(c.CollapseFreeEdgeAtVertex(r, v, did, out), 0);
    EXPECT_TRUE(did);
    // An `out` of 0 says that the vertex itself is gone. In the short edge test the neighbour goes
    // instead, and `out` keeps the id of the vertex.
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(Gone(*t.kernel, v));
    ExpectValid(*t.kernel);
  }
  // Relax reaches it last, with nothing recorded by a move and the target away from the
  // crack.
  LocalRemesher r(k);
  VertexMorphContext c(k);
  c.freeEdgeCollapses = 1;
  c.relaxed = 1;
  const double* x = kernel::VertexPoint(k.mesh, v);
  c.target[0] = x[0];
  // The vertex lies on the side y = y0 of the crack, so lowering y by 1.5 h leads away from the
  // rectangle.
  c.target[1] = x[1] - 1.5 * s.spec.h;
  c.target[2] = x[2];
  RelaxProbe probe;
  ProbeScope scope(&probe);
  bool did = false;
  int out = -1;
  ASSERT_EQ(c.Relax(r, v, 1, did, out), 0);
  ASSERT_FALSE(probe.operators.empty());
  // The cascade stops at the operator that changed the mesh, so the last recorded name is the one
  // that did the collapse.
  EXPECT_EQ(probe.operators.back(), "CollapseFreeEdgeAtVertex");
  EXPECT_TRUE(did);
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(Logged(capture, "WARNING: free edge was collapsed"));
  ExpectValid(k);
}

TEST(CrackRelaxCascade, NoPushAtAVertexWithThreeFreeEdges) {
  CrackedSlabSpec spec = OpenCrackSpec();
  spec.branch = true;
  CrackedSlab s = BuildRemeshableSlab(spec);
  Kernel& k = *s.kernel;
  // A copy of the coordinates, so that the comparison at the end also catches a push that moved
  // some vertex other than the branch vertex.
  const std::vector<double> before(k.mesh.coordinates, k.mesh.coordinates + 3 * k.mesh.vertexCount);
  VertexMorphContext c(k);
  const double* x = kernel::VertexPoint(k.mesh, s.branchVertex);
  c.target[0] = x[0];
  c.target[1] = x[1] - 0.9 * s.spec.h;
  c.target[2] = x[2];
  // Starts as true, so the false expected below proves that the call wrote it. Declining to push
  // is not an error: the return code is still 0.
  bool did = true;
  ASSERT_EQ(c.PushAtFrontEdges(s.branchVertex, did), 0);
  EXPECT_FALSE(did);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), k.mesh.coordinates));
}

TEST(CrackRelaxCascade, PushMovesAnInteriorVertexPartOfTheWay) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  VertexMorphContext c(k);
  const int u = s.Vertex(3, 3, 1);
  // Copied by value, since the pointer from VertexPoint would follow the vertex as it is pushed.
  const std::array<double, 3> start = {kernel::VertexPoint(k.mesh, u)[0], kernel::VertexPoint(k.mesh, u)[1],
                                       kernel::VertexPoint(k.mesh, u)[2]};
  {
    SCOPED_TRACE("a push that fits");
    const double m[3] = {0.3, 0.0, 0.0};
    bool moved = false;
    ASSERT_EQ(c.PushVertex(u, m, moved), 0);
    EXPECT_TRUE(moved);
    EXPECT_NEAR(kernel::VertexPoint(k.mesh, u)[0], start[0] + 0.3, 1e-12);
  }
  {
    SCOPED_TRACE("a push past the neighbours is shortened");
    const double m[3] = {2.5, 0.0, 0.0};
    // Read again because the first push has already moved the vertex: x0 is now start[0] + 0.3,
    // not start[0].
    const double x0 = kernel::VertexPoint(k.mesh, u)[0];
    bool moved = false;
    ASSERT_EQ(c.PushVertex(u, m, moved), 0);
    EXPECT_TRUE(moved);
    // A push of 2.5 must end strictly between x0 and x0 + 1. It is cut down to a part that fits,
    // neither refused nor applied in full.
    EXPECT_LT(kernel::VertexPoint(k.mesh, u)[0], x0 + 1.0);
    EXPECT_GT(kernel::VertexPoint(k.mesh, u)[0], x0);
  }
  bool moved = true;
  // A null move gives -1 and also resets `moved`, which was set to true beforehand to make that
  // visible.
  EXPECT_EQ(c.PushVertex(u, nullptr, moved), -1);
  EXPECT_FALSE(moved);
  ExpectValid(k);
}

TEST(CrackRelaxCascade, FlatTriangleSwapStopsAtTheFirstSwap) {
  SliverFan f = BuildSliverFan();
  Kernel& k = *f.slab.kernel;
  LocalRemesher r(k);
  VertexMorphContext c(k);
  // Both triangles of the list are slivers with their wide corner at the vertex.
  std::vector<std::array<int, 2>> longSides;
  // Collects the long side of each sliver, the two vertices other than f.vertex. The triangle must
  // hold f.vertex, as `side` has room for just two ids.
  for (const int t : f.slivers) {
    const int* tv = kernel::TriangleVertices(k.mesh, t);
    std::array<int, 2> side{};
    int n = 0;
    for (int i = 0; i < 3; ++i) {
      if (tv[i] != f.vertex) side[static_cast<std::size_t>(n++)] = tv[i];
    }
    double atA = 0.0, atB = 0.0;
    // The two calls exchange the side vertex to measure both corners away from f.vertex. A cosine
    // above 0.9396 means an angle under about 20 degrees, so two such corners leave about 140
    // degrees or more at f.vertex.
    ASSERT_EQ(c.TriangleCornerCosine(t, f.vertex, side[1], atA), 0);
    ASSERT_EQ(c.TriangleCornerCosine(t, f.vertex, side[0], atB), 0);
    EXPECT_GT(atA, 0.9396);
    EXPECT_GT(atB, 0.9396);
    longSides.push_back(side);
  }
  bool did = false;
  ASSERT_EQ(c.SwapFlatTriangleEdge(r, f.slivers, f.vertex, did), 0);
  EXPECT_TRUE(did);
  // The memory is a flat list with two ids for each swap, so a size of 2 is one swap.
  ASSERT_EQ(c.swapMemory.size(), 2u) << "one swap ends the call";
  // Either sliver may be the one swapped, so the test does not depend on which is tried first.
  EXPECT_TRUE(c.IsSwapRemembered(longSides[0][0], longSides[0][1]) ||
              c.IsSwapRemembered(longSides[1][0], longSides[1][1]));
  ExpectValid(k);
}

TEST(CrackRelaxCascade, SwapTowardsTargetWorksThroughTheWholeList) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  LocalRemesher r(k);
  VertexMorphContext c(k);
  const int v = s.CrackVertex(4, 3);
  kernel::IntList* list = kernel::IntList::Create(16);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(c.CollectVertexTriangles(v, list), 0);
  // The triangles are copied out so that the list can be freed before the swaps, which take a
  // vector.
  const std::vector<int> around(list->data, list->data + list->count);
  kernel::IntList::Free(list);
  const double dir[3] = {1.0, 0.0, 0.0};
  bool did = false;
  ASSERT_EQ(c.SwapTowardsTarget(r, around, v, dir, did), 0);
  EXPECT_TRUE(did);
  // Four entries are two remembered swaps. SwapFlatTriangleEdge, by contrast, ends after its first
  // one.
  EXPECT_GE(c.swapMemory.size(), 4u) << "more than one triangle of the list gave a swap";
  // Stepping by 2 visits the first id of each pair: every remembered edge was recorded from `v`.
  for (std::size_t i = 0; i < c.swapMemory.size(); i += 2) EXPECT_EQ(c.swapMemory[i], static_cast<std::uint32_t>(v));
  ExpectValid(k);
}

TEST(CrackRelaxCascade, SurfaceSwapCleanupTakesTheFoldedEdgeOnly) {
  FoldedSheet f = BuildFoldedSheet();
  Kernel& k = *f.slab.kernel;
  LocalRemesher r(k);
  VertexMorphContext c(k);
  // Counted before the call, because a swap or collapse changes the number of edges at the vertex
  // and with it the limit checked below.
  const int passes = KernelMesh::CountVertexEdges(k, f.vertex);
  bool did = false;
  ASSERT_EQ(c.SwapSurfaceAround(r, f.vertex, 45.0, did), 0);
  EXPECT_TRUE(did);
  // The folded edge was swapped (and remembered) or its sharper triangle collapsed; no
  // flat edge was touched, and no pass went past the edge count.
  const bool swapped = c.IsSwapRemembered(f.vertex, f.foldEnd);
  // Any of three results will do: the edge was swapped and remembered, its far vertex is gone, or
  // the two ends no longer share an edge.
  EXPECT_TRUE(swapped || Gone(k, f.foldEnd) || KernelMesh::FindEdgeByIds(k, f.vertex, f.foldEnd) == 0);
  EXPECT_LE(c.swapMemory.size() / 2, static_cast<std::size_t>(passes));
  // Each remembered pair must be the folded edge itself, so a swap of a flat edge would fail here.
  // After a collapse without swaps the memory is empty and the loop checks nothing.
  for (std::size_t i = 0; i + 1 < c.swapMemory.size(); i += 2) {
    EXPECT_EQ(c.swapMemory[i], static_cast<std::uint32_t>(f.vertex));
    EXPECT_EQ(c.swapMemory[i + 1], static_cast<std::uint32_t>(f.foldEnd));
  }
  ExpectValid(k);
}

}  // namespace
}  // namespace kyt::test
