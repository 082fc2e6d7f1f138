// The edge recovery walk on the recovery harness's inputs: the result flag against the
// oracle after every call on the plate and Schonhardt's polyhedron (with the kind-3 count,
// split records, Steiner vertices and mesh validity checked, and a midpoint-splitting
// fake that the checks catch), and the table of the walk's cases: an existing edge, a
// split record, the T-junction, the X-edges and the pierced triangle in both passes, the
// tolerance escalations of a stuck segment, a starting budget of 0, the debug lines and
// the null arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/connectivity/edge_face_hashes.hpp"
#include "foundation/connectivity/entity_creation.hpp"
#include "foundation/connectivity/owner_lists.hpp"
#include "foundation/connectivity/surface_lookups.hpp"
#include "foundation/containers/int_list.hpp"
#include "foundation/kernel/kernel_random.hpp"
#include "foundation/kernel/single_kernel.hpp"
#include "foundation/mesh/mesh_constants.hpp"
#include "foundation/storage/mesh_storage.hpp"
#include "kernel/operations/cavity/cavity_ops.hpp"
#include "kernel/operations/cavity/index_map.hpp"
#include "foundation/containers/key_table.hpp"
#include "support/insertion_helpers.hpp"
#include "support/mesh_validator.hpp"
#include "support/per_test_folder.hpp"
#include "support/recovery_checker.hpp"
#include "support/recovery_fixtures.hpp"
#include "support/recovery_setup.hpp"
#include "surface/insertion/context/insertion_context.hpp"
#include "surface/insertion/context/recovery_params.hpp"
#include "surface/insertion/plain/edge_enforcement.hpp"
#include "surface/insertion/plain/edge_recovery.hpp"
#include "surface/insertion/plain/triangle_enforcement.hpp"

namespace kyt::surface {
namespace {

using kernel::Kernel;
using test::RecoveryRun;

// The set-up with the scaled numerical resolution that the versioned kernel start writes:
// the walk's tolerances come from it.
using test::Resolve;
using test::ResolvedSetUp;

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


using test::CountMessages;
using test::CountSplitRecords;

int CountLinesStartingWith(const RecoveryRun& run, const std::string& head) {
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


// Takes mesh edge (u, w) out by a shell swap under permissive options (its ends counted
// as free vertices for the swap, so that an input edge goes too). True when swapped.
bool SwapOutMeshEdge(Kernel& k, Insertion::Context& c, int u, int w) {
  kernel::ShellSwapper& shell = c.shell1;
  shell.Reset();
  shell.a = u;
  shell.b = w;
  shell.seedTetra = 0;
  int built = 0;
  if (shell.BuildShell(&built) != 0 || built == 0) return false;
  kernel::ShellSwapOptions o{};
  o.volumeFloor = 1e-12;
  o.minRing = 3;
  o.maxRing = 11;
  const std::uint8_t flags[2] = {k.mesh.vertexFlags[u - 1], k.mesh.vertexFlags[w - 1]};
  for (const int v : {u, w}) {
    k.mesh.vertexFlags[v - 1] = static_cast<std::uint8_t>((k.mesh.vertexFlags[v - 1] & ~kernel::kVertexKindMask) | 6);
  }
  int swapped = 0;
  const int rc = shell.SwapShell(&o, &swapped);
  k.mesh.vertexFlags[u - 1] = flags[0];
  k.mesh.vertexFlags[w - 1] = flags[1];
  return rc == 0 && swapped != 0;
}

// Makes input triangle t a mesh face by swapping out the mesh edges that cross it.
bool MakeMeshFace(Kernel& k, Insertion::Context& c, int t) {
  const int* tv = k.mesh.triangleVertices + 3L * (t - 1);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::array<int, 2>> crossing = test::MeshEdgesCrossingTriangle(k, tv[0], tv[1], tv[2]);
    if (crossing.empty()) return true;
    bool swapped = false;
    for (const std::array<int, 2>& uw : crossing) {
      if (SwapOutMeshEdge(k, c, uw[0], uw[1])) {
        swapped = true;
        break;
      }
    }
    if (!swapped) return false;
  }
  return test::MeshEdgesCrossingTriangle(k, tv[0], tv[1], tv[2]).empty();
}

// The vertices of the chain pieces that replaced edge e: its split vertices followed
// from a to b (a, v1, ..., b), empty when a piece is missing.
std::vector<int> ChainOf(const Kernel& k, int e) {
  const std::array<int, 2> ab = test::EdgeEnds(k, e);
  std::vector<int> chain = {ab[0]};
  int piece = e, end = ab[1];
  for (int guard = 0; guard < 1000; ++guard) {
    const int v = kernel::KernelMesh::GetEdgeSplitVertex(k, piece);
    if (v == 0) break;
    chain.push_back(v);
    piece = kernel::KernelMesh::FindEdgeByIds(k, v, end);
    if (piece == 0) return {};
  }
  chain.push_back(end);
  return chain;
}

struct Counts {
  int intersectingEdges;
  int intersectingTriangles;
  int vertices;
};
Counts CountsOf(const Kernel& k) {
  return {k.mesh.intersectingEdgeCount, k.mesh.intersectingTriangleCount, k.mesh.vertexCount};
}

std::array<int, 2> PathOf(const Insertion::Context& c) {
  const kernel::IntList* path = c.edgeWorkLists[0];
  if (path->count != 2) return {0, 0};
  return {kernel::IntList::At(path, 1), kernel::IntList::At(path, 2)};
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
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(one.input);
    Kernel& k = run->kernel();
    const std::vector<int> missing = test::FindMissingEntities(k).edges;
    ASSERT_FALSE(missing.empty());
    RecoveryParams p = IterationParams(k, 11, false, static_cast<int>(missing.size()));
    Insertion::Context c(k);
    const int surface = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface);
    int recovered = 0;
    for (int round = 0; round < 2 && !test::FindMissingEntities(k).edges.empty(); ++round) {
      for (const int e : test::FindMissingEntities(k).edges) {
        if (test::IsMeshEdge(k, test::EdgeEnds(k, e)[0], test::EdgeEnds(k, e)[1])) continue;
        const std::array<int, 2> ab = test::EdgeEnds(k, e);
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
        const std::array<int, 2> ab = test::EdgeEnds(k, e);
        EXPECT_TRUE(test::IsMeshEdge(k, ab[0], ab[1])) << e;
      }
    }
  }
}

