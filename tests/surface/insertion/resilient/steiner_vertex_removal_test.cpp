// The resilient removal of Steiner vertices on the harness's set-ups: collapses retire the
// removed vertex, a sweep over random points empties the box of them (and is repeatable),
// the budgets hold, and the relocation of a protected vertex keeps to protected targets.
// INV-V, INV-O and the validator hold after every call.
#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/balls/ball_ops.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/plain/steiner_vertex_removal.hpp"
#include "surface/insertion/resilient/steiner_vertex_removal.hpp"
#include "removal_sweep.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

constexpr int kAttempts = 111;

void ExpectValid(const RecoveryRun& run, const std::string& where) {
  const test::InvariantReport report = test::CheckFilledAndConnected(run);
  EXPECT_TRUE(report.ok()) << where << "\n" << report.Text();
  EXPECT_MESH_VALID(run.kernel());
}

int Steiner(const Kernel& k) { return test::SteinerCount(k); }

std::array<double, 3> Point(const Kernel& k, int v) {
  const double* x = k.mesh.coordinates + 3L * (v - 1);
  return {x[0], x[1], x[2]};
}

std::array<double, 3> Between(const Kernel& k, int a, int b, double t) {
  const std::array<double, 3> x = Point(k, a), y = Point(k, b);
  return {(1 - t) * x[0] + t * y[0], (1 - t) * x[1] + t * y[1], (1 - t) * x[2] + t * y[2]};
}

std::unique_ptr<RecoveryRun> CubeRun() { return test::SetUpRecovery(test::ReadCgalInput("cube.off", 1e-6)); }

// The centre of the cube (its eight vertices are 1 to 8), a kind-5 vertex.
int CubeCentre(Kernel& k) {
  std::array<double, 3> c{0, 0, 0};
  for (int v = 1; v <= 8; ++v) {
    for (int i = 0; i < 3; ++i) c[i] += Point(k, v)[i] / 8;
  }
  return test::InsertPlainPoint(k, c, kernel::kKindFreePoint);
}

// `count` kind-5 points drawn from the kernel's generator inside the box.
void PlaceRandomPoints(Kernel& k, int count) {
  int placed = 0;
  for (int i = 0; i < 20 * count && placed < count; ++i) {
    std::array<double, 3> x;
    for (int d = 0; d < 3; ++d) {
      const double t = 0.05 + 0.9 * kernel::KernelMesh::RandomFraction(k);
      x[d] = k.mesh.boxMin[d] + t * (k.mesh.boxMax[d] - k.mesh.boxMin[d]);
    }
    if (test::InsertPlainPoint(k, x, kernel::kKindFreePoint) != 0) ++placed;
  }
  ASSERT_EQ(placed, count);
}

TEST(ResilientSteinerRemovalTest, EveryCollapseRetiresTheVertexAndALoneVertexGivesMinusOne) {
  // A set-up in general position whose vertices 1 and 2 are free: a point next to either
  // collapses onto it at once (vertex 1 included, whose id was the old "no tetrahedron").
  for (const int target : {1, 2}) {
    SCOPED_TRACE(target);
    test::RecoveryInput in;
    in.name = "general position";
    in.resolution = 1e-6;
    in.AddVertex(0.31, 0.42, 0.27, kernel::kKindVolume);
    in.AddVertex(0.71, 0.35, 0.58, kernel::kKindVolume);
    const int t0 = in.AddVertex(0.1, 0.12, 0.93), t1 = in.AddVertex(0.91, 0.21, 0.86), t2 = in.AddVertex(0.43, 0.9, 0.8);
    in.AddTriangle(t0, t1, t2);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(in);
    Kernel& k = run->kernel();
    const int v = test::InsertPlainPoint(k, Between(k, target, 3 - target, 0.02), kernel::kKindFreePoint);
    ASSERT_NE(v, 0);
    ASSERT_NE(test::InsertPlainPoint(k, Between(k, 1, 2, 0.5), kernel::kKindFreePoint), 0) << "v is not the last slot";
    InsertionENR::Context c(k);
    const int steiner = Steiner(k);
    const int deleted = k.mesh.deletedVertexCount;
    const int targets[2] = {3 - target, target};  // taken from the last to the first
    EXPECT_EQ(InsertionENR::RemoveSteinerVertex(c, v, targets, 2, nullptr, 0, kAttempts), target);
    EXPECT_TRUE(kernel::KernelMesh::IsVertexDeleted(k, v));
    EXPECT_EQ(k.mesh.deletedVertexCount, deleted + 1);
    EXPECT_EQ(Steiner(k), steiner - 1);
    ExpectValid(*run, "collapse");
  }

  // No tetrahedron: -1, retired once however often asked, and no random draw.
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  ASSERT_EQ(kernel::KernelMesh::ReserveVertices(k, 2), 0);
  const int lone = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  const int last = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
  const int deleted = k.mesh.deletedVertexCount;
  const auto random = k.mesh.options.rngState;
  for (int twice = 0; twice < 2; ++twice) {
    EXPECT_EQ(InsertionENR::RemoveSteinerVertex(c, lone, nullptr, 0, nullptr, 0, kAttempts), -1);
    EXPECT_EQ(k.mesh.deletedVertexCount, deleted + 1);
  }
  EXPECT_EQ(InsertionENR::RemoveSteinerVertex(c, last, nullptr, 0, nullptr, 0, kAttempts), -1);
  EXPECT_EQ(k.mesh.vertexCount, last - 1) << "the last slot is dropped";
  EXPECT_EQ(k.mesh.deletedVertexCount, deleted + 1);
  EXPECT_EQ(k.mesh.options.rngState, random);
  ExpectValid(*run, "lone vertices");
}

