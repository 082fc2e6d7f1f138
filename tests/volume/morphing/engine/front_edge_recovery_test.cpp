// The new front of a chain of the open crack: placement of a three-vertex chain and the
// recovery of its new front edges, the push of a nearly aligned neighbour, the shell
// attempts, and the feature check at a fixed end.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/engine/engine_test_support.hpp"
#include "volume/morphing/morph_context.hpp"
#include "volume/morphing/tracing/front_tracer.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::FrontChain;
namespace KernelMesh = kernel::KernelMesh;

constexpr double kPi = 3.14159265358979323846;

// The chain of `vertices` with a working request per vertex.
FrontChain ChainOf(EngineSlab& e, const std::vector<int>& vertices) {
  FrontChain chain;
  for (const int v : vertices) chain.vertices.push_back(static_cast<std::uint32_t>(v));
  e.context->workingRequests.clear();
  return chain;
}

TEST(CrackFrontEdgeRecovery, AThreeVertexChainGetsJoinedNewFrontVertices) {
  // The open crack's end (1, 2) and the front vertices (2, 2) and (3, 2) advance toward
  // the body's face y = h, slanted so that the new front vertices are made: the end on
  // the fold of the faces x = h and y = h, the others inside face triangles.
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  const int end = e.slab.CrackVertex(1, 2);
  FrontChain chain = ChainOf(e, {end, e.slab.CrackVertex(2, 2), e.slab.CrackVertex(3, 2)});
  e.context->endVertices = {static_cast<std::uint32_t>(end), static_cast<std::uint32_t>(e.slab.CrackVertex(1, 5))};
  for (const std::uint32_t v : chain.vertices) {
    // The end walks over the face x = h, nearly straight to the fold y = h.
    const P3 d = static_cast<int>(v) == end ? P3{0.0, -1.0, 0.1} : P3{0.3, -1.0, 0.45};
    e.context->workingRequests.push_back(Request(k, static_cast<int>(v), d, 1.5));
  }
  ASSERT_EQ(e.context->PlaceChain(*e.remesher, &chain), 0);
  EXPECT_MESH_VALID(k);
  for (const auto& r : e.context->workingRequests) {
    ASSERT_NE(r->frontVertex, 0u);
    // Every trace set the anchor where it stopped.
    EXPECT_GT(Distance(r->anchor, {0.0, 0.0, 0.0}), 1.0);
    // On the body's face y = h (the end at its fold with a face beside).
    EXPECT_NEAR(kernel::VertexPoint(k.mesh, static_cast<int>(r->frontVertex))[1], 1.0, 1e-9);
  }
  ASSERT_EQ(e.context->RecoverFrontEdges(*e.remesher, &chain), 0);
  EXPECT_MESH_VALID(k);
  const auto& w = e.context->workingRequests;
  EXPECT_TRUE(Joined(k, static_cast<int>(w[0]->vertex), static_cast<int>(w[0]->frontVertex)));
  for (std::size_t i = 0; i + 1 < w.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(KernelMesh::FindEdgeByIds(k, static_cast<int>(w[i]->frontVertex), static_cast<int>(w[i + 1]->frontVertex)),
              0);
  }
}

TEST(CrackFrontEdgeRecovery, ChainsWithoutRecordsOrWithOneVertex) {
  EngineSlab e(OpenCrackSpec());
  EXPECT_EQ(e.context->RecoverFrontEdges(*e.remesher, nullptr), -1);
  FrontChain one = ChainOf(e, {e.slab.CrackVertex(3, 2)});
  EXPECT_EQ(e.context->RecoverFrontEdges(*e.remesher, &one), 0);
  FrontChain two = ChainOf(e, {e.slab.CrackVertex(3, 2), e.slab.CrackVertex(4, 2)});
  e.context->workingRequests.push_back(InPlace(e.k(), e.slab.CrackVertex(3, 2)));
  EXPECT_EQ(e.context->RecoverFrontEdges(*e.remesher, &two), -1);  // no second request
}