// The cylinder as the driver treats it in its first pass: EnforceEdge on every missing
// edge with the parameters of iteration 1, then RecoverEdge on the edges still missing
// with those of iteration 11, each edge in a random order. Regression: exactly flat
// tetrahedra of four coplanar surface vertices (and Steiner vertices placed in the plane of
// three) were built by the operators the walk calls while the checked volume of coplanar
// points at the kernel's scale was a rounding residue; INV-V failed.
TEST(EdgeRecoveryTest, TheCylinderAsTheDriverTreatsItIsRecoveredWithAValidMesh) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("cylinder.off", 1e-6));
  Kernel& k = run->kernel();
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  const int surface = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface);
  Insertion::Context c(k);
  const RecoveryParams first = IterationParams(k, 1, false, static_cast<int>(missing.size()));
  for (const int e : missing) {
    int done = 0;
    ASSERT_EQ(Insertion::EnforceEdge(k, test::EdgeEnds(k, e).data(), &first, c, &done), 0);
  }
  const std::vector<int> left = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(left.empty());
  const RecoveryParams p = IterationParams(k, 11, false, static_cast<int>(left.size()));
  for (int round = 0; round < 2; ++round) {
    for (const int e : test::FindMissingEntities(k).edges) {
      std::array<int, 2> ab = test::EdgeEnds(k, e);
      if (kernel::KernelMesh::RandomAccept(k, 0.5) == 0) std::swap(ab[0], ab[1]);
      int result = 7;
      ASSERT_EQ(Insertion::RecoverEdge(k, ab.data(), &p, c, &result), 0);
      EXPECT_EQ(result, test::IsMeshEdge(k, ab[0], ab[1]) ? 1 : 0) << e;
    }
  }
  EXPECT_TRUE(test::FindMissingEntities(k).edges.empty());
  EXPECT_EQ(CountSplitRecords(k), 0);
  EXPECT_EQ(kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface), surface);
  test::InvariantReport report;
  test::CheckVolumes(k, run->boxVolume, report);
  test::CheckNoOrphans(k, report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

// INV-R: two equal set-ups given the same calls end in equal kernels, byte for byte.
TEST(EdgeRecoveryTest, EqualInputsGiveEqualKernels) {
  std::string dumps[2];
  for (std::string& dump : dumps) {
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::PlateInput());
    Kernel& k = run->kernel();
    const std::vector<int> missing = test::FindMissingEntities(k).edges;
    ASSERT_GE(missing.size(), 30u);
    RecoveryParams p = IterationParams(k, 11, false, static_cast<int>(missing.size()));
    Insertion::Context c(k);
    for (std::size_t i = 0; i < 30; ++i) {
      int result = 0;
      ASSERT_EQ(Insertion::RecoverEdge(k, test::EdgeEnds(k, missing[i]).data(), &p, c, &result), 0);
    }
    dump = test::DumpKernel(k);
  }
  EXPECT_TRUE(dumps[0] == dumps[1]);
}

