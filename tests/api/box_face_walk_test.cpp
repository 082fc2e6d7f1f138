// The walk over the triangles of the box constraints, through the real caller: a host mesh
// imported with two triangles tagged, a box constraint recorded on that tag, and the walk
// on the master kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "foundation/kernel/user_constraints.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/topology/topo_generators.hpp"
#include "host/mesh/mesh.h"
#include "support/off_reader.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

TEST(BoxFaceWalkTest, TheTaggedTopFaceYieldsItsTwoTriangles) {
  ClearOverrideEnvironment();
  const std::string path = std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off";
  const OffMesh off = ReadOffFile(path);
  double top = -HUGE_VAL;
  for (int v = 0; v < off.VertexCount(); ++v) top = std::max(top, off.coordinates[3 * v + 2]);
  std::vector<QORMshTag> tags;
  std::set<std::vector<int>> topFaces;  // sorted vertex ids, 1-based
  for (const std::vector<int>& f : off.faces) {
    bool up = true;
    for (int v : f) up = up && off.coordinates[3 * v + 2] == top;
    tags.push_back(up ? 1 : 0);
    if (up) {
      std::vector<int> ids;
      for (int v : f) ids.push_back(v + 1);
      std::sort(ids.begin(), ids.end());
      topFaces.insert(ids);
    }
  }
  ASSERT_EQ(topFaces.size(), 2u);
  const std::unique_ptr<QORMshMesh> input = ReadOffHostMesh(path, tags);

  Core mesher;
  HostMessages host;
  host.Install(mesher);
  kernel::Bridge& master = BlockOf(mesher)->Master();
  ASSERT_EQ(mesher.Init(), QOR_S_OK);
  ASSERT_EQ(Core::helper::ImportMeshWork(master, input.get()), 1);
  kernel::UserConstraints::AddBoxConstraint_Tag(master, 1);

  std::vector<std::vector<int>> yielded;
  kernel::Generator<int> walk = kernel::TopoFaceGenerator::Make(master);
  for (walk.resume(); !walk.done(); walk.resume()) {
    const int t = walk.value();
    const int* ids = TriangleVertices(master.mesh, t);
    std::vector<int> sorted(ids, ids + 3);
    std::sort(sorted.begin(), sorted.end());
    yielded.push_back(sorted);
  }
  std::sort(yielded.begin(), yielded.end());
  EXPECT_EQ(yielded, (std::vector<std::vector<int>>(topFaces.begin(), topFaces.end())));
  ASSERT_EQ(mesher.Reset(), QOR_S_OK);  // the bridge forgets the mesh before it goes
}

}  // namespace
}  // namespace kyt::test
