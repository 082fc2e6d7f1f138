// "Volume-HexCoreV2" reached by name through `helper::CreateMesh`, inside the volume
// decorator, on the quadrangle cube after the cad, vertex and surface steps. The step
// writes into the current directory, so every run happens in a child process changed into
// a folder of the test's own; the child reports what it saw, line by line.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <algorithm>
#include <array>
#include <map>
#include <set>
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
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "host/gamma/gamma_mesh.h"
#include "optimization/volume_optimizer.hpp"
#include "support/host_mesh_snapshot.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"
#include "support/mesh_validator.hpp"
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

// For every live hex complex: waiting (not inserted), or its tetrahedra use its corners
// only, belong to no other complex, split each of its six faces by one diagonal and fill
// the volume their boundary encloses. Reports "hexes", "waiting", "duplicates", "shared",
// "foreign", "faces wrong" and "volume wrong" counts.
void ReportHexComplexes(kernel::Kernel& k, std::ostream& out) {
  namespace KM = kernel::KernelMesh;
  int hexes = 0, waiting = 0, duplicates = 0, shared = 0, foreign = 0, facesWrong = 0, volumeWrong = 0;
  std::set<std::array<int, 8>> keys;
  std::set<int> seen;
  kernel::IntList* list = kernel::IntList::Create(20);
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    if (KM::IsComplexDeleted(k, c) || KM::GetComplexKind(k, c) != 3) continue;
    ++hexes;
    KM::GetComplexVertices(k, c, list);
    std::array<int, 8> ids{};
    for (int i = 0; i < 8; ++i) ids[static_cast<std::size_t>(i)] = kernel::IntList::At(list, i + 1);
    std::array<int, 8> key = ids;
    std::sort(key.begin(), key.end());
    duplicates += keys.insert(key).second ? 0 : 1;
    KM::GetComplexTetras(k, c, list);
    if (list->count == 0) {
      ++waiting;
      continue;
    }
    std::map<std::array<int, 3>, std::vector<std::array<int, 3>>> faces;
    double volume = 0.0;
    for (int i = 1; i <= list->count; ++i) {
      const int t = kernel::IntList::At(list, i);
      shared += seen.insert(t).second ? 0 : 1;
      const int* v = kernel::TetraVertices(k.mesh, t);
      for (int j = 0; j < 4; ++j) foreign += std::find(ids.begin(), ids.end(), v[j]) == ids.end() ? 1 : 0;
      volume += kernel::OrientedVolume(kernel::VertexPoint(k.mesh, v[0]), kernel::VertexPoint(k.mesh, v[1]),
                                       kernel::VertexPoint(k.mesh, v[2]), kernel::VertexPoint(k.mesh, v[3]));
      // The faces with inward normals of a positive tetrahedron.
      const std::array<int, 3> own[4] = {{v[0], v[1], v[2]}, {v[0], v[3], v[1]}, {v[0], v[2], v[3]}, {v[1], v[3], v[2]}};
      for (const auto& f : own) {
        std::array<int, 3> sorted = f;
        std::sort(sorted.begin(), sorted.end());
        faces[sorted].push_back(f);
      }
    }
    double centre[3] = {0, 0, 0};
    for (const int v : ids) {
      for (int a = 0; a < 3; ++a) centre[a] += kernel::VertexPoint(k.mesh, v)[a] / 8;
    }
    double enclosed = 0.0;
    std::vector<std::array<int, 3>> boundary;
    for (const auto& [sorted, list2] : faces) {
      if (list2.size() != 1) continue;
      const std::array<int, 3>& f = list2[0];
      boundary.push_back(sorted);
      enclosed += kernel::OrientedVolume(kernel::VertexPoint(k.mesh, f[0]), kernel::VertexPoint(k.mesh, f[1]),
                                         kernel::VertexPoint(k.mesh, f[2]), centre);
    }
    static constexpr int kHexFaces[6][4] = {{0, 1, 2, 3}, {1, 5, 6, 2}, {2, 6, 7, 3}, {0, 3, 7, 4}, {4, 5, 1, 0}, {5, 4, 7, 6}};
    for (const auto& hf : kHexFaces) {
      int on = 0;
      for (const auto& b : boundary) {
        int in = 0;
        for (const int v : b) {
          for (const int i : hf) in += ids[static_cast<std::size_t>(i)] == v ? 1 : 0;
        }
        on += in == 3 ? 1 : 0;
      }
      facesWrong += on == 2 ? 0 : 1;
    }
    facesWrong += boundary.size() == 12 ? 0 : 1;
    volumeWrong += std::fabs(volume - enclosed) <= 1e-9 * std::fabs(volume) && volume > 0 ? 0 : 1;
  }
  kernel::IntList::Free(list);
  out << "hexes " << hexes << "\nwaiting " << waiting << "\nduplicates " << duplicates << "\nshared " << shared
      << "\nforeign " << foreign << "\nfaces wrong " << facesWrong << "\nvolume wrong " << volumeWrong << '\n';
}

