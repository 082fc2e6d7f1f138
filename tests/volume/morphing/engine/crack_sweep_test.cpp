// The chains of the front requests, the local repairs that unblock a collapse, the sweep
// of the crack surface and the engine's run, on the cracked slabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/engine/engine_test_support.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::FrontChain;
using volume::MorphRequest;
namespace KernelMesh = kernel::KernelMesh;

std::vector<int> Vertices(const FrontChain& c) { return std::vector<int>(c.vertices.begin(), c.vertices.end()); }

bool Holds(const FrontChain& c, int v) {
  return std::find(c.vertices.begin(), c.vertices.end(), static_cast<std::uint32_t>(v)) != c.vertices.end();
}

// --- chains ----------------------------------------------------------------------------

TEST(CrackEngineRun, TwoPolylinesOfRequestsGiveTwoChainsInRequestOrder) {
  EngineSlab e(ClosedCrackSpec());
  Kernel& k = e.k();
  const std::vector<int>& f = e.slab.fronts.front();
  ASSERT_EQ(e.context->RefreshKernelLists(), 0);
  for (const int i : {6, 1, 7, 2}) e.context->frontRequests.push_back(InPlace(k, f[static_cast<std::size_t>(i)]));
  ASSERT_EQ(e.context->BuildChains(), 0);
  ASSERT_EQ(e.context->chains.size(), 2u);
  EXPECT_EQ(e.context->chains[0]->vertices.size(), 2u);
  EXPECT_TRUE(Holds(*e.context->chains[0], f[6]) && Holds(*e.context->chains[0], f[7]));
  EXPECT_TRUE(Holds(*e.context->chains[1], f[1]) && Holds(*e.context->chains[1], f[2]));
  // The edges between consecutive chain vertices.
  EXPECT_EQ(e.context->chains[0]->edges.size(), 1u);
}

TEST(CrackEngineRun, ChainBuildingStopsAtVertexZeroAndRefusesABranch) {
  {
    SCOPED_TRACE("a request for vertex 0");
    EngineSlab e(ClosedCrackSpec());
    const std::vector<int>& f = e.slab.fronts.front();
    ASSERT_EQ(e.context->RefreshKernelLists(), 0);
    e.context->frontRequests.push_back(InPlace(e.k(), f[1]));
    e.context->frontRequests.push_back(std::make_unique<MorphRequest>());
    e.context->frontRequests.push_back(InPlace(e.k(), f[6]));
    ASSERT_EQ(e.context->BuildChains(), 0);
    EXPECT_EQ(e.context->chains.size(), 1u);
  }
  {
    SCOPED_TRACE("three free edges at a vertex");
    CrackedSlabSpec spec = ClosedCrackSpec();
    spec.branch = true;
    EngineSlab e(spec);
    ASSERT_EQ(e.context->RefreshKernelLists(), 0);
    e.context->frontRequests.push_back(InPlace(e.k(), e.slab.branchVertex));
    EXPECT_EQ(e.context->BuildChains(), -1);
  }
}

TEST(CrackEngineRun, AClosedFrontOfRequestsIsOneChainWithEveryVertexOnce) {
  EngineSlab e(ClosedCrackSpec());
  const std::vector<int>& f = e.slab.fronts.front();
  ASSERT_EQ(e.context->RefreshKernelLists(), 0);
  e.context->closedFrontAllowed = true;
  for (const int v : f) e.context->frontRequests.push_back(InPlace(e.k(), v));
  ASSERT_EQ(e.context->BuildChains(), 0);
  ASSERT_EQ(e.context->chains.size(), 1u);
  std::vector<int> chain = Vertices(*e.context->chains[0]);
  EXPECT_EQ(chain.size(), f.size());
  std::sort(chain.begin(), chain.end());
  EXPECT_TRUE(std::adjacent_find(chain.begin(), chain.end()) == chain.end());
  // Without the permission the walk back to the start fails.
  EngineSlab open(ClosedCrackSpec());
  ASSERT_EQ(open.context->RefreshKernelLists(), 0);
  for (const int v : open.slab.fronts.front()) open.context->frontRequests.push_back(InPlace(open.k(), v));
  EXPECT_EQ(open.context->BuildChains(), -1);
}

