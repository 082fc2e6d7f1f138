// Size zones, the lower bound at a point, the clamp-and-repair passes and the vertex size
// constraints.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/metric/vertex_size_record.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "size_zone_fixture.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::kernel {
namespace {

using Tensor = std::array<double, 6>;

// The shared size bounds, and a normalisation of scale 2 on every axis, offset (1, 0, -1).
class SizeZonesTest : public SizeZoneKernelTest {
 protected:
  void SetUp() override {
    SizeZoneKernelTest::SetUp();
    for (int i = 0; i < 3; ++i) k.mesh.normFactor[i] = 2.0;
    k.mesh.normOffset[0] = 1, k.mesh.normOffset[1] = 0, k.mesh.normOffset[2] = -1;
  }

  // Vertices of the given kinds at (i, 0, 0), with the metric array of the given size.
  void Vertices(int metricSize, std::initializer_list<int> kinds) {
    k.mesh.options.metricSize = metricSize;
    int i = 0;
    for (int kind : kinds) test::AddVertex(k, i++, 0, 0, kind);
    ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  }
  void SetSize(int v, double h) { ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, &h), 0); }
  void SetTensor(int v, const Tensor& t) { ASSERT_EQ(KernelMesh::SetVertexMetric(k, v, t.data()), 0); }
  double Size(int v) {
    double* m = nullptr;
    KernelMesh::GetVertexMetric(k, v, &m);
    return m[0];
  }
  Tensor TensorOf(int v) {
    double* m = nullptr;
    KernelMesh::GetVertexMetric(k, v, &m);
    return {m[0], m[1], m[2], m[3], m[4], m[5]};
  }
  bool Logged(const std::string& text) const {
    for (const std::string& d : capture.Descriptions()) {
      if (d.find(text) != std::string::npos) return true;
    }
    return false;
  }

};

// Diagonal metric of size h on every axis.
Tensor Iso(double h) { return {1 / (h * h), 0, 1 / (h * h), 0, 0, 1 / (h * h)}; }

TEST_F(SizeZonesTest, AConstraintAtLeastTheSurfaceMinimumAddsNoZone) {
  VertexSizeClamp s(k);
  double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  SizeField::AddBoxZone(s, lo, hi, 0.25);  // 0.25 x 2 = 0.5: not below the minimum
  EXPECT_TRUE(s.boxes.empty());
  EXPECT_EQ(lo[0], 0.0);
  double c[3] = {1, 2, 3};
  const Tensor big = Iso(0.3);  // axis size 0.3, 0.6 normalised
  SizeField::AddSphereZone(s, c, 1.0, big.data());
  EXPECT_TRUE(s.spheres.empty());
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[1], 2.0);
  EXPECT_EQ(c[2], 3.0);
  EXPECT_FALSE(Logged("Adding constraint"));
}

TEST_F(SizeZonesTest, SphereZonesConvertTheCentreLogAndCollapseDuplicates) {
  SurfaceSizeContext s(k);
  const Tensor m = Iso(0.1);  // h = 0.2, d = (0.5 - 0.2) / 0.5 = 0.6, R = 0.6 + 2 x 1
  double c[3] = {1, 2, 3};
  SizeField::AddSphereZone(s, c, 1.0, m.data());
  EXPECT_DOUBLE_EQ(c[0], 3.0);
  EXPECT_DOUBLE_EQ(c[1], 4.0);
  EXPECT_DOUBLE_EQ(c[2], 5.0);
  EXPECT_TRUE(Logged("Adding constraint of center 3, 4, 5 and radius 2.6, and size 0.2"));
  double again[3] = {1, 2, 3};
  SizeField::AddSphereZone(s, again, 1.0, m.data());
  ASSERT_EQ(s.spheres.size(), 1u);
  EXPECT_DOUBLE_EQ(s.spheres.begin()->squaredRadius, 2.6 * 2.6);
  // Inside the radius the bound is the zone size, outside the surface minimum.
  const double in[3] = {3 + 2.5, 4, 5}, out[3] = {3 + 2.7, 4, 5};
  EXPECT_DOUBLE_EQ(s.SizeAtPoint(in), 0.2);
  EXPECT_DOUBLE_EQ(s.SizeAtPoint(out), 0.5);
}

