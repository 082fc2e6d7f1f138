// The tasks of the "Volume-Optimization" step: the code of the schedule handled by the
// DoJob (out of memory thrown, other failures a warning), the forced compressions of the
// StopJob, and the debug files and settings of the StartJob.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "foundation/errors/exceptions.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "support/solution_file_reader.hpp"
#include "support/volume_mesh_checks.hpp"
#include "foundation/compression/spatial_order.hpp"
#include "optimization/optimization_jobs.hpp"
#include "volume/volume_fixtures.hpp"
#include "optimization/volume_optimizer.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::Lattice;
namespace KernelMesh = kernel::KernelMesh;

template <int Code>
int Planted(VolumeOptimizer&) {
  return Code;
}

std::vector<std::string> Warnings(const test::MessageCapture& capture) {
  std::vector<std::string> out;
  for (const test::CapturedMessage& m : capture.Messages()) {
    if (m.severity == 1) out.push_back(m.description.substr(m.description.find(" : ") + 3));
  }
  return out;
}

TEST(OptimizationJobsTest, TheDoJobHandlesTheScheduleCode) {
  {
    Lattice l(1, 0.0);
    EXPECT_THROW(OptimizationJobs::DoJobTask(l.k(), &Planted<-5>), std::bad_alloc);
  }
  {
    Lattice l(1, 0.0);
    l.capture.Clear();
    EXPECT_NO_THROW(OptimizationJobs::DoJobTask(l.k(), &Planted<3>));
    EXPECT_EQ(Warnings(l.capture), (std::vector<std::string>{"Volume optimization ended early (code 3)"}));
  }
  {
    // The schedule itself, at level 1.
    Lattice l;
    l.k().mesh.options.optimizationLevel = 1;
    l.k().mesh.options.internalPoints = 1;
    l.capture.Clear();
    OptimizationJobs::DoJobTask(l.k());
    EXPECT_TRUE(Warnings(l.capture).empty());
    EXPECT_MESH_VALID(l.k());
  }
}

// A mesh that starts the schedule in curve order (the floor lowered to every mesh) ends as
// sound as one that starts in the fill's order, with the same counts and qualities within
// what the other path of the same operators gives.
TEST(OptimizationJobsTest, TheCurveOrderStartEndsInASoundMesh) {
  tools::VolumeMeshQuality quality[2];
  int counts[2] = {};
  for (const int floor : {kernel::kCurveOrderTetraFloor, 0}) {
    SCOPED_TRACE(testing::Message() << "floor " << floor);
    test::FilledCube cube(3, 0.45);
    Kernel& k = cube.k();
    ASSERT_LT(test::LiveTetraCount(k), kernel::kCurveOrderTetraFloor);
    k.mesh.options.optimizationLevel = 4;
    OptimizationJobs::StartJobTaskWithCurveFloor(k, floor);
    if (floor == 0) {
      EXPECT_EQ(k.mesh.deletedTetraCount, 0);
    }
    VolumeOptimizer optimizer(k);
    EXPECT_EQ(optimizer.Optimize(), 0);
    OptimizationJobs::StopJobTask(k);
    EXPECT_MESH_VALID(k);
    test::ExpectAllPositive(k);
    quality[floor == 0] = test::QualityHistogram(k);
    counts[floor == 0] = test::LiveTetraCount(k);
  }
  EXPECT_NEAR(counts[1], counts[0], 0.02 * counts[0]);
  EXPECT_NEAR(quality[1].mean, quality[0].mean, 0.01);
  EXPECT_GT(quality[1].min, 0.5 * quality[0].min);
}

TEST(OptimizationJobsTest, TheStopJobLeavesNoDeletedSlot) {
  Lattice l;
  Kernel& k = l.k();
  // Passes without compression leave deleted slots behind.
  VolumePassSettings s = PassBand;
  s.passOptions |= kPassNoCompression;
  {
    VolumeOptimizer optimizer(k);
    ASSERT_EQ(optimizer.RunPasses(0, s, 3), 0);
  }
  ASSERT_GT(k.mesh.deletedTetraCount, 0);
  OptimizationJobs::StopJobTask(k);
  EXPECT_EQ(k.mesh.deletedTetraCount, 0);
  EXPECT_EQ(k.mesh.deletedVertexCount, 0);
  EXPECT_MESH_VALID(k);
}

