// The primitive CAD bodies meshed from end to end through helper::CreateMesh on one
// process (the CAD step, the vertex, surface and volume steps), then read back through the
// exports of the whole model and of each face: a valid volume mesh, each face's triangles
// on that face's surface and within its range, and the faces' triangles sharing out the
// whole boundary.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "api/mesher_run.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/volume_mesh_checks.hpp"
#include "tools/exported_mesh.hpp"
#include "tools/primitive_bodies.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using P3 = std::array<double, 3>;
using tools::PrimitiveBody;

constexpr double kOnSurface = 1e-9;

// One face of a body: the distance of a point from its surface, and whether a point lies
// within its range (the part of the surface the face covers), both within kOnSurface.
struct FaceShape {
  const char* name;
  std::function<double(const P3&)> distance;
  std::function<bool(const P3&)> inRange;
};

bool Within(double x, double lo, double hi) { return x >= lo - kOnSurface && x <= hi + kOnSurface; }

std::vector<FaceShape> FacesOf(const PrimitiveBody& body) {
  const double r = body.size, hgt = body.height;
  if (body.kind == PrimitiveBody::Kind::kBox) {
    std::vector<FaceShape> faces;
    static const char* names[6] = {"x low", "x high", "y low", "y high", "z low", "z high"};
    for (int axis = 0; axis < 3; ++axis) {
      for (int high = 0; high < 2; ++high) {
        const double at = high != 0 ? r : 0.0;
        faces.push_back({names[2 * axis + high], [axis, at](const P3& p) { return std::abs(p[axis] - at); },
                         [axis, r](const P3& p) {
                           return Within(p[(axis + 1) % 3], 0.0, r) && Within(p[(axis + 2) % 3], 0.0, r);
                         }});
      }
    }
    return faces;
  }
  if (body.kind == PrimitiveBody::Kind::kCylinder) {
    const auto side = [r](const P3& p) { return std::abs(std::hypot(p[0], p[1]) - r); };
    const auto disc = [r](const P3& p) { return std::hypot(p[0], p[1]) <= r + kOnSurface; };
    return {{"half-cylinder y >= 0", side, [hgt](const P3& p) { return p[1] >= -kOnSurface && Within(p[2], 0.0, hgt); }},
            {"half-cylinder y <= 0", side, [hgt](const P3& p) { return p[1] <= kOnSurface && Within(p[2], 0.0, hgt); }},
            {"bottom disc", [](const P3& p) { return std::abs(p[2]); }, disc},
            {"top disc", [hgt](const P3& p) { return std::abs(p[2] - hgt); }, disc}};
  }
  const auto sphere = [r](const P3& p) { return std::abs(std::hypot(p[0], p[1], p[2]) - r); };
  return {{"upper hemisphere", sphere, [](const P3& p) { return p[2] >= -kOnSurface; }},
          {"lower hemisphere", sphere, [](const P3& p) { return p[2] <= kOnSurface; }}};
}

struct BodyCase {
  const char* name;
  PrimitiveBody body;
  double h;
};

const BodyCase kCases[] = {
    {"box", {PrimitiveBody::Kind::kBox, 2.0, 0.0}, 0.5},
    {"cylinder", {PrimitiveBody::Kind::kCylinder, 1.0, 2.0}, 0.4},
    {"sphere", {PrimitiveBody::Kind::kSphere, 1.0, 0.0}, 0.4},
};

// An exported mesh read through its containers; the export is released.
tools::VolumeMeshArrays ReadExport(QORIMshMesh* mesh) {
  tools::VolumeMeshArrays arrays;
  tools::ExportedMeshCounts counts;
  EXPECT_NE(mesh, nullptr);
  if (mesh == nullptr) return arrays;
  EXPECT_TRUE(tools::ReadExportedMesh(*mesh, arrays, counts));
  EXPECT_TRUE(counts.known);
  mesh->Release();
  return arrays;
}

// A triangle by its corner positions, whatever the numbering and order.
std::array<double, 9> PositionKey(const tools::VolumeMeshArrays& m, const std::array<int, 3>& t) {
  std::array<P3, 3> corners = {m.points[t[0]], m.points[t[1]], m.points[t[2]]};
  std::sort(corners.begin(), corners.end());
  std::array<double, 9> key{};
  for (int i = 0; i < 9; ++i) key[i] = corners[i / 3][i % 3];
  return key;
}

class CadBodyRun : public ::testing::TestWithParam<int> {};

