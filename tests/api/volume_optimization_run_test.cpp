// "Volume-Optimization" inside the volume decorator through `helper::CreateMesh`, on the
// vertex step's mesh of a cube: the code of the schedule handled by the DoJob (planted by
// a test double of its `Optimize` call), the compressed result, and one process against four.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/volume_optimization.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "optimization/volume_optimizer.hpp"
#include "optimization/volume_pass_settings.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
namespace KM = kernel::KernelMesh;

// The real step, or the step whose schedule returns `planted` after three passes that
// keep their deleted slots.
template <bool Plant>
class TestOptimization : public volume::Optimization<Sched> {
 public:
  using volume::Optimization<Sched>::Optimization;
  static inline int planted = 0;
  static inline int deletedSlots = 0;
  int Optimize(volume::VolumeOptimizer& optimizer) override {
    if (!Plant) return volume::Optimization<Sched>::Optimize(optimizer);
    volume::VolumePassSettings s = volume::PassBand;
    s.passOptions |= volume::kPassNoCompression;
    EXPECT_EQ(optimizer.RunPasses(0, s, 3), 0);
    deletedSlots = optimizer.GetKernel().mesh.deletedTetraCount;
    return planted;
  }
};

class VolumeOptimizationRunTest : public ::testing::Test {
 protected:
  // The vertex step on cube.off in a mesher of `processes` processes.
  std::unique_ptr<MesherRun> Prepared(int processes = 0) {
    auto run = std::make_unique<MesherRun>(processes);
    run->Import("cube.off");
    run->MasterKernel().params.debug.Set(false);
    EXPECT_EQ(run->RunVertexAlgorithms(), QOR_S_OK);
    run->host.Clear();
    return run;
  }
  // A second CreateMesh that queues only the step, inside the volume decorator.
  template <bool Plant>
  static QORMshStatus RunStep(MesherRun& run) {
    using Step = volume::Decorator<TestOptimization<Plant>, Sched>;
    return run.Helper().CreateMesh([&] {
      Core::HelperBlock& block = *BlockOf(*run.mesher);
      block.workflow.GetBank().template LoadAlgo<Step>();
      block.workflow.Populate(std::make_unique<Step>(&block.scheduler));
    });
  }
  static int Logged(const MesherRun& run, const std::string& text) {
    int n = 0;
    for (const std::string& d : run.host.Descriptions()) n += d.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(VolumeOptimizationRunTest, OutOfMemoryInTheScheduleIsTheRunsStatus) {
  auto run = Prepared();
  TestOptimization<true>::planted = -5;
  EXPECT_EQ(RunStep<true>(*run), QOR_E_OUTOFMEMORY);
  const std::vector<HostMessage> sent = run->host.Messages();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().description, Master("Not enough memory to generate the mesh"));
  EXPECT_EQ(Logged(*run, "ended early"), 0);
}

TEST_F(VolumeOptimizationRunTest, AnotherFailingCodeIsOneWarningAndTheStepGoesOn) {
  auto run = Prepared();
  kernel::Bridge& k = run->MasterKernel();
  TestOptimization<true>::planted = 3;
  EXPECT_EQ(RunStep<true>(*run), QOR_S_OK);
  EXPECT_GT(TestOptimization<true>::deletedSlots, 0) << "slots for the StopJob to compress";
  EXPECT_EQ(Logged(*run, "ended early"), 1);
  for (const HostMessage& m : run->host.Messages()) {
    if (m.description.find("ended early") == std::string::npos) continue;
    EXPECT_EQ(m.description, Master("Volume optimization ended early (code 3)"));
    EXPECT_EQ(m.code, 1);
    EXPECT_EQ(m.severity, 1);
  }
  EXPECT_EQ(k.mesh.deletedTetraCount, 0);
  EXPECT_EQ(k.mesh.deletedVertexCount, 0);
  for (int t = 1; t <= k.mesh.tetraCount; ++t) ASSERT_FALSE(KM::IsTetraDeleted(k, t)) << t;
  for (int v = 1; v <= k.mesh.vertexCount; ++v) ASSERT_FALSE(KM::IsVertexDeleted(k, v)) << v;
}

// The workers' jobs do nothing: four processes give the one-process mesh, id for id.
TEST_F(VolumeOptimizationRunTest, FourProcessesGiveTheOneProcessResult) {
  struct Result {
    std::vector<double> coordinates;
    std::vector<int> tetrahedra;
  };
  auto optimised = [&](int processes) {
    auto run = Prepared(processes);
    kernel::Bridge& k = run->MasterKernel();
    EXPECT_EQ(RunStep<false>(*run), QOR_S_OK);
    EXPECT_EQ(Logged(*run, "ended early"), 0);
    EXPECT_EQ(Logged(*run, "New job received : Volume-Optimization"), processes - 1) << "each worker gets the job";
    EXPECT_EQ(k.mesh.deletedTetraCount, 0);
    EXPECT_EQ(k.mesh.deletedVertexCount, 0);
    EXPECT_MESH_VALID(k);
    const kernel::MeshStore& m = k.mesh;
    return Result{std::vector<double>(m.coordinates, m.coordinates + 3L * m.vertexCount),
                  std::vector<int>(m.tetraVertices, m.tetraVertices + 4L * m.tetraCount)};
  };
  const Result one = optimised(1);
  const Result four = optimised(4);
  ASSERT_FALSE(one.tetrahedra.empty());
  EXPECT_EQ(one.coordinates, four.coordinates);
  EXPECT_EQ(one.tetrahedra, four.tetrahedra);
}

}  // namespace
}  // namespace kyt::test
