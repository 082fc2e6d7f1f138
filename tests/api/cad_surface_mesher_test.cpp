// The cad step's surface mesh of real CAD bodies (a box, a seam-free cylinder, a pole-free
// sphere) made by the surface mesher under a uniform size: closed and coherent, enclosing
// the body's volume, on the body's surface, with sides near the size and no thin triangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "QORIMshKYTCore.h"
#include "api/helper_block.hpp"
#include "api/mesher_fixture.hpp"
#include "bridge/bridge.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "foundation/kernel/topo_model.hpp"
#include "host/geometry/builders.h"
#include "host/tarnvelt/cad_query.h"
#include "support/message_capture.hpp"

namespace kyt::test {
namespace {

using Core = QORIMshKYTCore<0>;
using P3 = std::array<double, 3>;

struct SurfaceMesh {
  std::vector<P3> xyz;                  // vertex i + 1
  std::vector<std::array<int, 3>> tri;  // 1-based vertices, turned by their face's orientation in the body
  int unassociated = 0;                 // triangles on no topo face of an imported face
};

// The kernel's surface mesh, each triangle turned by the orientation of its CAD face in the
// body (the mesher orients a face's triangles by its surface).
SurfaceMesh Read(kernel::Bridge& k) {
  const kernel::MeshStore& m = k.mesh;
  SurfaceMesh s;
  for (int v = 0; v < m.vertexCount; ++v) {
    s.xyz.push_back({m.coordinates[3 * v], m.coordinates[3 * v + 1], m.coordinates[3 * v + 2]});
  }
  for (int t = 0; t < m.triangleCount; ++t) {
    std::array<int, 3> tri = {m.triangleVertices[3 * t], m.triangleVertices[3 * t + 1], m.triangleVertices[3 * t + 2]};
    const int topoFace = kernel::KernelMesh::GetTriangleTopoFace(k, t + 1);
    const auto found = topoFace > 0 ? k.cad.handleFaces.find(kernel::Handle<int>{kernel::TopoModel::Face(k, topoFace)->originalId})
                                    : k.cad.handleFaces.end();
    if (found == k.cad.handleFaces.end()) {
      ++s.unassociated;
    } else if (found->second->GetSurfaceOrientation() == -1) {
      std::swap(tri[1], tri[2]);  // every face of these bodies lies in its volume with orientation 1
    }
    s.tri.push_back(tri);
  }
  return s;
}

double Distance(const P3& a, const P3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

double Angle(const P3& a, const P3& b, const P3& c) {
  const P3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  const double d = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
  return std::acos(std::clamp(d / (Distance(a, b) * Distance(a, c)), -1.0, 1.0)) * 180.0 / QORPI;
}

struct Body {
  const char* name;
  std::function<QORBody*(QORGeoFactory&)> make;
  double h;
  double volume;
  std::function<double(const P3&)> offSurface;  // distance of a point from the surface
};

const Body kBodies[] = {
    {"box",
     [](QORGeoFactory& f) {
       const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
       return QORGeoBuilders::MakeBox(f, lo, hi);
     },
     0.1, 1.0,
     [](const P3& p) {
       double m = 0.0;
       for (double c : p) m = std::max(m, std::abs(c - 0.5));
       return std::abs(m - 0.5);
     }},
    {"cylinder", [](QORGeoFactory& f) { return QORGeoBuilders::MakeCylinder(f, 1.0, 2.0); }, 0.1, 2.0 * QORPI,
     [](const P3& p) {
       const double r = std::hypot(p[0], p[1]);
       double d = std::numeric_limits<double>::infinity();
       if (p[2] >= -1e-12 && p[2] <= 2 + 1e-12) d = std::abs(r - 1.0);
       if (r <= 1 + 1e-12) d = std::min({d, std::abs(p[2]), std::abs(p[2] - 2.0)});
       return d;
     }},
    {"sphere", [](QORGeoFactory& f) { return QORGeoBuilders::MakeSphere(f, 1.0); }, 0.1, 4.0 / 3.0 * QORPI,
     [](const P3& p) { return std::abs(std::hypot(p[0], p[1], p[2]) - 1.0); }},
};

class CadSurfaceMesherTest : public ::testing::TestWithParam<int> {
 protected:
  CadSurfaceMesherTest() {
    ClearOverrideEnvironment();
    mesher = std::make_unique<Core>();
    host.Install(*mesher);
    EXPECT_EQ(mesher->Init(), QOR_S_OK);
  }
  kernel::Bridge& MasterKernel() { return BlockOf(*mesher)->Master(); }

  std::unique_ptr<Core> mesher;
  HostMessages host;
  QORGeoFactory factory;
};

class CadSurfaceMesherRunTest : public CadSurfaceMesherTest {};

TEST_P(CadSurfaceMesherTest, AUniformSizeGivesAClosedFaithfulMeshOfTheBody) {
  const Body& body = kBodies[GetParam()];
  SCOPED_TRACE(body.name);
  mesher->SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical);
  mesher->SetVolumeMinSize(body.h);
  mesher->SetVolumeMaxSize(body.h);
  ASSERT_EQ(Core::helper::ImportBodyWork(MasterKernel(), body.make(factory)), 1);
  Core::helper helper(*mesher);
  ASSERT_EQ(helper.CreateMesh([&helper] { helper.DispatchCADAlgorithms(); }), QOR_S_OK)
      << ::testing::PrintToString(host.Descriptions());
  const SurfaceMesh s = Read(MasterKernel());
  ASSERT_GT(s.tri.size(), 0u);
  EXPECT_EQ(s.unassociated, 0);

  // Closed and coherent: every side once in each direction; Euler characteristic 2.
  std::map<std::pair<int, int>, int> directed;
  for (const auto& t : s.tri) {
    for (int k = 0; k < 3; ++k) ++directed[{t[k], t[(k + 1) % 3]}];
  }
  std::set<std::pair<int, int>> sides;
  int badSides = 0;
  for (const auto& [side, n] : directed) {
    sides.insert({std::min(side.first, side.second), std::max(side.first, side.second)});
    const auto back = directed.find({side.second, side.first});
    badSides += n != 1 || back == directed.end() || back->second != 1;
  }
  EXPECT_EQ(badSides, 0);
  std::set<int> used;
  for (const auto& t : s.tri) used.insert(t.begin(), t.end());
  EXPECT_EQ(static_cast<long>(used.size()) - static_cast<long>(sides.size()) + static_cast<long>(s.tri.size()), 2);

  // The enclosed volume, on the surface, the sides and the angles.
  double volume = 0.0, worstOff = 0.0, smallest = 180.0;
  for (const auto& t : s.tri) {
    const P3 &a = s.xyz[t[0] - 1], &b = s.xyz[t[1] - 1], &c = s.xyz[t[2] - 1];
    volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
               a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0;
    smallest = std::min({smallest, Angle(a, b, c), Angle(b, c, a), Angle(c, a, b)});
  }
  for (int v : used) worstOff = std::max(worstOff, body.offSurface(s.xyz[v - 1]));
  EXPECT_NEAR(std::abs(volume), body.volume, 0.01 * body.volume);
  EXPECT_GT(volume, 0.0) << "triangles face outward";
  EXPECT_LE(worstOff, 1e-12);
  EXPECT_GE(smallest, 20.0);
  int inRange = 0;
  for (const auto& [a, b] : sides) {
    const double l = Distance(s.xyz[a - 1], s.xyz[b - 1]);
    inRange += l >= 0.5 * body.h && l <= 1.5 * body.h;
  }
  EXPECT_GE(inRange, 0.95 * static_cast<double>(sides.size())) << inRange << " of " << sides.size();
  for (const std::string& d : host.Descriptions()) EXPECT_EQ(d.find("Cannot propagate associativity"), std::string::npos) << d;
  // Every kernel edge lies on the topo edge of an imported CAD edge.
  kernel::Bridge& k = MasterKernel();
  ASSERT_GT(k.mesh.edgeCount, 0);
  int edgesOff = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    const int topoEdge = kernel::KernelMesh::GetEdgeTopoEdge(k, e);
    edgesOff += topoEdge <= 0 || !k.cad.handleEdges.contains(kernel::Handle<int>{kernel::TopoModel::Edge(k, topoEdge)->originalId});
  }
  EXPECT_EQ(edgesOff, 0);
}

// The same body and parameters give the same mesh, vertex numbers included, on one
// process and on four: the kernel's arrays and the debug file of the surface mesh, byte
// for byte.
TEST_P(CadSurfaceMesherTest, OneProcessAndFourGiveTheSameMesh) {
  const Body& body = kBodies[GetParam()];
  std::vector<std::vector<double>> coordinates;
  std::vector<std::vector<int>> triangles;
  std::vector<std::string> files;
  ScratchDirectory dir("cad_processes");
  for (unsigned processes : {1u, 4u}) {
    Core mesher;
    HostMessages messages;
    messages.Install(mesher);
    ASSERT_EQ(mesher.Init(), QOR_S_OK);
    const std::string prefix = dir.Prefix("run" + std::to_string(processes));
    BlockOf(mesher)->Master().params.debug.Set(true);
    BlockOf(mesher)->Master().params.debugPrefix.Set(prefix);
    mesher.SetMaxNumberOfProcesses(processes);
    mesher.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical);
    mesher.SetVolumeMinSize(body.h);
    mesher.SetVolumeMaxSize(body.h);
    QORGeoFactory own;
    kernel::Bridge& k = BlockOf(mesher)->Master();
    ASSERT_EQ(Core::helper::ImportBodyWork(k, body.make(own)), 1);
    Core::helper helper(mesher);
    ASSERT_EQ(helper.CreateMesh([&helper] { helper.DispatchCADAlgorithms(); }), QOR_S_OK);
    coordinates.emplace_back(k.mesh.coordinates, k.mesh.coordinates + 3L * k.mesh.vertexCount);
    triangles.emplace_back(k.mesh.triangleVertices, k.mesh.triangleVertices + 3L * k.mesh.triangleCount);
    std::ifstream in(prefix + "_tmp.meshb", std::ios::binary);
    ASSERT_TRUE(in.good()) << prefix + "_tmp.meshb";
    files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_EQ(coordinates[0], coordinates[1]);
  EXPECT_EQ(triangles[0], triangles[1]);
  EXPECT_FALSE(files[0].empty());
  EXPECT_TRUE(files[0] == files[1]);
}

// Geometric sizes on the sphere: a chordal error of 0.01 and the default angle of 10
// degrees ask min(h_chord, h_angle) with the radius of curvature 1.
TEST_F(CadSurfaceMesherRunTest, SphereSidesFollowTheCurvature) {
  mesher->SetChordalError(0.01);
  mesher->SetVolumeMinSize(0.01);
  mesher->SetVolumeMaxSize(1.0);
  ASSERT_EQ(Core::helper::ImportBodyWork(MasterKernel(), QORGeoBuilders::MakeSphere(factory, 1.0)), 1);
  Core::helper helper(*mesher);
  ASSERT_EQ(helper.CreateMesh([&helper] { helper.DispatchCADAlgorithms(); }), QOR_S_OK)
      << ::testing::PrintToString(host.Descriptions());
  const SurfaceMesh s = Read(MasterKernel());
  ASSERT_GT(s.tri.size(), 0u);
  const double c = 0.01, hChord = 2.0 * std::sqrt(c * (2.0 - c)), hAngle = 10.0 * QORPI / 180.0;
  const double longest = std::sqrt(2.0) * std::min(hChord, hAngle);
  double worstSide = 0.0, worstMiddle = 0.0;
  for (const auto& t : s.tri) {
    for (int k = 0; k < 3; ++k) {
      const P3 &a = s.xyz[t[k] - 1], &b = s.xyz[t[(k + 1) % 3] - 1];
      worstSide = std::max(worstSide, Distance(a, b));
      const P3 m = {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
      worstMiddle = std::max(worstMiddle, std::abs(std::hypot(m[0], m[1], m[2]) - 1.0));
    }
  }
  EXPECT_LE(worstSide, longest);
  EXPECT_LE(worstMiddle, 2 * c);
}

int FailingSurface(const double*, double*, double*, double*, double*, double*, double*, void*) { return 1; }

// Every side of the mesh once in each direction.
bool ClosedAndCoherent(const kernel::MeshStore& m) {
  std::map<std::pair<int, int>, int> directed;
  for (int t = 0; t < m.triangleCount; ++t) {
    const int* v = m.triangleVertices + 3L * t;
    for (int k = 0; k < 3; ++k) ++directed[{v[k], v[(k + 1) % 3]}];
  }
  for (const auto& [side, n] : directed) {
    const auto back = directed.find({side.second, side.first});
    if (n != 1 || back == directed.end() || back->second != 1) return false;
  }
  return !directed.empty();
}

// A face whose surface cannot be evaluated is tessellated by its tessellator (the step
// always asks for it); without one it is reported, and its record flagged incomplete.
TEST_F(CadSurfaceMesherRunTest, AFaceThatCannotBeMeshedIsTessellatedOrReported) {
  for (const bool withTessellator : {true, false}) {
    SCOPED_TRACE(withTessellator ? "tessellated" : "reported");
    Core mesher;
    HostMessages messages;
    messages.Install(mesher);
    ASSERT_EQ(mesher.Init(), QOR_S_OK);
    mesher.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical);
    mesher.SetVolumeMinSize(0.1);
    mesher.SetVolumeMaxSize(0.1);
    QORGeoFactory own;
    kernel::Bridge& k = BlockOf(mesher)->Master();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    ASSERT_EQ(Core::helper::ImportBodyWork(k, QORGeoBuilders::MakeBox(own, lo, hi)), 1);
    tarnvelt_cad_face_t& broken = *k.tarnveltCad->faces.front();
    broken.evaluator = &FailingSurface;
    if (!withTessellator) broken.tessellator = nullptr;
    const int brokenId = broken.id;
    Core::helper helper(mesher);
    helper.CreateMesh([&helper] { helper.DispatchCADAlgorithms(); });
    bool notFully = false;
    for (const std::string& d : messages.Descriptions()) notFully = notFully || d.find("Surface mesh may be not fully meshed") != std::string::npos;
    kernel::TopoIdMap faces;
    kernel::TopoModel::MapTopoFaceIds(k, faces);
    ASSERT_TRUE(faces.contains(brokenId));
    int onBroken = 0;
    for (int t = 1; t <= k.mesh.triangleCount; ++t) onBroken += kernel::KernelMesh::GetTriangleTopoFace(k, t) == faces.at(brokenId);
    if (withTessellator) {
      // The tessellation's own points need not meet the edges' split: only the face is checked.
      EXPECT_GT(onBroken, 0);
      EXPECT_FALSE(notFully) << ::testing::PrintToString(messages.Descriptions());
      EXPECT_FALSE(kernel::TopoModel::IsTopoFaceIncomplete(k, faces.at(brokenId)));
    } else {
      EXPECT_EQ(onBroken, 0);
      EXPECT_FALSE(ClosedAndCoherent(k.mesh));
      EXPECT_TRUE(notFully) << ::testing::PrintToString(messages.Descriptions());
      EXPECT_TRUE(kernel::TopoModel::IsTopoFaceIncomplete(k, faces.at(brokenId)));
    }
  }
}

// A sphere size constraint of h/2 about the middle of the box's top face refines the
// triangles it holds and leaves the bottom face as it was.
TEST_F(CadSurfaceMesherRunTest, ASphereConstraintRefinesWhereItHolds) {
  const double h = 0.1, centre[3] = {0.5, 0.5, 1.0}, radius = 3 * h;
  double meanInside[2] = {0, 0}, meanBottom[2] = {0, 0};
  for (int constrained = 0; constrained < 2; ++constrained) {
    Core mesher;
    HostMessages messages;
    messages.Install(mesher);
    ASSERT_EQ(mesher.Init(), QOR_S_OK);
    mesher.SetSurfaceSizeMode(QORMshKYTSurfaceSizeModePhysical);
    mesher.SetVolumeMinSize(h);
    mesher.SetVolumeMaxSize(h);
    QORGeoFactory own;
    kernel::Bridge& k = BlockOf(mesher)->Master();
    const double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
    ASSERT_EQ(Core::helper::ImportBodyWork(k, QORGeoBuilders::MakeBox(own, lo, hi)), 1);
    Core::helper helper(mesher);
    double box[6] = {0, 1, 0, 1, 0, 1};
    helper.SetEstimatedBoundingBox(box);
    if (constrained == 1) {
      double c[3] = {centre[0], centre[1], centre[2]};
      ASSERT_EQ(mesher.AddSphereSizeConstraint(c, radius, h / 2), QOR_S_OK);
    }
    ASSERT_EQ(helper.CreateMesh([&helper] { helper.DispatchCADAlgorithms(); }), QOR_S_OK)
        << ::testing::PrintToString(messages.Descriptions());
    const SurfaceMesh s = Read(k);
    double insideSum = 0, bottomSum = 0;
    int insideCount = 0, bottomCount = 0;
    for (const auto& t : s.tri) {
      const P3 &a = s.xyz[t[0] - 1], &b = s.xyz[t[1] - 1], &c = s.xyz[t[2] - 1];
      const P3 g = {(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3};
      const double mean = (Distance(a, b) + Distance(b, c) + Distance(c, a)) / 3;
      if (Distance(g, {centre[0], centre[1], centre[2]}) < radius) insideSum += mean, ++insideCount;
      if (std::abs(g[2]) < 1e-12) bottomSum += mean, ++bottomCount;
    }
    ASSERT_GT(insideCount, 0);
    ASSERT_GT(bottomCount, 0);
    meanInside[constrained] = insideSum / insideCount;
    meanBottom[constrained] = bottomSum / bottomCount;
  }
  EXPECT_GE(meanInside[1], 0.4 * h);
  EXPECT_LE(meanInside[1], 0.65 * h);
  EXPECT_NEAR(meanBottom[1], meanBottom[0], 0.1 * meanBottom[0]);
}

INSTANTIATE_TEST_SUITE_P(Bodies, CadSurfaceMesherTest, ::testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& info) { return std::string(kBodies[info.param].name); });

}  // namespace
}  // namespace kyt::test
