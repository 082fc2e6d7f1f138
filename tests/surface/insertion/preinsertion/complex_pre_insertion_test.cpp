// The pre-insertion of the surface complexes on the recovery harness: the quads of
// cube_quad.off take the diagonal the mesh holds, and the complexes that cannot or need
// not be flipped stay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/algorithms/surface_complex_pre_insertion.hpp"
#include "foundation/complexes/complex_local_tables.hpp"
#include "foundation/complexes/complex_ops.hpp"
#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "support/mesh_fixtures.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/preinsertion/complex_pre_insertion.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;

std::array<int, 3> TriangleAt(const Kernel& k, int t) {
  const int* v = k.mesh.triangleVertices + 3 * (t - 1);
  return {v[0], v[1], v[2]};
}

bool Logged(const test::MessageCapture& messages, const std::string& text) {
  for (const std::string& d : messages.Descriptions()) {
    if (d.size() >= text.size() && d.compare(d.size() - text.size(), text.size(), text) == 0) return true;
  }
  return false;
}

TEST(ComplexPreInsertion, TheQuadsTakeTheDiagonalTheMeshHolds) {
  const std::unique_ptr<test::RecoveryRun> run = test::BuildQuads();
  Kernel& k = run->kernel();
  const std::vector<std::array<int, 2>> edgesBefore = run->edges;
  std::vector<std::array<int, 3>> before;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) before.push_back(TriangleAt(k, t));
  std::vector<int> faces;
  for (int t = 1; t <= k.mesh.triangleCount; ++t) faces.push_back(kernel::KernelMesh::GetTriangleTopoFace(k, t));

  // As the step's start does: the owner lists would go stale.
  kernel::KernelMesh::DestroyEdgeTriangleLists(k);
  kernel::KernelMesh::DestroyVertexEdgeLists(k);
  ComplexPreInsertion::ReverseSurfaceComplexes(k);
  EXPECT_TRUE(Logged(run->messages, "Reversing : 6 / 6 surface complex"));
  EXPECT_TRUE(test::FindMissingEntities(k).triangles.empty());
  test::InvariantReport report;
  test::CheckVolumes(k, run->boxVolume, report);
  EXPECT_TRUE(report.ok()) << report.Text();
  ASSERT_EQ(k.mesh.triangleCount, 12);
  for (const test::InputPolygon& polygon : run->input.polygons) {
    const int t1 = polygon.triangles[0], t2 = polygon.triangles[1];
    // t1 = (p, o1, q) and t2 = (q, o2, p) become (o1, o2, p) and (o2, o1, q).
    std::array<int, 3> a = before[t1 - 1], b = before[t2 - 1];
    while (std::find(b.begin(), b.end(), a[1]) != b.end()) std::rotate(a.begin(), a.begin() + 1, a.end());
    const int p = a[0], o1 = a[1], q = a[2];
    const int o2 = b[0] != p && b[0] != q ? b[0] : b[1] != p && b[1] != q ? b[1] : b[2];
    EXPECT_EQ(TriangleAt(k, t1), (std::array<int, 3>{o1, o2, p}));
    EXPECT_EQ(TriangleAt(k, t2), (std::array<int, 3>{o2, o1, q}));
    // The kernel edge (p, q) keeps its id and now joins (o1, o2).
    for (std::size_t e = 0; e < edgesBefore.size(); ++e) {
      const auto& ends = edgesBefore[e];
      if (std::min(ends[0], ends[1]) != std::min(p, q) || std::max(ends[0], ends[1]) != std::max(p, q)) continue;
      const int* now = k.mesh.edgeVertices + 2 * e;
      EXPECT_EQ(std::min(now[0], now[1]), std::min(o1, o2));
      EXPECT_EQ(std::max(now[0], now[1]), std::max(o1, o2));
    }
  }
  for (int t = 1; t <= k.mesh.triangleCount; ++t) EXPECT_EQ(kernel::KernelMesh::GetTriangleTopoFace(k, t), faces[t - 1]);
  // The hashes know the new triangles.
  for (int t = 1; t <= 12; ++t) {
    const std::array<int, 3> v = TriangleAt(k, t);
    EXPECT_EQ(kernel::KernelMesh::FindTriangle(k, v.data()), t);
  }
}

// Appends a surface complex over two triangles of the kernel.
void AddComplex(Kernel& k, int t1, int t2) {
  const std::array<int, 3> a = TriangleAt(k, t1);
  const int vertices[4] = {a[0], a[1], a[2], TriangleAt(k, t2)[0]};
  const int c = kernel::KernelMesh::NewSurfaceComplex(k, kernel::kSurfaceComplexQuadrangle, vertices, 4);
  ASSERT_GT(c, 0);
  const int ts[2] = {t1, t2};
  ASSERT_EQ(kernel::KernelMesh::SetSurfaceComplexTriangles(k, c, ts, 2), 0);
}