TEST(EdgeRecoveryTest, TheChecksCatchAMidpointSplittingFake) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  const int surface = kernel::KernelMesh::CountVerticesOfKind(k, kernel::kKindSurface);
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  const std::array<int, 2> ab = test::EdgeEnds(k, missing.front());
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


TEST(EdgeRecoveryTest, AnEdgeAlreadyInTheMeshOrAlreadyReplacedIsRecoveredAtOnce) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  RecoveryParams p = IterationParams(k, 11, false, 1);
  Insertion::Context c(k);
  int present = 0, missing = 0;
  for (int e = 1; e <= k.mesh.edgeCount; ++e) {
    const std::array<int, 2> ab = test::EdgeEnds(k, e);
    (test::IsMeshEdge(k, ab[0], ab[1]) ? present : missing) = e;
  }
  ASSERT_NE(present, 0);
  ASSERT_NE(missing, 0);
  {
    SCOPED_TRACE("a mesh edge");
    const std::array<int, 2> ab = test::EdgeEnds(k, present);
    const std::string before = test::DumpKernel(k);
    int result = 0;
    EXPECT_EQ(Insertion::RecoverEdge(k, ab.data(), &p, c, &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(PathOf(c), ab);
    EXPECT_EQ(test::DumpKernel(k), before) << "no spare vertex, nothing changed";
  }
  {
    SCOPED_TRACE("a split record");
    ASSERT_EQ(kernel::KernelMesh::RecordEdgeSplit(k, missing, test::EdgeEnds(k, present)[0]), 0);
    const std::array<int, 2> ab = test::EdgeEnds(k, missing);
    const std::string before = test::DumpKernel(k);
    int result = 0;
    EXPECT_EQ(Insertion::RecoverEdge(k, ab.data(), &p, c, &result), 0);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(test::DumpKernel(k), before);
    EXPECT_FALSE(test::IsMeshEdge(k, ab[0], ab[1]));
  }
}

TEST(EdgeRecoveryTest, NullArgumentsReturnMinusOneAndChangeNothing) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  RecoveryParams p = IterationParams(k, 11, false, 1);
  Insertion::Context c(k);
  const std::array<int, 2> ab = test::EdgeEnds(k, test::FindMissingEntities(k).edges.front());
  const std::string before = test::DumpKernel(k);
  int result = 7;
  EXPECT_EQ(Insertion::RecoverEdge(k, nullptr, &p, c, &result), -1);
  EXPECT_EQ(Insertion::RecoverEdge(k, ab.data(), nullptr, c, &result), -1);
  EXPECT_EQ(Insertion::RecoverEdge(k, ab.data(), &p, c, nullptr), -1);
  EXPECT_EQ(test::DumpKernel(k), before);
}

