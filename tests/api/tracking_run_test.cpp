// Track after a whole vertex-step run on fandisk: tracked input vertices are found at
// their input positions, tracked input triangles at the kernel triangle carrying their
// handle (numbered after the kernel's edges), through one tracker mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/mesher_run.hpp"
#include "foundation/storage/mesh_storage.hpp"

namespace kyt::test {
namespace {

using VI = QORMshVertexIndex;
using EI = QORMshElementIndex;

class TrackingRunTest : public ::testing::Test, protected MesherRun {
 protected:
  // Counts whole descriptions equal to the text as Master() decorates it; a message that merely
  // contains the text is not counted.
  int Logged(const std::string& text) const {
    const std::vector<std::string> all = host.Descriptions();
    return static_cast<int>(std::count(all.begin(), all.end(), Master(text)));
  }
};

TEST_F(TrackingRunTest, TrackedVerticesAndTrianglesOfFandiskAreFoundAfterTheVertexStep) {
  Import("fandisk.off");
  // 100 vertices and 100 triangles spread over the file (1-based host indices).
  const int vertexStep = off.VertexCount() / 100, triangleStep = off.FaceCount() / 100;
  // With fewer than 100 entries the step would be 0 and all hundred picks would be index 1.
  ASSERT_GT(vertexStep, 0);
  ASSERT_GT(triangleStep, 0);
  std::vector<int> vertices, triangles;
  for (int i = 0; i < 100; ++i) {
    // The last pick stays in the file: 250 entries give a step of 2 and the indices 1, 3, up to
    // 199.
    vertices.push_back(1 + i * vertexStep);
    triangles.push_back(1 + i * triangleStep);
  }
  // Constraints are registered after the import and before the run, so the handles are there for
  // the algorithms to carry along.
  for (const int v : vertices) ASSERT_EQ(mesher->AddTrackerConstraint(input.get(), VI(v)), QOR_S_OK);
  for (const int t : triangles) ASSERT_EQ(mesher->AddTrackerConstraint(input.get(), EI(t)), QOR_S_OK);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  // Drops the messages of the run, so that the mapping count at the end covers only the Track
  // calls below.
  host.Clear();

  kernel::Bridge& k = MasterKernel();
  const kernel::MeshStore& m = k.mesh;
  const double tolerance = 1e-9 * off.Diagonal();
  for (const int v : vertices) {
    SCOPED_TRACE(testing::Message() << "input vertex " << v);
    const int kv = mesher->Track(input.get(), VI(v)).Value();
    ASSERT_GE(kv, 1);
    ASSERT_LE(kv, m.vertexCount);
    EXPECT_FALSE(kernel::KernelMesh::IsVertexDeleted(k, kv));
    for (int i = 0; i < 3; ++i) {
      // Undoes the kernel's scaling, which stores input * factor + offset: with factor 2 and
      // offset 1, input 3 is stored as 7, and (7 - 1) / 2 gives 3 again.
      const double x = (VertexPoint(m, kv)[i] - m.normOffset[i]) / m.normFactor[i];
      EXPECT_NEAR(x, off.coordinates[3 * (v - 1) + i], tolerance);
    }
  }
  for (const int t : triangles) {
    SCOPED_TRACE(testing::Message() << "input triangle " << t);
    const int handle = k.meshRegistry.elementIndexHandles.at({EI(t), input.get()}).id;
    const auto& tracking = k.vectors.triangleTracking;
    const auto carrier = std::find(tracking.begin(), tracking.end(), handle);
    ASSERT_NE(carrier, tracking.end());
    // Slot 0 of the tracking vector belongs to triangle 1, hence the added one.
    const int kt = static_cast<int>(carrier - tracking.begin()) + 1;
    EXPECT_FALSE(kernel::KernelMesh::IsTriangleDeleted(k, kt));
    EXPECT_EQ(mesher->Track(input.get(), EI(t)).Value(), m.edgeCount + kt);
  }
  EXPECT_EQ(Logged("Request tracker mapping"), 1);
}

}  // namespace
}  // namespace kyt::test
