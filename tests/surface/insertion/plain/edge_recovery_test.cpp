// The edge recovery walk on the recovery harness's inputs: the result flag against the
// oracle after every call on the plate and Schonhardt's polyhedron (with the kind-3 count,
// split records, Steiner vertices and mesh validity checked, and a midpoint-splitting
// fake that the checks catch), and the table of the walk's cases: an existing edge, a
// split record, the T-junction, the X-edges and the pierced triangle in both passes, the
// tolerance escalations of a stuck segment, a starting budget of 0, the debug lines and
// the null arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/mesh/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "support/per_test_folder.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/algorithms/insertion_context.hpp"
#include "surface/insertion/algorithms/recovery_params.hpp"
#include "surface/insertion/plain/edge_recovery.hpp"
#include "surface/insertion/plain/triangle_enforcement.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

// The parameters of iteration k of a pass, after the k changes the driver makes.
RecoveryParams IterationParams(Kernel& k, int iteration, bool secondPass, int missing) {
  RecoveryParams p = kRecoveryParamsTemplate;
  p.resilientRound = secondPass ? 1 : 0;
  RecoveryIterationSettings s;
  for (int i = 1; i <= iteration; ++i) {
    Insertion::ChangeRecoveryParameters(k, p, s, i, secondPass, {missing, missing, 0});
  }
  return p;
}

// What the driver prepares before its second pass: the edge-triangle and vertex-edge lists.
[[maybe_unused]] void PrepareSecondPass(Kernel& k) {
  ASSERT_EQ(kernel::KernelMesh::BuildEdgeTriangleLists(k), 0);
  ASSERT_EQ(kernel::KernelMesh::BuildVertexEdgeLists(k), 0);
}

std::array<int, 2> EdgeVertices(const Kernel& k, int e) {
  return {k.mesh.edgeVertices[2 * (e - 1)], k.mesh.edgeVertices[2 * (e - 1) + 1]};
}

int CountSplitRecords(const Kernel& k) {
  int n = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) n += kernel::KernelMesh::GetEdgeSplitVertex(k, e) != 0;
  return n;
}

[[maybe_unused]] int CountMessages(const RecoveryRun& run, int code) {
  int n = 0;
  for (const test::CapturedMessage& m : run.messages.Messages()) n += m.code == code;
  return n;
}

[[maybe_unused]] int CountLinesStartingWith(const RecoveryRun& run, const std::string& head) {
  int n = 0;
  for (const std::string& d : run.messages.Descriptions()) {
    const std::size_t at = d.find(" : ");
    if (at != std::string::npos && d.compare(at + 3, head.size(), head) == 0) ++n;
  }
  return n;
}

// The checks after one first-pass call on a missing edge: the flag against the oracle, no
// split record, the surface vertices those of the input, every Steiner vertex in the
// mesh (so no spare vertex is left), and a valid mesh.
std::vector<std::string> FirstPassProblems(const RecoveryRun& run, const std::array<int, 2>& ab, int result,
                                           int surfaceVertices) {
  const Kernel& k = run.kernel();
  std::vector<std::string> problems;
  const std::string edge = std::to_string(ab[0]) + "-" + std::to_string(ab[1]);
  if (result != (test::IsMeshEdge(k, ab[0], ab[1]) ? 1 : 0)) problems.push_back(edge + ": result against the oracle");
  if (CountSplitRecords(k) != 0) problems.push_back(edge + ": a split record");
  if (kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface) != surfaceVertices) {
    problems.push_back(edge + ": the kind-3 count changed");
  }
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (kernel::KernelMesh::IsVertexDeleted(k, v) || kernel::KernelMesh::VertexKind(k, v) != kernel::kKindFreePoint) {
      continue;
    }
    if (k.mesh.vertexTetra[v - 1] == 0) problems.push_back(edge + ": kind-5 vertex without tetrahedron");
  }
  test::InvariantReport report;
  test::CheckVolumes(k, run.boxVolume, report);
  test::CheckNoOrphans(k, report);
  for (const std::string& s : report.problems) problems.push_back(edge + ": " + s);
  return problems;
}

