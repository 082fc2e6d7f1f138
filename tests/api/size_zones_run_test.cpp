// The size zones and the surface clamp on the master kernel after a vertex-step run:
// a sphere size constraint on fandisk, a box constraint on the top face of the cube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mesh/mesh_access.hpp"
#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "api/mesher_run.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/mesh/mesh_store.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "host/mesh/mesh.h"
#include "support/off_reader.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;

class SizeZonesRunTest : public ::testing::Test, protected MesherRun {
 protected:
  // The model imported with the vertex-step parameters, its box kept; the diagonal.
  double Import(const std::string& name, const std::vector<QORMshTag>& tags = {}) {
    const double diagonal = MesherRun::Import(name, tags);
    off.Box(lo, hi);
    return diagonal;
  }
  // Gives every vertex the isotropic size h (normalised units).
  void SetSizes(double h) {
    kernel::Bridge& k = MasterKernel();
    ASSERT_EQ(k.mesh.options.metricSize, 1);
    ASSERT_EQ(kernel::KernelMesh::RequestVertexMetric(k), 0);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) kernel::KernelMesh::SetVertexMetric(k, v, &h);
  }
  double Size(int v) { return MasterKernel().mesh.metric[v - 1]; }

  double lo[3], hi[3];
};

TEST_F(SizeZonesRunTest, ASphereConstraintKeepsSmallSizesWithinItsRadius) {
  const double diagonal = Import("fandisk.off");
  kernel::Bridge& k = MasterKernel();
  k.params.surfaceMinSize.Set(diagonal / 100);
  // Size diagonal / 400 within diagonal / 10 of the box centre, recorded before the run.
  const double size = diagonal / 400;
  const double c[3] = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  kernel::ConstraintSlot<kernel::AnisoSizeRecord> sphere;
  sphere.payload.points = {c[0], c[1], c[2]};
  sphere.payload.radius = diagonal / 10;
  sphere.records = {{false, {1 / (size * size), 0, 1 / (size * size), 0, 0, 1 / (size * size)}}};
  k.constraints.sphereSizesAniso[kernel::Handle<int>{1}] = sphere;
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);

  const kernel::MeshStore& m = k.mesh;
  const double s = m.normFactor[0];
  const double h = size * s, smin = m.options.surfaceMinSize;
  ASSERT_DOUBLE_EQ(smin, diagonal / 100 * s);
  SetSizes(h / 2);  // below the zone size everywhere
  kernel::SurfaceSizeContext ctx(k);
  kernel::SizeField::ApplySizeConstraints(ctx);
  ASSERT_EQ(ctx.spheres.size(), 1u);
  const kernel::SphereZone& z = *ctx.spheres.begin();
  const double r = (smin - h) / m.options.surfaceGradationLog + s * diagonal / 10;
  EXPECT_NEAR(z.squaredRadius, r * r, 1e-9 * r * r);
  ctx.Clamp(true, true);
  int inside = 0, outside = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    // The surface clamp acts on the input vertices; the cube's corners and the armor
    // the vertex step added keep their sizes.
    if (kernel::KernelMesh::VertexKind(k, v) != kernel::kKindSurface) continue;
    double d2 = 0;
    for (int i = 0; i < 3; ++i) {
      const double x = VertexPoint(m, v)[i] - (c[i] * s + m.normOffset[i]);
      d2 += x * x;
    }
    if (d2 <= z.squaredRadius) {
      ++inside;
      ASSERT_DOUBLE_EQ(Size(v), h) << v;
    } else {
      ++outside;
      ASSERT_DOUBLE_EQ(Size(v), smin) << v;
    }
  }
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
}

TEST_F(SizeZonesRunTest, ABoxConstraintOnTheTopFaceKeepsItsVerticesSizes) {
  // The two triangles of the top face (largest z) tagged 1.
  const std::string path = std::string(KYT_DATA_DIR) + "/meshes/cgal/cube.off";
  const OffMesh probe = ReadOffFile(path);
  double top = -HUGE_VAL;
  for (int v = 0; v < probe.VertexCount(); ++v) top = std::max(top, probe.coordinates[3 * v + 2]);
  std::vector<QORMshTag> tags;
  for (const std::vector<int>& f : probe.faces) {
    bool up = true;
    for (int v : f) up = up && probe.coordinates[3 * v + 2] == top;
    tags.push_back(up ? 1 : 0);
  }
  ASSERT_EQ(std::count(tags.begin(), tags.end(), 1), 2);
  const double diagonal = Import("cube.off", tags);
  kernel::Bridge& k = MasterKernel();
  k.params.surfaceMaxSize.Set(diagonal / 20);
  ASSERT_EQ(RunVertexAlgorithms(), QOR_S_OK);
  // The box constraint on tag 1, as the recorder keeps it: under the tag's handle.
  int tagHandle = 0;
  for (const auto& [handle, tag] : k.importedTags) {
    if (tag == 1) tagHandle = handle;
  }
  ASSERT_NE(tagHandle, 0);
  k.constraints.boxByTag[kernel::SidedHandle{kernel::Handle<int>{tagHandle}, 0}].records = {kernel::EmptyRecord{}};

  const kernel::MeshStore& m = k.mesh;
  const double smax = m.options.surfaceMaxSize;
  SetSizes(2 * smax);  // above the surface maximum
  kernel::SurfaceSizeContext ctx(k);
  kernel::SizeField::ApplySizeConstraints(ctx);
  EXPECT_TRUE(ctx.overridesPresent);
  EXPECT_EQ(ctx.overrides.size(), 4u);
  ctx.Clamp(true, true);
  int kept = 0, lowered = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (kernel::KernelMesh::VertexKind(k, v) != kernel::kKindSurface) continue;  // input vertices only
    const double z = (VertexPoint(m, v)[2] - m.normOffset[2]) / m.normFactor[2];
    if (std::fabs(z - top) < 1e-9 * diagonal) {
      ++kept;
      EXPECT_DOUBLE_EQ(Size(v), 2 * smax) << v;
    } else {
      ++lowered;
      EXPECT_DOUBLE_EQ(Size(v), smax) << v;
    }
  }
  EXPECT_EQ(kept, 4);
  EXPECT_EQ(lowered, 4);
}

}  // namespace
}  // namespace kyt::test
