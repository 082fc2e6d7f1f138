// Box zones of surface-geometric constraints on CAD edges and faces.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/metric/metric_ops.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/message_capture.hpp"
#include "size_zone_fixture.hpp"
#include "vertex/size_zones.hpp"

namespace kyt::kernel {
namespace {

// The shared size bounds (surface minimum 0.5, gradation log 0.5): a size 0.1 gives d 0.8.
class SurfaceGeometricZonesTest : public SizeZoneKernelTest {
 protected:

  // Two triangles of face F (original id 300) sharing (2, 3), a third on face G (400)
  // beyond (3, 4); every side a hashed edge.
  void FacePatch() {
    // The first four points span the unit square at z = 0. Point 5 at (2, 2, 2) lies off it on
    // every axis, so a box or override that wrongly takes in G shows up at once.
    const double pts[][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 2}};
    for (const auto& p : pts) test::AddVertex(k, p[0], p[1], p[2], kKindSurface);
    const int idF = 300, idG = 400;
    const int f = TopoModel::NewTopoFace(k, &idF, nullptr);
    const int g = TopoModel::NewTopoFace(k, &idG, nullptr);
    // The fourth column picks the face, 0 for F and 1 for G. Vertices 3 and 4 lie on both.
    const int tris[][4] = {{1, 2, 3, 0}, {2, 4, 3, 0}, {3, 4, 5, 1}};
    for (const auto& t : tris) {
      const int id = test::AddTriangle(k, t[0], t[1], t[2]);
      KernelMesh::SetTriangleTopoFace(k, id, t[3] == 0 ? f : g);
    }
    // Each side is listed once, so the shared (2, 3) and (4, 3) are not added twice: three
    // triangles give seven edges.
    const int sides[][2] = {{1, 2}, {2, 3}, {3, 1}, {2, 4}, {4, 3}, {4, 5}, {5, 3}};
    for (const auto& s : sides) test::AddEdge(k, s[0], s[1]);
    EXPECT_EQ(KernelMesh::BuildEdgeFaceHashes(k), 0);
  }

  // The zones of a fresh state.
  std::vector<BoxZone> Zones() {
    // A new state per call keeps zones of an earlier call out of the result; the constraints
    // themselves stay in the kernel between calls.
    VertexSizeClamp s(k);
    SizeField::ApplySizeConstraints(s);
    return s.boxes;
  }
  // Only the fourth value varies between tests; it is the one the expected zone sizes follow.
  static SurfaceGeometricRecord Record(double minSize) { return {true, 0.1, 0.01, minSize, 10}; }

};

void ExpectBox(const BoxZone& z, double size, std::array<double, 3> lo, std::array<double, 3> hi) {
  EXPECT_DOUBLE_EQ(z.size, size);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(z.lower[i], lo[i]) << i;
    EXPECT_DOUBLE_EQ(z.upper[i], hi[i]) << i;
  }
}

TEST_F(SurfaceGeometricZonesTest, AConstrainedEdgeGivesTheBoxOfItsChainFromTheFirstSeed) {
  // Chain of topo edge A: (0,0,0)-(1,0,0), then (1,0,0)-(2,0,0) on a parent record of A,
  // and (0,0,0)-(0,5,0);
  // (2,0,0)-(3,0,0) belongs to B; a separate piece of A at x 10..11 is not reached.
  const double pts[][3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {0, 5, 0}, {10, 0, 0}, {11, 0, 0}};
  for (const auto& p : pts) test::AddVertex(k, p[0], p[1], p[2], kKindSurface);
  const int idA = 100, idB = 200;
  const int a = TopoModel::NewTopoEdge(k, &idA, nullptr);
  const int b = TopoModel::NewTopoEdge(k, &idB, nullptr);
  const int parent = TopoModel::NewParentTopoEdge(k, a);
  // The third column picks the topo edge: 0 for A, 1 for the parent record, 2 for B. Edge (6, 7)
  // carries A too but shares no vertex with the chain.
  const int edges[][3] = {{1, 2, 0}, {2, 3, 1}, {3, 4, 2}, {1, 5, 0}, {6, 7, 0}};
  for (const auto& e : edges) {
    const int id = test::AddEdge(k, e[0], e[1]);
    KernelMesh::SetEdgeTopoEdge(k, id, e[2] == 0 ? a : e[2] == 1 ? parent : b);
  }
  k.constraints.surfaceGeometricByEdge[Handle<int>{idA}].records = {Record(0.2), Record(0.1)};
  std::vector<BoxZone> zones = Zones();
  ASSERT_EQ(zones.size(), 1u);
  // The chain spans x 0..2, y 0..5, z 0, and d = (0.5 - 0.1) / 0.5 = 0.8 widens each side.
  // Following B would move the upper x to 3.8, and reaching the separate piece would move it to
  // 11.8.
  ExpectBox(zones[0], 0.1, {-0.8, -0.8, -0.8}, {2.8, 5.8, 0.8});  // the later record's size

  // A handle no record carries: one warning, the same zones.
  k.constraints.surfaceGeometricByEdge[Handle<int>{999}].records = {Record(0.05)};
  // Emptied so that the count below covers the second pass alone.
  capture.Clear();
  zones = Zones();
  ASSERT_EQ(zones.size(), 1u);
  ExpectBox(zones[0], 0.1, {-0.8, -0.8, -0.8}, {2.8, 5.8, 0.8});
  int warnings = 0;
  for (const test::CapturedMessage& m : capture.Messages()) {
    if (m.description.find("Size constraint on unknown edge 999 ignored") != std::string::npos) ++warnings;
  }
  EXPECT_EQ(warnings, 1);
}