TEST(CrackFrontEdgeRecovery, AFixedEndIsCheckedForAFeatureLineNotJoinedToItself) {
  // The open crack's end (1, 5) stays; its neighbour's new front vertex is a vertex of
  // the face x = h next to it, away from every fold or on the fold z = 3 h.
  struct Case {
    const char* name;
    std::array<int, 3> neighbourFront;
    std::uint8_t crosses;
  };
  const Case cases[] = {
      {"along the face", {1, 6, 2}, 0},
      {"onto the fold", {1, 5, 3}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EngineSlab e(OpenCrackSpec());
    Kernel& k = e.k();
    const int end = e.slab.CrackVertex(1, 5), inner = e.slab.CrackVertex(2, 5);
    e.context->endVertices = {static_cast<std::uint32_t>(e.slab.CrackVertex(1, 2)), static_cast<std::uint32_t>(end)};
    FrontChain chain = ChainOf(e, {inner, end});
    auto r = Request(k, inner, {0.0, 1.0, 0.0}, 1.0);
    r->placement = volume::kPlacedAtVertex;
    r->frontVertex =
        static_cast<std::uint32_t>(e.slab.Vertex(c.neighbourFront[0], c.neighbourFront[1], c.neighbourFront[2]));
    e.context->workingRequests.push_back(std::move(r));
    e.context->workingRequests.push_back(InPlace(k, end));
    // Joining the end to itself would fail: its direction is not defined.
    EXPECT_EQ(e.context->RecoverFrontEdges(*e.remesher, &chain), 0);
    // A chain of two: its only edge is the first one.
    EXPECT_EQ(chain.firstEdgeCrossesFeature, c.crosses);
    EXPECT_EQ(chain.lastEdgeCrossesFeature, 0);
    EXPECT_MESH_VALID(k);
  }
}

TEST(CrackFrontEdgeRecovery, ANearlyAlignedNeighbourIsPushedToFifteenDegrees) {
  // a = (2, 3) inside the crack, b = (5, 3) on its front; the crack vertex (3, 3) is
  // moved off the segment so that a sees it at the given angle from (a, b).
  struct Case {
    const char* name;
    double degrees;
    bool moves;
  };
  const Case cases[] = {{"10 degrees", 10.0, true}, {"20 degrees", 20.0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CrackedSlab s = BuildCrackedSlab(OpenCrackSpec());
    const int w = s.CrackVertex(3, 3);
    kernel::VertexPoint(s.kernel->mesh, w)[1] = 3.0 + std::tan(c.degrees * kPi / 180.0);
    MakeRemeshable(s);
    EngineSlab e(std::move(s));
    Kernel& k = e.k();
    const P3 before = At(k, w);
    bool moved = !c.moves;
    ASSERT_EQ(e.context->RelaxAroundEdge(e.slab.CrackVertex(2, 3), e.slab.CrackVertex(5, 3), 0.261799, moved), 0);
    EXPECT_EQ(moved, c.moves);
    const P3 after = At(k, w);
    if (c.moves) {
      EXPECT_NEAR(std::atan2(after[1] - 3.0, after[0] - 2.0) * 180.0 / kPi, 15.0, 0.1);
      EXPECT_NEAR(after[0], 3.0, 1e-3);
      EXPECT_NEAR(after[2], 2.0, 1e-9);
    } else {
      EXPECT_EQ(after, before);
    }
    EXPECT_MESH_VALID(k);
  }
}

TEST(CrackFrontEdgeRecovery, NothingPushedMeansOneShellAttempt) {
  // The crack vertex (3, 3) and the vertex below it on the body's face z = h: no surface
  // neighbour of the crack vertex lies near that direction, and the operator cannot make
  // a surface edge of their mesh edge.
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  bool recovered = true;
  int attempts = 0;
  ASSERT_EQ(e.context->RecoverEdge(*e.remesher, e.slab.CrackVertex(3, 3), e.slab.Vertex(3, 3, 1), recovered, &attempts),
            0);
  EXPECT_FALSE(recovered);
  EXPECT_EQ(attempts, 1);
  EXPECT_MESH_VALID(k);
}

TEST(CrackFrontEdgeRecovery, BoundaryPathsFromAFixedEnd) {
  EngineSlab e(OpenCrackSpec());
  Kernel& k = e.k();
  volume::FrontTracer tracer(k);
  tracer.endMode = 1;
  tracer.referenceLength = e.slab.spec.h;
  const int end = e.slab.CrackVertex(1, 5);
  struct Case {
    const char* name;
    std::array<int, 3> to;
    int code;
    bool crosses;
  };
  const Case cases[] = {
      {"along the face", {1, 6, 2}, 0, false},
      {"to the fold z = 3 h", {1, 5, 3}, 0, true},
      {"straight into the body", {2, 5, 2}, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool crosses = !c.crosses;
    EXPECT_EQ(tracer.CrossesFeatureLine(end, e.slab.Vertex(c.to[0], c.to[1], c.to[2]), 45.0, crosses), c.code);
    EXPECT_EQ(crosses, c.crosses);
  }
  bool crosses = true;
  EXPECT_EQ(tracer.CrossesFeatureLine(end, end, 45.0, crosses), -1);
  EXPECT_FALSE(crosses);
}

}  // namespace
}  // namespace kyt::test
