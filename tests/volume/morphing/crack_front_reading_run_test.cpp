// The crack front read through the real caller: the cracked box surface imported into a
// mesher, its front vertices given morphing targets and one size, the vertex step run, and
// the front read on the master kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/crack_fixtures.hpp"
#include "volume/morphing/crack_front_context.hpp"

namespace kyt::test {
namespace {

using VI = QORMshVertexIndex;
namespace KernelMesh = kernel::KernelMesh;

void ExpectNearRelative(double got, double expected, const char* what) {
  EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
}

TEST(CrackFrontReadingRun, TheOpenCrackIsReadOnTheMasterKernel) {
  MesherRun run(1);
  CrackedSlabSpec spec = OpenCrackSpec();
  spec.h = 0.5;
  const CrackedBoxSurface box = BuildCrackedBoxSurface(spec);
  kernel::Bridge& k = run.MasterKernel();
  ASSERT_EQ(MesherRun::Core::helper::ImportMeshWork(k, box.mesh.get()), 1);
  const double diagonal = std::sqrt(3.0) * spec.nx * spec.h;
  k.params.numericalResolution.Set(0.0);
  k.params.volumeMinSize.Set(diagonal / 1000);
  k.params.volumeMaxSize.Set(diagonal / 10);

  // One target per front vertex, in a scrambled order; one size on the first.
  const std::vector<int>& front = box.fronts[0];
  const int n = static_cast<int>(front.size());
  std::map<int, int> hostOfHandle;
  std::map<int, std::array<double, 3>> targetOf;  // by host index
  for (int step = 0; step < n; ++step) {
    const int host = front[static_cast<std::size_t>((7 * step + 3) % n)];
    QORIMshKYTCore<0>::Point target = {0.1 * step, 2.0 - 0.05 * step, 1.0 + 0.01 * step};
    ASSERT_EQ(run.mesher->AddVertexMorphingConstraint(box.mesh.get(), VI(host), target), QOR_S_OK);
    targetOf[host] = {target[0], target[1], target[2]};
    hostOfHandle[k.GetVertexIndexHandle(box.mesh.get(), VI(host))] = host;
  }
  const double size = 0.25, radius = 2.0;
  ASSERT_EQ(run.mesher->AddVertexSizeConstraint(box.mesh.get(), VI(front[2]), size, radius, false), QOR_S_OK);
  ASSERT_EQ(run.RunVertexAlgorithms(), QOR_S_OK) << run.host.Tail();
  EXPECT_EQ(run.Ran("Vertex-Insertion"), 1);
  // The scaling moved the model: the reading converts to kernel coordinates.
  EXPECT_NE(k.mesh.normFactor[0], 1.0);

  ASSERT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  ASSERT_EQ(KernelMesh::BuildEdgeTriangleLists(k), 0);
  volume::CrackFrontContext context(k);
  ASSERT_EQ(context.GetVertexConstraints(), 0) << run.host.Tail();
  ASSERT_EQ(static_cast<int>(context.front.size()), n);
  EXPECT_EQ(context.closedFront, 0);
  const kernel::MeshStore& m = k.mesh;
  std::vector<int> hosts;
  for (const auto& record : context.front) {
    const int v = static_cast<int>(record->vertex);
    const int host = hostOfHandle.at(KernelMesh::GetVertexElementIndex(k, v));
    hosts.push_back(host);
    const double* p = kernel::VertexPoint(m, v);
    const std::array<double, 3>& input = box.points[static_cast<std::size_t>(host - 1)];
    for (int axis = 0; axis < 3; ++axis) {
      ExpectNearRelative(p[axis], m.normFactor[axis] * input[axis] + m.normOffset[axis], "vertex");
      ExpectNearRelative(record->target[axis], m.normFactor[axis] * targetOf.at(host)[axis] + m.normOffset[axis],
                         "target");
    }
  }
  // In front order, from one end to the other.
  std::vector<int> reversed(front.rbegin(), front.rend());
  EXPECT_TRUE(hosts == front || hosts == reversed);
  ExpectNearRelative(context.frontSize, m.normFactor[0] * size, "front size");
  EXPECT_EQ(context.fineLayers, 8);
}

}  // namespace
}  // namespace kyt::test