TEST(ComplexPreInsertion, ComplexesThatNeedNoFlipOrCannotTakeOneStayAsTheyAre) {
  {  // no surface complex
    const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("cube.off", 1e-6));
    ComplexPreInsertion::ReverseSurfaceComplexes(run->kernel());
    EXPECT_TRUE(Logged(run->messages, "Reversing : 0 / 0 surface complex"));
  }
  {  // a complex whose first triangle is a face: neither counted nor changed
    const std::unique_ptr<test::RecoveryRun> run = test::BuildLMesh();
    Kernel& k = run->kernel();
    AddComplex(k, 1, 2);
    const std::string dump = test::DumpKernel(k);
    ComplexPreInsertion::ReverseSurfaceComplexes(k);
    EXPECT_TRUE(Logged(run->messages, "Reversing : 0 / 0 surface complex"));
    EXPECT_EQ(test::DumpKernel(k), dump);
  }
  // Missing triangles of the plate: two that share a side but whose flip the mesh does
  // not hold, two on the same vertices, two that share no side. Each is counted, none is
  // changed.
  const std::unique_ptr<test::RecoveryRun> run = test::SetUpRecovery(test::PlateInput());
  Kernel& k = run->kernel();
  const std::vector<int> missing = test::FindMissingEntities(k).triangles;
  ASSERT_GE(missing.size(), 4u);
  auto shared = [&](int s, int t) {
    const std::array<int, 3> a = TriangleAt(k, s), b = TriangleAt(k, t);
    int n = 0;
    for (int v : a) n += std::count(b.begin(), b.end(), v) > 0 ? 1 : 0;
    return n;
  };
  int adjacent[2] = {0, 0}, apart[2] = {0, 0};
  for (std::size_t i = 0; i < missing.size() && (adjacent[0] == 0 || apart[0] == 0); ++i) {
    for (std::size_t j = i + 1; j < missing.size(); ++j) {
      const int n = shared(missing[i], missing[j]);
      if (n == 2 && adjacent[0] == 0) {
        // Only a pair whose flipped triangles are not both faces.
        std::array<int, 3> a = TriangleAt(k, missing[i]), b = TriangleAt(k, missing[j]);
        int o1 = 0, o2 = 0;
        for (int v : a) o1 = std::count(b.begin(), b.end(), v) == 0 ? v : o1;
        for (int v : b) o2 = std::count(a.begin(), a.end(), v) == 0 ? v : o2;
        if (!test::IsMeshEdge(k, o1, o2)) {
          adjacent[0] = missing[i];
          adjacent[1] = missing[j];
        }
      }
      if (n == 0 && apart[0] == 0) {
        apart[0] = missing[i];
        apart[1] = missing[j];
      }
    }
  }
  ASSERT_NE(adjacent[0], 0);
  ASSERT_NE(apart[0], 0);
  const std::array<int, 3> m = TriangleAt(k, missing[0]);
  const int twin = test::AddTriangle(k, m[2], m[1], m[0]);
  AddComplex(k, adjacent[0], adjacent[1]);
  AddComplex(k, missing[0], twin);
  AddComplex(k, apart[0], apart[1]);
  const std::string dump = test::DumpKernel(k);
  EXPECT_NO_THROW(ComplexPreInsertion::ReverseSurfaceComplexes(k));
  EXPECT_TRUE(Logged(run->messages, "Reversing : 0 / 3 surface complex"));
  EXPECT_EQ(test::DumpKernel(k), dump);
}

// A scheduler stand-in: the master runs mode-0 tasks on its kernel, every process runs
// mode-2 tasks on its own.
struct FakeScheduler {
  Kernel* kernel;
  bool master;
  bool IsMaster() const { return master; }
  template <int Mode, class Task>
  void NewTask(Task task) {
    if (Mode == 2 || master) task(*kernel);
  }
};

TEST(ComplexPreInsertion, TheAlgorithmWorksOnTheMasterOnly) {
  for (const bool master : {false, true}) {
    SCOPED_TRACE(master ? "master" : "worker");
    const std::unique_ptr<test::RecoveryRun> run = test::BuildQuads();
    Kernel& k = run->kernel();
    ASSERT_NE(k.mesh.edgeTriangles.heads, nullptr);
    FakeScheduler scheduler{&k, master};
    ComplexPreInsertionAlgorithm<FakeScheduler> algorithm(&scheduler);
    EXPECT_STREQ(algorithm.GetName(), "Surface-ComplexPreInsertion");
    EXPECT_EQ(algorithm.GetWeight(), 1u);
    const std::string dump = test::DumpKernel(k);
    algorithm.StartJob(scheduler);
    EXPECT_EQ(k.mesh.edgeTriangles.heads == nullptr, master);
    EXPECT_EQ(k.mesh.vertexEdges.heads == nullptr, master);
    algorithm.DoJob(scheduler);
    algorithm.StopJob(scheduler);
    EXPECT_EQ(test::DumpKernel(k) == dump, !master);
  }
}

}  // namespace
}  // namespace kyt::surface
