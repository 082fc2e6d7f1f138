#pragma once
// A mesher for the run tests: made and initialised with the host's message log installed
// (the log cleared after Init), reset when the run ends; an OFF model of the test data
// imported into its master kernel with the vertex step's parameters, and the vertex step.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/containers/allocator.hpp"
#include "host/mesh/mesh.h"
#include "support/off_reader.hpp"

namespace kyt::test {

// The surface of LoadTetrahedronSurface (the unit corner tetrahedron, origin first, four
// outward triangles) as an OFF mesh.
inline OffMesh TetrahedronSurfaceOff() {
  OffMesh off;
  off.coordinates = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  off.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  return off;
}

// That surface imported into the master kernel `k` as a user's mesh is, so that the
// vertex and surface plans insert and recover it; the host mesh must outlive the runs.
inline std::unique_ptr<QORMshMesh> ImportTetrahedronSurface(kernel::Bridge& k) {
  auto mesh = std::make_unique<QORMshMesh>();
  FillHostMesh(TetrahedronSurfaceOff(), *mesh);
  EXPECT_EQ(QORIMshKYTCore<0>::helper::ImportMeshWork(k, mesh.get()), 1);
  return mesh;
}

class MesherRun {
 public:
  using Core = QORIMshKYTCore<0>;

  // `processes` > 0 sets "MaxNumberOfProcesses".
  explicit MesherRun(int processes = 0) {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    if (processes > 0) MasterKernel().params.maxNumberOfProcesses.Set(processes);
    host.Clear();
  }
  ~MesherRun() { EXPECT_EQ(mesher->Reset(), QOR_S_OK); }
  MesherRun(const MesherRun&) = delete;
  MesherRun& operator=(const MesherRun&) = delete;

  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  // Imports data/meshes/cgal/<name> (one tag per face, or one for all, or none) and sets
  // "NumericalResolution" 0, "VolumeMinSize" and "VolumeMaxSize" to 1/1000 and 1/10 of
  // the diagonal of its box, which it returns.
  double Import(const std::string& name, const std::vector<QORMshTag>& tags = {}) {
    const std::string path = std::string(KYT_DATA_DIR) + "/meshes/cgal/" + name;
    return Import(ReadOffFile(path), tags);
  }
  // The same for a mesh the test built (kept in `off`); `keepQuadrangles` as FillHostMesh.
  double Import(const OffMesh& mesh, const std::vector<QORMshTag>& tags = {}, bool keepQuadrangles = false) {
    off = mesh;
    input = std::make_unique<QORMshMesh>();
    FillHostMesh(off, *input, tags, keepQuadrangles);
    kernel::Bridge& k = MasterKernel();
    EXPECT_EQ(Core::helper::ImportMeshWork(k, input.get()), 1);
    const double diagonal = off.Diagonal();
    k.params.numericalResolution.Set(0.0);
    k.params.volumeMinSize.Set(diagonal / 1000);
    k.params.volumeMaxSize.Set(diagonal / 10);
    return diagonal;
  }
  // CreateMesh with the vertex algorithms only.
  QORMshStatus RunVertexAlgorithms() { return Helper().CreateMesh([&] { Helper().DispatchVertexAlgorithms(); }); }
  // CreateMesh with the CAD, vertex, surface and volume algorithms, in that order.
  QORMshStatus RunAllAlgorithms() {
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
      Helper().DispatchVolumeAlgorithms();
    });
  }

  // How many times the master kernel logged "Running algorithm <name> ...".
  int Ran(const std::string& name) const {
    const std::vector<std::string> all = host.Descriptions();
    return static_cast<int>(std::count(all.begin(), all.end(), Master("Running algorithm " + name + " ...")));
  }

  // How many of the host's messages hold `text`.
  int Logged(const std::string& text) const {
    int n = 0;
    for (const std::string& d : host.Descriptions()) n += d.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  // Runs `run` once clean to count its allocations, then once more with the i-th failing
  // for every i: each run ends with 0 (the i-th allocation was one the clean run skips) or
  // with 0x8007000E and "Not enough memory to generate the mesh". The runs share the
  // kernel, so `run` must accept the state a failed run leaves.
  void ExpectOutOfMemoryAtEveryAllocation(const std::function<QORMshStatus()>& run) {
    kernel::AllocFailureInjector::Arm(1 << 30);
    const QORMshStatus clean = run();
    const int allocations = kernel::AllocFailureInjector::Attempts();
    kernel::AllocFailureInjector::Disarm();
    ASSERT_EQ(clean, QOR_S_OK);
    ASSERT_GT(allocations, 0);
    for (int i = 1; i <= allocations; ++i) {
      SCOPED_TRACE(i);
      host.Clear();
      kernel::ScopedAllocFailure fail(i);
      const QORMshStatus s = run();
      if (s == QOR_S_OK) continue;
      EXPECT_EQ(s, QOR_E_OUTOFMEMORY);
      EXPECT_GE(Logged("Not enough memory to generate the mesh"), 1);
    }
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  std::unique_ptr<QORMshMesh> input;
  OffMesh off;
};

}  // namespace kyt::test
