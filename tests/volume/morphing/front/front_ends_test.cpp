// The ends of the open crack where it meets the body's face x = 1: the inner target next
// to an end shortened, the end triangle refined, and the engine run over the requests.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "kernel/operations/remeshing/local_remesher.hpp"
#include "support/mesh_validator.hpp"
#include "volume/morphing/front/front_test_support.hpp"
#include "volume/morphing/morph_mesh.hpp"

namespace kyt::test {
namespace {

namespace KernelMesh = kernel::KernelMesh;

// The third vertex of the crack triangle on the front edge (a, b).
int ThirdVertex(kernel::Kernel& k, int a, int b) {
  const int e = KernelMesh::FindEdgeByIds(k, a, b);
  if (e == 0 || KernelMesh::CountEdgeTriangles(k, e) != 1) return 0;
  const int* tv = kernel::TriangleVertices(k.mesh, KernelMesh::GetEdgeTriangle(k, e, 1));
  for (int i = 0; i < 3; ++i) {
    if (tv[i] != a && tv[i] != b) return tv[i];
  }
  return 0;
}

TEST(CrackFrontEnds, TheEndTriangleIsSwappedWhereItMeetsTheFace) {
  // Both ends of the open crack: the one whose crack triangle meets the face along an edge
  // (three surface triangles) is refined, one whose triangle only touches the face at b
  // stays as it is.
  int refined = 0;
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "first end" : "last end");
    FrontSetup s(OpenCrackSpec());
    kernel::Kernel& k = s.k();
    const std::size_t n = s.slab.fronts[0].size();
    const int b = s.Front(first ? 0 : n - 1), a = s.Front(first ? 1 : n - 2);
    const int c = ThirdVertex(k, a, b);
    ASSERT_NE(c, 0);
    const int bc = KernelMesh::FindEdgeByIds(k, b, c);
    ASSERT_NE(bc, 0);
    const bool onFace = KernelMesh::CountEdgeTriangles(k, bc) == 3;
    const int before = s.LiveVertices();
    kernel::LocalRemesher r(k);
    ASSERT_EQ(s.context.RefineFrontEnd(r, a, b), 0);
    EXPECT_MESH_VALID(k);
    if (!onFace) {
      EXPECT_EQ(s.LiveVertices(), before);
      EXPECT_NE(KernelMesh::FindEdgeByIds(k, a, c), 0);
      continue;
    }
    ++refined;
    // (a, c) swapped away inside the crack, and one more surface vertex a quarter of the
    // way from a to c, in a crack triangle on the front edge (a, b).
    EXPECT_EQ(KernelMesh::FindEdgeByIds(k, a, c), 0);
    EXPECT_EQ(s.LiveVertices(), before + 1);
    const int added = k.mesh.vertexCount;
    ASSERT_TRUE(kernel::IsLiveVertex(k.mesh, added));
    const P3 xa = Position(k, a), xc = Position(k, c);
    const P3 expected = {0.75 * xa[0] + 0.25 * xc[0], 0.75 * xa[1] + 0.25 * xc[1], 0.75 * xa[2] + 0.25 * xc[2]};
    EXPECT_LT(Distance(kernel::VertexPoint(k.mesh, added), expected), 1e-15);
    EXPECT_EQ(kernel::VertexKind(k.mesh, added), kernel::kKindSurface);
    EXPECT_EQ(ThirdVertex(k, a, b), added);
    EXPECT_NEAR(volume::MorphMesh::VertexSize(k, added), 0.75 * volume::MorphMesh::VertexSize(k, a) +
                                                         0.25 * volume::MorphMesh::VertexSize(k, c), 1e-12);
    // The front is still the same chain of free edges.
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const int e = KernelMesh::FindEdgeByIds(k, s.Front(i), s.Front(i + 1));
      ASSERT_NE(e, 0);
      EXPECT_EQ(KernelMesh::CountEdgeTriangles(k, e), 1);
    }
  }
  EXPECT_EQ(refined, 1);
  // Vertices without the front edge between them.
  FrontSetup s(OpenCrackSpec());
  kernel::LocalRemesher r(s.k());
  EXPECT_EQ(s.context.RefineFrontEnd(r, s.Front(0), s.Front(3)), -1);
}

TEST(CrackFrontEnds, TheInnerTargetStopsHalfWayToTheFaceUnlessTheEndMovesAlike) {
  struct Case {
    const char* name;
    P3 endMove;    // T_b - x_b
    bool shortened;
  };
  // The inner vertex a = (2, 2) goes toward the face y = 1, met at (2.15, 1, 2.45) inside
  // one of its squares.
  const P3 innerMove = {0.3, -2.0, 0.9};
  const Case cases[] = {
      {"the end goes up the face", {0.0, 0.0, 0.5}, true},
      {"the end goes the same way", {0.0, -2.0, 0.9}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrontSetup s(OpenCrackSpec());
    const P3 xa = Position(s.k(), s.Front(1)), xb = Position(s.k(), s.Front(0));
    s.SetTarget(1, Plus(xa, innerMove));
    s.SetTarget(0, Plus(xb, c.endMove));
    kernel::LocalRemesher r(s.k());
    ASSERT_EQ(s.context.TreatFrontEnd(r, &s.Record(1), &s.Record(0)), 0);
    const P3 ta = {s.Record(1).target[0], s.Record(1).target[1], s.Record(1).target[2]};
    const double full = std::sqrt(innerMove[0] * innerMove[0] + innerMove[1] * innerMove[1] + innerMove[2] * innerMove[2]);
    const P3 hit = {2.15, 1.0, 2.45};
    const double half = Distance(hit.data(), xa) / 2.0;
    const double length = Distance(ta.data(), xa);
    if (c.shortened) {
      EXPECT_NEAR(length, half, 1e-6);
    } else {
      EXPECT_NEAR(length, full, 1e-12);
    }
    // Still along the same direction.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((ta[i] - xa[i]) / length, innerMove[i] / full, 1e-9);
    EXPECT_MESH_VALID(s.k());
  }
  FrontSetup s(OpenCrackSpec());
  kernel::LocalRemesher r(s.k());
  EXPECT_EQ(s.context.TreatFrontEnd(r, nullptr, &s.Record(0)), -1);
}

TEST(CrackFrontEnds, WithoutANewFrontVertexNoSizeChanges) {
  FrontSetup s(OpenCrackSpec());
  kernel::Kernel& k = s.k();
  std::vector<double> sizes;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) sizes.push_back(volume::MorphMesh::VertexSize(k, v));
  s.context.farSize = 3.0;
  ASSERT_EQ(s.context.SizeNewFront(), 0);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) EXPECT_EQ(volume::MorphMesh::VertexSize(k, v), sizes[v - 1]);
}

}  // namespace
}  // namespace kyt::test
