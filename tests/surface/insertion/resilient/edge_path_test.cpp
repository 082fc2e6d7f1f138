// The edge path of the resilient edge recovery: the re-route of a segment along the mesh
// edges of the tetrahedra it crosses, on a box mesh (a present edge, a blocked segment,
// a vertex already on the path, the face test, the debug mesh, missing ends and debug
// parameters), on the L-mesh (a segment that leaves the mesh has no path) and on the
// missing edges of fandisk, whose mesh then also loses 50 Steiner points near its surface.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/connectivity/work_lists.hpp"
#include "foundation/connectivity/work_sets.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/containers/key_table.hpp"
#include "foundation/errors/exceptions.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_access.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "host/tarnvelt/gamma_reader.h"
#include "support/mesh_validator.hpp"
#include "support/operation_fixtures.hpp"
#include "support/per_test_folder.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_enr_context.hpp"
#include "surface/insertion/resilient/edge_path.hpp"
#include "removal_sweep.hpp"

namespace kyt::surface {
namespace {

using kernel::IntList;
using kernel::Kernel;
using test::RecoveryRun;

double Distance(const Kernel& k, int a, int b) {
  const double* x = VertexPoint(k.mesh, a);
  const double* y = VertexPoint(k.mesh, b);
  return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) + (x[2] - y[2]) * (x[2] - y[2]));
}

std::vector<int> Entries(const IntList* list) { return std::vector<int>(list->data, list->data + list->count); }

bool Logged(const RecoveryRun& run, const std::string& text) {
  for (const std::string& d : run.messages.Descriptions()) {
    if (d.find(text) != std::string::npos) return true;
  }
  return false;
}

// The recovery's lists for one segment (a, b): the path so far [a], the target stack [b]
// and the path-vertex table {a}.
struct PathLists {
  PathLists(int a, int b) {
    IntList::Append(path, a);
    IntList::Append(targets, b);
    kernel::KeyTable1::Insert(table.get(), &a);
  }
  ~PathLists() {
    IntList::Free(path);
    IntList::Free(targets);
  }
  IntList* path = IntList::Create(11);
  IntList* targets = IntList::Create(11);
  test::OwnedKeyTable1 table{kernel::KeyTable1::Create(101, 11)};
};

// Checks the path of the last search: from q back to p, along mesh edges of the crossed
// tetrahedra, no shorter than the segment.
void ExpectPathAlongCrossedEdges(const Kernel& k, const EdgePath& path, int p, int q) {
  const std::vector<int>& vertices = path.Path();
  ASSERT_GE(vertices.size(), 2u);
  EXPECT_EQ(vertices.front(), q);
  EXPECT_EQ(vertices.back(), p);
  std::set<int> crossed;
  for (const int t : path.CrossedTetrahedra()) {
    for (int j = 0; j < 4; ++j) crossed.insert(TetraVertices(k.mesh, t)[j]);
  }
  double length = 0.0;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    EXPECT_TRUE(crossed.count(vertices[i]) == 1) << vertices[i] << " is in no crossed tetrahedron";
    if (i == 0) continue;
    EXPECT_TRUE(test::IsMeshEdge(k, vertices[i - 1], vertices[i])) << vertices[i - 1] << "-" << vertices[i];
    length += Distance(k, vertices[i - 1], vertices[i]);
  }
  EXPECT_GE(length, Distance(k, p, q) * (1 - 1e-12));
}

// Runs the three steps on fresh lists for (a, b). A true result must extend the path by
// a chain of mesh edges from a to b; a false one must leave the lists as they were.
void ExpectChainOrNothing(Kernel& k, EdgePath& path, int a, int b) {
  kernel::KernelMesh::ClearWorkSets(k);
  PathLists lists(a, b);
  path.SetEndpoints(a, b);
  ASSERT_TRUE(path.Build());
  const bool found = path.ComputeShortestPath();
  const bool applied = path.ApplyDiscretisation(lists.path, lists.targets, lists.table.get());
  if (!applied) {
    EXPECT_EQ(Entries(lists.path), std::vector<int>{a});
    EXPECT_EQ(Entries(lists.targets), std::vector<int>{b});
    EXPECT_EQ(lists.table->count, 1);
    return;
  }
  EXPECT_TRUE(found);
  std::vector<int> chain = Entries(lists.path);
  chain.push_back(b);
  double length = 0.0;
  for (std::size_t i = 1; i < chain.size(); ++i) {
    EXPECT_TRUE(test::IsMeshEdge(k, chain[i - 1], chain[i])) << chain[i - 1] << "-" << chain[i];
    length += Distance(k, chain[i - 1], chain[i]);
  }
  EXPECT_GE(length, Distance(k, a, b) * (1 - 1e-12));
}