TEST_F(SizeZonesTest, SphereOrderIsByCentreThenRadiusThenSize) {
  const SphereZone a{1, 1, {0, 0, 0}}, b{1, 1, {0, 0, 1}}, c{1, 2, {0, 0, 0}}, d{2, 1, {0, 0, 0}};
  EXPECT_TRUE(SphereZone::Compare(a, b) < 0);
  EXPECT_TRUE(SphereZone::Compare(a, c) < 0);
  EXPECT_TRUE(SphereZone::Compare(a, d) < 0);
  EXPECT_TRUE(SphereZone::Compare(d, a) > 0);
  EXPECT_TRUE(SphereZone::Compare(a, a) == 0);
  const SphereZone n{std::nan(""), 1, {0, 0, 0}};
  EXPECT_TRUE(SphereZone::Compare(a, n) == std::partial_ordering::unordered);
}

TEST_F(SizeZonesTest, BoxZonesKeepEqualSizesAndIncludeTheirFaces) {
  VertexSizeClamp v(k);
  SurfaceSizeContext s(k);
  const double p[3] = {0.5, 0.5, 0.5};
  EXPECT_EQ(v.SizeAtPoint(p), 0.25);  // no zones
  EXPECT_EQ(s.SizeAtPoint(p), 0.5);
  double lo1[3] = {0, 0, 0}, hi1[3] = {1, 1, 1};
  double lo2[3] = {10, 10, 10}, hi2[3] = {11, 11, 11};
  double lo3[3] = {0, 0, 0}, hi3[3] = {1, 1, 1};
  SizeField::AddBoxZone(s, lo1, hi1, 0.1);   // h 0.2, d 0.6
  SizeField::AddBoxZone(s, lo2, hi2, 0.1);
  SizeField::AddBoxZone(s, lo3, hi3, 0.05);  // h 0.1, d 0.8
  ASSERT_EQ(s.boxes.size(), 3u);
  EXPECT_EQ(s.boxes[0].size, 0.1);
  EXPECT_EQ(s.boxes[1].lower[0], lo1[0]);  // equal sizes in insertion order
  EXPECT_EQ(s.boxes[2].lower[0], lo2[0]);
  EXPECT_DOUBLE_EQ(lo1[0], -0.6);
  EXPECT_DOUBLE_EQ(hi1[2], 1.6);
  const double inSecond[3] = {10.5, 10.5, 10.5};
  EXPECT_DOUBLE_EQ(s.SizeAtPoint(inSecond), 0.2);
  const double onFace[3] = {hi2[0], 10.5, lo2[2]};
  EXPECT_DOUBLE_EQ(s.SizeAtPoint(onFace), 0.2);
  EXPECT_DOUBLE_EQ(s.SizeAtPoint(p), 0.1);  // the smallest holding box comes first
  const double outside[3] = {hi2[0] + 1e-9, 10.5, 10.5};
  EXPECT_DOUBLE_EQ(s.SizeAtPoint(outside), 0.5);
}

TEST_F(SizeZonesTest, ConstraintsFromTheStoreBecomeZones) {
  // A tilted cylinder from (0,0,0) to (1,1,0) of radius 0.5 and size 0.1; a cube; a sphere.
  const Tensor m = Iso(0.1);
  AnisoSizeRecord rec{false, {m[0], m[1], m[2], m[3], m[4], m[5]}};
  ConstraintSlot<AnisoSizeRecord> cyl;
  cyl.payload.points = {0, 0, 0, 1, 1, 0};
  cyl.payload.radius = 0.5;
  cyl.records = {rec};
  k.constraints.cylinderSizesAniso[Handle<int>{1}] = cyl;
  VertexSizeClamp s(k);
  SizeField::ApplySizeConstraints(s);
  ASSERT_EQ(s.boxes.size(), 1u);
  // End discs: a = (1, 1, 0)/sqrt 2, e = 0.5 x (sqrt(1/2), sqrt(1/2), 1); normalised, widened by 0.6.
  const double ex = 0.5 * std::sqrt(0.5);
  const BoxZone& b = s.boxes[0];
  EXPECT_DOUBLE_EQ(b.lower[0], (0 - ex) * 2 + 1 - 0.6);
  EXPECT_DOUBLE_EQ(b.upper[1], (1 + ex) * 2 + 0 + 0.6);
  EXPECT_DOUBLE_EQ(b.lower[2], (0 - 0.5) * 2 - 1 - 0.6);
  EXPECT_DOUBLE_EQ(b.upper[2], (0 + 0.5) * 2 - 1 + 0.6);
  EXPECT_TRUE(Logged("_boxConstraints = 0.2"));

  ConstraintSlot<AnisoSizeRecord> sphere;
  sphere.payload.points = {0, 0, 0};
  sphere.payload.radius = 1;
  sphere.records = {rec, rec};  // twice the same constraint: one zone
  k.constraints.sphereSizesAniso[Handle<int>{2}] = sphere;
  ConstraintSlot<AnisoSizeRecord> cube;
  for (int c = 0; c < 8; ++c) {
    cube.payload.points.insert(cube.payload.points.end(), {double(c & 1), double((c >> 1) & 1) * 2, double(c >> 2) * 3});
  }
  cube.records = {rec};
  k.constraints.cubeSizesAniso[Handle<int>{3}] = cube;
  VertexSizeClamp t(k);
  SizeField::ApplySizeConstraints(t);
  EXPECT_EQ(t.spheres.size(), 1u);
  ASSERT_EQ(t.boxes.size(), 2u);
  bool cubeFound = false;
  for (const BoxZone& z : t.boxes) {
    if (std::fabs(z.upper[2] - (3 * 2 - 1 + 0.6)) < 1e-12) {
      cubeFound = true;
      EXPECT_DOUBLE_EQ(z.lower[0], 1 - 0.6);
      EXPECT_DOUBLE_EQ(z.upper[1], 4 + 0.6);
    }
  }
  EXPECT_TRUE(cubeFound);
  EXPECT_TRUE(Logged("_sphereConstraintsSize = 0.2"));
}