TEST(CrackEngineRun, FrontTagsComeFromTheFirstRequestsFreeEdge) {
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  ASSERT_EQ(e.context->RefreshKernelLists(), 0);
  EXPECT_EQ(e.context->CaptureFrontTags(), -1);  // no request
  e.context->frontRequests.push_back(InPlace(k, e.slab.CrackVertex(3, 3)));  // inside the crack
  EXPECT_EQ(e.context->CaptureFrontTags(), -1);
  e.context->frontRequests.front() = InPlace(k, e.slab.CrackVertex(3, 2));
  ASSERT_EQ(e.context->CaptureFrontTags(), 0);
  EXPECT_EQ(e.context->frontTopoEdge, static_cast<std::uint32_t>(e.slab.frontTopoEdge));
  EXPECT_EQ(e.context->frontTopoFace, static_cast<std::uint32_t>(e.slab.crackTopoFace));
  EXPECT_NE(e.context->frontEdgeTag, 0u);
  EXPECT_NE(e.context->frontTriangleTag, 0u);
}

// --- repairs ---------------------------------------------------------------------------

TEST(CrackRepairs, EdgesOppositeWideAnglesAreSwappedFromLevelTwo) {
  // The sliver fan: two crack triangles with a corner of about 167 degrees at the vertex.
  for (const int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    SliverFan f = BuildSliverFan();
    EngineSlab e(std::move(f.slab));
    Kernel& k = e.k();
    std::vector<std::array<int, 3>> before;
    for (const int t : f.slivers) {
      const int* tv = kernel::TriangleVertices(k.mesh, t);
      before.push_back({tv[0], tv[1], tv[2]});
    }
    bool done = !(level == 1);
    ASSERT_EQ(e.context->SwapWideAngles(*e.remesher, f.vertex, level, done), 0);
    EXPECT_EQ(done, level >= 2);
    // At level 1 both slivers stay; from level 2 the edge opposite a wide corner goes.
    int kept = 0;
    for (const auto& tv : before) {
      const int triple[3] = {tv[0], tv[1], tv[2]};
      kept += KernelMesh::FindTriangle(k, triple) != 0 ? 1 : 0;
    }
    if (level == 1) {
      EXPECT_EQ(kept, 2);
    } else {
      EXPECT_LT(kept, 2);
    }
    EXPECT_MESH_VALID(k);
  }
}

TEST(CrackRepairs, ShortEdgesGoOnlyAtTheirLevelAndNeverThroughAProtectedVertex) {
  // The closed crack's inner vertex (5, 3) moved to 0.02 h from (4, 3), or its front
  // vertex (6, 3) moved to 0.02 h from (5, 3).
  struct Case {
    const char* name;
    std::array<int, 2> moved, toward;
    int level;
    bool protect;   // the short edge in the edge work set
    bool pairNear;  // the moved vertex is a pair vertex
    bool collapses;
  };
  const Case cases[] = {
      {"level 1", {5, 3}, {4, 3}, 1, false, false, false},
      {"level 2", {5, 3}, {4, 3}, 2, false, false, true},
      {"in the edge work set", {5, 3}, {4, 3}, 3, true, false, false},
      {"a pair vertex", {5, 3}, {4, 3}, 3, false, true, false},
      {"a front vertex", {6, 3}, {5, 3}, 3, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrackedSlab s = BuildCrackedSlab(ClosedCrackSpec());
    const int near = s.CrackVertex(c.moved[0], c.moved[1]), v = s.CrackVertex(c.toward[0], c.toward[1]);
    kernel::VertexPoint(s.kernel->mesh, near)[0] = (c.toward[0] + 0.02) * s.spec.h;
    MakeRemeshable(s);
    EngineSlab e(std::move(s));
    Kernel& k = e.k();
    if (c.protect) {
      const int pair[2] = {near, v};
      ASSERT_EQ(KernelMesh::AddWorkSetEdge(k, pair), 0);
    }
    const int other = e.slab.CrackVertex(3, 4);
    bool done = true;
    ASSERT_EQ(e.context->CollapseShortEdges(*e.remesher, v, v, c.pairNear ? near : other, c.level, done), 0);
    EXPECT_EQ(done, c.collapses);
    EXPECT_EQ(kernel::IsLiveVertex(k.mesh, near), !c.collapses);
    EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, v));
    EXPECT_MESH_VALID(k);
  }
}

