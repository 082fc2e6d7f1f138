// The surface completion of missing sizes on the master kernel after a vertex-step run on
// fandisk: a seeded 30 % of the surface sizes zeroed, then completed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/size_metric.hpp"
#include "foundation/quality/measure_set_ops.hpp"
#include "host/mesh/mesh.h"
#include "support/mesh_validator.hpp"
#include "support/off_reader.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

class SizeCompletionRunTest : public ::testing::TestWithParam<int>, protected MesherRun {
 protected:
  // The vertex step on fandisk with the given "Metric".
  void RunVertexStep(int metric) {
    Import("fandisk.off");
    MasterKernel().params.metric.Set(metric);
    ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  }
};

TEST_P(SizeCompletionRunTest, ZeroedSurfaceSizesAreCompletedAndTheOthersKept) {
  const int metric = GetParam();
  RunVertexStep(metric);
  kernel::Bridge& k = MasterKernel();
  const kernel::MeshStore& m = k.mesh;
  const int ms = metric == 1 ? 6 : 1;
  ASSERT_EQ(m.options.metricSize, ms);
  ASSERT_NE(m.metric, nullptr);

  std::vector<int> surface;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (!kernel::KernelMesh::IsVertexDeleted(k, v) && kernel::KernelMesh::VertexKind(k, v) == kernel::kKindSurface) {
      surface.push_back(v);
    }
  }
  ASSERT_GT(surface.size(), 100u);
  // The vertex step leaves the sizes unset: every surface vertex gets a size of its own,
  // between 1/50 and 1/25 of the box width, along the axes (anisotropic: three sizes).
  const double base = (m.boxMax[0] - m.boxMin[0]) / 50;
  for (int v : surface) {
    const double h[3] = {base * (1 + (v % 7) / 7.0), base * (1 + (v % 5) / 5.0), base * (1 + (v % 3) / 3.0)};
    const double tensor[6] = {1 / (h[0] * h[0]), 0, 1 / (h[1] * h[1]), 0, 0, 1 / (h[2] * h[2])};
    ASSERT_EQ(kernel::KernelMesh::SetVertexMetric(k, v, ms == 1 ? h : tensor), 0);
  }
  std::mt19937 rng(20261229);
  std::bernoulli_distribution pick(0.3);
  std::vector<bool> zeroed(static_cast<std::size_t>(m.vertexCount) + 1, false);
  const double zeros[6] = {0, 0, 0, 0, 0, 0};
  int count = 0;
  for (int v : surface) {
    if (!pick(rng)) continue;
    ASSERT_EQ(kernel::KernelMesh::SetVertexMetric(k, v, zeros), 0);
    zeroed[v] = true;
    ++count;
  }
  ASSERT_GT(count, 0);
  const std::vector<double> before(m.metric, m.metric + static_cast<std::size_t>(m.vertexCount) * ms);

  // What the surface step has in place by then: the hashes, the face byte marks and the
  // kernel's measure set with its size slots, through which the anisotropic sizes grow.
  ASSERT_EQ(kernel::KernelMesh::BuildEdgeFaceHashes(k), 0);
  kernel::KernelMesh::UseMetricMeasures(k);
  ASSERT_EQ(kernel::KernelMesh::RequestFaceByteMarks(k), 0);
  {
    kernel::SurfaceSizeContext ctx(k);
    ASSERT_EQ(ctx.CompleteMissingSizes(), 0);
  }
  EXPECT_EQ(m.sizeRecords, nullptr);  // synchronised into the metric and released
  for (int v : surface) {
    const double* now = m.metric + static_cast<std::size_t>(ms) * (v - 1);
    if (zeroed[v]) {
      if (ms == 1) {
        EXPECT_GT(now[0], 0.0) << v;
      } else {
        EXPECT_FALSE(kernel::SizeMetric::IsTraceNonPositive(now)) << v;
      }
      continue;
    }
    for (int i = 0; i < ms; ++i) ASSERT_EQ(now[i], before[static_cast<std::size_t>(ms) * (v - 1) + i]) << v;
  }
  EXPECT_MESH_VALID(k);
}

INSTANTIATE_TEST_SUITE_P(IsotropicAndAnisotropic, SizeCompletionRunTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace kyt::test
