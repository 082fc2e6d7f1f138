/*
 * Prepares kernels for operator tests, and offers checks that look at the mesh itself. The Prepare
 * functions build on one another: the plain arrays come first, then the stamps or the remeshing
 * lists. AddHullTriangles and InsertPlainPoint change the mesh afterwards and rely on arrays built
 * before.
 */
#include "support/operation_fixtures.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/tetra_links.hpp"
#include "foundation/connectivity/tetra_neighbours.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "kernel/operations/ball_operator_criteria.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/mesh_fixtures.hpp"

namespace kyt::test {

using kernel::Kernel;
using kernel::MeshStore;
namespace KernelMesh = kernel::KernelMesh;

namespace {
const int* TV(const Kernel& k, int t) { return TetraVertices(k.mesh, t); }
const double* P(const Kernel& k, int v) { return VertexPoint(k.mesh, v); }
bool Live(const Kernel& k, int t) { return TV(k, t)[0] != 0; }
}  // namespace

std::unique_ptr<Kernel> NewQuietKernel() {
  auto k = NewKernel();
  k->params.debug.Set(false);
  k->params.debugDeep.Set(false);
  return k;
}

void PrepareOperatorArrays(Kernel& k) {
  KernelMesh::UseDefaultMeasures(k);
  // ASSERT_EQ leaves only this function when it fails, so callers have to ask HasFatalFailure
  // before they go on.
  ASSERT_EQ(KernelMesh::BuildTetraNeighbours(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexToTetra(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexTetraCounts(k), 0);
  ASSERT_EQ(KernelMesh::RequestVertexMarks(k), 0);
  ASSERT_EQ(KernelMesh::RequestTetraMarks(k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraVolumeCache(k), 0);
  ASSERT_EQ(KernelMesh::ResetTetraQualityCache(k), 0);
}

void PrepareStampedOperatorArrays(Kernel& k, int stamp) {
  PrepareOperatorArrays(k);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(KernelMesh::RequestTetraByteStamps(k), 0);
  // Slot t holds the stamp of tetrahedron t, without the shift by one that the triangle flags use.
  for (int t = 1; t <= k.mesh.tetraCount; ++t) k.mesh.tetraByteStamps[t] = static_cast<std::uint8_t>(stamp);
}

void PrepareRemeshArrays(Kernel& k) {
  PrepareOperatorArrays(k);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(KernelMesh::BuildTetraCircumsphereCache(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(KernelMesh::CreateWorkSets(k, 10, 10, 10), 0);
}

void AddHullTriangles(Kernel& k) {
  // Hull faces are recognised by a zero neighbour, so the neighbour array must exist and be
  // current.
  ASSERT_NE(k.mesh.tetraNeighbours, nullptr);
  const int tetras = k.mesh.tetraCount;
  for (int t = 1; t <= tetras; ++t) {
    if (!Live(k, t)) continue;
    for (int f = 1; f <= 4; ++f) {
      if (TetraNeighbours(k.mesh, t)[(f - 1)] != 0) continue;
      const int tri = KernelMesh::AppendTriangle(k);
      ASSERT_NE(tri, 0);
      // The row of face f lists corner positions counted from 1, hence the shift into the vertex
      // array.
      for (int j = 0; j < 3; ++j) TriangleVertices(k.mesh, tri)[j] = TV(k, t)[kernel::kFaceTableB[f][j] - 1];
      k.mesh.triangleFlags[tri - 1] = 0;
    }
  }
  // Built after the loop, so that the hashes and owner lists cover the triangles just stored.
  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
}

int LiveTetraCount(const Kernel& k) {
  int n = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) n += Live(k, t) ? 1 : 0;
  return n;
}

void ExpectAllPositive(const Kernel& k) {
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    // A dead tetrahedron has 0 as its first vertex, so it has no four points to measure.
    if (!Live(k, t)) continue;
    const int* tv = TV(k, t);
    EXPECT_GT(kernel::OrientedVolume(P(k, tv[0]), P(k, tv[1]), P(k, tv[2]), P(k, tv[3])), 0.0) << "tetra " << t;
  }
}

int InsertPlainPoint(kernel::Kernel& k, const std::array<double, 3>& x, int kind) {
  namespace KernelMesh = kernel::KernelMesh;
  // EXPECT is used throughout because the ASSERT macros cannot return from a function with a
  // result.
  EXPECT_EQ(KernelMesh::ReserveVertices(k, 1), 0);
  const int v = KernelMesh::AppendVertex(k, kind);
  EXPECT_GT(v, 0);
  if (v <= 0) return 0;
  for (int i = 0; i < 3; ++i) VertexPoint(k.mesh, v)[i] = x[i];
  kernel::IndexMap map(k, 111);
  kernel::BallOperatorCriteria criteria;
  criteria.maxAdditions = 1000;
  criteria.maxRemovals = 1000;
  map.vertex = v;
  int ok = 0;
  // Two outcomes are kept apart: a nonzero return fails the test, while ok staying 0 is a plain
  // refusal that the caller sees as id 0.
  EXPECT_EQ(KernelMesh::InsertVertex(k, map, &criteria, &ok), 0);
  if (ok == 0) {
    // The vertex was appended before the insertion was tried, so a refusal has to retire it or it
    // would stay live in no tetrahedron.
    KernelMesh::RetireVertex(k, v);
    return 0;
  }
  return v;
}

}  // namespace kyt::test
