// Whole runs steered by recorded constraints: a box on one face of an imported box and a
// uniform boundary layer on the body each change the plan the dispatch operations queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "host/gamma/gamma_mesh.h"
#include "host/geometry/builders.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

class ConstraintRunsTest : public ::testing::Test {
 protected:
  ConstraintRunsTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    mesher->SetVolumeMinSize(0.2);
    mesher->SetVolumeMaxSize(0.5);
    Kernel().params.numericalResolution.Set(1e-6);
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    body = QORGeoBuilders::MakeBox(factory, lo, hi);
    EXPECT_EQ(Core::helper::ImportBodyWork(Kernel(), body), 1);
    host.Clear();
  }
  kernel::Bridge& Kernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }
  QORMshStatus Run() {
    return Helper().CreateMesh([&] {
      Helper().DispatchCADAlgorithms();
      Helper().DispatchVertexAlgorithms();
      Helper().DispatchSurfaceAlgorithms();
      Helper().DispatchVolumeAlgorithms();
    });
  }
  // The last lines sent, to show why a run failed.
  std::string Tail() const { return host.Tail(); }
  bool Queued(const std::string& step) const {
    return host.Has(Master("Populating KYT workflow with " + step));
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  QORGeoFactory factory;
  QORBody* body = nullptr;
};

TEST_F(ConstraintRunsTest, ABoxOnOneFaceQueuesTheBoxSteps) {
  ASSERT_FALSE(Kernel().cad.handleFaces.empty());
  kernel::UserConstraints::AddBoxConstraint_Face(Kernel(), Kernel().cad.handleFaces.begin()->second);
  EXPECT_EQ(Run(), QOR_S_OK) << Tail();
  EXPECT_TRUE(Queued("Vertex-ArmorLvl3")) << Tail();
  EXPECT_TRUE(Queued("Volume-BoxOptimization"));
  EXPECT_TRUE(host.Mentions("CFD-Box optimization")) << Tail();
}

TEST_F(ConstraintRunsTest, AUniformLayerOnTheBodyQueuesTheLayerStepsAndMixedElements) {
  kernel::UserConstraints::AddBoundaryLayerUniformConstraint_Body(Kernel(), body, 0.01, 2, false);
  // The layers need an anisotropic metric propagated toward isotropic.
  mesher->SetMetric(QORMshKYTMetricAnisotropic);
  mesher->SetMetricPropagation(QORMshKYTMetricPropagationTowardIsotropic);
  EXPECT_EQ(Run(), QOR_S_OK) << Tail();
  EXPECT_TRUE(Queued("Volume-BoundaryLayers")) << Tail();
  EXPECT_TRUE(Queued("Volume-Conformization"));
  EXPECT_TRUE(host.Mentions("Inserting volume boundary layers")) << Tail();
  EXPECT_TRUE(host.Mentions("Inserting layer 1")) << Tail();
  EXPECT_TRUE(Kernel().mesh.options.mixedElements);
}

// Without a body: the two-domain tetrahedral cube imported as a mesh, with a morphing target
// on one of its vertices.
class MorphingRunTest : public ::testing::Test {
 protected:
  MorphingRunTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    kernel::UserParams& p = Kernel().params;
    p.numericalResolution.Set(1e-6);
    p.volumeMinSize.Set(0.1);
    p.volumeMaxSize.Set(1.0);
    p.surfaceOptimizationSliver.Set(0.3);  // would queue the surface optimization
    host.Clear();
  }
  kernel::Bridge& Kernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }

  std::unique_ptr<Core> mesher;
  HostMessages host;
};

TEST_F(MorphingRunTest, AMorphingTargetEndsTheSurfacePlanAndQueuesTheMorphing) {
  QORMshMesh* cube = ReadGammaMesh(std::string(KYT_DATA_DIR) + "/gamma/two_domain_cube.mesh");
  ASSERT_NE(cube, nullptr);
  ASSERT_EQ(Core::helper::ImportMeshWork(Kernel(), cube), 1);
  kernel::UserConstraints::AddVertexMorphingConstraint_MeshVertex(Kernel(), cube, QORMshVertexIndex{1},
                                                                  {0.0, 0.0, 0.05});
  ASSERT_TRUE(Kernel().constraints.HasMorphingConstraints());
  const QORMshStatus status = Helper().CreateMesh([&] {
    Helper().DispatchCADAlgorithms();
    Helper().DispatchVertexAlgorithms();
    Helper().DispatchSurfaceAlgorithms();
    Helper().DispatchVolumeAlgorithms();
  });
  const std::vector<std::string> all = host.Descriptions();
  std::string tail;
  for (std::size_t i = all.size() > 4 ? all.size() - 4 : 0; i < all.size(); ++i) tail += all[i] + "\n";
  // The cube's tetrahedra are imported; the morphing finds no crack front at the
  // requested vertex: the run fails there.
  EXPECT_EQ(status, QOR_E_FAIL) << tail;
  EXPECT_NE(tail.find("ERROR while morphing mesh"), std::string::npos) << tail;
  EXPECT_TRUE(host.Has(Master("Failed to get vertex constraints\n"))) << tail;
  EXPECT_TRUE(host.Has(Master("Trying to import volume ..."))) << tail;
  EXPECT_FALSE(host.Has(Master("Populating KYT workflow with Surface-Optimization")));
  EXPECT_TRUE(host.Has(Master("Populating KYT workflow with Volume-CrackFrontMorphing"))) << tail;
  cube->Release();
}

}  // namespace
}  // namespace kyt::test