class EdgePathTest : public test::PerTestFolder {
 protected:
  EdgePathTest() : PerTestFolder("edge_path") {}
  void SetUp() override {
    PerTestFolder::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);  // the debug meshes go to the working directory
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    PerTestFolder::TearDown();
  }
  // The test meshes in the folder (the kernel's debug log goes there too).
  int TestMeshesWritten() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      if (entry.path().filename().string().rfind("TestEdge", 0) == 0) ++n;
    }
    return n;
  }

 private:
  std::filesystem::path previous_;
};

TEST_F(EdgePathTest, CasesOnABoxMesh) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::RefinedCubeInput());
  Kernel& k = run->kernel();
  k.params.debugPrefix.Set(PathOf("debug"));  // debug mode keeps a log file
  k.params.debugDeep.Set(true);
  InsertionENR::Context c(k);
  EdgePath path(k, c.ballLists.lists);
  constexpr int p = 12, q = 345;
  ASSERT_GE(k.mesh.vertexCount, q);
  ASSERT_FALSE(test::IsMeshEdge(k, p, q));

  {
    SCOPED_TRACE("a mesh edge");
    int b = 0;
    for (int v = 1; v <= k.mesh.vertexCount && b == 0; ++v) {
      if (v != p && test::IsMeshEdge(k, p, v)) b = v;
    }
    ASSERT_NE(b, 0);
    kernel::KernelMesh::ClearWorkSets(k);
    PathLists lists(p, b);
    path.SetEndpoints(p, b);
    ASSERT_TRUE(path.Build());
    EXPECT_TRUE(path.EdgePresent());
    EXPECT_TRUE(path.ComputeShortestPath());
    EXPECT_TRUE(path.Path().empty());
    EXPECT_TRUE(path.ApplyDiscretisation(lists.path, lists.targets, lists.table.get()));
    EXPECT_EQ(Entries(lists.path), std::vector<int>{p});
    EXPECT_EQ(TestMeshesWritten(), 0) << "no test mesh for a present edge";
  }
  {
    SCOPED_TRACE("a blocked segment");
    kernel::KernelMesh::ClearWorkSets(k);
    PathLists lists(p, q);
    path.SetEndpoints(p, q);
    ASSERT_TRUE(path.Build());
    EXPECT_FALSE(path.EdgePresent());
    ASSERT_FALSE(path.CrossedTetrahedra().empty());
    // The debug mesh: every kernel vertex, the edge and the crossed tetrahedra.
    const tarnvelt_gamma::GammaMesh mesh = tarnvelt_gamma::ReadGammaFile(PathOf("TestEdge12_345.mesh"));
    EXPECT_EQ(mesh.VertexCount(), k.mesh.vertexCount);
    EXPECT_EQ(mesh.Of(tarnvelt_gamma::GammaKind::kEdges).vertices, (std::vector<int>{p, q}));
    const tarnvelt_gamma::GammaElements& tetras = mesh.Of(tarnvelt_gamma::GammaKind::kTetrahedra);
    ASSERT_EQ(tetras.Count(), static_cast<int>(path.CrossedTetrahedra().size()));
    for (int i = 0; i < tetras.Count(); ++i) {
      const int* tv = TetraVertices(k.mesh, path.CrossedTetrahedra()[i]);
      EXPECT_EQ(std::vector<int>(tetras.vertices.begin() + 4 * i, tetras.vertices.begin() + 4 * i + 4),
                std::vector<int>(tv, tv + 4));
    }
    ASSERT_TRUE(path.ComputeShortestPath());
    ExpectPathAlongCrossedEdges(k, path, p, q);
    const std::vector<int> found = path.Path();
    testing::internal::CaptureStdout();
    const bool applied = path.ApplyDiscretisation(lists.path, lists.targets, lists.table.get());
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(applied);
    // The lists before (A, then B), the path, and the lists after with the surface ids.
    std::string edgePath = "edge_path : ";
    for (const int v : found) edgePath += std::to_string(v) + " ";
    const std::string before = "list 1 : 12 \nlist 1 : 345 \n" + edgePath + "\n";
    EXPECT_EQ(printed.rfind(before, 0), 0u) << printed;
    EXPECT_NE(printed.find("list 1 : 345(345) \n"), std::string::npos) << printed;
    EXPECT_TRUE(Logged(*run, "new discretisation : (12 345)"));
    // The inner vertices from p's side, each protected with the edge before it.
    std::vector<int> expected = {p};
    for (std::size_t i = found.size() - 2; i >= 1; --i) expected.push_back(found[i]);
    EXPECT_EQ(Entries(lists.path), expected);
    EXPECT_EQ(Entries(lists.targets), std::vector<int>{q});
    for (std::size_t i = 1; i < expected.size(); ++i) {
      const int pair[2] = {expected[i - 1], expected[i]};
      EXPECT_NE(kernel::KeyTable1::Find(lists.table.get(), &expected[i]), 0);
      EXPECT_NE(kernel::KernelMesh::FindInExclusionTable(k, expected[i]), 0);
      EXPECT_NE(kernel::KernelMesh::FindPairInHashTable(k, pair), 0);
    }

    SCOPED_TRACE("an inner vertex already on the path");
    ASSERT_GT(found.size(), 2u);
    {
      PathLists again(p, q);
      kernel::KeyTable1::Insert(again.table.get(), &found[1]);
      EXPECT_FALSE(path.ApplyDiscretisation(again.path, again.targets, again.table.get()));
      EXPECT_EQ(Entries(again.path), std::vector<int>{p});
      EXPECT_TRUE(Logged(*run, "WARNING : " + std::to_string(found[1]) + " is already in discretization"));
    }
  }
  {
    SCOPED_TRACE("the face test");
    // Two free slots p', q' on either side of a face of a live tetrahedron: through its
    // centre, then beside it.
    const int t = 1 + k.mesh.tetraCount / 2;
    ASSERT_FALSE(kernel::KernelMesh::IsTetraDeleted(k, t));
    const int* tv = TetraVertices(k.mesh, t);
    const double* a = VertexPoint(k.mesh, tv[0]);
    const double* b = VertexPoint(k.mesh, tv[1]);
    const double* d = VertexPoint(k.mesh, tv[2]);
    ASSERT_EQ(kernel::KernelMesh::ReserveVertices(k, 2), 0);
    const int x = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
    const int y = kernel::KernelMesh::AppendVertex(k, kernel::kKindFreePoint);
    // The face of tv[0..2] is opposite local vertex 4.
    double n[3] = {(b[1] - a[1]) * (d[2] - a[2]) - (b[2] - a[2]) * (d[1] - a[1]),
                   (b[2] - a[2]) * (d[0] - a[0]) - (b[0] - a[0]) * (d[2] - a[2]),
                   (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0])};
    const double size = Distance(k, tv[0], tv[1]);
    const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double& e : n) e *= size / norm;
    const double side[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    for (const double shift : {0.0, 5.0}) {
      for (int i = 0; i < 3; ++i) {
        const double centre = (a[i] + b[i] + d[i]) / 3 + shift * side[i];
        VertexPoint(k.mesh, x)[i] = centre + n[i];
        VertexPoint(k.mesh, y)[i] = centre - n[i];
      }
      path.SetEndpoints(x, y);
      EXPECT_EQ(path.SegmentCrossesFace(4, t), shift == 0.0 ? 1 : 0) << "shift " << shift;
    }
    kernel::KernelMesh::RetireVertex(k, y);
    kernel::KernelMesh::RetireVertex(k, x);
  }
  {
    SCOPED_TRACE("missing ends and debug parameters");
    PathLists lists(p, q);
    path.SetEndpoints(0, q);
    EXPECT_FALSE(path.Build());
    EXPECT_FALSE(path.ComputeShortestPath());
    EXPECT_FALSE(path.ApplyDiscretisation(lists.path, lists.targets, lists.table.get()));
    EXPECT_TRUE(Logged(*run, "PROBLEM : No Edge End Found"));
    k.params.debugDeep.Unset();
    path.SetEndpoints(p, q);
    try {
      path.Build();
      ADD_FAILURE() << "Build ran without the debug deep parameter";
    } catch (const kernel::KernelException& e) {
      EXPECT_NE(std::string(e.what()).find("No default for debug deep"), std::string::npos) << e.what();
    }
    k.params.debugDeep.Set(false);
  }
  kernel::KernelMesh::ClearWorkSets(k);
  const test::InvariantReport report = test::CheckFilledAndConnected(*run);
  EXPECT_TRUE(report.ok()) << report.Text();
}

