// "Volume-HexCoreV2" reached by name through `helper::CreateMesh`, inside the volume
// decorator, on the quadrangle cube after the cad, vertex and surface steps. The step
// writes into the current directory, so every run happens in a child process changed into
// a folder of the test's own; the child reports what it saw, line by line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/volume_hex_core_v2.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "host/gamma/gamma_mesh.h"
#include "optimization/volume_optimizer.hpp"
#include "support/host_mesh_snapshot.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"
#include "support/per_test_folder.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;

// The real step, or one whose background optimisation returns `planted`.
template <bool Plant>
class TestHexCore : public volume::HexCoreV2<Sched> {
 public:
  using volume::HexCoreV2<Sched>::HexCoreV2;
  static inline int planted = 0;
  int Optimize(volume::VolumeOptimizer& optimizer) override {
    return Plant ? planted : volume::HexCoreV2<Sched>::Optimize(optimizer);
  }
};

class HexCoreRun : public PerTestFolder {
 protected:
  HexCoreRun() : PerTestFolder("hexcore_run") {}

  // In a child changed into the test's folder: the quad cube (side 2) through the cad,
  // vertex and surface steps with VolumeMaxSize 0.5 and VolumeGradation 1.3, then `runs`
  // CreateMesh calls that queue only the step. Reports "status <s>" per run, whether the
  // tetrahedra were kept, the gradation after the step and the step's messages.
  template <bool Plant>
  ChildResult RunStep(int runs = 1) {
    ClearOverrideEnvironment();
    return RunInChild({}, dir_.string(), [runs](std::ostream& out) {
      MesherRun run;
      run.Import(ReadOffFile(std::string(KYT_DATA_DIR) + "/meshes/cgal/cube_quad.off"), {}, true);
      kernel::Bridge& k = run.MasterKernel();
      k.params.volumeMaxSize.Set(0.5);
      k.params.volumeGradation.Set(1.3);
      k.params.debug.Set(false);
      out << "prepared " << run.Helper().CreateMesh([&] {
        run.Helper().DispatchCADAlgorithms();
        run.Helper().DispatchVertexAlgorithms();
        run.Helper().DispatchSurfaceAlgorithms();
      }) << '\n';
      int quads = 0;
      for (int c = 1; c <= kernel::KernelMesh::SurfaceComplexCount(k); ++c) {
        quads += !kernel::KernelMesh::IsSurfaceComplexDeleted(k, c) && kernel::KernelMesh::GetSurfaceComplexKind(k, c) == 1;
      }
      out << "quads " << quads << '\n';
      const std::vector<int> before(k.mesh.tetraVertices, k.mesh.tetraVertices + 4L * k.mesh.tetraCount);
      for (int i = 0; i < runs; ++i) {
        run.host.Clear();
        using Step = volume::Decorator<TestHexCore<Plant>, Sched>;
        const QORMshStatus s = run.Helper().CreateMesh([&] {
          Core::HelperBlock& block = *BlockOf(*run.mesher);
          if (i == 0) block.workflow.GetBank().template LoadAlgo<Step>();
          block.workflow.Populate(std::make_unique<Step>(&block.scheduler));
        });
        out << "status " << s << '\n';
      }
      const std::vector<int> after(k.mesh.tetraVertices, k.mesh.tetraVertices + 4L * k.mesh.tetraCount);
      out << "tetrahedra kept " << (before == after) << '\n';
      out.precision(17);
      out << "gradation " << k.mesh.options.volumeGradation << ' ' << k.mesh.options.volumeGradationLog << '\n';
      for (const std::string& d : run.host.Descriptions()) out << "message " << d << '\n';
    });
  }