class HexCoreRun : public PerTestFolder {
 protected:
  HexCoreRun() : PerTestFolder("hexcore_run") {}

  // In a child changed into the test's folder: the quad cube (side 2) through the cad,
  // vertex and surface steps with VolumeMaxSize 0.5 and VolumeGradation 1.3, then `runs`
  // CreateMesh calls that queue only the step. Reports "status <s>" per run, whether the
  // tetrahedra were kept, the gradation after the step and the step's messages.
  template <bool Plant>
  ChildResult RunStep(int runs = 1, const std::string& folder = "") {
    ClearOverrideEnvironment();
    const std::filesystem::path where = folder.empty() ? dir_ : dir_ / folder;
    std::filesystem::create_directories(where);
    return RunInChild({}, where.string(), [runs](std::ostream& out) {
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
        // The recoveries of the first iteration, between "Iteration 1" and the next report.
        int inserted = 0, iteration = 0;
        const std::string head = Master("complex inserted : ");
        for (const std::string& d : run.host.Descriptions()) {
          if (d.rfind(Master("Iteration "), 0) == 0 && d.find("number") == std::string::npos) ++iteration;
          if (iteration == 1 && d.rfind(head, 0) == 0) inserted += std::stoi(d.substr(head.size()));
        }
        out << "first iteration inserted " << inserted << '\n';
      }
      const std::vector<int> after(k.mesh.tetraVertices, k.mesh.tetraVertices + 4L * k.mesh.tetraCount);
      out << "tetrahedra kept " << (before == after) << '\n';
      ReportHexComplexes(k, out);
      const ValidationReport validation = ValidateMesh(k);
      out << "valid " << validation.ok() << '\n';
      for (const std::string& problem : validation.problems) out << "problem " << problem << '\n';
      std::size_t dump = 0;
      for (int v = 1; v <= k.mesh.vertexCount; ++v) {
        for (int a = 0; a < 3; ++a) dump = dump * 31 + std::hash<double>()(kernel::VertexPoint(k.mesh, v)[a]);
      }
      for (int t = 1; t <= k.mesh.tetraCount; ++t) {
        for (int i = 0; i < 4; ++i) dump = dump * 31 + static_cast<std::size_t>(kernel::TetraVertices(k.mesh, t)[i]);
        dump = dump * 31 + static_cast<std::size_t>(kernel::KernelMesh::GetTetraComplex(k, t));
      }
      out << "dump " << dump << '\n';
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
  // The frontal insertion: on their inner sides the six quadrangles propose the cube's own
  // hexahedron, recorded once and recovered in the first iteration.
  EXPECT_EQ(CountWith(lines, "Starting hex insertion"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "message pid - 1 : Iteration 1"), 1);
  int iterations = 0;
  for (const std::string& l : lines) {
    iterations += l.rfind("message pid - 1 : Iteration ", 0) == 0 && l.find("number") == std::string::npos ? 1 : 0;
  }
  const auto first = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& l) { return l.rfind("first iteration inserted ", 0) == 0; });
  ASSERT_NE(first, lines.end());
  EXPECT_GE(std::stoi(first->substr(25)), 1) << r.report;
  // The second run on the same mesh proposes the cube again: its duplicate meets the
  // inserted one and is deleted, so no two live hexahedra share their vertices.
  EXPECT_GE(CountWith(lines, "hexes "), 1);
  EXPECT_EQ(CountWith(lines, "hexes 0"), 0) << r.report;
  for (const char* zero : {"waiting 0", "duplicates 0", "shared 0", "foreign 0", "faces wrong 0", "volume wrong 0"}) {
    EXPECT_EQ(CountWith(lines, zero), 1) << zero << "\n" << r.report;
  }
  EXPECT_EQ(CountWith(lines, "valid 1"), 1) << r.report;
  EXPECT_EQ(ReadLines(dir_ / "hexcore.movie").size(), static_cast<std::size_t>(iterations + 1)) << "the loop ended";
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

// Two runs in two folders give the same mesh, the same complexes and the same log, the
// lines with times aside.
TEST_F(HexCoreRun, TwoRunsAgree) {
  TestHexCore<false>::planted = 0;
  const ChildResult a = RunStep<false>(1, "a");
  const ChildResult b = RunStep<false>(1, "b");
  ASSERT_EQ(a.exitCode, 0) << a.report << a.errorText;
  ASSERT_EQ(b.exitCode, 0) << b.report << b.errorText;
  const auto timeless = [](const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(report)) {
      if (l.find("time") == std::string::npos) out.push_back(l);
    }
    return out;
  };
  EXPECT_EQ(timeless(a.report), timeless(b.report));
  EXPECT_EQ(CountWith(Lines(a.report), "dump "), 1);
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