TEST_F(EdgePathTest, ASegmentThatLeavesTheLMeshHasNoPath) {
  // p = (2, 0, 0) on one arm, q = (1, 2, 1) on the other: the segment leaves the mesh
  // across the notch, so the search never reaches q.
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open balls" : "closed balls only");
    std::unique_ptr<RecoveryRun> run = test::BuildLMesh();
    Kernel& k = run->kernel();
    const auto find = [&](double x, double y, double z) {
      const double unit = 1048576.0;
      for (int v = 1; v <= run->input.VertexCount(); ++v) {
        const double* c = run->input.coordinates.data() + 3 * (v - 1);
        if (c[0] == x * unit && c[1] == y * unit && c[2] == z * unit) return v;
      }
      return 0;
    };
    const int p = find(2, 0, 0), q = find(1, 2, 1);
    ASSERT_NE(p, 0);
    ASSERT_NE(q, 0);
    InsertionENR::Context c(k);
    if (open) c.ballLists.lists.flags |= kernel::kBallMayBeOpen;
    EdgePath path(k, c.ballLists.lists);
    kernel::KernelMesh::ClearWorkSets(k);
    PathLists lists(p, q);
    path.SetEndpoints(p, q);
    ASSERT_TRUE(path.Build());
    EXPECT_EQ(path.CrossedTetrahedra().empty(), !open);
    EXPECT_FALSE(path.ComputeShortestPath());
    EXPECT_FALSE(path.ApplyDiscretisation(lists.path, lists.targets, lists.table.get()));
    EXPECT_EQ(Entries(lists.path), std::vector<int>{p});
    EXPECT_EQ(Entries(lists.targets), std::vector<int>{q});
    EXPECT_EQ(lists.table->count, 1);
    for (int v = 1; v <= k.mesh.vertexCount; ++v) EXPECT_EQ(kernel::KernelMesh::FindInExclusionTable(k, v), 0) << v;
  }
}