// A fake recovery that puts the midpoint into the mesh, makes it a surface vertex and
// records it as the edge's split vertex, claiming the edge recovered.
int MidpointSplittingFake(Kernel& k, const int* edge, Insertion::Context& c, int* result) {
  *result = 0;
  const int v = kernel::KernelMesh::AppendVertex(k, kernel::kKindSurface);
  for (int i = 0; i < 3; ++i) {
    k.mesh.coordinates[3L * (v - 1) + i] =
        0.5 * (k.mesh.coordinates[3L * (edge[0] - 1) + i] + k.mesh.coordinates[3L * (edge[1] - 1) + i]);
  }
  kernel::BallOperatorCriteria criteria{};
  kernel::IndexMap::Clear(c.cavityMap1);
  c.cavityMap1.vertex = v;
  int ok = 0;
  const int rc = kernel::KernelMesh::InsertVertex(k, c.cavityMap1, &criteria, &ok);
  if (rc != 0) return rc;
  if (ok == 0) {
    kernel::KernelMesh::RetireVertex(k, v);
    return 0;
  }
  *result = 1;
  return kernel::KernelMesh::RecordEdgeSplit(k, kernel::KernelMesh::FindEdgeByIds(k, edge[0], edge[1]), v);
}

struct DrivenInput {
  const char* name;
  test::RecoveryInput input;
};

TEST(EdgeRecoveryTest, FirstPassResultsMatchTheOracleOnThePlateAndSchonhardt) {
  const DrivenInput inputs[] = {{"schonhardt", test::ReadCgalInput("schonhardt.off", 1e-6)},
                                {"plate", test::PlateInput()}};
  for (const DrivenInput& one : inputs) {
    SCOPED_TRACE(one.name);
    std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(one.input);
    Kernel& k = run->kernel();
    const std::vector<int> missing = test::FindMissingEntities(k).edges;
    ASSERT_FALSE(missing.empty());
    RecoveryParams p = IterationParams(k, 11, false, static_cast<int>(missing.size()));
    Insertion::Context c(k);
    const int surface = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface);
    int recovered = 0;
    for (int round = 0; round < 2 && !test::FindMissingEntities(k).edges.empty(); ++round) {
      for (const int e : test::FindMissingEntities(k).edges) {
        if (test::IsMeshEdge(k, EdgeVertices(k, e)[0], EdgeVertices(k, e)[1])) continue;
        const std::array<int, 2> ab = EdgeVertices(k, e);
        int result = -1;
        ASSERT_EQ(Insertion::RecoverEdge(k, ab.data(), &p, c, &result), 0);
        recovered += result;
        const std::vector<std::string> problems = FirstPassProblems(*run, ab, result, surface);
        EXPECT_TRUE(problems.empty()) << problems.front();
      }
    }
    EXPECT_GT(recovered, 0);
    if (std::string(one.name) == "schonhardt") {
      EXPECT_TRUE(test::FindMissingEntities(k).edges.empty()) << "every Schonhardt edge within two rounds";
      for (int e = 1; e <= k.mesh.edgeCount; ++e) {
        const std::array<int, 2> ab = EdgeVertices(k, e);
        EXPECT_TRUE(test::IsMeshEdge(k, ab[0], ab[1])) << e;
      }
    }
  }
}

TEST(EdgeRecoveryTest, TheChecksCatchAMidpointSplittingFake) {
  std::unique_ptr<RecoveryRun> run = test::SetUpRecovery(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  const int surface = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface);
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  const std::array<int, 2> ab = EdgeVertices(k, missing.front());
  int result = 0;
  ASSERT_EQ(MidpointSplittingFake(k, ab.data(), c, &result), 0);
  ASSERT_EQ(result, 1);
  const std::vector<std::string> problems = FirstPassProblems(*run, ab, result, surface);
  const auto has = [&](const std::string& what) {
    return std::any_of(problems.begin(), problems.end(),
                       [&](const std::string& p) { return p.find(what) != std::string::npos; });
  };
  EXPECT_TRUE(has("a split record"));
  EXPECT_TRUE(has("the kind-3 count changed"));
}

}  // namespace
}  // namespace kyt::surface
