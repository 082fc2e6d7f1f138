// The placement of the new front vertices on the open crack's slab: reuse of a vertex,
// split of an edge, split of a triangle, the refused split, and the clearance of the old
// front vertex around its target.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "foundation/connectivity/work_sets.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"
#include "volume/morphing/vertex_morph_context.hpp"
#include "volume/morphing/engine/engine_test_support.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::MorphRequest;
using volume::VertexMorphContext;
namespace KernelMesh = kernel::KernelMesh;

TEST(CrackPlacement, TargetsOnABodyFaceTriangleReuseSplitOrInsert) {
  // Targets on the body's face y = h, in the square x in [3, 4] h, z in [2, 3] h; the
  // request is the one of the front vertex (3, 2) above it.
  struct Case {
    const char* name;
    P3 target;
    std::uint32_t placement;
    P3 expected;  // where the new front vertex ends
  };
  const Case cases[] = {
      {"0.05 h from a vertex", {3.03, 1.0, 2.04}, volume::kPlacedAtVertex, {3.03, 1.0, 2.04}},
      {"0.005 h from a vertex", {3.003, 1.0, 2.004}, volume::kPlacedAtVertex, {3.0, 1.0, 2.0}},
      {"0.02 h from an edge", {3.02, 1.0, 2.5}, volume::kPlacedOnEdge, {3.0, 1.0, 2.5}},
      {"inside the triangle", {3.3, 1.0, 2.6}, volume::kPlacedInTriangle, {3.3, 1.0, 2.6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineSlab e(OpenCrackSpec());
    Kernel& k = e.k();
    const int corner = e.slab.Vertex(3, 1, 2);
    const int vertices = k.mesh.vertexCount;
    auto r = Request(k, e.slab.CrackVertex(3, 2), {0.0, -1.0, 0.0}, 1.2);
    std::copy(c.target.begin(), c.target.end(), r->target);
    r->placementTriangle = static_cast<std::uint32_t>(FaceTriangleAt(k, 1, 1.0, c.target));
    ASSERT_NE(r->placementTriangle, 0u);
    VertexMorphContext w(k);
    ASSERT_EQ(e.context->PlaceFrontVertex(*e.remesher, w, r.get()), 0);
    EXPECT_EQ(r->placement, c.placement);
    const int n = static_cast<int>(r->frontVertex);
    ASSERT_TRUE(kernel::IsLiveVertex(k.mesh, n));
    if (c.placement == volume::kPlacedAtVertex) {
      EXPECT_EQ(n, corner);
      EXPECT_EQ(k.mesh.vertexCount, vertices);
    } else {
      EXPECT_GT(n, vertices);
      EXPECT_EQ(kernel::VertexKind(k.mesh, n), kernel::kKindSurface);
      EXPECT_LT(Distance(r->target, c.expected), 1e-9);
    }
    EXPECT_LT(Distance(At(k, n), c.expected), 1e-3);
    EXPECT_MESH_VALID(k);
  }
}

TEST(CrackPlacement, ARefusedEdgeSplitLeavesNoLiveVertex) {
  // The edge of the body face in the edge work set: the remesher refuses to split it.
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  const int a = e.slab.Vertex(3, 1, 2), b = e.slab.Vertex(3, 1, 3);
  const int pair[2] = {a, b};
  ASSERT_EQ(KernelMesh::AddWorkSetEdge(k, pair), 0);
  const int live = e.Live();
  const double x[3] = {3.0, 1.0, 2.5};
  bool done = true;
  int v = -1;
  ASSERT_EQ(e.context->SplitEdgeAt(*e.remesher, x, a, b, true, done, v), 0);
  EXPECT_FALSE(done);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(e.Live(), live);
  EXPECT_TRUE(Joined(k, a, b));
  EXPECT_MESH_VALID(k);
}

TEST(CrackPlacement, ClearanceMovesOnlyAVertexInsideTheBall) {
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  volume::FrontChain chain;
  const int v = e.slab.CrackVertex(3, 2);
  const P3 p = At(k, v);
  VertexMorphContext w(k);
  {
    SCOPED_TRACE("an anchor 0.06 h away");
    auto r = Request(k, v, {0.0, -1.0, 0.0}, 1.2);
    r->anchor[0] = p[0];
    r->anchor[1] = p[1] - 0.06;
    r->anchor[2] = p[2];
    bool notDone = false;
    ASSERT_EQ(e.context->ClearAroundTarget(&chain, r.get(), false, w, 0.05, notDone), 0);
    EXPECT_TRUE(notDone);
    EXPECT_EQ(At(k, v), p);
  }
  {
    SCOPED_TRACE("no chain, no request");
    auto r = Request(k, v, {0.0, -1.0, 0.0}, 1.2);
    bool notDone = false;
    EXPECT_EQ(e.context->ClearAroundTarget(nullptr, r.get(), false, w, 0.05, notDone), -1);
    EXPECT_EQ(e.context->ClearAroundTarget(&chain, nullptr, false, w, 0.05, notDone), -1);
  }
  EXPECT_MESH_VALID(k);
}

TEST(CrackPlacement, AnEndVertexNearItsAnchorMovesBackAlongItsDirection) {
  // The body's face y = h brought to y = 1.99 h, 0.01 h ahead of the crack's end vertex
  // (1, 2) on the face x = h; the anchor is where the end's walk meets that fold.
  CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
  for (int v = 1; v <= s.kernel->mesh.vertexCount; ++v) {
    double* x = kernel::VertexPoint(s.kernel->mesh, v);
    if (x[1] == 1.0) x[1] = 1.99;
  }
  MakeRemeshable(s);
  EngineSlab e(std::move(s));
  Kernel& k = e.k();
  const int end = e.slab.CrackVertex(1, 2);
  e.context->endVertices = {static_cast<std::uint32_t>(end)};
  auto r = Request(k, end, {0.0, -1.0, 0.0}, 0.05);
  const P3 p = At(k, end);
  const P3 fold = {p[0], 1.99, p[2]};
  std::copy(fold.begin(), fold.end(), r->anchor);
  std::copy(fold.begin(), fold.end(), r->target);

  volume::FrontChain chain;
  VertexMorphContext w(k);
  bool notDone = true;
  ASSERT_EQ(e.context->ClearAroundTarget(&chain, r.get(), true, w, 0.05, notDone), 0);
  const int now = static_cast<int>(r->vertex);
  ASSERT_TRUE(kernel::IsLiveVertex(k.mesh, now));
  if (!notDone) {
    // 0.04 h back along the direction, within the morph's convergence tolerance.
    EXPECT_LT(Distance(At(k, now), {p[0], p[1] + 0.04, p[2]}), 0.005 * 0.04 + 1e-6);
  }
  // Never toward the coordinate origin: the clearance measured from the anchor.
  EXPECT_GE(Distance(At(k, now), {0.0, 0.0, 0.0}), Distance(p, {0.0, 0.0, 0.0}));
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
