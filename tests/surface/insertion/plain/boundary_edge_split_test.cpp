// The split of a boundary edge at a vertex inserted on it, on the harness's cube: the
// halves carry the edge's attributes (or, already existing, share its topological edge),
// the split is recorded and the edge's triangles return to the missing list once each.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/operation_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/plain/boundary_edge_split.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
namespace km = kernel::KernelMesh;

// Gives each test its own cube in a box mesh, with the edge-to-triangle lists built and a fresh
// insertion context. A split reports the triangles it affects through that context's missing list.
class BoundaryEdgeSplitTest : public ::testing::Test {
 protected:
  BoundaryEdgeSplitTest() : run(test::SetUpRecovery(test::ReadCgalInput("cube.off", 1e-6))), k(run->kernel()) {
    // The tests look up an edge's triangles through these lists, so they are built before anything
    // else. EXPECT is used because a constructor cannot contain a fatal ASSERT.
    EXPECT_EQ(km::BuildEdgeTriangleLists(k), 0);
    context = std::make_unique<Insertion::Context>(k);
  }
  // Edge ids start at 1 and each edge owns two entries, so edge 3 reads entries 4 and 5.
  std::array<int, 2> Ends(int e) const { return {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]}; }
  // A vertex of `kind` at the middle of edge e, inserted into the mesh.
  int InsertMidpoint(int e, int kind) {
    // The ends are read from the run and not from the input file, so the midpoint lies in the
    // normalised frame of the mesh.
    const std::array<int, 2> ab = Ends(e);
    std::array<double, 3> mid;
    for (int i = 0; i < 3; ++i) mid[i] = 0.5 * (run->Point(ab[0])[i] + run->Point(ab[1])[i]);
    const int v = test::InsertPlainPoint(k, mid, kind);
    EXPECT_GT(v, 0);
    return v;
  }
  int TimesMissing(int t) const {
    int n = 0;
    // The list is read from position 1 to count, and each match adds 1. For a list 4, 7, 4 and t =
    // 4 the result is 2, which exposes a duplicate.
    for (int p = 1; p <= context->missing.triangles.count; ++p) n += context->missing.triangles.At(p) == t;
    return n;
  }
  void ExpectValid() {
    test::InvariantReport report;
    test::CheckVolumes(k, run->boxVolume, report);
    test::CheckNoOrphans(k, report);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
  // Members are built in this order and destroyed in reverse. The run must stay first, because k
  // refers to its kernel and the context is built on k.
  std::unique_ptr<test::RecoveryRun> run;
  Kernel& k;
  std::unique_ptr<Insertion::Context> context;
};

TEST_F(BoundaryEdgeSplitTest, NewHalvesCarryTheEdgeAndItsTrianglesGoBackOnce) {
  const int e = 1;
  const std::array<int, 2> ab = Ends(e);
  ASSERT_EQ(km::CountEdgeTriangles(k, e), 2);
  // The two triangles are noted before the split, as they are the ones that must be listed as
  // missing afterwards.
  const int t1 = km::GetEdgeTriangle(k, e, 1), t2 = km::GetEdgeTriangle(k, e, 2);
  // No edge joins the new vertex to the ends yet, so the split has to create both halves itself.
  const int v = InsertMidpoint(e, kernel::kKindFreePoint);
  ASSERT_EQ(Insertion::SplitBoundaryEdge(k, e, v, *context), 0);
  for (const std::array<int, 2> half : {std::array<int, 2>{ab[0], v}, std::array<int, 2>{v, ab[1]}}) {
    const int h = km::FindEdge(k, half.data());
    ASSERT_NE(h, 0);
    EXPECT_EQ(k.mesh.edgeFlags[h - 1], k.mesh.edgeFlags[e - 1]);
    EXPECT_EQ(km::GetEdgeTopoEdge(k, h), km::GetEdgeTopoEdge(k, e));
  }
  EXPECT_EQ(km::GetEdgeSplitVertex(k, e), v);
  EXPECT_EQ(TimesMissing(t1), 1);
  EXPECT_EQ(TimesMissing(t2), 1);

  // A second edge of the first triangle: the triangle stays listed once.
  const int* tv = k.mesh.triangleVertices + 3 * (t1 - 1);
  int second = 0;
  for (int i = 0; i < 3 && second == 0; ++i) {
    const int pair[2] = {tv[i], tv[(i + 1) % 3]};
    const int s = km::FindEdge(k, pair);
    // The search skips the edge already split and accepts only ids up to 18, the cube's own edges,
    // which leaves out the halves just created.
    if (s != 0 && s != e && s <= 18) second = s;
  }
  ASSERT_NE(second, 0);
  const int w = InsertMidpoint(second, kernel::kKindFreePoint);
  ASSERT_EQ(Insertion::SplitBoundaryEdge(k, second, w, *context), 0);
  // Two sides of this triangle are now split, yet it must be listed once, so a split may not
  // append a triangle that is already there.
  EXPECT_EQ(TimesMissing(t1), 1);
  ExpectValid();
}

TEST_F(BoundaryEdgeSplitTest, ExistingSurfaceHalvesShareTheTopologicalEdge) {
  const int e = 2;
  const std::array<int, 2> ab = Ends(e);
  const int v = InsertMidpoint(e, kernel::kKindSurface);
  int h1 = 0, h2 = 0;
  // Both halves are created in advance, so the split finds them and takes its other path. The edge
  // count is read after this and must then stay the same.
  ASSERT_EQ(km::NewEdgeFromIds(k, ab[0], v, &h1), 0);
  ASSERT_EQ(km::NewEdgeFromIds(k, v, ab[1], &h2), 0);
  const int before = k.mesh.edgeCount;
  // This is the half's topological edge before the split. Merging must replace it, so the id read
  // afterwards has to differ.
  const int first = km::GetEdgeTopoEdge(k, h1);
  ASSERT_EQ(Insertion::SplitBoundaryEdge(k, e, v, *context), 0);
  EXPECT_EQ(k.mesh.edgeCount, before) << "no edge created";
  EXPECT_NE(km::GetEdgeTopoEdge(k, h1), first) << "merged with the split edge's";
  // Without this check, the equality below would also hold if neither edge had a topological edge,
  // as 0 equals 0.
  EXPECT_NE(km::GetEdgeTopoEdge(k, h2), 0);
  EXPECT_EQ(km::GetEdgeTopoEdge(k, h2), km::GetEdgeTopoEdge(k, e));
  EXPECT_EQ(km::GetEdgeSplitVertex(k, e), v);
  ExpectValid();
}

}  // namespace
}  // namespace kyt::surface
