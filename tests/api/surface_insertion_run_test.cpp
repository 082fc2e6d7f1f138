// The plain surface recovery through whole runs: an OFF surface imported as a mesh, then
// the cad, vertex and surface steps of helper::CreateMesh. Closed surfaces end with every
// input edge and triangle in the tetrahedral mesh; intersecting ones fail the step with
// message 5501 and the missing-entity reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "host/mesh/mesh.h"
#include "support/cgal_meshes.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "support/off_reader.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "surface/insertion/algorithms/insertion_jobs.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace KernelMesh = kernel::KernelMesh;

// The OFF form of a constructed recovery input, one tag per surface.
struct TaggedOff {
  OffMesh off;
  std::vector<QORMshTag> tags;
};
[[maybe_unused]] TaggedOff OffOf(const RecoveryInput& in) {
  TaggedOff out;
  out.off.coordinates = in.coordinates;
  for (int t = 1; t <= in.TriangleCount(); ++t) {
    const auto& tri = in.triangles[static_cast<std::size_t>(t - 1)];
    out.off.faces.push_back({tri[0] - 1, tri[1] - 1, tri[2] - 1});
    out.tags.push_back(static_cast<QORMshTag>(in.SurfaceOf(t)));
  }
  return out;
}

// One mesher, an input surface and the run of the cad, vertex and surface steps.
class RecoveryRunner {
 public:
  explicit RecoveryRunner(int processes) {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::Bridge& k = Master();
    k.params.maxNumberOfProcesses.Set(processes);
    k.params.debug.Set(false);
    k.params.debugDeep.Set(false);
  }
  ~RecoveryRunner() { EXPECT_EQ(mesher->Reset(), QOR_S_OK); }
  RecoveryRunner(const RecoveryRunner&) = delete;
  RecoveryRunner& operator=(const RecoveryRunner&) = delete;

  kernel::Bridge& Master() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  void Import(const OffMesh& mesh, const std::vector<QORMshTag>& tags = {}) {
    off = mesh;
    input = std::make_unique<QORMshMesh>();
    FillHostMesh(off, *input, tags);
    kernel::Bridge& k = Master();
    ASSERT_EQ(Core::helper::ImportMeshWork(k, input.get()), 1);
    const double diagonal = off.Diagonal();
    k.params.numericalResolution.Set(0.0);
    k.params.volumeMinSize.Set(diagonal / 1000);
    k.params.volumeMaxSize.Set(diagonal / 10);
    capture.Attach(k);
  }
  void ImportCgal(const std::string& name) { Import(ReadOffFile(CgalMeshPath(name))); }

  QORMshStatus Run() {
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
    });
  }

  std::vector<CapturedMessage> WithCode(int code) const {
    std::vector<CapturedMessage> out;
    for (const CapturedMessage& m : capture.Messages()) {
      if (m.code == code) out.push_back(m);
    }
    return out;
  }

  // INV-F, INV-E, INV-V, INV-O and INV-S, and INV-D over the input surfaces when they
  // are closed (each tag one surface).
  InvariantReport Check(const std::vector<QORMshTag>& tags, bool closed) {
    kernel::Bridge& k = Master();
    const kernel::MeshStore& m = k.mesh;
    InvariantReport report;
    CheckInputFaces(k, report);
    CheckInputEdges(k, report);
    CheckVolumes(k, m.inputBoxSize[0] * m.inputBoxSize[1] * m.inputBoxSize[2], report);
    CheckNoOrphans(k, report);
    CheckSteinerVertices(k, capture, report);
    if (closed) {
      RegionExpectation expected;
      expected.boxVolume = m.inputBoxSize[0] * m.inputBoxSize[1] * m.inputBoxSize[2];
      const int surfaces = tags.empty() ? 1 : *std::max_element(tags.begin(), tags.end());
      expected.surfaces.resize(static_cast<std::size_t>(surfaces));
      // The kernel keeps the input triangles in input order.
      for (int t = 1; t <= m.triangleCount; ++t) {
        if ((m.triangleFlags[t - 1] & kernel::kTriangleDeleted) != 0) continue;
        const int* tv = m.triangleVertices + 3 * (t - 1);
        const int s = tags.empty() ? 1 : static_cast<int>(tags[static_cast<std::size_t>(t - 1)]);
        expected.surfaces[static_cast<std::size_t>(s - 1)].push_back({tv[0], tv[1], tv[2]});
      }
      CheckRegions(k, expected, report);
    }
    return report;
  }

  std::unique_ptr<Core> mesher;
  MessageCapture capture;
  OffMesh off;
  std::unique_ptr<QORMshMesh> input;
};

TEST(SurfaceInsertionRun, TheCubeIsRecoveredWithoutSteinerVertices) {
  RecoveryRunner run(1);
  run.ImportCgal("cube.off");
  ASSERT_EQ(run.Run(), QOR_S_OK);
  EXPECT_TRUE(run.WithCode(5501).empty());
  const kernel::MeshStore& m = run.Master().mesh;
  EXPECT_EQ(m.triangleCount, 12);
  const InvariantReport report = run.Check({}, true);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 0 steiner vertices remain"));
  EXPECT_TRUE(run.capture.Has("1", "Running algorithm Surface-Insertion ..."));
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 18 edges and 12 faces to enforce"));
  EXPECT_TRUE(run.capture.Has("1", "  Surface recovery : 0 / 18 missing edges and 0 / 12 missing faces"));
  EXPECT_MESH_VALID(run.Master());
}

}  // namespace
}  // namespace kyt::test
