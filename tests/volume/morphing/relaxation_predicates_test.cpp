// The predicates of the relaxation operators: the angle acceptance of a surface swap, the
// collapse permission, the crack-front test, the corner cosines, and the swap memory.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/crack_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/morphing/vertex_morph_context.hpp"

namespace kyt::test {
namespace {

using kernel::Kernel;
using volume::VertexMorphContext;
namespace KernelMesh = kernel::KernelMesh;

double CosDeg(double degrees) { return std::cos(degrees * std::numbers::pi / 180.0); }

TEST(CrackRelaxPredicates, AngleAcceptanceOfASwap) {
  struct Case {
    const char* name;
    bool smallest;  // SmallestAngleAcceptable, else LargestAngleAcceptable
    double oldDegrees, newDegrees;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"smallest 25 -> 19: within the margin", true, 25, 19, true},
      {"smallest 30 -> 19: too much smaller", true, 30, 19, false},
      {"smallest 3 -> 4: grows", true, 3, 4, true},
      {"smallest 10 -> 4: below 5 degrees", true, 10, 4, false},
      {"smallest 40 -> 21: new angle above 20", true, 40, 21, true},
      {"largest 164 -> 165: within the margin", false, 164, 165, true},
      {"largest 155 -> 165: too much larger", false, 155, 165, false},
      {"largest 170 -> 165: shrinks", false, 170, 165, true},
      {"largest 170 -> 176: beyond 175 degrees", false, 170, 176, false},
  };
  for (const Case& c : cases) {
    const double o = CosDeg(c.oldDegrees), n = CosDeg(c.newDegrees);
    const bool got = c.smallest ? VertexMorphContext::SmallestAngleAcceptable(o, n)
                                : VertexMorphContext::LargestAngleAcceptable(o, n);
    EXPECT_EQ(got, c.accepted) << c.name;
  }
}

// The crack triangle edge between two lattice points of the plane, 0 when none.
int CrackEdge(const CrackedSlab& s, int i0, int j0, int i1, int j1) {
  return KernelMesh::FindEdgeByIds(*s.kernel, s.CrackVertex(i0, j0), s.CrackVertex(i1, j1));
}

// An inner edge of the closed crack whose two triangles form a square of the lattice: its
// swap gives the other diagonal, every new angle 45 or 90 degrees.
struct Diagonal {
  int a = 0, b = 0;
};
Diagonal FindInnerDiagonal(const CrackedSlab& s) {
  const CrackRectangle& c = s.spec.cracks.front();
  for (int i = c.x0 + 1; i < c.x1; ++i) {
    for (int j = c.y0 + 1; j < c.y1; ++j) {
      for (const auto& [di, dj] : {std::pair{1, 1}, std::pair{1, -1}}) {
        if (i + di >= c.x1 || j + dj <= c.y0 || j + dj >= c.y1) continue;
        if (CrackEdge(s, i, j, i + di, j + dj) != 0) return {s.CrackVertex(i, j), s.CrackVertex(i + di, j + dj)};
      }
    }
  }
  return {};
}

TEST(CrackRelaxPredicates, SurfaceSwapAcceptance) {
  CrackedSlab s = BuildCrackedSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  const VertexMorphContext c(k);
  const Diagonal d = FindInnerDiagonal(s);
  ASSERT_NE(d.a, 0);
  EXPECT_TRUE(c.IsSurfaceSwapAcceptable(d.a, d.b)) << "a square's diagonal gives angles of 45 and 90 degrees";

  // A vertex off the surface, and an edge of three triangles (the fin of a branched slab).
  const int below = s.Vertex(3, 3, s.spec.nz / 2 - 1);
  EXPECT_FALSE(c.IsSurfaceSwapAcceptable(below, s.CrackVertex(3, 3)));
  CrackedSlabSpec branched = OpenCrackSpec();
  branched.branch = true;
  CrackedSlab b = BuildCrackedSlab(branched);
  const CrackRectangle& r = branched.cracks.front();
  const int p = b.CrackVertex(r.x0 + 1, r.y0), q = b.CrackVertex(r.x0 + 1, r.y0 + 1);
  ASSERT_EQ(KernelMesh::CountEdgeTriangles(*b.kernel, KernelMesh::FindEdgeByIds(*b.kernel, p, q)), 3);
  EXPECT_FALSE(VertexMorphContext(*b.kernel).IsSurfaceSwapAcceptable(p, q));
}

TEST(CrackRelaxPredicates, CollapsePermissionAndFrontVertices) {
  CrackedSlabSpec spec = OpenCrackSpec();
  spec.branch = true;
  CrackedSlab s = BuildCrackedSlab(spec);
  Kernel& k = *s.kernel;
  VertexMorphContext c(k);
  const CrackRectangle& r = spec.cracks.front();
  // The fin stands on the edge (x0 + 1, y0)-(x0 + 1, y0 + 1): both its ends lie on a
  // non-manifold edge; (x0 + 2, y0 + 1) is an inner crack vertex off it.
  const int finFoot = s.CrackVertex(r.x0 + 1, r.y0 + 1);
  const int inner = s.CrackVertex(r.x0 + 2, r.y0 + 1);
  const int front = s.CrackVertex(r.x1, r.y0 + 1);
  const int frontNext = s.CrackVertex(r.x1, r.y0 + 2);
  ASSERT_TRUE(c.IsOnNonManifoldEdge(finFoot));
  ASSERT_FALSE(c.IsOnNonManifoldEdge(inner));

  EXPECT_FALSE(c.CanCollapse(front, frontNext)) << "a free edge without freeEdgeCollapses";
  c.freeEdgeCollapses = 1;
  EXPECT_TRUE(c.CanCollapse(front, frontNext)) << "both ends off non-manifold edges";
  EXPECT_TRUE(c.CanCollapse(inner, s.CrackVertex(r.x0 + 3, r.y0 + 1)));
  EXPECT_FALSE(c.CanCollapse(inner, finFoot)) << "onto a non-manifold edge from off it";
  c.protectedVertices.insert(static_cast<std::uint32_t>(finFoot));
  EXPECT_TRUE(c.CanCollapse(inner, finFoot)) << "onto a protected vertex";
  EXPECT_FALSE(c.CanCollapse(finFoot, inner)) << "off a non-manifold edge onto a plain vertex";

  // A front vertex (two free edges), the fin's foot (one free edge, one of three
  // triangles), the branch vertex (three free edges) and a plain inner vertex.
  EXPECT_TRUE(c.IsCrackFrontVertex(front));
  EXPECT_TRUE(c.IsCrackFrontVertex(finFoot));
  EXPECT_FALSE(c.IsCrackFrontVertex(s.branchVertex)) << "three free edges";
  EXPECT_FALSE(c.IsCrackFrontVertex(inner));
}

TEST(CrackRelaxPredicates, CornerCosines) {
  CrackedSlab s = BuildCrackedSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  const VertexMorphContext c(k);
  const int o = s.CrackVertex(3, 3), x = s.CrackVertex(4, 3), y = s.CrackVertex(3, 4), xy = s.CrackVertex(4, 4);
  double cosine = 0.0;
  EXPECT_EQ(c.CornerCosine(o, x, y, cosine), 0);
  EXPECT_NEAR(cosine, 0.0, 1e-12);
  EXPECT_EQ(c.CornerCosine(o, x, xy, cosine), 0);
  EXPECT_NEAR(cosine, std::sqrt(0.5), 1e-12);
  EXPECT_EQ(c.CornerCosine(o, o, x, cosine), -1) << "a side of zero length";
  EXPECT_EQ(cosine, -1.0);
  double largest = 0.0, smallest = 0.0;
  c.TriangleCosineRange(o, x, xy, largest, smallest);
  EXPECT_NEAR(largest, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(smallest, 0.0, 1e-12);
}

TEST(CrackRelaxPredicates, SwapMemoryKeepsTheLastSixPairsAndForgetsOnACollapse) {
  CrackedSlab s = BuildRemeshableSlab(ClosedCrackSpec());
  Kernel& k = *s.kernel;
  VertexMorphContext c(k);
  for (int i = 1; i <= 7; ++i) c.RememberSwap(10 * i, 10 * i + 1);
  EXPECT_EQ(c.swapMemory.size(), 12u);
  EXPECT_FALSE(c.IsSwapRemembered(10, 11)) << "the oldest pair is forgotten";
  for (int i = 2; i <= 7; ++i) {
    EXPECT_TRUE(c.IsSwapRemembered(10 * i, 10 * i + 1));
    EXPECT_TRUE(c.IsSwapRemembered(10 * i + 1, 10 * i)) << "either order";
  }
  EXPECT_FALSE(c.IsSwapRemembered(20, 31));

  // An inner crack edge collapses (inner vertex onto inner vertex) and forgets them all.
  kernel::LocalRemesher r(k);
  bool did = false;
  ASSERT_EQ(c.CollapseEdge(r, s.CrackVertex(4, 3), s.CrackVertex(4, 4), 30.0, did), 0);
  ASSERT_TRUE(did);
  EXPECT_TRUE(c.swapMemory.empty());
  EXPECT_MESH_VALID(k);
  ExpectAllPositive(k);
}

}  // namespace
}  // namespace kyt::test
