// The scaling algorithm run by CreateMesh through the vertex step, on a master kernel
// whose surface is put in directly or imported as a host mesh: the normalisation it leaves, the parameters copied in
// normalised units, and the failures as the caller sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_fixtures.hpp"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

// Puts the innermost message into the chain that CreateMesh reports, so a test only names the
// exception it is about.
std::string Failure(const std::string& innermost) {
  return Master("A KYT Exception has been thrown while generating the mesh\n" + innermost +
                "\nKYTKernel-Exception : An error occurred in the algorithm"
                "\nKYTKernel-Exception : An error occurred in the workflow");
}

class VertexScalingRunTest : public ::testing::Test {
 protected:
  VertexScalingRunTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    // The receiver is installed before Init and emptied after it, so a test sees only messages of
    // its own calls.
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    host.Clear();
  }
  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }
  Core::helper& Helper() { return *api::MesherAccess::OwnHelper(*mesher); }
  // Runs the vertex algorithms alone, under CreateMesh, so failures come back as a status and a
  // message.
  QORMshStatus RunVertexStep() {
    return Helper().CreateMesh([&] { Helper().DispatchVertexAlgorithms(); });
  }
  // Cuts the fixed head off the workflow messages and returns the algorithm names in the order in
  // which they were queued.
  std::vector<std::string> Queued() const {
    const std::string head = Master("Populating KYT workflow with ");
    std::vector<std::string> out;
    for (const std::string& d : host.Descriptions()) {
      if (d.compare(0, head.size(), head) == 0) out.push_back(d.substr(head.size()));
    }
    return out;
  }
  std::vector<double> Coordinates() {
    const kernel::MeshStore& m = MasterKernel().mesh;
    // Returns a copy of three doubles per vertex, so a later run cannot alter the values kept for
    // comparison.
    return std::vector<double>(m.coordinates, m.coordinates + 3 * m.vertexCount);
  }

  std::unique_ptr<Core> mesher;
  HostMessages host;
};

TEST_F(VertexScalingRunTest, AnEmptyKernelFailsTheRun) {
  kernel::UserParams& p = MasterKernel().params;
  // The sizes are set although there is no mesh, so that the failure comes from the empty kernel
  // and not from a missing parameter.
  p.numericalResolution.Set(0.01);
  p.volumeMinSize.Set(0.1);
  p.volumeMaxSize.Set(1.0);
  EXPECT_EQ(RunVertexStep(), QOR_E_FAIL);
  // The complete list is queued before the first algorithm runs, so all five names appear even
  // though the scaling fails.
  EXPECT_EQ(Queued(), (std::vector<std::string>{"Vertex-Scaling", "Vertex-InitialMesh", "Vertex-InitializeSizes",
                                                "Vertex-ArmorLvl1", "Vertex-ArmorLvl2"}));
  EXPECT_TRUE(host.Has(Failure("KYTVertex-Exception : Kernel is empty")));
  EXPECT_FALSE(MasterKernel().versionedKernelInitialized);
}

TEST_F(VertexScalingRunTest, CoincidentVerticesFailTheRunAndStayAsTheyWere) {
  kernel::Bridge& k = MasterKernel();
  k.params.numericalResolution.Set(0.01);
  k.params.volumeMinSize.Set(0.1);
  k.params.volumeMaxSize.Set(1.0);
  // A host mesh of three coincident vertices forming one triangle.
  QORMshMesh* input = new QORMshMesh;
  // Host vertices are numbered from 1. With three equal points the bounding box has no extent, so
  // no scale can be drawn from it.
  for (int i = 1; i <= 3; ++i) input->AddVertex(QORMshVertexIndex{i}, 1.5, -2.0, 0.25);
  input->AddElement(QORMshElementIndex{1}, 3, 0, {1, 2, 3});
  ASSERT_EQ(Core::helper::ImportMeshWork(k, input), 1);
  const std::vector<double> input_coordinates = Coordinates();
  ASSERT_EQ(input_coordinates, (std::vector<double>{1.5, -2.0, 0.25, 1.5, -2.0, 0.25, 1.5, -2.0, 0.25}));
  EXPECT_EQ(RunVertexStep(), QOR_E_FAIL);
  EXPECT_TRUE(host.Has(Failure("KYTVertex-Exception : Input mesh contains bogus data")));
  // Exact equality, together with the factor of 1 below, shows that the failed scaling left no
  // half normalised state behind.
  EXPECT_EQ(Coordinates(), input_coordinates);
  EXPECT_EQ(k.mesh.normFactor[0], 1.0);
  EXPECT_FALSE(k.versionedKernelInitialized);
  ASSERT_EQ(mesher->Reset(), QOR_S_OK);  // the bridge forgets the mesh before it goes
  input->Release();
}