// --- sweep -----------------------------------------------------------------------------

TEST(CrackSweep, AFixedEndIsNotSwept) {
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  const int end = e.slab.CrackVertex(1, 2);
  e.context->endVertices = {static_cast<std::uint32_t>(end)};
  FrontChain chain;
  chain.vertices = {static_cast<std::uint32_t>(end)};
  e.context->workingRequests.push_back(InPlace(k, end));
  const int vertices = k.mesh.vertexCount;
  ASSERT_EQ(e.context->SweepChain(*e.remesher, &chain), 0);
  EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, end));
  EXPECT_EQ(k.mesh.vertexCount, vertices);
  EXPECT_EQ(e.context->SweepChain(*e.remesher, nullptr), -1);
}

TEST(CrackSweep, AKeptEdgeGivesTheTwoVertexPathAndOneCollapse) {
  // The closed crack's front vertex (3, 2) and the body-face vertex (3, 1) below it.
  EngineSlab e(ClosedCrackSpec());
  Kernel& k = e.k();
  const int v = e.slab.CrackVertex(3, 2), n = e.slab.Vertex(3, 1, 2);
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 11, 11, 11), 0);
  kernel::KernelRef holder(&k);
  std::vector<int> path;
  bool connected = false;
  ASSERT_EQ(e.context->ConnectThroughVolume(*e.remesher, holder, v, n, path, connected), 0);
  ASSERT_TRUE(connected);
  EXPECT_EQ(path, (std::vector<int>{v, n}));
  bool done = false;
  ASSERT_EQ(e.context->CollapseOntoNewFront(*e.remesher, path, {n}, done), 0);
  EXPECT_TRUE(done);
  EXPECT_FALSE(kernel::IsLiveVertex(k.mesh, v));
  EXPECT_TRUE(volume::MorphMesh::HasFreeEdge(k, n));
  EXPECT_MESH_VALID(k);
}

TEST(CrackSweep, IntermediatePathVerticesGoOntoTheOldVertexFirst) {
  // A longer slab: the closed crack's front vertex (6, 3) is three cells from the body's
  // face x = 9 h, the two volume vertices between lie on the path.
  CrackedSlabSpec spec = ClosedCrackSpec();
  spec.nx = 10;
  EngineSlab e(spec);
  Kernel& k = e.k();
  const int v = e.slab.CrackVertex(6, 3), w1 = e.slab.CrackVertex(7, 3), w2 = e.slab.CrackVertex(8, 3),
            n = e.slab.CrackVertex(9, 3);
  ASSERT_EQ(kernel::VertexKind(k.mesh, w1), kernel::kKindVolume);
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 11, 11, 11), 0);
  bool done = false;
  ASSERT_EQ(e.context->CollapseOntoNewFront(*e.remesher, {v, w1, w2, n}, {n}, done), 0);
  EXPECT_TRUE(done);
  for (const int x : {v, w1, w2}) EXPECT_FALSE(kernel::IsLiveVertex(k.mesh, x));
  EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, n));
  EXPECT_TRUE(volume::MorphMesh::HasFreeEdge(k, n));
  EXPECT_MESH_VALID(k);
}