TEST(EdgeRecoveryTest, TheTJunctionIsReportedInTheFirstPassAndReplacedInTheSecond) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second pass" : "first pass");
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::TJunctionInput());
    Kernel& k = run->kernel();
    if (second) test::BuildRecoveryOwnerLists(k);
    RecoveryParams p = IterationParams(k, second ? 1 : 11, second, 1);
    Insertion::Context c(k);
    const int e = kernel::KernelMesh::FindEdgeByIds(k, test::kTJunctionEdge[0], test::kTJunctionEdge[1]);
    ASSERT_NE(e, 0);
    ASSERT_FALSE(test::IsMeshEdge(k, test::kTJunctionEdge[0], test::kTJunctionEdge[1]));
    const Counts before = CountsOf(k);
    const std::uint8_t flags = k.mesh.edgeFlags[e - 1];
    run->messages.Clear();
    int result = 7;
    ASSERT_EQ(Insertion::RecoverEdge(k, test::kTJunctionEdge.data(), &p, c, &result), 0);
    if (!second) {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(CountMessages(*run, 5621), 1);
      for (const test::CapturedMessage& m : run->messages.Messages()) {
        if (m.code != 5621) continue;
        EXPECT_EQ(m.ints, (std::vector<std::int32_t>{test::kTJunctionEdge[0], test::kTJunctionEdge[1],
                                                     test::kTJunctionMiddle}));
      }
      EXPECT_NE(k.mesh.edgeFlags[e - 1] & kernel::kEdgeIntersecting, 0);
      EXPECT_EQ(k.mesh.intersectingEdgeCount, before.intersectingEdges + 1);
      EXPECT_EQ(CountSplitRecords(k), 0);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(CountMessages(*run, 5621), 0);
      EXPECT_EQ(kernel::KernelMesh::GetEdgeSplitVertex(k, e), test::kTJunctionMiddle);
      const std::vector<int> chain = ChainOf(k, e);
      ASSERT_GE(chain.size(), 3u);
      EXPECT_EQ(chain[1], test::kTJunctionMiddle);
      for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
        const int half = kernel::KernelMesh::FindEdgeByIds(k, chain[i], chain[i + 1]);
        ASSERT_NE(half, 0) << i;
        EXPECT_EQ(kernel::KernelMesh::GetEdgeTopoEdge(k, half), kernel::KernelMesh::GetEdgeTopoEdge(k, e)) << i;
        EXPECT_EQ(k.mesh.edgeFlags[half - 1], flags) << i;
        EXPECT_EQ(kernel::KernelMesh::VertexKind(k, chain[i + 1]), kernel::kKindSurface);
        if (kernel::KernelMesh::GetEdgeSplitVertex(k, half) == 0) {
          EXPECT_TRUE(test::IsMeshEdge(k, chain[i], chain[i + 1])) << "INV-E for piece " << i;
        }
      }
    }
    test::InvariantReport report;
    test::CheckVolumes(k, run->boxVolume, report);
    test::CheckNoOrphans(k, report);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

TEST(EdgeRecoveryTest, CrossingXEdgesAreReportedOnceInTheFirstPassAndSplitInTheSecond) {
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second pass" : "first pass");
    test::XEdges x = test::BuildXEdges();
    RecoveryRun& run = *x.run;
    Resolve(run);
    Kernel& k = run.kernel();
    if (second) test::BuildRecoveryOwnerLists(k);
    RecoveryParams p = IterationParams(k, second ? 1 : 11, second, 1);
    Insertion::Context c(k);
    const int crossed = kernel::KernelMesh::FindEdgeByIds(k, x.present[0], x.present[1]);
    const int e = kernel::KernelMesh::FindEdgeByIds(k, x.missing[0], x.missing[1]);
    const Counts before = CountsOf(k);
    const int missingTriangles = c.missing.triangles.count;
    run.messages.Clear();
    int result = 7;
    ASSERT_EQ(Insertion::RecoverEdge(k, x.missing.data(), &p, c, &result), 0);
    if (!second) {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(CountMessages(run, 5622), 1);
      EXPECT_NE(k.mesh.edgeFlags[e - 1] & kernel::kEdgeIntersecting, 0);
      EXPECT_NE(k.mesh.edgeFlags[crossed - 1] & kernel::kEdgeIntersecting, 0);
      EXPECT_EQ(k.mesh.intersectingEdgeCount, before.intersectingEdges + 2);
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(CountMessages(run, 5622), 0);
      const int v = kernel::KernelMesh::GetEdgeSplitVertex(k, crossed);
      ASSERT_NE(v, 0) << "the crossed edge is split";
      EXPECT_EQ(kernel::KernelMesh::VertexKind(k, v), kernel::kKindSurface);
      for (const int end : x.present) {
        const int half = kernel::KernelMesh::FindEdgeByIds(k, end, v);
        ASSERT_NE(half, 0);
        EXPECT_EQ(kernel::KernelMesh::GetEdgeTopoEdge(k, half), kernel::KernelMesh::GetEdgeTopoEdge(k, crossed));
        EXPECT_EQ(k.mesh.edgeFlags[half - 1], k.mesh.edgeFlags[crossed - 1]);
      }
      const std::vector<int> chain = ChainOf(k, e);
      EXPECT_NE(std::find(chain.begin(), chain.end(), v), chain.end()) << "the crossing point is on both chains";
      EXPECT_EQ(c.missing.triangles.count, missingTriangles) << "free edges have no triangle to add";
    }
    test::InvariantReport report;
    test::CheckVolumes(k, run.boxVolume, report);
    test::CheckNoOrphans(k, report);
    EXPECT_TRUE(report.ok()) << report.Text();
  }
}