TEST(ResilientSteinerRemovalTest, ASweepRemovesFiftyRandomPointsWithinThreePassesAndRepeats) {
  std::string dumps[2];
  for (std::string& dump : dumps) {
    std::unique_ptr<RecoveryRun> run = CubeRun();
    Kernel& k = run->kernel();
    PlaceRandomPoints(k, 50);
    ASSERT_EQ(Steiner(k), 50);
    InsertionENR::Context c(k);
    const int slots = k.mesh.vertexCount;
    const int passes = test::SweepSteinerVertices(k, c, 0, 3);
    EXPECT_EQ(Steiner(k), 0) << "after " << passes << " passes";
    EXPECT_LE(k.mesh.vertexCount, slots) << "H = 0 creates no vertex";
    ExpectValid(*run, "sweep");
    dump = test::DumpKernel(k);
  }
  EXPECT_EQ(dumps[0], dumps[1]) << "two runs from the same random state differ";
}

TEST(ResilientSteinerRemovalTest, AuxiliaryPointsThatDoNotGoInAreRetiredAtOnce) {
  // The cube's centre with itself as the only candidate: every collapse is refused, so
  // phase B runs all its preparations, auxiliary points included.
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  const int centre = CubeCentre(k);
  ASSERT_NE(centre, 0);
  InsertionENR::Context c(k);
  for (const int maxAuxiliary : {1, 11, 31}) {
    SCOPED_TRACE(maxAuxiliary);
    const int live = k.mesh.vertexCount - k.mesh.deletedVertexCount;
    const int steiner = Steiner(k);
    const int slots = k.mesh.vertexCount;
    const int targets[1] = {centre};
    EXPECT_EQ(InsertionENR::RemoveSteinerVertex(c, centre, targets, 1, nullptr, maxAuxiliary, kAttempts), 0);
    const int added = k.mesh.vertexCount - k.mesh.deletedVertexCount - live;
    EXPECT_GE(added, 0);
    EXPECT_LE(added, maxAuxiliary);
    EXPECT_EQ(Steiner(k), steiner + added) << "every new live vertex is a Steiner vertex";
    for (int v = slots + 1; v <= k.mesh.vertexCount; ++v) {
      EXPECT_EQ(kernel::KernelMesh::VertexKind(k, v), kernel::kKindFreePoint);
    }
    // INV-O: a point left in its slot without tetrahedra would be an orphan.
    ExpectValid(*run, "auxiliary points");
  }
}

// Cases of the Part: what phase A and phase B do with few or many candidates.
TEST(ResilientSteinerRemovalTest, BudgetsAndCandidateOrder) {
  struct Case {
    const char* name;
    int copies;    // how many times the centre itself (always refused) is a target
    int attempts;  // A
  };
  for (const Case& tc : {Case{"no target, no table", 0, kAttempts}, Case{"one refused target", 1, 5},
                         Case{"twenty refused targets", 20, 5}}) {
    SCOPED_TRACE(tc.name);
    std::unique_ptr<RecoveryRun> run = CubeRun();
    Kernel& k = run->kernel();
    const int centre = CubeCentre(k);
    ASSERT_NE(centre, 0);
    InsertionENR::Context c(k);
    // Every neighbour of the centre protected: phase A swaps nothing, so it makes one
    // pass of collapses; phase B then spends one attempt per candidate.
    if (tc.copies > 0) {
      for (int v = 1; v <= k.mesh.vertexCount; ++v) {
        if (v != centre && test::IsMeshEdge(k, v, centre)) {
          ASSERT_EQ(kernel::KernelMesh::AddWorkSetVertex(k, v), 0);
        }
      }
    }
    const std::vector<int> targets(tc.copies, centre);
    const int tried = k.mesh.counters.ballCollapseTried;
    EXPECT_EQ(InsertionENR::RemoveSteinerVertex(c, centre, targets.data(), tc.copies, nullptr, 0, tc.attempts), 0);
    const int collapses = k.mesh.counters.ballCollapseTried - tried;
    if (tc.copies == 0) {
      EXPECT_EQ(collapses, 0) << "phase A only swaps, phase B has no candidate";
    } else {
      EXPECT_EQ(collapses, tc.copies + std::min(tc.copies, tc.attempts)) << "phase B is capped at A attempts";
    }
    EXPECT_FALSE(kernel::KernelMesh::IsVertexDeleted(k, centre));
    ExpectValid(*run, tc.name);
    kernel::KernelMesh::ClearWorkSets(k);
  }

  // The nearest candidate comes first, whatever the shuffle: a point next to vertex 1 of
  // a general-position set-up, every ball vertex a candidate, collapses onto vertex 1.
  test::RecoveryInput in;
  in.name = "general position";
  in.resolution = 1e-6;
  in.AddVertex(0.31, 0.42, 0.27, kernel::kKindVolume);
  in.AddVertex(0.71, 0.35, 0.58, kernel::kKindVolume);
  const int t0 = in.AddVertex(0.1, 0.12, 0.93), t1 = in.AddVertex(0.91, 0.21, 0.86), t2 = in.AddVertex(0.43, 0.9, 0.8);
  in.AddTriangle(t0, t1, t2);
  for (const std::uint32_t seed : {0u, 17u, 123456u}) {
    SCOPED_TRACE(seed);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(in);
    Kernel& k = run->kernel();
    const int v = test::InsertPlainPoint(k, Between(k, 1, 2, 0.02), kernel::kKindFreePoint);
    ASSERT_NE(v, 0);
    k.mesh.options.rngState = seed;
    InsertionENR::Context c(k);
    const test::OwnedKeyTable1 table = test::TableOfEveryVertex(k);
    EXPECT_EQ(InsertionENR::RemoveSteinerVertex(c, v, nullptr, 0, table.get(), 0, kAttempts), 1);
    ExpectValid(*run, "nearest first");
  }
}

