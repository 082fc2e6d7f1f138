// The NRU finalisation through the real caller: a polyhedral body of one volume run with
// ResilientInsertion on, one of its recovered triangles made missing just before the
// finalisation (the face it lies on split at its centroid, as a recovery that failed
// leaves it). The body's domain goes through the corrective wrap and is closed again.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "bridge/bridge.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/polyhedral/poly_builders.h"
#include "kernel/operations/faces/face_ops.hpp"
#include "kernel/operations/kernel_ref.hpp"
#include "kernel/operations/shell_swap_options.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/nru_closure.hpp"
#include "support/recovery_checker.hpp"
#include "surface/insertion/driver/nru_finalisation.hpp"
#include "surface/insertion/jobs/insertion_jobs.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
namespace Insertion = surface::Insertion;
namespace KernelMesh = kernel::KernelMesh;

double FilledVolume(const kernel::Kernel& k) {
  long double six = 0;
  for (int t = 1; t <= k.mesh.tetraCount; ++t) {
    if (kernel::IsLiveTetra(k.mesh, t)) six += TetraVolume6Exact(k, t);
  }
  return static_cast<double>(six / 6);
}

// What the hooks saw: the domain made open, the triangle made missing, the tetrahedra
// the domain's wrap found interior, the closing rules' faults, the volume before.
struct Unrecovered {
  int domain = 0, triangle = 0;
  double volume = 0;
  Insertion::NruFinalisationProbe probe;
  std::vector<int> interior;
  std::vector<std::string> faults;
  bool wrapped = false;
};

// Splits at its centroid the face of the first live triangle with an explicit domain on a
// side, and puts the triangle on the missing list.
void MakeOneTriangleMissing(kernel::Kernel& k, surface::EntitySet& missing, Unrecovered& u) {
  kernel::MeshStore& m = k.mesh;
  u.volume = FilledVolume(k);
  for (int i = 1; i <= m.triangleCount && u.triangle == 0; ++i) {
    if (kernel::IsTriangleDeleted(m, i) || m.triangleSideDomains[0] == nullptr) continue;
    int d = 0;
    for (int side = 0; side < 2 && d == 0; ++side) {
      const int s = kernel::TriangleSideDomain(m, i, side);
      if (s != 0 && !kernel::TopoModel::IsDomainImplicit(k, s)) d = s;
    }
    if (d == 0) continue;
    for (int t = 1; t <= m.tetraCount && u.triangle == 0; ++t) {
      if (!kernel::IsLiveTetra(m, t)) continue;
      for (int f = 1; f <= 4; ++f) {
        if (KernelMesh::GetTetraFaceTriangle(k, t, f) != i) continue;
        const int* tv = kernel::TriangleVertices(m, i);
        double c[3] = {0, 0, 0};
        for (int a = 0; a < 3; ++a) {
          for (int j = 0; j < 3; ++j) c[a] += kernel::VertexPoint(m, tv[j])[a] / 3;
        }
        const int p = AddVertex(k, c[0], c[1], c[2], kernel::kKindVolume);
        kernel::KernelRef ref(&k);
        kernel::ShellSwapOptions options;
        int split = 0;
        ASSERT_EQ(KernelMesh::SplitTetraFace(&ref, t, f, p, 0, &options, &split), 0);
        ASSERT_EQ(split, 1) << "the face split was refused";
        u.domain = d;
        u.triangle = i;
        break;
      }
    }
  }
  ASSERT_NE(u.triangle, 0) << "no recovered triangle with an explicit domain";
  surface::EntitySet::AddMissingTriangle(missing, u.triangle);
  Insertion::SetNruFinalisationProbe(&u.probe);
}

void CheckTheClosure(kernel::Kernel& k, Unrecovered& u) {
  Insertion::SetNruFinalisationProbe(nullptr);
  for (const Insertion::NruFinalisationProbe::Wrapped& w : u.probe.wrapped) {
    if (w.domain != u.domain) continue;
    u.wrapped = true;
    u.interior = w.interior;
    u.faults = CheckNruClosure(k, u.domain, w.interior).faults;
  }
}

class NruFinalisationRun : public ::testing::TestWithParam<bool> {
 protected:
  ~NruFinalisationRun() override {
    Insertion::SetFinalisationHooksForTesting(std::nullopt);
    Insertion::SetNruFinalisationProbe(nullptr);
  }
  MesherRun run;
};

// Parameter: the whole road (true) or the steps up to the surface insertion (false, so
// that the recovery's result can be read from the kernel).
TEST_P(NruFinalisationRun, APolyhedralBodyWithAnUnrecoveredTriangleIsWrappedAndClosed) {
  const bool wholeRoad = GetParam();
  Core& mesher = *run.mesher;
  Core::helper& helper = run.Helper();
  HostMessages& host = run.host;
  mesher.SetNumericalResolution(1e-6);
  mesher.SetVolumeMinSize(0.2);
  mesher.SetVolumeMaxSize(0.5);
  mesher.SetResilientInsertion(true);
  const std::unique_ptr<QORPolyBody, void (*)(QORPolyBody*)> poly(QORPolyBuilders::MakeCube(),
                                                                  [](QORPolyBody* p) { p->Release(); });
  ASSERT_EQ(helper.ImportPolyBody(*poly), 1u);
  Unrecovered u;
  Insertion::SetFinalisationHooksForTesting(Insertion::FinalisationHooks{
      [&](kernel::Kernel& k, surface::EntitySet& missing) { MakeOneTriangleMissing(k, missing, u); },
      [&](kernel::Kernel& k) { CheckTheClosure(k, u); }});

  const QORMshStatus status = helper.CreateMesh([&] {
    helper.DispatchCADAlgorithms();
    helper.DispatchVertexAlgorithms();
    helper.DispatchSurfaceAlgorithms();
    if (wholeRoad) helper.DispatchVolumeAlgorithms();
  });
  Insertion::SetFinalisationHooksForTesting(std::nullopt);
  EXPECT_EQ(status, QOR_S_OK) << host.Tail(8);
  ASSERT_NE(u.triangle, 0);
  EXPECT_TRUE(host.Mentions(" Wrapping domain " + std::to_string(u.domain) + " to finalize NRU")) << host.Tail(8);
  EXPECT_TRUE(host.Mentions("   Created "));
  EXPECT_TRUE(host.Mentions(" Performed "));
  ASSERT_TRUE(u.wrapped);
  EXPECT_FALSE(u.interior.empty());
  for (const std::string& fault : u.faults) ADD_FAILURE() << fault;
  if (wholeRoad) {
    EXPECT_MESH_VALID(run.MasterKernel());
  } else {
    // The surface step's result: every live triangle a face (the missing one removed),
    // the tetrahedra still filling what they filled, every vertex held.
    EXPECT_TRUE(FindMissingEntities(run.MasterKernel()).triangles.empty());
    InvariantReport report;
    CheckVolumes(run.MasterKernel(), u.volume, report);
    CheckNoOrphans(run.MasterKernel(), report);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, NruFinalisationRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "WholeRoad" : "UpToTheSurface");
                         });

}  // namespace
}  // namespace kyt::test