TEST(EdgeRecoveryTest, AnEdgePiercingAMeshFaceIsReportedOnce) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("tetra_intersected_by_triangle.off", 1e-6));
  Kernel& k = run->kernel();
  RecoveryParams p = IterationParams(k, 11, false, 1);
  Insertion::Context c(k);
  // The tetrahedron's face (4, 3, 1) is pierced by two sides of the free triangle; swapping
  // them out makes the face a mesh face and the sides missing edges.
  const int pierced = kernel::KernelMesh::FindTriangleOfSurfaceVertices(k, 4, 3, 1);
  ASSERT_NE(pierced, 0);
  ASSERT_TRUE(MakeMeshFace(k, c, pierced));
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  const int trianglesBefore = k.mesh.intersectingTriangleCount;
  for (const int e : missing) {
    SCOPED_TRACE(e);
    const Counts before = CountsOf(k);
    run->messages.Clear();
    int result = 7;
    ASSERT_EQ(Insertion::RecoverEdge(k, test::EdgeEnds(k, e).data(), &p, c, &result), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(CountMessages(*run, 5623), 1);
    EXPECT_NE(k.mesh.edgeFlags[e - 1] & kernel::kEdgeIntersecting, 0);
    EXPECT_NE(k.mesh.triangleFlags[pierced - 1] & kernel::kTriangleIntersecting, 0);
    EXPECT_EQ(k.mesh.intersectingEdgeCount, before.intersectingEdges + 1);
    EXPECT_EQ(k.mesh.vertexCount, before.vertices) << "no spare vertex left";
  }
  EXPECT_EQ(k.mesh.intersectingTriangleCount, trianglesBefore + 1) << "the triangle counted once";
}

// The 3-2 flip's pierced triangle made a mesh face and frozen: in the second pass no
// Steiner vertex can split it, so the segment through it stays stuck.
struct FrozenPierce {
  test::FlipFixture fx;
  std::unique_ptr<Insertion::Context> c;
};
FrozenPierce BuildFrozenPierce() {
  FrozenPierce out{test::BuildThreeTwoFlip(true), nullptr};
  Kernel& k = out.fx.run->kernel();
  Resolve(*out.fx.run);
  out.c = std::make_unique<Insertion::Context>(k);
  const int t = kernel::KernelMesh::FindTriangle(k, out.fx.triangle.data());
  if (t == 0 || !SwapOutMeshEdge(k, *out.c, out.fx.edge[0], out.fx.edge[1])) throw std::logic_error("no 3-2 flip");
  k.mesh.triangleFlags[t - 1] |= kernel::kTriangleFrozen;
  return out;
}

// RecoverEdge on the frozen pierce's edge with `probe` attached for the call.
int RecoverProbed(FrozenPierce& f, RecoveryParams& p, Insertion::EdgeRecoveryProbe& probe, int* result) {
  Insertion::SetEdgeRecoveryProbe(&probe);
  const int rc = Insertion::RecoverEdge(f.fx.run->kernel(), f.fx.edge.data(), &p, *f.c, result);
  Insertion::SetEdgeRecoveryProbe(nullptr);
  return rc;
}

TEST(EdgeRecoveryTest, AStuckSegmentEscalatesTheToleranceToTheResolutionAndNoFurther) {
  FrozenPierce f = BuildFrozenPierce();
  Kernel& k = f.fx.run->kernel();
  test::BuildRecoveryOwnerLists(k);
  RecoveryParams p = IterationParams(k, 1, true, 1);
  Insertion::EdgeRecoveryProbe probe;
  int result = 7;
  ASSERT_EQ(RecoverProbed(f, p, probe, &result), 0);
  const double res = k.mesh.options.numericalResolution;
  ASSERT_GT(res, 0.0);
  EXPECT_DOUBLE_EQ(probe.startTolerance, 0.001 * res);
  ASSERT_FALSE(probe.escalatedTolerances.empty());
  const double expected[] = {0.01 * res, 0.1 * res, res};
  // Every escalation run of a segment goes 0.01, 0.1, 1 x res; none passes res.
  std::size_t i = 0;
  while (i < probe.escalatedTolerances.size()) {
    const int segment = probe.escalationSegments[i];
    std::size_t n = 0;
    for (; i < probe.escalatedTolerances.size() && probe.escalationSegments[i] == segment; ++i, ++n) {
      ASSERT_LT(n, 3u) << "segment " << segment;
      EXPECT_NEAR(probe.escalatedTolerances[i], expected[n], 1e-12 * res) << "segment " << segment;
      EXPECT_LE(probe.escalatedTolerances[i], res);
    }
    EXPECT_EQ(n, 3u) << "segment " << segment;
  }
  EXPECT_GE(probe.givenUp, 1);
  for (const double length2 : probe.midpointLengths) EXPECT_GT(length2, 0.1) << "no midpoint on a short segment";
  EXPECT_EQ(probe.triesAfterGivenUp, 0);
  for (std::size_t sweep = 1; sweep < probe.sweepSplits.size(); ++sweep) EXPECT_EQ(probe.sweepSplits[sweep], 1);
  if (!probe.sweepSplits.empty()) {
    EXPECT_EQ(probe.sweepSplits[0], 0);
  }
  EXPECT_EQ(result, test::IsMeshEdge(k, f.fx.edge[0], f.fx.edge[1]) ? 1 : 0);
  test::InvariantReport report;
  test::CheckVolumes(k, f.fx.run->boxVolume, report);
  test::CheckNoOrphans(k, report);
  EXPECT_TRUE(report.ok()) << report.Text();
}