TEST_P(CadBodyRun, EveryFaceExportLiesOnItsFaceAndTheFacesShareOutTheBoundary) {
  const BodyCase& c = kCases[GetParam()];
  MesherRun run(1);
  Core& mesher = *run.mesher;
  mesher.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical);
  mesher.SetNumericalResolution(1e-6);
  mesher.SetVolumeMinSize(c.h);
  mesher.SetVolumeMaxSize(c.h);
  QORGeoFactory factory;
  QORBody* body = tools::BuildPrimitiveBody(factory, c.body);
  ASSERT_EQ(run.Helper().ImportBody(*body), 1u);
  ASSERT_EQ(run.RunAllAlgorithms(), QOR_S_OK) << ::testing::PrintToString(run.host.Descriptions());
  for (const std::string& d : run.host.Descriptions()) {
    EXPECT_EQ(d.find("Cannot propagate associativity"), std::string::npos) << d;
  }
  EXPECT_VOLUME_MESH_VALID(run.MasterKernel());

  const tools::VolumeMeshArrays whole = ReadExport(run.Helper().Export());
  ASSERT_FALSE(whole.tetrahedra.empty());
  ASSERT_FALSE(whole.boundary.empty());

  const std::vector<FaceShape> shapes = FacesOf(c.body);
  std::vector<QORFace*> faces;
  for (const auto& [face, handle] : run.MasterKernel().cad.faceHandles) faces.push_back(face);
  ASSERT_EQ(faces.size(), shapes.size());
  std::set<std::array<double, 9>> seen;
  std::set<int> matched;
  std::size_t triangles = 0;
  for (QORFace* face : faces) {
    const tools::VolumeMeshArrays m = ReadExport(run.Helper().Export(face));
    ASSERT_FALSE(m.boundary.empty());
    // The shapes every triangle of the face lies on: its corners on the surface and within
    // the range, and its centroid within the range.
    std::vector<int> candidates;
    for (int s = 0; s < static_cast<int>(shapes.size()); ++s) {
      bool all = true;
      for (const auto& t : m.boundary) {
        P3 g{};
        for (const int v : t) {
          const P3& p = m.points[static_cast<std::size_t>(v)];
          all = all && shapes[s].distance(p) <= kOnSurface && shapes[s].inRange(p);
          for (int a = 0; a < 3; ++a) g[a] += p[a] / 3.0;
        }
        all = all && shapes[s].inRange(g);
      }
      if (all) candidates.push_back(s);
    }
    ASSERT_EQ(candidates.size(), 1u) << "a face whose " << m.boundary.size() << " triangles lie on "
                                     << candidates.size() << " of the " << c.name << "'s faces";
    EXPECT_TRUE(matched.insert(candidates.front()).second) << "two faces on the " << shapes[candidates.front()].name;
    triangles += m.boundary.size();
    for (const auto& t : m.boundary) EXPECT_TRUE(seen.insert(PositionKey(m, t)).second) << "a triangle in two faces";
  }
  EXPECT_EQ(triangles, whole.boundary.size());
  std::set<std::array<double, 9>> all;
  for (const auto& t : whole.boundary) all.insert(PositionKey(whole, t));
  EXPECT_EQ(all, seen);
}

// Whether p lies in the closed body, within kOnSurface.
bool Contains(const PrimitiveBody& body, const P3& p) {
  if (body.kind == PrimitiveBody::Kind::kBox) {
    return Within(p[0], 0.0, body.size) && Within(p[1], 0.0, body.size) && Within(p[2], 0.0, body.size);
  }
  if (body.kind == PrimitiveBody::Kind::kCylinder) {
    return std::hypot(p[0], p[1]) <= body.size + kOnSurface && Within(p[2], 0.0, body.height);
  }
  return std::hypot(p[0], p[1], p[2]) <= body.size + kOnSurface;
}

// The volume fill works in the body alone: every point it inserted (a live volume vertex
// of the kernel) lies in the body, and the region between the body and the kernel's box
// keeps the tetrahedra it had. It fails when the domain of a CAD volume goes to the region
// outside the body's faces, or when the body's own domain is not to keep: the fill then
// fills that region too.
TEST_P(CadBodyRun, TheFillLeavesTheRegionAroundTheBodyAlone) {
  const BodyCase& c = kCases[GetParam()];
  MesherRun run(1);
  Core& mesher = *run.mesher;
  mesher.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical);
  mesher.SetNumericalResolution(1e-6);
  mesher.SetVolumeMinSize(c.h);
  mesher.SetVolumeMaxSize(c.h);
  run.Helper().DebugDisableOptimization(true);
  QORGeoFactory factory;
  ASSERT_EQ(run.Helper().ImportBody(*tools::BuildPrimitiveBody(factory, c.body)), 1u);
  ASSERT_EQ(run.RunAllAlgorithms(), QOR_S_OK) << ::testing::PrintToString(run.host.Descriptions());
  const kernel::Kernel& k = run.MasterKernel();
  const kernel::MeshStore& m = k.mesh;
  int volumeVertices = 0, outside = 0;
  for (int v = 1; v <= m.vertexCount; ++v) {
    if (kernel::KernelMesh::IsVertexDeleted(k, v)) continue;
    const int kind = kernel::VertexKind(m, v);
    if (kind != kernel::kKindVolume && kind != kernel::kKindProvisional) continue;
    ++volumeVertices;
    const double* x = kernel::VertexPoint(m, v);
    P3 p{};
    for (int a = 0; a < 3; ++a) p[a] = (x[a] - m.normOffset[a]) / m.normFactor[a];
    outside += !Contains(c.body, p);
  }
  EXPECT_GT(volumeVertices, 0);
  EXPECT_EQ(outside, 0) << "of " << volumeVertices << " fill points";
}

INSTANTIATE_TEST_SUITE_P(Bodies, CadBodyRun, ::testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) { return std::string(kCases[info.param].name); });

}  // namespace
}  // namespace kyt::test
