// "Volume-CartesianCore" inside the volume decorator, after the sizes' consolidation, on
// the cube of side 2 through the vertex and surface dispatches.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "engine/algorithms/volume_cartesian_core.hpp"
#include "engine/algorithms/volume_consolidate_sizes.hpp"
#include "engine/step_decorator.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/geometry/orientation.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "support/complex_filling.hpp"
#include "support/mesh_validator.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using Sched = Core::HelperBlock::Sched;
using Sizes = volume::Decorator<volume::ConsolidateSizesAlgorithm<Sched>, Sched>;
using Cartesian = volume::Decorator<volume::CartesianCore<Sched>, Sched>;
namespace KM = kernel::KernelMesh;

class CartesianCoreRun : public ::testing::Test, protected MesherRun {};

TEST_F(CartesianCoreRun, EveryHexahedronLeftFillsItsCellExactly) {
  Import("cube.off");
  kernel::Bridge& k = MasterKernel();
  // Four and a half cells fit along the side of 2, as 2 / (2 / 4.5) = 4.5, so four whole blocks go
  // on each axis. That gives the "nBloc" lines of 4 and the 4 * 4 * 4 = 64 complexes expected
  // below.
  const double h = 2.0 / 4.5;
  k.params.volumeMaxSize.Set(h);
  k.params.elementGeneration.Set(2);
  ASSERT_EQ(Helper().CreateMesh([&] {
    Helper().DispatchVertexAlgorithms();
    Helper().DispatchSurfaceAlgorithms();
  }),
            QOR_S_OK);
  // Drops the messages of the vertex and surface run, so the lines searched below can only come
  // from the volume run.
  host.Clear();
  const QORMshStatus s = Helper().CreateMesh([&] {
    Core::HelperBlock& block = *BlockOf(*mesher);
    block.workflow.GetBank().LoadAlgo<Sizes>();
    block.workflow.GetBank().LoadAlgo<Cartesian>();
    // The sizes must be queued before the core: steps run in the order of these calls.
    block.workflow.Populate(std::make_unique<Sizes>(&block.scheduler));
    block.workflow.Populate(std::make_unique<Cartesian>(&block.scheduler));
  });
  if (s != QOR_S_OK) {
    for (const std::string& d : host.Descriptions()) std::cerr << d << "\n";
  }
  ASSERT_EQ(s, QOR_S_OK);
  ASSERT_EQ(Ran("Volume-CartesianCore"), 1);
  const std::vector<std::string> all = host.Descriptions();
  for (const char* line : {"nBlocX : 4", "nBlocY : 4", "nBlocZ : 4", "complex proposed : 64"}) {
    EXPECT_NE(std::find(all.begin(), all.end(), Master(line)), all.end()) << line;
  }
  // The volumes below come from the kernel's own vertex coordinates, so the cell side is brought
  // to their scale first.
  const double scaled = h * k.mesh.normFactor[0];
  kernel::IntList* tetras = kernel::IntList::Create(16);
  int kept = 0;
  for (int c = 1; c <= KM::ComplexCount(k); ++c) {
    if (KM::IsComplexDeleted(k, c) || KM::GetFirstTetraOfComplex(k, c) == 0) continue;
    ++kept;
    EXPECT_COMPLEX_FILLED(k, c);
    ASSERT_EQ(KM::GetComplexTetras(k, c, tetras), 0);
    double volume = 0.0;
    for (int i = 1; i <= tetras->count; ++i) {
      const int* tv = TetraVertices(k.mesh, kernel::IntList::At(tetras, i));
      // The oriented volume of four points is six times that of the tetrahedron. The terms keep
      // their sign, so an inverted tetrahedron lowers the sum instead of hiding in it.
      volume += kernel::OrientedVolume(VertexPoint(k.mesh, tv[0]), VertexPoint(k.mesh, tv[1]),
                                       VertexPoint(k.mesh, tv[2]), VertexPoint(k.mesh, tv[3])) /
                6.0;
    }
    EXPECT_NEAR(volume, scaled * scaled * scaled, 1e-9 * scaled * scaled * scaled) << c;
  }
  kernel::IntList::Free(tetras);
  // Without this the loop would also pass if every complex had been skipped as deleted or empty.
  EXPECT_GT(kept, 0);
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::test