TEST(EdgeRecoveryTest, TheFirstPassReportsThePiercedFrozenTriangleWithoutEscalating) {
  FrozenPierce f = BuildFrozenPierce();
  Kernel& k = f.fx.run->kernel();
  RecoveryParams p = IterationParams(k, 11, false, 1);
  Insertion::EdgeRecoveryProbe probe;
  int result = 7;
  ASSERT_EQ(RecoverProbed(f, p, probe, &result), 0);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(CountMessages(*f.fx.run, 5623), 1);
  EXPECT_TRUE(probe.escalatedTolerances.empty());
}

TEST(EdgeRecoveryTest, WithABudgetOfZeroEverySegmentIsReachedByEnforcementOrGivenUp) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::PlateInput());
  Kernel& k = run->kernel();
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  RecoveryParams p = IterationParams(k, 11, false, static_cast<int>(missing.size()));
  Insertion::Context c(k);
  Insertion::EdgeRecoveryProbe probe;
  probe.startBudget = 0;
  Insertion::SetEdgeRecoveryProbe(&probe);
  const int vertices = k.mesh.vertexCount;
  int givenUp = 0;
  for (const int e : missing) {
    const std::array<int, 2> ab = test::EdgeEnds(k, e);
    int result = 7;
    ASSERT_EQ(Insertion::RecoverEdge(k, ab.data(), &p, c, &result), 0);
    EXPECT_EQ(probe.steinerInserted, 0);
    EXPECT_EQ(probe.crossingSwaps, 0);
    EXPECT_EQ(probe.segments, probe.reachedEarly + probe.givenUp);
    EXPECT_TRUE(probe.midpointLengths.empty());
    EXPECT_EQ(result, test::IsMeshEdge(k, ab[0], ab[1]) ? 1 : 0) << e;
    EXPECT_EQ(k.mesh.vertexCount, vertices);
    givenUp += probe.givenUp;
  }
  Insertion::SetEdgeRecoveryProbe(nullptr);
  EXPECT_GT(givenUp, 0);
}

class EdgeRecoveryDebugTest : public test::PerTestFolder {
 protected:
  EdgeRecoveryDebugTest() : PerTestFolder("edge_recovery") {}
};

