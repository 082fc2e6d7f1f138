// The five-tetrahedron cube of the vertex step on scaled kernels, and its algorithm's
// jobs on the master kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "engine/algorithms/vertex_initial_mesh.hpp"
#include "engine/scheduler.hpp"
#include "foundation/containers/allocator.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/mesh_validator.hpp"
#include "support/message_capture.hpp"
#include "vertex/initial_mesh.hpp"
#include "vertex/scaling_normalize.hpp"

namespace kyt::vertex {
namespace {

using kernel::Kernel;
namespace KernelMesh = kernel::KernelMesh;

// n surface vertices on a helix, scaled with resolution 0 (L >= 2^31), metric kind set.
void ScaledKernel(Kernel& k, int n, int metricSize) {
  k.params.debug.Set(false);
  k.params.debugDeep.Set(false);
  for (int i = 0; i < n; ++i) test::AddVertex(k, std::cos(i), std::sin(i), 0.1 * i, kernel::kKindSurface);
  if (n > 0) {
    Scaling::Normalize(k, 0.0);
  } else {
    for (double& s : k.mesh.inputBoxSize) s = 1024.0;  // the record a scaling leaves
  }
  k.mesh.options.metricSize = metricSize;
}

// The tetrahedron across face i (opposite vertex i) of t, found among all tetrahedra.
int FaceNeighbour(const Kernel& k, int t, int i) {
  const int* tv = TetraVertices(k.mesh, t);
  for (int u = 1; u <= k.mesh.tetraCount; ++u) {
    if (u == t) continue;
    const int* uv = TetraVertices(k.mesh, u);
    int shared = 0;
    for (int j = 0; j < 4; ++j) {
      if (j != i && std::count(uv, uv + 4, tv[j]) == 1) ++shared;
    }
    if (shared == 3) return u;
  }
  return 0;
}

TEST(InitialMeshTest, TheCubeIsFiveTetrahedraOnEightCornersAfterTheInput) {
  for (const int metricSize : {1, 6}) {
    for (const int n : {0, 7}) {
      SCOPED_TRACE(testing::Message() << "metric " << metricSize << ", " << n << " input vertices");
      Kernel k;
      ScaledKernel(k, n, metricSize);
      ASSERT_EQ(InitialMesh::BuildBoxMesh(k), 0);
      const double* L = k.mesh.inputBoxSize;
      ASSERT_EQ(k.mesh.vertexCount, n + 8);
      const int expected[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
      const double h = 0.707 * L[0];
      for (int c = 0; c < 8; ++c) {
        const int v = n + 1 + c;
        EXPECT_EQ(KernelMesh::VertexKind(k, v), kernel::kKindBoxCorner) << v;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(VertexPoint(k.mesh, v)[i], expected[c][i] * L[i]) << v;
        EXPECT_EQ(k.mesh.vertexSizes[v - 1], h);
        const double* metric = k.mesh.metric + metricSize * (v - 1);
        if (metricSize == 1) {
          EXPECT_EQ(metric[0], h);
        } else {
          const double w = 1.0 / (h * h);
          EXPECT_EQ(std::vector<double>(metric, metric + 6), (std::vector<double>{w, 0, w, 0, 0, w}));
        }
      }
      for (int v = 1; v <= n; ++v) EXPECT_EQ(k.mesh.vertexSizes[v - 1], 0.0) << "input vertices keep their size";

      ASSERT_EQ(k.mesh.tetraCount, 5);
      double volume = 0;
      for (int t = 1; t <= 5; ++t) {
        const double v6 = test::TetraVolume6(k, t);
        EXPECT_GT(v6, 0) << t;
        volume += v6 / 6;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(TetraNeighbours(k.mesh, t)[i], FaceNeighbour(k, t, i)) << t;
      }
      EXPECT_NEAR(volume, L[0] * L[1] * L[2], 1e-12 * L[0] * L[1] * L[2]);
      EXPECT_MESH_VALID(k);
    }
  }
}

TEST(InitialMeshTest, AFailedReservationReturnsMinusFiveAndTheJobThrows) {
  Kernel k;
  ScaledKernel(k, 3, 1);
  {
    kernel::ScopedAllocFailure failure(1, 1000);
    EXPECT_EQ(InitialMesh::BuildBoxMesh(k), -5);
  }
  EXPECT_EQ(k.mesh.vertexCount, 3) << "what was there stays";
  EXPECT_EQ(k.mesh.tetraCount, 0);

  // The job on the master kernel of a scheduler, with every allocation failing.
  kernel::MainScheduler scheduler;
  Kernel& master = scheduler.MainKernel();
  ScaledKernel(master, 3, 1);
  InitialMeshAlgorithm<kernel::MainScheduler> algorithm(&scheduler);
  {
    kernel::ScopedAllocFailure failure(1, 1000);
    EXPECT_THROW(algorithm.DoJob(scheduler), std::bad_alloc);
  }
  EXPECT_EQ(master.mesh.vertexCount, 3);
  EXPECT_STREQ(algorithm.GetName(), "Vertex-InitialMesh");
  EXPECT_EQ(algorithm.GetWeight(), 0u);

  algorithm.DoJob(scheduler);
  algorithm.StopJob(scheduler);
  ASSERT_NE(master.mesh.vertexTetra, nullptr);
  for (int v = 4; v <= 11; ++v) EXPECT_NE(master.mesh.vertexTetra[v - 1], 0) << v;
  EXPECT_NE(master.mesh.circumradii2, nullptr);
  EXPECT_MESH_VALID(master);
}

}  // namespace
}  // namespace kyt::vertex