TEST(ResilientSteinerRemovalTest, AProtectedVertexIsRelocatedOnlyTowardProtectedVertices) {
  // A point off the cube's centre, near corner 1: moves away from the corner help it.
  std::unique_ptr<RecoveryRun> run = CubeRun();
  Kernel& k = run->kernel();
  const int centre = test::InsertPlainPoint(k, Between(k, 1, 7, 0.2), kernel::kKindFreePoint);
  ASSERT_NE(centre, 0);
  InsertionENR::Context c(k);
  kernel::KernelWorkLists& ball = c.workLists4.lists;
  const auto buildBall = [&] {
    kernel::KernelWorkLists::Clear(ball);
    ball.vertex = centre;
    ball.startTetra = 0;
    int built = 0;
    ASSERT_EQ(kernel::KernelMesh::BuildBall(ball, nullptr, &built), 0);
    ASSERT_EQ(built, 1);
  };
  const kernel::BallOperatorCriteria& record = Insertion::ResolutionRemovalRecords().neighbourBall;
  buildBall();
  EXPECT_EQ(InsertionENR::RelocateVertex(c, ball, 1e-4, 0.51, 8, 8, nullptr, nullptr), 0) << "no record";

  // The centre protected, none of its neighbours: no target at all.
  ASSERT_EQ(kernel::KernelMesh::AddWorkSetVertex(k, centre), 0);
  const std::array<double, 3> before = Point(k, centre);
  EXPECT_EQ(InsertionENR::RelocateVertex(c, ball, 1e-4, 0.51, 8, 8, &record, c.removalLists[2]), 0);
  EXPECT_EQ(Point(k, centre), before);

  // The farthest neighbour w protected too: the centre moves on the segment toward w.
  int w = 0;
  double farthest = -1.0;
  for (int i = 1; i <= ball.ballVertices->count; ++i) {
    const int u = kernel::IntList::At(ball.ballVertices, i);
    const std::array<double, 3> x = Point(k, u);
    const double d = std::hypot(x[0] - before[0], x[1] - before[1], x[2] - before[2]);
    if (d > farthest) farthest = d, w = u;
  }
  ASSERT_EQ(kernel::KernelMesh::AddWorkSetVertex(k, w), 0);
  kernel::IntList::Clear(c.removalLists[2]);
  ASSERT_EQ(InsertionENR::RelocateVertex(c, ball, 1e-4, 0.51, 8, 8, &record, c.removalLists[2]), 1);
  const std::array<double, 3> after = Point(k, centre), target = Point(k, w);
  double cross = 0.0, along = 0.0, length = 0.0;
  const double a[3] = {after[0] - before[0], after[1] - before[1], after[2] - before[2]};
  const double b[3] = {target[0] - before[0], target[1] - before[1], target[2] - before[2]};
  for (int i = 0; i < 3; ++i) {
    const double ci = a[(i + 1) % 3] * b[(i + 2) % 3] - a[(i + 2) % 3] * b[(i + 1) % 3];
    cross += ci * ci;
    along += a[i] * b[i];
    length += b[i] * b[i];
  }
  EXPECT_GT(along, 0.0);
  EXPECT_LE(std::sqrt(cross), 1e-9 * length) << "the move left the segment toward the protected vertex";
  kernel::KernelMesh::ClearWorkSets(k);
  ExpectValid(*run, "relocation");
}

}  // namespace
}  // namespace kyt::surface