TEST(OptimizationJobsTest, DebugFilesOnlyInDebugMode) {
  {
    Lattice l;
    l.capture.Clear();
    OptimizationJobs::StartJobTask(l.k());
    OptimizationJobs::StopJobTask(l.k());
    EXPECT_TRUE(l.capture.Messages().empty());
  }
  {
    Lattice l;
    l.k().params.debugDeep.Unset();
    try {
      OptimizationJobs::StartJobTask(l.k());
      ADD_FAILURE() << "expected a failure";
    } catch (const kernel::KernelException& e) {
      EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for debug deep");
    }
  }
  for (const bool brep : {false, true}) {
    // In BREP mode the volume topology: the hull triangles, each with the tetrahedron on
    // its inner side; otherwise the whole mesh.
    SCOPED_TRACE(brep ? "BREP" : "TETRA");
    Lattice l;
    Kernel& k = l.k();
    test::ScratchDirectory dir("volume_optimization_jobs");
    const std::string prefix = dir.Prefix("run");
    k.params.debugPrefix.Set(prefix);
    k.params.debug.Set(true);
    k.mesh.options.optimizationLevel = 2;
    k.mesh.options.internalPoints = 1;
    if (brep) {
      k.mesh.domainMode = kernel::kDomainModeBrep;
      for (int side = 0; side < 2; ++side) {
        k.mesh.triangleSideDomains[side] = kernel::Allocator::AllocZeroed<int>(k.mesh.triangleCapacity);
        ASSERT_NE(k.mesh.triangleSideDomains[side], nullptr);
        std::fill_n(k.mesh.triangleSideDomains[side], k.mesh.triangleCount, side + 1);
      }
    }
    // The solution file holds the vertex sizes.
    k.mesh.options.metricSize = 1;
    ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
    std::fill_n(k.mesh.metric, k.mesh.vertexCount, 1.0);
    struct Seen {
      int vertices, tetrahedra, triangles;
    };
    std::vector<Seen> seen;
    auto look = [&] { seen.push_back({k.mesh.vertexCount, test::LiveTetraCount(k), k.mesh.triangleCount}); };
    OptimizationJobs::StartJobTask(k);
    look();
    OptimizationJobs::DoJobTask(k);
    look();
    OptimizationJobs::StopJobTask(k);
    int i = 0;
    for (const char* stem : {"_before_volume_optimization", "_after_volume_optimization"}) {
      const Seen& at = seen[static_cast<std::size_t>(i++)];
      const tarnvelt_gamma::GammaMesh g = tarnvelt_gamma::ReadGammaFile(prefix + stem + ".meshb");
      EXPECT_EQ(g.VertexCount(), at.vertices) << stem;
      EXPECT_EQ(g.Of(tarnvelt_gamma::GammaKind::kTriangles).Count(), at.triangles) << stem;
      EXPECT_EQ(g.Of(tarnvelt_gamma::GammaKind::kTetrahedra).Count(), brep ? at.triangles : at.tetrahedra) << stem;
      if (brep) {
        // Every hull triangle has its tetrahedron on one side only.
        for (const int ref : g.Of(tarnvelt_gamma::GammaKind::kTetrahedra).refs) EXPECT_TRUE(ref == 1 || ref == 2);
      }
      const std::vector<std::vector<double>> sizes = test::ReadSolutionFile(prefix + stem + ".sol");
      EXPECT_EQ(static_cast<int>(sizes.size()), at.vertices) << stem;
      const std::vector<std::string> texts = test::Texts(l.capture);
      EXPECT_EQ(std::count(texts.begin(), texts.end(),
                           "Exporting volume topology : " + prefix + stem + ".meshb"),
                1);
      EXPECT_EQ(std::count(texts.begin(), texts.end(), "Exporting sol : " + prefix + stem + ".sol"), 1);
    }
    EXPECT_NE(seen[0].tetrahedra, seen[1].tetrahedra) << "the schedule changed the mesh between the two files";
  }
}

}  // namespace
}  // namespace kyt::volume