TEST(CrackSweep, ABlockingFaceLosesItsShortEdgeOrHasItsEdgesSplit) {
  EngineSlab e(ClosedCrackSpec());
  Kernel& k = e.k();
  {
    SCOPED_TRACE("an edge between vertices without free edges");
    // A face of the first tetrahedron at the body vertex (6, 6, 2), far from the crack.
    const int x0 = e.slab.Vertex(6, 6, 2);
    const int* tv = kernel::TetraVertices(k.mesh, kernel::VertexTetra(k.mesh, x0));
    // The face of that tetrahedron opposite its first vertex other than x0.
    std::array<int, 3> face{};
    int opposite = 0;
    for (int i = 0; i < 4 && opposite == 0; ++i) {
      if (tv[i] != x0) opposite = tv[i];
    }
    std::size_t j = 0;
    for (int i = 0; i < 4; ++i) {
      if (tv[i] != opposite) face[j++] = tv[i];
    }
    const int live = e.Live();
    bool changed = false;
    ASSERT_EQ(e.context->ClearBlockingFace(*e.remesher, x0, e.slab.Vertex(1, 1, 1), face[0], face[1], face[2], changed),
              0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(e.Live(), live - 1);
    EXPECT_MESH_VALID(k);
  }
  {
    SCOPED_TRACE("a front edge");
    const std::vector<int>& f = e.slab.fronts.front();
    const int a = f[1], b = f[2];
    int t = 0;
    ASSERT_EQ(KernelMesh::CollectEdgeShell(k, a, b, 0, &t), 0);
    ASSERT_NE(t, 0);
    const int* tv = kernel::TetraVertices(k.mesh, t);
    int c = 0;
    for (int i = 0; i < 4; ++i) {
      if (tv[i] != a && tv[i] != b) c = tv[i];
    }
    const int vertices = k.mesh.vertexCount;
    bool changed = false;
    ASSERT_EQ(e.context->ClearBlockingFace(*e.remesher, a, e.slab.Vertex(1, 1, 1), a, b, c, changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, a));
    EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, b));
    EXPECT_GT(k.mesh.vertexCount, vertices);
    for (int v = vertices + 1; v <= k.mesh.vertexCount; ++v) {
      if (kernel::IsLiveVertex(k.mesh, v)) {
        EXPECT_EQ(kernel::VertexKind(k.mesh, v), kernel::kKindVolume);
      }
    }
    EXPECT_MESH_VALID(k);
  }
}

// --- the run ---------------------------------------------------------------------------

// The open crack's side y = 2 h, from its end (1, 2) to (4, 2), advances to the body's face
// y = h: the end walks over the face x = h to the fold, the others go through the volume.
struct OpenCrackAdvance {
  explicit OpenCrackAdvance(EngineSlab& e) {
    Kernel& k = e.k();
    volume::MorphContext& c = *e.context;
    c.endVertices = {static_cast<std::uint32_t>(e.slab.CrackVertex(1, 2)),
                     static_cast<std::uint32_t>(e.slab.CrackVertex(1, 5))};
    for (int i = 1; i <= 4; ++i) {
      c.frontRequests.push_back(Request(k, e.slab.CrackVertex(i, 2), {0.04, -1.0, 0.06}, 1.2));
      old.push_back(e.slab.CrackVertex(i, 2));
    }
  }
  std::vector<int> old;
};

