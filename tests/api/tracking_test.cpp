// Track on a real mesher: the imported index as the key with its mesh, the numbering of
// elements (edges, then triangles), and the tracker mapping built once until released.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/host_release.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/mesh/mesh.h"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using kernel::Released;
using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;

// Two imported meshes of two vertices each.
class TrackingTest : public ::testing::Test {
 protected:
  // Both meshes get the same indices and coordinates, so only the mesh pointer can tell their keys
  // apart. Init is checked with EXPECT because ASSERT returns from the function, which a
  // constructor does not allow. The final clear leaves the tests to count their own messages only.
  TrackingTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
    for (QORMshMesh* m : {first.get(), second.get()}) {
      m->AddVertex(VI(1), 0, 0, 0);
      m->AddVertex(VI(2), 1, 0, 0);
      Core::helper::ImportMeshWork(Master(), m);
    }
    host.Clear();
  }
  kernel::Bridge& Master() { return BlockOf(*mesher)->Master(); }
  int Logged(const std::string& text) const {
    int n = 0;
    for (const std::string& d : host.Descriptions()) n += d == kyt::test::Master(text);
    return n;
  }

  // Declared before the mesher, so the meshes are destroyed after it and the pointers it holds as
  // keys stay valid for its whole life.
  Released<QORMshMesh> first{new QORMshMesh()};
  Released<QORMshMesh> second{new QORMshMesh()};
  std::unique_ptr<Core> mesher;
  HostMessages host;
};

// A null mesh gives a message and index 0 for each overload, not an exception, unlike an index
// without a handle in the next test.
TEST_F(TrackingTest, ANullMeshIsReportedAndAnswersZero) {
  EXPECT_EQ(mesher->Track(nullptr, VI(1)), VI(0));
  EXPECT_EQ(mesher->Track(nullptr, EI(1)), EI(0));
  EXPECT_EQ(Logged("Invalid mesh"), 2);
  EXPECT_EQ(host.Messages().front().severity, 2);
}

TEST_F(TrackingTest, TheIndexIsKeyedWithItsMesh) {
  // The expected kernel vertex is read from the import's own record, not assumed to equal the host
  // index 2.
  const int v = Master().meshFrames.at(first.get()).vertices.at(2);
  // Registers the handle that Track looks up. The second mesh was imported too, but its vertex 2
  // never gets a handle, and so Track throws for it below.
  Master().GetVertexIndexHandle(first.get(), VI(2));
  EXPECT_EQ(mesher->Track(first.get(), VI(2)), VI(v));
  for (const auto& call : {std::function<void()>([&] { mesher->Track(second.get(), VI(2)); }),
                           std::function<void()>([&] { mesher->Track(first.get(), EI(2)); })}) {
    EXPECT_THROW(call(), kernel::BridgeException);
  }
  EXPECT_EQ(ExceptionText([&] { mesher->Track(second.get(), VI(2)); }),
            "KYTKernelBridge-Exception : VertexIndex not imported");
  EXPECT_EQ(ExceptionText([&] { mesher->Track(first.get(), EI(2)); }),
            "KYTKernelBridge-Exception : ElementIndex not imported");
}

TEST_F(TrackingTest, ElementsCountTheKernelEdgesBeforeItsTriangles) {
  kernel::Bridge& b = Master();
  // Forty edges come first in the element numbering, so triangle t is answered as 40 + t.
  for (int e = 0; e < 40; ++e) kernel::KernelMesh::AppendEdge(b);
  for (int t = 0; t < 5; ++t) kernel::KernelMesh::AppendTriangle(b);
  // Input elements 10, 11 and 12 of the first mesh, as a tracker constraint registers
  // them: carried by triangle 3, by edge 7, and by nothing any more.
  const int onTriangle = b.NextHandle(), onEdge = b.NextHandle(), gone = b.NextHandle();
  b.meshRegistry.elementIndexHandles[{EI(10), first.get()}] = kernel::Handle<int>{onTriangle};
  b.meshRegistry.elementIndexHandles[{EI(11), first.get()}] = kernel::Handle<int>{onEdge};
  b.meshRegistry.elementIndexHandles[{EI(12), first.get()}] = kernel::Handle<int>{gone};
  // One slot per triangle, 0 meaning that nothing is tracked there. Slot 2 is triangle 3 and, in
  // the edge vector, slot 6 is edge 7.
  b.vectors.triangleTracking.assign(5, 0);
  b.vectors.triangleTracking[2] = onTriangle;
  b.vectors.edgeTracking.assign(40, 0);
  b.vectors.edgeTracking[6] = onEdge;

  // Triangle 3 is answered as 40 + 3 = 43, while edge 7 keeps its number.
  EXPECT_EQ(mesher->Track(first.get(), EI(10)), EI(43));
  EXPECT_EQ(mesher->Track(first.get(), EI(11)), EI(7));
  // A registered handle that no edge or triangle carries gives 0; only an unregistered index
  // throws.
  EXPECT_EQ(mesher->Track(first.get(), EI(12)), EI(0));
  EXPECT_EQ(mesher->Track(first.get(), EI(10)), EI(43));
  EXPECT_EQ(Logged("Request tracker mapping"), 1);
  // The mapping request is the sole message, so the lost element is answered with 0 silently.
  EXPECT_EQ(host.Descriptions().size(), 1u);
}

TEST_F(TrackingTest, TheMappingIsBuiltOnceUntilSleepOrResetReleasesIt) {
  Master().GetVertexIndexHandle(first.get(), VI(1));
  mesher->Track(first.get(), VI(1));
  mesher->Track(first.get(), VI(1));
  EXPECT_EQ(Logged("Request tracker mapping"), 1);
  // Sleep drops the mapping but keeps the import and the handle: the next Track works without
  // registering anything again.
  mesher->Sleep();
  EXPECT_EQ(Logged("Release tracker mapping"), 1);
  mesher->Track(first.get(), VI(1));
  EXPECT_EQ(Logged("Request tracker mapping"), 2);
  mesher->Reset();
  EXPECT_EQ(Logged("Release tracker mapping"), 2);
  EXPECT_FALSE(Master().topology.tracker.done);
  // The reset forgot the import: imported again, the vertex is tracked through a new mapping.
  Core::helper::ImportMeshWork(Master(), first.get());
  // The handle went with the reset as well, so importing alone is not enough for Track.
  Master().GetVertexIndexHandle(first.get(), VI(1));
  mesher->Track(first.get(), VI(1));
  EXPECT_EQ(Logged("Request tracker mapping"), 3);
}

}  // namespace
}  // namespace kyt::test
