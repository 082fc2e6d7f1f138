// The tasks of the "Volume-Optimization" step: the code of the schedule handled by the
// DoJob (out of memory thrown, other failures a warning), the forced compressions of the
// StopJob, and the debug files and settings of the StartJob.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "foundation/diagnostics/exceptions.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "volume/optimization_jobs.hpp"
#include "volume/volume_fixtures.hpp"
#include "volume/volume_optimizer.hpp"

namespace kyt::volume {
namespace {

using kernel::Kernel;
using test::Lattice;
namespace KernelMesh = kernel::KernelMesh;

// Stands in for the schedule: it ignores the optimizer, leaves the mesh alone and returns its
// template argument. Since the code is part of the type, &Planted<-5> is a plain function pointer
// that needs no captured state.
template <int Code>
int Planted(VolumeOptimizer&) {
  return Code;
}

// Keeps the messages of severity 1 in order and cuts each one after its first " : ", so "pid - 7 :
// Volume optimization ended early (code 3)" yields the text from "Volume" on. The separator has to
// be present, as its position is used unchecked.
std::vector<std::string> Warnings(const test::MessageCapture& capture) {
  std::vector<std::string> out;
  for (const test::CapturedMessage& m : capture.Messages()) {
    if (m.severity == 1) out.push_back(m.description.substr(m.description.find(" : ") + 3));
  }
  return out;
}

TEST(OptimizationJobsTest, TheDoJobHandlesTheScheduleCode) {
  {
    // One unperturbed cube is enough here, because the planted function never reads the mesh.
    Lattice l(1, 0.0);
    EXPECT_THROW(OptimizationJobs::DoJobTask(l.k(), &Planted<-5>), std::bad_alloc);
  }
  {
    Lattice l(1, 0.0);
    // Drops whatever the building of the lattice reported, so that the exact comparison below sees
    // the messages of the task alone.
    l.capture.Clear();
    EXPECT_NO_THROW(OptimizationJobs::DoJobTask(l.k(), &Planted<3>));
    // Comparing the whole list makes a second warning fail as surely as a missing one.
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
  // Without this guard the zero counts below would also hold for a mesh that never had a deleted
  // slot, and would prove nothing about the StopJob.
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
    // With the setting unset the StartJob has to throw. A normal return reaches ADD_FAILURE, and
    // an exception of another type escapes the handler and fails the test too.
    l.k().params.debugDeep.Unset();
    try {
      OptimizationJobs::StartJobTask(l.k());
      ADD_FAILURE() << "expected a failure";
    } catch (const kernel::KernelException& e) {
      EXPECT_STREQ(e.what(), "KYTKernel-Exception : No default for debug deep");
    }
  }
  {
    Lattice l;
    test::ScratchDirectory dir("volume_optimization_jobs");
    const std::string prefix = dir.Prefix("run");
    l.k().params.debugPrefix.Set(prefix);
    l.k().params.debug.Set(true);
    // The solution file holds the vertex sizes.
    l.k().mesh.options.metricSize = 1;
    // The request follows the choice of metricSize and precedes the fill, which writes through the
    // metric array. One double per vertex matches a metricSize of 1.
    ASSERT_EQ(KernelMesh::RequestVertexMetric(l.k()), 0);
    std::fill_n(l.k().mesh.metric, l.k().mesh.vertexCount, 1.0);
    OptimizationJobs::StartJobTask(l.k());
    OptimizationJobs::StopJobTask(l.k());
    // Two stems times two extensions give four files, each of which must exist and hold data.
    for (const char* stem : {"_before_volume_optimization", "_after_volume_optimization"}) {
      for (const char* extension : {".meshb", ".sol"}) {
        const std::string file = prefix + stem + extension;
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_GT(std::filesystem::file_size(file), 0u) << file;
      }
      const std::vector<std::string> texts = test::Texts(l.capture);
      // A count of exactly 1 rejects both a missing export message and a repeated one.
      EXPECT_EQ(std::count(texts.begin(), texts.end(),
                           "Exporting volume topology : " + prefix + stem + ".meshb"),
                1);
      EXPECT_EQ(std::count(texts.begin(), texts.end(), "Exporting sol : " + prefix + stem + ".sol"), 1);
    }
  }
}

}  // namespace
}  // namespace kyt::volume