TEST(CrackEngineRun, AnOpenCrackAdvancesToTheBodysFace) {
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  OpenCrackAdvance advance(e);
  ASSERT_EQ(e.context->Run(), 0);
  EXPECT_MESH_VALID(k);
  for (const int v : advance.old) EXPECT_FALSE(kernel::IsLiveVertex(k.mesh, v));
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (kernel::IsLiveVertex(k.mesh, v) && v > e.slab.Vertex(e.slab.spec.nx, e.slab.spec.ny, e.slab.spec.nz)) {
      EXPECT_NE(kernel::VertexKind(k.mesh, v), kernel::kKindVolume) << v;
    }
  }
  // One new front vertex per working request, in chain order, joined by edges of the
  // crack that lie on the body's face (a crack triangle and the face's two), and the new
  // front vertex of (4, 2), a chain end, joined to the front vertex (5, 2) that stayed.
  const std::vector<std::uint32_t>& front = e.context->newFrontVertices;
  ASSERT_EQ(front.size(), e.context->workingRequests.size());
  ASSERT_EQ(front.size(), 4u);
  for (std::size_t i = 0; i + 1 < front.size(); ++i) {
    const int edge = KernelMesh::FindEdgeByIds(k, static_cast<int>(front[i]), static_cast<int>(front[i + 1]));
    ASSERT_NE(edge, 0) << i;
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, edge), 3) << i;
  }
  const int stayed = e.slab.CrackVertex(5, 2);
  const int joined = KernelMesh::FindEdgeByIds(k, static_cast<int>(front.front()), stayed) != 0
                         ? KernelMesh::FindEdgeByIds(k, static_cast<int>(front.front()), stayed)
                         : KernelMesh::FindEdgeByIds(k, static_cast<int>(front.back()), stayed);
  ASSERT_NE(joined, 0);
  EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, joined), 1);
  // No former front edge inside the crack keeps the front's topological edge.
  for (int edge = 1; edge <= k.mesh.edgeCount; ++edge) {
    if (kernel::IsEdgeDeleted(k.mesh, edge)) continue;
    if (static_cast<std::uint32_t>(kernel::TopoModel::GetEdgeImportedTag(k, edge)) != e.context->frontEdgeTag) continue;
    EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, edge), 1) << edge;
  }
}

TEST(CrackEngineRun, APositionLeftUnsweptFailsTheSweep) {
  // The end (1, 2) of the open crack on the face x = h, asked to go to a vertex of the
  // face z = 3 h that a mesh edge, but no surface edge, joins it to: its ball holds
  // tetrahedra of the body and of the outside, so no collapse can take it there, while
  // it keeps sliding toward it. After three passes the position is still not swept.
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  const int end = e.slab.CrackVertex(1, 2);
  int target = 0;
  for (const auto& [i, j] : {std::array<int, 2>{2, 2}, {2, 1}, {2, 3}, {1, 1}, {1, 3}}) {
    const int w = e.slab.Vertex(i, j, 3);
    if (Joined(k, end, w) && KernelMesh::FindEdgeByIds(k, end, w) == 0) {
      target = w;
      break;
    }
  }
  ASSERT_NE(target, 0);
  e.context->endVertices = {static_cast<std::uint32_t>(end)};
  FrontChain chain;
  chain.vertices = {static_cast<std::uint32_t>(end)};
  auto r = Request(k, end, {0.0, 0.0, 1.0}, 1.0);
  r->placement = volume::kPlacedAtVertex;
  r->frontVertex = static_cast<std::uint32_t>(target);
  e.context->workingRequests.push_back(std::move(r));
  EXPECT_EQ(e.context->SweepChain(*e.remesher, &chain), -1);
  EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, static_cast<int>(e.context->workingRequests[0]->vertex)));
  EXPECT_MESH_VALID(k);
}

TEST(CrackSweep, AnEndThatCannotReachItsTargetFailsTheSweep) {
  // The end (1, 2) of the open crack asked to go to the lattice point outside the body
  // beside it: the collapse onto it would fold the body's face and the end, sliding on
  // the face, cannot move toward it, so the sweep must not report success.
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  const int end = e.slab.CrackVertex(1, 2);
  e.context->endVertices = {static_cast<std::uint32_t>(end)};
  FrontChain chain;
  chain.vertices = {static_cast<std::uint32_t>(end)};
  auto r = Request(k, end, {-1.0, 0.0, 0.0}, 1.0);
  r->placement = volume::kPlacedAtVertex;
  r->frontVertex = static_cast<std::uint32_t>(e.slab.Vertex(0, 2, 2));
  e.context->workingRequests.push_back(std::move(r));
  EXPECT_EQ(e.context->SweepChain(*e.remesher, &chain), -1);
  EXPECT_TRUE(kernel::IsLiveVertex(k.mesh, end));
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