TEST_F(SizeZonesTest, VolumeApplyBoundsAndRepairs) {
  Vertices(1, {kKindSurface, kKindVolume, kKindSurface, kKindVolume, kKindVolume});
  SetSize(1, 100), SetSize(2, 100), SetSize(3, 0.01), SetSize(4, 0), SetSize(5, -1);
  VertexSizeClamp s(k);
  s.Apply(false, false);  // only invalid sizes are bounded
  EXPECT_EQ(Size(1), 100);
  EXPECT_EQ(Size(2), 100);
  EXPECT_EQ(Size(3), 0.01);
  EXPECT_EQ(Size(4), 0.25);
  EXPECT_EQ(Size(5), 0.25);
  SetSize(4, 0);
  s.Apply(true, true);  // deferred: the invalid one stays, the rest are bounded
  EXPECT_EQ(Size(1), 4);
  EXPECT_EQ(Size(2), 8);
  EXPECT_EQ(Size(3), 0.25);  // min(surface minimum, volume bound at the point)
  EXPECT_EQ(Size(4), 0);
  // An override larger than the maximum raises the bound while overrides are present.
  SetSize(1, 100);
  s.overrides[1] = 6;
  s.Apply(false, true);
  EXPECT_EQ(Size(1), 4);
  s.overridesPresent = true;
  SetSize(1, 100);
  s.Apply(false, true);
  EXPECT_EQ(Size(1), 6);
}

TEST_F(SizeZonesTest, AnisotropicRepairInBothForms) {
  Vertices(6, {kKindSurface, kKindVolume});
  const Tensor bad = {1, 0, 1, 0, 0, 1.0 / (20000.0 * 20000.0)};  // size ratio 20000
  for (bool surfaceForm : {false, true}) {
    for (bool defer : {true, false}) {
      SetTensor(1, bad), SetTensor(2, bad);
      k.mesh.options.surfaceMaxSize = 1e9, k.mesh.options.volumeMaxSize = 1e9;  // bounding keeps the ratio
      k.mesh.options.surfaceMinSize = 1e-9, k.mesh.options.volumeMinSize = 1e-9;
      if (surfaceForm) {
        SurfaceSizeContext s(k);
        s.Clamp(defer, true);
      } else {
        VertexSizeClamp s(k);
        s.Apply(defer, true);
      }
      const Tensor got = TensorOf(1);
      if (defer) {
        EXPECT_EQ(got, Tensor{}) << surfaceForm;
      } else {
        EXPECT_DOUBLE_EQ(got[0], 1 / 1e18) << surfaceForm;
        EXPECT_DOUBLE_EQ(got[5], 1 / 1e18) << surfaceForm;
        EXPECT_EQ(got[1], 0.0);
      }
      // The surface form leaves the volume vertex alone.
      if (surfaceForm) {
        EXPECT_EQ(TensorOf(2), bad);
      } else if (defer) {
        EXPECT_EQ(TensorOf(2), Tensor{});
      }
    }
  }
  // The maximum of each kind in the volume form.
  k.mesh.options.surfaceMaxSize = 1e4, k.mesh.options.volumeMaxSize = 2e4;
  SetTensor(1, {1, 0, 1, 0, 0, 1e-9}), SetTensor(2, {1, 0, 1, 0, 0, 1e-9});
  VertexSizeClamp s(k);
  s.Apply(false, false);
  EXPECT_DOUBLE_EQ(TensorOf(1)[0], 1e-8);
  EXPECT_DOUBLE_EQ(TensorOf(2)[0], 1 / 4e8);
}