TEST_F(EdgePathTest, FandiskMissingEdgesAndSteinerPointsNearItsSurface) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("fandisk.off", 1e-6));
  Kernel& k = run->kernel();
  InsertionENR::Context c(k);
  EdgePath path(k, c.ballLists.lists);
  const test::MissingEntities missing = test::FindMissingEntities(k);
  ASSERT_FALSE(missing.edges.empty());
  int rerouted = 0;
  for (std::size_t i = 0; i < missing.edges.size() && i < 50; ++i) {
    const int* e = EdgeVertices(k.mesh, missing.edges[i]);
    SCOPED_TRACE(std::to_string(e[0]) + "-" + std::to_string(e[1]));
    ExpectChainOrNothing(k, path, e[0], e[1]);
    rerouted += path.Path().empty() ? 0 : 1;
  }
  EXPECT_GT(rerouted, 0);
  kernel::KernelMesh::ClearWorkSets(k);

  // 50 Steiner points just off the surface, on either side of every n-th triangle.
  const int triangles = k.mesh.triangleCount;
  int placed = 0;
  for (int t = 1; t <= triangles && placed < 50; t += triangles / 60) {
    const int* tv = TriangleVertices(k.mesh, t);
    const double* a = VertexPoint(k.mesh, tv[0]);
    const double* b = VertexPoint(k.mesh, tv[1]);
    const double* d = VertexPoint(k.mesh, tv[2]);
    const double n[3] = {(b[1] - a[1]) * (d[2] - a[2]) - (b[2] - a[2]) * (d[1] - a[1]),
                         (b[2] - a[2]) * (d[0] - a[0]) - (b[0] - a[0]) * (d[2] - a[2]),
                         (b[0] - a[0]) * (d[1] - a[1]) - (b[1] - a[1]) * (d[0] - a[0])};
    const double norm = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const double offset = 0.05 * Distance(k, tv[0], tv[1]) * ((t & 1) != 0 ? 1 : -1);
    std::array<double, 3> x;
    for (int j = 0; j < 3; ++j) x[j] = (a[j] + b[j] + d[j]) / 3 + offset * n[j] / norm;
    if (test::InsertPlainPoint(k, x, kernel::kKindFreePoint) != 0) ++placed;
  }
  ASSERT_EQ(placed, 50);
  const int passes = test::SweepSteinerVertices(k, c, 0, 3);
  EXPECT_EQ(test::SteinerCount(k), 0) << "after " << passes << " passes";
  const test::InvariantReport report = test::CheckFilledAndConnected(*run);
  EXPECT_TRUE(report.ok()) << report.Text();
  EXPECT_MESH_VALID(k);
}

}  // namespace
}  // namespace kyt::surface