TEST_F(SurfaceGeometricZonesTest, AConstrainedFaceGivesTheBoxOfItsPatch) {
  FacePatch();
  k.constraints.surfaceGeometricByFace[SidedHandle{Handle<int>{300}, 0}].records = {Record(0.1)};
  const std::vector<BoxZone> zones = Zones();
  ASSERT_EQ(zones.size(), 1u);
  // The unit square widened by 0.8; with the triangle of G included, every upper bound would be
  // 2.8.
  ExpectBox(zones[0], 0.1, {-0.8, -0.8, -0.8}, {1.8, 1.8, 0.8});
}

TEST_F(SurfaceGeometricZonesTest, BoxConstraintFacesRaiseTheUpperBoundOfTheirVertices) {
  FacePatch();
  ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  for (int v = 1; v <= 5; ++v) {
    // Sizes 10 to 14 all exceed the surface maximum of 4 and differ per vertex, so each override
    // can be traced to its own vertex.
    const double h = 9.0 + v;
    KernelMesh::SetVertexMetric(k, v, &h);
  }
  k.constraints.boxByFace[SidedHandle{Handle<int>{300}, 0}].records = {EmptyRecord{}};
  VertexSizeClamp s(k);
  SizeField::ApplySizeConstraints(s);
  EXPECT_TRUE(s.overridesPresent);
  ASSERT_EQ(s.overrides.size(), 4u);
  for (int v = 1; v <= 4; ++v) EXPECT_EQ(s.overrides.at(v), 9.0 + v);
  // Bounding is on, so vertex 5, which has no override, drops from 14 to 4, while vertices 1 to 4
  // keep 10 to 13.
  s.Apply(false, true);
  double* m = nullptr;
  for (int v = 1; v <= 5; ++v) {
    KernelMesh::GetVertexMetric(k, v, &m);
    EXPECT_EQ(m[0], v <= 4 ? 9.0 + v : 4.0) << v;
  }
}

TEST_F(SurfaceGeometricZonesTest, AnisotropicOverridesAreTheLargestSize) {
  FacePatch();
  // Set before the metric array is requested, since each vertex now stores six values instead of
  // one.
  k.mesh.options.metricSize = 6;
  ASSERT_EQ(KernelMesh::RequestVertexMetric(k), 0);
  const double t[6] = {1, 0, 1.0 / 4, 0, 0, 1.0 / 64};  // sizes 1, 2, 8
  for (int v = 1; v <= 5; ++v) KernelMesh::SetVertexMetric(k, v, t);
  // Two records on the same face still give one override per vertex, as the overrides are keyed by
  // vertex.
  k.constraints.boxByFace[SidedHandle{Handle<int>{300}, 0}].records = {EmptyRecord{}, EmptyRecord{}};
  SurfaceSizeContext s(k);
  SizeField::ApplySizeConstraints(s);
  ASSERT_EQ(s.overrides.size(), 4u);
  // The tensor holds 1 / h², so the largest size belongs to the smallest entry: 1 / sqrt(1/64) =
  // 8.
  EXPECT_NEAR(s.overrides.at(3), 8.0, 1e-9);
  EXPECT_FALSE(s.overrides.contains(5));
}

}  // namespace
}  // namespace kyt::kernel