  static std::vector<std::string> Lines(const std::string& report) {
    std::vector<std::string> out;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  static int CountWith(const std::vector<std::string>& lines, const std::string& text) {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
};

TEST_F(HexCoreRun, TheStepByNameWritesItsFilesAndLeavesGradation1point1) {
  TestHexCore<false>::planted = 0;
  const ChildResult r = RunStep<false>(2);
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  const std::vector<std::string> lines = Lines(r.report);
  EXPECT_EQ(CountWith(lines, "prepared 0"), 1) << r.report;
  EXPECT_EQ(CountWith(lines, "quads 6"), 1) << r.report;
  EXPECT_EQ(CountWith(lines, "status 0"), 2) << r.report;
  EXPECT_EQ(CountWith(lines, "tetrahedra kept 1"), 1) << "no insertion yet";
  std::ostringstream gradation;
  gradation.precision(17);
  gradation << "gradation " << 1.1 << ' ' << std::log(1.1);
  EXPECT_EQ(CountWith(lines, gradation.str()), 1) << r.report;
  EXPECT_EQ(CountWith(lines, "Running algorithm Volume-HexCoreV2 ..."), 1);
  EXPECT_EQ(CountWith(lines, "Using angle threshold = 25"), 1);
  EXPECT_EQ(CountWith(lines, "Elapsed time for smoothing"), 1);
  EXPECT_EQ(CountWith(lines, "tot energy: "), 100);
  EXPECT_EQ(CountWith(lines, "ended early"), 0);
  // The background mesh was filled: its interior vertices were numbered and smoothed.
  EXPECT_EQ(CountWith(lines, "We processed a total of "), 1);
  EXPECT_EQ(CountWith(lines, "We processed a total of 0 vertices"), 0);

  for (const char* f : {"frame.meshb", "frame.sol", "energy_results.txt", "complex_before_gap_fill.meshb",
                        "complex.meshb"}) {
    EXPECT_TRUE(std::filesystem::exists(dir_ / f)) << f;
  }
  // Two runs in one folder: the energy file accumulates.
  const std::vector<std::string> energy = ReadLines(dir_ / "energy_results.txt");
  ASSERT_EQ(energy.size(), 200u);
  for (std::size_t i = 0; i < energy.size(); ++i) {
    std::istringstream in(energy[i]);
    int k = -1;
    double e = -1;
    in >> k >> e;
    EXPECT_EQ(k, static_cast<int>(i % 100)) << energy[i];
    EXPECT_GE(e, 0.0) << energy[i];
  }
  EXPECT_GT(std::stod(energy[0].substr(2)), 0.0) << "the surface frames disagree with the identity inside";
  // The solution file against its mesh.
  std::unique_ptr<QORMshMesh> mesh(ReadGammaMesh((dir_ / "frame.meshb").string()));
  ASSERT_NE(mesh, nullptr);
  const int vertices = mesh->VertexCount();
  ASSERT_EQ(vertices % 3, 0);
  const int n = vertices / 3;
  int tetrahedra = 0;
  for (const QORMshElement& e : SnapshotMesh(*mesh).elements) tetrahedra += e.type == 7 ? 1 : 0;
  const std::vector<std::string> sol = ReadLines(dir_ / "frame.sol");
  ASSERT_GE(sol.size(), static_cast<std::size_t>(5 + 3 * n + 3));
  EXPECT_EQ(sol[3], std::to_string(3 * n));
  EXPECT_EQ(sol[4], "2 2 1");
  for (int i = 0; i < 3 * n; ++i) {
    std::istringstream in(sol[static_cast<std::size_t>(5 + i)]);
    double x, y, z;
    int flag = 0;
    ASSERT_TRUE(in >> x >> y >> z >> flag) << sol[static_cast<std::size_t>(5 + i)];
    EXPECT_TRUE(flag == 1 || flag == -1);
  }
  EXPECT_EQ(sol[static_cast<std::size_t>(5 + 3 * n)], "SolAtTetrahedra");
  EXPECT_EQ(sol[static_cast<std::size_t>(6 + 3 * n)], std::to_string(tetrahedra));
  EXPECT_EQ(sol.size(), static_cast<std::size_t>(5 + 3 * n + 3 + tetrahedra + 1));
  EXPECT_EQ(sol.back(), "End");
}

// The background optimisation's code: another failure is one warning and the step goes
// on; out of memory is the run's status.
TEST_F(HexCoreRun, TheBackgroundOptimisationsCodeIsHandled) {
  TestHexCore<true>::planted = 3;
  ChildResult r = RunStep<true>();
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  std::vector<std::string> lines = Lines(r.report);
  EXPECT_EQ(CountWith(lines, "status 0"), 1) << r.report;
  EXPECT_EQ(CountWith(lines, "Volume optimization ended early (code 3)"), 1) << r.report;
  EXPECT_TRUE(std::filesystem::exists(dir_ / "complex.meshb"));

  std::filesystem::remove(dir_ / "complex.meshb");
  TestHexCore<true>::planted = -5;
  r = RunStep<true>();
  ASSERT_EQ(r.exitCode, 0) << r.report << r.errorText;
  lines = Lines(r.report);
  std::ostringstream oom;
  oom << "status " << QOR_E_OUTOFMEMORY;
  EXPECT_EQ(CountWith(lines, oom.str()), 1) << r.report;
  EXPECT_EQ(CountWith(lines, "Not enough memory to generate the mesh"), 1) << r.report;
  EXPECT_FALSE(std::filesystem::exists(dir_ / "complex.meshb"));
}

}  // namespace
}  // namespace kyt::test