// The fandisk surface, imported as a host mesh, at resolution 0, sizes a thousandth and a
// tenth of its diagonal.
TEST_F(VertexScalingRunTest, TheSurfaceIsNormalisedAndTheSizesFollowTheScale) {
  const std::string path = std::string(KYT_DATA_DIR) + "/meshes/cgal/fandisk.off";
  const OffMesh off = ReadOffFile(path);
  const std::unique_ptr<QORMshMesh> input = ReadOffHostMesh(path);
  kernel::Bridge& k = MasterKernel();
  ASSERT_EQ(Core::helper::ImportMeshWork(k, input.get()), 1);
  const double diagonal = off.Diagonal();
  k.params.numericalResolution.Set(0.0);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 10);

  ASSERT_EQ(RunVertexStep(), QOR_S_OK);
  const kernel::MeshStore& m = k.mesh;
  const double s = m.normFactor[0];
  int exponent = 0;
  // frexp returns a fraction from 0.5 up to but not including 1, and exactly 0.5 only for a power
  // of two: 8 is 0.5 x 2^4, while 5 is 0.625 x 2^3. Such a factor scales coordinates without
  // rounding.
  EXPECT_EQ(std::frexp(s, &exponent), 0.5) << "one power of two";
  EXPECT_EQ(m.normFactor[1], s);
  EXPECT_EQ(m.normFactor[2], s);
  const double side = m.inputBoxSize[0];
  // The input keeps ids 1..n; the cube's corners and the armor come after it.
  ASSERT_GT(m.vertexCount, off.VertexCount());
  for (int v = 0; v < off.VertexCount(); ++v) {
    ASSERT_EQ(m.vertexFlags[v] & kernel::kVertexKindMask, kernel::kKindSurface);
    for (int i = 0; i < 3; ++i) {
      const double x = m.coordinates[3 * v + i];
      // Strictly inside the cube, whereas the box of the surface may be touched, as its outermost
      // vertices define it.
      ASSERT_GT(x, 0.0);
      ASSERT_LT(x, side);
      ASSERT_GE(x, m.boxMin[i]);
      ASSERT_LE(x, m.boxMax[i]);
      // Undoes the normalisation: a stored coordinate is input x s + offset, so subtracting the
      // offset and dividing by s must give back the OFF value.
      ASSERT_NEAR((x - m.normOffset[i]) / s, off.coordinates[3 * v + i], 1e-12 * diagonal) << v;
    }
  }
  EXPECT_EQ(m.options.volumeMinSize, diagonal / 1000 * s);
  EXPECT_TRUE(k.versionedKernelInitialized);

  // Copied by value because m refers to the live mesh and would show the state after the second
  // run.
  const std::vector<double> record = {m.normOffset[0], m.normOffset[1], m.normOffset[2], s,
                                      m.boxMin[0],     m.boxMax[2],     side};
  ASSERT_EQ(mesher->Reset(), QOR_S_OK);
  // Needed so that the algorithms queued by the first run are not counted again.
  host.Clear();
  ASSERT_EQ(RunVertexStep(), QOR_S_OK);
  const std::vector<std::string> queued = Queued();
  // The mesh is already normalised, so a second run must not queue the scaling again. The exact
  // comparison that follows confirms that offset, factor and box are unchanged.
  EXPECT_EQ(std::count(queued.begin(), queued.end(), "Vertex-Scaling"), 0);
  EXPECT_EQ(record, (std::vector<double>{m.normOffset[0], m.normOffset[1], m.normOffset[2], m.normFactor[0],
                                         m.boxMin[0], m.boxMax[2], m.inputBoxSize[0]}));
}

}  // namespace
}  // namespace kyt::test
