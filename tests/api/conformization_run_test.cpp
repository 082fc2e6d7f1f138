// "Volume-Conformization" on a cube whose six faces are quadrangles, through the dispatches
// of a whole run, and with a test double of the last chance's optimisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/volume_conformization.hpp"
#include "engine/algorithms/volume_consolidate_sizes.hpp"
#include "engine/algorithms/volume_regular.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "volume/complexes/pyramid_measures.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/mesh/container_walk.h"
#include "support/conformity_checks.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
namespace KM = kernel::KernelMesh;

// The last chance's schedule planting a code.
template <int Code>
class PlantedConformization : public volume::Conformization<Sched> {
 public:
  using volume::Conformization<Sched>::Conformization;
  int Optimize(volume::VolumeOptimizer&) override { return Code; }
};

class ConformizationRun : public ::testing::Test, protected MesherRun {
 protected:
  // data/gamma/cube_quad.mesh, the cube [-1, 1]^3 as six quadrangles, with the sizes of the
  // job runner's tests (d the box diagonal; "VolumeMaxSize" d / `fill`).
  void ImportQuadCube(double fill = 20) {
    quads.reset(ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/cube_quad.mesh"));
    ASSERT_NE(quads, nullptr);
    kernel::Bridge& k = MasterKernel();
    ASSERT_EQ(Core::helper::ImportMeshWork(k, quads.get()), 1);
    const double d = 2.0 * std::sqrt(3.0);
    k.params.numericalResolution.Set(d * 1e-6);
    k.params.volumeMinSize.Set(d / 1000);
    k.params.volumeMaxSize.Set(d / fill);
  }
  // A prism over a dart, its six faces quadrangles kept as such: the darts (0, 0), (2, 0),
  // (0.5, 0.5), (0, 2) at z = 0 and z = 1, their diagonal from the first corner to the
  // reflex one, and four rectangles. No apex over a dart gives a pyramid of positive
  // quality, so the last chance always runs and the darts stay non-conformal.
  void ImportDartPrism() {
    test::OffMesh prism;
    const double dart[4][2] = {{0, 0}, {2, 0}, {0.5, 0.5}, {0, 2}};
    for (const double z : {0.0, 1.0}) {
      for (const auto& p : dart) prism.coordinates.insert(prism.coordinates.end(), {p[0], p[1], z});
    }
    prism.faces = {{0, 3, 2, 1}, {4, 5, 6, 7}};
    for (int i = 0; i < 4; ++i) prism.faces.push_back({i, (i + 1) % 4, (i + 1) % 4 + 4, i + 4});
    Import(prism, {}, true);
  }
  // Each quad has its pyramid, whose base is the quad, and no complex is left without
  // tetrahedra.
  void ExpectAPyramidOnEachQuad() {
    kernel::Bridge& k = MasterKernel();
    EXPECT_EQ(Logged("Cannot build a conformal mesh"), 0);
    EXPECT_MESH_CONFORMAL(k);
    EXPECT_MESH_VALID(k);
    // Six pyramids, their bases the six quads.
    kernel::IntList* face = kernel::IntList::Create(8);
    kernel::IntList* quad = kernel::IntList::Create(8);
    std::vector<int> bases;
    for (int c = 1; c <= KM::ComplexCount(k); ++c) {
      if (KM::IsComplexDeleted(k, c)) continue;
      ASSERT_NE(KM::GetFirstTetraOfComplex(k, c), 0) << c;
      ASSERT_EQ(KM::GetComplexKind(k, c), kernel::kComplexPyramid) << c;
      ASSERT_EQ(KM::GetComplexFaceVertices(k, c, 1, face), 0);
      for (int q = 1; q <= KM::SurfaceComplexCount(k); ++q) {
        if (KM::IsSurfaceComplexDeleted(k, q)) continue;
        ASSERT_EQ(KM::GetSurfaceComplexVertices(k, q, quad), 0);
        if (volume::SameVertexSet(face, quad)) bases.push_back(q);
      }
    }
    kernel::IntList::Free(quad);
    kernel::IntList::Free(face);
    std::sort(bases.begin(), bases.end());
    EXPECT_EQ(bases, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  }
  template <class Step>
  QORMshStatus RunWithConformization() {
    using Sizes = volume::Decorator<volume::ConsolidateSizesAlgorithm<Sched>, Sched>;
    using Regular = volume::Decorator<volume::RegularAlgorithm<Sched>, Sched>;
    using Conform = volume::Decorator<Step, Sched>;
    return Helper().CreateMesh([&] {
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
      Core::HelperBlock& block = *BlockOf(*mesher);
      block.workflow.GetBank().LoadAlgo<Sizes>();
      block.workflow.GetBank().LoadAlgo<Regular>();
      block.workflow.GetBank().LoadAlgo<Conform>();
      block.workflow.Populate(std::make_unique<Sizes>(&block.scheduler));
      block.workflow.Populate(std::make_unique<Regular>(&block.scheduler));
      block.workflow.Populate(std::make_unique<Conform>(&block.scheduler));
    });
  }

  std::unique_ptr<QORMshMesh> quads;
};

TEST_F(ConformizationRun, TheQuadCubeRunsThroughTheStepAndNeverEndsSilentlyNonConformal) {
  ImportQuadCube();
  const QORMshStatus s = RunAllAlgorithms();
  if (s != QOR_S_OK) {
    for (const std::string& d : host.Descriptions()) std::cerr << d << "\n";
  }
  ASSERT_EQ(s, QOR_S_OK);
  EXPECT_EQ(Ran("Volume-Conformization"), 1);
  EXPECT_EQ(Logged("Enforcing surface complex conformity ..."), 1);
  kernel::Bridge& k = MasterKernel();
  EXPECT_MESH_VALID(k);
  // A mesh left non-conformal is always reported, once.
  if (!CheckConformity(k).ok()) {
    EXPECT_EQ(Logged("Cannot build a conformal mesh"), 1);
  } else {
    EXPECT_EQ(Logged("Cannot build a conformal mesh"), 0);
  }
  // The purge leaves no complex without its tetrahedra or triangles.
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    EXPECT_TRUE(KM::IsComplexDeleted(k, c) || KM::GetFirstTetraOfComplex(k, c) != 0) << c;
  }
  for (int c = 1; c <= KM::SurfaceComplexCount(k); ++c) {
    EXPECT_TRUE(KM::IsSurfaceComplexDeleted(k, c) || KM::GetFirstTriangleOfSurfaceComplex(k, c) != 0) << c;
  }
}

// Each quad gets its pyramid, the pyramid's base is the quad, and no complex is left
// without tetrahedra. With a fill no finer than a quarter of the diagonal no fill vertex
// lies under the apexes (at a tenth of the quad's side); at d / 20 the fill lies within a
// few thousandths of the side over every quad, and the recovery clears it from between
// each quad and its apex.
TEST_F(ConformizationRun, TheQuadCubeWithACoarseFillGetsAPyramidOnEachQuad) {
  ImportQuadCube(4);
  ASSERT_EQ(RunAllAlgorithms(), QOR_S_OK);
  ExpectAPyramidOnEachQuad();
}

TEST_F(ConformizationRun, TheQuadCubeWithAFineFillGetsAPyramidOnEachQuad) {
  ImportQuadCube(20);
  ASSERT_EQ(RunAllAlgorithms(), QOR_S_OK);
  ExpectAPyramidOnEachQuad();
}


// The Cartesian core's hexahedra made conformal by the complex stage: the cube with
// "ElementGeneration" 2 and the sizes of the job runner's run (d the box diagonal). The
// core makes no surface quad, so the surface stage has nothing to do.
TEST_F(ConformizationRun, TheCartesianCoreOfTheCubeEndsConformal) {
  const double d = Import("cube.off");
  kernel::Bridge& k = MasterKernel();
  k.params.numericalResolution.Set(d * 1e-6);
  k.params.volumeMinSize.Set(d / 1000);
  k.params.volumeMaxSize.Set(d / 8);
  k.params.elementGeneration.Set(2);
  const QORMshStatus s = RunAllAlgorithms();
  if (s != QOR_S_OK) {
    for (const std::string& line : host.Descriptions()) std::cerr << line << "\n";
  }
  ASSERT_EQ(s, QOR_S_OK);
  EXPECT_EQ(Ran("Volume-CartesianCore"), 1);
  EXPECT_EQ(Ran("Volume-Conformization"), 1);
  EXPECT_EQ(Logged("Enforcing complex conformity ..."), 1);
  EXPECT_EQ(Logged("Cannot build a conformal mesh"), 0);
  EXPECT_EQ(Logged("Last chance for surface conformisation"), 0);
  int hexahedra = 0, pyramids = 0;
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    if (KM::IsComplexDeleted(k, c) || KM::GetFirstTetraOfComplex(k, c) == 0) continue;
    hexahedra += KM::GetComplexKind(k, c) == kernel::kComplexHexahedron ? 1 : 0;
    pyramids += KM::GetComplexKind(k, c) == kernel::kComplexPyramid ? 1 : 0;
  }
  EXPECT_GT(hexahedra, 0);
  EXPECT_GT(pyramids, 0);
  EXPECT_MESH_CONFORMAL(k);
  EXPECT_MESH_VALID(k);
  // The whole model's mesh lists each of them once as its element.
  QORIMshMesh* all = Helper().Export();
  ASSERT_NE(all, nullptr);
  QORMshElementsContainer* elements = all->NewElementsContainer();
  ASSERT_NE(elements, nullptr);
  int listedHexahedra = 0, listedPyramids = 0;
  EXPECT_TRUE(QORMshWalkContainer(*elements, [&](QORMshElementIndex, const QORMshElement& e) {
    listedHexahedra += e.type == 9 ? 1 : 0;
    listedPyramids += e.type == 13 ? 1 : 0;
  }));
  elements->Release();
  all->Release();
  EXPECT_EQ(listedHexahedra, hexahedra);
  EXPECT_EQ(listedPyramids, pyramids);
}

TEST_F(ConformizationRun, OutOfMemoryInTheLastChanceFailsTheRun) {
  ImportDartPrism();
  const QORMshStatus s = RunWithConformization<PlantedConformization<-5>>();
  EXPECT_EQ(Logged("Last chance for surface conformisation"), 1);
  EXPECT_EQ(s, QOR_E_OUTOFMEMORY);
  EXPECT_GE(Logged("Not enough memory to generate the mesh"), 1);
}

TEST_F(ConformizationRun, AnEarlyEndOfTheLastChanceIsAWarningAndTheStepGoesOn) {
  ImportDartPrism();
  const QORMshStatus s = RunWithConformization<PlantedConformization<3>>();
  ASSERT_EQ(s, QOR_S_OK);
  EXPECT_EQ(Logged("Last chance for surface conformisation"), 1);
  EXPECT_EQ(Logged("Volume optimization ended early (code 3)"), 1);
  // The two darts' inner sides, each reported, then the step's one warning.
  EXPECT_EQ(Logged("Non conformal quad"), 2);
  EXPECT_EQ(Logged("Cannot build a conformal mesh"), 1);
  EXPECT_MESH_VALID(MasterKernel());
}

}  // namespace
}  // namespace kyt::test
