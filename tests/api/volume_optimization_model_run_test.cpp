// "Volume-Optimization" at the end of the default road on fandisk and anc101: all four
// dispatches, "VolumeMinSize" and "VolumeMaxSize" at 1/1000 and 1/20 of the diagonal, at
// the public optimisation levels 0, 1 and 2, against the same run stopped after
// "Volume-Regular".
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/recovery_checker.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

namespace KM = kernel::KernelMesh;

// What one run leaves on the master kernel.
struct Outcome {
  QORMshStatus status = QOR_E_FAIL;
  VolumeMeshCheck check;
  std::multiset<std::vector<double>> infinite;  // its tetrahedra as sorted corner positions
  std::string dump;
  tools::VolumeMeshQuality quality;
  double smallestMeasure = 0.0;  // the smallest quality of the optimizer's measure set
  int belowOneTenth = 0;         // mean ratio below 0.1
};

Outcome RunModel(const std::string& model, int level, bool optimise) {
  MesherRun run(1);
  const double diagonal = run.Import(model);
  kernel::Bridge& k = run.MasterKernel();
  k.params.volumeMaxSize.Set(diagonal / 20);
  if (level >= 0) k.params.optimizationLevel.Set(level);
  MesherRun::Core::helper& helper = run.Helper();
  helper.DebugDisableOptimization(!optimise);
  Outcome out;
  out.status = run.RunAllAlgorithms();
  out.check = CheckVolumeMesh(k, &run.off);
  const kernel::MeshStore& m = k.mesh;
  out.infinite = TetraPositionsWhere(k, [&](int t) { return kernel::TopoModel::IsTetraInInfiniteDomain(k, t); });
  out.dump = DumpKernel(k);
  out.quality = QualityHistogram(k);
  // The measure set the step's StartJob installs, on the kept tetrahedra.
  KM::UseMetricMeasures(k);
  EXPECT_EQ(KM::ResetTetraVolumeCache(k), 0);  // evaluated afresh on both meshes
  EXPECT_EQ(KM::ResetTetraQualityCache(k), 0);
  out.smallestMeasure = 2.0;
  for (int t = 1; t <= m.tetraCount; ++t) {
    if (KM::IsTetraDeleted(k, t) || kernel::TopoModel::IsTetraInInfiniteDomain(k, t)) continue;
    const int d = m.tetraDomains != nullptr ? m.tetraDomains[t - 1] : 0;
    if (kernel::TopoModel::IsValidTopoDomainIndex(k, d) && !kernel::TopoModel::IsDomainToKeep(k, d)) continue;
    out.smallestMeasure = std::min(out.smallestMeasure, KM::CachedTetraQualityFromVertices(k, t));
  }
  out.belowOneTenth = out.quality.count;
  for (int i = 0; i <= 4; ++i) out.belowOneTenth -= out.quality.bins[static_cast<std::size_t>(i)];
  return out;
}

void Print(const std::string& what, const Outcome& o) {
  std::printf("%s: smallest measure %.6g, below 0.1: %d\n", what.c_str(), o.smallestMeasure, o.belowOneTenth);
  for (const std::string& line : o.quality.Lines()) std::printf("%s:   %s\n", what.c_str(), line.c_str());
}

// The runs of one model: the run stopped after "Volume-Regular", then each level, a valid
// mesh whose infinite domain is the stopped run's; at `repeated` a second run gives the
// same kernel, byte for byte.
void CheckLevels(const std::string& model, const std::vector<int>& levels, int repeated) {
  const Outcome stopped = RunModel(model, 1, false);
  ASSERT_EQ(stopped.status, QOR_S_OK);
  Print(model + " after Volume-Regular", stopped);
  for (const int level : levels) {
    SCOPED_TRACE(level);
    const Outcome first = RunModel(model, level, true);
    ASSERT_EQ(first.status, QOR_S_OK);
    EXPECT_TRUE(first.check.ok()) << first.check.Text();
    EXPECT_EQ(first.infinite, stopped.infinite) << "the tetrahedra of the infinite domain are left alone";
    Print(model + " level " + std::to_string(level), first);
    if (level == repeated) {
      const Outcome second = RunModel(model, level, true);
      EXPECT_TRUE(second.dump == first.dump) << "a second run gives another kernel";
    }
    if (model == "fandisk.off" && level == 1) {
      // The kernel's level 4 against the same run stopped after "Volume-Regular".
      EXPECT_GE(first.smallestMeasure, stopped.smallestMeasure);
      EXPECT_LT(first.belowOneTenth, stopped.belowOneTenth);
    }
  }
}

TEST(VolumeOptimizationModelRunTest, FandiskAtEveryLevel) { CheckLevels("fandisk.off", {0, 1, 2}, 1); }

// anc101's road takes about a minute a run; the suite runs its default level, the other
// levels run by hand (--gtest_also_run_disabled_tests).
TEST(VolumeOptimizationModelRunTest, Anc101AtTheDefaultLevel) { CheckLevels("anc101.off", {1}, -1); }
TEST(VolumeOptimizationModelRunTest, DISABLED_Anc101AtEveryLevel) { CheckLevels("anc101.off", {0, 1, 2}, 1); }

}  // namespace
}  // namespace kyt::test
