// The end of the resilient edge recovery and the driver's two small services: the
// auxiliary-point budget of the removal passes and their early end, a split record of
// another vertex replaced (with its two lines), equal runs dropping equal vertices, the
// missing-area ratio and the vertex compression out of memory.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/insertion_helpers.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/containers/entity_set.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/resilient/edge_recovery.hpp"

namespace kyt::surface {
namespace {

using kernel::IntList;
using kernel::Kernel;
using test::RecoveryRun;

using test::ResolvedSetUp;

void SetPath(InsertionENR::Context& c, const std::vector<int>& vertices) {
  IntList* path = c.edgeWorkLists[0];
  IntList::Clear(path);
  for (const int v : vertices) ASSERT_NE(IntList::Append(path, v), 0);
}

struct ScopedProbe {
  ScopedProbe() { InsertionENR::SetEdgeRecoveryProbe(&probe); }
  ~ScopedProbe() { InsertionENR::SetEdgeRecoveryProbe(nullptr); }
  InsertionENR::EdgeRecoveryProbe probe;
};

bool Logged(const RecoveryRun& run, const std::string& text) {
  for (const std::string& d : run.messages.Descriptions()) {
    if (d.find(text) != std::string::npos) return true;
  }
  return false;
}

// A path a -> corner -> b through a box corner, which no removal can take out: the
// passes run with the budget of their mode and end after the third, which drops nothing.
TEST(ResilientEdgeReplacementTest, TheRemovalBudgetFollowsTheForcedCountAndAnIdlePassEnds) {
  struct Row {
    int forced;
    bool resilient;
    std::vector<int> budgets;
  };
  const Row rows[] = {{1, false, {0, 1, 1}}, {1, true, {0, 1, 1}}, {0, false, {0, 31, 31}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.forced) + (row.resilient ? " resilient" : " strict"));
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::TJunctionInput());
    Kernel& k = run->kernel();
    InsertionENR::Context c(k);
    c.strategy.resilient = row.resilient ? 1 : 0;
    const std::array<int, 2> ab = test::kTJunctionEdge;
    const int e = kernel::KernelMesh::FindEdgeByIds(k, ab[0], ab[1]);
    ASSERT_NE(run->firstCorner, 0);
    SetPath(c, {ab[0], run->firstCorner, ab[1]});
    const std::string before = test::DumpKernel(k);
    ScopedProbe scoped;
    EXPECT_EQ(InsertionENR::ReplaceEdgeNonCompatibility(c, ab.data(), e, row.forced), 0);
    EXPECT_EQ(scoped.probe.passBudgets, row.budgets);
    EXPECT_TRUE(scoped.probe.dropped.empty());
    EXPECT_EQ(test::DumpKernel(k), before) << "nothing replaced";
  }
}

// A split record of e naming a vertex other than the path vertex is cleared before the
// new one is written; at maximal verbosity both lines are sent.
TEST(ResilientEdgeReplacementTest, AnotherVertexsSplitRecordIsReplacedWithBothLines) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::TJunctionInput());
  Kernel& k = run->kernel();
  ASSERT_EQ(kernel::KernelMesh::BuildEdgeTriangleLists(k), 0);
  k.params.verbose.Set(kernel::kVerboseMaximal);
  InsertionENR::Context c(k);
  c.strategy.resilient = 1;
  const std::array<int, 2> ab = test::kTJunctionEdge;
  const int e = kernel::KernelMesh::FindEdgeByIds(k, ab[0], ab[1]);
  const int other = 1;
  ASSERT_NE(other, test::kTJunctionMiddle);
  ASSERT_EQ(kernel::KernelMesh::RecordEdgeSplit(k, e, other), 0);
  SetPath(c, {ab[0], test::kTJunctionMiddle, ab[1]});
  run->messages.Clear();
  EXPECT_EQ(InsertionENR::ReplaceEdgeNonCompatibility(c, ab.data(), e, 0), 1);
  EXPECT_EQ(kernel::KernelMesh::GetEdgeSplitVertex(k, e), test::kTJunctionMiddle);
  EXPECT_TRUE(Logged(*run, "replacing edge non-compatiblity ("));
  EXPECT_TRUE(Logged(*run, "ik = " + std::to_string(other) + ", k = " + std::to_string(test::kTJunctionMiddle)));
  const int rest = kernel::KernelMesh::FindEdgeByIds(k, test::kTJunctionMiddle, ab[1]);
  ASSERT_NE(rest, 0);
  EXPECT_NE(kernel::KernelMesh::FindEdgeByIds(k, ab[0], test::kTJunctionMiddle), 0);
}

// INV-R: equal set-ups in resilient mode drop the same vertices and end in equal kernels.
TEST(ResilientEdgeReplacementTest, EqualRunsDropTheSameVertices) {
  std::vector<int> dropped[2];
  std::string dumps[2];
  for (int i = 0; i < 2; ++i) {
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
    Kernel& k = run->kernel();
    ASSERT_EQ(kernel::KernelMesh::BuildEdgeTriangleLists(k), 0);
    ASSERT_EQ(kernel::KernelMesh::BuildVertexEdgeLists(k), 0);
    InsertionENR::Context c(k);
    c.strategy.resilient = 1;
    ScopedProbe scoped;
    for (const int e : test::FindMissingEntities(k).edges) {
      const int ab[2] = {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]};
      InsertionENR::RecoverEdge(c, ab);
      dropped[i].insert(dropped[i].end(), scoped.probe.dropped.begin(), scoped.probe.dropped.end());
    }
    dumps[i] = test::DumpKernel(k);
  }
  EXPECT_EQ(dropped[0], dropped[1]);
  EXPECT_TRUE(dumps[0] == dumps[1]);
}

TEST(ResilientEdgeReplacementTest, TheMissingAreaRatioOfNoTrianglesIsOneAndOfNoneMissingZero) {
  {
    std::unique_ptr<RecoveryRun> run = test::NewRecoveryRun();
    InsertionENR::Context c(run->kernel());
    EXPECT_EQ(InsertionENR::MissingSurfaceAreaRatio(c), 1.0);
  }
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  ASSERT_GT(k.mesh.triangleCount, 0);
  EXPECT_EQ(InsertionENR::MissingSurfaceAreaRatio(c), 0.0);
  // Every cube triangle has the same area: one listed is one over their number.
  EntitySet::AddMissingTriangle(c.missing, 1);
  EXPECT_NEAR(InsertionENR::MissingSurfaceAreaRatio(c), 1.0 / k.mesh.triangleCount, 1e-12);
}

TEST(ResilientEdgeReplacementTest, TheVertexCompressionThrowsWhenMemoryRunsOut) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("cube.off", 1e-6));
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  // Enough deleted slots for the compression to be due: 10001 retired below a live one.
  constexpr int kDeleted = 10001;
  std::vector<int> spare;
  for (int i = 0; i <= kDeleted; ++i) spare.push_back(kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint));
  ASSERT_NE(spare.back(), 0);
  for (int i = 0; i < kDeleted; ++i) kernel::KernelMesh::RetireVertex(k, spare[i]);
  const int count = k.mesh.vertexCount;
  {
    kernel::ScopedAllocFailure failure(1);
    EXPECT_THROW(InsertionENR::CompressVertices(c), std::bad_alloc);
  }
  EXPECT_EQ(k.mesh.vertexCount, count);
  InsertionENR::CompressVertices(c);
  EXPECT_EQ(k.mesh.vertexCount, count - kDeleted);
}

}  // namespace
}  // namespace kyt::surface