TEST_F(SizeZonesTest, SurfaceClampOfInvalidSizes) {
  Vertices(1, {kKindSurface, kKindSurface, kKindSurface, kKindVolume});
  test::AddEdge(k, 1, 3);
  ASSERT_EQ(KernelMesh::BuildVertexEdgeLists(k), 0);
  SetSize(1, 0), SetSize(2, 0), SetSize(3, 100), SetSize(4, 0);
  SurfaceSizeContext s(k);
  s.Clamp(true, true);  // deferred: invalid sizes stay, valid ones are bounded
  EXPECT_EQ(Size(1), 0);
  EXPECT_EQ(Size(3), 4);
  SetSize(3, 100);
  s.Clamp(false, false);  // no bounding, invalid size with an edge becomes the maximum
  EXPECT_EQ(Size(1), 4);
  EXPECT_EQ(Size(2), 0);    // no incident edge
  EXPECT_EQ(Size(3), 100);  // clamp clear
  EXPECT_EQ(Size(4), 0);    // not a surface vertex
  SetSize(1, -1);
  s.Clamp(false, true);  // an invalid size is never bounded, only replaced
  EXPECT_EQ(Size(1), 4);
  EXPECT_EQ(Size(3), 4);
}

TEST_F(SizeZonesTest, IsoVertexConstraints) {
  Vertices(1, {kKindSurface, kKindSurface, kKindSurface});
  for (int v = 1; v <= 3; ++v) SetSize(v, 1), k.mesh.vertexFlags[v - 1] |= kVertexUntouched;
  k.vectors.vertexTracking = {7, 8, 9};
  k.mesh.vertexFlags[2] |= kVertexDeleted;
  auto& iso = k.constraints.vertexSizesIso;
  iso[Handle<int>{7}].records = {{false, 0, 0.3}, {false, 0, 0.2}, {true, 0, 0.5}};
  iso[Handle<int>{8}].records = {{true, 0, 0.5}, {true, 0, 0.25}};
  iso[Handle<int>{9}].records = {{false, 0, 0.1}};
  SizeField::ApplyIsoVertexConstraints(k);
  EXPECT_DOUBLE_EQ(Size(1), 0.2 * 2 * 0.5);  // smaller absolute, scaled, then the factor
  EXPECT_DOUBLE_EQ(Size(2), 0.25);
  EXPECT_EQ(Size(3), 1);  // deleted vertex untouched
  EXPECT_EQ(k.mesh.vertexFlags[0] & kVertexUntouched, 0);
  EXPECT_EQ(k.mesh.vertexFlags[1] & kVertexUntouched, 0);
  EXPECT_TRUE(Logged("Updating size at iso vertex constraint ..."));
  EXPECT_TRUE(Logged("vertex updated by iso constraint : 3"));
}

TEST_F(SizeZonesTest, AnisoVertexConstraintsKeepDirectionsAndScaleSizes) {
  Vertices(6, {kKindSurface, kKindSurface});
  SetTensor(1, Iso(1)), SetTensor(2, Iso(1));
  k.vectors.vertexTracking = {7, 8};
  // Sizes 1, 2, 4 along the axes.
  const Tensor t = {1, 0, 0.25, 0, 0, 1.0 / 16};
  auto& aniso = k.constraints.vertexSizesAniso;
  AnisoSizeRecord abs{false, {t[0], t[1], t[2], t[3], t[4], t[5]}};
  aniso[Handle<int>{7}].records = {abs};
  aniso[Handle<int>{8}].records = {{true, {2, 0, 3, 0, 0, 4}}, {true, {5, 1, 1, 0, 0, 5}}};
  SizeField::ApplyAnisoVertexConstraints(k);
  const Tensor a = TensorOf(1);  // sizes 2, 4, 8
  EXPECT_NEAR(a[0], 0.25, 1e-12);
  EXPECT_NEAR(a[2], 1.0 / 16, 1e-12);
  EXPECT_NEAR(a[5], 1.0 / 64, 1e-12);
  EXPECT_NEAR(a[1], 0, 1e-12);
  const Tensor r = TensorOf(2);
  EXPECT_DOUBLE_EQ(r[0], 2);
  EXPECT_DOUBLE_EQ(r[2], 1);
  EXPECT_DOUBLE_EQ(r[5], 4);
  EXPECT_TRUE(Logged("vertex updated by aniso constraint : 2"));
}

}  // namespace
}  // namespace kyt::kernel
