// The missing edge enforcement on small hand-built meshes: an existing edge, a single
// face between the two ends, a hull face for the face repair, the argument checks, and
// the vertex swap rounds switched off.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

// Two tetrahedra on the face (c0, c1, c2) around the origin, with apexes a above and b
// below: the segment ab crosses that face only.
class EdgeEnforcementTest : public ::testing::Test {
 protected:
  EdgeEnforcementTest() : k(test::NewQuietKernel()) {
    k->params.verbose.Set(kernel::kVerboseMinimal);
    c0 = test::AddVertex(*k, -1, -1, 0, kernel::kKindSurface);
    c1 = test::AddVertex(*k, 2, -1, 0, kernel::kKindSurface);
    c2 = test::AddVertex(*k, -1, 2, 0, kernel::kKindSurface);
    a = test::AddVertex(*k, 0, 0, 1, kernel::kKindSurface);
    b = test::AddVertex(*k, 0, 0, -1, kernel::kKindSurface);
    test::AddTetra(*k, c0, c1, c2, a);
    test::AddTetra(*k, c0, c1, c2, b);
    test::PrepareOperatorArrays(*k);
    context = std::make_unique<Insertion::Context>(*k);
  }
  std::unique_ptr<Kernel> k;
  int c0, c1, c2, a, b;
  RecoveryParams params = kRecoveryParamsTemplate;
  std::unique_ptr<Insertion::Context> context;
};

TEST_F(EdgeEnforcementTest, ASingleCrossedFaceIsRemovedByOneSwap) {
  const int edge[2] = {a, b};
  int done = 0;
  ASSERT_EQ(Insertion::EnforceEdge(*k, edge, &params, *context, &done), 0);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(k->mesh.counters.faceSwapDone, 1);
  EXPECT_EQ(test::LiveTetraCount(*k), 3);
  test::ExpectAllPositive(*k);

  // Now the edge exists: the first step finds it, and no operator runs.
  const kernel::OperationCounters before = k->mesh.counters;
  for (const bool repairing : {false, true}) {
    done = 0;
    const int reversed[2] = {b, a};
    const int rc = repairing ? Insertion::EnforceEdgeRepairing(*k, reversed, &params, *context, &done)
                             : Insertion::EnforceEdge(*k, edge, &params, *context, &done);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(done, 1);
  }
  EXPECT_EQ(std::memcmp(&before, &k->mesh.counters, sizeof before), 0);
}

TEST_F(EdgeEnforcementTest, AHullFaceIsNotRepairedAndNoVertexIsLeft) {
  const int edge[2] = {a, b};
  const int vertices = k->mesh.vertexCount;
  // Local face 4 of tetrahedron 1 is opposite its fourth vertex: a hull face.
  int done = 1;
  for (int face = 1; face <= 4; ++face) {
    if (k->mesh.tetraNeighbours[face - 1] != 0) continue;
    EXPECT_EQ(Insertion::RepairFaceCrossing(*k, 1, face, edge, &params, *context, &done), 0);
    EXPECT_EQ(done, 0);
  }
  EXPECT_EQ(k->mesh.vertexCount, vertices);
}

// The crossed-face repair asks the face swap test about the face in the swap's own
// orientation: rows (x, y, z) of the face table are tested as (y, z, x) with the apexes of
// the tetrahedron and of its neighbour in that order; the reversed face is refused.
TEST_F(EdgeEnforcementTest, TheFaceSwapTestTakesTheSwapsOrientation) {
  kernel::KernelRef ref(k.get());
  const int* tv = k->mesh.tetraVertices;  // tetrahedron 1, its face 4 faces tetrahedron 2
  const int* row = kernel::kFaceTableA[4];
  const int face[3] = {tv[row[1] - 1], tv[row[2] - 1], tv[row[0] - 1]};
  const int reversed[3] = {tv[row[2] - 1], tv[row[1] - 1], tv[row[0] - 1]};
  const int apexes[2] = {tv[3], b};
  ASSERT_EQ(tv[3], a);
  EXPECT_EQ(kernel::KernelMesh::FindFaceSwapDefault(&ref, face, apexes, &params.shellOptions), 1);
  EXPECT_EQ(kernel::KernelMesh::FindFaceSwapDefault(&ref, reversed, apexes, &params.shellOptions), 0);
}

TEST_F(EdgeEnforcementTest, NullArgumentsAreRefused) {
  const int edge[2] = {a, b};
  int done = 0;
  EXPECT_EQ(Insertion::EnforceEdge(*k, nullptr, &params, *context, &done), -1);
  EXPECT_EQ(Insertion::EnforceEdge(*k, edge, nullptr, *context, &done), -1);
  EXPECT_EQ(Insertion::EnforceEdge(*k, edge, &params, *context, nullptr), -1);
  EXPECT_EQ(Insertion::EnforceEdgeRepairing(*k, nullptr, &params, *context, &done), -1);
  EXPECT_EQ(Insertion::EnforceEdgeRepairing(*k, edge, nullptr, *context, &done), -1);
  EXPECT_EQ(Insertion::EnforceEdgeRepairing(*k, edge, &params, *context, nullptr), -1);
  EXPECT_EQ(Insertion::RepairFaceCrossing(*k, 1, 4, nullptr, &params, *context, &done), -1);
  EXPECT_EQ(Insertion::SwapVertexEdge(*k, a, 0, nullptr, *context, &done), -1);
  EXPECT_EQ(k->mesh.counters.faceSwapTried, 0);
}

TEST_F(EdgeEnforcementTest, SwapRoundsOffDrawNothing) {
  params.vertexOptimisationProbability = 0.0;
  k->mesh.options.rngState = 4242;
  int count = 7;
  ASSERT_EQ(Insertion::OptimiseFaceVertices(*k, 1, 4, &params, *context, &count), 0);
  EXPECT_EQ(count, 0);
  context->shell1.Reset();
  EXPECT_EQ(Insertion::OptimiseShellVertices(*k, context->shell1.shellTetras, &params, *context, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(k->mesh.options.rngState, 4242u);

  params.vertexOptimisationProbability = 1.0;
  ASSERT_EQ(Insertion::OptimiseFaceVertices(*k, 1, 4, &params, *context, &count), 0);
  test::ExpectAllPositive(*k);
}

}  // namespace
}  // namespace kyt::surface