TEST_F(EdgeRecoveryDebugTest, TheDiagnosticLinesFollowDebugModeAndVerbosity) {
  struct Row {
    bool debug;
    int verbosity;
    bool lines;    // "emssi : " (and "sefe ", "seff ")
    bool summary;  // "sespl "
  };
  const Row rows[] = {{false, kernel::kVerboseMaximal, false, false},
                      {true, kernel::kVerboseNormal, false, false},
                      {true, kernel::kVerboseMaximal, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.debug) + " " + std::to_string(row.verbosity));
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::PlateInput());
    Kernel& k = run->kernel();
    k.params.debug.Set(row.debug);
    k.params.debugPrefix.Set(PathOf("run"));
    k.params.verbose.Set(row.verbosity);
    const std::vector<int> missing = test::FindMissingEntities(k).edges;
    RecoveryParams p = IterationParams(k, 11, false, static_cast<int>(missing.size()));
    Insertion::Context c(k);
    Insertion::EdgeRecoveryProbe probe;
    Insertion::SetEdgeRecoveryProbe(&probe);
    run->messages.Clear();
    int givenUp = 0, summaries = 0, edges = 0;
    for (const int e : missing) {
      // A budget of 0 on every other edge gives segments up; the others run the walk.
      probe.startBudget = edges++ % 2 == 0 ? 0 : -1;
      int result = 0;
      ASSERT_EQ(Insertion::RecoverEdge(k, test::EdgeEnds(k, e).data(), &p, c, &result), 0);
      givenUp += probe.givenUp;
      summaries += probe.givenUp == 0 || true;
    }
    Insertion::SetEdgeRecoveryProbe(nullptr);
    ASSERT_GT(givenUp, 0);
    const int emssi = CountLinesStartingWith(*run, "emssi : ");
    const int sespl = CountLinesStartingWith(*run, "sespl ");
    if (row.lines) {
      EXPECT_EQ(emssi, givenUp);
    } else {
      EXPECT_EQ(emssi, 0);
      EXPECT_EQ(CountLinesStartingWith(*run, "sefe "), 0);
      EXPECT_EQ(CountLinesStartingWith(*run, "seff "), 0);
    }
    if (row.summary) {
      EXPECT_GT(sespl, 0);
    } else {
      EXPECT_EQ(sespl, 0);
    }
    (void)summaries;
  }
}

// ---------------------------------------------------------------- the resolution twin

// One resolution-twin call on (a, b), probed. After it: no spare vertex survives (every
// live free vertex has a tetrahedron), the shortening ran at most 21 sweeps, and no edge or
// face was swapped twice (every swap is an entry of the call's swap tables).
int RecoverAtResolution(RecoveryRun& run, Insertion::Context& c, const std::array<int, 2>& ab, bool second,
                        int* result, Insertion::EdgeRecoveryProbe* out = nullptr) {
  Kernel& k = run.kernel();
  Insertion::EdgeRecoveryProbe probe;
  Insertion::SetEdgeRecoveryProbe(&probe);
  const int rc = Insertion::RecoverEdgeWithResolution(k, ab.data(), second ? 1 : 0, c, result);
  Insertion::SetEdgeRecoveryProbe(nullptr);
  for (int v = 1; v <= k.mesh.vertexCount; ++v) {
    if (kernel::KernelMesh::IsVertexDeleted(k, v) || kernel::KernelMesh::VertexKind(k, v) != kernel::kKindFreePoint) {
      continue;
    }
    EXPECT_NE(kernel::VertexTetra(k.mesh, v), 0) << "free vertex " << v << " without a tetrahedron";
  }
  EXPECT_LE(probe.sweepSplits.size(), 21u);
  EXPECT_EQ(probe.crossingSwaps, c.edgeTable2->count + c.triangleTable1->count) << "a swap repeated";
  if (out != nullptr) *out = probe;
  return rc;
}

// Both passes over the missing edges of the harness inputs, as the driver's states 6 run
// them with EnforceNumericalResolution on; the mesh stays valid, and in the first pass an
// exit face reported as pierced never touches (a, b) (the probe of a false report on valid
// input: a face with a or b is met only where the edge already is a mesh edge).
TEST(EdgeRecoveryWithResolutionTest, BothPassesKeepTheMeshValidOnTheHarnessInputs) {
  const DrivenInput inputs[] = {{"schonhardt", test::ReadCgalInput("schonhardt.off", 1e-6)},
                                {"plate", test::PlateInput()},
                                {"nested", test::NestedSpheresInput()},
                                {"t-junction", test::TJunctionInput()}};
  for (const DrivenInput& one : inputs) {
    SCOPED_TRACE(one.name);
    std::unique_ptr<RecoveryRun> run = ResolvedSetUp(one.input);
    Kernel& k = run->kernel();
    Insertion::Context c(k);
    const bool anyMissing = !test::FindMissingEntities(k).edges.empty();
    int recovered = 0, calls = 0;
    for (const bool second : {false, true}) {
      if (second) test::BuildRecoveryOwnerLists(k);
      for (const int e : test::FindMissingEntities(k).edges) {
        const std::array<int, 2> ab = test::EdgeEnds(k, e);
        if (test::IsMeshEdge(k, ab[0], ab[1])) continue;
        std::vector<std::uint8_t> flagged(k.mesh.triangleFlags, k.mesh.triangleFlags + k.mesh.triangleCount);
        int result = -1;
        ASSERT_EQ(RecoverAtResolution(*run, c, ab, second, &result), 0);
        ++calls;
        recovered += result;
        if (!second) {
          for (int t = 1; t <= static_cast<int>(flagged.size()); ++t) {
            if ((flagged[t - 1] & kernel::kTriangleIntersecting) != 0) continue;
            if ((k.mesh.triangleFlags[t - 1] & kernel::kTriangleIntersecting) == 0) continue;
            const int* tv = kernel::TriangleVertices(k.mesh, t);
            for (int i = 0; i < 3; ++i) {
              EXPECT_TRUE(tv[i] != ab[0] && tv[i] != ab[1]) << "triangle " << t << " reported against its own corner";
            }
          }
        }
        const test::InvariantReport report = test::CheckFilledAndConnected(*run);
        ASSERT_TRUE(report.ok()) << report.Text();
      }
    }
    EXPECT_EQ(calls > 0, anyMissing);
    if (std::string(one.name) == "schonhardt") {
      EXPECT_GT(recovered, 0);
    }
    EXPECT_MESH_VALID(k);
  }
}

