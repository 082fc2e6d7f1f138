// The regular fill's front structure enforcement through whole runs: cube.off and
// fandisk.off imported and meshed through the cad, vertex, surface and volume dispatches
// at a uniform size, with `RegularMode` 2 (enforcement with an isotropic metric) against
// 0 (none), and with the anisotropic metric, under which mode 2 does not enforce either.
// The closed share of the front and the smallest dihedral angle of each run are printed
// with KYT_SHOW_FRONT_RUNS set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/mesh_grids.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "support/mesh_validator.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

struct RunCase {
  const char* model;
  double h;    // "VolumeMinSize" = "VolumeMaxSize"
  int mode;    // `RegularMode`
  int metric;  // "Metric"
};

struct RunResult {
  int enforcements = 0;  // "   Front structure enforcement" lines
  long closed = 0, open = 0;
  double minDihedral = 0.0;
  int tetras = 0;
};

// One run per test: each builds its own mesher.
class RegularFrontRun : public ::testing::TestWithParam<RunCase>, protected MesherRun {
 protected:
  RunResult Mesh(const RunCase& c) {
    RunResult out;
    Import(c.model);
    kernel::Bridge& k = MasterKernel();
    k.params.volumeMinSize.Set(c.h);
    k.params.volumeMaxSize.Set(c.h);
    k.params.metric.Set(c.metric);
    k.params.internalLevel.Set(c.mode);
    k.params.verbose.Set(2);
    k.params.debugDisableOptimization.Set(true);
    EXPECT_EQ(RunAllAlgorithms(), QOR_S_OK);
    EXPECT_EQ(Ran("Volume-Regular"), 1);
    const std::string enforcement = Master("   Front structure enforcement");
    const std::string propagation = Master("   Front structure propagation : ");
    for (const std::string& d : host.Descriptions()) {
      if (d == enforcement) ++out.enforcements;
      if (d.compare(0, propagation.size(), propagation) != 0) continue;
      int closed = 0, open = 0, rejected = 0;
      if (std::sscanf(d.c_str() + propagation.size(), "%d vs %d (%d)", &closed, &open, &rejected) == 3) {
        out.closed += closed;
        out.open += open;
      }
    }
    EXPECT_GT(out.closed + out.open, 0) << "the fill logged its propagation";
    if (std::getenv("KYT_SHOW_FRONT_LOG") != nullptr) {
      for (const std::string& d : host.Descriptions()) std::printf("%s\n", d.c_str());
    }
    EXPECT_VOLUME_MESH_VALID(k, &off);
    // The step keeps its vertex grid, which still lists the unconnected vertices that the
    // volume common stop deleted after it; everything else must hold.
    kernel::KernelMesh::FreeVertexGrid(k);
    EXPECT_MESH_VALID(k);
    const tools::VolumeMeshQuality q = QualityHistogram(k);
    out.minDihedral = q.minDihedral;
    out.tetras = q.count;
    if (::testing::Test::HasFailure() || std::getenv("KYT_SHOW_FRONT_RUNS") != nullptr) {
      std::printf("%s h %g mode %d metric %d: %d enforcements, closed share %.4f (%ld / %ld), smallest dihedral "
                  "%.3e degrees, %d tetrahedra\n",
                  c.model, c.h, c.mode, c.metric, out.enforcements,
                  out.closed + out.open > 0 ? static_cast<double>(out.closed) / (out.closed + out.open) : 0.0,
                  out.closed, out.closed + out.open, out.minDihedral, out.tetras);
    }
    return out;
  }
};

TEST_P(RegularFrontRun, TheMeshIsValidAndOnlyTheIsotropicModeTwoEnforces) {
  const RunCase c = GetParam();
  const RunResult r = Mesh(c);
  if (c.mode == 2 && c.metric == 0) {
    EXPECT_GT(r.enforcements, 0);
  } else {
    EXPECT_EQ(r.enforcements, 0);
  }
  EXPECT_GT(r.tetras, 0);
}

INSTANTIATE_TEST_SUITE_P(Models, RegularFrontRun,
                         ::testing::Values(RunCase{"cube.off", 0.25, 2, 0}, RunCase{"cube.off", 0.25, 0, 0},
                                           RunCase{"cube.off", 0.25, 2, 1}, RunCase{"fandisk.off", 0.02, 2, 0},
                                           RunCase{"fandisk.off", 0.02, 0, 0}, RunCase{"fandisk.off", 0.02, 2, 1}),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                           std::string name = info.param.model;
                           name = name.substr(0, name.find('.'));
                           return name + "_mode" + std::to_string(info.param.mode) +
                                  (info.param.metric == 1 ? "_anisotropic" : "_isotropic");
                         });

}  // namespace
}  // namespace kyt::test
