// Runs that cannot mesh all of their input: the default road (cad, vertex, surface and
// volume dispatches) must fail with a message naming what it could not mesh, never
// succeed with an empty mesh or with a part of the input silently dropped.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "host/geometry/builders.h"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"
#include "support/volume_mesh_checks.hpp"

namespace kyt::test {
namespace {

// The cube [-1, 1]^3 of data/meshes/cgal/cube.off (outward triangles), moved by `dx`.
OffMesh CubeOff(double dx) {
  OffMesh off;
  for (const double z : {-1.0, 1.0}) {
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
      off.coordinates.insert(off.coordinates.end(), {x + dx, y, z});
    }
  }
  off.faces = {{0, 1, 3}, {3, 1, 2}, {0, 4, 1}, {1, 4, 5}, {3, 2, 7}, {7, 2, 6},
               {4, 0, 3}, {7, 4, 3}, {6, 4, 7}, {6, 5, 4}, {1, 5, 6}, {2, 1, 6}};
  return off;
}

// Two OFF meshes as one, the second's vertices after the first's.
OffMesh Joined(const OffMesh& a, const OffMesh& b) {
  OffMesh out = a;
  const int shift = a.VertexCount();
  out.coordinates.insert(out.coordinates.end(), b.coordinates.begin(), b.coordinates.end());
  for (std::vector<int> face : b.faces) {
    for (int& v : face) v += shift;
    out.faces.push_back(face);
  }
  return out;
}

// One run of the default road on `off` imported as a host mesh, on a mesher of its own.
struct SurfaceRun : MesherRun {
  explicit SurfaceRun(const OffMesh& surface) {
    off = surface;
    input = std::make_unique<QORMshMesh>();
    FillHostMesh(off, *input);
    kernel::Bridge& k = MasterKernel();
    EXPECT_EQ(Core::helper::ImportMeshWork(k, input.get()), 1);
    k.params.numericalResolution.Set(1e-6);
    k.params.volumeMinSize.Set(0.1);
    k.params.volumeMaxSize.Set(1.0);
    status = RunAllAlgorithms();
  }
  std::string FirstError() const {
    for (const HostMessage& m : host.Messages()) {
      if (m.severity == 2) return m.description;
    }
    return "no error";
  }
  QORMshStatus status = QOR_S_OK;
};

TEST(PartialResultsRun, AnInputThatCannotBeMeshedWhollyFailsWithWhatItCouldNotMesh) {
  struct Row {
    const char* name;
    OffMesh off;
    std::string message;
  };
  OffMesh open = CubeOff(4);
  open.faces.pop_back();
  OffMesh points = CubeOff(0);
  points.faces.clear();
  const std::vector<Row> rows = {
      // The closed cube would be meshed and the open one dropped: volume 8 for 16.
      {"an open cube beside a closed one", Joined(CubeOff(0), open),
       "KYTVolume-Exception : A surface borders no domain to mesh (it is open, degenerate or outside every "
       "volume): triangle "},
      {"vertices without a face", points, "KYTVolume-Exception : No tetrahedron generated"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SurfaceRun run(row.off);
    EXPECT_EQ(run.status, QOR_E_FAIL);
    const std::string error = run.FirstError();
    EXPECT_NE(error.find(row.message), std::string::npos) << error;
  }
}

TEST(PartialResultsRun, TwoClosedCubesAreBothMeshed) {
  SurfaceRun run(Joined(CubeOff(0), CubeOff(4)));
  ASSERT_EQ(run.status, QOR_S_OK) << run.FirstError();
  const VolumeMeshCheck check = CheckVolumeMesh(run.MasterKernel(), &run.off);
  EXPECT_TRUE(check.ok()) << check.Text();
  EXPECT_EQ(check.boundaryCount, 24);
}

// A valid body of two volumes sharing a face: both volumes are meshed (it used to succeed
// with no tetrahedron), or the run is refused with its message.
TEST(PartialResultsRun, ATwoVolumeBodyIsMeshedOrRefusedNeverAnEmptySuccess) {
  MesherRun run;
  QORGeoFactory factory;
  QORBody* boxes = QORGeoBuilders::MakeTwoBoxes(factory);
  kernel::Bridge& k = run.MasterKernel();
  ASSERT_EQ(MesherRun::Core::helper::ImportBodyWork(k, boxes), 1);
  k.params.numericalResolution.Set(1e-6);
  k.params.volumeMinSize.Set(0.1);
  k.params.volumeMaxSize.Set(0.5);
  const QORMshStatus status = run.RunAllAlgorithms();
  std::string error = "no error";
  for (const HostMessage& m : run.host.Messages()) {
    if (m.severity == 2 && error == "no error") error = m.description;
  }
  if (status == QOR_S_OK) {
    // The shared face lies between two kept domains, so the one-region check does not
    // apply: the store is valid and both volumes hold tetrahedra.
    EXPECT_MESH_VALID(k);
    std::set<int> meshed;
    for (int t = 1; t <= k.mesh.tetraCount; ++t) {
      if (!kernel::IsLiveTetra(k.mesh, t)) continue;
      const int d = kernel::TetraDomain(k.mesh, t);
      if (d >= 1 && kernel::TopoModel::IsDomainToKeep(k, d) && !kernel::TopoModel::IsDomainInfinite(k, d)) meshed.insert(d);
    }
    EXPECT_EQ(meshed.size(), 2u);
  } else {
    EXPECT_NE(error.find("KYTVolume-Exception : No tetrahedron generated : no domain of the input is kept to be "
                         "meshed"),
              std::string::npos)
        << error;
  }
}

}  // namespace
}  // namespace kyt::test