TEST(EdgeRecoveryWithResolutionTest, NullArgumentsReturnMinusOneAndAnEdgePresentIsReachedAtOnce) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("schonhardt.off", 1e-6));
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  const int ab[2] = {1, 2};
  int result = 7;
  EXPECT_EQ(Insertion::RecoverEdgeWithResolution(k, nullptr, 0, c, &result), -1);
  EXPECT_EQ(Insertion::RecoverEdgeWithResolution(k, ab, 0, c, nullptr), -1);
  // An edge of the mesh: one segment, reached, nothing added.
  int present = 0;
  for (int e = 1; e <= k.mesh.edgeCount && present == 0; ++e) {
    if (test::IsMeshEdge(k, test::EdgeEnds(k, e)[0], test::EdgeEnds(k, e)[1])) present = e;
  }
  ASSERT_NE(present, 0);
  const int vertices = k.mesh.vertexCount;
  Insertion::EdgeRecoveryProbe probe;
  ASSERT_EQ(RecoverAtResolution(*run, c, test::EdgeEnds(k, present), false, &result, &probe), 0);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(probe.reachedEarly, 1);
  EXPECT_EQ(k.mesh.vertexCount, vertices);
}

// The face of the tetrahedron that two sides of the free triangle pierce, made a mesh
// face: in the first pass the twin reports the exit face at once (5623), flags the edge
// and counts the triangle once, and leaves no vertex behind.
TEST(EdgeRecoveryWithResolutionTest, TheFirstPassReportsAPiercedBoundaryExitFaceOnce) {
  std::unique_ptr<RecoveryRun> run = ResolvedSetUp(test::ReadCgalInput("tetra_intersected_by_triangle.off", 1e-6));
  Kernel& k = run->kernel();
  Insertion::Context c(k);
  const int pierced = kernel::KernelMesh::FindTriangleOfSurfaceVertices(k, 4, 3, 1);
  ASSERT_NE(pierced, 0);
  ASSERT_TRUE(MakeMeshFace(k, c, pierced));
  const std::vector<int> missing = test::FindMissingEntities(k).edges;
  ASSERT_FALSE(missing.empty());
  const int trianglesBefore = k.mesh.intersectingTriangleCount;
  int reports = 0;
  for (const int e : missing) {
    SCOPED_TRACE(e);
    const Counts before = CountsOf(k);
    run->messages.Clear();
    int result = 7;
    ASSERT_EQ(RecoverAtResolution(*run, c, test::EdgeEnds(k, e), false, &result), 0);
    EXPECT_EQ(result, 0);
    const int here = CountMessages(*run, 5623);
    EXPECT_LE(here, 1);
    reports += here;
    if (here == 1) {
      EXPECT_NE(k.mesh.edgeFlags[e - 1] & kernel::kEdgeIntersecting, 0);
      EXPECT_EQ(k.mesh.intersectingEdgeCount, before.intersectingEdges + 1);
    }
    EXPECT_EQ(k.mesh.vertexCount, before.vertices) << "no spare vertex left";
  }
  EXPECT_GT(reports, 0);
  EXPECT_NE(k.mesh.triangleFlags[pierced - 1] & kernel::kTriangleIntersecting, 0);
  EXPECT_EQ(k.mesh.intersectingTriangleCount, trianglesBefore + 1) << "the triangle counted once";
}

}  // namespace
}  // namespace kyt::surface
